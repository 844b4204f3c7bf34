// The run-time quota: a new quota's values, what copies and assignments carry (never the caches), the
// life of cached impacts, counted lists and changed tokens, the available-count reset, completed-check
// windows on the test clock, broker look-ups and the category definition rebuilt from the tree.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/quota/quotaqel.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tests/questionnairedouble.h"
#include "model/tests/quotaenginefixture.h"
#include "platform/timeutil.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "testsupport/utf8.h"

namespace {

// The run-time quota with its containers in reach of the tests.
class CQuotaQelProbe : public CQuotaQel {
public:
    using CQuotaQel::CQuotaQel;
    using CQuotaQel::m_bRuntimeValuesRead;
    using CQuotaQel::m_mapCategoryQuotaFull;
    using CQuotaQel::m_mapImpacts;
    using CQuotaQel::m_mapQuotaLockAcks;
    using CQuotaQel::m_mapQuotaSubscribers;
    using CQuotaQel::m_mapRunningInterviewsCati;
    using CQuotaQel::m_mapRunningInterviewsWeb;
    using CQuotaQel::m_mapRunningWebInterviewsAddPending;
    using CQuotaQel::m_mapTokenDistance;
    using CQuotaQel::m_mapUpdatedRunningInterviewsCati;
    using CQuotaQel::m_mapUpdatedRunningInterviewsWeb;
    using CQuotaQel::m_mapUpdatedTokens;
    using CQuotaQel::m_nCompletedSignature;
    using CQuotaQel::m_nNextCompletedCheckTick;
    using CQuotaQel::m_nQuotaLockRequestId;
    using CQuotaQel::m_nQuotaLockSource;
    using CQuotaQel::m_nQuotaLockState;
    using CQuotaQel::m_nTotalTarget;
    using CQuotaQel::m_setCountedLists;
    using CQuotaQel::m_setRemovedRunningInterviewsCati;
    using CQuotaQel::m_setRemovedRunningInterviewsWeb;

