// Quota reached: the exact share of a category's interviews that lands in full cells over hand-made fraction
// lines (skipped subtrees, wholly reached levels, sub-questions, groups, the root, running and pending
// interviews), and the cache of reached categories behind IsQuotaReached, RemoveQuotaReached,
// ResetQuotaReached and GetReachedCategories.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "model/tests/quotaenginefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/utf8.h"

namespace {

using quotaengine::g_engineRequests;

constexpr LONG kReachedMain = 10;
constexpr LONG kReachedSub1 = 40;
constexpr LONG kReachedSub2 = 41;
constexpr LONG kReachedOther = 20;
constexpr LONG kReachedGrouped = 30;
// This and the next value are used as tokens that are not in the tree. A line that carries one
// shows whether the calculation looked at it, because a lookup fails and writes an error line.
constexpr int kReachedUnknownQuestion = 9998;
constexpr int kReachedUnknownResponse = 9999;

// Holds one tree that all tests here build by calling BuildTree first. The tests then set targets
// and counts directly on responses, through the tokens kept in m_t.
class QuotaReachedTest : public quotaengine::QuotaEngineTest {
protected:
    struct STokens {
        int q1, r1, r2, r3, s1, s1a, s1b, s2, s2a, s2b, q2, u1, u2, q3, g, g1, g2;
    };

    // Builds three top-level questions. The first response of the main question carries two
    // sub-questions, and the responses of the third question sit in a group. The questionnaire
    // gets its questions before the tree refers to them, and BuildDefinition comes last, when the
    // tree is complete.
    void BuildTree()
    {
        m_pQuestionnaire->Add(kReachedMain, 1, false, {1, 2, 3});
        m_pQuestionnaire->Add(kReachedSub1, 1, false, {1, 2});
        m_pQuestionnaire->Add(kReachedSub2, 1, false, {1, 2});
        m_pQuestionnaire->Add(kReachedOther, 1, false, {1, 2});
        m_pQuestionnaire->Add(kReachedGrouped, 1, false, {1, 2});
        STokens& t = m_t;
        t.q1 = AddQuestion(0, kReachedMain);
        t.r1 = AddResponse(t.q1, 1);
        t.s1 = AddQuestion(t.r1, kReachedSub1);
        t.s1a = AddResponse(t.s1, 1);
        t.s1b = AddResponse(t.s1, 2);
        t.s2 = AddQuestion(t.r1, kReachedSub2);
        t.s2a = AddResponse(t.s2, 1);
        t.s2b = AddResponse(t.s2, 2);
        t.r2 = AddResponse(t.q1, 2);
        t.r3 = AddResponse(t.q1, 3);
        t.q2 = AddQuestion(0, kReachedOther);
        t.u1 = AddResponse(t.q2, 1);
        t.u2 = AddResponse(t.q2, 2);
        t.q3 = AddQuestion(0, kReachedGrouped);
        t.g = AddGroup(t.q3);
        t.g1 = AddResponse(t.g, 1);
        t.g2 = AddResponse(t.g, 2);
        // The ordinary priority: 0 would close every response.
        m_pQuota->ForEachResponse([](CQuotaResponse& response) { response.SetPriority(3); });
        BuildDefinition();
    }

    // One completed interview against a target of one is the smallest full response. The ASSERT
    // leaves only this helper when the token is missing; the calling test goes on.
    static void MakeFull(CQuotaQel& quota, int nToken)
    {
        CQuotaResponse* pResponse = quota.FindResponse(nToken);
        ASSERT_NE(nullptr, pResponse) << nToken;
        pResponse->SetMaximumTargetCount(1);
        pResponse->SetCompletedCount(1);
    }
    // Makes one fraction line: the token, the token it hangs under (0 for a top-level question),
    // the line type and the share of the interview.
    static CQuotaImpact::FractionItem Line(int nToken, int nParent, int nType, CFraction fraction)
    {
        return {nToken, nParent, nType, fraction};
    }

    STokens m_t{};
};

// Compares numerator and denominator as text, so a failure shows both fractions readably. It also
// demands the same form: two halves must come back as 1/1, since 2/2 would not match.
std::string FractionText(const CFraction& f)
{
    return std::to_string(f.GetNumerator()) + "/" + std::to_string(f.GetDenominator());
}

}  // namespace

