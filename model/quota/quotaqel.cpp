/*
 * Keeps the working state around a survey's quota: caches derived from the quota tree, the lists
 * already counted, changed tokens, running interviews and the quota lock with its subscribers.
 * Copying and assigning carry over part of this state and drop the derived caches, which are
 * filled again on demand. The groups of state have their own locks, and a copy between two objects
 * mostly reads into a local first, so that two threads copying in opposite directions cannot block
 * each other. Resets zero the counts and mark the tokens as updated under one writer lock.
 */
#include "model/quota/quotaqel.h"

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "platform/timeutil.h"

namespace {

// The windows of completed-check requests.
constexpr ULONGLONG kCompletedCheckUrgentMs = 1000;
// The window for requests that are not urgent; RequestCompletedCheck also passes it on as the
// delay of the check.
constexpr ULONGLONG kCompletedCheckDelayMs = 10000;

}  // namespace

CQuotaQel::CQuotaQel(LONG nSurveyId) : m_nSurveyId(nSurveyId) {}

// The atomics are read one by one and the other groups under their own locks, so the copy is not
// one snapshot of a quota in use. The body takes over the total target but no token distances;
// CalculateDistanceDifference fills those when it needs them.
CQuotaQel::CQuotaQel(const CQuotaQel& other, bool bCopyQuotaLock)
    : CQuota(other), m_nSurveyId(other.m_nSurveyId), m_bTreeLoaded(other.m_bTreeLoaded.load()),
      m_bAvailableCountsValid(other.m_bAvailableCountsValid.load()),
      m_nNextCompletedCheckTick(other.m_nNextCompletedCheckTick.load()),
      m_nCompletedSignature(other.m_nCompletedSignature.load()), m_bUpdatePending(other.m_bUpdatePending.load()),
      m_pRunningCounts(other.m_pRunningCounts.load())
{
    {
        CReadLockGuard lock(other.m_lckMapTokenDistance);
        m_nTotalTarget = other.m_nTotalTarget;
    }
    // The lock state is copied on request; otherwise the copy starts with its own initial state.
    if (bCopyQuotaLock) {
        CSingleLock lockOther(&other.m_csQuotaLock, TRUE);
        m_nQuotaLockState = other.m_nQuotaLockState;
        m_nQuotaLockSource = other.m_nQuotaLockSource;
        m_nQuotaLockRequestId = other.m_nQuotaLockRequestId;
    }
    m_categoryDefinition = other.m_categoryDefinition;
    CopyQuotaSubscribers(other);
    {
        // Both locks can be held together here because the object under construction is not yet
        // known to another thread.
        CReadLockGuard lockOther(other.m_lckRunningInterviews);
        CWriteLockGuard lock(m_lckRunningInterviews);
        m_mapRunningInterviewsCati = other.m_mapRunningInterviewsCati;
        m_mapUpdatedRunningInterviewsCati = other.m_mapUpdatedRunningInterviewsCati;
        m_setRemovedRunningInterviewsCati = other.m_setRemovedRunningInterviewsCati;
        m_mapRunningInterviewsWeb = other.m_mapRunningInterviewsWeb;
        m_mapUpdatedRunningInterviewsWeb = other.m_mapUpdatedRunningInterviewsWeb;
        m_setRemovedRunningInterviewsWeb = other.m_setRemovedRunningInterviewsWeb;
    }
    CopyCountedLists(other);
}

// Passing false keeps the destructor from looking up the survey and calling into its lists.
CQuotaQel::~CQuotaQel() { ClearImpactCache(false); }

CQuotaQel& CQuotaQel::operator=(const CQuotaQel& other)
{
    // Needed because the steps below would clear this object's own caches before copying from
    // itself.
    if (this == &other) return *this;
    m_nSurveyId = other.m_nSurveyId;
    m_bTreeLoaded.store(other.m_bTreeLoaded.load());
    m_bAvailableCountsValid.store(other.m_bAvailableCountsValid.load());
    m_categoryDefinition = other.m_categoryDefinition;
    // The cached impacts belong to the old content. m_nSurveyId is already replaced here, so the
    // lists told are those of the new survey.
    ClearImpactCache(true);
    ClearReachedAndDistances();
    CopyQuotaSubscribers(other);
    CQuota::operator=(other);
    m_nNextCompletedCheckTick.store(other.m_nNextCompletedCheckTick.load());
    m_bUpdatePending.store(other.m_bUpdatePending.load());
    m_nCompletedSignature.store(other.m_nCompletedSignature.load());
    CopyCountedLists(other);
    return *this;
}

