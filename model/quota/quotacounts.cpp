// Count changes of a category over the tokens its impact touches.
#include <algorithm>
#include <array>
#include <cstdint>

#include "infra/log/applog.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"

namespace {

// Handed to the impact lookup and the invalid-category report and printed in the error lines here,
// so their messages carry the same origin.
constexpr LPCTSTR kCountsCaller = u"CQuotaQel::UpdateCategoryCounts";

// The nine counts of a quota line, in the order of UpdateCategoryCounts' differences, with their trace texts.
struct SCountKind {
    // Only the index ties an entry to its difference: entry i is changed by arrDiffs[i], and since
    // every accessor has the same signature the compiler would accept a swapped pair.
    LONG (CQuotaLine::*pfnGet)() const;
    void (CQuotaLine::*pfnSet)(LONG);
    LPCTSTR szDiffText;
};
// A new count needs an entry here, a larger CountDiffs and a value at the same position of
// arrDiffs in UpdateCategoryCounts.
constexpr std::array<SCountKind, 9> kCountKinds = {{
    {&CQuotaLine::GetCompletedCount, &CQuotaLine::SetCompletedCount, u"nDiffCompleted = %+ld, "},
    {&CQuotaLine::GetIncompletedCount, &CQuotaLine::SetIncompletedCount, u"nDiffIncompleted = %+ld, "},
    {&CQuotaLine::GetAppointmentCount, &CQuotaLine::SetAppointmentCount, u"nDiffAppointmentTotal = %+ld, "},
    {&CQuotaLine::GetAppointmentInQuotaCount, &CQuotaLine::SetAppointmentInQuotaCount, u"nDiffAppointmentInQuota = %+ld, "},
    {&CQuotaLine::GetRunningCount, &CQuotaLine::SetRunningCount, u"nDiffRunning = %+ld, "},
    {&CQuotaLine::GetReservedCount, &CQuotaLine::SetReservedCount, u"nDiffReserved = %+ld, "},
    {&CQuotaLine::GetAvailableForTelephonyCount, &CQuotaLine::SetAvailableForTelephonyCount, u"nDiffAvailableTelephony = %+ld, "},
    {&CQuotaLine::GetAvailableForWebCount, &CQuotaLine::SetAvailableForWebCount, u"nDiffAvailableWeb = %+ld, "},
    {&CQuotaLine::GetAvailableCount, &CQuotaLine::SetAvailableCount, u"nDiffAvailable = %+ld, "},
}};
using CountDiffs = std::array<LONG, 9>;

// A count pushed past the 32-bit range stays at its bound rather than wrapping to the other sign.
LONG AddCount(LONG nCount, LONG nDiff)
{
    // One operand is widened before the addition, so 2147483647 + 1 becomes 2147483648 and is
    // clamped back to 2147483647. There is no bound at 0: a count of 2 changed by -3 becomes -1.
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{nCount} + nDiff, INT32_MIN, INT32_MAX));
}

// Reading, adding and storing are separate steps, so the caller has to hold the write lock on the
// values; otherwise two updates could start from the same old count and one would be lost.
void AddCounts(CQuotaLine& line, const CountDiffs& arrDiffs)
{
    for (size_t i = 0; i < kCountKinds.size(); ++i)
        (line.*kCountKinds[i].pfnSet)(AddCount((line.*kCountKinds[i].pfnGet)(), arrDiffs[i]));
}

// Only completed and incomplete interviews reach an allocation: a CAPI interviewer's or a web broker's.
void AddAllocationCounts(CQuotaLine& line, LONG nAllocationType, LONG nOwnerId, LONG nDiffCompleted, LONG nDiffIncompleted)
{
    // A negative owner id means that no allocation is concerned, while 0 is looked up like other
    // ids. Leaving here also avoids the lookup when neither of the two counts moves.
    if ((nDiffCompleted == 0 && nDiffIncompleted == 0) || nOwnerId < 0) return;
    CQuotaAllocation* pAllocation = nullptr;
    // The type decides in which set the owner id is searched, 2 or 1. Another type leaves the
    // pointer null, and the line's own counts then stand without an allocation.
    if (nAllocationType == 2)
        pAllocation = line.GetAllocationForFexaAgent(nOwnerId, true);
    else if (nAllocationType == 1)
        pAllocation = line.GetAllocationForWebAgent(nOwnerId, true);
    if (!pAllocation) return;
    pAllocation->SetCompletedCount(AddCount(pAllocation->GetCompletedCount(), nDiffCompleted));
    pAllocation->SetIncompletedCount(AddCount(pAllocation->GetIncompletedCount(), nDiffIncompleted));
}

