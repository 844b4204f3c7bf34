// The search of a coding-interview request: prepared interviews first without touching the survey data,
// the narrowed pass and the second pass, what a preparation pass leaves for later coders, and searches
// running at the same time never handing one interview to two coders.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "model/groups/codinggroupstate.h"
#include "server/groups/codinginterviews.h"

namespace {

class FakeSource : public ICodingInterviewSource {
public:
    bool Open() override
    {
        ++nOpened;
        return bOpens;
    }
    bool GetInterviewsWithAnswer(int nQuestionIndex, std::set<LONG>& setIds) override
    {
        if (!bSetsAnswer)
            return false;
        setIds = nQuestionIndex == 0 ? setSource : setTarget;
        return true;
    }
    bool ExamineInterview(LONG nInterviewId, bool& bNeedsCoding, CString& strXml) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        vecExamined.push_back(nInterviewId);
        if (setUnreadable.count(nInterviewId))
            return false;
        bNeedsCoding = setNeedsCoding.count(nInterviewId) != 0;
        strXml.Format(u"<I%ld/>\r\n", nInterviewId);
        return true;
    }
    void Close() override {}

    bool bOpens = true;
    bool bSetsAnswer = false;
    std::atomic<int> nOpened{0};  // the coders of one group share this source from their threads
    std::set<LONG> setSource, setTarget, setNeedsCoding, setUnreadable;
    std::vector<LONG> vecExamined;
    std::mutex mutex;
};

std::vector<CCodingCandidate> Candidates(LONG nFirst, LONG nLast, bool bCompleted = true)
{
    std::vector<CCodingCandidate> vec;
    for (LONG n = nFirst; n <= nLast; ++n) vec.push_back({n, bCompleted});
    return vec;
}

// Draws 0 each time: the search order is the candidates' own.
int FirstAlways()
{
    return 0;
}

CCodingSearch Coder(LONG nSession, int nCount)
{
    CCodingSearch search;
    search.nCoderSessionId = nSession;
    search.nCount = nCount;
    search.nSourceIndex = 0;
    search.nTargetIndex = 1;
    search.nQuestionCount = 2;
    search.nIncludedInterviews = 2;
    return search;
}

TEST(CodingInterviewsTest, ShuffleTakesTheDrawnPositionOfWhatRemains)
{
    std::vector<int> vecDraws{32767, 0, 16384, 0};
    size_t nNext = 0;
    const auto vecOrder =
        codinggroups::ShuffleCandidates(Candidates(1, 4), [&] { return vecDraws[nNext++]; });
    // 32767 of 4 -> the last; 0 of 3 -> the first; 16384 of 2 -> the second; then the one left.
    std::vector<LONG> vecIds;
    for (const auto& c : vecOrder) vecIds.push_back(c.nInterviewId);
    EXPECT_EQ((std::vector<LONG>{4, 1, 3, 2}), vecIds);
}

TEST(CodingInterviewsTest, PreparedInterviewsServeARequestWithoutTheSurveyData)
{
    CCodingGroupState state(6);
    FakeSource source;
    source.setNeedsCoding = {1, 2, 3, 4, 5, 6};
    CString strResult;
    bool bFromCache = true;
    // A preparation pass (no coder) marks interviews prepared and hands out nothing.
    CCodingSearch prepare = Coder(0, 5);
    EXPECT_TRUE(codinggroups::SearchInterviews(state, prepare, Candidates(1, 6), source, FirstAlways, strResult, bFromCache));
    EXPECT_EQ(CString(u"<Interviews></Interviews>"), strResult);
    EXPECT_FALSE(bFromCache);
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_PREPARED, state.GetInterviewStatus(5));
    EXPECT_EQ(0, state.GetInterviewStatus(6));

    source.nOpened = 0;
    EXPECT_TRUE(codinggroups::SearchInterviews(state, Coder(101, 3), Candidates(1, 6), source, FirstAlways, strResult, bFromCache));
    EXPECT_TRUE(bFromCache);
    EXPECT_EQ(0, source.nOpened);
    EXPECT_EQ(CString(u"<Interviews><I1/>\r\n<I2/>\r\n<I3/>\r\n</Interviews>"), strResult);
    codinggroups::FlattenReplyText(strResult);
    EXPECT_EQ(CString(u"<Interviews><I1/>  <I2/>  <I3/>  </Interviews>"), strResult);

    // One prepared left: handed out first, then the search finds the rest.
    source.vecExamined.clear();
    EXPECT_TRUE(codinggroups::SearchInterviews(state, Coder(102, 3), Candidates(1, 6), source, FirstAlways, strResult, bFromCache));
    EXPECT_FALSE(bFromCache);
    EXPECT_EQ(1, source.nOpened);
    EXPECT_EQ(CString(u"<Interviews><I4/>\r\n<I5/>\r\n<I6/>\r\n</Interviews>"), strResult);
    EXPECT_EQ((std::vector<LONG>{6}), source.vecExamined);  // 1 to 5 already have a status
}

