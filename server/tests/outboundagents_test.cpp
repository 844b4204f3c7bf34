// The per-second outbound decision for logged-on agents: who is asked into outbound work, into key-in mode
// or out of outbound work, and that a request waiting for its answer is not asked again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/groups/outboundgroup.h"
#include "model/tasks/surveytask.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentstate.h"
#include "server/agents/roundrobinidlist.h"
#include "server/app/qelapp.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/telephonylinkstandin.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace outboundagentstest {

namespace {

constexpr LONG AGENT = 1;
constexpr LONG GROUP = 3;
constexpr LONG TASK = 505;

// The lines of the availability requests as well.
class CAvailabilityLink : public CStandInTelephonyLink {
public:
    void SendOutboundRequest(LONG nAgentId) override { m_vecLines.push_back("AREQOU " + std::to_string(nAgentId)); }
    void SendKeyInRequest(LONG nAgentId, bool bKeyIn) override
    {
        m_vecLines.push_back("AREQKI " + std::to_string(nAgentId) + " " + (bKeyIn ? "1" : "0"));
    }
};

class OutboundAgentsTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        m_app->SetContactHandoverLinks(nullptr, nullptr, &m_link);
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(TASK);
        pTask->SetName(CString(u"survey"));
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
        AddGroup(TASK, false);
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(AGENT);
        pAgent->SetUserName(CString(u"ann"));
        pAgent->SetOutboundGroupId(GROUP);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        m_pAgent = CAgent::GetObject(AGENT);
        m_pAgent->SetStatusId(1);
    }
    void TearDown() override
    {
        m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        COutboundGroup::GetRegistry().EraseAll();
        CSurveyTask::EraseAll(true);
        agenttest::CAgentTest::TearDown();
    }
    static void AddGroup(LONG nTaskId, bool bKeyIn)
    {
        auto pGroup = std::make_shared<COutboundGroup>();
        pGroup->SetId(GROUP);
        pGroup->SetName(CString(u"evening"));
        pGroup->SetTaskId(nTaskId);
        pGroup->SetKeyIn(bKeyIn);
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    // The lines one pass sent.
    std::vector<std::string> Pass()
    {
        m_link.m_vecLines.clear();
        m_app->CheckOutboundAgents();
        return m_link.m_vecLines;
    }
    CAgentState& State() { return *m_pAgent->GetServerState(); }

    CAvailabilityLink m_link;
    std::shared_ptr<const CAgent> m_pAgent;
};

TEST_F(OutboundAgentsTest, AnEligibleAgentIsAskedIntoOutboundWorkOnceUntilTheAnswer)
{
    EXPECT_EQ(Pass(), std::vector<std::string>{"AREQOU 1"});
    EXPECT_TRUE(State().IsOutboundRequestPending());
    EXPECT_TRUE(Pass().empty()) << "the answer is awaited";
    m_app->OnAgentAssignedOutbound(AGENT);
    EXPECT_TRUE(m_pAgent->IsAvailableForOutbound());
    EXPECT_TRUE(Pass().empty()) << "already in outbound work";

    // A logged-off agent and one whose group's task does not exist are left as they are.
    m_pAgent->SetStatusId(0);
    CTasks::GetObject(TASK, false)->SetCompleted(true);
    EXPECT_TRUE(Pass().empty());
    m_pAgent->SetStatusId(1);
    AddGroup(77, false);
    EXPECT_TRUE(Pass().empty());
    EXPECT_FALSE(State().IsInboundRequestPending());
}

TEST_F(OutboundAgentsTest, AnAgentWhoseGroupCannotServeItLeavesOutboundWork)
{
    serveragent::SetAvailableForOutbound(*m_pAgent, true);
    // An agent of inbound groups works outbound only while its group has a running list.
    m_pAgent->GetMembershipsState()->Add(40);
    EXPECT_TRUE(Pass().empty()) << "the stop request has no line of its own";
    EXPECT_TRUE(State().IsInboundRequestPending());
    m_pAgent->GetMembershipsState()->Clear();
    State().SetInboundRequestPending(false);
    // A completed task serves nobody.
    CTasks::GetObject(TASK, false)->SetCompleted(true);
    ASSERT_TRUE(CTasks::GetObject(TASK, false)->IsCompleted());
    Pass();
    EXPECT_TRUE(State().IsInboundRequestPending());
}

TEST_F(OutboundAgentsTest, AKeyInGroupPutsItsAgentsIntoKeyInModeAndOthersOutOfIt)
{
    AddGroup(TASK, true);
    serveragent::SetAvailableForOutbound(*m_pAgent, true);
    EXPECT_EQ(Pass(), std::vector<std::string>{"AREQKI 1 1"});
    EXPECT_TRUE(Pass().empty()) << "the key-in answer is awaited";
    m_app->OnAgentAssignedKeyIn(AGENT, true);
    AddGroup(TASK, false);
    EXPECT_EQ(Pass(), std::vector<std::string>{"AREQKI 1 0"});
}

}  // namespace

}  // namespace outboundagentstest
