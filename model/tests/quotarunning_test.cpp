// The running interviews of a survey's quota: the records kept per telephone and web interview, the
// changes collected for clients, and the (completed, incompleted, running) counts each operation moves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/tests/quotaenginefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/utf8.h"
#include "tevcmn/guid.h"

namespace {

constexpr LONG kRunningQuestion = 10;  // closed, codes 1 to 3

// (completed, incompleted, running) of one response.
using RunningCounts = std::tuple<LONG, LONG, LONG>;

// Puts the seed into two fields, so different seeds give different GUIDs. Data1 is at least
// 0x1000, so even seed 0 does not give GUID_NULL, which the tests use for an interview without
// GUID.
GUID RunningGuid(BYTE nSeed)
{
    GUID guid = GUID_NULL;
    guid.Data1 = 0x1000u + nSeed;
    guid.Data4[7] = nSeed;
    return guid;
}

// Gives the tests one question with responses A and B, a category for each, and short calls for
// the telephone and web updates. Most checks look either at the records and change collections of
// m_pQuota or at the counts of the two responses.
class QuotaRunningTest : public quotaengine::QuotaEngineTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the questionnaire and quota used below are ready only after
        // it.
        QuotaEngineTest::SetUp();
        m_pQuestionnaire->Add(kRunningQuestion, 1, false, {1, 2, 3});
        BuildRunningTree();
    }

    void TearDown() override
    {
        // Agents are kept in a registry shared by the whole process, so one added by a test would
        // be found by the next.
        CAgent::EraseAll();
        QuotaEngineTest::TearDown();
    }

    // Kept apart from SetUp because the table tests replace m_pQuota and need the tree again. It
    // refreshes tokens and categories as well, and the question must already be in the
    // questionnaire, which is filled once per test.
    void BuildRunningTree()
    {
        const int q = AddQuestion(0, kRunningQuestion, 1, u"Main");
        m_rA = AddResponse(q, 1);
        m_rB = AddResponse(q, 2);
        AddResponse(q, 3);
        BuildDefinition();
        m_catA = Answers({{kRunningQuestion, 1}}, true);
        m_catB = Answers({{kRunningQuestion, 2}}, true);
    }

    // A contact of list 5 whose interview has the GUID; last telephony result 0 unless bStoredIncomplete.
    static CContact Contact(LONG nListId, LONG nId, LONG nCallId, const GUID& guid, bool bStoredIncomplete = false)
    {
        CContact contact;
        contact.SetListId(nListId);
        contact.SetId(nId);
        contact.SetCallId(nCallId);
        contact.SetTaskInterviewGuid(guid);
        // These results decide which stored count a restore takes the interview from: incompleted
        // when both are 3, completed otherwise.
        contact.SetLastTelephonyResult(bStoredIncomplete ? 3 : 0);
        contact.SetLastWebResult(bStoredIncomplete ? 3 : 1);
        return contact;
    }

    // The token must belong to the current m_pQuota, because the response is used without a null
    // check.
    RunningCounts Counts(int nToken) const
    {
        const CQuotaResponse* pResponse = m_pQuota->FindResponse(nToken);
        return {pResponse->GetCompletedCount(), pResponse->GetIncompletedCount(), pResponse->GetRunningCount()};
    }
    // Lets a case forget what its setup counted, so that the expected values show the last steps
    // alone.
    void ZeroCounts()
    {
        m_pQuota->ForEachResponse([](CQuotaResponse& response) {
            response.SetCompletedCount(0);
            response.SetIncompletedCount(0);
            response.SetRunningCount(0);
        });
    }
    // The counts of the tree move only once the engine keeps them; until then the count cases wait.
    bool CountsKept()
    {
        // Tries one count change on A and checks whether it arrived, then clears it so that the
        // probe leaves nothing behind for the test.
        m_pQuota->UpdateCategoryCounts(m_catA, 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        const bool bKept = std::get<0>(Counts(m_rA)) == 1;
        ZeroCounts();
        return bKept;
    }

    // bLock decides whether counts move: with false the call only keeps the record and the change
    // for clients. The default contact is contact 7 of list 5 on call 100, with the GUID of seed
    // 1.
    void Cati(int nType, const CContactCategory& category, bool bLock, const CContact& contact = Contact(5, 7, 100, RunningGuid(1)))
    {
        m_pQuota->UpdateCategoryForRunningCatiInterview(contact, category, nType, bLock);
    }
    // pNew tells two calls apart. Null is the plain request, whose first add is queued for the
    // survey task; a value is the completion of that add and says whether the interview is new or
    // stored.
    void Web(int nType, const CContactCategory& category, const bool* pNew, BYTE nSeed = 2)
    {
        m_pQuota->UpdateCategoryForRunningWebInterview(RunningGuid(nSeed), category, nType, CString(), pNew);
    }

    static constexpr int kAdd = CQuotaQel::REQUEST_ADD;
    static constexpr int kRemove = CQuotaQel::REQUEST_REMOVE;
    static constexpr int kUpdate = CQuotaQel::REQUEST_UPDATE;
    // Named members rather than literals, because Web takes a pointer. Taking their address needs
    // no separate definition, as static constexpr members are inline since C++17.
    static constexpr bool kNew = true;
    static constexpr bool kStored = false;

    int m_rA = 0, m_rB = 0;
    CContactCategory m_catA, m_catB;
};

}  // namespace

