// Next best categories: token distances and their weights, the distance difference over the cached and the
// pending distances, the first-priority test, the agent's skill check through the skill and agent
// registries, and the ranking of a list's categories over small trees (reached share before distance, ties
// in map order, first priority, reached categories, in-use counts, available times, the empty category).
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/agents/agent.h"
#include "model/tests/quotaenginefixture.h"
#include "platform/timeutil.h"
#include "testsupport/logcapture.h"
#include "tevcmn/timetools.h"

namespace {

using quotaengine::g_engineRequests;

constexpr LONG kRankQuestion = 10;
// The largest value of a SHORT. It acts as a class of its own above the ordinary priorities, not
// as a heavier weight: GetPriorityWeight gives 0 for it, as for priority 3.
constexpr SHORT kRankFirstPriority = 32767;

class QuotaNextBestTest : public quotaengine::QuotaEngineTest {
public:
    // Reached by the case tables' preparations.
    using QuotaEngineTest::m_pQuota;
    // One closed question with three responses (minimum targets 30, 30, 40: a total target of 100), all of
    // the ordinary priority.
    void BuildTree()
    {
        m_pQuestionnaire->Add(kRankQuestion, 1, false, {1, 2, 3});
        const int q = AddQuestion(0, kRankQuestion);
        m_r = {AddResponse(q, 1, 30), AddResponse(q, 2, 30), AddResponse(q, 3, 40)};
        // Priority 3 has weight 0, so the distances in the tests follow from the minimum targets
        // alone until a test changes a priority.
        m_pQuota->ForEachResponse([](CQuotaResponse& response) { response.SetPriority(3); });
        BuildDefinition();
    }
    // Takes the one-based number used in the case tables. The response is looked up by its token
    // on each call, so no reference is kept over the places where a test assigns a saved tree
    // back.
    CQuotaResponse& R(int n) { return *m_pQuota->FindResponse(m_r[static_cast<size_t>(n - 1)]); }
    // 'A', 'B', 'C': the question answered 1, 2, 3; 'U' unanswered; 'E' the empty category; 'X' a category
    // of the wrong length.
    CContactCategory Cat(char c) const
    {
        CContactCategory category;
        switch (c) {
        case 'A': return Answers({{kRankQuestion, 1}});
        case 'B': return Answers({{kRankQuestion, 2}});
        case 'C': return Answers({{kRankQuestion, 3}});
        case 'U': return Blank();
        // Zero bytes count as a value here. A default-constructed category without that call would
        // have no value and would be a different thing.
        case 'E': category.SetBytes(nullptr, 0); return category;
        default: category.SetBytes(std::vector<BYTE>(static_cast<size_t>(m_pQuota->GetCategoryLength()) + 1, 1)); return category;
        }
    }
    std::string Letters(const std::vector<CContactCategory>& arr) const
    {
        std::string str;
        for (const CContactCategory& category : arr) str += Letter(category);
        return str;
    }
    std::string Letters(const std::list<CContactCategory>& lst) const
    {
        return Letters(std::vector<CContactCategory>(lst.begin(), lst.end()));
    }
    // Finds the letter by building each candidate and comparing, so it depends on the current
    // category definition. A category outside the set shows up as '?' in the text instead of going
    // unnoticed.
    char Letter(const CContactCategory& category) const
    {
        for (const char c : std::string("ABCUEX"))
            if (Cat(c) == category) return c;
        return '?';
    }
    // Sets only the number of contacts of each record. The cached impact, signature and reached
    // share are left for the ranking to fill in.
    CQuotaCategoryTable Table(std::initializer_list<std::pair<char, LONGLONG>> entries) const
    {
        CQuotaCategoryTable table;
        for (const auto& [c, nCount] : entries) table[Cat(c)].nCount = nCount;
        return table;
    }
    // Reads the quota's own cache of reached categories under its read lock. "C+" means that C is
    // definitively reached, and "C-" that it is reached only because running interviews are
    // counted.
    std::string CachedReached()
    {
        std::string str;
        CReadLockGuard lock(m_pQuota->m_lckMapCategoryQuotaFull);
        for (const auto& [category, bDefinitive] : m_pQuota->m_mapCategoryQuotaFull) str += std::string(1, Letter(category)) + (bDefinitive ? "+" : "-");
        return str;
    }

    // The outputs of one ranking call, collected so that a test can look at them together. The
    // defaults differ from a successful result.
    struct SRanked {
        int nResult = -1;
        std::vector<CContactCategory> arrCategories;
        double dDistance = 0;
        bool bFirstPriority = false;
        std::list<CContactCategory> lstReached;
    };
    // Ranks with nothing declared unavailable, no pending impact and an empty reached list of its
    // own for each call. The table is passed by reference, so what the ranking caches in its
    // records is still there for the next call.
    SRanked Rank(CQuotaCategoryTable& table, LONG nAgentId = 0, const std::map<CContactCategory, LONG>* pInUse = nullptr)
    {
        SRanked ranked;
        // Starts as true, so a result of false shows that the ranking wrote it.
        ranked.bFirstPriority = true;
        ranked.nResult = m_pQuota->GetNextBestCategories(ranked.arrCategories, ranked.dDistance, ranked.bFirstPriority, table, {},
                                                         ranked.lstReached, nullptr, 0, pInUse, false, nAgentId);
        return ranked;
    }

    std::vector<int> m_r;
};

}  // namespace

