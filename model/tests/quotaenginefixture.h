// A survey for quota-engine tests: a registered survey task whose state records the engine's requests,
// a questionnaire double with closed, multiple-choice and numeric questions, and a run-time quota whose
// tree the test builds and whose category definition is then rebuilt from it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "model/quota/quotaqel.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tests/quotaquestionnairedouble.h"
#include "testsupport/assertcount.h"

namespace quotaengine {

// The run-time quota with its impact cache in reach of the tests.
class CQuotaEngineQuota : public CQuotaQel {
public:
    using CQuotaQel::CQuotaQel;
    using CQuotaQel::m_lckMapCategoryQuotaFull;
    using CQuotaQel::m_lockValues;
    using CQuotaQel::m_mapCategoryQuotaFull;
    using CQuotaQel::m_mapImpacts;
    using CQuotaQel::m_mapUpdatedTokens;
    using CQuotaQel::m_nTotalTarget;
    using CQuotaQel::m_mapRunningWebInterviewsAddPending;
    using CQuotaQel::m_mapUpdatedRunningInterviewsCati;
    using CQuotaQel::m_mapUpdatedRunningInterviewsWeb;
    using CQuotaQel::m_setRemovedRunningInterviewsCati;
    using CQuotaQel::m_setRemovedRunningInterviewsWeb;
};

struct SRegisteredCategory {
    CContactCategory category;
    std::vector<int> arrTokens;
};
inline std::vector<SRegisteredCategory> g_arrRegisteredCategories;
// Rankings on several threads register categories at once, as the survey state does under its own lock.
inline std::mutex g_mtxRegisteredCategories;
struct SQueuedWebAdd {
    GUID guidInterview;
    CContactCategory category;
    CString strBroker;
};
inline std::vector<SQueuedWebAdd> g_arrQueuedWebAdds;
// Run for each queued add, as the survey task would complete it; none by default.
inline std::function<void(const SQueuedWebAdd&)> g_fnCompleteWebAdd;

// The survey's answers to the engine's other requests, and what they saw of the quota's value lock.
struct SEngineRequests {
    struct SInvalid {
        CString strCaller;
        CContactCategory category;
        LONG nInterviewId;
        bool bAskedStarted;
    };
    std::vector<SInvalid> arrInvalid;
    bool bStartRecalculation = false;  // the answer to an invalid category
    std::vector<bool> arrCompletedStates;
    std::vector<DWORD> arrCompletedChecks;
    int nRequestsUnderValuesLock = 0;
    // Weak, as a test may replace the quota it watches.
    std::weak_ptr<CQuotaEngineQuota> pWatchedQuota;

    void NoteLock()
    {
        const std::shared_ptr<CQuotaEngineQuota> pQuota = pWatchedQuota.lock();
        if (pQuota && pQuota->m_lockValues.IsHeldByCurrentThread()) ++nRequestsUnderValuesLock;
    }
};
inline SEngineRequests g_engineRequests;

class CSurveyStateDouble : public CSurveyTaskSharedState {
public:
    explicit CSurveyStateDouble(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}
    void SetWebSurvey(bool) override {}
    bool IsWebSurvey() const override { return false; }
    void RegisterQuotaCategory(const CContactCategory& category, const std::vector<int>& arrTokens) override
    {
        const std::lock_guard<std::mutex> lock(g_mtxRegisteredCategories);
        g_arrRegisteredCategories.push_back({category, arrTokens});
    }
    void QueueRunningWebInterviewAdd(const GUID& guidInterview, const CContactCategory& category,
                                     const CString& strBroker) override
    {
        g_arrQueuedWebAdds.push_back({guidInterview, category, strBroker});
        if (g_fnCompleteWebAdd) g_fnCompleteWebAdd(g_arrQueuedWebAdds.back());
    }
    void ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nInterviewId,
                                    bool* pbStarted) override
    {
        g_engineRequests.NoteLock();
        g_engineRequests.arrInvalid.push_back({strCaller, category, nInterviewId, pbStarted != nullptr});
        if (pbStarted) *pbStarted = g_engineRequests.bStartRecalculation;
    }
    void PostCompletedState(bool bCompleted) override
    {
        g_engineRequests.NoteLock();
        g_engineRequests.arrCompletedStates.push_back(bCompleted);
    }
    void PostCompletedCheck(DWORD dwDelayMs) override
    {
        g_engineRequests.NoteLock();
        g_engineRequests.arrCompletedChecks.push_back(dwDelayMs);
    }
};