CQuotaQel& CQuotaQel::operator=(const CQuota& other)
{
    if (this == &other) return *this;
    // Here the tree counts as not loaded and the available counts as not valid, whereas assigning
    // a CQuotaQel takes both flags from the source.
    m_bTreeLoaded.store(false);
    m_bAvailableCountsValid.store(false);
    ClearImpactCache(true);
    ClearReachedAndDistances();
    CQuota::operator=(other);
    return *this;
}

void CQuotaQel::CopyCountedLists(const CQuotaQel& other)
{
    std::set<LONG> setLists;
    {
        // Copied through a local so that the two locks are never held at once.
        CReadLockGuard lockOther(other.m_lckCountedLists);
        setLists = other.m_setCountedLists;
    }
    CWriteLockGuard lock(m_lckCountedLists);
    m_setCountedLists = std::move(setLists);
}

void CQuotaQel::ClearReachedAndDistances()
{
    {
        CWriteLockGuard lock(m_lckMapCategoryQuotaFull);
        m_mapCategoryQuotaFull.clear();
    }
    CWriteLockGuard lock(m_lckMapTokenDistance);
    m_mapTokenDistance.clear();
    // Reset together with the distances, which are scaled by it.
    m_nTotalTarget = TOTAL_TARGET_UNKNOWN;
}

std::shared_ptr<const CSurveyTask> CQuotaQel::GetSurveyTask() const { return CSurveyTask::GetObject(m_nSurveyId); }

bool CQuotaQel::IsCategoryLengthValid(const CContactCategory& category) const
{
    return category.GetSize() == m_categoryDefinition.GetCategoryLength();
}

bool CQuotaQel::IsListCounted(LONG nListId) const
{
    CReadLockGuard lock(m_lckCountedLists);
    return m_setCountedLists.count(nListId) != 0;
}

void CQuotaQel::SetListCounted(LONG nListId, bool bCounted)
{
    // -1 is let through as the id for all lists; 0 and other negative ids are rejected.
    if (nListId <= 0 && nListId != -1) {
        ASSERT(!"CQuotaQel::SetListCounted: no such list id");
        return;
    }
    CWriteLockGuard lock(m_lckCountedLists);
    // With -1 the set is emptied whatever bCounted says.
    if (nListId == -1)
        m_setCountedLists.clear();
    else if (bCounted)
        m_setCountedLists.insert(nListId);
    else
        m_setCountedLists.erase(nListId);
}

void CQuotaQel::SetTokenUpdated(int nToken)
{
    // Token 0 is valid: the resets below use it for the quota's own totals, next to the tokens of
    // the responses.
    if (nToken < 0) {
        ASSERT(!"CQuotaQel::SetTokenUpdated: negative token");
        return;
    }
    CWriteLockGuard lock(m_lckUpdatedTokens);
    m_mapUpdatedTokens[nToken] = true;
}

void CQuotaQel::ClearImpactCache(bool bNotifyLists)
{
    CWriteLockGuard lock(m_lckMapImpacts);
    // A reader that holds one of these impacts keeps it; the cache only lets go.
    m_mapImpacts.clear();
    if (!bNotifyLists) return;
    const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask();
    // A quota that is not the survey's current one, such as a copy, clears its own cache without
    // disturbing the lists.
    if (!pSurvey || pSurvey->GetQuota().get() != this) return;
    std::vector<ActiveList> arrLists;
    pSurvey->GetActiveLists(arrLists);
    for (const ActiveList& list : arrLists)
        if (const auto pList = CContactList::GetObject(list.Id)) pList->DiscardCategoryQuotaCache();
}

