// The interview bookkeeping of a coding group: prepared interviews go to one coder only, claims keep two
// searches apart, and changes, session ends and resets send interviews back to be examined.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "model/groups/codinggroupstate.h"

namespace {

CString XmlOf(LONG nInterviewId)
{
    CString strXml;
    strXml.Format(u"<I%ld/>", nInterviewId);
    return strXml;
}

// Examined by a preparation pass: each Id needs coding.
void Prepare(CCodingGroupState& state, std::initializer_list<LONG> ids)
{
    CCodingCandidateFilter all;
    all.nIncludedInterviews = CCodingGroup::ALL_INTERVIEWS;
    CString strScratch;
    for (LONG nId : ids) {
        ASSERT_TRUE(state.ClaimCandidate(nId, true, all));
        EXPECT_TRUE(state.FinishExamining(nId, true, XmlOf(nId), 0, strScratch));
    }
    EXPECT_EQ(CString(), strScratch);  // a preparation pass hands nothing out
}

TEST(CodingGroupStateTest, PreparedInterviewsGoToOneCoderInAscendingOrder)
{
    CCodingGroupState state(6);
    Prepare(state, {9, 4, 7, 2, 5});
    CString strResult;
    int nFound = 0;
    EXPECT_TRUE(state.TakePreparedInterviews(101, 3, strResult, nFound));
    EXPECT_EQ(3, nFound);
    EXPECT_EQ(CString(u"<I2/><I4/><I5/>"), strResult);
    EXPECT_EQ(101, state.GetInterviewStatus(4));
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_PREPARED, state.GetInterviewStatus(7));

    // A second coder gets only what is left and is not served entirely.
    CString strOther;
    nFound = 0;
    EXPECT_FALSE(state.TakePreparedInterviews(102, 3, strOther, nFound));
    EXPECT_EQ(2, nFound);
    EXPECT_EQ(CString(u"<I7/><I9/>"), strOther);
}

TEST(CodingGroupStateTest, ClaimsFollowTheFilterAndAreTakenOnce)
{
    struct Case {
        LONG nId;
        bool bCompleted;
        bool bNarrowing;
        LONG nIncluded;
        bool bClaimed;
    } cases[] = {
        {1, true, true, 0, true},     // source answered, target not
        {2, true, true, 0, false},    // target already answered
        {3, true, true, 0, false},    // source not answered
        {3, true, false, 0, false},   // targets known: the source must still be answered
        {2, true, false, 0, true},    // without narrowing a coded target does not exclude
        {10, false, false, 0, false}, // incomplete, completed only
        {11, true, false, 1, false},  // completed, incomplete only
        {12, false, false, 2, true},
        {13, true, false, 9, true},   // any other value skips nothing
    };
    CCodingGroupState state(6);
    for (const Case& c : cases) {
        CCodingCandidateFilter filter;
        filter.bNarrowing = c.bNarrowing;
        filter.nIncludedInterviews = c.nIncluded;
        if (c.nId < 10) {
            filter.setAnsweredSource = {1, 2, 5};
            filter.setAnsweredTarget = {2};
        }
        EXPECT_EQ(c.bClaimed, state.ClaimCandidate(c.nId, c.bCompleted, filter)) << c.nId;
    }
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_EXAMINING, state.GetInterviewStatus(1));
    CCodingCandidateFilter all;
    all.nIncludedInterviews = 2;
    EXPECT_FALSE(state.ClaimCandidate(1, true, all));  // already being examined

    CString strResult;
    EXPECT_FALSE(state.FinishExamining(12, false, CString(), 101, strResult));
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_NO_CODING, state.GetInterviewStatus(12));
    EXPECT_FALSE(state.ClaimCandidate(12, false, all));  // not offered again until forgotten
    EXPECT_TRUE(state.FinishExamining(13, true, XmlOf(13), 101, strResult));
    EXPECT_EQ(CString(u"<I13/>"), strResult);
    EXPECT_EQ(101, state.GetInterviewStatus(13));
}

