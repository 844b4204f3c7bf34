// The lists' global thread on both backends: the helper tables of a list database and the agents it
// keeps in them, the clock check's alarms, the views over all lists of a database with the write-back
// of their trigger, and the recount of a list whose worker does not run.
#include <gtest/gtest.h>

#include <mutex>

#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "platform/timeutil.h"
#include "server/lists/listglobalthread.h"
#include "server/lists/listviews.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/quota.h"
#include "tevcmn/timetools.h"

namespace {

// Drives the one global thread of the process against the test database. The thread, the survey
// and task registries and the alarm raiser outlive a single test, so TearDown resets them all. The
// tests use two connections: m_pConn for direct SQL and m_pView for the view class.
class ListGlobalThreadTest : public CListDbTest {
protected:
    void SetUp() override
    {
        CListDbTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp only leaves that function. Without this
        // check the lines below would go on with a fixture that is not set up.
        if (HasFatalFailure() || IsSkipped()) return;
        MarkAsListsDatabase();
        m_pView = std::make_shared<CADOConnection>(m_pAdo);
    }
    void TearDown() override
    {
        // The thread stops first, while the raiser, the tasks and the connections it may work with
        // still exist.
        CContactListGlobalThread::GetInstance().Stop(true);
        // The clock test's raiser refers to local variables of its test body, so it must not stay
        // registered for the next test.
        CContactListGlobalThread::GetInstance().SetAlarmRaiser(nullptr);
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        m_pView.reset();
        CListDbTest::TearDown();
    }

    // The tests read the tables right after this returns, so they rely on the message being
    // handled by then, not merely queued.
    static bool Send(UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        return CContactListGlobalThread::GetInstance().SendRangeMessage(nMsg, wParam, lParam);
    }
    // Puts the whole table into one string, as "5:12 7:-1 " with a blank after each agent. An
    // empty table gives an empty string, and NULL stays distinct from a stored -1.
    CString Agents()
    {
        auto p = m_pConn->Prepare(U("SELECT \"AgentId\",\"OutboundTaskId\" FROM \"AgentsLoggedOn\" ORDER BY \"AgentId\""));
        p->Execute();
        CString str;
        while (p->Fetch()) str += Num(p->GetInt(0)) + u":" + (p->IsNull(1) ? U("NULL") : Num(p->GetInt(1))) + u" ";
        return str;
    }
    // A second list of the database with two derived numbers, an e-mail and a caller id field.
    std::shared_ptr<CContactList> AddDerivedList()
    {
        auto pList = std::make_shared<CContactList>(8);
        pList->SetName(U("List 8"));
        CContactListField phone2 = Field("Phone2", 10, 20);
        // The second argument counts from zero: Phone2 with 0 is the number of derivation 1,
        // Phone3 with 1 that of derivation 2.
        phone2.AddRole(5, 0);
        CContactListField phone3 = Field("Phone3", 10, 20);
        phone3.AddRole(5, 1);
        pList->SetFields({Field("Phone", 10, 20, 2), phone2, phone3, Field("Mail", 10, 50, 3), Field("Cli", 10, 20, 4)}, false);
        // The same configuration number that the connection messages of these tests carry.
        pList->SetDatabaseConnectionConfiguration(30);
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns one.
        EXPECT_TRUE(CContactList::Add(pList, true));
        return pList;
    }

