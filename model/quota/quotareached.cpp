// Whether a category's quota is full: the share of its interviews that would land in full cells, exactly.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"

namespace {

// A question line opens a level of the walk below; the response lines under it add their shares to
// that level.
constexpr int kReachedQuestionLine = 1;
constexpr int kReachedResponseLine = 2;

// Priority 0 closes a response; over-quota setting 3 never lets it fill; no maximum target, no limit.
bool IsResponseLineFull(const CQuotaResponse& response, const CQuotaImpact::Vector* pPending, bool bIncludeRunning)
{
    // The order of the tests settles conflicts: priority 0 comes first, so such a response counts
    // as full even when its over-quota setting is 3 or it has no maximum target.
    if (response.GetPriority() == 0) return true;
    if (response.GetAllowOverQuota() == 3) return false;
    if (response.GetMaximumTargetType() == QUOTA_TARGET_NONE) return false;
    CFraction observed(response.GetObservedCount(bIncludeRunning));
    // The sum is kept as a fraction: with 9 observed and a maximum target of 10, a pending share
    // of 1/2 gives 19/2 and leaves the response open, while a pending share of 1 fills it.
    if (pPending) observed += pPending->Get(response.GetToken());
    return observed >= response.GetMaximumTargetCount();
}

// Each list of the survey, told of a change of the survey's reached categories.
void ForEachReachedList(const std::shared_ptr<const CSurveyTask>& pSurvey, const std::function<void(const CContactList&)>& fnTell)
{
    if (!pSurvey) return;
    std::vector<ActiveList> arrLists;
    pSurvey->GetActiveLists(arrLists);
    // An id without a list object is passed over. Both callers release m_lckMapCategoryQuotaFull
    // before they come here, so no list is called under that lock.
    for (const ActiveList& entry : arrLists)
        if (const auto pList = CContactList::GetObject(entry.Id)) fnTell(*pList);
}

}  // namespace

