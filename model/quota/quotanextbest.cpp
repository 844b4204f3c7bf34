// The ranking of the categories a contact list should call next: reached share first, then how much one
// more interview of a category brings the quota cells closer to their desired counts.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/lists/contactlist.h"
#include "model/lists/listruntimestate.h"
#include "model/quota/quotaqel.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "tevcmn/timetools.h"

namespace {

constexpr LPCTSTR kNextBestCaller = u"CQuotaQel::GetNextBestCategories";
constexpr LPCTSTR kDistanceCaller = u"CQuotaQel::CalculateDistanceDifference";
// The largest SHORT. GetPriorityWeight gives it 0, so it does not shift a desired count. Its
// effect lies in GetNextBestCategories, where a category with such a response still open displaces
// the categories without one.
constexpr SHORT kFirstPriority = 32767;

// Serves both the std::list of reached categories and the vector of unavailable ones. The scan is
// linear and relies on the equality operator of CContactCategory.
template <class TList>
bool IsNextBestListed(const TList& list, const CContactCategory& category)
{
    return std::find(list.begin(), list.end(), category) != list.end();
}

// The agent's entry of a record's available times lies after now.
bool IsNextBestTimeAhead(const std::map<LONG, COleDateTime>& mapTimes, LONG nAgentId, const COleDateTime& odtNow)
{
    // An agent without an entry is not held back, and neither is one whose time equals now.
    const auto it = mapTimes.find(nAgentId);
    return it != mapTimes.end() && odtNow < it->second;
}

// The record's cached reached share and first-priority flag, as of a completed signature.
struct SNextBestCached {
    // The field order matters: GetNextBestCategories fills this struct from brace lists by
    // position, so share, flag and signature must keep this sequence.
    CFraction fracReached;
    bool bFirstPriorityOpen = false;
    LONG nSignature = -1;
};

}  // namespace

// The factor CalculateTokenDistance applies to what is still missing from a minimum. With 60
// missing, priority 1 lowers the aim by 30 and priority 5 raises it by 60, while 0, 3 and the
// first priority leave it alone.
double CQuotaQel::GetPriorityWeight(SHORT nPriority)
{
    switch (nPriority) {
    case 1: return -0.5;
    case 5: return 1;
    case 0:
    case 3:
    case kFirstPriority: return 0;
    // An unknown priority asserts and is then weighted like priority 3.
    default: ASSERT(!"CQuotaQel::GetPriorityWeight: unknown priority"); return 0;
    }
}

// Works out the observed and desired count of one response for the moment after the next
// interview. It reads m_nTotalTarget without taking a lock, so the caller must hold
// m_lckMapTokenDistance, as UpdateTokenDistance and CalculateDistanceDifference do. On false the
// token has no response and difference is untouched.
bool CQuotaQel::CalculateTokenDistance(int nToken, TokenDifference& difference, const CQuotaImpact::Vector* pPending,
                                       LONG nPendingCount)
{
    const CQuotaResponse* pResponse = FindResponse(nToken);
    if (!pResponse) {
        ASSERT(!"CQuotaQel::CalculateTokenDistance: no response for the token");
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s(survey %ld)] quota impact contains invalid token", u"CQuotaQel::CalculateTokenDistance",
                           m_nSurveyId);
        return false;
    }
    const double dPending = pPending ? static_cast<double>(pPending->Get(pResponse->GetToken())) : 0.0;
    double dObserved = 0;
    LONGLONG nNextTotal = 0;
    {
        // The response's count and the overall count are read under one lock, so that they belong
        // to the same moment.
        CReadLockGuard lockValues(m_lockValues);
        dObserved = pResponse->GetObservedCount(IsIncludeRunning()) + dPending;
        // The 1 is the interview about to be made. Widening nPendingCount first makes the addition
        // run in 64 bits.
        nNextTotal = LONGLONG{nPendingCount} + GetObservedCount() + 1;
    }
    const LONG nMinimum = pResponse->GetMinimumTargetCount();
    const SHORT nPriority = pResponse->GetPriority();
    // A total target of 0 or below (none, or not computed) gives no share to aim at: the token pulls nothing.
    if (nMinimum > dObserved && nPriority != 0 && m_nTotalTarget > 0) {
        difference.dObservedCount = dObserved;
        // Scales the minimum, shifted by priority, to the size the sample has after the next
        // interview. With a minimum of 100, 40 observed, a next total of 200 and a total target of
        // 400, priority 3 gives 50, priority 5 gives 160 * 200 / 400 = 80 and priority 1 gives 70
        // * 200 / 400 = 35.
        difference.dDesiredCount = (nMinimum + GetPriorityWeight(nPriority) * (nMinimum - dObserved)) *
                                   static_cast<double>(nNextTotal) / m_nTotalTarget;
    } else {
        // DBL_MAX marks a response without pull; CalculateDistanceDifference tests for it before
        // using the value in arithmetic.
        difference.dDesiredCount = DBL_MAX;
    }
    return true;
}