    // Passes both arguments on to CQuotaQel, where the flag decides whether the lock state goes
    // along. The result is a probe again, so a test can look into the copy's containers.
    CQuotaQelProbe(const CQuotaQelProbe& other, bool bCopyQuotaLock) : CQuotaQel(other, bCopyQuotaLock) {}
};

// Sets the raw bytes directly, so tests get distinct map keys without a category definition: {1}
// and {2} are two different categories.
CContactCategory QuotaCategory(std::initializer_list<BYTE> bytes)
{
    CContactCategory category;
    category.SetBytes(std::vector<BYTE>(bytes));
    return category;
}

// The GUIDs differ just in their last byte, so QuotaGuid(1) and QuotaGuid(2) are distinct keys,
// while a 0 would give GUID_NULL itself.
GUID QuotaGuid(BYTE b)
{
    GUID guid = GUID_NULL;
    guid.Data4[7] = b;
    return guid;
}

// A quota with every cache and every carried container filled.
void FillQuota(CQuotaQelProbe& quota)
{
    // The values here must differ from those of a new quota, otherwise a test could not tell a
    // copied value from a default one. A new value added to the class needs a line here and a
    // check in the copy and assignment tests.
    quota.m_mapImpacts[QuotaCategory({1})] = std::make_shared<CQuotaImpact>();
    quota.m_mapCategoryQuotaFull[QuotaCategory({1})] = true;
    quota.m_mapTokenDistance[3] = CQuotaQel::TokenDifference{5, 2};
    quota.m_nTotalTarget = 80;
    quota.m_mapUpdatedTokens[3] = true;
    quota.m_mapRunningWebInterviewsAddPending[QuotaGuid(9)] = false;
    quota.m_mapQuotaLockAcks[4] = true;
    quota.m_mapQuotaSubscribers[4] = true;
    // Call 70 at key {2, 17} is also the key of the updated map on the next line, while 71 stands
    // for a call already removed. The aggregate order is call id, original category, current
    // category, interview and the last-result flag.
    quota.m_mapRunningInterviewsCati[{2, 17}] = CQuotaQel::RunningCatiInterview{70, QuotaCategory({1}), QuotaCategory({2}), QuotaGuid(1), true};
    quota.m_mapUpdatedRunningInterviewsCati[70] = QuotaCategory({2});
    quota.m_setRemovedRunningInterviewsCati.insert(71);
    quota.m_mapRunningInterviewsWeb[QuotaGuid(2)] = {CContactCategory(), QuotaCategory({3})};
    quota.m_mapUpdatedRunningInterviewsWeb[QuotaGuid(2)] = QuotaCategory({3});
    quota.m_setRemovedRunningInterviewsWeb.insert(QuotaGuid(5));
    quota.m_setCountedLists = {2, 6};
    // A new quota has 0, -1 and -1 in these three, so 2, 4 and 12 show at once whether the lock
    // was carried over.
    quota.m_nQuotaLockState = 2;
    quota.m_nQuotaLockSource = 4;
    quota.m_nQuotaLockRequestId = 12;
    quota.m_nCompletedSignature = 7;
    quota.m_nNextCompletedCheckTick = 123456;
    quota.m_bRuntimeValuesRead = true;
    quota.SetTreeLoaded(true);
    quota.SetAvailableCountsValid(true);
    quota.SetUpdatePending(true);
    quota.SetMinimumTarget(50);
}

// The total target counts as a cache here, and its empty state is a marker value, not 0. The copy
// constructor keeps that target, so the copy test checks the three maps on its own instead of
// calling this.
void ExpectCachesEmpty(const CQuotaQelProbe& quota, const char* pszWhat)
{
    EXPECT_TRUE(quota.m_mapImpacts.empty()) << pszWhat;
    EXPECT_TRUE(quota.m_mapCategoryQuotaFull.empty()) << pszWhat;
    EXPECT_TRUE(quota.m_mapTokenDistance.empty()) << pszWhat;
    EXPECT_EQ(CQuotaQel::TOTAL_TARGET_UNKNOWN, quota.m_nTotalTarget) << pszWhat;
}

// Survey states that record the quota engine's requests.
struct SSurveyRequests {
    std::vector<DWORD> arrCompletedChecks;
};
// Global because the states come from a plain factory function that is given just the survey id
// and so has no way to reach the fixture. SetUp replaces it with a fresh value before each test.
SSurveyRequests g_surveyRequests;

// Stands in for the real survey state: a completed check is noted by its delay and never carried
// out, so tests can compare the list of delays with what they expect.
class CQuotaTestSurveyState : public CSurveyTaskSharedState {
public:
    explicit CQuotaTestSurveyState(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}
    void SetWebSurvey(bool) override {}
    bool IsWebSurvey() const override { return false; }
    void PostCompletedCheck(DWORD dwDelayMs) override { g_surveyRequests.arrCompletedChecks.push_back(dwDelayMs); }
};

std::shared_ptr<CSurveyTaskSharedState> MakeQuotaTestSurveyState(LONG nTaskId)
{
    return std::make_shared<CQuotaTestSurveyState>(nTaskId);
}

// Holds the set-up that the tests share. It swaps in the recording survey states, and it empties
// the static registries afterwards, because surveys, agents and skills added by one test would
// otherwise still be there for the next.
class QuotaQelTest : public CAssertCounter {
protected:
    static constexpr LONG kSurveyId = 21;

    void SetUp() override
    {
        CAssertCounter::SetUp();
        g_surveyRequests = SSurveyRequests();
        // Set before the test body runs, so that surveys added there can get recording states.
        CSurveyTask::SetStateFactory(&MakeQuotaTestSurveyState);
    }
    void TearDown() override
    {
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CAgent::EraseAll();
        CSkill::EraseAll();
        // Takes the test factory out again, so that later fixtures in the same program do not get
        // states that swallow their requests.
        CSurveyTask::SetStateFactory(nullptr);
        CAssertCounter::TearDown();
    }
    static std::shared_ptr<const CSurveyTask> AddSurvey(LONG nId = kSurveyId)
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(u"Quota survey");
        // EXPECT_TRUE rather than ASSERT_TRUE, since a fatal gtest assertion needs a function
        // returning void. A failed Add therefore does not stop the helper, and the look-up below
        // still runs.
        EXPECT_TRUE(CSurveyTask::Add(pSurvey, true));
        return CSurveyTask::GetObject(nId);
    }
    // The agent's name contains its id, so agents sharing a broker still have different names. A
    // failed assertion leaves just this helper, and the calling test goes on.
    static void AddBroker(LONG nId, const CString& strBroker)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        CString strName;
        strName.Format(u"Broker agent %ld", nId);
        pAgent->SetName(strName);
        pAgent->SetBroker(strBroker);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
};

}  // namespace

