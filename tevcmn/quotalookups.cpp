// The lookups and counts the quota engine asks of the tree: observed counts, the response a category
// value selects, the numeric ranges, the web allocation agents, allocation resets.
#include <climits>

#include "tevcmn/quota.h"

namespace {

// Depth-first through response groups (not into questions nested under a response).
template <class Fn>
CQuotaResponse* FindInResponses(const CQuotaResponseSet& set, const Fn& fnMatch)
{
    // A response is tested before its own sub-responses, and siblings go in index order. When two
    // nodes match, the earlier one is returned and the later one is never reached.
    for (int i = 0; i < set.GetResponseCount(); ++i) {
        CQuotaResponse* pResponse = set.GetResponse(i);
        if (!pResponse) continue;
        if (fnMatch(*pResponse)) return pResponse;
        if (CQuotaResponse* pFound = FindInResponses(*pResponse, fnMatch)) return pFound;
    }
    return nullptr;
}

// Appends in the same order that FindInResponses walks. The order matters, because
// GetResponseForValue takes a value as a 1-based position in this list.
void CollectRanges(const CQuotaResponseSet& set, CQuotaRanges& ranges)
{
    for (int i = 0; i < set.GetResponseCount(); ++i) {
        const CQuotaResponse* pResponse = set.GetResponse(i);
        if (!pResponse) continue;
        // The kind is the only guard for the static_cast below, so a response that reports Numeric
        // must really be a CQuotaResponseNumeric.
        if (pResponse->GetKind() == CQuotaResponse::Numeric) {
            const auto& numeric = static_cast<const CQuotaResponseNumeric&>(*pResponse);
            ranges.emplace_back(numeric.GetRangeMin(), numeric.GetRangeMax());
        }
        CollectRanges(*pResponse, ranges);
    }
}

// Declared ahead because the two functions call each other: questions lead to responses, and
// responses lead to nested questions.
void CollectNumericRanges(const CQuotaQuestionSet& questions, CQuotaRangeMap& mapRanges);

void CollectNumericRangesUnder(const CQuotaResponseSet& set, CQuotaRangeMap& mapRanges)
{
    for (int i = 0; i < set.GetResponseCount(); ++i) {
        const CQuotaResponse* pResponse = set.GetResponse(i);
        if (!pResponse) continue;
        CollectNumericRangesUnder(*pResponse, mapRanges);
        CollectNumericRanges(*pResponse, mapRanges);
    }
}

void CollectNumericRanges(const CQuotaQuestionSet& questions, CQuotaRangeMap& mapRanges)
{
    for (int i = 0; i < questions.GetQuestionCount(); ++i) {
        const CQuotaQuestion* pQuestion = questions.GetQuestion(i);
        if (!pQuestion) continue;
        // The first question met with a given code settles its list. Without the count test, a
        // second question with the same code would append its ranges and shift the positions. A
        // numeric question with no ranges still gets an empty entry, since operator[] creates it.
        if (pQuestion->GetQuestionType() == QUOTA_QUESTION_TYPE_NUMERIC && !mapRanges.count(pQuestion->GetCodeQuestion()))
            CollectRanges(*pQuestion, mapRanges[pQuestion->GetCodeQuestion()]);
        // Runs even when the question itself added nothing, since numeric questions may be nested
        // under its responses.
        CollectNumericRangesUnder(*pQuestion, mapRanges);
    }
}

// Looks through sub-responses first, then through the questions nested under each response.
// FindSubQuestion calls back into this function, so the search reaches every depth.
CQuotaQuestion* FindQuestionUnder(const CQuotaResponseSet& set, int nToken)
{
    for (int i = 0; i < set.GetResponseCount(); ++i) {
        const CQuotaResponse* pResponse = set.GetResponse(i);
        if (!pResponse) continue;
        if (CQuotaQuestion* pFound = FindQuestionUnder(*pResponse, nToken)) return pFound;
        for (int j = 0; j < pResponse->GetQuestionCount(); ++j)
            if (CQuotaQuestion* pQuestion = pResponse->GetQuestion(j))
                if (CQuotaQuestion* pFound = pQuestion->FindSubQuestion(nToken, true)) return pFound;
    }
    return nullptr;
}

void VisitResponse(CQuotaResponse& response, const std::function<void(CQuotaResponse&)>& fnVisit)
{
    fnVisit(response);
    for (int i = 0; i < response.GetResponseCount(); ++i)
        if (CQuotaResponse* pSub = response.GetResponse(i)) VisitResponse(*pSub, fnVisit);
    for (int i = 0; i < response.GetQuestionCount(); ++i)
        if (const CQuotaQuestion* pQuestion = response.GetQuestion(i))
            for (int j = 0; j < pQuestion->GetResponseCount(); ++j)
                if (CQuotaResponse* pChild = pQuestion->GetResponse(j)) VisitResponse(*pChild, fnVisit);
}

// Clamps instead of wrapping: a sum of 2200000000 comes back as 2147483647.
LONG SaturatedSum(int64_t nSum) { return static_cast<LONG>(nSum > INT32_MAX ? INT32_MAX : (nSum < INT32_MIN ? INT32_MIN : nSum)); }

}  // namespace