// Runs a table of fraction lists through CalculateFractionQuotaReached. A case names the responses
// made full, an optional preparation step, the share expected and the number of error lines. The
// error count matters as much as the share, since it shows which lines were looked up.
TEST_F(QuotaReachedTest, ReachedShareOverFractionLines)
{
    BuildTree();
    const STokens& t = m_t;
    // The line types used in the table: 1 marks a question line, 2 a response or group line.
    constexpr int Q = 1, R = 2;
    const CFraction one(1), half(1, 2);
    struct SCase {
        const char* pszName;
        CQuotaImpact::FractionList lines;
        std::vector<int> arrFull;
        CFraction expected;
        size_t nErrorLines;
        bool bIncludeRunning;
        std::function<void(CQuotaQel&, CQuotaImpact::Vector&)> fnPrepare;

        // The constructor supplies defaults for the last three columns, so simple rows can stop
        // after the expected share.
        SCase(const char* pszName_, CQuotaImpact::FractionList lines_, std::vector<int> arrFull_, CFraction expected_,
              size_t nErrorLines_ = 0, bool bIncludeRunning_ = false,
              std::function<void(CQuotaQel&, CQuotaImpact::Vector&)> fnPrepare_ = {})
            : pszName(pszName_), lines(std::move(lines_)), arrFull(std::move(arrFull_)), expected(expected_),
              nErrorLines(nErrorLines_), bIncludeRunning(bIncludeRunning_), fnPrepare(std::move(fnPrepare_))
        {
        }
    };
    // One completed and one running interview against a target of 2: 1 of 2 without running
    // interviews, 2 of 2 with them. Two rows share it and differ in the flag.
    const auto fnOneRunning = [&t](CQuotaQel& q, CQuotaImpact::Vector&) {
        q.FindResponse(t.r1)->SetMaximumTargetCount(2);
        q.FindResponse(t.r1)->SetCompletedCount(1);
        q.FindResponse(t.r1)->SetRunningCount(1);
    };
    // Completed 97 and appointments 2 make 99 of 100, so the root is one short until its running
    // interview is included.
    const auto fnRootRunning = [](CQuotaQel& q, CQuotaImpact::Vector&) {
        q.SetMaximumTargetCount(100);
        q.SetCompletedCount(97);
        q.SetAppointmentInQuotaCount(2);
        q.SetRunningCount(1);
    };
    // Lines stand depth first, a parent before its children. Full shares add up within a question
    // or group, while sibling questions compete and the largest wins: sub-questions with 1/3 and
    // 1/2 give 1/2, not 5/6. With r1 and r2 full at a half each, the question's share of 1 is
    // reached, so the unknown tokens after them are skipped and no error line appears. A full
    // response with a negative share brings the share of its question instead, here 1/3.
    const std::vector<SCase> kCases = {
        {"a single full response", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {t.r1}, one},
        {"one of two halves full", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, half), Line(t.r2, t.q1, R, half)}, {t.r1}, half},
        {"both halves full: the rest of the question is skipped",
         {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, half), Line(t.r2, t.q1, R, half),
          Line(kReachedUnknownQuestion, t.r2, Q, one), Line(kReachedUnknownResponse, kReachedUnknownQuestion, R, one),
          Line(t.r3, t.q1, R, half)},
         {t.r1, t.r2},
         one},
        {"a full response skips its own subtree",
         {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, half), Line(kReachedUnknownQuestion, t.r1, Q, half),
          Line(kReachedUnknownResponse, kReachedUnknownQuestion, R, half), Line(t.r2, t.q1, R, half)},
         {t.r1},
         half},
        {"a full negative response brings its whole question",
         {Line(t.q1, 0, Q, CFraction(1, 3)), Line(t.r1, t.q1, R, -one), Line(t.r2, t.q1, R, half)}, {t.r1}, CFraction(1, 3)},
        {"a response below its target brings its largest sub-question",
         {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one), Line(t.s1, t.r1, Q, one), Line(t.s1a, t.s1, R, CFraction(1, 3)),
          Line(t.s1b, t.s1, R, CFraction(2, 3)), Line(t.s2, t.r1, Q, one), Line(t.s2a, t.s2, R, half), Line(t.s2b, t.s2, R, half)},
         {t.s1a, t.s2a},
         half},
        {"the largest top-level question counts",
         {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, CFraction(1, 4)), Line(t.r2, t.q1, R, CFraction(3, 4)),
          Line(t.q2, 0, Q, one), Line(t.u1, t.q2, R, one)},
         {t.r1, t.u1},
         one},
        {"the top-level shares are not added",
         {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, CFraction(1, 4)), Line(t.r2, t.q1, R, CFraction(3, 4)),
          Line(t.q2, 0, Q, one), Line(t.u1, t.q2, R, CFraction(3, 4)), Line(t.u2, t.q2, R, CFraction(1, 4))},
         {t.r1, t.u1},
         CFraction(3, 4)},
        {"half a response group",
         {Line(t.q3, 0, Q, one), Line(t.g, t.q3, R, one), Line(t.g1, t.g, R, half), Line(t.g2, t.g, R, half)}, {t.g1}, half},
        {"a whole response group",
         {Line(t.q3, 0, Q, one), Line(t.g, t.q3, R, one), Line(t.g1, t.g, R, half), Line(t.g2, t.g, R, half)},
         {t.g1, t.g2},
         one},
        {"priority 0 is full with nothing counted", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {}, one, 0, false,
         [&t](CQuotaQel& q, CQuotaImpact::Vector&) { q.FindResponse(t.r1)->SetPriority(0); }},
        {"over-quota setting 3 is never full", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {}, CFraction(0), 0, false,
         [&t](CQuotaQel& q, CQuotaImpact::Vector&) {
             // Five completed against a target of one would be full, but the over-quota setting of
             // 3 keeps the response open.
             q.FindResponse(t.r1)->SetMaximumTargetCount(1);
             q.FindResponse(t.r1)->SetCompletedCount(5);
             q.FindResponse(t.r1)->SetAllowOverQuota(3);
         }},
        {"no maximum target is never full", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {}, CFraction(0), 0, false,
         [&t](CQuotaQel& q, CQuotaImpact::Vector&) { q.FindResponse(t.r1)->SetCompletedCount(5); }},
        {"running interviews fill only when included", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {}, CFraction(0), 0,
         false,
         fnOneRunning},
        {"running interviews included", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {}, one, 0, true,
         fnOneRunning},
        {"half a pending interview is not enough", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {}, CFraction(0), 0, false,
         [&t](CQuotaQel& q, CQuotaImpact::Vector& pending) {
             // The appointment counts one and the pending share a half, together 1.5 of 2, so the
             // response is not full.
             q.FindResponse(t.r1)->SetMaximumTargetCount(2);
             q.FindResponse(t.r1)->SetAppointmentInQuotaCount(1);
             pending.Set(t.r1, CFraction(1, 2));
         }},
        {"a whole pending interview fills", {Line(t.q1, 0, Q, one), Line(t.r1, t.q1, R, one)}, {}, one, 0, false,
         [&t](CQuotaQel& q, CQuotaImpact::Vector& pending) {
             // The same appointment plus a whole pending interview makes 2 of 2.
             q.FindResponse(t.r1)->SetMaximumTargetCount(2);
             q.FindResponse(t.r1)->SetAppointmentInQuotaCount(1);
             pending.Set(t.r1, CFraction(1));
         }},
        {"an unknown token counts as reached", {Line(t.q1, 0, Q, one), Line(kReachedUnknownResponse, t.q1, R, half)}, {}, one, 1},
        {"a full root answers before any line",
         {Line(t.q1, 0, Q, one), Line(kReachedUnknownResponse, t.q1, R, half)}, {}, one, 0, false,
         [](CQuotaQel& q, CQuotaImpact::Vector&) {
             // Completed 98 and appointments 2 fill the root. The row holds an unknown token yet
             // expects no error line, which proves that the root is checked before the lines are
             // read.
             q.SetMaximumTargetCount(100);
             q.SetCompletedCount(98);
             q.SetAppointmentInQuotaCount(2);
         }},
        {"a root one short without its running interview", {}, {}, CFraction(0), 0, false,
         fnRootRunning},
        {"a root filled by its running interview", {}, {}, one, 0, true,
         fnRootRunning},
        {"a root filled by a pending interview", {}, {}, one, 0, false,
         [](CQuotaQel& q, CQuotaImpact::Vector& pending) {
             // Token 0 in the pending impact stands for the root: 99 completed and 1 pending reach
             // 100.
             q.SetMaximumTargetCount(100);
             q.SetCompletedCount(99);
             pending.Set(0, CFraction(1));
         }},
    };
    for (const SCase& c : kCases) {
        // A quota of its own for each case. The rows rely on it, since several set r1 in
        // contradicting ways and expect values they do not set to be untouched.
        quotaengine::CQuotaEngineQuota quota(*m_pQuota, false);
        for (const int nToken : c.arrFull) MakeFull(quota, nToken);
        CQuotaImpact::Vector pending;
        if (c.fnPrepare) c.fnPrepare(quota, pending);
        // Opened after the preparation, so the count covers the calculation alone. Level 0 shows
        // that the error is written even with the lowest trace setting.
        CMemoryAppLog log(0);
        // An empty impact is passed as null, so rows that set nothing pending take the path
        // without one.
        const CFraction result = quota.CalculateFractionQuotaReached(c.lines, pending.IsEmpty() ? nullptr : &pending, c.bIncludeRunning);
        EXPECT_EQ(FractionText(c.expected), FractionText(result)) << c.pszName;
        EXPECT_EQ(c.nErrorLines, log.Lines().size()) << c.pszName;
    }

    // The table only counts error lines; this run pins the wording, with the survey and the token
    // it names.
    quotaengine::CQuotaEngineQuota quota(*m_pQuota, false);
    CMemoryAppLog log(0);
    quota.CalculateFractionQuotaReached({Line(kReachedUnknownResponse, t.q1, R, half)}, nullptr, false);
    EXPECT_EQ(1u, log.CountContaining(u"[CQuotaQel::CalculateFractionQuotaReached(survey 31)] failed to calculate fraction "
                                      u"reached: response for token 9999 not found"));
}

