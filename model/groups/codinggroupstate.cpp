/*
 * Tracks the coding status of each interview and caches the XML of those that need coding.
 * ClaimCandidate marks an interview before its examination, FinishExamining replaces the mark with
 * the outcome, and TakePreparedInterviews serves what is cached. One map holds both the negative
 * status marks and the positive session Ids, so a single value tells who has an interview.
 */
#include "model/groups/codinggroupstate.h"

#include "platform/debug.h"

bool CCodingGroupState::IsEqual(const CCodingGroupState& /*other*/) const
{
    ASSERT(!"coding group states are not compared");
    return false;
}

bool CCodingGroupState::TakePreparedInterviews(LONG nSessionId, int nCount, CString& strResult, int& nFound)
{
    CSingleLock lock(&m_csInterviews, TRUE);
    for (auto& [nInterviewId, nStatus] : m_mapInterviewStatus) {
        // nFound counts on from the caller's value: with nCount 5 and nFound 3, at most two more
        // are handed out.
        if (nFound >= nCount)
            break;
        if (nStatus != CODING_INTERVIEW_PREPARED)
            continue;
        auto itXml = m_mapInterviewXml.find(nInterviewId);
        if (itXml == m_mapInterviewXml.end())
            continue;
        strResult += itXml->second;
        // nStatus refers to the map's value, so this assignment hands the interview out while the
        // lock is held.
        nStatus = nSessionId;
        ++nFound;
    }
    return nFound >= nCount;
}

bool CCodingGroupState::ClaimCandidate(LONG nInterviewId, bool bCompleted, const CCodingCandidateFilter& filter)
{
    const bool bSourceAnswered = filter.setAnsweredSource.count(nInterviewId) != 0;
    // A narrowing pass wants an answered source and an unanswered target. Otherwise the source
    // answer is demanded only when some target answers are known; with an empty target set this
    // test lets the interview through.
    if (filter.bNarrowing) {
        if (!bSourceAnswered || filter.setAnsweredTarget.count(nInterviewId) != 0)
            return false;
    } else if (!filter.setAnsweredTarget.empty() && !bSourceAnswered) {
        return false;
    }
    if ((filter.nIncludedInterviews == CCodingGroup::COMPLETED_ONLY && !bCompleted) ||
        (filter.nIncludedInterviews == CCodingGroup::INCOMPLETE_ONLY && bCompleted))
        return false;
    CSingleLock lock(&m_csInterviews, TRUE);
    // emplace never overwrites, so an entry of any status makes the claim fail, and two searches
    // cannot both win. Interviews the filter rejects leave no entry and stay open to a later pass.
    return m_mapInterviewStatus.emplace(nInterviewId, CODING_INTERVIEW_EXAMINING).second;
}

bool CCodingGroupState::FinishExamining(LONG nInterviewId, bool bNeedsCoding, const CString& strXml,
                                        LONG nCoderSessionId, CString& strResult)
{
    CSingleLock lock(&m_csInterviews, TRUE);
    if (!bNeedsCoding) {
        m_mapInterviewStatus[nInterviewId] = CODING_INTERVIEW_NO_CODING;
        return false;
    }
    m_mapInterviewXml[nInterviewId] = strXml;
    // Session 0 means preparing ahead: the XML is cached but not appended, and the interview joins
    // the prepared pool.
    if (nCoderSessionId > 0) {
        strResult += strXml;
        m_mapInterviewStatus[nInterviewId] = nCoderSessionId;
    } else {
        m_mapInterviewStatus[nInterviewId] = CODING_INTERVIEW_PREPARED;
    }
    return true;
}

void CCodingGroupState::InterviewChanged(LONG nInterviewId)
{
    CSingleLock lock(&m_csInterviews, TRUE);
    m_mapInterviewXml.erase(nInterviewId);
    auto it = m_mapInterviewStatus.find(nInterviewId);
    // An interview under examination or handed out keeps its entry, so that it cannot be claimed a
    // second time meanwhile.
    if (it != m_mapInterviewStatus.end() &&
        (it->second == CODING_INTERVIEW_NO_CODING || it->second == CODING_INTERVIEW_PREPARED))
        m_mapInterviewStatus.erase(it);
}

void CCodingGroupState::ReleaseInterviews(LONG nSessionId)
{
    CSingleLock lock(&m_csInterviews, TRUE);
    for (auto it = m_mapInterviewStatus.begin(); it != m_mapInterviewStatus.end();) {
        if (it->second != nSessionId) {
            ++it;
        } else if (m_mapInterviewXml.count(it->first) != 0) {
            // XML still cached means the data have not changed since, so the interview can be
            // served again without a new examination.
            it->second = CODING_INTERVIEW_PREPARED;
            ++it;
        } else {
            // erase returns the next entry, which is why the loop header has no increment.
            it = m_mapInterviewStatus.erase(it);
        }
    }
}

void CCodingGroupState::ResetInterviewCache()
{
    CSingleLock lock(&m_csInterviews, TRUE);
    m_mapInterviewXml.clear();
    // The marks are negative, so the test spares session Ids. As their XML is gone too,
    // ReleaseInterviews will later forget those interviews instead of pooling them.
    std::erase_if(m_mapInterviewStatus, [](const auto& entry) { return entry.second < 1; });
}

LONG CCodingGroupState::GetInterviewStatus(LONG nInterviewId) const
{
    CSingleLock lock(&m_csInterviews, TRUE);
    auto it = m_mapInterviewStatus.find(nInterviewId);
    return it == m_mapInterviewStatus.end() ? 0 : it->second;
}

bool CCodingGroupState::HasInterviewXml(LONG nInterviewId) const
{
    CSingleLock lock(&m_csInterviews, TRUE);
    return m_mapInterviewXml.count(nInterviewId) != 0;
}
