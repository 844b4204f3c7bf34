/*
 * Gathers interviews for one request into a single XML text. SearchInterviews first takes what the
 * group state has prepared, and only if that is too little opens the survey data and lets
 * SearchPass go through the shuffled candidates. The result text and the running count pass
 * through all steps, so each adds to the one before.
 */
#include "server/groups/codinginterviews.h"

#include <cmath>

#include "model/groups/codinggroupstate.h"

namespace codinggroups {
namespace {

bool IsValidIndex(int nIndex, int nCount)
{
    return nIndex >= 0 && nIndex < nCount;
}

// One pass over the search order; returns the number found so far.
int SearchPass(CCodingGroupState& state, const CCodingSearch& search, const std::vector<CCodingCandidate>& vecOrder,
               const CCodingCandidateFilter& filter, ICodingInterviewSource& source, CString& strResult, int nFound)
{
    for (const CCodingCandidate& candidate : vecOrder) {
        if (nFound >= search.nCount)
            break;
        // Claiming comes before the costly examination. Each claim is then closed by
        // FinishExamining, even when the interview is unreadable, so none stays open.
        if (!state.ClaimCandidate(candidate.nInterviewId, candidate.bCompleted, filter))
            continue;
        bool bNeedsCoding = false;
        CString strXml;
        if (!source.ExamineInterview(candidate.nInterviewId, bNeedsCoding, strXml))
            bNeedsCoding = false;  // unreadable: examined, nothing to code
        // Its result, not bNeedsCoding, decides whether the interview counts towards nCount.
        if (state.FinishExamining(candidate.nInterviewId, bNeedsCoding, strXml, search.nCoderSessionId, strResult))
            ++nFound;
    }
    return nFound;
}

}  // namespace

std::vector<CCodingCandidate> ShuffleCandidates(const std::vector<CCodingCandidate>& vecCandidates,
                                                const std::function<int()>& fnRandom15)
{
    // Drawing from a copy and removing what was drawn puts each candidate into the order exactly
    // once.
    std::vector<CCodingCandidate> vecLeft(vecCandidates);
    std::vector<CCodingCandidate> vecOrder;
    vecOrder.reserve(vecLeft.size());
    while (!vecLeft.empty()) {
        // With 5 left, a draw of 16384 gives 2.5 and so position 2; 32767 gives just under 5 and
        // so position 4.
        const double dDraw = fnRandom15() / 32768.0 * static_cast<double>(vecLeft.size());
        // The upper bound keeps the position inside the vector should a draw exceed 32767.
        const size_t nPos = std::min(static_cast<size_t>(std::floor(dDraw)), vecLeft.size() - 1);
        vecOrder.push_back(vecLeft[nPos]);
        vecLeft.erase(vecLeft.begin() + static_cast<std::ptrdiff_t>(nPos));
    }
    return vecOrder;
}

bool SearchInterviews(CCodingGroupState& state, const CCodingSearch& search,
                      const std::vector<CCodingCandidate>& vecCandidates, ICodingInterviewSource& source,
                      const std::function<int()>& fnRandom15, CString& strResult, bool& bServedFromCache)
{
    bServedFromCache = false;
    int nFound = 0;
    strResult = u"<Interviews>";
    const bool bCoder = search.nCoderSessionId > 0;
    if (bCoder)
        bServedFromCache = state.TakePreparedInterviews(search.nCoderSessionId, search.nCount, strResult, nFound);

    if (nFound < search.nCount) {
        if (!source.Open())
            return false;
        CCodingCandidateFilter filter;
        filter.nIncludedInterviews = search.nIncludedInterviews;
        // Narrowing needs a coder and both questions; the default index -2 fails the check and
        // leaves the filter wide.
        if (bCoder && IsValidIndex(search.nTargetIndex, search.nQuestionCount) &&
            IsValidIndex(search.nSourceIndex, search.nQuestionCount)) {
            std::set<LONG> setTarget, setSource;
            // Both queries must succeed before either set is used, so narrowing never runs on half
            // the data.
            if (source.GetInterviewsWithAnswer(search.nTargetIndex, setTarget) &&
                source.GetInterviewsWithAnswer(search.nSourceIndex, setSource)) {
                filter.setAnsweredTarget = std::move(setTarget);
                filter.setAnsweredSource = std::move(setSource);
                filter.bNarrowing = true;
            }
        }
        const std::vector<CCodingCandidate> vecOrder = ShuffleCandidates(vecCandidates, fnRandom15);
        nFound = SearchPass(state, search, vecOrder, filter, source, strResult, nFound);
        // Without narrowing the first pass has already offered every candidate, so a second could
        // add nothing by a wider filter.
        if (nFound < search.nCount && filter.bNarrowing) {
            // Interviews examined in the first pass have a status now and are skipped.
            filter.bNarrowing = false;
            nFound = SearchPass(state, search, vecOrder, filter, source, strResult, nFound);
        }
        source.Close();
    }
    strResult += u"</Interviews>";
    return nFound >= 1;
}

void FlattenReplyText(CString& strText)
{
    // Replaced one for one: a CR LF pair becomes two blanks and the length stays the same.
    strText.Replace(u'\r', u' ');
    strText.Replace(u'\n', u' ');
}

}  // namespace codinggroups