    std::shared_ptr<CADOConnection> m_pView;
};

TEST_P(ListGlobalThreadTest, HelperTablesAreMadeAndKeepTheAgentsOfEveryMessage)
{
    // A saved configuration makes its helper tables anew: Numbers from 1 to 100000, no agents.
    Exec(U("CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
    // A leftover agent: the empty result after the message shows that the table was emptied and
    // not just found present.
    Exec(U("INSERT INTO \"AgentsLoggedOn\" VALUES (99, 1)"));
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_CONNECTION_CHANGED, 30, 0));
    EXPECT_EQ(1, Value(U("SELECT MIN(\"Number\") FROM \"Numbers\"")).AsInt64());
    EXPECT_EQ(100000, Value(U("SELECT MAX(\"Number\") FROM \"Numbers\"")).AsInt64());
    // The ends alone would not show a gap. With 1 and 100000 as ends, 100000 rows leave none as
    // long as no number occurs twice.
    EXPECT_EQ(100000, Value(U("SELECT COUNT(*) FROM \"Numbers\"")).AsInt64());
    EXPECT_EQ(U(""), Agents());

    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENT_ADD, 5, -1));
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENT_ADD, 7, -1));
    EXPECT_EQ(U("5:-1 7:-1 "), Agents());
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK, 5, 12));
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK, 6, 12));  // no row: none made
    EXPECT_EQ(U("5:12 7:-1 "), Agents());
    // A second add keeps the row and takes the task given.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENT_ADD, 5, -1));
    EXPECT_EQ(U("5:-1 7:-1 "), Agents());
    // The vector travels as a raw pointer and is not deleted here, so its ownership goes with the
    // message. Agent 6 has no row and gets none from the batch either.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK,
                     reinterpret_cast<WPARAM>(new std::vector<LONG>{5, 6, 7}), 13));
    EXPECT_EQ(U("5:13 7:13 "), Agents());
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENT_REMOVE, 5, 0));
    // Removing an agent without a row still counts as success.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_AGENT_REMOVE, 6, 0));
    EXPECT_EQ(U("7:13 "), Agents());

    // A whole Numbers table is kept as it is (its index stays); one with a gap is made anew.
    Exec(U("CREATE INDEX \"IX_NumbersMark\" ON \"Numbers\" (\"Number\")"));
    // The index serves as a marker: dropping a table drops its indexes too, so a count of 1 means
    // the table was kept and 0 that it was made anew.
    const CString strMark = m_bPg ? U("SELECT COUNT(*) FROM pg_indexes WHERE schemaname=current_schema() AND indexname='IX_NumbersMark'")
                                  : U("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='IX_NumbersMark'");
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_CONNECTION_CHANGED, 30, 0));
    EXPECT_EQ(1, Value(strMark).AsInt64());
    // Agents are cleared even when Numbers is kept: the row 7:13 from above is gone.
    EXPECT_EQ(U(""), Agents());
    // Removing a number from the middle leaves minimum and maximum unchanged, so a check of the
    // ends alone would miss it.
    Exec(U("DELETE FROM \"Numbers\" WHERE \"Number\"=50000"));
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_CONNECTION_CHANGED, 30, 0));
    EXPECT_EQ(0, Value(strMark).AsInt64());
    EXPECT_EQ(100000, Value(U("SELECT COUNT(*) FROM \"Numbers\"")).AsInt64());
}

TEST_P(ListGlobalThreadTest, TheClockCheckRaisesItsAlarmsOnlyForASlowOrAheadDatabase)
{
    CTestClock clock(2026, 3, 1, 12, 0, 0);
    std::mutex mutex;
    std::vector<LONG> raised;
    CContactListGlobalThread& thread = CContactListGlobalThread::GetInstance();
    thread.SetAlarmRaiser([&](LONG nCode) {
        std::lock_guard lock(mutex);
        raised.push_back(nCode);
    });
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    // A query of 3000 ms is still quiet, 3001 ms raises 94. The lead is rounded to whole seconds
    // before it is compared with 30: 29 is quiet, 29.6 becomes 30 and raises 93. A database an
    // hour behind raises nothing. When both apply, 94 comes before 93.
    const struct {
        double dAheadSeconds, dElapsedMs;
        std::vector<LONG> expected;
    } cases[] = {{0, 3000, {}},  {0, 3001, {94}}, {30, 0, {93}}, {29, 0, {}}, {29.6, 0, {93}}, {-3600, 0, {}}, {45, 5000, {94, 93}}};
    for (const auto& c : cases) {
        raised.clear();
        // COleDateTimeSpan counts in days, hence the division by 86400. The result is true even
        // when alarms were raised; it turns false below for a time that is not valid.
        EXPECT_TRUE(thread.CheckClock(odtNow + COleDateTimeSpan(c.dAheadSeconds / 86400.0), c.dElapsedMs));
        EXPECT_EQ(c.expected, raised) << c.dAheadSeconds << " " << c.dElapsedMs;
    }
    COleDateTime odtInvalid;
    odtInvalid.SetStatus(COleDateTime::invalid);
    EXPECT_FALSE(thread.CheckClock(odtInvalid, 0));
}