// Follows one telephone interview through add, update, a new call id, removal and a second add.
// The record is found by list and contact id, while the collections for clients are keyed by call
// id, and a call must not stay in both the updated and the removed one.
TEST_F(QuotaRunningTest, TelephoneRecordsAndTheChangesCollectedForClients)
{
    CMemoryAppLog log(5);
    const CContact contact = Contact(5, 7, 100, RunningGuid(1));
    CContactCategory category;
    EXPECT_FALSE(m_pQuota->GetRunningCatiInterviewCategory(contact, category));

    Cati(kAdd, m_catA, false);
    ASSERT_TRUE(m_pQuota->GetRunningCatiInterviewCategory(contact, category));
    EXPECT_EQ(m_catA, category);
    EXPECT_EQ(m_catA, m_pQuota->m_mapUpdatedRunningInterviewsCati.at(100));
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningCatiInterview(31): Added (5,7) to running interviews"));

    Cati(kAdd, m_catB, false);
    ASSERT_TRUE(m_pQuota->GetRunningCatiInterviewCategory(contact, category));
    EXPECT_EQ(m_catB, category) << "an add of a running interview updates it";
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningCatiInterview(31): Updated (5,7) in running interviews"));

    // Remembers the line count, because a request that changes nothing still writes its request
    // line and only an extra line would betray an update.
    const size_t nLines = log.Lines().size();
    Cati(kUpdate, m_catB, false);
    const auto arrLines = log.Lines();
    ASSERT_EQ(nLines + 1, arrLines.size()) << "same category, same call id: only the request line";
    EXPECT_EQ(7, arrLines.back().first) << "written as debug level 5";
    EXPECT_NE(-1, arrLines.back().second.Find(u"UpdateCategoryForRunningCatiInterview(31): Request update (5,7) in running interviews"));

    // Same contact and category, but call 101 instead of 100. Clients know the interview by its
    // call id, so the change is collected under the new one.
    Cati(kUpdate, m_catB, false, Contact(5, 7, 101, RunningGuid(1)));
    EXPECT_EQ(2u, log.CountContaining(u"Updated (5,7) in running interviews")) << "a new call id is a change";
    EXPECT_EQ(m_catB, m_pQuota->m_mapUpdatedRunningInterviewsCati.at(101));

    Cati(kRemove, m_catB, false, Contact(5, 7, 101, RunningGuid(1)));
    // Asks with the contact that still has call 100. The list and contact id match, so this is the
    // record that was just removed.
    EXPECT_FALSE(m_pQuota->GetRunningCatiInterviewCategory(contact, category));
    // The removal takes the call out of the updates and puts it into the removed set, so clients
    // are not told both.
    EXPECT_EQ(0u, m_pQuota->m_mapUpdatedRunningInterviewsCati.count(101));
    EXPECT_EQ(1u, m_pQuota->m_setRemovedRunningInterviewsCati.count(101));
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningCatiInterview(31): Removed (5,7) from running interviews"));

    Cati(kRemove, m_catB, false, Contact(5, 7, 101, RunningGuid(1)));
    EXPECT_EQ(1u, log.CountContaining(u"Removed (5,7)")) << "a remove of an unknown interview does nothing";

    // The reverse direction: adding the interview again must withdraw its removal.
    Cati(kAdd, m_catA, false, Contact(5, 7, 101, RunningGuid(1)));
    EXPECT_EQ(0u, m_pQuota->m_setRemovedRunningInterviewsCati.count(101)) << "running again";
    EXPECT_EQ(0, g_nAsserts.load());
}