// Stores the distance without pending interviews. The lock is taken for writing, so a caller has
// to release its reader lock first. A failed calculation leaves the map without a new entry.
bool CQuotaQel::UpdateTokenDistance(int nToken)
{
    CWriteLockGuard lock(m_lckMapTokenDistance);
    if (m_nTotalTarget == TOTAL_TARGET_UNKNOWN) {
        LONG nTotal = 0;
        CalculateTotalTarget(nTotal);
    }
    TokenDifference difference;
    if (!CalculateTokenDistance(nToken, difference, nullptr, 0)) return false;
    m_mapTokenDistance[nToken] = difference;
    return true;
}

// The stored desired counts are scaled by the total target, so both are dropped together.
// CalculateDistanceDifference brings them back on demand.
void CQuotaQel::ResetTokenDistances()
{
    CWriteLockGuard lock(m_lckMapTokenDistance);
    m_mapTokenDistance.clear();
    m_nTotalTarget = TOTAL_TARGET_UNKNOWN;
}

// Adds up how much the squared gap between desired and observed count changes in the cells a
// category touches. Lower is better, and a negative sum means the cells move closer to their aims.
// Without pending interviews the distances come from m_mapTokenDistance; with them they are
// computed for this call and not stored, since they hold for this caller's pending set alone.
double CQuotaQel::CalculateDistanceDifference(const CQuotaImpact::Vector& values, const CQuotaImpact::Vector* pPending,
                                              LONG nPendingCount)
{
    CReadLockGuard lock(m_lckMapTokenDistance);
    if (m_nTotalTarget == TOTAL_TARGET_UNKNOWN) {
        // Computed under the writer lock, taken only when the total is still unknown.
        lock.Unlock();
        {
            CWriteLockGuard lockWrite(m_lckMapTokenDistance);
            // Tested again, because another thread may have computed the total between the release
            // of the reader lock and this point.
            if (m_nTotalTarget == TOTAL_TARGET_UNKNOWN) {
                LONG nTotal = 0;
                CalculateTotalTarget(nTotal);
            }
        }
        lock.Lock();
    }
    CAppLog* pLog = GetAppLog();
    double dSum = 0;
    for (const auto& [nToken, weight] : values) {
        TokenDifference difference;
        if (pPending) {
            if (!CalculateTokenDistance(nToken, difference, pPending, nPendingCount)) {
                ASSERT(!"CQuotaQel::CalculateDistanceDifference: token distance failed");
                if (pLog)
                    pLog->LogError(u"[%s(survey %ld)] failed to calculate token distance for token %ld", kDistanceCaller,
                                   m_nSurveyId, static_cast<LONG>(nToken));
                // The token is left out and the sum goes on with the remaining ones.
                continue;
            }
        } else {
            auto it = m_mapTokenDistance.find(nToken);
            if (it == m_mapTokenDistance.end()) {
                // UpdateTokenDistance takes the lock for writing.
                lock.Unlock();
                const bool bUpdated = UpdateTokenDistance(nToken);
                lock.Lock();
                // Searched anew because the map was unlocked: the earlier iterator may be stale,
                // and another thread may have cleared the map meanwhile.
                it = m_mapTokenDistance.find(nToken);
                if (!bUpdated || it == m_mapTokenDistance.end()) {
                    ASSERT(!"CQuotaQel::CalculateDistanceDifference: no token distance");
                    if (pLog) {
                        if (!bUpdated)
                            pLog->LogError(u"[%s(survey %ld)] failed to update token distance for token %ld", kDistanceCaller,
                                           m_nSurveyId, static_cast<LONG>(nToken));
                        if (it == m_mapTokenDistance.end())
                            pLog->LogError(u"[%s(survey %ld)] failed to get token distance for token %ld (2)", kDistanceCaller,
                                           m_nSurveyId, static_cast<LONG>(nToken));
                    }
                    continue;
                }
            }
            difference = it->second;
        }
        if (difference.dDesiredCount == DBL_MAX) continue;
        const double w = static_cast<double>(weight);
        // This is (gap - w)^2 - gap^2 multiplied out, where gap is desired minus observed. A gap
        // of 10 and a weight of 1 give 1 - 20 = -19, the same as 81 - 100. A gap of 0 gives 1, so
        // a cell already at its aim counts against the category.
        dSum += w * (w - 2 * (difference.dDesiredCount - difference.dObservedCount));
    }
    return dSum;
}

