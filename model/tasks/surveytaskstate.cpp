/*
 * Keeps the shared pointers and values of a running survey behind locks and answers lookups on the
 * loaded questionnaire and quota. The reader/writer locks cover longer work on the content, while
 * m_mutex is held just for the moment in which a member is copied or swapped. Where both are
 * needed, m_mutex comes last, because the pointer getters take it themselves. The question lookups
 * first get SurveyLock within a time-out and then go through FindQuestionLocked. The quota
 * engine's hooks do next to nothing here and are there to be overridden.
 */
#include "model/tasks/surveytaskstate.h"

#include <vector>

#include "model/settings/settings.h"
#include "platform/debug.h"
#include "tevcmn/questionnaire.h"
#include "model/quota/quotaqel.h"
#include "tevcmn/quota.h"

CSurveyTaskSharedState::CSurveyTaskSharedState(LONG nTaskId)
    : CTaskState(nTaskId), m_surveyDataLock(&m_surveyLock), m_quotaLock(&m_surveyLock)
{
}

CSurveyTaskSharedState::~CSurveyTaskSharedState() = default;

// The caller gets its own reference, so the questionnaire it reads stays alive even if another
// thread sets a new one meanwhile.
std::shared_ptr<const CQuestionnaire> CSurveyTaskSharedState::GetQuestionnaire() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pQuestionnaire;
}

void CSurveyTaskSharedState::SetQuestionnaire(std::shared_ptr<const CQuestionnaire> pQuestionnaire)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After the swap the parameter holds the old questionnaire. Parameters outlive the local
    // guard, so if this was the last reference, the old object is destroyed after m_mutex is
    // released.
    m_pQuestionnaire.swap(pQuestionnaire);
}

std::shared_ptr<CQuotaQel> CSurveyTaskSharedState::GetQuota() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pQuota;
}

void CSurveyTaskSharedState::SetQuota(std::shared_ptr<CQuotaQel> pQuota)
{
    // Re-entrant: a writer that already holds QuotaLock may call it.
    CWriteLockGuard guard(m_quotaLock);
    // Taken inside QuotaLock, in the same order as in HasQuota, which calls GetQuota under its
    // read lock. Reversing the two here could deadlock against such a reader.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pQuota.swap(pQuota);
}

bool CSurveyTaskSharedState::HasQuota() const
{
    CReadLockGuard guard(m_quotaLock);
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    // With no questions and no allocations, targets of 400 to 500 count as a quota, while 500 to
    // 500 do not.
    if (!pQuota)
        return false;
    // A quota object alone is no quota: it must have questions, a target range or an allocation.
    return pQuota->GetQuestionCount() > 0 || pQuota->GetMaximumTargetCount() != pQuota->GetMinimumTarget() ||
           !pQuota->GetAllocationForFexa().empty() || !pQuota->GetAllocationForWeb().empty();
}

bool CSurveyTaskSharedState::HasQuotaQuestions() const
{
    CReadLockGuard guard(m_quotaLock);
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    return pQuota && pQuota->GetQuestionCount() > 0;
}

COleDateTime CSurveyTaskSharedState::GetLatestRevisionDate() const
{
    COleDateTime odtNull;
    odtNull.SetStatus(COleDateTime::null);
    // The false leaves the guard unlocked, so that the Lock call below can wait with a limit and
    // report failure.
    CReadLockGuard guard(m_surveyLock, false);
    if (!guard.Lock(static_cast<DWORD>(CSettings::GetObjectLockTimeout())))
        return odtNull;
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
    if (!pQuestionnaire)
        return odtNull;
    const int nCount = pQuestionnaire->GetRevisionCount();
    // The last revision is the last by index, not by comparing dates: with 3 revisions it is index
    // 2. A count of 0 skips the call, which would otherwise ask for index -1.
    const CRevision* pRevision = nCount > 0 ? pQuestionnaire->GetRevision(nCount - 1) : nullptr;
    return pRevision ? pRevision->GetDate() : odtNull;
}

// The result is a plain pointer into the questionnaire and the local reference ends on return, so
// use it only under SurveyLock and do not store it.
const CQuestion* CSurveyTaskSharedState::FindQuestionLocked(LONG nQuestionId) const
{
    const std::shared_ptr<const CQuestionnaire> pQuestionnaire = GetQuestionnaire();
    if (!pQuestionnaire) {
        ASSERT(!"CSurveyTaskSharedState: no questionnaire loaded");
        return nullptr;
    }
    const CQuestion* pQuestion = nullptr;
    // A reported hit with a null pointer is treated as a miss, so callers have a single null check
    // to make.
    if (!pQuestionnaire->FindQuestionById(nQuestionId, pQuestion) || !pQuestion) {
        ASSERT(!"CSurveyTaskSharedState: no question of that id");
        return nullptr;
    }
    return pQuestion;
}