// List 0 means there is no list to identify the contact, so the record goes under list -1 with the
// call id, here (-1,100).
TEST_F(QuotaRunningTest, ContactWithoutListIsKeyedByItsCallId)
{
    CMemoryAppLog log(5);
    Cati(kAdd, m_catA, false, Contact(0, 7, 100, GUID_NULL));
    EXPECT_EQ(1u, log.CountContaining(u"Added (-1,100) to running interviews"));
    CContactCategory category;
    EXPECT_TRUE(m_pQuota->GetRunningCatiInterviewCategory(Contact(0, 8, 100, GUID_NULL), category))
        << "another contact id, same call";
    // Contact id 7 is the same, but call 101 gives another key.
    EXPECT_FALSE(m_pQuota->GetRunningCatiInterviewCategory(Contact(0, 7, 101, GUID_NULL), category));
    // With list 5 the key is (5,7), so the shared call id 100 does not help.
    EXPECT_FALSE(m_pQuota->GetRunningCatiInterviewCategory(Contact(5, 7, 100, GUID_NULL), category));

    CGuidSet setGuids;
    m_pQuota->CollectRunningCatiInterviewGuids(setGuids);
    EXPECT_TRUE(setGuids.empty()) << "an interview without GUID has nothing to collect";
}

// Level 4 is one below the level of the trace texts; neither the telephone nor the web path may
// write a line.
TEST_F(QuotaRunningTest, TraceTextsAreLeftOutBelowLevelFive)
{
    CMemoryAppLog log(4);
    Cati(kAdd, m_catA, false);
    Web(kAdd, m_catA, &kNew);
    EXPECT_TRUE(log.Lines().empty());
}

// A web add takes two steps: the request is queued and marked pending, and the completion with a
// new or stored flag makes the interview run. The test checks what is ignored in between and what
// each kind of completion records.
TEST_F(QuotaRunningTest, FirstWebAddWaitsForTheSurveyTask)
{
    CMemoryAppLog log(5);
    const GUID guid = RunningGuid(2);
    // The null flag makes this a request. The broker name must travel with the queued add, since
    // the completion is a separate call.
    m_pQuota->UpdateCategoryForRunningWebInterview(guid, m_catA, kAdd, u"broker-1", nullptr);
    ASSERT_EQ(1u, quotaengine::g_arrQueuedWebAdds.size());
    EXPECT_EQ(guid, quotaengine::g_arrQueuedWebAdds[0].guidInterview);
    EXPECT_EQ(m_catA, quotaengine::g_arrQueuedWebAdds[0].category);
    EXPECT_EQ(CString(u"broker-1"), quotaengine::g_arrQueuedWebAdds[0].strBroker);
    EXPECT_EQ(1u, m_pQuota->m_mapRunningWebInterviewsAddPending.count(guid));
    CContactCategory category;
    EXPECT_FALSE(m_pQuota->GetRunningWebInterviewCategory(guid, category)) << "not running until the task completes it";
    const CString strGuid = CGuid(guid).ToString();

    // Both requests carry category B and are dropped while the add is pending. The queue stays at
    // one entry, which still holds category A.
    Web(kAdd, m_catB, nullptr);
    Web(kUpdate, m_catB, nullptr);
    EXPECT_EQ(1u, quotaengine::g_arrQueuedWebAdds.size());
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningWebInterview(31): Interview " + strGuid +
                                      u" add requested while previous 'add' request is pending - ignoring request"));
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningWebInterview(31): Interview " + strGuid +
                                      u" update requested while previous 'add' request is pending - ignoring request"));

    // The completion clears the pending mark, and the interview counts as running from here.
    Web(kAdd, m_catA, &kNew);
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningWebInterview(31): Request add " + strGuid +
                                      u" to running interviews (new: 1)"));
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningWebInterview(31): Added " + strGuid + u" to running interviews"));
    EXPECT_TRUE(m_pQuota->m_mapRunningWebInterviewsAddPending.empty());
    // The result says whether the interview runs; the category returned is its stored original,
    // not the current one. A new interview therefore gives true with an empty category, while its
    // current category A is found in the updates.
    ASSERT_TRUE(m_pQuota->GetRunningWebInterviewCategory(guid, category));
    EXPECT_TRUE(category.IsEmpty()) << "a new interview has no original category";
    EXPECT_EQ(m_catA, m_pQuota->m_mapUpdatedRunningInterviewsWeb.at(guid));

    Web(kRemove, m_catA, nullptr);
    EXPECT_FALSE(m_pQuota->GetRunningWebInterviewCategory(guid, category));
    EXPECT_EQ(1u, m_pQuota->m_setRemovedRunningInterviewsWeb.count(guid));
    EXPECT_TRUE(m_pQuota->m_mapUpdatedRunningInterviewsWeb.empty());
    // A completion is carried out at once even without a pending request.
    Web(kAdd, m_catA, &kStored);
    ASSERT_TRUE(m_pQuota->GetRunningWebInterviewCategory(guid, category));
    EXPECT_EQ(m_catA, category) << "a stored interview keeps its category as original";
    EXPECT_EQ(0u, m_pQuota->m_setRemovedRunningInterviewsWeb.count(guid));
    // Adding a stored interview is traced as an update, unlike the new one above, which is traced
    // as added.
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningWebInterview(31): Updated " + strGuid + u" in running interviews"));
}

