// Category counts: the nine differences over the tokens of a category's visible impact and the root, the
// allocations, the full / not-full reports to the survey, the completed signature, the tokens handed over
// for saving, the trace lines, and invalid categories.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "model/tests/quotaenginefixture.h"
#include "platform/timeutil.h"
#include "testsupport/logcapture.h"
#include "testsupport/utf8.h"

namespace {

using quotaengine::g_engineRequests;

// Applies differences to a category through UpdateCategoryCounts and compares what they leave
// behind in the quota tree, the survey's request log, the saving queue and the trace. The tests
// share one tree of two questions with two responses each, and a category that answers the first
// with 1 and the second with 2, so m_a1, m_b2 and the root (token 0) are the lines that should
// move, while m_a2 and m_b1 serve as controls. Requests to the survey end up in the global
// g_engineRequests, which has to be cleared wherever a test loops over cases.
constexpr LONG kCountsFirst = 10;   // closed, codes 1 and 2
constexpr LONG kCountsSecond = 20;  // closed, codes 1 and 2

// Stores one element per call, so a test can tell a single call carrying three tokens from three
// separate calls.
class CRunningCountsRecorder : public IQuotaRunningCounts {
public:
    void QueueQuotaRunningCounts(LONG nSurveyId, const std::set<int>& tokens) override
    {
        m_arrQueued.push_back({nSurveyId, tokens});
    }
    std::vector<std::pair<LONG, std::set<int>>> m_arrQueued;
};

using CountArray = std::array<LONG, 9>;

// The order has to match the nine difference parameters of UpdateCategoryCounts, because Update
// passes d[0] to d[8] by position and the tests compare the same array with the resulting counts.
CountArray Counts(const CQuotaLine& line)
{
    return {line.GetCompletedCount(), line.GetIncompletedCount(), line.GetAppointmentCount(),
            line.GetAppointmentInQuotaCount(), line.GetRunningCount(), line.GetReservedCount(),
            line.GetAvailableForTelephonyCount(), line.GetAvailableForWebCount(), line.GetAvailableCount()};
}

class QuotaCountsTest : public quotaengine::QuotaEngineTest {
protected:
    // The questionnaire must know both questions and the tree must be complete before
    // BuildDefinition, since the category's length comes from that definition and Answers sizes
    // its bytes by it. Answers takes response positions counted from 1, which here equal the
    // response codes, so {kCountsSecond, 2} selects m_b2.
    void BuildTwoQuestions()
    {
        m_pQuestionnaire->Add(kCountsFirst, 1, false, {1, 2});
        m_pQuestionnaire->Add(kCountsSecond, 1, false, {1, 2});
        m_q1 = AddQuestion(0, kCountsFirst);
        m_a1 = AddResponse(m_q1, 1);
        m_a2 = AddResponse(m_q1, 2);
        m_q2 = AddQuestion(0, kCountsSecond);
        m_b1 = AddResponse(m_q2, 1);
        m_b2 = AddResponse(m_q2, 2);
        BuildDefinition();
        m_category = Answers({{kCountsFirst, 1}, {kCountsSecond, 2}});
    }
    CQuotaResponse& Response(int nToken) { return *m_pQuota->FindResponse(nToken); }
    bool Update(const CountArray& d, LONG nKind = 0, LONG nOwner = -1)
    {
        return m_pQuota->UpdateCategoryCounts(m_category, nKind, nOwner, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]);
    }
    // Reduces the pending map to its keys, as the tests care about which tokens were marked and
    // not about the mapped values. The root appears as 0.
    std::set<int> UpdatedTokens()
    {
        std::set<int> setTokens;
        for (const auto& entry : m_pQuota->m_mapUpdatedTokens) setTokens.insert(entry.first);
        return setTokens;
    }

    int m_q1 = -1, m_a1 = -1, m_a2 = -1, m_q2 = -1, m_b1 = -1, m_b2 = -1;
    CContactCategory m_category;
};

}  // namespace