struct SFullness {
    bool bFull = false;
    bool bFullWithRunning = false;
};

// Compares the line's present counts with the target, a count equal to the target being full. With
// a target of 100, 95 completed and 5 running give bFull false and bFullWithRunning true. The sum
// is formed in 64 bits because both counts may be near the 32-bit bound.
SFullness Fullness(const CQuotaLine& line, LONG nMaximumTarget)
{
    return {line.GetCompletedCount() >= nMaximumTarget,
            int64_t{line.GetCompletedCount()} + line.GetRunningCount() >= nMaximumTarget};
}

// Collects the transitions of the touched lines, the root included. bAllFull starts true and falls
// at the first line that is not full afterwards; the other flags start false and stay set once
// raised.
struct SFullFlags {
    bool bAllFull = true;
    bool bBecameFull = false;
    bool bBecameNotFull = false;
    bool bStatusChanged = false;

    // Both states must belong to the same line, taken around one AddCounts. With a target of 10,
    // going from 9 completed and 1 running to 10 and 0 raises bBecameFull but not bStatusChanged,
    // because completed plus running reached the target both times.
    void Note(const SFullness& before, const SFullness& after)
    {
        if (!after.bFull) bAllFull = false;
        if (!before.bFull && after.bFull)
            bBecameFull = true;
        else if (before.bFull && !after.bFull)
            bBecameNotFull = true;
        if (before.bFullWithRunning != after.bFullWithRunning) bStatusChanged = true;
    }
};

}  // namespace