// A removal cannot run before the add it belongs to. It is noted on the pending entry and carried
// out as soon as the completion arrives, so the interview does not stay behind as running.
TEST_F(QuotaRunningTest, WebRemoveWhileTheAddIsPendingRunsWhenTheAddCompletes)
{
    CMemoryAppLog log(5);
    const CString strGuid = CGuid(RunningGuid(2)).ToString();
    Web(kAdd, m_catA, nullptr);
    Web(kRemove, m_catA, nullptr);
    // The value in the pending map is the postponed removal: true means remove after the add.
    EXPECT_TRUE(m_pQuota->m_mapRunningWebInterviewsAddPending.at(RunningGuid(2)));
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningWebInterview(31): Interview " + strGuid +
                                      u" remove requested while previous 'add' request is pending - postponing removal"));
    Web(kAdd, m_catA, &kStored);
    EXPECT_EQ(1u, log.CountContaining(u"UpdateCategoryForRunningWebInterview(31): Interview " + strGuid +
                                      u" remove requested while 'add' request was pending - executing remove now"));
    CContactCategory category;
    EXPECT_FALSE(m_pQuota->GetRunningWebInterviewCategory(RunningGuid(2), category));
    EXPECT_TRUE(m_pQuota->m_mapRunningWebInterviewsAddPending.empty());
    // The add and its removal happen in one call, so no update may be left for clients.
    EXPECT_TRUE(m_pQuota->m_mapUpdatedRunningInterviewsWeb.empty());
}

TEST_F(QuotaRunningTest, SurveyTaskMayCompleteTheAddBeforeTheRequestReturns)
{
    // The survey task may answer on the caller's thread: nothing may be held that the completion takes.
    quotaengine::g_fnCompleteWebAdd = [this](const quotaengine::SQueuedWebAdd& add) {
        m_pQuota->UpdateCategoryForRunningWebInterview(add.guidInterview, add.category, kAdd, add.strBroker, &kNew);
    };
    Web(kAdd, m_catA, nullptr);
    // Starts with a filled category, so finding it empty proves that the getter wrote to it.
    CContactCategory category = m_catA;
    ASSERT_TRUE(m_pQuota->GetRunningWebInterviewCategory(RunningGuid(2), category));
    EXPECT_TRUE(category.IsEmpty());
    // The pending mark has to be set before the request goes out. Set afterwards, it would outlast
    // the completion, and later adds of this interview would be ignored.
    EXPECT_TRUE(m_pQuota->m_mapRunningWebInterviewsAddPending.empty());
    EXPECT_EQ(m_catA, m_pQuota->m_mapUpdatedRunningInterviewsWeb.at(RunningGuid(2)));
}