// Walks one category through the three cache states: no entry, an entry that holds only with
// running interviews, and a definitive one. Counts are changed behind the cache's back between
// calls, so an answer that disagrees with the counts must have come from an entry.
TEST_F(QuotaReachedTest, TheCacheTellsDefinitiveFromRunningOnly)
{
    BuildTree();
    const CContactCategory category = Answers({{kReachedOther, 1}});
    CQuotaResponse& u1 = *m_pQuota->FindResponse(m_t.u1);
    u1.SetMaximumTargetCount(2);
    // Reads the map itself, since IsQuotaReached may add, change or drop the entry it is asked
    // about. The result is -1 without an entry, 0 for a running-only one and 1 for a definitive
    // one.
    const auto Cached = [this, &category]() -> int {
        const auto it = m_pQuota->m_mapCategoryQuotaFull.find(category);
        return it == m_pQuota->m_mapCategoryQuotaFull.end() ? -1 : it->second ? 1 : 0;
    };

    EXPECT_FALSE(m_pQuota->IsQuotaReached(category, true));
    EXPECT_EQ(-1, Cached()) << "not reached: no entry";

    u1.SetCompletedCount(1);
    u1.SetRunningCount(1);
    // Completed 1 and running 1 reach the target of 2 only together. The answer without running is
    // no, yet the call leaves a running-only entry for others to use.
    EXPECT_FALSE(m_pQuota->IsQuotaReached(category, false));
    EXPECT_EQ(0, Cached()) << "reached only with the running interview";
    u1.SetRunningCount(0);
    // The counts are now 1 of 2, so a fresh calculation would say no; the yes comes from the
    // cache.
    EXPECT_TRUE(m_pQuota->IsQuotaReached(category, true)) << "a cached running-only entry answers callers that include running";
    // A running-only entry does not answer this caller. The calculation finds 1 of 2 even with
    // running interviews, so the stale entry is dropped.
    EXPECT_FALSE(m_pQuota->IsQuotaReached(category, false)) << "others compute";
    EXPECT_EQ(-1, Cached());

    u1.SetRunningCount(1);
    // Reached with the running interview, 2 of 2, but the entry must say running-only. Storing it
    // as definitive would answer callers that leave running interviews out.
    EXPECT_TRUE(m_pQuota->IsQuotaReached(category, true));
    EXPECT_EQ(0, Cached()) << "asked with running: the definitive answer is computed apart";
    u1.SetCompletedCount(2);
    u1.SetRunningCount(0);
    // Two completed interviews reach the target without any running one, so the existing entry
    // turns from running-only to definitive.
    EXPECT_TRUE(m_pQuota->IsQuotaReached(category, false));
    EXPECT_EQ(1, Cached());
    u1.SetCompletedCount(0);
    // The answer stays yes with nothing completed. Setting a count does not touch the cache, so
    // whoever lowers counts must also call RemoveQuotaReached or ResetQuotaReached.
    EXPECT_TRUE(m_pQuota->IsQuotaReached(category, false)) << "a definitive entry answers everyone";

    // With a pending impact the cache is neither read nor written.
    CQuotaImpact::Vector pending;
    pending.Set(m_t.u1, CFraction(1));
    // None completed and one pending make 1 of 2. The definitive entry would say yes, so the no
    // shows that it was passed over.
    EXPECT_FALSE(m_pQuota->IsQuotaReached(category, false, &pending));
    EXPECT_EQ(1, Cached());
    m_pQuota->m_mapCategoryQuotaFull.clear();
    u1.SetCompletedCount(1);
    // Completed 1 and pending 1 reach the target, but no entry may stay: it would answer later
    // callers that have no such impact.
    EXPECT_TRUE(m_pQuota->IsQuotaReached(category, false, &pending));
    EXPECT_EQ(-1, Cached());
}

