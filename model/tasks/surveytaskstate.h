// The run-time state of one survey task, shared by all its versions: the loaded questionnaire and quota,
// the fraud-detection figures, the number of completed interviews, and four reader/writer locks:
// SurveyLock (root, guards the questionnaire), SurveyDataLock and QuotaLock (its children, always taken
// after it) and FraudDetectionLock (alone).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/tasks/taskstate.h"
#include "platform/oledatetime.h"
#include "tevcmn/frauddetection.h"

class CQuestion;
class CQuestionnaire;
class CContactCategory;
class CQuotaQel;
struct GUID;
class CSurveySemiOpenDlg;

class CSurveyTaskSharedState : public CTaskState {
public:
    explicit CSurveyTaskSharedState(LONG nTaskId);
    ~CSurveyTaskSharedState() override;

    LONG GetInterviewsCompletedCount() const { return m_nInterviewsCompletedCount.load(); }
    void SetInterviewsCompletedCount(LONG n) { m_nInterviewsCompletedCount.store(n); }
    // Adds the (signed) change at once and gives the new count.
    LONG AddInterviewsCompletedCount(LONG nDelta) { return m_nInterviewsCompletedCount.fetch_add(nDelta) + nDelta; }

    std::shared_ptr<const CQuestionnaire> GetQuestionnaire() const;
    void SetQuestionnaire(std::shared_ptr<const CQuestionnaire> pQuestionnaire);
    std::shared_ptr<CQuotaQel> GetQuota() const;
    // Under QuotaLock as writer, without time-out.
    void SetQuota(std::shared_ptr<CQuotaQel> pQuota);
    // Whether the survey uses a quota at all: questions, differing targets or an allocation. Both take
    // QuotaLock as reader, without time-out.
    bool HasQuota() const;
    bool HasQuotaQuestions() const;
    // The date of the questionnaire's last revision; null on a time-out, without questionnaire or revision.
    // Waits for SurveyLock as long as the object-lock setting says at the call.
    COleDateTime GetLatestRevisionDate() const;
    // These two wait for SurveyLock as long as the state's object-lock time-out; false on a time-out.
    // A missing questionnaire or question is a fault. The 0-based position of the response among the
    // question's responses; a response id of 0 or below gives false and leaves nPosition.
    bool FindResponseIndex(LONG nQuestionId, LONG nResponseId, LONG& nPosition) const;
    // The code of the response at the 0-based position, linked questions included.
    bool GetResponseCodeAt(LONG nQuestionId, LONG nPosition, LONG& nCode) const;

    // Under FraudDetectionLock.
    CFraudDetectionState GetFraudDetectionState() const;
    void SetFraudDetectionState(const CFraudDetectionState& state);

    CReaderWriterLock& GetSurveyLock() const { return m_surveyLock; }
    CReaderWriterLock& GetSurveyDataLock() const { return m_surveyDataLock; }
    CReaderWriterLock& GetQuotaLock() const { return m_quotaLock; }
    CReaderWriterLock& GetFraudDetectionLock() const { return m_fraudDetectionLock; }

    // GUI hand-overs.
    std::shared_ptr<void> GetVisualiseDataHandle() const;
    void SetVisualiseDataHandle(std::shared_ptr<void> p);
    std::shared_ptr<CSurveySemiOpenDlg> GetSemiOpenWindow() const;
    void SetSemiOpenWindow(std::shared_ptr<CSurveySemiOpenDlg> p);

    // Whether the list field feeds a question of the survey's skill minimums. Only the loaded
    // questionnaire knows which questions the fields feed; a state without one answers false.
    virtual bool IsListFieldInSkills(const CString& strFieldName) const
    {
        (void)strFieldName;
        return false;
    }

    // What the quota engine asks of the survey's server side; the model's own state does nothing and
    // starts no recalculation.
    virtual void ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nInterviewId,
                                            bool* pbStarted);
    // Records a category seen for the first time with the tokens of its visible impact.
    virtual void RegisterQuotaCategory(const CContactCategory& category, const std::vector<int>& arrTokens);
    virtual void PostCompletedState(bool bCompleted);
    // Re-evaluates whether the survey's target is reached after the delay.
    virtual void PostCompletedCheck(DWORD dwDelayMs);
    // Completes a web interview's first add on the survey thread.
    virtual void QueueRunningWebInterviewAdd(const GUID& guidInterview, const CContactCategory& category,
                                             const CString& strBroker);

    void SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds);
    bool GetEncryptedQuotaQuestions(std::set<LONG>& setQuestionIds) const;

    // Survey states are never compared: a call is a fault and answers false.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    virtual bool IsEqual(const CSurveyTaskSharedState& other) const;
    virtual void SetWebSurvey(bool bWebSurvey) = 0;
    // Published on at least one web-interviewing server.
    virtual bool IsWebSurvey() const = 0;

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;

    // ---- Loading and unloading: the server's survey state provides them; the model's own state loads
    // nothing ----
    using CTaskState::Load;
    using CTaskState::Unload;
    // Makes sure the survey is loaded, on its survey thread. nReply 0: no answer; 1: waits for the load;
    // any other value is a main-thread message posted with (1 ready or 0 not, lReplyData).
    virtual bool SetReady(int nReply, LPARAM lReplyData);
    // bReload: the survey data recalculates the quota categories; bAnyThread: the caller need not be the
    // survey thread.
    virtual bool Load(bool bReload, bool bAnyThread);
    // Empties any combination of the parts; the task state's own part first.
    virtual bool Unload(bool bTask, bool bResources, bool bData, bool bQuota, bool bSemiOpens);
    // Loads the questionnaire when none is loaded.
    virtual bool ReadQuestionnaire();

private:
    // The question of the id in the loaded questionnaire, with SurveyLock held; a fault when there is none.
    const CQuestion* FindQuestionLocked(LONG nQuestionId) const;

    std::atomic<LONG> m_nInterviewsCompletedCount{0};
    mutable std::mutex m_mutex;
    std::shared_ptr<const CQuestionnaire> m_pQuestionnaire;
    std::shared_ptr<CQuotaQel> m_pQuota;
    CFraudDetectionState m_fraudDetectionState;
    // Built in this order: the children link to the root at construction.
    mutable CReaderWriterLock m_surveyLock;
    mutable CReaderWriterLock m_surveyDataLock;
    mutable CReaderWriterLock m_quotaLock;
    mutable CReaderWriterLock m_fraudDetectionLock;
    std::shared_ptr<void> m_pVisualiseDataHandle;
    std::shared_ptr<CSurveySemiOpenDlg> m_pSemiOpenWindow;
    bool m_bQuotaEncrypted = false;
    std::set<LONG> m_setEncryptedQuotaQuestions;
};