TEST_F(QuotaQelTest, ANewQuotaHasNothingComputedAndNoLock)
{
    const CQuotaQelProbe quota(kSurveyId);
    EXPECT_EQ(kSurveyId, quota.GetSurveyId());
    ExpectCachesEmpty(quota, "new");
    EXPECT_FALSE(quota.IsTreeLoaded());
    EXPECT_FALSE(quota.IsAvailableCountsValid());
    EXPECT_FALSE(quota.IsUpdatePending());
    EXPECT_FALSE(quota.IsRuntimeValuesRead());
    EXPECT_EQ(0, quota.GetCompletedSignature());
    // A tick of 0 means that no window is open, so the first request for a completed check goes
    // through.
    EXPECT_EQ(0u, quota.m_nNextCompletedCheckTick.load());
    EXPECT_EQ(0, quota.m_nQuotaLockState);
    EXPECT_EQ(-1, quota.m_nQuotaLockSource);
    EXPECT_EQ(-1, quota.m_nQuotaLockRequestId);
    EXPECT_TRUE(quota.m_mapUpdatedTokens.empty());
    EXPECT_TRUE(quota.m_mapRunningInterviewsCati.empty());
    EXPECT_TRUE(quota.m_mapRunningInterviewsWeb.empty());
    EXPECT_TRUE(quota.m_setCountedLists.empty());
    EXPECT_TRUE(quota.m_mapQuotaSubscribers.empty());
    EXPECT_EQ(0, quota.GetVersion());
    EXPECT_EQ(nullptr, quota.GetSurveyTask()) << "no survey has the id";
}

TEST_F(QuotaQelTest, CopiesCarryRunningInterviewsAndCountedListsButNoCaches)
{
    CQuotaQelProbe source(kSurveyId);
    FillQuota(source);
    // Both passes use the same source. The flag may change just the three lock values at the end
    // of the loop; the other expectations hold either way.
    for (const bool bCopyLock : {false, true}) {
        const CQuotaQelProbe copy(source, bCopyLock);
        const char* pszWhat = bCopyLock ? "copy with the lock" : "copy without the lock";
        EXPECT_TRUE(copy.m_mapImpacts.empty()) << pszWhat;
        EXPECT_TRUE(copy.m_mapCategoryQuotaFull.empty()) << pszWhat;
        EXPECT_TRUE(copy.m_mapTokenDistance.empty()) << pszWhat;
        EXPECT_EQ(80, copy.m_nTotalTarget) << pszWhat << ": the total target is copied";
        // Updated tokens, pending web additions and lock acknowledgements start empty in the copy,
        // even when the lock itself is copied. The subscribers, in contrast, go along.
        EXPECT_TRUE(copy.m_mapUpdatedTokens.empty()) << pszWhat;
        EXPECT_TRUE(copy.m_mapRunningWebInterviewsAddPending.empty()) << pszWhat;
        EXPECT_TRUE(copy.m_mapQuotaLockAcks.empty()) << pszWhat;
        EXPECT_EQ(source.m_mapQuotaSubscribers, copy.m_mapQuotaSubscribers) << pszWhat;
        ASSERT_EQ(1u, copy.m_mapRunningInterviewsCati.size()) << pszWhat;
        const CQuotaQel::RunningCatiInterview& cati = copy.m_mapRunningInterviewsCati.at({2, 17});
        EXPECT_EQ(70, cati.nCallId);
        EXPECT_EQ(QuotaCategory({1}), cati.catOriginal);
        EXPECT_EQ(QuotaCategory({2}), cati.catCurrent);
        EXPECT_TRUE(cati.guidInterview == QuotaGuid(1));
        EXPECT_TRUE(cati.bLastResultZero);
        EXPECT_EQ(1u, copy.m_mapUpdatedRunningInterviewsCati.size()) << pszWhat;
        EXPECT_EQ(std::set<int>{71}, copy.m_setRemovedRunningInterviewsCati) << pszWhat;
        EXPECT_EQ(1u, copy.m_mapRunningInterviewsWeb.size()) << pszWhat;
        EXPECT_EQ(1u, copy.m_mapUpdatedRunningInterviewsWeb.size()) << pszWhat;
        EXPECT_EQ(1u, copy.m_setRemovedRunningInterviewsWeb.size()) << pszWhat;
        EXPECT_EQ((std::set<LONG>{2, 6}), copy.m_setCountedLists) << pszWhat;
        EXPECT_EQ(7, copy.GetCompletedSignature()) << pszWhat;
        // With the tick carried over, a window opened on the source is still open on the copy, so
        // replacing a quota by its copy does not let a second check through early.
        EXPECT_EQ(123456u, copy.m_nNextCompletedCheckTick.load()) << pszWhat;
        EXPECT_TRUE(copy.IsTreeLoaded() && copy.IsAvailableCountsValid() && copy.IsUpdatePending()) << pszWhat;
        EXPECT_FALSE(copy.IsRuntimeValuesRead()) << pszWhat << ": read again for the copy";
        EXPECT_EQ(50, copy.GetMinimumTarget()) << pszWhat << ": the tree";
        // Without the lock the copy has the values of a new quota, 0, -1 and -1, and not those of
        // its source.
        EXPECT_EQ(bCopyLock ? 2 : 0, copy.m_nQuotaLockState) << pszWhat;
        EXPECT_EQ(bCopyLock ? 4 : -1, copy.m_nQuotaLockSource) << pszWhat;
        EXPECT_EQ(bCopyLock ? 12 : -1, copy.m_nQuotaLockRequestId) << pszWhat;
    }
}

