// The main road, end to end through the qel program: an installation whose contact list fills its 10,000
// contacts from its list file when the server starts it again; the test interviewer client logs an agent
// on, takes the call delivered to it through the stand-in telephony server and ends it with a result; the
// contact's new state and its call row reach the list database, and the next contact follows. And one
// agent served every contact of a small list whose interviews all complete.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/tests/mainroadsite.h"
#include "testsupport/dbtestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace mainroadtest {

namespace {

constexpr int c_nContacts = 10000;
constexpr int c_nWaitMs = 30000;

void RunMainRoad(CMainRoadSite& site)
{
    ASSERT_TRUE(site.Prepare()) << site.GetError();
    ASSERT_TRUE(site.StartServer(c_nWaitMs)) << site.GetError() << site.m_run.ReadLogs();
    EXPECT_EQ(site.m_run.ReadLogs().find("Interface ITelephonyLink is not served"), std::string::npos)
        << "the start connected the telephony server";
    // The list was running at the last stop: the start-up starts it again, and its worker fills it from
    // its file.
    ASSERT_TRUE(site.WaitForListValue("SELECT COUNT(*) FROM " + site.ListTable(), std::to_string(c_nContacts), c_nWaitMs))
        << site.m_run.ReadLogs();

    const LONG nAgentId = site.m_arrAgentIds.at(0);
    const std::shared_ptr<CInterviewerClient> pClient = site.Connect(0, c_nWaitMs);
    ASSERT_TRUE(pClient);
    CString strLine;
    ASSERT_TRUE(pClient->WaitFor(u"ALOGON", strLine, c_nWaitMs)) << site.m_run.ReadLogs();
    EXPECT_EQ(CInterviewerClient::Arguments(strLine).at(0), CString(u"0")) << strLine.ToUtf8();
    CTelephonyPeerLine line;
    ASSERT_TRUE(site.m_peer.WaitForLine("ALOGON", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(0), std::to_string(nAgentId));

    LONG nFirstCall = 0, nFirstContact = 0, nListId = 0;
    bool bUsingTelephony = false;
    ASSERT_TRUE(CMainRoadSite::TakeCall(*pClient, nFirstCall, nFirstContact, nListId, c_nWaitMs, &bUsingTelephony))
        << site.TelephonyLines() << site.m_run.ReadLogs();
    EXPECT_EQ(nListId, site.m_nListId);
    EXPECT_TRUE(bUsingTelephony) << "the telephony server dialled the call (AUTDIA)";
    // The agent was asked into outbound work, and the list databases know it works on the group's task.
    ASSERT_TRUE(site.m_peer.WaitForLine("AREQOU", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(0), std::to_string(nAgentId));
    const std::string strLoggedOn = " FROM \"AgentsLoggedOn\" WHERE \"AgentId\"=" + std::to_string(nAgentId);
    EXPECT_TRUE(site.WaitForListValue("SELECT \"OutboundTaskId\"" + strLoggedOn, std::to_string(site.m_nTaskId), c_nWaitMs));
    ASSERT_TRUE(site.m_peer.WaitForLine("AUTDIA", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(1), std::to_string(nAgentId));
    EXPECT_EQ(line.Args().at(2), CMainRoadSite::PhoneOf(nFirstContact)) << "the contact's own number is dialled";

    CMainRoadSite::EndCall(*pClient, nFirstCall, 4);
    ASSERT_TRUE(site.m_peer.WaitForLine("ENDINT", line, c_nWaitMs));
    EXPECT_EQ(line.Args().at(0), std::to_string(nFirstCall));
    EXPECT_EQ(line.Args().at(3), "4");
    const std::string strContact = " FROM " + site.ListTable() + " WHERE \"TevInterview\"=" + std::to_string(nFirstContact);
    ASSERT_TRUE(site.WaitForListValue("SELECT \"TevLastTelephonyResult\"" + strContact, "4", c_nWaitMs)) << site.m_run.ReadLogs();
    EXPECT_EQ(site.ListValue("SELECT \"TevCallCount\"" + strContact).AsInt64(), 1);
    EXPECT_EQ(site.ListValue("SELECT \"TevInCall\"" + strContact).AsInt64(), 0);
    const std::string strCall = " FROM " + site.CallTable() + " WHERE \"CallID\"=" + std::to_string(nFirstCall);
    ASSERT_TRUE(site.WaitForListValue("SELECT \"TevState\"" + strCall, "4", c_nWaitMs));
    EXPECT_EQ(site.ListValue("SELECT \"AgentID\"" + strCall).AsInt64(), nAgentId);

    // The agent is ready again: the next contact follows.
    LONG nSecondCall = 0, nSecondContact = 0;
    ASSERT_TRUE(CMainRoadSite::TakeCall(*pClient, nSecondCall, nSecondContact, nListId, c_nWaitMs)) << site.m_run.ReadLogs();
    EXPECT_NE(nSecondContact, nFirstContact);
    EXPECT_NE(nSecondCall, nFirstCall);
    CMainRoadSite::EndCall(*pClient, nSecondCall, 4);
    ASSERT_TRUE(site.WaitForListValue("SELECT COUNT(*) FROM " + site.CallTable(), "2", c_nWaitMs));

    pClient->CloseConnection();
    ASSERT_TRUE(site.m_peer.WaitForLine("LOGOFF", line, c_nWaitMs));
    EXPECT_TRUE(site.WaitForListValue("SELECT COUNT(*)" + strLoggedOn, "0", c_nWaitMs)) << "the agent's session ended";
    EXPECT_EQ(site.Stop(), 0) << site.m_run.Output();
}

TEST(MainRoad, AnAgentWorksThroughItsListContactAfterContact)
{
    CMainRoadSite site(1, c_nContacts);
    RunMainRoad(site);
}

// The main road on PostgreSQL with nothing set up by hand: the profile names an empty database, and its
// first start makes the configuration there, the lists' database in a schema of its own and the types
// and functions every session needs where every session finds them.
TEST(MainRoad, RunsOnAnEmptyPostgreSqlDatabase)
{
    std::unique_ptr<CEmptyPgDatabase> pDatabase;
    QEL_MAKE_EMPTY_PGSQL_DATABASE(pDatabase, "qel_mainroad");
    CMainRoadSite site(1, c_nContacts);
    site.UseServerDatabase(pDatabase->Connect());
    RunMainRoad(site);
    if (HasFatalFailure()) return;
    EXPECT_GE(site.ListsConnect().Find(u";Schema=lists"), 0) << "the lists' configuration was filled";
    auto pConn = CDbConnection::Open(pDatabase->Connect());
    const CString strTable = CString::FromUtf8("TevList" + std::to_string(site.m_nListId));
    EXPECT_EQ(pConn->QueryValue(u"SELECT table_schema FROM information_schema.tables WHERE table_name = '" + strTable + u"'").AsText(),
              u"lists");
    EXPECT_EQ(pConn->QueryValue(u"SELECT table_schema FROM information_schema.tables WHERE table_name = 'Agents'").AsText(),
              pConn->QueryValue(u"SELECT current_user").AsText())
        << "the configuration in the login's default schema";
    EXPECT_EQ(pConn->QueryValue(u"SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                                u"WHERE e.extname = 'citext'")
                  .AsText(),
              u"public");
}

// Every call completes the contact's interview, so no contact comes back: the list's count of available
// contacts must fall by one per contact, not by one per reservation and again per call, or the list runs
// dry half-way while its other contacts stay callable.
TEST(MainRoad, OneAgentIsServedEveryContactOfAListWhoseInterviewsAllComplete)
{
    constexpr int nContacts = 10;
    CMainRoadSite site(1, nContacts);
    ASSERT_TRUE(site.Prepare()) << site.GetError();
    ASSERT_TRUE(site.StartServer(c_nWaitMs)) << site.GetError() << site.m_run.ReadLogs();
    ASSERT_TRUE(site.WaitForListValue("SELECT COUNT(*) FROM " + site.ListTable(), std::to_string(nContacts), c_nWaitMs))
        << site.m_run.ReadLogs();
    const std::shared_ptr<CInterviewerClient> pClient = site.Connect(0, c_nWaitMs);
    ASSERT_TRUE(pClient);
    CString strLine;
    ASSERT_TRUE(pClient->WaitFor(u"ALOGON", strLine, c_nWaitMs)) << site.m_run.ReadLogs();

    std::set<LONG> setContacts;
    for (int i = 0; i < nContacts; ++i) {
        LONG nCall = 0, nContact = 0, nListId = 0;
        ASSERT_TRUE(CMainRoadSite::TakeCall(*pClient, nCall, nContact, nListId, c_nWaitMs))
            << "call " << i + 1 << " of " << nContacts << "\n" << site.m_run.ReadLogs();
        EXPECT_TRUE(setContacts.insert(nContact).second) << "contact " << nContact << " came twice";
        CMainRoadSite::EndCall(*pClient, nCall, 0);
    }
    const std::string strDone = "SELECT COUNT(*) FROM " + site.ListTable() + " WHERE \"TevLastTelephonyResult\"=0";
    EXPECT_TRUE(site.WaitForListValue(strDone, std::to_string(nContacts), c_nWaitMs)) << site.m_run.ReadLogs();
    EXPECT_TRUE(site.WaitForListValue("SELECT COUNT(*) FROM " + site.CallTable(), std::to_string(nContacts), c_nWaitMs));
    // The session ends before the server stops, so that the stop does not meet the log-off half-way.
    pClient->CloseConnection();
    CTelephonyPeerLine line;
    ASSERT_TRUE(site.m_peer.WaitForLine("LOGOFF", line, c_nWaitMs));
    EXPECT_EQ(site.Stop(), 0) << site.m_run.Output();
}

}  // namespace

}  // namespace mainroadtest