TEST_P(ListGlobalThreadTest, ViewsCoverEveryListAndAnUpdateOfTevListsWritesTheDerivationsNumber)
{
    AddDerivedList();
    CContactListDBView view(m_pView);
    view.SetProgramVersion(U("7.2.1.5"));
    ASSERT_TRUE(view.VerifyViews({7, 8}));
    for (const char* psz : {"TevLists_NoDerivation", "TevLists", "TevCalls", "TevEmails"}) EXPECT_TRUE(view.ViewExists(U(psz))) << psz;
    // The view's own text carries the version and the lists it was built for. Later calls of
    // VerifyViews are checked against this header.
    EXPECT_NE(-1, view.GetViewDefinition(U("TevCalls")).Find(U("-- QEL Version: 7.2.1.5\n\t-- Lists: 7,8\n")));

    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Phone\",\"TevDerivation\") VALUES (1,'71',0)"));
    Exec(U("INSERT INTO \"TevList8\" (\"TevInterview\",\"Phone\",\"Phone2\",\"Phone3\",\"Mail\",\"Cli\",\"TevDerivation\",\"TevPriority\") VALUES "
           "(1,'81','82','83','a@b.c','80',1,1),(2,'91','92','93',NULL,NULL,5,1)"));
    // Shows NULL as a word, so that a missing value cannot pass for an empty text.
    auto text = [&](const char* pszSql) {
        const CDbValue v = Value(U(pszSql));
        return v.IsNull() ? U("NULL") : CString(v.AsText());
    };
    EXPECT_EQ(U("71"), text("SELECT \"TevTelephone\" FROM \"TevLists\" WHERE \"TevListId\"=7"));
    // List 7 has no e-mail field, yet the views need the same columns from every list, so it
    // supplies NULL.
    EXPECT_EQ(U("NULL"), text("SELECT \"TevEmail\" FROM \"TevLists\" WHERE \"TevListId\"=7"));
    EXPECT_EQ(U("82"), text("SELECT \"TevTelephone\" FROM \"TevLists\" WHERE \"TevListId\"=8 AND \"TevInterview\"=1"));
    // Contact 2 has derivation 5, but the list has only two derived numbers. The result is NULL
    // and not a fall back to Phone, which holds 91.
    EXPECT_EQ(U("NULL"), text("SELECT \"TevTelephone\" FROM \"TevLists\" WHERE \"TevListId\"=8 AND \"TevInterview\"=2"));
    EXPECT_EQ(U("a@b.c"), text("SELECT \"TevEmail\" FROM \"TevLists\" WHERE \"TevListId\"=8 AND \"TevInterview\"=1"));
    EXPECT_EQ(U("80"), text("SELECT \"TevCLI\" FROM \"TevLists\" WHERE \"TevListId\"=8 AND \"TevInterview\"=1"));
    // This view shows the derived columns whatever derivation the contact is on: contact 1 is on
    // 1, and the second number still reads 83.
    EXPECT_EQ(U("83"), text("SELECT \"TevDerivedTelephone2\" FROM \"TevLists_NoDerivation\" WHERE \"TevListId\"=8 AND \"TevInterview\"=1"));
    EXPECT_EQ(U("NULL"), text("SELECT \"TevDerivedTelephone1\" FROM \"TevLists_NoDerivation\" WHERE \"TevListId\"=7"));

    // The new number goes into the column of the contact's derivation; the plain columns as they are.
    Exec(U("UPDATE \"TevLists\" SET \"TevTelephone\"='999',\"TevPriority\"=5,\"TevEmail\"='x@y.z' WHERE \"TevListId\"=8 AND \"TevInterview\"=1"));
    EXPECT_EQ(U("999"), ColumnText(1, "Phone2", "TevList8"));
    EXPECT_EQ(U("81"), ColumnText(1, "Phone", "TevList8"));
    EXPECT_EQ(U("x@y.z"), ColumnText(1, "Mail", "TevList8"));
    EXPECT_EQ(5.0, Column(1, "TevPriority", "TevList8").AsDouble());
    // The write-back must reach only the row named in the WHERE clause; contact 2 keeps its
    // priority.
    EXPECT_EQ(1.0, Column(2, "TevPriority", "TevList8").AsDouble());
    // Derivation 0 stands for the plain number, so here the value goes to Phone itself.
    Exec(U("UPDATE \"TevLists\" SET \"TevTelephone\"='777' WHERE \"TevListId\"=7"));
    EXPECT_EQ(U("777"), ColumnText(1, "Phone"));

    // Lists already named, the same version but its fourth number: nothing to do.
    view.SetProgramVersion(U("7.2.1.9"));
    EXPECT_TRUE(view.VerifyViews({8}));
    EXPECT_NE(-1, view.GetViewDefinition(U("TevCalls")).Find(U("-- Lists: 7,8\n")));
    // Another version rebuilds; a list gone since drops out, and with none left the views go.
    view.SetProgramVersion(U("7.3.0.0"));
    ASSERT_TRUE(CContactList::Erase(8));
    // The old header 7,8 already contains 7, so only the changed version causes this rebuild.
    EXPECT_TRUE(view.VerifyViews({7}));
    EXPECT_NE(-1, view.GetViewDefinition(U("TevCalls")).Find(U("-- QEL Version: 7.3.0.0\n\t-- Lists: 7\n")));
    ASSERT_TRUE(CContactList::Erase(7));
    view.SetProgramVersion(U("7.4.0.0"));
    EXPECT_TRUE(view.VerifyViews({}));
    for (const char* psz : {"TevLists_NoDerivation", "TevLists", "TevCalls", "TevEmails"}) EXPECT_FALSE(view.ViewExists(U(psz))) << psz;
}

