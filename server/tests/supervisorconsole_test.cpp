// Reaching a supervisor's console through the supervisor's agent, and resetting an agent's connections.
#include <gtest/gtest.h>

#include <algorithm>

#include "infra/sockets/asyncsocketex.h"
#include "server/agents/agentsessions.h"
#include "server/agents/registryagentruntime.h"
#include "server/agents/supervisorconsole.h"
#include "server/base/requesterlinks.h"
#include "server/telephony/telephonylink.h"
#include "server/tests/agenttestenv.h"
#include "server/update/apisessions.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace supervisorconsoletest {

using namespace agenttest;

namespace {

class SupervisorConsoleTest : public CAgentTest {};

}  // namespace

TEST_F(SupervisorConsoleTest, LinesGoToTheConsoleNeverToTheDataChannel)
{
    const auto pAgent = AddAgent(7);
    // No console is connected yet, and the answer is still true. The result therefore says that
    // the agent has a hub, not that somebody received the line.
    EXPECT_TRUE(serveragent::SendToSupervisor(*pAgent, u"STAAGE %d %s\r", 7, CString(u"x")))
        << "true whenever the agent has its hub";
    const auto pConsole = ConnectSupervisor(*pAgent);
    auto pData = std::make_shared<CStandInSupervisorData>();
    serveragent::SetSupervisorDataConnection(*pAgent, pData);
    EXPECT_TRUE(serveragent::SendToSupervisor(*pAgent, u"STAAGE %d %s\r", 7, CString(u"y")));
    // The whole stream is compared, so this also shows that the line with x, sent before the
    // console came, was dropped and not kept for it.
    EXPECT_EQ("STAAGE 7 y\r", pConsole->Stream());
    EXPECT_EQ("", pData->Stream());
}

TEST_F(SupervisorConsoleTest, WithoutHubEveryOperationAnswersNeutrally)
{
    const CAgent agent;  // a default agent has no companions
    EXPECT_FALSE(serveragent::SendToSupervisor(agent, u"X\r"));
    EXPECT_FALSE(serveragent::IsSupervisorConnected(agent, false));
    EXPECT_FALSE(serveragent::IsWebInfoRequested(agent));
    EXPECT_FALSE(serveragent::SetSupervisorLoggedOn(agent, true));
    EXPECT_FALSE(serveragent::SetInputLogFile(agent, CString(u"/tmp/in")));
    // -1 stands for no source here, since 0 could be mistaken for an id.
    EXPECT_EQ(-1, serveragent::GetSupervisorActionSourceId(agent));
    EXPECT_TRUE(serveragent::GetSupervisorAddress(agent).IsEmpty());
}

TEST_F(SupervisorConsoleTest, AReplacedConsoleIsNoLongerTheSupervisorsConnection)
{
    const auto pAgent = AddAgent(7);
    const auto pOld = ConnectSupervisor(*pAgent);
    EXPECT_TRUE(serveragent::IsSupervisorConnection(*pAgent, pOld));
    const auto pNew = ConnectSupervisor(*pAgent);
    // The test still holds pOld, so the answer is false because another console took its place,
    // not because the object is gone.
    EXPECT_FALSE(serveragent::IsSupervisorConnection(*pAgent, pOld));
    EXPECT_TRUE(serveragent::IsSupervisorConnection(*pAgent, pNew));
    // Null is asked while a console is connected: it must not pass for the current connection.
    EXPECT_FALSE(serveragent::IsSupervisorConnection(*pAgent, nullptr));
}

TEST_F(SupervisorConsoleTest, TraceFilesPreferTheConsole)
{
    const auto pAgent = AddAgent(7);
    auto pData = std::make_shared<CStandInSupervisorData>();
    pAgent->GetSockets()->SetSupervisorDataConnection(pData);
    // Asked of the hub itself, whose answer tells whether a connection took the file name. With no
    // console, the data channel gets it.
    EXPECT_TRUE(pAgent->GetSockets()->SetSupervisorInputLogFile(CString(u"in.log")));
    EXPECT_TRUE(Has(pData->Calls(), "InputLog in.log")) << "only the data channel is there";
    const auto pConsole = ConnectSupervisor(*pAgent);
    EXPECT_TRUE(serveragent::SetOutputLogFile(*pAgent, CString(u"out.log")));
    EXPECT_TRUE(Has(pConsole->Calls(), "OutputLog out.log"));

    const auto pBare = AddAgent(8, u"bob");
    // Agent 8 has a hub but neither console nor data channel, so the hub answers false. The
    // serveragent function on the next line answers true for the same state, so its result is no
    // proof that a trace file was set.
    EXPECT_FALSE(pBare->GetSockets()->SetSupervisorOutputLogFile(CString(u"x")));
    EXPECT_TRUE(serveragent::SetOutputLogFile(*pBare, CString(u"x"))) << "the agent answers for its hub";
}