// RemoveQuotaReached computes the category again before it drops the entry, so calling it for a
// category that is still full does no harm.
TEST_F(QuotaReachedTest, RemoveReleasesOnlyCategoriesNoLongerFull)
{
    BuildTree();
    const CContactCategory category = Answers({{kReachedOther, 1}});
    CQuotaResponse& u1 = *m_pQuota->FindResponse(m_t.u1);
    u1.SetMaximumTargetCount(1);
    u1.SetCompletedCount(1);
    ASSERT_TRUE(m_pQuota->IsQuotaReached(category, false));

    // Still 1 of 1, so the entry must survive.
    m_pQuota->RemoveQuotaReached(category);
    EXPECT_EQ(1u, m_pQuota->m_mapCategoryQuotaFull.count(category)) << "still reached without running interviews";

    // Plants the entry by hand to cover both kinds, then empties the response so that the new
    // calculation finds 0 of 1.
    for (const bool bDefinitive : {true, false}) {
        m_pQuota->m_mapCategoryQuotaFull[category] = bDefinitive;
        u1.SetCompletedCount(0);
        m_pQuota->RemoveQuotaReached(category);
        EXPECT_EQ(0u, m_pQuota->m_mapCategoryQuotaFull.count(category)) << bDefinitive;
    }
    m_pQuota->RemoveQuotaReached(category);
    EXPECT_TRUE(m_pQuota->m_mapCategoryQuotaFull.empty()) << "an absent category stays absent";
}