// Known priorities are 0, 1, 3, 5 and the first priority. An unknown one such as 2 or -1 gives
// weight 0 and trips an assert. The weights -0.5, 0 and 1 are exact in binary, so a plain
// comparison is enough.
TEST_F(QuotaNextBestTest, PriorityWeights)
{
    const struct {
        SHORT nPriority;
        double dWeight;
        int nAsserts;
    } kCases[] = {{0, 0, 0}, {1, -0.5, 0}, {3, 0, 0}, {5, 1, 0}, {32767, 0, 0}, {2, 0, 1}, {-1, 0, 1}};
    for (const auto& c : kCases) {
        g_nAsserts = 0;
        EXPECT_EQ(c.dWeight, CQuotaQel::GetPriorityWeight(c.nPriority)) << c.nPriority;
        EXPECT_EQ(c.nAsserts, g_nAsserts.load()) << c.nPriority;
    }
}

// The desired count is the token's minimum, shifted by its priority weight times what is still
// missing, and scaled by (root completed + 1 + pending count) / total target. With 10 of 30
// completed, 20 are missing: priority 5 gives 30 + 1 * 20 = 50 and priority 1 gives 30 - 0.5 * 20
// = 20. The root's 20 completed interviews and the next one make the factor 21 / 100.
TEST_F(QuotaNextBestTest, TokenDistanceIsTheTokensShareOfTheNextInterview)
{
    BuildTree();
    struct SCase {
        const char* pszName;
        std::function<void(QuotaNextBestTest&)> fnPrepare;
        bool bPending;  // 1/2 of an interview pending in response 1, for a pending count of 2
        double dDesired;
        double dObserved;
    };
    // Response 1 has 10 completed interviews of the root's 20; the total target is 100.
    const SCase kCases[] = {
        {"ordinary priority", [](QuotaNextBestTest&) {}, false, 30.0 * 21 / 100, 10},
        {"priority 5 pulls harder", [](QuotaNextBestTest& t) { t.R(1).SetPriority(5); }, false, (30.0 + 20) * 21 / 100, 10},
        {"priority 1 holds back", [](QuotaNextBestTest& t) { t.R(1).SetPriority(1); }, false, (30.0 - 10) * 21 / 100, 10},
        {"first priority weighs as ordinary", [](QuotaNextBestTest& t) { t.R(1).SetPriority(kRankFirstPriority); }, false,
         30.0 * 21 / 100, 10},
        {"priority 0 pulls nothing", [](QuotaNextBestTest& t) { t.R(1).SetPriority(0); }, false, DBL_MAX, 7},
        {"minimum met", [](QuotaNextBestTest& t) { t.R(1).SetCompletedCount(30); }, false, DBL_MAX, 7},
        {"appointments in quota are observed", [](QuotaNextBestTest& t) { t.R(1).SetAppointmentInQuotaCount(5); }, false,
         30.0 * 21 / 100, 15},
        {"pending interviews", [](QuotaNextBestTest&) {}, true, 30.0 * 23 / 100, 10.5},
        {"running interviews count when the tree includes them",
         [](QuotaNextBestTest& t) {
             // The running interviews have to be set on the root as well as on the response. They
             // then raise both sides: 20 + 4 + 1 = 25 in the factor and 10 + 4 = 14 observed. The
             // case after this one sets the same counts without the switch, and nothing changes.
             t.m_pQuota->SetIncludeRunning(true);
             t.R(1).SetRunningCount(4);
             t.m_pQuota->SetRunningCount(4);
         },
         false, 30.0 * 25 / 100, 14},
        {"running interviews do not count otherwise",
         [](QuotaNextBestTest& t) {
             t.R(1).SetRunningCount(4);
             t.m_pQuota->SetRunningCount(4);
         },
         false, 30.0 * 21 / 100, 10},
    };
    for (const SCase& c : kCases) {
        // A copy of the tree before the case changes it. It is assigned back at the end of the
        // loop, so that the cases do not build on each other.
        quotaengine::CQuotaEngineQuota saved(*m_pQuota, false);
        R(1).SetCompletedCount(10);
        // The root's count is set separately; it is not derived from the responses.
        m_pQuota->SetCompletedCount(20);
        c.fnPrepare(*this);
        LONG nTotal = 0;
        // The distance divides by the stored total target, so it has to be computed before
        // CalculateTokenDistance is called directly.
        m_pQuota->CalculateTotalTarget(nTotal);
        ASSERT_EQ(100, nTotal);
        CQuotaImpact::Vector pending;
        // With two interviews pending the factor becomes (20 + 1 + 2) / 100, but only half an
        // interview of them falls into response 1, so 10.5 is observed.
        pending.Set(m_r[0], CFraction(1, 2));
        CQuotaQel::TokenDifference difference;
        // A token with priority 0 or with its minimum met is still a success. It reports DBL_MAX
        // as its desired count and leaves the observed count as it was, here 7.
        difference.dObservedCount = 7;  // kept when the token pulls nothing
        EXPECT_TRUE(m_pQuota->CalculateTokenDistance(m_r[0], difference, c.bPending ? &pending : nullptr, c.bPending ? 2 : 0))
            << c.pszName;
        EXPECT_DOUBLE_EQ(c.dDesired, difference.dDesiredCount) << c.pszName;
        EXPECT_DOUBLE_EQ(c.dObserved, difference.dObservedCount) << c.pszName;
        *m_pQuota = saved;
    }

    CMemoryAppLog log(0);
    CQuotaQel::TokenDifference difference;
    g_nAsserts = 0;
    // No response has this token, so the call fails, and the desired count of DBL_MAX marks the
    // token as one that pulls nothing.
    EXPECT_FALSE(m_pQuota->CalculateTokenDistance(9999, difference, nullptr, 0));
    EXPECT_EQ(1, g_nAsserts.load());
    EXPECT_EQ(1u, log.CountContaining(u"[CQuotaQel::CalculateTokenDistance(survey 31)] quota impact contains invalid token"));
    EXPECT_EQ(DBL_MAX, difference.dDesiredCount);
}