TEST(CodingInterviewsTest, NarrowedPassFirstThenTheRest)
{
    CCodingGroupState state(6);
    FakeSource source;
    source.bSetsAnswer = true;
    source.setSource = {2, 4, 6};
    source.setTarget = {6};
    source.setNeedsCoding = {1, 2, 3, 4, 5, 6};
    CString strResult;
    bool bFromCache = false;
    EXPECT_TRUE(codinggroups::SearchInterviews(state, Coder(101, 3), Candidates(1, 6), source, FirstAlways, strResult, bFromCache));
    // Narrowed: 2 and 4; the second pass may not take interviews without a source answer while targets
    // are known, so only 6 (coded target, yet the record still needs coding) comes next.
    EXPECT_EQ((std::vector<LONG>{2, 4, 6}), source.vecExamined);
    EXPECT_EQ(101, state.GetInterviewStatus(6));
}

TEST(CodingInterviewsTest, FailuresAndNotNeededInterviews)
{
    CCodingGroupState state(6);
    FakeSource source;
    source.setNeedsCoding = {3};
    source.setUnreadable = {2};
    CString strResult;
    bool bFromCache = false;
    EXPECT_TRUE(codinggroups::SearchInterviews(state, Coder(101, 5), Candidates(1, 3), source, FirstAlways, strResult, bFromCache));
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_NO_CODING, state.GetInterviewStatus(1));
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_NO_CODING, state.GetInterviewStatus(2));
    // Nothing left that needs coding: failure.
    EXPECT_FALSE(codinggroups::SearchInterviews(state, Coder(102, 5), Candidates(1, 3), source, FirstAlways, strResult, bFromCache));

    // Incomplete interviews are not offered when only completed ones are included.
    CCodingSearch completedOnly = Coder(103, 5);
    completedOnly.nIncludedInterviews = 0;
    source.setNeedsCoding = {7};
    EXPECT_FALSE(codinggroups::SearchInterviews(state, completedOnly, Candidates(7, 7, false), source, FirstAlways, strResult, bFromCache));
    EXPECT_EQ(0, state.GetInterviewStatus(7));

    FakeSource closed;
    closed.bOpens = false;
    EXPECT_FALSE(codinggroups::SearchInterviews(state, Coder(104, 1), Candidates(8, 9), closed, FirstAlways, strResult, bFromCache));
}

TEST(CodingInterviewsTest, CodersSearchingAtOnceNeverShareAnInterview)
{
    CCodingGroupState state(6);
    FakeSource source;
    for (LONG n = 1; n <= 200; ++n) source.setNeedsCoding.insert(n);
    const auto vecCandidates = Candidates(1, 200);
    std::vector<CString> vecResults(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < vecResults.size(); ++t) {
        threads.emplace_back([&, t] {
            unsigned nSeed = static_cast<unsigned>(t) + 1;
            auto fnRandom = [&nSeed] { return static_cast<int>((nSeed = nSeed * 1103515245u + 12345u) >> 16) & 0x7FFF; };
            bool bFromCache = false;
            codinggroups::SearchInterviews(state, Coder(static_cast<LONG>(101 + t), 40), vecCandidates, source,
                                           fnRandom, vecResults[t], bFromCache);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::map<LONG, int> mapHandedOut;
    for (LONG n = 1; n <= 200; ++n) {
        const LONG nStatus = state.GetInterviewStatus(n);
        if (nStatus > 0)
            ++mapHandedOut[nStatus];
    }
    for (size_t t = 0; t < vecResults.size(); ++t) EXPECT_EQ(40, mapHandedOut[static_cast<LONG>(101 + t)]);
    std::set<LONG> setSeen;
    for (LONG n : source.vecExamined) EXPECT_TRUE(setSeen.insert(n).second) << n;  // examined once each
}

}  // namespace