TEST_F(QuotaReachedTest, ResetForgetsEveryCategoryAndMovesTheSignature)
{
    BuildTree();
    const CContactCategory first = Answers({{kReachedOther, 1}});
    const CContactCategory second = Answers({{kReachedOther, 2}});
    // The entries are set directly, one of each kind, with no counts to support them: listing and
    // resetting work on the map alone and compute nothing.
    m_pQuota->m_mapCategoryQuotaFull[first] = true;
    m_pQuota->m_mapCategoryQuotaFull[second] = false;

    // Starts with a category that is not in the map, so a list that was merely appended to would
    // fail the comparison.
    std::list<CContactCategory> lstReached = {Blank()};
    m_pQuota->GetReachedCategories(lstReached);
    std::list<CContactCategory> lstExpected;
    // The expected order is taken from the map, which spares the test from knowing how categories
    // compare.
    for (const auto& entry : m_pQuota->m_mapCategoryQuotaFull) lstExpected.push_back(entry.first);
    EXPECT_EQ(lstExpected, lstReached) << "both kinds, in map order, the list emptied first";
    EXPECT_EQ(2u, lstReached.size());

    const LONG nSignature = m_pQuota->GetCompletedSignature();
    m_pQuota->ResetQuotaReached();
    EXPECT_TRUE(m_pQuota->m_mapCategoryQuotaFull.empty());
    // The signature moves by one for the whole reset, not once per forgotten category.
    EXPECT_EQ(nSignature + 1, m_pQuota->GetCompletedSignature());
    m_pQuota->GetReachedCategories(lstReached);
    EXPECT_TRUE(lstReached.empty());
}

// A category that does not fit the definition is reported and then treated as not reached, and
// neither call may put it into the cache.
TEST_F(QuotaReachedTest, InvalidCategoriesAreReportedAndNeverReached)
{
    BuildTree();
    CContactCategory shortCategory;
    // One byte is too short for the tree built above.
    shortCategory.SetBytes({1});
    g_engineRequests.bStartRecalculation = true;
    EXPECT_FALSE(m_pQuota->IsQuotaReached(shortCategory, true));
    m_pQuota->RemoveQuotaReached(shortCategory);
    // An ASSERT, because the next lines index both entries. The reports stand in the order of the
    // calls, each under the name of its own method.
    ASSERT_EQ(2u, g_engineRequests.arrInvalid.size());
    EXPECT_EQ(CString(u"CQuotaQel::IsQuotaReached"), g_engineRequests.arrInvalid[0].strCaller);
    EXPECT_EQ(CString(u"CQuotaQel::RemoveQuotaReached"), g_engineRequests.arrInvalid[1].strCaller);
    for (const auto& invalid : g_engineRequests.arrInvalid) {
        EXPECT_EQ(shortCategory, invalid.category);
        // Both methods get a category and no interview, so the report carries -1 as the interview
        // id.
        EXPECT_EQ(-1, invalid.nInterviewId);
        EXPECT_FALSE(invalid.bAskedStarted);
    }
    EXPECT_TRUE(m_pQuota->m_mapCategoryQuotaFull.empty());
}
