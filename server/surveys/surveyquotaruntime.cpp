/*
 * Each call looks the survey task up by its id and works on the quota that task holds, so nothing
 * about a survey is remembered here between calls. The two adapter classes have no members of
 * their own and share the lock pair and the impact lookup below. Where locks are taken, the
 * survey's root lock comes before the quota's, and a missing survey, a missing quota or a lock
 * time-out ends in a refusal or in no change. The two pointers to the saving side are independent
 * of the adapters and are only stored and handed out.
 */
#include "server/surveys/surveyquotaruntime.h"

#include <atomic>
#include <memory>

#include "model/quota/quotaimpact.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskfield.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/lists/listcategorysource.h"
#include "server/lists/listsurveyavailability.h"
#include "server/surveys/surveytaskstate.h"
#include "tevcmn/quota.h"

namespace {

// Atomic so that one thread can install while others read without a lock. Only the pointer is
// protected this way, not the life of the object behind it, which is not owned here.
std::atomic<IQuotaRunningCounts*> g_pQuotaRunningCounts{nullptr};
std::atomic<IQuotaCategoryStore*> g_pQuotaCategoryStore{nullptr};

DWORD QuotaObjectLockTimeout() { return static_cast<DWORD>(CSettings::GetObjectLockTimeout()); }

// The survey's root and quota reader locks, in that order, each waited for at most dwTimeout.
class CSurveyQuotaReadLocks {
public:
    // The quota guard is built unlocked and tried only once the survey lock is held, so a failed
    // first wait costs no second one. Since each lock has its own wait, a caller can be held up
    // for nearly twice dwTimeout.
    CSurveyQuotaReadLocks(const CSurveyTask& survey, DWORD dwTimeout)
        : m_survey(survey.GetSurveyLock(), true, dwTimeout), m_quota(survey.GetQuotaLock(), false)
    {
        if (m_survey.IsLocked()) m_quota.Lock(dwTimeout);
    }
    // To be checked before anything is read: after a time-out the object still exists but holds
    // one lock or none.
    bool IsLocked() const { return m_survey.IsLocked() && m_quota.IsLocked(); }

private:
    // The declaration order matters: members are built in this order and destroyed in reverse, so
    // the quota lock is released before the survey lock.
    CReadLockGuard m_survey;
    CReadLockGuard m_quota;
};

// The tokens of the category's visible impact; token 0, the whole tree, is not among them.
bool QuotaImpactTokens(LONG nSurveyId, LPCTSTR szCaller, const CContactCategory& category, std::set<int>& tokens)
{
    // The shared pointers keep the task and its quota alive until the function returns, even if
    // the task is dropped elsewhere meanwhile.
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    const std::shared_ptr<CQuotaQel> pQuota = pSurvey ? pSurvey->GetQuota() : nullptr;
    if (!pQuota) return false;
    std::unique_ptr<CQuotaImpact> pImpact;
    if (!pQuota->GetCategoryImpact(szCaller, category, pImpact, true) || !pImpact) return false;
    // Tokens are added to what the caller's set already holds; it is not cleared. An impact with
    // tokens 0, 4 and 9 adds 4 and 9, and one with token 0 alone adds nothing but still answers
    // true.
    for (const auto& entry : pImpact->m_VisibleValue)
        if (entry.first != 0) tokens.insert(entry.first);
    return true;
}

class CSurveyQuotaRuntime : public ISurveyQuotaRuntime {
public:
    void SetReady(LONG nSurveyId) override
    {
        IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
        // Either link may be absent, and then the call does nothing.
        ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
        // Action 1 loads the survey's run-time state with no follow-up message. Without the survey engine a
        // survey's state is made with the task and there is nothing to load.
        if (pSurveys && !pSurveys->IsLoaded(nSurveyId)) pSurveys->SetReady(nSurveyId, 1, 0);
    }

    LONG GetQuotaVersion(LONG nSurveyId) override
    {
        const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
        const std::shared_ptr<CQuotaQel> pQuota = pSurvey ? pSurvey->GetQuota() : nullptr;
        // -1 stands for no version: the survey is not there or has no quota.
        return pQuota ? pQuota->GetVersion() : -1;
    }

    void SetAppointmentCounts(LONG nSurveyId, const std::map<CContactCategory, std::pair<LONG, LONG>>& counts) override
    {
        const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
        if (!pSurvey) return;
        CReadLockGuard surveyLock(pSurvey->GetSurveyLock(), true, QuotaObjectLockTimeout());
        if (!surveyLock.IsLocked()) return;
        // Write access, because the counts are changed below. It is taken after the survey lock,
        // the same order as in CSurveyQuotaReadLocks, so that two threads cannot each hold one
        // lock and wait for the other. On a time-out the earlier counts stay whole.
        CWriteLockGuard quotaLock(pSurvey->GetQuotaLock(), true, QuotaObjectLockTimeout());
        if (!quotaLock.IsLocked()) return;
        const std::shared_ptr<CQuotaQel> pQuota = pSurvey->GetQuota();
        if (!pQuota) return;
        // The counts replace the earlier ones: cleared first, then added category by category.
        pQuota->SetAppointmentCount(0);
        pQuota->SetAppointmentInQuotaCount(0);
        pQuota->SetTokenUpdated(0);
        pQuota->ForEachResponse([&pQuota](CQuotaResponse& response) {
            // Responses already at zero are passed over, so that only tokens whose counts really
            // change are marked as updated: one with counts 3 and 1 is cleared and marked, one
            // with 0 and 0 is left alone.
            if (response.GetAppointmentCount() == 0 && response.GetAppointmentInQuotaCount() == 0) return;
            response.SetAppointmentCount(0);
            response.SetAppointmentInQuotaCount(0);
            pQuota->SetTokenUpdated(response.GetToken());
        });
        // With an empty map nothing is added back, so the call then simply clears the appointment
        // counts.
        for (const auto& [category, pair] : counts)
            pQuota->UpdateCategoryCounts(category, 0, -1, 0, 0, pair.first, pair.second, 0, 0, 0, 0, 0);
        // Done after the last count is in and still under the write lock, so a reader holding the
        // quota lock does not meet the new counts before this reset.
        pQuota->ResetTokenDistances();
    }