// Finds the responses the category counts in, adds the same differences to each of them and to the
// root, then tells the survey what the change means for its completed state. It returns false only
// when the category has an invalid length and reporting that to the survey sets bStarted.
bool CQuotaQel::UpdateCategoryCounts(const CContactCategory& category, LONG nAllocationType, LONG nAllocationOwnerId,
                                     LONG nDiffCompleted, LONG nDiffIncompleted, LONG nDiffAppointmentTotal,
                                     LONG nDiffAppointmentInQuota, LONG nDiffRunning, LONG nDiffReserved,
                                     LONG nDiffAvailableTelephony, LONG nDiffAvailableWeb, LONG nDiffAvailable)
{
    const CountDiffs arrDiffs = {nDiffCompleted, nDiffIncompleted, nDiffAppointmentTotal, nDiffAppointmentInQuota, nDiffRunning,
                                 nDiffReserved, nDiffAvailableTelephony, nDiffAvailableWeb, nDiffAvailable};
    // Leaves before the impact lookup, so an empty change neither computes an impact nor takes the
    // values lock.
    if (std::all_of(arrDiffs.begin(), arrDiffs.end(), [](LONG n) { return n == 0; })) return true;

    CAppLog* pLog = GetAppLog();
    const bool bTrace = pLog && pLog->GetDebugLevel() >= 5;
    if (bTrace) {
        CString strDiffs;
        for (size_t i = 0; i < kCountKinds.size(); ++i)
            if (arrDiffs[i] != 0) {
                CString strDiff;
                strDiff.Format(kCountKinds[i].szDiffText, arrDiffs[i]);
                strDiffs += strDiff;
            }
        pLog->LogDebug(5, u"UpdateCategoryCounts(%ld):  %s - %s", m_nSurveyId, category.ToHexString(), strDiffs);
    }

    std::unique_ptr<CQuotaImpact> pImpact;
    // The impact is also cached, so the next update of the same category skips the tree walks.
    // When it fails although the length is valid, the differences are dropped and the caller still
    // gets true.
    if (!GetCategoryImpact(kCountsCaller, category, pImpact, true) || !pImpact) {
        if (IsCategoryLengthValid(category)) return true;
        const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask();
        if (!pSurvey) return true;
        bool bStarted = false;
        pSurvey->ReportInvalidQuotaCategory(kCountsCaller, category, -1, &bStarted);
        return !bStarted;
    }

    std::set<int> setUpdatedQuotaTokens;
    SFullFlags flags;
    {
        // One write lock spans the responses and the root, so a reader under the same lock cannot
        // see the responses moved and the total not yet.
        CWriteLockGuard lock(m_lockValues);
        for (const auto& [nToken, fraction] : pImpact->m_VisibleValue) {
            // The visible walk starts each top question at 1/1 and hands the weight down
            // undivided, so a counted token carries exactly 1. Another value skips this token
            // alone; the remaining tokens and the root are still updated.
            if (fraction != 1) {
                ASSERT(!"CQuotaQel::UpdateCategoryCounts: visible impact other than 1");
                if (pLog)
                    pLog->LogError(u"[%s(survey %ld)] visible quota impact for category %s contains an invalid value (%ld/%ld)",
                                   kCountsCaller, m_nSurveyId, category.ToHexString(), static_cast<LONG>(fraction.GetNumerator()),
                                   static_cast<LONG>(fraction.GetDenominator()));
                continue;
            }
            CQuotaResponse* pResponse = FindResponse(nToken);
            if (!pResponse) {
                ASSERT(!"CQuotaQel::UpdateCategoryCounts: visible impact on an unknown token");
                if (pLog)
                    pLog->LogError(u"[%s(survey %ld)] visible quota impact for category %s contains an invalid token %ld",
                                   kCountsCaller, m_nSurveyId, category.ToHexString(), static_cast<LONG>(nToken));
                continue;
            }
            // Must be taken before AddCounts, which overwrites the counts the old state is derived
            // from.
            const SFullness before = Fullness(*pResponse, pResponse->GetMaximumTargetCount());
            AddCounts(*pResponse, arrDiffs);
            setUpdatedQuotaTokens.insert(nToken);
            AddAllocationCounts(*pResponse, nAllocationType, nAllocationOwnerId, nDiffCompleted, nDiffIncompleted);
            flags.Note(before, Fullness(*pResponse, pResponse->GetMaximumTargetCount()));
            SetTokenUpdated(nToken);
        }

        // The root, reported as token 0, gets the differences once, however many responses were
        // touched: a completed interview selecting a response in three questions adds 1 to each
        // response and 1 to the total. It is counted even when the impact is empty.
        const SFullness rootBefore = Fullness(*this, GetMaximumTargetCount(true));
        AddCounts(*this, arrDiffs);
        setUpdatedQuotaTokens.insert(0);
        if (bTrace) {
            CString strTotals;
            strTotals.Format(u"Completed = %ld, Incompleted = %ld, AppointmentTotal = %ld, AppointmentInQuota = %ld, "
                             u"Running = %ld, AvailableTelephony = %ld, AvailableWeb = %ld, Available = %ld, ",
                             GetCompletedCount(), GetIncompletedCount(), GetAppointmentCount(), GetAppointmentInQuotaCount(),
                             GetRunningCount(), GetAvailableForTelephonyCount(), GetAvailableForWebCount(), GetAvailableCount());
            pLog->LogDebug(5, u"UpdateCategoryCounts(%ld):  TOTAL - %s", m_nSurveyId, strTotals);
        }
        AddAllocationCounts(*this, nAllocationType, nAllocationOwnerId, nDiffCompleted, nDiffIncompleted);
        flags.Note(rootBefore, Fullness(*this, GetMaximumTargetCount(true)));
        if (flags.bStatusChanged) {
            // Raised under the values lock, together with the counts that caused the change.
            const LONG nSignature = ++m_nCompletedSignature;
            if (bTrace)
                pLog->LogDebug(5, u"UpdateCategoryCounts(%ld):  Completed status possible changed (signature %lu)!",
                               m_nSurveyId, static_cast<ULONG>(nSignature));
        }
    }

    // Handed over after the values lock is let go: the queue is another component's.
    if (IsSaveRunningCounts())
        if (IQuotaRunningCounts* pRunningCounts = m_pRunningCounts.load())
            pRunningCounts->QueueQuotaRunningCounts(m_nSurveyId, setUpdatedQuotaTokens);

    // A line that stopped being full has also cleared bAllFull, so the two branches cannot
    // compete. The request for a check needs every touched line and the root full, and at least
    // one of them newly so.
    if (flags.bBecameNotFull) {
        if (const std::shared_ptr<const CSurveyTask> pSurvey = GetSurveyTask()) pSurvey->PostCompletedState(false);
    } else if (flags.bAllFull && flags.bBecameFull) {
        RequestCompletedCheck(false);
    }
    // Runs over the internal tokens, not the visible ones, because an unknown answer gives shares
    // to responses it does not count in. The impact is this call's own copy, so no cache lock is
    // needed.
    if (nDiffCompleted != 0 || nDiffAppointmentInQuota != 0 || nDiffRunning != 0)
        for (const auto& entry : pImpact->m_InternalValue) UpdateTokenDistance(entry.first);
    SetTokenUpdated(0);
    return true;
}
