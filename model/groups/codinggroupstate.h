// What a stored coding group remembers between interview requests: which interviews of its survey have
// been examined, prepared or handed out to a coder, and the ready XML of the prepared ones. Several
// searches of one group run at once, so every access holds m_csInterviews, and only per interview: never
// across a read of survey data or a script run.
#pragma once

#include <map>
#include <set>

#include "model/groups/codinggroup.h"
#include "platform/cstring.h"
#include "platform/synch.h"

// Which candidates a search pass may examine.
struct CCodingCandidateFilter {
    // Interviews whose source, respectively target, question has an answer; empty when not queried.
    std::set<LONG> setAnsweredSource;
    std::set<LONG> setAnsweredTarget;
    bool bNarrowing = false;
    LONG nIncludedInterviews = CCodingGroup::COMPLETED_ONLY;
};

class CCodingGroupState : public CCodingGroupSharedState {
public:
    // Status of an interview; any other value is the API session the interview was handed out to.
    enum : LONG {
        CODING_INTERVIEW_NO_CODING = -1,
        CODING_INTERVIEW_PREPARED = -2,
        CODING_INTERVIEW_EXAMINING = -3,
    };

    explicit CCodingGroupState(LONG nGroupId) : CCodingGroupSharedState(nGroupId) {}
    ~CCodingGroupState() override = default;

    using CCodingGroupSharedState::Equals;
    using CCodingGroupSharedState::IsEqual;
    // Asserts and answers false.
    virtual bool IsEqual(const CCodingGroupState& other) const;
    virtual bool Equals(const CCodingGroupState& other) const { return IsEqual(other); }

    // Hands prepared interviews to the coder's session, in ascending interview Id, appending their XML,
    // until nFound reaches nCount. True when that served the whole request.
    bool TakePreparedInterviews(LONG nSessionId, int nCount, CString& strResult, int& nFound);
    // True, with the interview marked as being examined, when no search has it yet and it passes the
    // filter; the mark keeps a second search away from it.
    bool ClaimCandidate(LONG nInterviewId, bool bCompleted, const CCodingCandidateFilter& filter);
    // The outcome of examining a claimed interview. One that needs coding is cached; for a coder
    // (nCoderSessionId above 0) it is also handed out and appended to the result. True when it counts
    // as found.
    bool FinishExamining(LONG nInterviewId, bool bNeedsCoding, const CString& strXml, LONG nCoderSessionId,
                         CString& strResult);

    // Its data change: the XML goes, and an examined or prepared interview will be examined again.
    void InterviewChanged(LONG nInterviewId);
    // The session ended: its interviews go back to the prepared pool, or are forgotten without XML.
    void ReleaseInterviews(LONG nSessionId);
    // Forgets everything but the interviews handed out to sessions.
    void ResetInterviewCache();

    // No entry: 0.
    LONG GetInterviewStatus(LONG nInterviewId) const;
    bool HasInterviewXml(LONG nInterviewId) const;

private:
    std::map<LONG, LONG> m_mapInterviewStatus;
    std::map<LONG, CString> m_mapInterviewXml;
    mutable CCriticalSection m_csInterviews;
};