TEST_F(QuotaQelTest, AssignmentsEmptyTheCachesAndKeepWhatTheyDoNotCopy)
{
    CQuotaQelProbe source(kSurveyId);
    FillQuota(source);

    // Another survey id, 22 against 21, makes it visible that the assignment takes the id over.
    CQuotaQelProbe target(kSurveyId + 1);
    FillQuota(target);
    // The target is made to differ from the source in both directions: its counted list 9 has to
    // give way to 2 and 6, while its lock source 8 and its empty interview map have to survive.
    target.m_setCountedLists = {9};
    target.m_nQuotaLockSource = 8;
    target.m_mapRunningInterviewsCati.clear();
    // The cast selects the assignment of CQuotaQel. The probe's own implicit assignment operator
    // hides the base class overloads, which matters for the assignment from a plain CQuota further
    // down.
    static_cast<CQuotaQel&>(target) = source;
    ExpectCachesEmpty(target, "assigned from a run-time quota");
    EXPECT_EQ(kSurveyId, target.GetSurveyId());
    EXPECT_EQ((std::set<LONG>{2, 6}), target.m_setCountedLists);
    EXPECT_EQ(8, target.m_nQuotaLockSource) << "the quota lock keeps its state";
    EXPECT_TRUE(target.m_mapRunningInterviewsCati.empty()) << "running interviews keep theirs";
    EXPECT_TRUE(target.IsRuntimeValuesRead());
    EXPECT_EQ(50, target.GetMinimumTarget());

    CQuota plain;
    plain.SetMinimumTarget(90);
    CQuotaQelProbe fromPlain(kSurveyId);
    FillQuota(fromPlain);
    static_cast<CQuotaQel&>(fromPlain) = plain;
    ExpectCachesEmpty(fromPlain, "assigned from a plain tree");
    // FillQuota had set both flags, so false here comes from the assignment: a plain tree brings
    // no loaded state and no valid available counts.
    EXPECT_FALSE(fromPlain.IsTreeLoaded());
    EXPECT_FALSE(fromPlain.IsAvailableCountsValid());
    EXPECT_EQ(90, fromPlain.GetMinimumTarget());
    // A plain tree has no counted lists or running interviews to give, so the target keeps the
    // ones it had.
    EXPECT_EQ((std::set<LONG>{2, 6}), fromPlain.m_setCountedLists);
    EXPECT_EQ(1u, fromPlain.m_mapRunningInterviewsCati.size());

    // The same object stands on both sides. A minimum target still at 90 shows that the tree is
    // not emptied before it is read.
    CQuotaQel& self = fromPlain;
    self = static_cast<const CQuotaQel&>(fromPlain);
    EXPECT_EQ(90, fromPlain.GetMinimumTarget()) << "self-assignment changes nothing";
}

