// The face-to-face client's connection over real sockets: its greeting, the logon with its refusals, the
// rights, the logon rules of the command table, the link options of each listener, the socket log's agent
// prefix, the close that logs the agent off and the watchdog that closes a silent connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "infra/sockets/asyncsocketex.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "platform/timeutil.h"
#include "server/tests/capitestenv.h"
#include "server/tests/servertestenv.h"
#include "server/tests/telephonylinkstandin.h"
#include "testsupport/tempdir.h"

namespace {

using capitest::Text;

class CapiConnectionTest : public capitest::CCapiTest {
protected:
    void TearDown() override
    {
        m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        capitest::CCapiTest::TearDown();
    }
    CTempDir m_dir;
};

TEST_F(CapiConnectionTest, AClientIsGreetedAndLogsOnUnderTheLogonRules)
{
    CSettings::SetString(GS_CAPI_INPUT_TRACE_PATH, Text(m_dir.Utf8("capiin.log")));
    const int nPort = Listen();
    CCapiClient& client = Connect(nPort);
    EXPECT_EQ(client.GetGreeting().ToUtf8(), "STARTS") << "the greeting has no fields";

    // Before logon the logon-only words, a wrong count and unknown words are consumed unanswered.
    for (const char* pszLine : {"LSTSUR", "RQREST", "CHKPWD ann secret 6000", "SNDINT 1 2 1 0 0", "ALOGON 7 1 0"})
        EXPECT_TRUE(AnswersTo(client, pszLine).empty()) << pszLine;

    struct {
        const char* pszLine;
        const char* pszAnswer;
    } cases[] = {
        {"CHKPWD nobody x 6000 0", "CHKPWD 1"},
        {"CHKPWD ann wrong 6000 0", "CHKPWD 2 7"},
        {"CHKPWD bob pw 6000 0", "CHKPWD 4"},  // the profile lacks face-to-face interviewing
        {"CHKPWD cid pw 6000 0", "CHKPWD 4"},  // no profile at all
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(client, c.pszLine, "CHKPWD"), c.pszAnswer) << c.pszLine;
    EXPECT_TRUE(AnswersTo(client, "RQREST").empty()) << "a refused logon leaves the connection as it was";

    EXPECT_EQ(Ask(client, "CHKPWD ann secret 6000 0", "CHKPWD"), "CHKPWD 0 7");
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(7);
    EXPECT_EQ(pAgent->GetStatusId(), 15);
    ASSERT_NE(ServerEnd(), nullptr);
    EXPECT_EQ(ServerEnd()->GetClientBuildNumber(), 6000);
    EXPECT_EQ(Ask(client, "RQREST", "UPDRST"), "UPDRST 1 0 1") << "the profile's face-to-face rights";
    EXPECT_EQ(Ask(client, "LSTSUR", "LSTSUR"), "LSTSUR") << "no CAPI group: an empty list";

    const std::string strTrace = ReadSocketTraces(m_dir.Dir(), "capiin");
    EXPECT_NE(strTrace.find("??? : "), std::string::npos) << "unbound lines carry three question marks";
    EXPECT_NE(strTrace.find("007 : "), std::string::npos) << "bound lines carry the agent in three digits";
    EXPECT_LT(strTrace.find("??? : "), strTrace.find("007 : "));
    // The server's end writes its close to the trace while the folder is still there.
    CloseClients();
    ASSERT_TRUE(CInterviewerClient::Pump([] { return !CAgent::GetObject(7)->GetSockets()->HasCapiSocket(); }, 5000));
}

TEST_F(CapiConnectionTest, ASecondClientOfALoggedOnAgentIsRefusedAndTheFirstProbed)
{
    const int nPort = Listen();
    CCapiClient& first = LogOn(nPort);
    CCapiClient& second = Connect(nPort);
    EXPECT_EQ(Ask(second, "CHKPWD ann secret 5000 0", "CHKPWD"), "CHKPWD 3");
    CString strBeat;
    EXPECT_TRUE(first.WaitFor(CString(u"HTBEAT"), strBeat)) << "a client that died would not answer it";
    EXPECT_EQ(ServerEnd()->GetClientBuildNumber(), 6000) << "the logged-on connection keeps its own";
    EXPECT_TRUE(AnswersTo(second, "RQREST").empty()) << "the refused one is not logged on";
}

TEST_F(CapiConnectionTest, ARefusedLogonStillKeepsTheClientsBuildNumber)
{
    auto pSocket = std::make_shared<capitest::CRecordingCapiSocket>();
    EXPECT_EQ(pSocket->Ask("CHKPWD ann wrong 5130 0"), "CHKPWD 2 7\r");
    EXPECT_EQ(pSocket->GetClientBuildNumber(), 5130);
    EXPECT_FALSE(pSocket->IsLoggedOn());
}

TEST_F(CapiConnectionTest, RightsWithoutAProfileAreNone)
{
    const int nPort = Listen();
    CCapiClient& client = LogOn(nPort);
    CRestriction::Erase(PROFILE_CAPI);
    EXPECT_EQ(Ask(client, "RQREST", "UPDRST"), "UPDRST 0 0 0");
}

TEST_F(CapiConnectionTest, EachListenerHasItsOwnLinkOptions)
{
    const int nPort1 = Listen(1), nPort2 = Listen(2);
    LogOn(nPort1);
    EXPECT_FALSE(ServerEnd()->IsEncryption()) << "type 1 is plain unless setting 165 is on";
    EXPECT_EQ(ServerEnd()->GetConnectionType(), 1);
    CloseClients();
    ASSERT_TRUE(CInterviewerClient::Pump([] { return !CAgent::GetObject(7)->GetSockets()->HasCapiSocket(); }, 5000));
    CCapiClient& client = LogOn(nPort2);
    EXPECT_TRUE(ServerEnd()->IsEncryption()) << "type 2 is encrypted by default (setting 168)";
    EXPECT_EQ(Ask(client, "FCINFO TevraFexa", "FCINFO").rfind("FCINFO 1 ", 0), 0u) << "setting 167, on by default";
    EXPECT_EQ(ServerEnd()->GetConnectionType(), 2);
}

TEST_F(CapiConnectionTest, AClosedConnectionLogsItsAgentOff)
{
    const int nPort = Listen();
    LogOn(nPort);
    CloseClients();
    ASSERT_TRUE(CInterviewerClient::Pump([] { return CAgent::GetObject(7)->GetStatusId() == 0; }, 5000))
        << "without a telephony server the agent's status returns to 0 at once";
    EXPECT_FALSE(CAgent::GetObject(7)->GetSockets()->HasCapiSocket());

    CStandInTelephonyLink link;
    m_app->SetContactHandoverLinks(nullptr, nullptr, &link);
    LogOn(nPort);
    CloseClients();
    ASSERT_TRUE(CInterviewerClient::Pump([&] { return !link.m_vecLines.empty(); }, 5000));
    EXPECT_EQ(link.m_vecLines, std::vector<std::string>{"LOGOFF 7"}) << "with one the telephony server is told";
}

TEST_F(CapiConnectionTest, ASilentConnectionIsClosedByItsWatchdogAndTrafficKeepsItOpen)
{
    CTestClock clock;
    const int nPort = Listen();
    CCapiClient& client = LogOn(nPort);
    const DWORD nWatchdog = ServerEnd()->GetWatchdogThreadId();
    ASSERT_NE(nWatchdog, 0u);
    ASSERT_TRUE(clock.WaitUntilThreadWaits(nWatchdog));
    // Four minutes on, a keep-alive: the idle time starts again.
    clock.Advance(240000);
    EXPECT_TRUE(AnswersTo(client, "HTBEAT").empty()) << "a keep-alive is not answered";
    // At five minutes from the logon the watchdog finds one minute of silence and waits on.
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(nWatchdog));
    ASSERT_TRUE(clock.WaitUntilThreadWaits(nWatchdog));
    EXPECT_FALSE(client.IsClosed());
    // Five minutes after the keep-alive the silence closes the connection.
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(nWatchdog));
    ASSERT_TRUE(CInterviewerClient::Pump([&] { return client.IsClosed(); }, 5000)) << "closed through the main thread";
    ASSERT_TRUE(CInterviewerClient::Pump([] { return CAgent::GetObject(7)->GetStatusId() == 0; }, 5000));
}

}  // namespace
