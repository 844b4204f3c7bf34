// Reaching a supervisor's console through the supervisor's agent, and resetting an agent's connections.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/agents/agentsessions.h"
#include "server/agents/registryagentruntime.h"
#include "server/agents/supervisorconsole.h"
#include "server/tests/agenttestenv.h"

using namespace agenttest;

namespace {

class SupervisorConsoleTest : public CAgentTest {};

}  // namespace

TEST_F(SupervisorConsoleTest, LinesGoToTheConsoleNeverToTheDataChannel)
{
    const auto pAgent = AddAgent(7);
    EXPECT_TRUE(serveragent::SendToSupervisor(*pAgent, u"STAAGE %d %s\r", 7, CString(u"x")))
        << "true whenever the agent has its hub";
    const auto pConsole = ConnectSupervisor(*pAgent);
    auto pData = std::make_shared<CStandInSupervisorData>();
    serveragent::SetSupervisorDataConnection(*pAgent, pData);
    EXPECT_TRUE(serveragent::SendToSupervisor(*pAgent, u"STAAGE %d %s\r", 7, CString(u"y")));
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
    EXPECT_EQ(-1, serveragent::GetSupervisorActionSourceId(agent));
    EXPECT_TRUE(serveragent::GetSupervisorAddress(agent).IsEmpty());
}

TEST_F(SupervisorConsoleTest, AReplacedConsoleIsNoLongerTheSupervisorsConnection)
{
    const auto pAgent = AddAgent(7);
    const auto pOld = ConnectSupervisor(*pAgent);
    EXPECT_TRUE(serveragent::IsSupervisorConnection(*pAgent, pOld));
    const auto pNew = ConnectSupervisor(*pAgent);
    EXPECT_FALSE(serveragent::IsSupervisorConnection(*pAgent, pOld));
    EXPECT_TRUE(serveragent::IsSupervisorConnection(*pAgent, pNew));
    EXPECT_FALSE(serveragent::IsSupervisorConnection(*pAgent, nullptr));
}

TEST_F(SupervisorConsoleTest, TraceFilesPreferTheConsole)
{
    const auto pAgent = AddAgent(7);
    auto pData = std::make_shared<CStandInSupervisorData>();
    pAgent->GetSockets()->SetSupervisorDataConnection(pData);
    EXPECT_TRUE(pAgent->GetSockets()->SetSupervisorInputLogFile(CString(u"in.log")));
    EXPECT_TRUE(Has(pData->Calls(), "InputLog in.log")) << "only the data channel is there";
    const auto pConsole = ConnectSupervisor(*pAgent);
    EXPECT_TRUE(serveragent::SetOutputLogFile(*pAgent, CString(u"out.log")));
    EXPECT_TRUE(Has(pConsole->Calls(), "OutputLog out.log"));

    const auto pBare = AddAgent(8, u"bob");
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
    serveragent::StartCatiSession(*pAgent, 5, nullptr);
    serveragent::SetStatus(*pAgent, 1);
    serveragent::ResetConnectionsFromServer(*pAgent);
    EXPECT_EQ(0, pAgent->GetStatusId());
    EXPECT_EQ(-1, pAgent->GetServerState()->GetSessionId());

    // Logged off already: nothing to reset.
    const size_t nSaves = m_sink.m_vecMessages.size();
    serveragent::ResetConnections(*pAgent, -1);
    EXPECT_EQ(nSaves, m_sink.m_vecMessages.size());
}

TEST_F(SupervisorConsoleTest, TheRuntimesForcedLogoffResetsTheAgent)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    const auto pConsole = ConnectSupervisor(*pAgent);
    CRegistryAgentRuntime runtime;
    runtime.ForceLogoff(7, -1);
    runtime.ForceLogoff(99, -1);  // not in the registry: nothing
    EXPECT_TRUE(Has(pCati->Calls(), "Close"));
    EXPECT_TRUE(Has(pConsole->Calls(), "Close"));
}
