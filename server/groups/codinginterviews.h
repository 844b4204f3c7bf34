// The search of one coding-interview request: prepared interviews first, then the survey data in a
// shuffled order, narrowed at first to interviews whose source is answered and whose target is not. The
// group's state keeps two searches, and two coders, from ever sharing an interview.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CCodingGroupState;

// The survey data as a search reads it; made on the search's own thread.
class ICodingInterviewSource {
public:
    virtual ~ICodingInterviewSource() = default;
    // False when the survey data cannot be opened; the source logs why.
    virtual bool Open() = 0;
    // The interviews in which the question (an index into the search's questionnaire) has an answer;
    // false for question kinds that cannot be asked so.
    virtual bool GetInterviewsWithAnswer(int nQuestionIndex, std::set<LONG>& setIds) = 0;
    // False when the interview cannot be read. Otherwise bNeedsCoding: a source answer has an empty
    // related target answer and the group's filter script, if any, lets it through; strXml: the
    // interview's XML when it needs coding.
    virtual bool ExamineInterview(LONG nInterviewId, bool& bNeedsCoding, CString& strXml) = 0;
    virtual void Close() = 0;
};

struct CCodingCandidate {
    LONG nInterviewId = -1;
    bool bCompleted = false;
};

struct CCodingSearch {
    // The coder's API session; 0 for a preparation pass, which hands nothing out.
    LONG nCoderSessionId = 0;
    int nCount = 0;
    // Positions in the search's questionnaire of nQuestionCount questions; -2 or beyond: none.
    int nSourceIndex = -2;
    int nTargetIndex = -2;
    int nQuestionCount = 0;
    LONG nIncludedInterviews = 0;
};

namespace codinggroups {

// Picks candidates in a random order: each draw takes floor(r / 32768 * remaining) with r from 0 to 32767.
std::vector<CCodingCandidate> ShuffleCandidates(const std::vector<CCodingCandidate>& vecCandidates,
                                                const std::function<int()>& fnRandom15);

// Fills strResult with one "Interviews" element holding the XML of every interview handed out, in the
// order found. True when at least one was found; bServedFromCache when prepared interviews sufficed.
bool SearchInterviews(CCodingGroupState& state, const CCodingSearch& search,
                      const std::vector<CCodingCandidate>& vecCandidates, ICodingInterviewSource& source,
                      const std::function<int()>& fnRandom15, CString& strResult, bool& bServedFromCache);

// Carriage returns and line feeds become blanks: the reply goes out on one line.
void FlattenReplyText(CString& strText);

}  // namespace codinggroups