// Zeroes the counts only; the allocations stay in the map.
void CQuotaLine::ResetAllocationCounts(CQuotaAllocationMap& map)
{
    for (auto& entry : map) {
        if (!entry.second) continue;
        entry.second->SetCompletedCount(0);
        entry.second->SetIncompletedCount(0);
    }
}

LONG CQuotaResponse::GetObservedCount(bool bIncludeRunning) const
{
    // Widening the first operand makes the whole addition 64-bit, so it cannot overflow before
    // SaturatedSum clamps it.
    return SaturatedSum(int64_t{GetCompletedCount()} + GetAppointmentInQuotaCount() + (bIncludeRunning ? GetRunningCount() : 0));
}

LONG CQuota::GetObservedCount() const
{
    // The same sum as for a response, except that the quota's own setting, not the caller, decides
    // whether running interviews count.
    return SaturatedSum(int64_t{GetCompletedCount()} + GetAppointmentInQuotaCount() + (IsIncludeRunning() ? GetRunningCount() : 0));
}

LONG CQuota::GetMaximumTargetCount(bool bSingleTarget) const
{
    // The minimum serves as the maximum only when the caller asks for it and the quota is
    // single-target as well.
    return bSingleTarget && IsSingleTarget() ? GetMinimumTarget() : GetMaximumTargetCount();
}

CQuotaQuestion* CQuotaQuestion::FindSubQuestion(int nToken, bool bRecursive) const
{
    // The question tests itself first, so a call without bRecursive only checks this one question.
    if (m_nToken == nToken) return const_cast<CQuotaQuestion*>(this);
    return bRecursive ? FindQuestionUnder(*this, nToken) : nullptr;
}

CQuotaResponse* CQuotaQuestion::GetResponseForValue(LONG nValue, const CQuotaRanges& ranges) const
{
    // Groups cannot match, but FindInResponses still descends into them.
    if (m_nQuestionType != QUOTA_QUESTION_TYPE_NUMERIC)
        return FindInResponses(*this, [nValue](const CQuotaResponse& r) { return r.GetKind() != CQuotaResponse::Group && r.GetCodeResponse() == nValue; });
    // For a numeric question the value is a 1-based position in ranges. With ranges 1-10 and
    // 11-20, value 2 selects the response whose bounds are 11 and 20; values 0 and 3 give null.
    if (nValue < 1 || static_cast<size_t>(nValue) > ranges.size()) return nullptr;
    const CQuotaRange& range = ranges[static_cast<size_t>(nValue) - 1];
    return FindInResponses(*this, [&range](const CQuotaResponse& r) {
        if (r.GetKind() != CQuotaResponse::Numeric) return false;
        const auto& numeric = static_cast<const CQuotaResponseNumeric&>(r);
        return numeric.GetRangeMin() == range.first && numeric.GetRangeMax() == range.second;
    });
}

void CQuota::GetNumericRanges(CQuotaRangeMap& mapRanges) const
{
    // Needed for a correct result, because CollectNumericRanges skips codes already in the map and
    // would keep old ranges.
    mapRanges.clear();
    CollectNumericRanges(*this, mapRanges);
}

void CQuota::GetWebAllocationAgents(std::vector<LONG>& arrAgentIds) const
{
    arrAgentIds.clear();
    // Only the keys are read, so an agent whose entry holds a null allocation is listed too.
    for (const auto& entry : GetAllocationForWeb()) arrAgentIds.push_back(entry.first);
}

// Starts from the top-level questions; VisitResponse covers sub-responses and nested questions,
// calling the visitor on a parent before its children.
void CQuota::ForEachResponse(const std::function<void(CQuotaResponse&)>& fnVisit) const
{
    for (int i = 0; i < GetQuestionCount(); ++i)
        if (const CQuotaQuestion* pQuestion = GetQuestion(i))
            for (int j = 0; j < pQuestion->GetResponseCount(); ++j)
                if (CQuotaResponse* pResponse = pQuestion->GetResponse(j)) VisitResponse(*pResponse, fnVisit);
}