// Walks the lines depth first and sums, for each open level, the share that lands in full
// responses; the share at the root is the result, and 1 means full. Example: a question of
// fraction 1 has responses A and B of 1/2 each. With A alone full the result is 1/2; with B full
// too the question reaches 1 and hands that up to the root.
CFraction CQuotaQel::CalculateFractionQuotaReached(const CQuotaImpact::FractionList& lines, const CQuotaImpact::Vector* pPending,
                                                   bool bIncludeRunning)
{
    // The counts stay still for the walk; UpdateCategoryCounts changes them only under the writer lock.
    CReadLockGuard lockValues(m_lockValues);
    // The survey's own target comes first: once it is reached the category is full whatever the
    // tree says. Token 0 is the root, so Get(0) is the pending share of the survey's total.
    if (GetMaximumTargetType() != QUOTA_TARGET_NONE) {
        CFraction total(int64_t{GetCompletedCount()} + GetAppointmentInQuotaCount() + (bIncludeRunning ? GetRunningCount() : 0));
        if (pPending) total += pPending->Get(0);
        if (total >= GetMaximumTargetCount(true)) return CFraction(1);
    }

    // The bottom entry of both stacks, which grow and shrink together. Its type 0 is neither
    // question nor response, so a level closed into it takes the last branch of the unwinding
    // below.
    const CQuotaImpact::FractionItem fldRoot{0, -1, 0, CFraction(0)};
    std::vector<CQuotaImpact::FractionItem> stackFractionLine{fldRoot};
    std::vector<CFraction> stackTotals{CFraction(0)};
    std::vector<int> vecParentTokensToSkip;
    auto itFractionLine = lines.begin();
    while (itFractionLine != lines.end()) {
        if (itFractionLine->nType == kReachedQuestionLine) {
            stackFractionLine.push_back(*itFractionLine);
            stackTotals.emplace_back(0);
            ++itFractionLine;
            continue;
        }
        const CQuotaImpact::FractionItem line = *itFractionLine;
        const CQuotaResponse* pResponse = FindResponse(line.nToken);
        // A token missing from the tree ends the walk with 1, so IsQuotaReached reports the
        // category as full, not as open.
        if (!pResponse) {
            if (CAppLog* pLog = GetAppLog())
                pLog->LogError(u"[%s(survey %ld)] failed to calculate fraction reached: response for token %ld not found",
                               u"CQuotaQel::CalculateFractionQuotaReached", m_nSurveyId, static_cast<LONG>(line.nToken));
            return CFraction(1);
        }
        if (IsResponseLineFull(*pResponse, pPending, bIncludeRunning)) {
            CFraction& total = stackTotals.back();
            // A negative fraction stands for the whole level: the total is set to the fraction of
            // the enclosing line instead of being added up.
            bool bLevelReached = line.fraction < 0;
            if (bLevelReached) {
                total = stackFractionLine.back().fraction;
            } else {
                total += line.fraction;
                bLevelReached = total >= stackFractionLine.back().fraction;
            }
            // The lines below a full response would count its share again, so they are skipped;
            // once the level is complete its remaining responses are skipped too. The token of
            // each skipped line joins the list so that its own children follow it, which relies on
            // parents standing before their children.
            vecParentTokensToSkip.clear();
            if (bLevelReached) vecParentTokensToSkip.push_back(line.nParentToken);
            vecParentTokensToSkip.push_back(line.nToken);
            for (++itFractionLine; itFractionLine != lines.end(); ++itFractionLine) {
                if (std::find(vecParentTokensToSkip.begin(), vecParentTokensToSkip.end(), itFractionLine->nParentToken) ==
                    vecParentTokensToSkip.end())
                    break;
                vecParentTokensToSkip.push_back(itFractionLine->nToken);
            }
        } else {
            ++itFractionLine;
        }

        // The parent of the next line tells where the walk goes: down into this response, on to a
        // sibling, or up. The -1 at the end matches no token on the stacks, so the loop closes the
        // levels down to the root entry.
        const int nNextParent = itFractionLine == lines.end() ? -1 : itFractionLine->nParentToken;
        if (nNextParent == line.nToken) {
            stackFractionLine.push_back(line);
            stackTotals.emplace_back(0);
        } else if (nNextParent != line.nParentToken) {
            while (stackFractionLine.back().nToken != nNextParent && stackFractionLine.size() > 1) {
                const CQuotaImpact::FractionItem closed = stackFractionLine.back();
                const CFraction closedTotal = stackTotals.back();
                stackFractionLine.pop_back();
                stackTotals.pop_back();
                const CQuotaImpact::FractionItem& parent = stackFractionLine.back();
                CFraction& total = stackTotals.back();
                // Shares of responses to one question add up. Questions under the same response
                // divide the same interviews, so there the largest share counts: 1/4 and 1/3 give
                // 1/3, not 7/12.
                if (closed.nType == kReachedResponseLine && parent.nType == kReachedQuestionLine)
                    total = closedTotal < 0 ? parent.fraction : total + closedTotal;
                else if (closed.nType == kReachedResponseLine && parent.nType == kReachedResponseLine)
                    total = closedTotal < 0 ? parent.fraction : std::max(total, closedTotal);
                else if (closedTotal > total)
                    total = closedTotal;
            }
        }
    }
    ASSERT(stackFractionLine.size() == 1 && stackTotals.size() == 1);
    return stackTotals.back();
}