// Guards the division by the total target. A total of 0 has to give DBL_MAX, the mark for "pulls
// nothing", and the call still succeeds.
TEST_F(QuotaNextBestTest, ATreeWithoutTargetsPullsNothingInsteadOfDividingByZero)
{
    m_pQuestionnaire->Add(kRankQuestion, 1, false, {1, 2});
    const int q = AddQuestion(0, kRankQuestion);
    const int r = AddResponse(q, 1, 0);
    BuildDefinition();
    m_pQuota->FindResponse(r)->SetPriority(3);
    // Refreshing a distance also computes the total target when it is not known yet, which leaves
    // 0 stored here because the only minimum is 0.
    EXPECT_TRUE(m_pQuota->UpdateTokenDistance(r));
    EXPECT_EQ(0, m_pQuota->m_nTotalTarget);
    // A minimum raised after the total was computed: the stale total of 0 must not give an infinite pull.
    m_pQuota->FindResponse(r)->SetMinimumTargetCount(5);
    CQuotaQel::TokenDifference difference;
    // The minimum of 5 is not met, so the early way out for a satisfied token does not apply; only
    // the check of the total keeps 5 * 1 / 0 from being computed.
    EXPECT_TRUE(m_pQuota->CalculateTokenDistance(r, difference, nullptr, 0));
    EXPECT_EQ(DBL_MAX, difference.dDesiredCount);
}

// The difference is the sum over the tokens of weight * (weight - 2 * (desired - observed)); a
// lower value means that the category is needed more. Without a pending impact the desired and
// observed counts come from a cache, which changed counts or targets do not touch until a token is
// updated or all distances are reset.
TEST_F(QuotaNextBestTest, DistanceDifferenceUsesCachedDistancesUntilTheyAreRefreshed)
{
    BuildTree();
    const int r1 = m_r[0], r3 = m_r[2];
    CQuotaImpact::Vector internal;
    internal.Set(r1, CFraction(1, 2));
    internal.Set(r3, CFraction(1, 2));
    // Nothing observed: desired counts 0.3 and 0.4 for the next interview.
    const double dFresh = 0.5 * (0.5 - 2 * 0.3) + 0.5 * (0.5 - 2 * 0.4);
    EXPECT_DOUBLE_EQ(dFresh, m_pQuota->CalculateDistanceDifference(internal, nullptr, 0));
    EXPECT_EQ(100, m_pQuota->m_nTotalTarget) << "computed on first use";

    R(1).SetCompletedCount(1);
    m_pQuota->SetCompletedCount(1);
    EXPECT_DOUBLE_EQ(dFresh, m_pQuota->CalculateDistanceDifference(internal, nullptr, 0)) << "cached distances";
    // With one interview completed in response 1 and at the root, the factor is 2 / 100. Response
    // 1 wants 0.6 and has 1, so it pushes away with 0.65; response 3 wants 0.8 and has none, which
    // gives -0.55. The sum is 0.1.
    const double dAfter = 0.5 * (0.5 - 2 * (0.6 - 1)) + 0.5 * (0.5 - 2 * 0.8);
    // The vector is empty and the pending count is 0, so the numbers do not change. It is the
    // pointer being non-null that makes the call go round the cache.
    CQuotaImpact::Vector pending;
    EXPECT_DOUBLE_EQ(dAfter, m_pQuota->CalculateDistanceDifference(internal, &pending, 0)) << "a pending impact computes afresh";
    EXPECT_TRUE(m_pQuota->UpdateTokenDistance(r1));
    EXPECT_TRUE(m_pQuota->UpdateTokenDistance(r3));
    EXPECT_DOUBLE_EQ(dAfter, m_pQuota->CalculateDistanceDifference(internal, nullptr, 0)) << "refreshed";

    // Raises the sum of the minimums from 100 to 30 + 30 + 140 = 200, but neither the cached
    // distances nor the stored total follow by themselves.
    R(3).SetMinimumTargetCount(140);
    EXPECT_DOUBLE_EQ(dAfter, m_pQuota->CalculateDistanceDifference(internal, nullptr, 0));
    m_pQuota->ResetTokenDistances();
    EXPECT_EQ(CQuotaQel::TOTAL_TARGET_UNKNOWN, m_pQuota->m_nTotalTarget);
    // Response 1 wants 30 * 2 / 200 = 0.3 and response 3 wants 140 * 2 / 200 = 1.4, so the result
    // is 0.95 - 1.15 = -0.2.
    EXPECT_DOUBLE_EQ(0.5 * (0.5 - 2 * (30.0 * 2 / 200 - 1)) + 0.5 * (0.5 - 2 * (140.0 * 2 / 200)),
                     m_pQuota->CalculateDistanceDifference(internal, nullptr, 0))
        << "a reset takes the new total target";

    R(1).SetCompletedCount(30);
    R(3).SetCompletedCount(140);
    m_pQuota->ResetTokenDistances();
    EXPECT_EQ(0, m_pQuota->CalculateDistanceDifference(internal, nullptr, 0)) << "every minimum met: all tokens skipped";

    CMemoryAppLog log(0);
    CQuotaImpact::Vector unknown;
    unknown.Set(9999, CFraction(1));
    g_nAsserts = 0;
    // A token without a response adds nothing, so the result is 0. The cached way fails twice,
    // first when it tries to fill the cache and then when it reads the entry; the pending way
    // below calculates directly and fails once.
    EXPECT_EQ(0, m_pQuota->CalculateDistanceDifference(unknown, nullptr, 0));
    EXPECT_EQ(1u, log.CountContaining(u"[CQuotaQel::CalculateDistanceDifference(survey 31)] failed to update token distance for token 9999"));
    EXPECT_EQ(1u, log.CountContaining(u"[CQuotaQel::CalculateDistanceDifference(survey 31)] failed to get token distance for token 9999 (2)"));
    EXPECT_EQ(0, m_pQuota->CalculateDistanceDifference(unknown, &pending, 1));
    EXPECT_EQ(1u, log.CountContaining(u"[CQuotaQel::CalculateDistanceDifference(survey 31)] failed to calculate token distance for token 9999"));
    EXPECT_EQ(4, g_nAsserts.load()) << "two for the cached path (one of them the distance's own), two for the pending one";
}