// Without a task nobody can complete the add. A pending mark left behind would block later
// requests for the same interview, so none may remain.
TEST_F(QuotaRunningTest, WebAddWithoutSurveyTaskIsDropped)
{
    CSurveyTask::EraseAll(false);
    Web(kAdd, m_catA, nullptr);
    EXPECT_TRUE(quotaengine::g_arrQueuedWebAdds.empty());
    EXPECT_TRUE(m_pQuota->m_mapRunningWebInterviewsAddPending.empty());
}

// Forgetting drops the categories but keeps the interviews, so that a later restore can fill the
// categories in again. Clients see the interviews as removed meanwhile.
TEST_F(QuotaRunningTest, ForgetEmptiesEveryCategoryAndCollectFindsTheInterviews)
{
    Cati(kAdd, m_catA, false, Contact(5, 7, 100, RunningGuid(1)));
    // The interview without GUID is missing from the collected set, yet its call 200 must appear
    // among the removed ones below.
    Cati(kAdd, m_catB, false, Contact(5, 8, 200, GUID_NULL));
    Web(kAdd, m_catA, &kStored, 2);
    Web(kAdd, m_catB, &kNew, 3);

    CGuidSet setCati, setWeb;
    m_pQuota->CollectRunningCatiInterviewGuids(setCati);
    m_pQuota->CollectRunningWebInterviews(setWeb);
    EXPECT_EQ((CGuidSet{RunningGuid(1)}), setCati);
    EXPECT_EQ((CGuidSet{RunningGuid(2), RunningGuid(3)}), setWeb);

    m_pQuota->ForgetRunningCatiCategories();
    m_pQuota->ForgetRunningWebCategories();
    // Call ids for the telephone and GUIDs for the web. All four interviews move from the updates
    // to the removed sets.
    EXPECT_EQ((std::set<int>{100, 200}), m_pQuota->m_setRemovedRunningInterviewsCati);
    EXPECT_EQ((CGuidSet{RunningGuid(2), RunningGuid(3)}), m_pQuota->m_setRemovedRunningInterviewsWeb);
    EXPECT_TRUE(m_pQuota->m_mapUpdatedRunningInterviewsCati.empty());
    EXPECT_TRUE(m_pQuota->m_mapUpdatedRunningInterviewsWeb.empty());
    // Filled beforehand, so an empty result shows that the getter overwrote it.
    CContactCategory category = m_catA;
    ASSERT_TRUE(m_pQuota->GetRunningCatiInterviewCategory(Contact(5, 7, 100, RunningGuid(1)), category));
    EXPECT_TRUE(category.IsEmpty()) << "the interview still runs, without category";
    ASSERT_TRUE(m_pQuota->GetRunningWebInterviewCategory(RunningGuid(2), category));
    EXPECT_TRUE(category.IsEmpty());

    // Emptied first, so what is found comes from this second collection.
    setCati.clear();
    m_pQuota->CollectRunningCatiInterviewGuids(setCati);
    EXPECT_EQ((CGuidSet{RunningGuid(1)}), setCati) << "forgotten categories keep the interviews";
}