bool CQuotaQel::IsQuotaReached(const CContactCategory& category, bool bIncludeRunning, const CQuotaImpact::Vector* pPending)
{
    // An answer with pending shares holds for those shares alone, so it neither reads nor writes
    // the map. An entry of false answers a caller who counts running interviews; for others the
    // quota is calculated afresh.
    if (!pPending) {
        CReadLockGuard lock(m_lckMapCategoryQuotaFull);
        const auto it = m_mapCategoryQuotaFull.find(category);
        if (it != m_mapCategoryQuotaFull.end() && (it->second || bIncludeRunning)) return true;
    }
    // Shared with the cache, so it outlives a concurrent emptying of the cache.
    std::shared_ptr<const CQuotaImpact> pImpact;
    // A category without an impact counts as not reached; a wrong length is also reported to the
    // survey.
    if (!GetCategoryImpact(u"CQuotaQel::IsQuotaReached", category, pImpact) || !pImpact) {
        if (!IsCategoryLengthValid(category))
            if (const auto pSurvey = GetSurveyTask())
                pSurvey->ReportInvalidQuotaCategory(u"CQuotaQel::IsQuotaReached", category, -1, nullptr);
        return false;
    }
    const CQuotaImpact::FractionList& lines = pImpact->m_FractionValue;
    // The comparison with 1 is exact because the shares are fractions: three responses of 1/3 make
    // 1.
    const bool bResult = CalculateFractionQuotaReached(lines, pPending, bIncludeRunning) == 1;
    if (!pPending) {
        // An entry needs both answers, with and without running interviews, whichever the caller
        // asked for. With a target of 10, 8 completed and 2 running, a caller who leaves running
        // out gets false, yet the entry false is stored and serves the next caller who counts
        // them.
        bool bWithRunning = bResult;
        bool bDefinitive = bResult;
        if (bIncludeRunning)
            bDefinitive = CalculateFractionQuotaReached(lines, nullptr, false) == 1;
        else
            bWithRunning = bDefinitive || CalculateFractionQuotaReached(lines, nullptr, true) == 1;
        CWriteLockGuard lock(m_lckMapCategoryQuotaFull);
        if (bWithRunning || bDefinitive)
            m_mapCategoryQuotaFull[category] = bDefinitive;
        else
            m_mapCategoryQuotaFull.erase(category);
    }
    return bResult;
}

// Drops the entry when a fresh calculation without running interviews no longer gives 1. An entry
// that was full through running interviews goes as well, and the next IsQuotaReached decides anew.
void CQuotaQel::RemoveQuotaReached(const CContactCategory& category)
{
    std::unique_ptr<CQuotaImpact> pImpact;
    if (!GetCategoryImpact(u"CQuotaQel::RemoveQuotaReached", category, pImpact, true) || !pImpact) {
        if (!IsCategoryLengthValid(category))
            if (const auto pSurvey = GetSurveyTask())
                pSurvey->ReportInvalidQuotaCategory(u"CQuotaQel::RemoveQuotaReached", category, -1, nullptr);
        return;
    }
    if (CalculateFractionQuotaReached(pImpact->m_FractionValue, nullptr, false) == 1) return;
    bool bWasDefinitive = false;
    {
        CWriteLockGuard lock(m_lckMapCategoryQuotaFull);
        const auto it = m_mapCategoryQuotaFull.find(category);
        if (it != m_mapCategoryQuotaFull.end()) {
            bWasDefinitive = it->second;
            m_mapCategoryQuotaFull.erase(it);
        }
    }
    // The lists were told only of definitive entries, so only those are taken back.
    if (bWasDefinitive)
        ForEachReachedList(GetSurveyTask(), [&category](const CContactList& list) { list.SetQuotaReached(category, false); });
}

void CQuotaQel::ResetQuotaReached()
{
    {
        CWriteLockGuard lock(m_lckMapCategoryQuotaFull);
        m_mapCategoryQuotaFull.clear();
    }
    ForEachReachedList(GetSurveyTask(), [](const CContactList& list) {
        list.RecalculateQuotaReached(true);
        list.ClearReachedCategories();
    });
    // Whoever kept an earlier GetCompletedSignature value can tell from the new one that the
    // reached state was reset.
    ++m_nCompletedSignature;
}

// Categories that are full only with running interviews are listed too, without a sign of the
// difference.
void CQuotaQel::GetReachedCategories(std::list<CContactCategory>& lstCategories)
{
    lstCategories.clear();
    CReadLockGuard lock(m_lckMapCategoryQuotaFull);
    for (const auto& entry : m_mapCategoryQuotaFull) lstCategories.push_back(entry.first);
}