// Three conditions have to hold together: the category falls wholly into the token, the token has
// the first priority, and completed plus pending interviews stay below the minimum of 30. So 29 +
// 1 = 30 closes it, while 28 + 1/2 = 28.5 leaves it open.
TEST_F(QuotaNextBestTest, FirstPriorityOpensOnlyAWholeTokenBelowItsMinimum)
{
    BuildTree();
    struct SCase {
        const char* pszName;
        CFraction weight;
        SHORT nPriority;
        LONG nCompleted;
        CFraction pending;  // 0: no pending impact
        bool bExpected;
    };
    const SCase kCases[] = {
        {"open", CFraction(1), kRankFirstPriority, 29, CFraction(0), true},
        {"part of the category only", CFraction(1, 2), kRankFirstPriority, 0, CFraction(0), false},
        {"ordinary priority", CFraction(1), 5, 0, CFraction(0), false},
        {"minimum met", CFraction(1), kRankFirstPriority, 30, CFraction(0), false},
        {"pending meets the minimum", CFraction(1), kRankFirstPriority, 29, CFraction(1), false},
        {"pending stays below", CFraction(1), kRankFirstPriority, 28, CFraction(1, 2), true},
    };
    for (const SCase& c : kCases) {
        R(2).SetPriority(c.nPriority);
        R(2).SetCompletedCount(c.nCompleted);
        CQuotaImpact::Vector values;
        // A token that is not in the tree must not end the search, since the real token is still
        // to be tested.
        values.Set(9999, CFraction(1));  // no response: skipped
        values.Set(m_r[1], c.weight);
        CQuotaImpact::Vector pending;
        pending.Set(m_r[1], c.pending);
        EXPECT_EQ(c.bExpected, m_pQuota->HasFirstPriorityResponseOpen(values, c.pending == 0 ? nullptr : &pending)) << c.pszName;
    }
}

