/*
 * Connects a survey task to its run-time state: it chooses what creates that state, and passes
 * quota requests on to it. Requests that return nothing are dropped when there is no state, while
 * the quota lock and the category ranking have a fallback answer. Key bytes are the exception, as
 * they are kept in the task object itself.
 */
#include "model/tasks/surveytask.h"

#include <atomic>
#include <utility>

#include "infra/log/applog.h"
#include "model/contacts/contact.h"
#include "model/core/masterkey.h"
#include "model/quota/quotaqel.h"
#include "tevcmn/encryptionkey.h"

namespace {

// The survey state of the model alone: published on no web server.
class CModelSurveyTaskState : public CSurveyTaskSharedState {
public:
    explicit CModelSurveyTaskState(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}
    // The value is dropped, so IsWebSurvey stays false even after a call with true.
    void SetWebSurvey(bool /*bWebSurvey*/) override {}
    bool IsWebSurvey() const override { return false; }
};

// Atomic because one thread may install the factory while another creates a state; null means none
// is installed.
std::atomic<CSurveyTask::StateFactory> g_pfnSurveyStateFactory{nullptr};

}  // namespace

void CSurveyTask::SetStateFactory(StateFactory pfnFactory)
{
    g_pfnSurveyStateFactory.store(pfnFactory);
}

CSurveyTask::StateFactory CSurveyTask::GetStateFactory()
{
    return g_pfnSurveyStateFactory.load();
}

std::shared_ptr<CTaskSharedState> CSurveyTask::CreateState() const
{
    // Loaded once, so the pointer tested is the pointer called even if SetStateFactory runs in
    // between. A factory installed later affects only the states created after it.
    const StateFactory pfnFactory = g_pfnSurveyStateFactory.load();
    if (pfnFactory)
        return pfnFactory(m_nId);
    return std::make_shared<CModelSurveyTaskState>(m_nId);
}

bool CSurveyTask::GenerateEncryptionKey(int nKind)
{
    CEncryptionKey key;
    // On failure the method leaves before the setter, so a key already held for this kind stays in
    // place.
    if (!CEncryptionKey::GenerateKey(key, GetMasterEncryptionKey()))
        return false;
    const BYTE* pData = key.GetKeyData();
    // The bytes are copied because the key object ends with this method. Kind 0 fills the first
    // slot, any other value the second.
    SetEncryptionKeyData(nKind, std::vector<BYTE>(pData, pData + key.GetKeySize()));
    return true;
}

bool CSurveyTask::UpdateDataEncryption()
{
    // The survey's interview data are kept by no store in this build: nothing to bring up to date.
    return true;
}

CReaderWriterLock& CSurveyTask::GetQuotaLock() const
{
    auto pState = AccessSurveyState();
    // Callers get a usable lock in both cases and need no null test.
    return pState ? pState->GetQuotaLock() : m_ownQuotaLock.Get();
}

void CSurveyTask::SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds) const
{
    // Uses GetSurveyState, which does not assert, so a missing state is accepted here and the set
    // is discarded.
    if (auto pState = GetSurveyState()) pState->SetEncryptedQuotaQuestions(bEncrypted, std::move(setQuestionIds));
}

LONG CSurveyTask::GetSeedForContact(CContact& contact) const
{
    // The interview id decides first: with interview id 0 and call id 77 the answer is 77, even if
    // the contact carries a seed. With interview id 5 and seed 12 it is 12.
    if (contact.GetSurveyInterviewId() <= 0)
        return contact.GetCallId();
    if (contact.GetInterviewSeed() != 0)
        return contact.GetInterviewSeed();
    // Seed 0 means unknown, so callers must not take the 0 returned below for a real seed.
    if (CAppLog* pLog = GetAppLog())
        pLog->LogWarning(u"Could not GetSeedForContact because there is no SurveyData for Task %s", GetName());
    return 0;
}

bool CSurveyTask::StartDataImport(int /*nActorId*/, bool /*bFlag1*/, bool /*bFlag2*/)
{
    return false;
}

void CSurveyTask::ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nInterviewId,
                                             bool* pbStarted) const
{
    // Cleared first so that the caller reads a defined false when no state exists to set it. A
    // null pointer is allowed here.
    if (pbStarted) *pbStarted = false;
    if (const auto pState = GetSurveyState()) pState->ReportInvalidQuotaCategory(strCaller, category, nInterviewId, pbStarted);
}

void CSurveyTask::RegisterQuotaCategory(const CContactCategory& category, const std::vector<int>& arrTokens) const
{
    if (const auto pState = GetSurveyState()) pState->RegisterQuotaCategory(category, arrTokens);
}

void CSurveyTask::PostCompletedState(bool bCompleted) const
{
    if (const auto pState = GetSurveyState()) pState->PostCompletedState(bCompleted);
}

void CSurveyTask::PostCompletedCheck(DWORD dwDelayMs) const
{
    if (const auto pState = GetSurveyState()) pState->PostCompletedCheck(dwDelayMs);
}

void CSurveyTask::QueueRunningWebInterviewAdd(const GUID& guidInterview, const CContactCategory& category,
                                              const CString& strBroker) const
{
    if (const auto pState = GetSurveyState()) pState->QueueRunningWebInterviewAdd(guidInterview, category, strBroker);
}

int CSurveyTask::GetNextBestCategories(std::vector<CContactCategory>& arrCategories, double& dDistanceDiff,
                                       bool& bIsListFirstPriority, CQuotaCategoryTable& mapData,
                                       const std::vector<CContactCategory>& lstUnavailable,
                                       std::list<CContactCategory>& lstReached, const CQuotaImpact::Vector* pPending,
                                       LONG nPendingCount, const std::map<CContactCategory, LONG>* pInUse,
                                       bool bNotifyLists, LONG nAgentId) const
{
    ASSERT(GetSurveyLock().IsHeldByCurrentThread() && GetQuotaLock().IsHeldByCurrentThread());
    // The local pointer keeps the quota alive during the ranking, even if the state is given
    // another one.
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    // Returns before any output argument is touched, so the caller's lists and distance keep their
    // earlier values.
    if (!pQuota) return CQuotaQel::NEXT_BEST_NO_QUOTA;
    return pQuota->GetNextBestCategories(arrCategories, dDistanceDiff, bIsListFirstPriority, mapData, lstUnavailable,
                                         lstReached, pPending, nPendingCount, pInUse, bNotifyLists, nAgentId);
}