TEST_F(SupervisorConsoleTest, ResetClosesEveryConnection)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    const auto pConsole = ConnectSupervisor(*pAgent);
    auto pCapi = std::make_shared<CStandInCapi>();
    pAgent->GetSockets()->SetCapiConnection(pCapi, 7);
    // Status 1 is set while the CATI client is connected. The reset must close the connections and
    // leave this status alone.
    serveragent::SetStatus(*pAgent, 1);

    serveragent::ResetConnections(*pAgent, -1);

    EXPECT_TRUE(Has(pCati->Calls(), "Close"));
    EXPECT_TRUE(Has(pConsole->Calls(), "Close"));
    EXPECT_TRUE(Has(pCapi->Calls(), "Close"));
    EXPECT_EQ(1, pAgent->GetStatusId()) << "the client is still there to log off itself";
}

TEST_F(SupervisorConsoleTest, AnAgentThatLostItsClientIsLoggedOff)
{
    const auto pAgent = AddAgent(7);
    // Agent 7 gets a session and status 1 but no connected client, so nobody is left to log off
    // and the reset has to do it.
    serveragent::StartCatiSession(*pAgent, 5, nullptr);
    serveragent::SetStatus(*pAgent, 1);
    serveragent::ResetConnectionsFromServer(*pAgent);
    // No telephony link is installed in this test, so the status falls to 0 at once. With a link
    // it stays 1 until the telephony server answers, as a later test shows.
    EXPECT_EQ(0, pAgent->GetStatusId());
    EXPECT_EQ(-1, pAgent->GetServerState()->GetSessionId());

    // Logged off already: nothing to reset.
    const size_t nSaves = m_sink.m_vecMessages.size();
    // The message count was taken after the first reset, so anything this second one sent to the
    // sink would raise it.
    serveragent::ResetConnections(*pAgent, -1);
    EXPECT_EQ(nSaves, m_sink.m_vecMessages.size());
}

TEST_F(SupervisorConsoleTest, TheRuntimesForcedLogoffResetsTheAgent)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    const auto pConsole = ConnectSupervisor(*pAgent);
    CRegistryAgentRuntime runtime;
    // The runtime is given no agent, just the id, and finds agent 7 in the registry. For 99 there
    // is no expectation: returning normally is the check.
    runtime.ForceLogoff(7, -1);
    runtime.ForceLogoff(99, -1);  // not in the registry: nothing
    EXPECT_TRUE(Has(pCati->Calls(), "Close"));
    EXPECT_TRUE(Has(pConsole->Calls(), "Close"));
}

namespace {

// One object plays three peers of the logoff, so that a single list records their calls in the
// order in which they arrive, across the three interfaces. The methods with empty bodies are there
// because the interfaces require them.
class CLogoffPeers : public ITelephonyLink, public IContactListRuntime, public IApiSessions {
public:
    void SendAutoDial(LONG, LONG, const CString&, const CString&, LONG, LONG, bool, bool, const CString&, LONG) override {}
    void SendNotifyDial(LONG, LONG, bool, bool, bool, LONG, LONG) override {}
    void SendAgentSelection(LONG) override {}
    void SendDialBroadcast(const CContact&, const CPropertyList&, LONG) override {}
    void SendCallAcknowledgement(LONG, LONG) override {}
    void SendLogoff(LONG nAgentId) override { m_vecCalls.push_back("LOGOFF " + std::to_string(nAgentId)); }
    void StopThreads(LONG, bool) override {}
    void ReleaseAgentContacts(LONG nAgentId, const std::vector<LONG>& arrListIds) override
    {
        // Records how many lists were passed, not which ones, as in "Release 7 lists 0".
        m_vecCalls.push_back("Release " + std::to_string(nAgentId) + " lists " + std::to_string(arrListIds.size()));
    }
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() override { return {}; }
    void EndApiSessionsOfAgent(LONG nAgentId) override { m_vecCalls.push_back("ENDSES " + std::to_string(nAgentId)); }

    std::vector<std::string> m_vecCalls;
};

}  // namespace