    void SetQuotaUsable(LONG nSurveyId) override
    {
        if (const std::shared_ptr<CSurveyTaskState> pState = CSurveyTaskState::Find(nSurveyId)) pState->SetQuotaUsable(true);
    }

    bool ResetAvailableCounts(LONG nSurveyId) override
    {
        const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
        if (!pSurvey) return false;
        CWriteLockGuard quotaLock(pSurvey->GetQuotaLock(), true, QuotaObjectLockTimeout());
        if (!quotaLock.IsLocked()) return false;
        const std::shared_ptr<CQuotaQel> pQuota = pSurvey->GetQuota();
        if (!pQuota) return false;
        // The counts are reset before counting is switched on, both under one write lock. When
        // false is returned, neither step has happened.
        pQuota->ResetAvailableCounts();
        pQuota->SetCountingAvailable(true);
        return true;
    }

    // True means that fn ran, not that it found anything; on false it was not called. Both reader
    // locks are held while fn runs and released on return, so it should not keep references into
    // the quota.
    bool WithQuotaRead(LONG nSurveyId, const std::function<void()>& fn) override
    {
        const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
        if (!pSurvey) return false;
        const CSurveyQuotaReadLocks locks(*pSurvey, static_cast<DWORD>(CSettings::GetWaitTimeout()));
        if (!locks.IsLocked()) return false;
        fn();
        return true;
    }

    bool GetCategoryImpact(LONG nSurveyId, const CContactCategory& category, std::set<int>& tokens) override
    {
        return QuotaImpactTokens(nSurveyId, u"CContactListGlobalThread::OnGetSurveyAvailabilityDetails", category, tokens);
    }

    bool HasCategoryLength(LONG nSurveyId, const CContactCategory& category) override
    {
        const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
        const std::shared_ptr<CQuotaQel> pQuota = pSurvey ? pSurvey->GetQuota() : nullptr;
        // A missing survey or quota gives the same false as a length that is not valid.
        return pQuota && pQuota->IsCategoryLengthValid(category);
    }
};

class CSurveyCategorySource : public IListCategorySource {
public:
    // False has two meanings: the survey could not be served and fn was not called, or fn itself
    // answered false.
    bool WithSurvey(LONG nTaskId, const std::function<bool(const SSurvey&)>& fn) override
    {
        const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId);
        if (!pSurvey) return false;
        const CSurveyQuotaReadLocks locks(*pSurvey, QuotaObjectLockTimeout());
        if (!locks.IsLocked()) return false;
        const std::shared_ptr<const CQuestionnaire> pQuestionnaire = pSurvey->GetQuestionnaire();
        const std::shared_ptr<CQuotaQel> pQuota = pSurvey->GetQuota();
        if (!pQuestionnaire || !pQuota) return false;
        // Holds raw pointers into the questionnaire and the quota. The shared pointers and locks
        // of this method keep them valid only until fn returns, so fn must not store them.
        SSurvey survey;
        survey.pQuestionnaire = pQuestionnaire.get();
        survey.pQuotaDefinition = &pQuota->GetCategoryDefinition();
        // The survey's skill settings have no category definition in this build: as without skill settings.
        survey.pSkillDefinition = nullptr;
        // A task without a field array is served with no fields rather than refused. Null entries
        // are skipped, so positions can shift: from A, null, B the field B ends up at index 1.
        if (const std::shared_ptr<const CTaskFieldArray> pFields = pSurvey->GetFields())
            for (const std::shared_ptr<const CTaskField>& pField : *pFields)
                if (pField) survey.arrFields.push_back({pField->m_strName, static_cast<int>(pField->m_nFieldType)});
        return fn(survey);
    }

    // The interviews' categories come from the survey data store, which this build does not hold.
    bool GetInterviewCategories(LONG /*nTaskId*/, LONG /*nMin*/, LONG /*nMax*/, std::map<LONG, CContactCategory>& /*categories*/) override
    {
        return false;
    }

    bool GetCategoryImpact(LONG nTaskId, const CContactCategory& category, std::set<int>& tokens) override
    {
        return QuotaImpactTokens(nTaskId, u"CContactListDB::FindContacts", category, tokens);
    }
};

}  // namespace

ISurveyQuotaRuntime& surveyquota::GetQuotaRuntime()
{
    // Built at the first call, which the language makes thread-safe, and the same object is
    // returned from then on.
    static CSurveyQuotaRuntime s_runtime;
    return s_runtime;
}

IListCategorySource& surveyquota::GetCategorySource()
{
    static CSurveyCategorySource s_source;
    return s_source;
}

// Replaces the pointer installed before without freeing it; null uninstalls.
void surveyquota::InstallRunningCounts(IQuotaRunningCounts* pRunningCounts) { g_pQuotaRunningCounts.store(pRunningCounts); }

IQuotaRunningCounts* surveyquota::GetRunningCounts() { return g_pQuotaRunningCounts.load(); }

void surveyquota::InstallCategoryStore(IQuotaCategoryStore* pStore) { g_pQuotaCategoryStore.store(pStore); }

// Can be null, so the result has to be checked before use.
IQuotaCategoryStore* surveyquota::GetCategoryStore() { return g_pQuotaCategoryStore.load(); }