TEST_F(QuotaQelTest, CachedImpactsLiveAsLongAsTheirLastHolder)
{
    // Weak pointers watch the impacts without keeping them alive, so expired() tells exactly when
    // the last owner has let go.
    std::weak_ptr<const CQuotaImpact> wpDropped, wpHeld;
    std::shared_ptr<const CQuotaImpact> pHeld;
    {
        CQuotaQelProbe quota(kSurveyId);
        auto pDropped = std::make_shared<CQuotaImpact>();
        auto pKept = std::make_shared<CQuotaImpact>();
        pKept->m_VisibleValue.Set(4, CFraction(1, 2));
        wpDropped = pDropped;
        wpHeld = pKept;
        // Moving the pointers in leaves the cache as the sole owner. A copy would keep the impact
        // alive through the local variable, and the check for expiry after clearing would fail.
        quota.m_mapImpacts[QuotaCategory({1})] = std::move(pDropped);
        quota.m_mapImpacts[QuotaCategory({2})] = std::move(pKept);
        // A null entry can stand in the map too, and clearing has to cope with it.
        quota.m_mapImpacts[QuotaCategory({3})] = nullptr;
        pHeld = quota.m_mapImpacts[QuotaCategory({2})];
        quota.ClearImpactCache(true);
        EXPECT_TRUE(quota.m_mapImpacts.empty());
        EXPECT_TRUE(wpDropped.expired()) << "the cache's own impact goes at once";
        EXPECT_EQ(CFraction(1, 2), pHeld->m_VisibleValue.Get(4)) << "a reader keeps its impact";

        // This entry is still cached when the block ends, so it tests the destructor rather than
        // ClearImpactCache.
        quota.m_mapImpacts[QuotaCategory({4})] = std::make_shared<CQuotaImpact>();
        wpDropped = quota.m_mapImpacts[QuotaCategory({4})];
    }
    EXPECT_TRUE(wpDropped.expired()) << "destruction drops every cached impact";
    EXPECT_FALSE(wpHeld.expired());
    // The quota is gone by now and pHeld is the last owner, so the impact ends with this reset.
    pHeld.reset();
    EXPECT_TRUE(wpHeld.expired());
}

TEST_F(QuotaQelTest, CategoryLengthMatchesTheDefinitionOnlyForAValue)
{
    const CQuotaQel quota(kSurveyId);
    CContactCategory noValue;
    EXPECT_FALSE(quota.IsCategoryLengthValid(noValue)) << "no value, empty definition";
    CContactCategory empty;
    // Setting zero bytes gives a category that has a value of length 0. That matches the empty
    // definition of a new quota, whereas a category never set is refused although it has no bytes
    // either.
    empty.SetBytes(nullptr, 0);
    EXPECT_TRUE(quota.IsCategoryLengthValid(empty));
    EXPECT_FALSE(quota.IsCategoryLengthValid(QuotaCategory({1})));
}

TEST_F(QuotaQelTest, CountedListsAndChangedTokens)
{
    CQuotaQelProbe quota(kSurveyId);
    // Each row gives a call, the whole set expected after it and the number of asserts it raises.
    // The steps build on one another, so their order matters: adding 4 twice or removing the
    // absent 9 changes nothing, 0 and -2 assert and leave the set alone, and -1 with false empties
    // it.
    const struct {
        LONG nListId;
        bool bCounted;
        std::set<LONG> expected;
        int nAsserts;
    } kSteps[] = {
        {4, true, {4}, 0},      {7, true, {4, 7}, 0}, {4, true, {4, 7}, 0},  {4, false, {7}, 0}, {9, false, {7}, 0},
        {0, true, {7}, 1},      {-2, false, {7}, 1},  {-1, false, {}, 0},    {3, true, {3}, 0},
    };
    for (const auto& step : kSteps) {
        g_nAsserts = 0;
        quota.SetListCounted(step.nListId, step.bCounted);
        EXPECT_EQ(step.expected, quota.m_setCountedLists) << step.nListId << " " << step.bCounted;
        EXPECT_EQ(step.nAsserts, g_nAsserts) << step.nListId;
        for (const LONG nId : step.expected) EXPECT_TRUE(quota.IsListCounted(nId));
    }
    // List 7 went with the -1 step, and the last step brought back just list 3.
    EXPECT_FALSE(quota.IsListCounted(7));

    g_nAsserts = 0;
    // Token 0 is valid, as it is the root of the quota. Setting 12 twice leaves one entry, and the
    // negative token is refused with the single assert counted below.
    quota.SetTokenUpdated(0);
    quota.SetTokenUpdated(12);
    quota.SetTokenUpdated(12);
    quota.SetTokenUpdated(-3);
    EXPECT_EQ(1, g_nAsserts);
    EXPECT_EQ((std::map<int, bool>{{0, true}, {12, true}}), quota.m_mapUpdatedTokens);
}