TEST(CodingGroupStateTest, ChangesSessionEndsAndResetsForgetWhatTheyShould)
{
    CCodingGroupState state(6);
    Prepare(state, {1, 2, 3, 4});
    CString strResult;
    int nFound = 0;
    state.TakePreparedInterviews(101, 2, strResult, nFound);  // 1 and 2 to session 101
    CCodingCandidateFilter all;
    all.nIncludedInterviews = 2;
    ASSERT_TRUE(state.ClaimCandidate(8, true, all));
    state.FinishExamining(8, false, CString(), 0, strResult);

    // A handed-out interview keeps its coder; its XML goes.
    state.InterviewChanged(2);
    EXPECT_EQ(101, state.GetInterviewStatus(2));
    EXPECT_FALSE(state.HasInterviewXml(2));
    state.InterviewChanged(3);
    state.InterviewChanged(8);
    EXPECT_EQ(0, state.GetInterviewStatus(3));
    EXPECT_EQ(0, state.GetInterviewStatus(8));

    // The session ends: 1 still has its XML and is prepared again; 2 is forgotten.
    state.ReleaseInterviews(101);
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_PREPARED, state.GetInterviewStatus(1));
    EXPECT_EQ(0, state.GetInterviewStatus(2));

    nFound = 0;
    strResult.Empty();
    state.TakePreparedInterviews(102, 1, strResult, nFound);
    ASSERT_TRUE(state.ClaimCandidate(9, true, all));
    state.ResetInterviewCache();
    EXPECT_EQ(102, state.GetInterviewStatus(1));
    EXPECT_EQ(0, state.GetInterviewStatus(4));
    EXPECT_EQ(0, state.GetInterviewStatus(9));
    EXPECT_FALSE(state.HasInterviewXml(4));
}

TEST(CodingGroupStateTest, ConcurrentSearchesNeverShareAnInterview)
{
    CCodingGroupState state(6);
    CCodingCandidateFilter all;
    all.nIncludedInterviews = 2;
    constexpr LONG nInterviews = 500;
    std::vector<std::vector<LONG>> vecClaimed(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < vecClaimed.size(); ++t) {
        threads.emplace_back([&, t] {
            for (LONG n = 1; n <= nInterviews; ++n) {
                if (state.ClaimCandidate(n, true, all))
                    vecClaimed[t].push_back(n);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<int> vecCount(nInterviews + 1, 0);
    for (const auto& vec : vecClaimed)
        for (LONG n : vec) ++vecCount[static_cast<size_t>(n)];
    for (LONG n = 1; n <= nInterviews; ++n) EXPECT_EQ(1, vecCount[static_cast<size_t>(n)]) << n;
}

TEST(CodingGroupStateTest, StoredGroupsGetTheirStateOnLockAndForwardToIt)
{
    CCodingGroup group;
    group.SetId(6);
    group.Lock();
    auto pState = std::dynamic_pointer_cast<CCodingGroupState>(group.GetState());
    ASSERT_NE(nullptr, pState);
    Prepare(*pState, {1, 2, 3});
    CString strResult;
    int nFound = 0;
    pState->TakePreparedInterviews(101, 2, strResult, nFound);
    group.InterviewChanged(3);
    EXPECT_EQ(0, pState->GetInterviewStatus(3));
    group.ReleaseInterviews(101);
    EXPECT_EQ(CCodingGroupState::CODING_INTERVIEW_PREPARED, pState->GetInterviewStatus(1));
    group.ResetInterviewCache();
    EXPECT_EQ(0, pState->GetInterviewStatus(1));

    // The default group has no state: nothing happens.
    CCodingGroup defaultGroup;
    defaultGroup.Lock();
    defaultGroup.InterviewChanged(1);
    defaultGroup.ResetInterviewCache();
}

}  // namespace