TEST_F(QuotaNextBestTest, AgentSkillsDecideThroughTheRegistriesAndTheAnswerIsKept)
{
    BuildTree();
    quotaengine::AddSkill(7, false);
    quotaengine::AddSkill(8, true);
    // Agent 41 has skill 7 at level 3, exactly what is required below, and agent 42 has it at
    // level 2, one short.
    for (const auto& [nId, nSkill7] : {std::pair{41L, 3L}, std::pair{42L, 2L}}) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        CString strName;
        strName.Format(u"Agent %ld", nId);
        pAgent->SetName(strName);
        pAgent->SetSkillValue(7, nSkill7);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    // Registered surveys are read-only and shared, so the requirements go into a copy that then
    // replaces the registered one. The function returns the newly registered survey; a pointer
    // taken earlier still shows the old requirements.
    const auto setRequirements = [](const CSurveySkillMinimumArray& arrRequirements) {
        const std::shared_ptr<const CSurveyTask> pCurrent = CSurveyTask::GetObject(kSurveyId);
        auto pNew = std::make_shared<CSurveyTask>(*pCurrent);
        pNew->SetSkillMinimums(arrRequirements);
        EXPECT_TRUE(CSurveyTask::Replace(pCurrent, pNew));
        return CSurveyTask::GetObject(kSurveyId);
    };
    // Response code 2 asks for skill 7 at level 3; the deleted skill 8 asks for more and is ignored.
    CSurveySkillMinimumArray arrRequirements;
    arrRequirements.emplace_back(kRankQuestion, 2);
    arrRequirements.back().GetSkillMinimums()[7] = CSurveySkillMinimum::SkillMinimum(7, 3);
    arrRequirements.back().GetSkillMinimums()[8] = CSurveySkillMinimum::SkillMinimum(8, 9);
    std::shared_ptr<const CSurveyTask> pSurvey = setRequirements(arrRequirements);
    // The survey's quota lock is taken for writing before the first skill check and before the
    // rankings below.
    CWriteLockGuard quotaLock(pSurvey->GetQuotaLock());

    // Only code 2 has a requirement. Category A does not touch it, and the unanswered and the
    // empty category do not select any code, so agent 42 passes with all three.
    const struct {
        LONG nAgentId;
        char cCategory;
        bool bAllowed;
    } kCases[] = {{41, 'B', true}, {42, 'B', false}, {42, 'A', true}, {42, 'U', true}, {42, 'E', true}};
    for (const auto& c : kCases) {
        const auto pAgent = CAgent::GetObject(c.nAgentId);
        EXPECT_EQ(c.bAllowed, m_pQuota->IsCategoryAllowedForAgent(*pSurvey, *pAgent, Cat(c.cCategory)))
            << c.nAgentId << " " << c.cCategory;
        // Starts as the opposite of the expected answer, so a lookup that finds the entry but does
        // not write the value is caught.
        bool bKept = !c.bAllowed;
        EXPECT_TRUE(pAgent->GetQuotaCategoryAllowed(Cat(c.cCategory), bKept));
        EXPECT_EQ(c.bAllowed, bKept);
    }
    EXPECT_EQ(0, g_nAsserts.load());

    // The kept answer serves until the server clears it, whatever the skills of a new version are.
    const std::shared_ptr<const CAgent> pCurrent = CAgent::GetObject(42);
    auto pEdited = std::make_shared<CAgent>(*pCurrent);
    // Level 5 would satisfy the requirement of 3. The check below still says no, so the refusal
    // kept with the old agent object also holds for the copy that replaces it.
    pEdited->SetSkillValue(7, 5);
    ASSERT_TRUE(CAgent::Replace(pCurrent, pEdited));
    EXPECT_FALSE(m_pQuota->IsCategoryAllowedForAgent(*pSurvey, *CAgent::GetObject(42), Cat('B')));

    // The ranking leaves the category out for that agent only.
    CQuotaCategoryTable table = Table({{'A', 5}, {'B', 5}});
    // A and B have the same minimum and so the same distance. Agent 41 gets both, B first in map
    // order; agent 42 gets only A.
    for (const auto& [nAgentId, strExpected] : {std::pair{41L, "BA"}, std::pair{42L, "A"}}) {
        const SRanked ranked = Rank(table, nAgentId);
        EXPECT_EQ(CQuotaQel::NEXT_BEST_OK, ranked.nResult);
        EXPECT_EQ(strExpected, Letters(ranked.arrCategories)) << nAgentId;
    }

    pSurvey = setRequirements({});
    EXPECT_TRUE(m_pQuota->IsCategoryAllowedForAgent(*pSurvey, *CAgent::GetObject(42), Cat('B'))) << "no requirements";
    // The agent and skill registries outlive the test, so what was added here has to go before
    // another test runs.
    CAgent::EraseAll();
    CSkill::EraseAll();
}