void CQuotaQel::ResetAvailableCounts()
{
    if (CAppLog* pLog = GetAppLog(); pLog && pLog->GetDebugLevel() > 4)
        pLog->LogDebug(5, u"ResetAvailableCounts(%ld)", m_nSurveyId);
    // Forgets the counted lists along with their counts, before m_lockValues is taken, so these
    // two locks are not nested.
    SetListCounted(-1, false);
    CWriteLockGuard lock(m_lockValues);
    SetAvailableCount(0);
    SetAvailableForTelephonyCount(0);
    SetAvailableForWebCount(0);
    SetAvailableCountsValid(false);
    // SetTokenUpdated takes m_lckUpdatedTokens while m_lockValues is held. Code that needs both
    // must keep this order or it can deadlock.
    SetTokenUpdated(0);
    ForEachResponse([this](CQuotaResponse& response) {
        response.SetAvailableCount(0);
        response.SetAvailableForTelephonyCount(0);
        response.SetAvailableForWebCount(0);
        SetTokenUpdated(response.GetToken());
    });
}

void CQuotaQel::ResetAppointmentCounts()
{
    if (CAppLog* pLog = GetAppLog(); pLog && pLog->GetDebugLevel() > 4)
        pLog->LogDebug(5, u"ResetAppointmentCounts(%ld)", m_nSurveyId);
    // One writer lock spans the totals and the responses, so a reader using m_lockValues does not
    // see them half reset. The counted lists stay as they are.
    CWriteLockGuard lock(m_lockValues);
    SetAppointmentCount(0);
    SetAppointmentInQuotaCount(0);
    SetTokenUpdated(0);
    ForEachResponse([this](CQuotaResponse& response) {
        response.SetAppointmentCount(0);
        response.SetAppointmentInQuotaCount(0);
        SetTokenUpdated(response.GetToken());
    });
}

void CQuotaQel::RequestCompletedCheck(bool bUrgent)
{
    const ULONGLONG nNow = GetTickCount64();
    // Requests inside the current window are dropped, urgent ones too. A normal request at tick
    // 50000 sets the limit to 60000, so the next one to pass comes at 60001 or later.
    if (nNow <= m_nNextCompletedCheckTick.load()) return;
    const ULONGLONG nDelay = bUrgent ? kCompletedCheckUrgentMs : kCompletedCheckDelayMs;
    m_nNextCompletedCheckTick.store(nNow + nDelay);
    if (const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask())
        pSurvey->PostCompletedCheck(static_cast<DWORD>(nDelay));
}

LONG CQuotaQel::FindWebAllocationAgent(const CString& strBroker) const
{
    // Without this test an empty name would match the first agent that has no broker.
    if (strBroker.IsEmpty()) return -1;
    std::vector<LONG> arrAgentIds;
    GetWebAllocationAgents(arrAgentIds);
    for (const LONG nAgentId : arrAgentIds) {
        const auto pAgent = CAgent::GetObject(nAgentId);
        if (pAgent && pAgent->GetBroker().CompareNoCase(strBroker) == 0) return nAgentId;
    }
    return -1;
}

void CQuotaQel::GetWebAllocationBrokers(std::map<LONG, CString>& mapBrokers) const
{
    std::vector<LONG> arrAgentIds;
    GetWebAllocationAgents(arrAgentIds);
    for (const LONG nAgentId : arrAgentIds) {
        const auto pAgent = CAgent::GetObject(nAgentId);
        // Entries are added to what mapBrokers already holds. Agents that cannot be found or have
        // no broker are left out.
        if (pAgent && !pAgent->GetBroker().IsEmpty()) mapBrokers[nAgentId] = pAgent->GetBroker();
    }
}

void CQuotaQel::CopyQuotaSubscribers(const CQuotaQel& other)
{
    if (this == &other) return;
    // One lock at a time: copying a quota and assigning it back would otherwise take the two in both orders.
    auto mapSubscribers = [&other] {
        CSingleLock lockOther(&other.m_csQuotaLock, TRUE);
        return other.m_mapQuotaSubscribers;
    }();
    CSingleLock lock(&m_csQuotaLock, TRUE);
    // Merges instead of replacing: subscribers known here stay, and for a source in both maps the
    // other quota's flag wins.
    for (const auto& [nSourceId, bFlag] : mapSubscribers) m_mapQuotaSubscribers[nSourceId] = bFlag;
}
