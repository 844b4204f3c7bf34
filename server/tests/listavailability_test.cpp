// Category sizes and availability on both backends: counts per category now and at all, per last result and
// state, the earliest times per category and per agent, the contacts an agent could get next, the telephony
// contacts that may move to web, and the appointments per quota category.
#include <gtest/gtest.h>

#include "model/agents/agent.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "platform/timeutil.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/categories.h"

namespace {

// Fixture whose tests put rows straight into TevList7 with SQL and then check what the counting
// and time queries make of them. The fixed clock decides what a row's time means: at 12:00, 11:00
// is past and 13:00 is later. Results come back through output maps and vectors. Errors are read
// from db.m_strErrors for calls on the CTestListDB object, and from m_log for the static
// CContactListDB calls.
class ListAvailabilityTest : public CListDbTest {
protected:
    void SetUp() override
    {
        CListDbTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it is
        // checked here before any SQL runs.
        if (HasFatalFailure() || IsSkipped()) return;
        Exec(U("CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
    }
    // SQL literal for a one-byte binary value in the dialect of the backend: 1 gives '\x01'::bytea
    // on PostgreSQL and X'01' otherwise. n must stay within 0 to 255, since a larger value would
    // print more than two hex digits.
    CString Bytes(int n) const
    {
        CString str;
        str.Format(m_bPg ? u"'\\x%02x'::bytea" : u"X'%02x'", n);
        return str;
    }
    // A telephony contact of the category with a phone number; pszExtra sets more columns.
    void Contact(int nId, int nCategory, const char* pszExtra = "", const char* pszPhone = "'5550'")
    {
        // The skill category is the quota category plus 16, so category 1 gets skill 17 and a
        // result shows which of the two columns it was grouped by. pszPhone goes in as raw SQL, so
        // a text brings its own quotes and NULL can be passed as it is.
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Phone\",\"TevMode\",\"TevQuotaCategory\",\"TevSkillCategory\") VALUES (") +
             Num(nId) + u"," + Num(nId) + u"," + U(pszPhone) + u",1," + Bytes(nCategory) + u"," + Bytes(nCategory + 16) + u")");
        // A separate UPDATE lets pszExtra also override columns the INSERT has set, such as
        // TevMode.
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    // Replaces the list's appointment settings as a whole, so a test can call it again halfway. A
    // threshold of -1 switches that rule off: with nIncludeInQuota -1 no appointment counts
    // towards the quota, while 3 counts those of importance 3 and above.
    void Settings(int nIgnoreQuota, int nIncludeInQuota, int nCallbackType = 0)
    {
        auto pSettings = std::make_shared<CAppointmentSettings>();
        pSettings->SetIgnoreQuotaImportanceMin(static_cast<SHORT>(nIgnoreQuota));
        pSettings->SetIncludeInQuotaImportanceMin(static_cast<SHORT>(nIncludeInQuota));
        pSettings->SetCallbackType(nCallbackType);
        m_pList->SetAppointmentSettings(pSettings);
    }
    // Starts at 2026-03-10 12:00:00 and is moved on only by Advance().
    CTestClock m_clock{2026, 3, 10, 12, 0, 0};
};

TEST_P(ListAvailabilityTest, SizesNowAndAtAllFollowTheirOwnConditions)
{
    // Importance 5 and above ignores the quota, which is what lets contact 7 with importance 6
    // through although its quota is reached.
    Settings(5, -1);
    CTestListDB& db = Open();
    Contact(1, 1);
    Contact(2, 1, "\"TevCallNow\"=1");
    Contact(3, 2, "\"TevTimeAvailableUTC\"='2026-03-10 13:00:00'");  // later
    Contact(4, 2, "\"TevInCall\"=1");
    Contact(5, 1, "\"TevLastTelephonyResult\"=0");                      // final
    Contact(6, 2, "\"TevDoNotCallListId\"=3");                          // priority 0 by the trigger
    Contact(7, 3, "\"TevAppImportance\"=6,\"TevQuotaReached\"=1");       // ignores quota: counts as call-now
    Contact(8, 3, "", "NULL");                                           // no number

    std::map<CContactCategory, CContactListTypes::CategorySizes> now;
    now[OneByteCategory(9)] = {};  // cleared first
    CADOConnection connection(m_pAdo);
    ASSERT_TRUE(CContactListDB::GetCategorySizesNow(7, connection, false, now));
    // Category 2 has an entry even though its total is 0, and the stale category 9 is gone. The
    // size is checked before the lookups below because operator[] would itself add missing
    // categories.
    ASSERT_EQ(3U, now.size());
    const auto& c1 = now[OneByteCategory(1)];
    // Contacts 1 and 2 count, while contact 5 is final. Only contact 2, marked call-now, is also
    // in the count that ignores the quota.
    EXPECT_EQ((std::vector<LONG>{2, 2, 1, 0}), (std::vector<LONG>{c1.nTotal, c1.nTelephony, c1.nTelephonyIgnoringQuota, c1.nWeb}));
    EXPECT_EQ(0, now[OneByteCategory(2)].nTotal);  // only contact 6 passes, with priority 0
    // This is contact 7 alone, as contact 8 has no number to call.
    EXPECT_EQ(1, now[OneByteCategory(3)].nTelephonyIgnoringQuota);
    // The skill column groups the same contacts.
    ASSERT_TRUE(CContactListDB::GetCategorySizesNow(7, connection, true, now));
    // Skill 17 is category 1 plus 16, so these are contacts 1 and 2 again.
    EXPECT_EQ(2, now[OneByteCategory(17)].nTelephony);

    std::map<CContactCategory, LONG> sizes;
    ASSERT_TRUE(db.GetCategorySize(false, sizes, 1));
    // Time plays no part here, so contact 3 counts although it is due later. In category 2 contact
    // 4 is in call and contact 6 is on a do-not-contact list, which leaves 1.
    EXPECT_EQ((std::map<CContactCategory, LONG>{{OneByteCategory(1), 2}, {OneByteCategory(2), 1}, {OneByteCategory(3), 1}}), sizes);
    ASSERT_TRUE(db.GetCategorySize(false, sizes, 0));  // neither do-not-contact lists nor numbers count
    // With mode 0, contact 6 joins category 2 and contact 8 joins category 3. The final contact 5
    // and the in-call contact 4 still stay out.
    EXPECT_EQ((std::map<CContactCategory, LONG>{{OneByteCategory(1), 2}, {OneByteCategory(2), 2}, {OneByteCategory(3), 2}}), sizes);
    ASSERT_TRUE(db.GetCategorySize(true, sizes, 2));  // no e-mail field: none
    EXPECT_TRUE(sizes.empty());

    EXPECT_EQ(7, db.GetTotalAvailableCount(1));
    // Mode 0 gives all eight rows, so unlike the sizes per category this total includes final and
    // in-call contacts.
    EXPECT_EQ(8, db.GetTotalAvailableCount(0));
    EXPECT_EQ(0, db.GetTotalAvailableCount(2));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListAvailabilityTest, HeldContactsAreNotCountedAndErrorsAreReported)
{
    Settings(-1, -1);
    Open();
    Contact(1, 1);
    Contact(2, 1, "\"TevTimeAvailableUTC\"='2026-03-10 13:00:00'");
    CSmartPtr<CContact> pHeld(new CContact);
    pHeld->SetId(1);
    pHeld->SetListId(7);
    // The hold is kept in the list object and the row does not change, so a count made from the
    // table alone would miss it. It lasts until EndContactSelection below.
    m_pList->AddSelectingContact(pHeld);
    CADOConnection connection(m_pAdo);
    std::map<CContactCategory, CContactListTypes::CategorySizes> now;
    ASSERT_TRUE(CContactListDB::GetCategorySizesNow(7, connection, false, now));
    // Contact 1 is held and contact 2 is not due until 13:00, so nothing is left.
    EXPECT_EQ(0, now[OneByteCategory(1)].nTelephony);
    // The counts per result take the working priority before the use: the held contact still counts.
    std::map<int, CContactListDB::CAvailabilityMap> perResult;
    ASSERT_TRUE(CContactListDB::GetCategorySizesNowPerResult(7, connection, false, 1, perResult));
    EXPECT_EQ(1, perResult[-1][OneByteCategory(1)].nAvailableNow);
    // Contact 1 now plus contact 2 later. Key -1 collects the contacts without a last result.
    EXPECT_EQ(2, perResult[-1][OneByteCategory(1)].nAvailableNowOrLater);
    m_pList->EndContactSelection(*pHeld, false, false, false);
    ASSERT_TRUE(CContactListDB::GetCategorySizesNow(7, connection, false, now));
    EXPECT_EQ(1, now[OneByteCategory(1)].nTelephony);

    // A list without its table: logged with the list, false, and an invalid next time.
    auto pOther = std::make_shared<CContactList>(8);
    pOther->SetName(U("List 8"));
    ASSERT_TRUE(CContactList::Add(pOther, true));
    EXPECT_FALSE(CContactListDB::GetCategorySizesNow(8, connection, false, now));
    EXPECT_EQ(1U, m_log.CountContaining(u"CContactListDB::GetCategorySizesNow for list List 8 (ID 8)"));
    // An error gives an invalid time, whereas a list without contacts gives a null one, so callers
    // can tell the two apart.
    EXPECT_EQ(COleDateTime::invalid, CContactListDB::GetNextTimeAvailable(8, connection).GetStatus());
    EXPECT_FALSE(CContactListDB::GetCategorySizesNowPerResult(8, connection, false, 0, perResult));
    EXPECT_EQ(1U, m_log.CountContaining(u"CContactListDB::GetCategorySizesNowPerResult"));
}

TEST_P(ListAvailabilityTest, EmptyTimesAskForARecountAtMostOnceAMinute)
{
    Settings(-1, -1);
    CTestListDB& db = Open();
    // Posting the message fails in the test and each failure is logged, so the number of log lines
    // stands for the number of recount requests.
    auto posts = [&] { return m_log.CountContaining(u"Failed to post thread message (message:1085, wparam:0"); };
    ASSERT_TRUE(db.SetCategoryTimeAvailableAgentDependent(false, OneByteCategory(4), 1));
    // The count after the first call is only the baseline; the checks below look at what is added
    // to it.
    const size_t nFirst = posts();
    ASSERT_TRUE(db.SetCategoryTimeAvailableAgentDependent(false, OneByteCategory(4), 1));
    EXPECT_EQ(nFirst, posts());
    // 61 seconds is just past the minute during which a repeated request is held back.
    m_clock.Advance(61000);
    ASSERT_TRUE(db.SetCategoryTimeAvailableAgentDependent(false, OneByteCategory(4), 1));
    EXPECT_EQ(nFirst + 1, posts());
    // The log line is written on each of the three calls; only the recount request is limited.
    EXPECT_EQ(3U, m_log.CountContaining(u"No available times found"));
}

TEST_P(ListAvailabilityTest, PerResultCountsEachContactInItsFirstState)
{
    Settings(-1, -1);
    auto pOptions = std::make_shared<CCallbackOptions>();
    // The value under RESULT_COUNT acts as the limit on all calls to a contact: contact 7 with 5
    // calls is over 3, contact 8 with 1 call is not.
    pOptions->SetAttempts(CCallbackOptions::RESULT_COUNT, 3);
    m_pList->SetCallbackOptions(pOptions);
    Open();
    Contact(1, 1);                                                                     // now
    Contact(2, 1, "\"TevTimeAvailableUTC\"='2026-03-10 13:00:00'");                   // later
    Contact(3, 1, "\"TevPriority\"=0");                                                // priority 0
    Contact(4, 1, "\"TevDoNotCallListId\"=2");                                         // do-not-contact
    Contact(5, 1, "", "NULL");                                                         // invalid
    Contact(6, 1, "\"TevQuotaReached\"=1");                                            // reached
    Contact(7, 1, "\"TevLastTelephonyResult\"=4,\"TevCallCount\"=5,\"TevIsOverCallback\"=1");  // over the maximum calls
    Contact(8, 1, "\"TevLastTelephonyResult\"=4,\"TevCallCount\"=1,\"TevIsOverCallback\"=1");  // over call-back
    Contact(9, 1, "\"TevLastTelephonyResult\"=0");                                     // final: not counted
    std::map<int, CContactListDB::CAvailabilityMap> perResult;
    CADOConnection connection(m_pAdo);
    // The same flag selects the skill column in GetCategorySizesNow; here the call returns false
    // when it is set.
    EXPECT_FALSE(CContactListDB::GetCategorySizesNowPerResult(7, connection, true, 1, perResult));
    ASSERT_TRUE(CContactListDB::GetCategorySizesNowPerResult(7, connection, false, 1, perResult));
    // The keys are -1 for no result, 4, and kOverMaxCallsResult. The final result 0 of contact 9
    // gets no key.
    ASSERT_EQ(3U, perResult.size());
    const auto& none = perResult[-1][OneByteCategory(1)];
    // Contacts 1 to 6 have no result and each falls into one state: 1 is available now, 1 and 2
    // now or later, 6 quota reached, 4 do-not-contact, 5 invalid and 3 priority 0.
    EXPECT_EQ((std::vector<LONG>{1, 2, 0, 1, 1, 1, 1, 0, 0, 0}),
              (std::vector<LONG>{none.nAvailableNow, none.nAvailableNowOrLater, none.nOverCallbacks, none.nQuotaReached,
                                 none.nDoNotContact, none.nInvalid, none.nPriority0, none.nSpare, none.nOtherChannel, none.nFiltered}));
    // Contact 7 counts over the maximum calls, not over call-back: the difference is stored, here 1 - 1.
    EXPECT_EQ(0, perResult[4][OneByteCategory(1)].nOverCallbacks);
    EXPECT_EQ(1, perResult[CContactListDB::kOverMaxCallsResult][OneByteCategory(1)].nOverCallbacks);
    // Web counts: every telephony contact is in the other channel or has no address.
    perResult.clear();
    ASSERT_TRUE(CContactListDB::GetCategorySizesNowPerResult(7, connection, false, 2, perResult));
    EXPECT_EQ(0, perResult[-1][OneByteCategory(1)].nAvailableNowOrLater);
}

TEST_P(ListAvailabilityTest, EarliestTimesPerCategoryAndPerAgent)
{
    Settings(-1, -1, 0);
    CTestListDB& db = Open();
    Contact(1, 1, "\"TevTimeAvailableUTC\"='2026-03-10 14:00:00'");
    Contact(2, 1, "\"TevTimeAvailableUTC\"='2026-03-10 13:00:00',\"TevAppAgentId\"=5");
    Contact(3, 1, "\"TevTimeAvailableUTC\"='2026-03-10 12:30:00',\"TevQuotaReached\"=1");  // reached: not callable
    Contact(4, 2);                                                                           // no time: the reference time
    // The map is input and output: its keys name the categories asked for, and its values are
    // replaced only where a callable contact is found.
    std::map<CContactCategory, COleDateTime> times{{OneByteCategory(1), COleDateTime()},
                                                   {OneByteCategory(2), COleDateTime()},
                                                   {OneByteCategory(3), COleDateTime(2026, 1, 1, 0, 0, 0)}};
    ASSERT_TRUE(db.GetCategoryTimeAvailable(false, 1, times));
    // Contact 3 at 12:30 is skipped because its quota is reached, so contact 2 at 13:00 comes
    // before contact 1 at 14:00. That contact 2 belongs to agent 5 makes no difference in this
    // call.
    EXPECT_EQ(COleDateTime(2026, 3, 10, 13, 0, 0), times[OneByteCategory(1)]);
    EXPECT_EQ(COleDateTime(2026, 3, 10, 12, 0, 0), times[OneByteCategory(2)]);
    EXPECT_EQ(COleDateTime(2026, 1, 1, 0, 0, 0), times[OneByteCategory(3)]);  // none callable: kept
    std::map<CContactCategory, COleDateTime> none;
    EXPECT_TRUE(db.GetCategoryTimeAvailable(true, 1, none));  // nothing asked: nothing read, no error

    // Agent 5's appointment comes first, then any agent's time; nothing after it is stored.
    ASSERT_TRUE(db.SetCategoryTimeAvailableAgentDependent(false, OneByteCategory(1), 1));
    COleDateTime odt;
    EXPECT_TRUE(m_pList->GetCategoryTimeAvailable(OneByteCategory(1), 1, odt, 5));
    EXPECT_EQ(COleDateTime(2026, 3, 10, 13, 0, 0), odt);
    // Agent 0 stands for any agent, so contact 2, reserved for agent 5, is passed over and contact
    // 1 at 14:00 is the earliest.
    EXPECT_TRUE(m_pList->GetCategoryTimeAvailable(OneByteCategory(1), 1, odt, 0));
    EXPECT_EQ(COleDateTime(2026, 3, 10, 14, 0, 0), odt);
    // A category without callable contacts ends with no stored time and asks for a recount.
    ASSERT_TRUE(db.SetCategoryTimeAvailableAgentDependent(false, OneByteCategory(7), 1));
    // Finding no time is not an error: the call returned true and m_strErrors stays empty. One
    // line in the log shows that the earlier call for category 1 did find times.
    EXPECT_EQ(1U, m_log.CountContaining(u"CContactListDB::SetCategoryTimeAvailableAgentDependent: No available times found"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListAvailabilityTest, FutureContactsForAnAgentInTimeOrder)
{
    Settings(-1, -1, 0);
    CTestListDB& db = Open();
    Contact(1, 1, "\"TevTimeAvailableUTC\"='2026-03-10 15:00:00',\"TevShiftAvailable\"=2");
    Contact(2, 1, "\"TevTimeAvailableUTC\"='2026-03-10 13:00:00'");
    Contact(3, 1, "\"TevTimeAvailableUTC\"='2026-03-10 11:00:00'");                  // before the time asked
    Contact(4, 1);                                                                     // no time
    Contact(5, 1, "\"TevTimeAvailableUTC\"='2026-03-10 14:00:00',\"TevAppImportance\"=1,\"TevAppAgentId\"=9");  // another's
    Contact(6, 1, "\"TevTimeAvailableUTC\"='2026-03-10 14:30:00',\"TevAppImportance\"=1,\"TevAppAgentId\"=4,\"TevQuotaReached\"=0");  // own
    std::vector<CSmartPtr<CContact>> contacts;
    // Agent 0 needs no skills.
    ASSERT_TRUE(db.GetContactFutureAvailableForTelephony(0, COleDateTime(2026, 3, 10, 12, 0, 0), 10, contacts));
    std::vector<LONG> ids;
    for (const auto& p : contacts) ids.push_back(p->GetId());
    // Ordered by time, 13:00 before 15:00, and not by id. Contacts 5 and 6 are appointments of
    // agents 9 and 4, so agent 0 gets neither.
    EXPECT_EQ((std::vector<LONG>{2, 1}), ids);
    EXPECT_EQ(2, contacts.back()->GetShiftAvailable());
    // An agent without skill categories only gets contacts without one: none here.
    contacts.clear();
    // Contact() gave every row skill 17, which agent 4 does not have.
    ASSERT_TRUE(db.GetContactFutureAvailableForTelephony(4, COleDateTime(2026, 3, 10, 12, 0, 0), 10, contacts));
    EXPECT_TRUE(contacts.empty());
    Exec(U("UPDATE \"TevList7\" SET \"TevSkillCategory\"=") + (m_bPg ? U("'\\x'::bytea") : U("X''")));
    // Without the limit the order would be contact 2 at 13:00, contact 6 at 14:30 and contact 1 at
    // 15:00; the limit of 2 cuts off the last. Contact 6 now appears because it is agent 4's own
    // appointment.
    ASSERT_TRUE(db.GetContactFutureAvailableForTelephony(4, COleDateTime(2026, 3, 10, 12, 0, 0), 2, contacts));
    ids.clear();
    for (const auto& p : contacts) ids.push_back(p->GetId());
    EXPECT_EQ((std::vector<LONG>{2, 6}), ids);  // at most two
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListAvailabilityTest, TelephonyContactsThatMayMoveToWeb)
{
    CTestListDB& db = Open();
    Contact(1, 1);
    Contact(2, 1, "\"TevCallCount\"=1,\"TevLastTelephonyResult\"=3,\"TevLastTelephonySubResult\"=2");
    Contact(3, 1, "\"TevCallCount\"=2,\"TevLastTelephonyResult\"=4,\"TevLastTelephonySubResult\"=0");
    Contact(4, 1, "\"TevCallNow\"=1");
    Contact(5, 1, "\"TevMode\"=0");
    struct SCase {
        bool bNeverCalled, bCalled;
        std::set<LONG> results;
        std::vector<LONG> expected;
    };
    // Contact 4 is call-now and contact 5 has mode 0, so neither is ever expected. A result is
    // packed with its sub-result in the upper 16 bits: 3 | (2 << 16) matches contact 2, and plain
    // 4 matches contact 3 with sub-result 0. An empty set does not filter, and the set applies to
    // called contacts only, which is why contact 1 stays in the case with {4}.
    const SCase cases[] = {
        {true, true, {}, {1, 2, 3}},
        {true, false, {}, {1}},
        {false, true, {}, {2, 3}},
        {false, true, {3 | (2 << 16)}, {2}},
        {true, true, {4}, {1, 3}},
        {false, false, {}, {}},
    };
    for (const SCase& c : cases) {
        std::vector<LONG> ids;
        ASSERT_TRUE(db.GetAvailableTelephonyContacts(c.bNeverCalled, c.bCalled, c.results, ids));
        // Sorted first, so that the comparison does not depend on the order in which the rows are
        // read.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(c.expected, ids) << c.bNeverCalled << c.bCalled << c.results.size();
    }
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListAvailabilityTest, CallNowSoonAndTheNextTimeAvailable)
{
    Settings(5, -1);
    CTestListDB& db = Open();
    CADOConnection connection(m_pAdo);
    COleDateTime odt = CContactListDB::GetNextTimeAvailable(7, connection);
    // Null means that there is nothing to call, as opposed to the invalid status after a database
    // error.
    EXPECT_EQ(COleDateTime::null, odt.GetStatus());  // no contact
    EXPECT_FALSE(db.HasContactsAvailableIgnoringQuota());
    Contact(1, 1, "\"TevTimeAvailableUTC\"='2026-03-10 11:00:00'");  // past: left out
    Contact(2, 1, "\"TevTimeAvailableUTC\"='2026-03-11 09:00:00',\"TevAppImportance\"=7");
    EXPECT_EQ(COleDateTime(2026, 3, 11, 9, 0, 0), CContactListDB::GetNextTimeAvailable(7, connection));
    EXPECT_FALSE(db.HasContactsAvailableIgnoringQuota());  // beyond the look-ahead span
    // The time now equals the clock's 12:00, which brings contact 2 with importance 7 within the
    // span.
    Exec(U("UPDATE \"TevList7\" SET \"TevTimeAvailableUTC\"='2026-03-10 12:00:00' WHERE \"TevInterview\"=2"));
    EXPECT_TRUE(db.HasContactsAvailableIgnoringQuota());
    Contact(3, 1);
    EXPECT_EQ(COleDateTime(2026, 3, 10, 12, 0, 0), CContactListDB::GetNextTimeAvailable(7, connection));  // no time: now
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListAvailabilityTest, AppointmentCountsAddUpPerQuotaCategory)
{
    Open();
    Contact(1, 1, "\"TevAppImportance\"=0");
    Contact(2, 1, "\"TevAppImportance\"=3");
    Contact(3, 2, "\"TevAppImportance\"=5");
    Contact(4, 2, "\"TevAppImportance\"=5,\"TevInCall\"=1");  // in call
    Contact(5, 2);                                            // no appointment
    CADOConnection connection(m_pAdo);
    // Category 2 starts with 10 and 10 to show that the call adds to the map and does not
    // overwrite it.
    std::map<CContactCategory, std::pair<LONG, LONG>> counts{{OneByteCategory(2), {10, 10}}};
    Settings(-1, 3);
    ASSERT_TRUE(CContactListDB::GetCategoryAppointmentCounts(7, connection, counts));
    // The first number counts appointments that reach the quota threshold, the second counts them
    // all. Of importance 0 and 3 only the latter reaches 3. Importance 0 is still an appointment;
    // only a row without an importance has none.
    EXPECT_EQ((std::pair<LONG, LONG>(1, 2)), counts[OneByteCategory(1)]);
    // Only contact 3 is added, once to each number.
    EXPECT_EQ((std::pair<LONG, LONG>(11, 11)), counts[OneByteCategory(2)]);  // added to what was there
    counts.clear();
    Settings(-1, -1);
    ASSERT_TRUE(CContactListDB::GetCategoryAppointmentCounts(7, connection, counts));
    // With the threshold at -1 no appointment counts towards the quota, but both remain in the
    // total.
    EXPECT_EQ((std::pair<LONG, LONG>(0, 2)), counts[OneByteCategory(1)]);
    // List 99 was never added, unlike list 8 above, which was added but has no table: the call
    // returns false and logs nothing.
    EXPECT_FALSE(CContactListDB::GetCategoryAppointmentCounts(99, connection, counts));
    EXPECT_TRUE(m_log.Lines().empty());
}

}  // namespace

// Value-parameterized tests run only once they are instantiated, so without this line none of the
// tests above would run on either backend.
QEL_INSTANTIATE_BACKENDS(ListAvailabilityTest);