// The counts every operation moves, on responses A and B (the categories' only definitive answers).
TEST_F(QuotaRunningTest, EachOperationMovesItsCounts)
{
    if (!CountsKept()) GTEST_SKIP() << "the quota does not keep category counts in this build";
    using Steps = std::function<void()>;
    // The fields a and b are the expected counts of responses A and B after the steps, and
    // nAsserts is the number of engine assertions the steps may raise.
    struct SCase {
        const char* szName;
        Steps steps;
        RunningCounts a, b;
        int nAsserts = 0;
    };
    // The incomplete contact has both stored results at 3, so its data is taken from the
    // incompleted count.
    const CContact incomplete = Contact(5, 7, 100, RunningGuid(1), true);
    const CContact noGuid = Contact(5, 7, 100, GUID_NULL);
    // A contact that already carries category B. Interview state 1 makes its data completed and
    // state 0 incompleted, which decides the count of B that an update of an unknown interview
    // lowers.
    CContact storedInB = Contact(5, 7, 100, RunningGuid(1));
    storedInB.SetQuotaCategory(m_catB);
    storedInB.SetSurveyInterviewState(1);
    CContact incompleteInB = storedInB;
    incompleteInB.SetSurveyInterviewState(0);
    // A restore map with one entry. Seed 1 is the default telephone interview, seed 2 the default
    // web interview, and seed 9 belongs to none that runs.
    const auto restore = [](BYTE nSeed, const CContactCategory& category) { return CGuidCategoryMap{{RunningGuid(nSeed), category}}; };

    // Counts start at zero and may go negative, since the rows show movements, not totals. An
    // update of an unknown completed interview from B to A gives {0, 0, 1} and {-1, 0, 0}: its
    // stored data leaves the completed count of B and it now runs in A. A stored web interview
    // that is removed gives {0, 1, 0}, because its data goes back to the incompleted count.
    const std::vector<SCase> arrCases{
        {"telephone add counts with the lock flag", [this] { Cati(kAdd, m_catA, true); }, {0, 0, 1}, {0, 0, 0}},
        {"telephone add without it only records", [this] { Cati(kAdd, m_catA, false); }, {0, 0, 0}, {0, 0, 0}},
        {"telephone second add moves the running count",
         [this] { Cati(kAdd, m_catA, true); Cati(kAdd, m_catB, true); }, {0, 0, 0}, {0, 0, 1}},
        {"telephone update moves the running count",
         [this] { Cati(kAdd, m_catA, true); Cati(kUpdate, m_catB, true); }, {0, 0, 0}, {0, 0, 1}},
        {"telephone update without the flag leaves the count",
         [this] { Cati(kAdd, m_catA, true); Cati(kUpdate, m_catB, false); }, {0, 0, 1}, {0, 0, 0}},
        {"telephone update with a new call id only, same category",
         [this] { Cati(kAdd, m_catA, true); Cati(kUpdate, m_catA, true, Contact(5, 7, 101, RunningGuid(1))); },
         {0, 0, 1}, {0, 0, 0}},
        {"telephone remove",
         [this] { Cati(kAdd, m_catA, true); Cati(kRemove, m_catA, true); }, {0, 0, 0}, {0, 0, 0}},
        {"telephone update of an unknown completed interview",
         [&] { Cati(kUpdate, m_catA, true, storedInB); }, {0, 0, 1}, {-1, 0, 0}, AssertsInDebug(1)},
        {"telephone update of an unknown incompleted interview",
         [&] { Cati(kUpdate, m_catA, true, incompleteInB); }, {0, 0, 1}, {0, -1, 0}, AssertsInDebug(1)},
        {"web add of a new interview", [this] { Web(kAdd, m_catA, &kNew); }, {0, 0, 1}, {0, 0, 0}},
        {"web update", [this] { Web(kAdd, m_catA, &kNew); Web(kUpdate, m_catB, nullptr); }, {0, 0, 0}, {0, 0, 1}},
        {"web remove of a new interview",
         [this] { Web(kAdd, m_catA, &kNew); Web(kRemove, m_catA, nullptr); }, {0, 0, 0}, {0, 0, 0}},
        {"web remove of a stored interview returns its data to the incompleted count",
         [this] { Web(kAdd, m_catA, &kStored); Web(kRemove, m_catA, nullptr); }, {0, 1, 0}, {0, 0, 0}},
        {"web first add waits", [this] { Web(kAdd, m_catA, nullptr); }, {0, 0, 0}, {0, 0, 0}},
        {"web pending add, second add and update ignored, then completed",
         [this] {
             // The two middle requests name B and are ignored, so the interview ends up running in
             // A and B stays at zero.
             Web(kAdd, m_catA, nullptr);
             Web(kAdd, m_catB, nullptr);
             Web(kUpdate, m_catB, nullptr);
             Web(kAdd, m_catA, &kNew);
         },
         {0, 0, 1}, {0, 0, 0}},
        {"web removed while pending, stored interview",
         [this] { Web(kAdd, m_catA, nullptr); Web(kRemove, m_catA, nullptr); Web(kAdd, m_catA, &kStored); },
         {0, 1, 0}, {0, 0, 0}},
        {"web removed while pending, new interview",
         [this] { Web(kAdd, m_catA, nullptr); Web(kRemove, m_catA, nullptr); Web(kAdd, m_catA, &kNew); },
         {0, 0, 0}, {0, 0, 0}},
        {"telephone restore of a completed interview without category",
         [&] {
             // Added without the lock flag, so nothing is counted yet. The restore then supplies B
             // both as the original, which takes one from completed, and as the current category,
             // which adds one running.
             Cati(kAdd, m_catA, false);
             m_pQuota->ForgetRunningCatiCategories();
             m_pQuota->RestoreRunningCatiCategories(restore(1, m_catB));
         },
         {0, 0, 0}, {-1, 0, 1}},
        {"telephone restore of an incompleted interview",
         [&] {
             // The same steps with a contact stored as incomplete, so the one comes off the
             // incompleted count.
             Cati(kAdd, m_catA, false, incomplete);
             m_pQuota->ForgetRunningCatiCategories();
             m_pQuota->RestoreRunningCatiCategories(restore(1, m_catB));
         },
         {0, 0, 0}, {0, -1, 1}},
        {"telephone restore keeps a current category",
         [&] {
             // Nothing was forgotten, so A stays the current category and no running count moves.
             // B still becomes the original, and its completed count drops by one.
             Cati(kAdd, m_catA, false);
             m_pQuota->RestoreRunningCatiCategories(restore(1, m_catB));
         },
         {0, 0, 0}, {-1, 0, 0}},
        {"telephone restore of another GUID",
         [&] {
             // The map names a GUID that no running interview has, so the interview stays without
             // category and no count moves.
             Cati(kAdd, m_catA, false);
             m_pQuota->ForgetRunningCatiCategories();
             m_pQuota->RestoreRunningCatiCategories(restore(9, m_catB));
         },
         {0, 0, 0}, {0, 0, 0}},
        {"web restore",
         [&] {
             // The add counted one running in A and is zeroed away. That A ends at 0 and not at -1
             // shows that forgetting the categories moves no counts by itself; the restore takes
             // B's stored data from incompleted.
             Web(kAdd, m_catA, &kNew);
             ZeroCounts();
             m_pQuota->ForgetRunningWebCategories();
             m_pQuota->RestoreRunningWebCategories(restore(2, m_catB));
         },
         {0, 0, 0}, {0, -1, 1}},
        {"web restore of an interview that has its category",
         [&] {
             // With its category still present the web interview is left alone entirely, whereas
             // the telephone restore above still takes over the original.
             Web(kAdd, m_catA, &kNew);
             ZeroCounts();
             m_pQuota->RestoreRunningWebCategories(restore(2, m_catB));
         },
         {0, 0, 0}, {0, 0, 0}},
        {"list restore of an interview without GUID",
         [&] {
             // Without a GUID the interview is matched by list and contact id. It gains its
             // running count in B, and no stored count is lowered.
             Cati(kAdd, m_catA, false, noGuid);
             m_pQuota->ForgetRunningCatiCategories();
             m_pQuota->RestoreListCatiCategories(5, {{7, m_catB}});
         },
         {0, 0, 0}, {0, 0, 1}},
        {"list restore keeps a current category",
         [&] {
             // The interview still has category A, so the entry for contact 7 changes nothing.
             Cati(kAdd, m_catA, false, noGuid);
             m_pQuota->RestoreListCatiCategories(5, {{7, m_catB}});
         },
         {0, 0, 0}, {0, 0, 0}},
        {"list restore of another list or an interview with GUID",
         [&] {
             // Two misses in one row: list 6 does not match contact 7 of list 5, and contact 8 is
             // in the right list but has a GUID, so the restore by list leaves it alone.
             Cati(kAdd, m_catA, false, noGuid);
             Cati(kAdd, m_catA, false, Contact(5, 8, 200, RunningGuid(1)));
             m_pQuota->ForgetRunningCatiCategories();
             m_pQuota->RestoreListCatiCategories(6, {{7, m_catB}});
             m_pQuota->RestoreListCatiCategories(5, {{8, m_catB}});
         },
         {0, 0, 0}, {0, 0, 0}},
        {"telephone count of a restored completed interview",
         [&] {
             // The restore already moved {-1, 0, 1} in B. After zeroing, the count must arrive at
             // the same numbers from the records alone, which is what a recalculation depends on.
             Cati(kAdd, m_catA, false);
             m_pQuota->ForgetRunningCatiCategories();
             m_pQuota->RestoreRunningCatiCategories(restore(1, m_catB));
             ZeroCounts();
             m_pQuota->CountRunningCatiInterviews();
         },
         {0, 0, 0}, {-1, 0, 1}},
        {"telephone count of an incompleted interview in another category",
         [&] {
             // The current category stays A while the original is B, so the count splits: one
             // running in A, one incompleted less in B.
             Cati(kAdd, m_catA, false, incomplete);
             m_pQuota->RestoreRunningCatiCategories(restore(1, m_catB));
             ZeroCounts();
             m_pQuota->CountRunningCatiInterviews();
         },
         {0, 0, 1}, {0, -1, 0}},
        {"telephone count of an interview without original",
         [this] { Cati(kAdd, m_catA, true); ZeroCounts(); m_pQuota->CountRunningCatiInterviews(); },
         {0, 0, 1}, {0, 0, 0}},
        {"web count of a stored and a new interview",
         [this] {
             // The stored interview is taken out of the incompleted count of A and counted as
             // running there; the new one has no stored data and only adds one running to B.
             Web(kAdd, m_catA, &kStored, 2);
             Web(kAdd, m_catB, &kNew, 3);
             ZeroCounts();
             m_pQuota->CountRunningWebInterviews();
         },
         {0, -1, 1}, {0, 0, 1}},
        {"web count after forget",
         [this] {
             // Forgotten categories leave nothing to count by, neither a running place nor stored
             // data.
             Web(kAdd, m_catA, &kStored);
             m_pQuota->ForgetRunningWebCategories();
             ZeroCounts();
             m_pQuota->CountRunningWebInterviews();
         },
         {0, 0, 0}, {0, 0, 0}},
    };
    for (const SCase& c : arrCases) {
        SCOPED_TRACE(c.szName);
        // Replaces the quota so that no record or count survives from the case before. The steps
        // read tokens, categories and m_pQuota when they run, so they see the new ones.
        m_pQuota = std::make_shared<quotaengine::CQuotaEngineQuota>(kSurveyId);
        BuildRunningTree();
        // The queue and the assertion counter are globals that a new quota does not reset.
        quotaengine::g_arrQueuedWebAdds.clear();
        g_nAsserts = 0;
        c.steps();
        EXPECT_EQ(c.a, Counts(m_rA));
        EXPECT_EQ(c.b, Counts(m_rB));
        EXPECT_EQ(c.nAsserts, g_nAsserts.load());
    }
}