// With fresh counts and a whole category the distance is 1 - 2 * minimum / 100: 0.4 for A and B,
// and 0.2 for C. C therefore wins wherever nothing else speaks, and a row that expects "B" shows
// that its own rule removed C.
TEST_F(QuotaNextBestTest, RankingOverSmallTrees)
{
    // Set before the current time is read, so that the times a minute ahead or back are measured
    // against the same fixed clock that the ranking sees.
    CTestClock clock(2026, 5, 4, 9, 30, 0);
    BuildTree();
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    const COleDateTimeSpan oneMinute(0, 0, 1, 0);
    // The members have defaults, so a row can stop after the last value it needs. The order of the
    // members matters because the rows are positional.
    struct SCase {
        const char* pszName = "";
        std::function<void(QuotaNextBestTest&)> fnTree = {};
        std::vector<std::pair<char, LONGLONG>> arrEntries = {};
        std::string strExpected = {};  // in the order returned
        int nResult = CQuotaQel::NEXT_BEST_OK;
        bool bFirstPriority = false;
        std::string strReached = {};  // the reached list afterwards, head first
        std::string strCached = {};   // the quota's reached categories afterwards (+ definitive, - with running only)
        std::function<void(QuotaNextBestTest&, CQuotaCategoryTable&)> fnTable = {};
        std::map<char, LONG> mapInUse = {};
        std::vector<char> arrUnavailable = {};
        std::list<char> lstReachedBefore = {};
        LONG nAgentId = 0;
        CFraction pendingC = CFraction(0);  // pending in response 3, for a pending count of 1
    };
    // A maximum of 1 with one completed interview makes the response full by itself, whatever the
    // root's count says.
    const auto fnFull = [](int n) {
        return [n](QuotaNextBestTest& t) {
            t.R(n).SetMaximumTargetCount(1);
            t.R(n).SetCompletedCount(1);
        };
    };
    // Agent 0 stands for all agents. The inner lambda copies what it captures, because it is
    // called from the case loop long after this call has returned and its parameters are gone.
    const auto fnTimes = [&](char c, LONG nAgentId, const COleDateTimeSpan& offset) {
        return [=](QuotaNextBestTest& t, CQuotaCategoryTable& table) {
            auto& pTimes = table[t.Cat(c)].pTimes;
            // A record has no map of times until one is needed; without this line the assignment
            // below would go through an empty pointer.
            if (!pTimes) pTimes = std::make_unique<std::map<LONG, COleDateTime>>();
            (*pTimes)[nAgentId] = odtNow + offset;
        };
    };
    const std::vector<SCase> kCases = {
        {"the smallest distance difference wins", {}, {{'A', 5}, {'B', 5}, {'C', 5}}, "C"},
        {"equal differences are all returned in map order",
         [](QuotaNextBestTest& t) { t.R(3).SetMinimumTargetCount(30); }, {{'A', 5}, {'B', 5}, {'C', 5}}, "CBA"},
        {"the reached share wins over the distance",
         [](QuotaNextBestTest& t) {
             // Response 1 is full, so a third of the unanswered category U falls into a reached
             // cell, while B has no reached part. Response 3 with a minimum of 90 pulls U strongly
             // and response 2 with a minimum of 0 does not pull B at all, so B can win only if the
             // reached share is compared before the distance.
             t.R(1).SetMaximumTargetCount(1);
             t.R(1).SetCompletedCount(1);
             t.R(3).SetMinimumTargetCount(90);
             t.m_pQuota->SetCompletedCount(10);
             t.R(2).SetMinimumTargetCount(0);
         },
         {{'U', 5}, {'B', 5}}, "B"},
        {"a shared category takes its share when nothing better is there", fnFull(1), {{'U', 5}, {'A', 5}}, "U", 0, false, "A", "A+"},
        {"first priority drops the ordinary best and skips later ordinary ones",
         [](QuotaNextBestTest& t) { t.R(2).SetPriority(kRankFirstPriority); }, {{'A', 5}, {'B', 5}, {'C', 5}}, "B", 0, true},
        {"a reached category is listed and cached as definitive", fnFull(3), {{'A', 5}, {'C', 5}}, "A", 0, false, "C", "C+"},
        {"reached only with running interviews: cached as such",
         [](QuotaNextBestTest& t) {
             // The maximum of 1 is met by a running interview, not by a completed one. The
             // category is left out all the same, but it is cached with the flag off, which shows
             // as "C-".
             t.m_pQuota->SetIncludeRunning(true);
             t.R(3).SetMaximumTargetCount(1);
             t.R(3).SetRunningCount(1);
             t.m_pQuota->SetRunningCount(1);
         },
         {{'A', 5}, {'C', 5}}, "A", 0, false, "C", "C-"},
        {"a pending interview fills a cell: listed, not cached", [](QuotaNextBestTest& t) { t.R(3).SetMaximumTargetCount(1); },
         {{'B', 5}, {'C', 5}}, "B", 0, false, "C", "", {}, {}, {}, {}, 0, CFraction(1)},
        {"already known as reached", {}, {{'B', 5}, {'C', 5}}, "B", 0, false, "C", "", {}, {}, {}, {'C'}},
        {"declared unavailable", {}, {{'B', 5}, {'C', 5}}, "B", 0, false, "", "", {}, {}, {'C'}},
        {"every available contact in use", {}, {{'B', 5}, {'C', 2}}, "B", 0, false, "", "", {}, {{'C', 2}}},
        {"one contact left beside those in use", {}, {{'B', 5}, {'C', 3}}, "C", 0, false, "", "", {}, {{'C', 2}}},
        {"no contacts", {}, {{'B', 0}, {'C', 0}}, "", CQuotaQel::NEXT_BEST_NO_QUOTA},
        {"available for all agents in a minute", {}, {{'B', 5}, {'C', 5}}, "B", 0, false, "", "", fnTimes('C', 0, oneMinute), {}, {},
         {}, 5},
        {"available for this agent in a minute", {}, {{'B', 5}, {'C', 5}}, "B", 0, false, "", "", fnTimes('C', 5, oneMinute), {}, {},
         {}, 5},
        {"available for another agent in a minute", {}, {{'B', 5}, {'C', 5}}, "C", 0, false, "", "", fnTimes('C', 6, oneMinute), {},
         {}, {}, 5},
        {"available since a minute", {}, {{'B', 5}, {'C', 5}}, "C", 0, false, "", "", fnTimes('C', 0, -oneMinute)},
        {"the empty category serves when nothing else does", fnFull(3), {{'E', 5}, {'C', 5}}, "E", 0, false, "C", "C+"},
        {"any category replaces the empty one", {}, {{'E', 5}, {'A', 5}}, "A"},
    };
    for (const SCase& c : kCases) {
        quotaengine::CQuotaEngineQuota saved(*m_pQuota, false);
        if (c.fnTree) c.fnTree(*this);
        CQuotaCategoryTable table;
        for (const auto& [cCategory, nCount] : c.arrEntries) table[Cat(cCategory)].nCount = nCount;
        // Runs after the counts are filled in, because it adds the available times to the records
        // that the entries have created.
        if (c.fnTable) c.fnTable(*this, table);
        std::map<CContactCategory, LONG> mapInUse;
        for (const auto& [cCategory, n] : c.mapInUse) mapInUse[Cat(cCategory)] = n;
        std::vector<CContactCategory> arrUnavailable;
        for (const char cCategory : c.arrUnavailable) arrUnavailable.push_back(Cat(cCategory));
        std::list<CContactCategory> lstReached;
        // What the caller already knows as reached goes in through the same list that the ranking
        // extends, so the expected text covers old and new entries.
        for (const char cCategory : c.lstReachedBefore) lstReached.push_back(Cat(cCategory));
        CQuotaImpact::Vector pending;
        pending.Set(m_r[2], c.pendingC);

        std::vector<CContactCategory> arrCategories;
        double dDistance = 0;
        // Starts opposite to the expected value, so that the ranking has to write it in each row.
        bool bFirst = !c.bFirstPriority;
        EXPECT_EQ(c.nResult, m_pQuota->GetNextBestCategories(arrCategories, dDistance, bFirst, table, arrUnavailable, lstReached,
                                                             pending.IsEmpty() ? nullptr : &pending, pending.IsEmpty() ? 0 : 1,
                                                             mapInUse.empty() ? nullptr : &mapInUse, false, c.nAgentId))
            << c.pszName;
        EXPECT_EQ(c.strExpected, Letters(arrCategories)) << c.pszName;
        EXPECT_EQ(c.bFirstPriority, bFirst) << c.pszName;
        EXPECT_EQ(c.strReached, Letters(lstReached)) << c.pszName;
        EXPECT_EQ(c.strCached, CachedReached()) << c.pszName;
        // The distance stays at DBL_MAX when nothing was found, and also when only the empty
        // category is returned, since that one has no tokens to measure. This is also why any
        // other category replaces it.
        if (c.strExpected.empty() || c.strExpected == "E") EXPECT_EQ(DBL_MAX, dDistance) << c.pszName;
        else EXPECT_NE(DBL_MAX, dDistance) << c.pszName;
        *m_pQuota = saved;
        // The saved tree was assigned back just before this; the reset makes the next row compute
        // its distances and total target from the restored numbers.
        m_pQuota->ResetTokenDistances();
    }
    EXPECT_EQ(0, g_nAsserts.load());
    EXPECT_TRUE(g_engineRequests.arrInvalid.empty());
}