// Stops at the first response of first priority that is still below its minimum. Tokens without a
// response are passed over silently.
bool CQuotaQel::HasFirstPriorityResponseOpen(const CQuotaImpact::Vector& values, const CQuotaImpact::Vector* pPending)
{
    for (const auto& [nToken, weight] : values) {
        // A response the category hits with a partial weight does not make it first priority.
        if (weight != 1) continue;
        const CQuotaResponse* pResponse = FindResponse(nToken);
        if (!pResponse || pResponse->GetPriority() != kFirstPriority) continue;
        double dObserved = 0;
        {
            CReadLockGuard lockValues(m_lockValues);
            dObserved = pResponse->GetObservedCount(IsIncludeRunning());
        }
        // Pending interviews can close a response: with a minimum of 10, 9 observed and 1 pending,
        // it is no longer open.
        if (pPending) dObserved += static_cast<double>(pPending->Get(nToken));
        if (dObserved < pResponse->GetMinimumTargetCount()) return true;
    }
    return false;
}

// Keeps its verdict in the agent, so a later call for the same category can answer without walking
// the requirements. When the agent has no verdict yet, the calling thread must hold the survey's
// quota lock.
bool CQuotaQel::IsCategoryAllowedForAgent(const CSurveyTask& survey, const CAgent& agent, const CContactCategory& category)
{
    const CSurveySkillMinimumArray& arrRequirements = survey.GetSkillMinimums();
    // Without requirements the agent's stored verdicts are neither read nor written.
    if (arrRequirements.empty()) return true;
    bool bAllowed = false;
    if (agent.GetQuotaCategoryAllowed(category, bAllowed)) return bAllowed;
    ASSERT(survey.GetQuotaLock().IsHeldByCurrentThread());
    // A category of another length (the empty one) answers no question: no requirement applies to it.
    const bool bAnswers = IsCategoryLengthValid(category);
    for (const CSurveySkillMinimum& requirement : arrRequirements) {
        if (!bAnswers) break;
        bool bDefinitive = false;
        CResponseFromCategory response;
        if (!GetCategoryResponse(category, requirement.GetCodeQuestion(), bDefinitive, response)) continue;
        // A requirement applies when the category's first answer to its question is the required
        // code; otherwise it is passed over.
        if (response.arrResponses.empty() || response.arrResponses.front() <= 0 ||
            response.arrResponses.front() != requirement.GetCodeResponse())
            continue;
        // Each minimum of an applicable requirement has to be met: a skill value of 2 against a
        // minimum of 3 refuses the category. Deleted skills are not enforced.
        for (const auto& [nKey, minimum] : requirement.GetSkillMinimums())
            if (CSkill::ExistsNotDeleted(minimum.m_nSkillId) && agent.GetSkillValue(minimum.m_nSkillId) < minimum.m_nMinimumValue) {
                agent.SetQuotaCategoryAllowed(category, false);
                return false;
            }
    }
    agent.SetQuotaCategoryAllowed(category, true);
    return true;
}