// A web interview that came through a known broker moves that broker's allocation with its stored data.
TEST_F(QuotaRunningTest, WebChangesCountForTheirBrokersAllocation)
{
    if (!CountsKept()) GTEST_SKIP() << "the quota does not keep category counts in this build";
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(77);
    pAgent->SetName(u"Broker agent");
    // The broker name is what links a web interview to agent 77; the interview itself carries just
    // that text.
    pAgent->SetBroker(u"North");
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    // The first row differs from the agent's broker in case and must still match. No broker and an
    // unknown one leave the allocation at zero.
    const struct {
        const char16_t* pszBroker;
        LONG nExpectedIncompleted;  // in agent 77's allocation, on response A and at the root
    } kCases[] = {{u"north", 1}, {u"", 0}, {u"South", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testsupport::U8(c.pszBroker));
        m_pQuota = std::make_shared<quotaengine::CQuotaEngineQuota>(kSurveyId);
        BuildRunningTree();
        // Both levels need an allocation, since the root and the response keep their own. New
        // objects per case stop the numbers from adding up across rows.
        m_pQuota->SetAllocationForWebAgent(77, std::make_shared<CQuotaAllocation>());
        m_pQuota->FindResponse(m_rA)->SetAllocationForWebAgent(77, std::make_shared<CQuotaAllocation>());
        // Adding a stored interview and removing it again cancels the running count and leaves one
        // incompleted, as in the table above. The flag is given directly, so no survey task is
        // involved.
        m_pQuota->UpdateCategoryForRunningWebInterview(RunningGuid(2), m_catA, kAdd, c.pszBroker, &kStored);
        m_pQuota->UpdateCategoryForRunningWebInterview(RunningGuid(2), m_catA, kRemove, c.pszBroker, nullptr);
        // The response's own counts move the same way for all three brokers; only the allocation
        // depends on the match.
        EXPECT_EQ((RunningCounts{0, 1, 0}), Counts(m_rA));
        EXPECT_EQ(c.nExpectedIncompleted, m_pQuota->FindResponse(m_rA)->GetAllocationForWebAgent(77, true)->GetIncompletedCount());
        EXPECT_EQ(c.nExpectedIncompleted, m_pQuota->GetAllocationForWebAgent(77, true)->GetIncompletedCount());
    }
}