// Three equal minimums of 30 make a total of 90, so all the distances are the same and the order
// of the result comes from the table alone.
TEST_F(QuotaNextBestTest, MapOrderIsTheCategoryOrder)
{
    BuildTree();
    R(3).SetMinimumTargetCount(30);
    CQuotaCategoryTable table = Table({{'A', 1}, {'B', 1}, {'C', 1}});
    std::vector<CContactCategory> arrMapOrder;
    for (const auto& entry : table) arrMapOrder.push_back(entry.first);
    const SRanked ranked = Rank(table);
    ASSERT_EQ(CQuotaQel::NEXT_BEST_OK, ranked.nResult);
    EXPECT_EQ(arrMapOrder, ranked.arrCategories);
    EXPECT_EQ("CBA", Letters(ranked.arrCategories)) << "equal lengths compare with their bytes in descending order";
    // One interview wants 30 * 1 / 90 of itself in the chosen response, so the difference is 1 -
    // 2/3, or 1/3.
    EXPECT_DOUBLE_EQ(1 - 2 * (30.0 / 90), ranked.dDistance);
}

// Each record keeps its impact for good, and its reached share together with the completed
// signature it was computed for. The share is computed again only when the quota's signature
// differs, so code that changes counts has to move the signature on, or rankings go on with the
// old share.
TEST_F(QuotaNextBestTest, CachedFieldsOfTheRecordsFollowTheCompletedSignature)
{
    BuildTree();
    CQuotaCategoryTable table = Table({{'B', 5}, {'C', 5}});
    const auto rank = [&] { return Letters(Rank(table).arrCategories); };
    CMemoryAppLog log(5);
    EXPECT_EQ("C", rank());
    // A reference into the table, so the checks further down see what the later rankings write
    // into the same record.
    const CQuotaCategoryData& dataC = table[Cat('C')];
    ASSERT_NE(nullptr, dataC.pImpact);
    const CQuotaImpact* pImpact = dataC.pImpact.get();
    EXPECT_EQ(m_pQuota->GetCompletedSignature(), dataC.nSignature);
    EXPECT_EQ(0, dataC.fracReached);
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories(31):  0x03 - Quota target 0.00% reached (first: no)"));

    // Filled behind the engine's back: the record keeps its share until the signature moves on.
    R(3).SetMaximumTargetCount(1);
    // Setting the count directly does not change the signature. The record's share of 0 still
    // looks current, and C is returned although it is full.
    R(3).SetCompletedCount(1);
    EXPECT_EQ("C", rank());
    EXPECT_EQ(pImpact, dataC.pImpact.get()) << "the impact is computed once per record";
    // Moves the signature on, so the next ranking finds the record out of date, computes a share
    // of 1 and drops C.
    m_pQuota->ResetQuotaReached();
    EXPECT_EQ("B", rank());
    EXPECT_EQ(1, dataC.fracReached);
    EXPECT_EQ(m_pQuota->GetCompletedSignature(), dataC.nSignature);
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories(31):  0x03 - Quota target 100.00% reached (first: no)"));
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories(31):  0x03 - Quota reached"));
    // B wants 30 * 1 / 100 = 0.3 because the root's count is still 0, which gives 1 - 2 * 0.3 =
    // 0.4.
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories[END]: dDistanceDifference = 0.4000000000, categories[1] = {0x02}\n"));
}