TEST_F(QuotaQelTest, TheAvailableResetZeroesEveryResponseAndMarksItsToken)
{
    CQuotaQelProbe quota(kSurveyId);
    // Builds a tree with a response at three depths: a group, a response inside it, and a response
    // of a question nested under that one. A reset that stopped at the first level would miss the
    // last two.
    const int nQuestion = quota.AddQuestion(0, std::make_unique<CQuotaQuestion>());
    const int nGroup = quota.AddResponse(nQuestion, std::make_unique<CQuotaResponseGroup>(), false);
    const int nInGroup = quota.AddResponse(nGroup, std::make_unique<CQuotaResponse>(), false);
    const int nNested = quota.AddQuestion(nInGroup, std::make_unique<CQuotaQuestion>());
    const int nDeep = quota.AddResponse(nNested, std::make_unique<CQuotaResponse>(), false);
    // The tokens of the two questions are left out on purpose: the reset marks the root and the
    // responses, not the questions between them.
    const std::vector<int> arrResponses = {nGroup, nInGroup, nDeep};
    // Three available counts that must become 0, and a completed and a running count that must
    // stay at 4 and 1.
    auto fill = [&](CQuotaLine& line) {
        line.SetAvailableCount(5);
        line.SetAvailableForTelephonyCount(3);
        line.SetAvailableForWebCount(2);
        line.SetCompletedCount(4);
        line.SetRunningCount(1);
    };
    // The quota is itself a line, the root with token 0, and has counts like the responses below
    // it.
    fill(quota);
    for (const int nToken : arrResponses) fill(*quota.FindResponse(nToken));
    quota.SetListCounted(6, true);
    quota.SetAvailableCountsValid(true);

    // The reset writes its log line at level 5 but not at level 4.
    for (const SHORT nLevel : {4, 5}) {
        CMemoryAppLog log(nLevel);
        // Cleared before each pass, so the marks checked at the end come from the second reset. By
        // then the counts were already 0, which shows that tokens are marked whether or not a
        // count changed.
        quota.m_mapUpdatedTokens.clear();
        quota.ResetAvailableCounts();
        EXPECT_EQ(nLevel > 4 ? 1u : 0u, log.CountContaining(u"ResetAvailableCounts(21)")) << nLevel;
    }
    EXPECT_FALSE(quota.IsAvailableCountsValid());
    EXPECT_TRUE(quota.m_setCountedLists.empty());
    std::vector<const CQuotaLine*> arrLines = {&quota};
    for (const int nToken : arrResponses) arrLines.push_back(quota.FindResponse(nToken));
    for (const CQuotaLine* pLine : arrLines) {
        EXPECT_EQ(0, pLine->GetAvailableCount());
        EXPECT_EQ(0, pLine->GetAvailableForTelephonyCount());
        EXPECT_EQ(0, pLine->GetAvailableForWebCount());
        EXPECT_EQ(4, pLine->GetCompletedCount()) << "other counts stay";
        EXPECT_EQ(1, pLine->GetRunningCount());
    }
    EXPECT_EQ((std::map<int, bool>{{0, true}, {nGroup, true}, {nInGroup, true}, {nDeep, true}}), quota.m_mapUpdatedTokens);

    CQuotaQelProbe bare(kSurveyId);
    bare.ResetAvailableCounts();
    EXPECT_EQ((std::map<int, bool>{{0, true}}), bare.m_mapUpdatedTokens) << "a quota without questions: the root only";
}