TEST_F(SupervisorConsoleTest, ALoggedOffAgentGivesBackItsContactsAndTheTelephonyServerHearsOfIt)
{
    CLogoffPeers peers;
    // The application is given pointers to this local object in three places. They are taken back
    // at the end of the test, because m_app belongs to the fixture and outlives peers.
    m_app->SetContactHandoverLinks(nullptr, nullptr, &peers);
    CRequesterLinks links;
    links.pLists = &peers;
    m_app->SetRequesterLinks(links);
    m_app->SetApiSessions(&peers);
    const auto pAgent = AddAgent(7);
    serveragent::StartCatiSession(*pAgent, 5, nullptr);
    serveragent::SetStatus(*pAgent, 1);

    // Unlike -1, this source makes the reset record an action, which is examined below.
    serveragent::ResetConnections(*pAgent, 2147483647);

    // Comparing vectors checks the order as well: the API sessions end first, then the contacts
    // are released, and the telephony server is told last.
    EXPECT_EQ((std::vector<std::string>{"ENDSES 7", "Release 7 lists 0", "LOGOFF 7"}), peers.m_vecCalls);
    EXPECT_EQ(1, pAgent->GetStatusId()) << "the telephony server answers with the status";
    // Taking the actions also empties the store, so the later check for an empty one sees nothing
    // but the second reset.
    const auto actions = m_app->TakeActions();
    // Fatal on another count, because actions[0] is read right after it.
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ("-3 0 -1", actions[0].strSource) << "the server's own action, without a registered source";
    EXPECT_EQ(100, actions[0].nAction);
    EXPECT_EQ(7, actions[0].nObjectId);

    // A source of -1 records nothing but still ends the API sessions.
    peers.m_vecCalls.clear();
    serveragent::ResetConnections(*pAgent, -1);
    EXPECT_TRUE(m_app->TakeActions().empty());
    EXPECT_EQ((std::vector<std::string>{"ENDSES 7", "Release 7 lists 0", "LOGOFF 7"}), peers.m_vecCalls)
        << "status 1 still: the agent is logged off again";
    // From here on the application no longer points to peers, which is destroyed when the test
    // body ends.
    m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
    m_app->SetApiSessions(nullptr);
    m_app->SetRequesterLinks(CRequesterLinks());
}

TEST_F(SupervisorConsoleTest, AStatisticsAnswerGoesOutOnceForTheRequestOfItsWindow)
{
    const auto pAgent = AddAgent(7);
    const auto pConsole = ConnectSupervisor(*pAgent);
    // An answer without a recorded request must be dropped, otherwise a console would get
    // statistics for a window that did not ask.
    serveragent::EndNextCallStatsRequest(*pAgent, 0x55, 2, {CString(u"r")});
    EXPECT_EQ("", pConsole->Stream()) << "no request recorded for the window";

    pAgent->GetServerState()->BeginNextCallStatsRequest(0x55, 1, 7, CContactListIdList(), false, 7);
    // The first answer uses up the request, so the identical second one finds none and sends
    // nothing.
    serveragent::EndNextCallStatsRequest(*pAgent, 0x55, 2, {CString(u"r")});
    serveragent::EndNextCallStatsRequest(*pAgent, 0x55, 2, {CString(u"r")});
    // Window 0x55 appears in decimal, as 85. The text r is followed by a space in its encoded
    // form, and the full comparison leaves no room for a second answer.
    EXPECT_EQ("UPDNCS 85 2 1 r" + CAsyncSocketEx::EncodeParameter(CString(u" ")).ToUtf8() + "\r", pConsole->Stream());

    pAgent->GetServerState()->BeginCallsStatsRequest(0x56, 1, 7, CContactListIdList(), COleDateTime(), 7);
    serveragent::EndCallsStatsRequest(*pAgent, 0x56, 3, {{9}});
    serveragent::EndCallsStatsRequest(*pAgent, 0x56, 3, {{9}});
    // The line has 12 characters up to \r, then the 9 follows as four bytes with the lowest first:
    // 12 + 4 = 16. The length is given explicitly because the zero bytes would end the literal
    // early. The substring runs to the end of the stream, so a repeated answer would make it
    // longer.
    EXPECT_EQ(std::string("UPDNCA 86 3\r\x09\0\0\0", 16), pConsole->Stream().substr(pConsole->Stream().find("UPDNCA")));
}

TEST_F(SupervisorConsoleTest, CapiLinesAndTimeSyncReachTheirConnections)
{
    const auto pAgent = AddAgent(7);
    // Here the answer depends on the connection: false without a client, whereas SendToSupervisor
    // answers true as soon as there is a hub.
    EXPECT_FALSE(serveragent::SendToCapi(*pAgent, u"SNDMSG %d\r", 1)) << "no CAPI client";
    auto pCapi = std::make_shared<CStandInCapi>();
    pAgent->GetSockets()->SetCapiConnection(pCapi, 7);
    const auto pConsole = ConnectSupervisor(*pAgent);
    EXPECT_TRUE(serveragent::SendToCapi(*pAgent, u"SNDMSG %d\r", 1));
    EXPECT_EQ("SNDMSG 1\r", pCapi->Stream());
    // One call serves both connections, each of which must record the synchronisation.
    serveragent::SendTimeSync(*pAgent);
    EXPECT_TRUE(Has(pCapi->Calls(), "TTSYNC"));
    EXPECT_TRUE(Has(pConsole->Calls(), "TTSYNC"));
}

}  // namespace supervisorconsoletest