// Nine distinct values make a swapped parameter visible, and the negative fourth one shows that a
// count may drop below zero: the root goes from 0 to -1 appointments in quota.
TEST_F(QuotaCountsTest, NineDifferencesReachEachVisibleTokenAndTheRoot)
{
    BuildTwoQuestions();
    CRunningCountsRecorder recorder;
    m_pQuota->SetRunningCounts(&recorder);
    m_pQuota->SetSaveRunningCounts(true);
    // A non-zero start on one line proves that differences are added and not assigned: 4 + 6 gives
    // 10 on m_a1, while m_b2 and the root start at 0 and end at 6.
    Response(m_a1).SetReservedCount(4);
    CMemoryAppLog log(5);

    const CountArray diffs = {1, 2, 3, -1, 5, 6, 7, 8, 9};
    ASSERT_TRUE(Update(diffs));
    EXPECT_EQ((CountArray{1, 2, 3, -1, 5, 10, 7, 8, 9}), Counts(Response(m_a1)));
    EXPECT_EQ(diffs, Counts(Response(m_b2)));
    EXPECT_EQ(diffs, Counts(*m_pQuota)) << "the root";
    EXPECT_EQ((CountArray{}), Counts(Response(m_a2))) << "a response the category does not answer";
    EXPECT_EQ((CountArray{}), Counts(Response(m_b1)));

    ASSERT_EQ(1u, recorder.m_arrQueued.size());
    EXPECT_EQ(kSurveyId, recorder.m_arrQueued[0].first);
    EXPECT_EQ((std::set<int>{0, m_a1, m_b2}), recorder.m_arrQueued[0].second);
    EXPECT_EQ((std::set<int>{0, m_a1, m_b2}), UpdatedTokens());

    const CString strHex = m_category.ToHexString();
    EXPECT_EQ(1u, log.CountContaining(CString(u"UpdateCategoryCounts(31):  ") + strHex +
                                      u" - nDiffCompleted = +1, nDiffIncompleted = +2, nDiffAppointmentTotal = +3, "
                                      u"nDiffAppointmentInQuota = -1, nDiffRunning = +5, nDiffReserved = +6, "
                                      u"nDiffAvailableTelephony = +7, nDiffAvailableWeb = +8, nDiffAvailable = +9, "));
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryCounts(31):  TOTAL - Completed = 1, Incompleted = 2, "
                                      u"AppointmentTotal = 3, AppointmentInQuota = -1, Running = 5, AvailableTelephony = 7, "
                                      u"AvailableWeb = 8, Available = 9, "));

    // Only non-zero differences are written; without the save option nothing is queued.
    m_pQuota->SetSaveRunningCounts(false);
    // The earlier update left 9 available, so -3 leaves 6 on m_b2. The recorder is still attached,
    // and its size staying at 1 shows that the save option alone stops the queueing.
    ASSERT_TRUE(Update({0, 0, 0, 0, 0, 0, -2, 0, -3}));
    EXPECT_EQ(1u, log.CountContaining(CString(u" - nDiffAvailableTelephony = -2, nDiffAvailable = -3, ")));
    EXPECT_EQ(1u, recorder.m_arrQueued.size());
    EXPECT_EQ(6, Response(m_b2).GetAvailableCount());
}