TEST_F(QuotaQelTest, TheImpactCacheTellsNoListForAQuotaThatIsNotTheSurveys)
{
    const auto pSurvey = AddSurvey();
    auto pCurrent = std::make_shared<CQuotaQelProbe>(kSurveyId);
    pSurvey->SetQuota(pCurrent);
    // Same survey id, but the survey holds pCurrent. Clearing this one still has to empty its own
    // cache, and without an assert.
    CQuotaQelProbe other(kSurveyId);
    other.m_mapImpacts[QuotaCategory({1})] = std::make_shared<CQuotaImpact>();
    other.ClearImpactCache(true);
    EXPECT_TRUE(other.m_mapImpacts.empty());
    pCurrent->ClearImpactCache(true);  // an empty cache of the current quota: only the notice, to no list
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(QuotaQelTest, CompletedChecksAreRequestedOncePerWindowAtEveryClockPhase)
{
    // The returned pointer is not needed: the quota finds the survey by its id when it posts a
    // check.
    AddSurvey();
    struct SRequest {
        DWORD dwAfterMs;  // since the previous request
        bool bUrgent;
    };
    // A plain request posts a delay of 10000 ms and an urgent one 1000 ms, and each opens a window
    // of that length. Requests inside the window are dropped, its last millisecond included: after
    // a plain request at 0, one at 10000 posts nothing and one at 10001 posts again. An urgent
    // request does not shorten a window that is already open.
    const struct {
        const char* pszName;
        std::vector<SRequest> arrRequests;
        std::vector<DWORD> arrExpected;
    } kCases[] = {
        {"two requests 5 s apart", {{0, false}, {5000, false}}, {10000}},
        {"a request 11 s after another", {{0, false}, {11000, false}}, {10000, 10000}},
        {"urgent right after a plain request", {{0, false}, {1, true}}, {10000}},
        {"urgent first, then plain within its second", {{0, true}, {999, false}}, {1000}},
        {"plain after an urgent window", {{0, true}, {1001, false}}, {1000, 10000}},
        {"at the window's end exactly", {{0, false}, {10000, false}}, {10000}},
        {"one past the window's end", {{0, false}, {10001, false}}, {10000, 10000}},
    };
    // The same cases run from different clock readings, so a window rounded to whole seconds or
    // tied to the absolute tick would fail at some phase.
    for (const DWORD dwPhase : {0u, 1u, 499u, 999u, 4321u}) {
        for (const auto& c : kCases) {
            CTestClock clock;
            clock.Advance(dwPhase);
            // A fresh quota for each case, since a window left open by the previous one would
            // swallow the first request.
            CQuotaQelProbe quota(kSurveyId);
            g_surveyRequests.arrCompletedChecks.clear();
            for (const SRequest& request : c.arrRequests) {
                clock.Advance(request.dwAfterMs);
                quota.RequestCompletedCheck(request.bUrgent);
            }
            EXPECT_EQ(c.arrExpected, g_surveyRequests.arrCompletedChecks) << c.pszName << " at phase " << dwPhase;
        }
    }
    // Without a survey task the window still opens, and nothing is posted.
    CTestClock clock;
    // Survey 26 was never added, so there is no survey state to post to.
    CQuotaQelProbe orphan(kSurveyId + 5);
    g_surveyRequests.arrCompletedChecks.clear();
    orphan.RequestCompletedCheck(false);
    EXPECT_GT(orphan.m_nNextCompletedCheckTick.load(), 0u);
    EXPECT_TRUE(g_surveyRequests.arrCompletedChecks.empty());
}

TEST_F(QuotaQelTest, BrokersAreFoundByNameInAllocationOrder)
{
    AddBroker(3, u"North");
    AddBroker(5, u"north");
    AddBroker(8, u"");
    AddBroker(9, u"South");
    CQuotaQel quota(kSurveyId);
    // Allocations are set for five agents. Agent 8 has an empty broker name, and 4 is no
    // registered agent, so the look-ups must pass over both.
    for (const LONG nId : {9, 3, 5, 8, 4}) quota.SetAllocationForWebAgent(nId, std::make_shared<CQuotaAllocation>());

    // Case is ignored, so NORTH matches agents 3 and 5, and the first of them wins. An empty name
    // finds nobody, although agent 8 has exactly that broker name.
    const struct {
        const char16_t* pszBroker;
        LONG nExpected;
    } kCases[] = {{u"NORTH", 3}, {u"north", 3}, {u"South", 9}, {u"East", -1}, {u"", -1}};
    for (const auto& c : kCases) EXPECT_EQ(c.nExpected, quota.FindWebAllocationAgent(c.pszBroker)) << testsupport::U8(c.pszBroker);

    // The map is added to, not replaced: the old name of agent 9 is overwritten, while agent 1,
    // which has no allocation, keeps its entry.
    std::map<LONG, CString> mapBrokers = {{9, u"stale"}, {1, u"kept"}};
    quota.GetWebAllocationBrokers(mapBrokers);
    EXPECT_EQ((std::map<LONG, CString>{{1, u"kept"}, {3, u"North"}, {5, u"north"}, {9, u"South"}}), mapBrokers)
        << "agent 4 has no agent, agent 8 no broker name";
}

TEST_F(QuotaQelTest, TheDefinitionIsRebuiltFromTheTreeAndTheLiveSkillRequirements)
{
    // The flag differs for the two skills. Question 17 needs skill 7 and enters the definition,
    // while question 18 needs skill 8 and stays out.
    quotaengine::AddSkill(7, false);
    quotaengine::AddSkill(8, true);
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(kSurveyId);
    pSurvey->SetName(u"Quota survey");
    CSurveySkillMinimumArray arrRequirements;
    arrRequirements.emplace_back(17, 1);
    arrRequirements.back().GetSkillMinimums()[7] = CSurveySkillMinimum::SkillMinimum(7, 1);
    arrRequirements.emplace_back(18, 1);
    arrRequirements.back().GetSkillMinimums()[8] = CSurveySkillMinimum::SkillMinimum(8, 1);
    // Two requirements for question 17 must still give one code in the definition, not two.
    arrRequirements.emplace_back(17, 2);  // the same question again
    arrRequirements.back().GetSkillMinimums()[7] = CSurveySkillMinimum::SkillMinimum(7, 2);
    pSurvey->SetSkillMinimums(arrRequirements);
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    auto pQuestionnaire = std::make_shared<questionnairedouble::CTestQuestionnaire>();
    pQuestionnaire->Numeric(5);
    pQuestionnaire->Single(17, questionnairedouble::CTestQuestionnaire::Codes(3));
    pQuestionnaire->Single(18, questionnairedouble::CTestQuestionnaire::Codes(3));
    CSurveyTask::GetObject(kSurveyId)->GetSurveyState()->SetQuestionnaire(pQuestionnaire);

    CQuotaQel quota(kSurveyId);
    // A reference to the quota's own definition, so updating it is what moves quota.GetVersion().
    CQuotaCategoryDefinition& definition = quota.GetCategoryDefinition();
    auto codes = [&] {
        std::vector<LONG> arrCodes;
        definition.GetQuestionCodes(arrCodes);
        return arrCodes;
    };
    // Both flags start at the opposite of the expected result, which shows that UpdateFromQuota
    // writes each of them and does not just set the ones that are true.
    bool bDefinitionChanged = false, bRangesChanged = true;
    ASSERT_TRUE(definition.UpdateFromQuota(quota, bDefinitionChanged, bRangesChanged));
    EXPECT_EQ(std::vector<LONG>{17}, codes()) << "a quota without questions, one live skill requirement";
    EXPECT_TRUE(bDefinitionChanged);
    EXPECT_FALSE(bRangesChanged);
    EXPECT_EQ(1, quota.GetVersion());

    ASSERT_TRUE(definition.UpdateFromQuota(quota, bDefinitionChanged, bRangesChanged));
    EXPECT_FALSE(bDefinitionChanged);
    EXPECT_FALSE(bRangesChanged);
    EXPECT_EQ(1, quota.GetVersion()) << "nothing changed";

    auto pNumeric = std::make_unique<CQuotaQuestion>();
    pNumeric->SetCodeQuestion(5);
    pNumeric->SetQuestionType(QUOTA_QUESTION_TYPE_NUMERIC);
    const int nNumeric = quota.AddQuestion(0, std::move(pNumeric));
    // The two ranges share the edge 30 and must come back as two entries, neither merged nor
    // changed.
    for (const auto& [dLow, dHigh] : {std::pair{18.0, 30.0}, std::pair{30.0, 65.0}}) {
        auto pRange = std::make_unique<CQuotaResponseNumeric>();
        pRange->SetRangeMin(dLow);
        pRange->SetRangeMax(dHigh);
        quota.AddResponse(nNumeric, std::move(pRange), false);
    }
    ASSERT_TRUE(definition.UpdateFromQuota(quota, bDefinitionChanged, bRangesChanged));
    EXPECT_EQ((std::vector<LONG>{5, 17}), codes());
    EXPECT_TRUE(bDefinitionChanged);
    EXPECT_TRUE(bRangesChanged);
    // Definition and ranges changed in the same update, yet the version rises by one step, from 1
    // to 2.
    EXPECT_EQ(2, quota.GetVersion());
    EXPECT_EQ((CContactCategoryDefinition::CRanges{{18, 30}, {30, 65}}), definition.GetNumericRanges(5));

    const CQuotaQel copy(quota, false);
    EXPECT_EQ(2, copy.GetVersion()) << "a copy has the same definition";

    // Survey 24 does not exist, so the update fails with one assert and leaves the version at 0.
    CQuotaQel orphan(kSurveyId + 3);
    g_nAsserts = 0;
    EXPECT_FALSE(orphan.GetCategoryDefinition().UpdateFromQuota(orphan, bDefinitionChanged, bRangesChanged));
    EXPECT_EQ(1, g_nAsserts) << "no survey task";
    EXPECT_EQ(0, orphan.GetVersion());
}