TEST_P(ListGlobalThreadTest, ViewsAreRebuiltOnTheThreadForTheListsOfTheirDatabase)
{
    // 99 is no known list. It is left out of the header without failing the message.
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_REBUILD_VIEWS, reinterpret_cast<WPARAM>(new std::vector<LONG>{7, 99}), 0));
    CContactListDBView view(m_pView);
    EXPECT_TRUE(view.ViewExists(U("TevCalls")));
    EXPECT_NE(-1, view.GetViewDefinition(U("TevCalls")).Find(U("-- Lists: 7\n")));
}

TEST_P(ListGlobalThreadTest, AListWhoseWorkerDoesNotRunIsRecountedWhenItsNextContactIsDue)
{
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(12);
    pSurvey->SetName(U("Survey 12"));
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    Open();
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"TevQuotaCategory\",\"Phone\") VALUES (1,1,") +
         (m_bPg ? U("'\\x'::bytea") : U("X''")) + U(",'551'),(2,1,") + (m_bPg ? U("'\\x'::bytea") : U("X''")) + U(",'552')"));
    // One minute in the past makes the list due, so the maintenance message has a reason to
    // recount it.
    m_pList->SetNextTimeAvailable(CTimeTools::GetCurrentTimeUTC() - COleDateTimeSpan(0, 0, 1, 0));
    ASSERT_TRUE(Send(CContactListGlobalThread::WM_LISTGLOBAL_MAINTENANCE, 0, 0));
    EXPECT_EQ(2u, m_pList->GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY));
    // Its next time is read again: the contacts are available now.
    EXPECT_EQ(COleDateTime::valid, m_pList->GetNextTimeAvailable().GetStatus());
    EXPECT_FALSE(m_pList->GetNextTimeAvailable() > CTimeTools::GetCurrentTimeUTC());
}

// GoogleTest runs the TEST_P bodies only once they are instantiated, here for the backends.
QEL_INSTANTIATE_BACKENDS(ListGlobalThreadTest);

TEST(ListViewHeaderTest, VersionsAgreeInTheirFirstThreeNumbersAndListsAreParsed)
{
    const CString strHeader(u"CREATE VIEW x AS\n\t-- QEL Version: 7.2.1.5\n\t-- Lists: 3,12,7\n\tSELECT");
    // The fourth number is not compared but must be there and be a number: 7.2.1 and 7.2.1.x both
    // fail.
    const struct {
        const char16_t* pszOwn;
        bool bSame;
    } versions[] = {{u"7.2.1.5", true}, {u"7.2.1.0", true}, {u"7.2.2.5", false}, {u"8.2.1.5", false}, {u"7.2.1", false}, {u"7.2.1.x", false}};
    for (const auto& v : versions) {
        // No connection is needed, as the comparison works on the header text alone.
        CContactListDBView view(nullptr);
        view.SetProgramVersion(CString(v.pszOwn));
        EXPECT_EQ(v.bSame, view.IsSameVersion(strHeader)) << CString(v.pszOwn).ToUtf8();
    }
    std::vector<LONG> parsed;
    // The order asked for does not matter, and the parsed lists keep the order of the header
    // instead of being sorted.
    EXPECT_TRUE(CContactListDBView::ContainsLists(strHeader, {12, 3}, parsed));
    EXPECT_EQ((std::vector<LONG>{3, 12, 7}), parsed);
    EXPECT_FALSE(CContactListDBView::ContainsLists(strHeader, {4}, parsed));
    EXPECT_TRUE(CContactListDBView::ContainsLists(strHeader, {}, parsed));
    // An empty request is met by any header with a list line, but a text without one fails even
    // then.
    EXPECT_FALSE(CContactListDBView::ContainsLists(CString(), {}, parsed));
    EXPECT_FALSE(CContactListDBView(nullptr).IsSameVersion(CString()));
}

}  // namespace