// The early return has to come before validation and before the impact lookup: the one-byte
// category is not reported as invalid, and the impact cache stays empty even for the valid one.
TEST_F(QuotaCountsTest, AllZeroChangesNothingAndWritesNothing)
{
    BuildTwoQuestions();
    CRunningCountsRecorder recorder;
    m_pQuota->SetRunningCounts(&recorder);
    m_pQuota->SetSaveRunningCounts(true);
    CMemoryAppLog log(5);
    // Even an invalid category is not looked at.
    CContactCategory shortCategory;
    shortCategory.SetBytes({1});
    for (const CContactCategory& category : {m_category, shortCategory})
        EXPECT_TRUE(m_pQuota->UpdateCategoryCounts(category, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(recorder.m_arrQueued.empty());
    EXPECT_TRUE(UpdatedTokens().empty());
    EXPECT_TRUE(m_pQuota->m_mapImpacts.empty());
    EXPECT_EQ(0, m_pQuota->GetCompletedSignature());
    EXPECT_TRUE(g_engineRequests.arrInvalid.empty());
}

// A line is full once its completed count reaches its maximum target. A completed check goes out
// when the last open line fills, a false state when a full one reopens, and the signature moves by
// one per call however many lines change. In the first case m_a1 goes from 1 to 2 of 2 and fills,
// but m_b2 reaches 2 of 5, so no check is posted.
TEST_F(QuotaCountsTest, FullnessChangesReachTheSurveyOutsideTheValueLock)
{
    BuildTwoQuestions();
    struct SCase {
        const char* pszName;
        // These set up m_a1, and the next pair sets up m_b2. Running interviews count towards the
        // signature's fullness: with target 2 and 1 completed, a running change from 0 to 1 fills
        // the line, but from 1 to 2 it was already full and the signature stays. Neither running
        // case posts a check.
        LONG nFirstTarget, nFirstCompleted, nFirstRunning;
        LONG nSecondTarget, nSecondCompleted;
        // With a target the root starts at 1 completed, so one more makes 2: below a target of 10,
        // which holds the check back, but enough for a target of 2.
        LONG nRootTarget;  // 0: none
        LONG nDiffCompleted, nDiffRunning;
        std::vector<DWORD> arrChecks;
        std::vector<bool> arrStates;
        LONG nSignatureGrowth;
    } kCases[] = {
        {"one token fills, the other stays below", 2, 1, 0, 5, 1, 0, 1, 0, {}, {}, 1},
        {"the last token fills", 2, 1, 0, 3, 3, 0, 1, 0, {10000}, {}, 1},
        {"the root stays below its target", 2, 1, 0, 3, 3, 10, 1, 0, {}, {}, 1},
        {"the root fills with the last token", 2, 1, 0, 3, 3, 2, 1, 0, {10000}, {}, 1},
        {"a full token falls below", 2, 2, 0, 3, 3, 0, -1, 0, {}, {false}, 1},
        {"running fills several tokens at once", 2, 1, 0, 3, 2, 0, 0, 1, {}, {}, 1},
        {"running already counted", 2, 1, 1, 5, 1, 0, 0, 1, {}, {}, 0},
    };
    // The expected delay is 10000 at each of these clock offsets, so it must not depend on when
    // within an interval the count changes.
    for (const DWORD dwPhase : {0u, 1u, 4999u, 10000u}) {
        for (const SCase& c : kCases) {
            CTestClock clock;
            clock.Advance(1 + dwPhase);
            // A fresh copy per case keeps targets and counts of one case out of the next.
            auto pQuota = std::make_shared<quotaengine::CQuotaEngineQuota>(*m_pQuota, false);
            g_engineRequests = {};
            // Must follow the reset above, which clears the watched pointer, and must name the
            // copy: NoteLock tests the lock of the watched quota, so watching m_pQuota would make
            // the lock check below pass without proving anything.
            g_engineRequests.pWatchedQuota = pQuota;
            CQuotaResponse& first = *pQuota->FindResponse(m_a1);
            CQuotaResponse& second = *pQuota->FindResponse(m_b2);
            first.SetMaximumTargetCount(c.nFirstTarget);
            first.SetCompletedCount(c.nFirstCompleted);
            first.SetRunningCount(c.nFirstRunning);
            second.SetMaximumTargetCount(c.nSecondTarget);
            second.SetCompletedCount(c.nSecondCompleted);
            if (c.nRootTarget != 0) pQuota->SetMaximumTargetCount(c.nRootTarget);
            pQuota->SetCompletedCount(c.nRootTarget == 0 ? 0 : 1);
            // Read after the setters, so that the comparison measures the update alone.
            const LONG nSignature = pQuota->GetCompletedSignature();

            EXPECT_TRUE(pQuota->UpdateCategoryCounts(m_category, 0, -1, c.nDiffCompleted, 0, 0, 0, c.nDiffRunning, 0, 0, 0, 0))
                << c.pszName;
            EXPECT_EQ(c.arrChecks, g_engineRequests.arrCompletedChecks) << c.pszName << " at phase " << dwPhase;
            EXPECT_EQ(c.arrStates, g_engineRequests.arrCompletedStates) << c.pszName;
            // The growth column acts as a flag. In the case where a full token falls below, m_a1
            // drops to 1 of 2 and m_b2 to 2 of 3, yet the signature rises by one and a single
            // false state is posted.
            EXPECT_EQ(nSignature + (c.nSignatureGrowth > 0 ? 1 : 0), pQuota->GetCompletedSignature()) << c.pszName;
            EXPECT_EQ(0, g_engineRequests.nRequestsUnderValuesLock) << c.pszName;
        }
    }
}

// Kind 1 selects the web allocations and kind 2 the Fexa ones, keyed by owner. An owner of -1,
// another kind, or a call without completed or incomplete differences leaves both maps empty, even
// though the line's own counts still change.
TEST_F(QuotaCountsTest, OnlyCompletedAndIncompleteReachTheOwnersAllocation)
{
    BuildTwoQuestions();
    struct SCase {
        const char* pszName;
        LONG nKind, nOwner;
        CountArray diffs;
        bool bWeb, bFexa;  // the owner's allocation expected in the kind's map with the differences
    } kCases[] = {
        {"no kind", 0, 5, {1, 1, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {"web broker", 1, 7, {1, 2, 0, 0, 0, 0, 0, 0, 0}, true, false},
        {"CAPI interviewer", 2, 9, {-1, 3, 0, 0, 0, 0, 0, 0, 0}, false, true},
        {"CAPI without owner", 2, -1, {1, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {"web, only running changes", 1, 7, {0, 0, 0, 0, 1, 0, 0, 0, 0}, false, false},
        {"unknown kind", 3, 7, {1, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
    };
    for (const SCase& c : kCases) {
        // Allocations stay in the lines once created, so a shared quota would spoil the size
        // checks of later cases.
        quotaengine::CQuotaEngineQuota quota(*m_pQuota, false);
        ASSERT_TRUE(quota.UpdateCategoryCounts(m_category, c.nKind, c.nOwner, c.diffs[0], c.diffs[1], c.diffs[2], c.diffs[3],
                                               c.diffs[4], c.diffs[5], c.diffs[6], c.diffs[7], c.diffs[8]))
            << c.pszName;
        for (CQuotaLine* pLine : {static_cast<CQuotaLine*>(quota.FindResponse(m_a1)), static_cast<CQuotaLine*>(quota.FindResponse(m_b2)),
                                  static_cast<CQuotaLine*>(&quota)}) {
            EXPECT_EQ(c.bWeb ? 1u : 0u, pLine->GetAllocationForWeb().size()) << c.pszName;
            EXPECT_EQ(c.bFexa ? 1u : 0u, pLine->GetAllocationForFexa().size()) << c.pszName;
            CQuotaAllocation* pAllocation = c.bWeb    ? pLine->GetAllocationForWebAgent(c.nOwner, false)
                                            : c.bFexa ? pLine->GetAllocationForFexaAgent(c.nOwner, false)
                                                      : nullptr;
            if (!pAllocation) continue;
            EXPECT_EQ(c.diffs[0], pAllocation->GetCompletedCount()) << c.pszName;
            EXPECT_EQ(c.diffs[1], pAllocation->GetIncompletedCount()) << c.pszName;
            EXPECT_EQ(c.diffs[0], pLine->GetCompletedCount()) << c.pszName;
        }
        EXPECT_TRUE(quota.FindResponse(m_a2)->GetAllocationForWeb().empty());
    }
}

// The return value tells the caller whether to go on: false when the survey answers that a
// recalculation started, otherwise true. Either way the counts and the updated tokens stay
// untouched.
TEST_F(QuotaCountsTest, InvalidCategoryFailsOnlyWhenARecalculationStarted)
{
    BuildTwoQuestions();
    CContactCategory shortCategory;
    shortCategory.SetBytes({1});
    for (const bool bStarts : {false, true}) {
        g_engineRequests.arrInvalid.clear();
        g_engineRequests.bStartRecalculation = bStarts;
        EXPECT_EQ(!bStarts, m_pQuota->UpdateCategoryCounts(shortCategory, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
        ASSERT_EQ(1u, g_engineRequests.arrInvalid.size());
        EXPECT_EQ(CString(u"CQuotaQel::UpdateCategoryCounts"), g_engineRequests.arrInvalid[0].strCaller);
        EXPECT_EQ(shortCategory, g_engineRequests.arrInvalid[0].category);
        EXPECT_EQ(-1, g_engineRequests.arrInvalid[0].nInterviewId);
        EXPECT_TRUE(g_engineRequests.arrInvalid[0].bAskedStarted);
    }
    EXPECT_EQ(0, m_pQuota->GetCompletedCount());
    EXPECT_TRUE(UpdatedTokens().empty());

    // A quota with no survey task cannot report: the call goes on as true.
    quotaengine::CQuotaEngineQuota orphan(kSurveyId + 7);
    g_engineRequests.arrInvalid.clear();
    EXPECT_TRUE(orphan.UpdateCategoryCounts(shortCategory, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(g_engineRequests.arrInvalid.empty());
}

TEST_F(QuotaCountsTest, BadVisibleEntriesAreSkippedAndTheRootStillCounts)
{
    BuildTwoQuestions();
    // An impact cached by hand: a half share and a token the tree does not have beside one good token.
    auto pImpact = std::make_shared<CQuotaImpact>();
    pImpact->m_VisibleValue.Set(m_a1, CFraction(1, 2));
    pImpact->m_VisibleValue.Set(999, CFraction(1));
    pImpact->m_VisibleValue.Set(m_b2, CFraction(1));
    // A cached impact is used in place of a calculated one, which lets the test feed in entries
    // the tree would not yield.
    m_pQuota->m_mapImpacts[m_category] = pImpact;
    CMemoryAppLog log(0);
    {
        CScopedAssertCount asserts;
        EXPECT_TRUE(Update({1, 0, 0, 0, 0, 0, 0, 0, 0}));
        // One assert for the half share and one for the unknown token. Each bad entry is skipped
        // alone, so m_b2 and the root still get their +1.
        EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
    }
    const CString strHex = m_category.ToHexString();
    EXPECT_EQ(1u, log.CountContaining(CString(u"[CQuotaQel::UpdateCategoryCounts(survey 31)] visible quota impact for category ") +
                                      strHex + u" contains an invalid value (1/2)"));
    EXPECT_EQ(1u, log.CountContaining(CString(u"[CQuotaQel::UpdateCategoryCounts(survey 31)] visible quota impact for category ") +
                                      strHex + u" contains an invalid token 999"));
    EXPECT_EQ(0, Response(m_a1).GetCompletedCount());
    EXPECT_EQ(1, Response(m_b2).GetCompletedCount());
    EXPECT_EQ(1, m_pQuota->GetCompletedCount());
    EXPECT_EQ((std::set<int>{0, m_b2}), UpdatedTokens());
}

// The bound is applied at each step and the surplus is lost: m_a1 at INT32_MAX - 1 takes +5 and
// stops at INT32_MAX, so -10 then gives INT32_MAX - 10 and not INT32_MAX - 6. The root passes
// through INT32_MIN + 6 before -10 takes it to the lower bound.
TEST_F(QuotaCountsTest, CountsBeyondTheirRangeStayAtTheBound)
{
    BuildTwoQuestions();
    Response(m_a1).SetAvailableCount(INT32_MAX - 1);
    m_pQuota->SetAvailableCount(INT32_MIN + 1);
    ASSERT_TRUE(Update({0, 0, 0, 0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(INT32_MAX, Response(m_a1).GetAvailableCount());
    ASSERT_TRUE(Update({0, 0, 0, 0, 0, 0, 0, 0, -10}));
    EXPECT_EQ(INT32_MAX - 10, Response(m_a1).GetAvailableCount());
    EXPECT_EQ(INT32_MIN, m_pQuota->GetAvailableCount()) << "the root went down from just above the lower bound";
}