// The table is walked as C, B, A, so all sides of the rule show in one pass. C is taken first as
// an ordinary category with 0.2, B discards it because of its first priority, and A is passed
// over.
TEST_F(QuotaNextBestTest, TraceLinesOfTheFirstPriorityRule)
{
    BuildTree();
    R(2).SetPriority(kRankFirstPriority);
    CQuotaCategoryTable table = Table({{'A', 5}, {'B', 5}, {'C', 5}});
    CMemoryAppLog log(5);
    EXPECT_EQ(CQuotaQel::NEXT_BEST_OK, Rank(table).nResult);
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories(31):  0x02 - Has First priority reponse, reset category found"));
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories(31):  0x01 - Has no First priority reponse, ignored"));
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories(31):  0x03 - dDistanceDifference: 0.200000, dDistanceDifferenceMin: 0.200000"));
    // The minimum rises from 0.2 to 0.4, which is possible only because finding the first priority
    // threw away the earlier best along with its distance.
    EXPECT_EQ(1u, log.CountContaining(u"GetNextBestCategories(31):  0x02 - dDistanceDifference: 0.400000, dDistanceDifferenceMin: 0.400000"));

    // The trace is written at level 5; at level 4 the same ranking must leave the log empty.
    CMemoryAppLog quiet(4);
    Rank(table);
    EXPECT_TRUE(quiet.Lines().empty());
}

// One category of the wrong length spoils the whole call. B is valid and has contacts, yet it is
// not returned, and the bad category is reported once with the name of the calling method.
TEST_F(QuotaNextBestTest, InvalidCategoryAbandonsTheRanking)
{
    BuildTree();
    CQuotaCategoryTable table = Table({{'B', 5}, {'X', 5}});
    const SRanked ranked = Rank(table);
    EXPECT_EQ(CQuotaQel::NEXT_BEST_NONE_AVAILABLE, ranked.nResult);
    EXPECT_TRUE(ranked.arrCategories.empty());
    ASSERT_EQ(1u, g_engineRequests.arrInvalid.size());
    EXPECT_EQ(CString(u"CQuotaQel::GetNextBestCategories"), g_engineRequests.arrInvalid[0].strCaller);
    EXPECT_EQ(Cat('X'), g_engineRequests.arrInvalid[0].category);
    EXPECT_EQ(-1, g_engineRequests.arrInvalid[0].nInterviewId);
}

// The tree is left unbuilt on purpose, so the definition has length 0. Only the empty category is
// looked at; the one-byte category with its 5 contacts is passed over and does not turn the result
// into a success.
TEST_F(QuotaNextBestTest, WithoutCategoryDefinitionOnlyTheEmptyCategoryServes)
{
    ASSERT_EQ(0, m_pQuota->GetCategoryLength());
    const struct {
        const char* pszName;
        LONGLONG nEmpty;
        LONG nInUse;
        int nResult;
    } kCases[] = {{"available", 2, 0, CQuotaQel::NEXT_BEST_OK}, {"all in use", 2, 2, CQuotaQel::NEXT_BEST_NO_QUOTA},
                  {"none", 0, 0, CQuotaQel::NEXT_BEST_NO_QUOTA}};
    for (const auto& c : kCases) {
        CQuotaCategoryTable table;
        CContactCategory empty;
        empty.SetBytes(nullptr, 0);
        table[empty].nCount = c.nEmpty;
        CContactCategory other;
        other.SetBytes(std::vector<BYTE>{1});
        table[other].nCount = 5;
        // The map is passed in all the cases, with an entry of 0 where nothing is in use. Of the
        // empty category's contacts those in use are taken off: 2 - 0 leaves some, 2 - 2 leaves
        // none.
        const std::map<CContactCategory, LONG> mapInUse = {{empty, c.nInUse}};
        const SRanked ranked = Rank(table, 0, &mapInUse);
        EXPECT_EQ(c.nResult, ranked.nResult) << c.pszName;
        EXPECT_EQ(c.nResult == CQuotaQel::NEXT_BEST_OK ? std::vector<CContactCategory>{empty} : std::vector<CContactCategory>{},
                  ranked.arrCategories)
            << c.pszName;
        EXPECT_FALSE(ranked.bFirstPriority);
        EXPECT_EQ(DBL_MAX, ranked.dDistance);
    }
}

namespace {

// Adds nothing to the fixture; it gives the threaded test a suite name of its own, by which it can
// be selected or left out.
class QuotaNextBestThreads : public QuotaNextBestTest {};

}  // namespace

// Two threads rank the same table while a third keeps moving the signature on, so the records'
// shares are written again and again during the reads. No count changes, so the recomputed share
// is the same and all the rankings must return C.
TEST_F(QuotaNextBestThreads, TwoThreadsRankOneListWhileTheSignatureMovesOn)
{
    BuildTree();
    CQuotaCategoryTable table = Table({{'A', 5}, {'B', 5}, {'C', 5}});
    constexpr int kRounds = 200;
    // One vector for each ranking thread, so the threads share the table and the quota but not
    // their results.
    std::vector<std::string> arrResults[2];
    std::vector<std::thread> arrThreads;
    for (auto& arrResult : arrResults)
        arrThreads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) arrResult.push_back(Letters(Rank(table).arrCategories));
        });
    // Each reset moves the signature on, so the records' cached shares are written again meanwhile.
    arrThreads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) m_pQuota->ResetQuotaReached();
    });
    // All threads must have ended before the results are read, and before the locals they hold by
    // reference go out of scope.
    for (std::thread& thread : arrThreads) thread.join();
    for (const auto& arrResult : arrResults) EXPECT_EQ(std::vector<std::string>(kRounds, "C"), arrResult);
    EXPECT_EQ(0, table[Cat('C')].fracReached);
}