// A skill in the registry, for the survey's skill requirements.
inline void AddSkill(LONG nId, bool bDeleted)
{
    auto pSkill = std::make_shared<CSkill>();
    pSkill->SetId(nId);
    CString strName;
    strName.Format(u"Skill %ld", nId);
    pSkill->SetName(strName);
    pSkill->SetDeleted(bDeleted);
    ASSERT_TRUE(CSkill::Add(pSkill, true));
}

inline std::shared_ptr<CSurveyTaskSharedState> MakeSurveyStateDouble(LONG nTaskId)
{
    return std::make_shared<CSurveyStateDouble>(nTaskId);
}

class QuotaEngineTest : public CAssertCounter {
protected:
    static constexpr LONG kSurveyId = 31;

    void SetUp() override
    {
        CAssertCounter::SetUp();
        g_arrRegisteredCategories.clear();
        g_arrQueuedWebAdds.clear();
        CSurveyTask::SetStateFactory(&MakeSurveyStateDouble);
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kSurveyId);
        pSurvey->SetName(u"Quota engine survey");
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        m_pQuestionnaire = std::make_shared<CQuestionnaireDouble>();
        SetQuestionnaire(m_pQuestionnaire);
        m_pQuota = std::make_shared<CQuotaEngineQuota>(kSurveyId);
        g_engineRequests = SEngineRequests();
        g_engineRequests.pWatchedQuota = m_pQuota;
    }
    void TearDown() override
    {
        g_engineRequests = SEngineRequests();
        m_pQuota.reset();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CSurveyTask::SetStateFactory(nullptr);
        g_arrRegisteredCategories.clear();
        g_arrQueuedWebAdds.clear();
        g_fnCompleteWebAdd = nullptr;
        CAssertCounter::TearDown();
    }

    static void SetQuestionnaire(std::shared_ptr<const CQuestionnaire> pQuestionnaire)
    {
        CSurveyTask::GetObject(kSurveyId)->GetSurveyState()->SetQuestionnaire(std::move(pQuestionnaire));
    }

    // Tree building: each returns the new token.
    int AddQuestion(int nParent, LONG nCode, LONG nQuotaType = 1, const CString& strShortcut = CString())
    {
        auto pQuestion = std::make_unique<CQuotaQuestion>();
        pQuestion->SetCodeQuestion(nCode);
        pQuestion->SetQuestionType(nQuotaType);
        pQuestion->SetQuestionShortcut(strShortcut);
        return m_pQuota->AddQuestion(nParent, std::move(pQuestion));
    }
    int AddResponse(int nParent, LONG nCode, LONG nMinimumTarget = 0)
    {
        auto pResponse = std::make_unique<CQuotaResponse>();
        pResponse->SetCodeResponse(nCode);
        pResponse->SetMinimumTargetCount(nMinimumTarget);
        return m_pQuota->AddResponse(nParent, std::move(pResponse), false);
    }
    int AddGroup(int nParent, LONG nMinimumTarget = 0)
    {
        auto pGroup = std::make_unique<CQuotaResponseGroup>();
        pGroup->SetMinimumTargetCount(nMinimumTarget);
        return m_pQuota->AddResponse(nParent, std::move(pGroup), false);
    }
    int AddRange(int nParent, double dLow, double dHigh)
    {
        auto pRange = std::make_unique<CQuotaResponseNumeric>();
        pRange->SetRangeMin(dLow);
        pRange->SetRangeMax(dHigh);
        return m_pQuota->AddResponse(nParent, std::move(pRange), false);
    }
    void BuildDefinition()
    {
        bool bQuestionsChanged = false, bRangesChanged = false;
        m_pQuota->UpdateCategoryDefinition(true, bQuestionsChanged, bRangesChanged);
        ASSERT_GT(m_pQuota->GetCategoryLength(), 0);
    }

    // A category of the definition's length with every question unanswered.
    CContactCategory Blank() const
    {
        CContactCategory category;
        category.SetBytes(std::vector<BYTE>(static_cast<size_t>(m_pQuota->GetCategoryLength()), 0));
        return category;
    }
    // The category with the questions' stored values (response positions from 1, numeric k + 2 for range k).
    CContactCategory Answers(std::initializer_list<std::pair<LONG, LONG>> values, bool bDefinitive = false) const
    {
        CContactCategory category = Blank();
        for (const auto& [nQuestion, nValue] : values) EXPECT_TRUE(m_pQuota->SetCategoryValue(category, nQuestion, bDefinitive, nValue));
        return category;
    }

    std::shared_ptr<CQuestionnaireDouble> m_pQuestionnaire;
    std::shared_ptr<CQuotaEngineQuota> m_pQuota;
};

}  // namespace quotaengine