// Ranks in one pass over mapData. Records that cannot be called now are skipped, full ones go to
// lstReached, and the rest compete by open first priority, then smallest reached share, then
// lowest distance. Equal winners are returned together, appended to whatever arrCategories already
// holds. With pPending the shares and flags are computed for this call and the cached ones are
// neither used nor updated.
int CQuotaQel::GetNextBestCategories(std::vector<CContactCategory>& arrCategories, double& dDistanceDiff,
                                     bool& bIsListFirstPriority, CQuotaCategoryTable& mapData,
                                     const std::vector<CContactCategory>& lstUnavailable,
                                     std::list<CContactCategory>& lstReached, const CQuotaImpact::Vector* pPending,
                                     LONG nPendingCount, const std::map<CContactCategory, LONG>* pInUse, bool bNotifyLists,
                                     LONG nAgentId)
{
    bIsListFirstPriority = false;
    dDistanceDiff = DBL_MAX;
    // A category length of 0 leaves the empty category as the one candidate, so availability alone
    // decides and dDistanceDiff stays DBL_MAX.
    if (GetCategoryLength() == 0) {
        CContactCategory empty;
        empty.SetBytes(nullptr, 0);
        if (!CContactListState::IsCategoryAvailableForAgent(empty, mapData, lstUnavailable, pInUse, nAgentId))
            return NEXT_BEST_NO_QUOTA;
        arrCategories.push_back(empty);
        return NEXT_BEST_OK;
    }

    // An id of 0 or below means no particular agent, and the skill check further down is skipped.
    const std::shared_ptr<const CAgent> pAgent = nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr;
    const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask();
    CAppLog* pLog = GetAppLog();
    const bool bTrace = pLog && pLog->GetDebugLevel() >= 5;
    const bool bIncludeRunning = IsIncludeRunning();
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();

    std::vector<CContactCategory> arrBest;
    double dBest = DBL_MAX;
    CFraction bestReached(1);
    bool bHaveBest = false;
    bool bNotified = false;
    std::vector<CContactCategory> lstCategoryQuotaFullTemp_IncludeRunning;
    std::vector<CContactCategory> lstCategoryQuotaFullTemp_Always;
    int nLength = -1;

    for (auto& [category, data] : mapData) {
        // Records in use are subtracted first: a count of 3 with 3 in use leaves 0, and the
        // category is passed over.
        LONGLONG nAvailable = data.nCount;
        if (pInUse)
            if (const auto it = pInUse->find(category); it != pInUse->end()) nAvailable -= it->second;
        if (nAvailable < 1) continue;
        if (category.GetSize() > 0) {
            ASSERT(nLength < 0 || nLength == category.GetSize());
            nLength = category.GetSize();
        }
        // A later time under the agent's own id or under key 0 holds the record back.
        if (data.pTimes && (IsNextBestTimeAhead(*data.pTimes, nAgentId, odtNow) || IsNextBestTimeAhead(*data.pTimes, 0, odtNow)))
            continue;
        {
            CReadLockGuard lock(m_lckMapCategoryQuotaFull);
            // Presence alone excludes a category, whether its entry is false or true.
            if (m_mapCategoryQuotaFull.count(category) != 0) continue;
        }
        if (IsNextBestListed(lstReached, category) || IsNextBestListed(lstUnavailable, category)) continue;
        if (pAgent && pSurvey && !IsCategoryAllowedForAgent(*pSurvey, *pAgent, category)) continue;

        // The empty category is a fallback, taken while nothing else has been chosen. bestReached
        // is still 1 then, so a later category with a share below 1 replaces it.
        if (category.GetSize() <= 0) {
            if (arrBest.empty() &&
                CContactListState::IsCategoryAvailableForAgent(category, mapData, lstUnavailable, pInUse, nAgentId)) {
                bHaveBest = true;
                arrBest.push_back(category);
                dBest = DBL_MAX;
            }
            continue;
        }

        // The record's cached fields are shared by every thread that ranks this list under its reader lock:
        // read and written under the table's mutex, never held while a quota value is computed.
        std::shared_ptr<const CQuotaImpact> pImpact;
        SNextBestCached cached;
        {
            std::lock_guard<std::mutex> lock(mapData.GetCacheMutex());
            // The shared pointer keeps the impact alive after the mutex is released, even if the
            // record's own pointer is dropped meanwhile.
            pImpact = data.pImpact;
            cached = {data.fracReached, data.bFirstPriorityOpen, data.nSignature};
        }
        if (!pImpact) {
            std::unique_ptr<CQuotaImpact> pCopy;
            if (!GetCategoryImpact(kNextBestCaller, category, pCopy, true) || !pCopy) {
                if (!IsCategoryLengthValid(category) && pSurvey)
                    pSurvey->ReportInvalidQuotaCategory(kNextBestCaller, category, -1, nullptr);
                // One category without an impact ends the whole ranking: nothing is appended to
                // arrCategories, though lstReached may already have grown.
                return NEXT_BEST_NONE_AVAILABLE;
            }
            std::shared_ptr<const CQuotaImpact> pComputed(std::move(pCopy));
            std::lock_guard<std::mutex> lock(mapData.GetCacheMutex());
            // Another thread may have stored an impact while this one was computing. The first one
            // stays, and both threads go on with it.
            if (!data.pImpact) data.pImpact = std::move(pComputed);
            pImpact = data.pImpact;
        }
        const CQuotaImpact& impact = *pImpact;

        CFraction fracReached;
        if (pPending) {
            fracReached = CalculateFractionQuotaReached(impact.m_FractionValue, pPending, bIncludeRunning);
        } else {
            // Read before the share is computed. If the signature moves during the computation,
            // the older number is stored and the next ranking computes the share again.
            const LONG nSignature = m_nCompletedSignature.load();
            if (cached.nSignature != nSignature) {
                cached = {CalculateFractionQuotaReached(impact.m_FractionValue, nullptr, bIncludeRunning),
                          HasFirstPriorityResponseOpen(impact.m_InternalValue, nullptr), nSignature};
                {
                    std::lock_guard<std::mutex> lock(mapData.GetCacheMutex());
                    data.fracReached = cached.fracReached;
                    data.bFirstPriorityOpen = cached.bFirstPriorityOpen;
                    data.nSignature = cached.nSignature;
                }
                if (bTrace)
                    pLog->LogDebug(5, u"GetNextBestCategories(%ld):  %s - Quota target %0.2f%% reached (first: %s)", m_nSurveyId,
                                   category.ToHexString(), static_cast<double>(cached.fracReached) * 100.0,
                                   cached.bFirstPriorityOpen ? u"yes" : u"no");
            }
            fracReached = cached.fracReached;
        }

        if (fracReached == 1) {
            lstReached.push_front(category);
            // When the pending interviews alone fill the quota, the category goes to lstReached
            // for this caller but not into the lasting map of full categories.
            if (nPendingCount == 0 || CalculateFractionQuotaReached(impact.m_FractionValue, nullptr, bIncludeRunning) == 1)
                lstCategoryQuotaFullTemp_IncludeRunning.push_back(category);
            bool bRootRunning = false;
            if (bIncludeRunning) {
                CReadLockGuard lockValues(m_lockValues);
                bRootRunning = GetRunningCount() > 0;
            }
            // Full for good means full without running and pending interviews. With a minimum of
            // 50, 48 completed and 2 running, the first test sees 1 but this one does not. If
            // nothing is running or pending, the share at hand already answers it and the second
            // calculation is saved.
            const bool bDefinitive = nPendingCount > 0 || bRootRunning
                                         ? CalculateFractionQuotaReached(impact.m_FractionValue, nullptr, false) == 1
                                         : true;
            if (bDefinitive) {
                lstCategoryQuotaFullTemp_Always.push_back(category);
                if (bNotifyLists) {
                    // The lists are marked right here, but their message waits until the loop is
                    // over, so one ranking posts it once per list however many categories are
                    // full.
                    bNotified = true;
                    if (pSurvey) {
                        std::vector<ActiveList> arrLists;
                        pSurvey->GetActiveLists(arrLists);
                        for (const ActiveList& entry : arrLists)
                            if (const auto pList = CContactList::GetObject(entry.Id)) pList->SetQuotaReached(category, true);
                    }
                }
            }
            if (bTrace)
                pLog->LogDebug(5, bDefinitive ? u"GetNextBestCategories(%ld):  %s - Quota reached"
                                              : u"GetNextBestCategories(%ld):  %s - Quota virtually reached",
                               m_nSurveyId, category.ToHexString());
            continue;
        }

        const bool bFirstPriority = pPending ? HasFirstPriorityResponseOpen(impact.m_InternalValue, pPending) : cached.bFirstPriorityOpen;
        // The first category with an open first-priority response voids the choice made so far,
        // and from then on categories without one are ignored. One at 80 percent with such a
        // response thus beats one at 20 percent without, in whichever order the map yields them.
        if (!bIsListFirstPriority && bFirstPriority) {
            bIsListFirstPriority = true;
            bHaveBest = false;
            if (bTrace)
                pLog->LogDebug(5, u"GetNextBestCategories(%ld):  %s - Has First priority reponse, reset category found",
                               m_nSurveyId, category.ToHexString());
        } else if (bIsListFirstPriority && !bFirstPriority) {
            if (bTrace)
                pLog->LogDebug(5, u"GetNextBestCategories(%ld):  %s - Has no First priority reponse, ignored", m_nSurveyId,
                               category.ToHexString());
            continue;
        }

        const double d = CalculateDistanceDifference(impact.m_InternalValue, pPending, nPendingCount);
        // The smaller share wins outright: 0.40 beats 0.50 whatever the distances are. After a
        // first-priority reset bHaveBest is false, so the current category always replaces the old
        // choice here.
        if (!bHaveBest || fracReached < bestReached) {
            bHaveBest = true;
            arrBest.assign(1, category);
            dBest = d;
            bestReached = fracReached;
        } else if (fracReached == bestReached) {
            // Distance decides between equal shares. A best of -19 gives way to -25, while a
            // second -19 joins it; DBL_EPSILON absorbs rounding in the sums.
            if (dBest > d + DBL_EPSILON) {
                arrBest.assign(1, category);
                dBest = d;
            } else if (std::fabs(d - dBest) < DBL_EPSILON) {
                arrBest.push_back(category);
            }
        }
        if (bTrace)
            pLog->LogDebug(5, u"GetNextBestCategories(%ld):  %s - dDistanceDifference: %lf, dDistanceDifferenceMin: %lf",
                           m_nSurveyId, category.ToHexString(), d, dBest);
    }

    if (!lstCategoryQuotaFullTemp_IncludeRunning.empty() || !lstCategoryQuotaFullTemp_Always.empty()) {
        // Written after the loop, because the loop takes this same lock for reading.
        CWriteLockGuard lock(m_lckMapCategoryQuotaFull);
        for (const CContactCategory& category : lstCategoryQuotaFullTemp_IncludeRunning) m_mapCategoryQuotaFull[category] = false;
        // Must come second: a category in both lists has to end as true, full even without running
        // interviews.
        for (const CContactCategory& category : lstCategoryQuotaFullTemp_Always) m_mapCategoryQuotaFull[category] = true;
    }
    if (bTrace) {
        CString strCategories;
        for (const CContactCategory& category : arrBest) {
            if (!strCategories.IsEmpty()) strCategories += u",";
            strCategories += category.ToHexString();
        }
        pLog->LogDebug(5, u"GetNextBestCategories[END]: dDistanceDifference = %0.10f, categories[%ld] = {%s}\n", dBest,
                       static_cast<LONG>(arrBest.size()), strCategories);
    }
    arrCategories.insert(arrCategories.end(), arrBest.begin(), arrBest.end());
    // Still DBL_MAX when the choice is the empty category or nothing was found.
    dDistanceDiff = dBest;
    if (bNotified && pSurvey) {
        std::vector<ActiveList> arrLists;
        pSurvey->GetActiveLists(arrLists);
        for (const ActiveList& entry : arrLists)
            if (const auto pList = CContactList::GetObject(entry.Id)) pList->PostMessage1087(false);
    }
    return bHaveBest ? NEXT_BEST_OK : NEXT_BEST_NO_QUOTA;
}
