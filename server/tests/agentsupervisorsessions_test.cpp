// The application reaches the supervisors' consoles through the agents' hubs.
#include <gtest/gtest.h>

#include "infra/sockets/asyncsocketex.h"
#include "model/messages/messageheader.h"
#include "model/rights/skill.h"
#include "server/agents/agentrequesterconnections.h"
#include "server/agents/agentsupervisorsessions.h"
#include "server/agents/supervisorconsole.h"
#include "server/tests/agenttestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace agentsupervisorsessionstest {

using namespace agenttest;

namespace {

class AgentSupervisorSessionsTest : public CAgentTest {
protected:
    void TearDown() override
    {
        // The application may still point at m_consoles, which is destroyed before the base
        // class's members, so it gets the inherited m_sessions back first.
        m_app->SetSupervisorSessions(&m_sessions);
        // The skill registry is static and would carry skill 5 into the next test.
        CSkill::EraseAll();
        CAgentTest::TearDown();
    }
    CAgentSupervisorSessions m_consoles;
};

}  // namespace

TEST_F(AgentSupervisorSessionsTest, AnswersWhetherAConsoleWasThere)
{
    const auto pAgent = AddAgent(7);
    auto pSkill = std::make_shared<CSkill>();
    pSkill->SetId(5);
    ASSERT_TRUE(CSkill::Add(pSkill, true));
    // Agent 7 is registered here but has no console, which gives the same false as the unknown
    // agent 99 below.
    EXPECT_FALSE(m_consoles.SendObjectUpdateToSupervisor(7, -3, 11, 5));
    EXPECT_FALSE(m_consoles.SendLineToSupervisor(7, CString(u"X\r")));
    EXPECT_FALSE(m_consoles.SendObjectUpdateToSupervisor(99, -3, 11, 5)) << "no such agent";

    const auto pConsole = ConnectSupervisor(*pAgent);
    EXPECT_FALSE(m_consoles.IsSupervisorConnected(7, false)) << "not logged on until its initial data is out";
    serveragent::SetSupervisorLoggedOn(*pAgent, true);
    EXPECT_TRUE(m_consoles.IsSupervisorConnected(7, false));
    EXPECT_FALSE(m_consoles.IsSupervisorConnected(7, true));

    // The console's line repeats the -3 as given, while 11 and 5 only pick the object: the encoded
    // property list of skill 5 follows.
    EXPECT_TRUE(m_consoles.SendObjectUpdateToSupervisor(7, -3, 11, 5));
    EXPECT_TRUE(m_consoles.SendLineToSupervisor(7, CString(u"UPDOGR 1 x\r")));
    EXPECT_TRUE(m_consoles.SendNoRightsProfile(7));
    // One comparison of the whole stream also proves the order. The raw line passes unchanged with
    // its own \r, and "ann" is the user name AddAgent gives by default.
    EXPECT_EQ("UPDSKL -3 " + CAsyncSocketEx::EncodeParameter(pSkill->ToPropertyList()).ToUtf8() +
                  "\rUPDOGR 1 x\rNOREST ann\r",
              pConsole->Stream());
}

TEST_F(AgentSupervisorSessionsTest, TheApplicationsProblemNoticeReachesTheConsole)
{
    const auto pAgent = AddAgent(7);
    ASSERT_TRUE(CSupervisors::AddFilter(7));
    const auto pConsole = ConnectSupervisor(*pAgent);
    m_app->SetSupervisorSessions(&m_consoles);
    EXPECT_TRUE(m_app->NotifyProblem(7, 1, 4, CString(u"mail run")));
    EXPECT_EQ("CHKLGF 1 4 " + CAsyncSocketEx::EncodeParameter(CString(u"mail run")).ToUtf8() + "\r", pConsole->Stream());
}

TEST_F(AgentSupervisorSessionsTest, AnswersToRequestsReachTheRequestersConsole)
{
    const auto pAgent = AddAgent(7);
    CAgentRequesterConnections answers;
    answers.SendMessageState(7, 3, true);  // no console yet: nothing, and no failure
    const auto pConsole = ConnectSupervisor(*pAgent);

    auto pMessage = std::make_shared<CMessageHeader>();
    const std::string strMessage = CAsyncSocketEx::EncodeParameter(pMessage->GetPropertyListString()).ToUtf8();
    // The same header is listed twice to show the layout: each entry is followed by a space, so
    // one also stands before the closing \r.
    answers.SendMessageList(7, 12, {pMessage, pMessage});
    answers.SendMessageState(7, 3, true);
    answers.SendReportResult(7, 4, CString(u"r.csv"), CString(u"t.csv"));
    // An error uses the same REPRUN line as a result, with 9 where success has 0. The text and an
    // encoded empty string fill the places of the two file names.
    answers.SendReportError(7, 4, 9, CString(u"bad"));
    answers.SendListExportResult(7, 6, true, CString(u"x"), CString(u"p"));
    answers.SendToSupervisor(7, CString(u"UPDOGR 1 x\r"));
    answers.SendToSupervisor(99, CString(u"lost\r"));  // no such agent
    // STAMSG appears once and after MSGLST, so the state sent before the console connected was
    // dropped and not kept for later.
    EXPECT_EQ("MSGLST 12 " + strMessage + " " + strMessage + " \r"
              "STAMSG 3 1\r"
              "REPRUN 4 0 r.csv t.csv\r"
              "REPRUN 4 9 bad " + CAsyncSocketEx::EncodeParameter(CString()).ToUtf8() + "\r"
              "LSTEXP 6 1 x p\r"
              "UPDOGR 1 x\r",
              pConsole->Stream());
}

}  // namespace agentsupervisorsessionstest