bool CSurveyTaskSharedState::FindResponseIndex(LONG nQuestionId, LONG nResponseId, LONG& nPosition) const
{
    CReadLockGuard guard(m_surveyLock, false);
    if (!guard.Lock(GetObjectLockTimeout()))
        return false;
    const CQuestion* pQuestion = FindQuestionLocked(nQuestionId);
    // The question is looked up before the response id is checked, so an unknown question asserts
    // even when nResponseId is 0.
    if (!pQuestion || nResponseId <= 0)
        return false;
    // The search writes to a local, so nPosition keeps the caller's value on every failure, not
    // just for a bad id.
    LONG nFound = -1;
    if (!pQuestion->FindModaliteById(nResponseId, nFound) || nFound < 0)
        return false;
    nPosition = nFound;
    return true;
}

bool CSurveyTaskSharedState::GetResponseCodeAt(LONG nQuestionId, LONG nPosition, LONG& nCode) const
{
    CReadLockGuard guard(m_surveyLock, false);
    if (!guard.Lock(GetObjectLockTimeout()))
        return false;
    const CQuestion* pQuestion = FindQuestionLocked(nQuestionId);
    if (!pQuestion)
        return false;
    // With 5 responses, positions 0 to 4 pass and 5 asserts. The count must include linked
    // questions, as the list fetched below does.
    if (nPosition < 0 || nPosition >= pQuestion->GetNbreModaliteIncludingLinkedQuestions()) {
        ASSERT(!"CSurveyTaskSharedState::GetResponseCodeAt: position out of range");
        return false;
    }
    std::vector<const CModalite*> arrResponses;
    pQuestion->GetAdrModalities(arrResponses, true);
    // The count the question states and the list it gives may differ: never read past the list.
    if (static_cast<size_t>(nPosition) >= arrResponses.size() || !arrResponses[static_cast<size_t>(nPosition)]) {
        ASSERT(!"CSurveyTaskSharedState::GetResponseCodeAt: response list shorter than its count");
        return false;
    }
    nCode = arrResponses[static_cast<size_t>(nPosition)]->GetCode();
    return true;
}

CFraudDetectionState CSurveyTaskSharedState::GetFraudDetectionState() const
{
    CReadLockGuard guard(m_fraudDetectionLock);
    // The copy is made before the guard releases the lock, so the caller never sees a half-written
    // state.
    return m_fraudDetectionState;
}

void CSurveyTaskSharedState::SetFraudDetectionState(const CFraudDetectionState& state)
{
    CWriteLockGuard guard(m_fraudDetectionLock);
    m_fraudDetectionState = state;
}

std::shared_ptr<void> CSurveyTaskSharedState::GetVisualiseDataHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pVisualiseDataHandle;
}

void CSurveyTaskSharedState::SetVisualiseDataHandle(std::shared_ptr<void> p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pVisualiseDataHandle.swap(p);
}

std::shared_ptr<CSurveySemiOpenDlg> CSurveyTaskSharedState::GetSemiOpenWindow() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pSemiOpenWindow;
}

void CSurveyTaskSharedState::SetSemiOpenWindow(std::shared_ptr<CSurveySemiOpenDlg> p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pSemiOpenWindow.swap(p);
}

void CSurveyTaskSharedState::ReportInvalidQuotaCategory(const CString& /*strCaller*/, const CContactCategory& /*category*/,
                                                         LONG /*nInterviewId*/, bool* pbStarted)
{
    // The flag is optional. Clearing it gives a caller that passed an uninitialised bool a
    // definite answer.
    if (pbStarted) *pbStarted = false;
}

void CSurveyTaskSharedState::RegisterQuotaCategory(const CContactCategory& /*category*/, const std::vector<int>& /*arrTokens*/) {}

void CSurveyTaskSharedState::PostCompletedState(bool /*bCompleted*/) {}

void CSurveyTaskSharedState::PostCompletedCheck(DWORD /*dwDelayMs*/) {}

void CSurveyTaskSharedState::QueueRunningWebInterviewAdd(const GUID& /*guidInterview*/, const CContactCategory& /*category*/,
                                                          const CString& /*strBroker*/)
{
}

void CSurveyTaskSharedState::SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds)
{
    // Flag and ids change under one hold of the mutex, so a reader cannot get the new flag with
    // the old ids.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bQuotaEncrypted = bEncrypted;
    m_setEncryptedQuotaQuestions = std::move(setQuestionIds);
}

bool CSurveyTaskSharedState::GetEncryptedQuotaQuestions(std::set<LONG>& setQuestionIds) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces whatever the caller's set held, and does so even when the returned flag is false.
    setQuestionIds = m_setEncryptedQuotaQuestions;
    return m_bQuotaEncrypted;
}

bool CSurveyTaskSharedState::IsEqual(const CXmlSerializable* /*pOther*/) const
{
    ASSERT(!"CSurveyTaskSharedState::IsEqual: survey states are not compared");
    return false;
}

bool CSurveyTaskSharedState::IsEqual(const CSurveyTaskSharedState& other) const
{
    // Goes through the virtual pointer overload, so overriding that one changes the answer of
    // both.
    return IsEqual(static_cast<const CXmlSerializable*>(&other));
}

void CSurveyTaskSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CTaskState::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlAtomicLong(pAttributes, u"InterviewsCompletedCount", m_nInterviewsCompletedCount, XML_WRITE_ONLY);
}
