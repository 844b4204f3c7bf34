// Registered agents with their run-time companions and stand-in connections, for the tests of what the
// server does through an agent. Session saves go to a sink that counts them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/pause.h"
#include "model/callresults/callresultsettings.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/serveragent.h"
#include "server/sockets/passwordguard.h"
#include "server/stats/session.h"
#include "server/tests/agentconnectionstandins.h"
#include "server/tests/updatetestenv.h"

namespace agenttest {

// A task's call-result settings with the built-in results, so that their texts and codes are there.
inline std::shared_ptr<CCallResultSettings> BuiltInCallResults()
{
    CCallResultSettings::ResultArray arrResults;
    GetBuiltInCallResults(arrResults);
    auto pResults = std::make_shared<CCallResultSettings>();
    pResults->SetResults(arrResults);
    return pResults;
}

// Counts the session saves the agent state posts to the statistics writer; refusing them makes the state
// free its copies.
class CSessionSink : public IAgentStateServices {
public:
    CSessionSink() { CAgentState::SetServices(this); }
    ~CSessionSink() override { CAgentState::SetServices(nullptr); }
    SHORT GetSessionSaveInterval() const override { return 30; }
    bool PostToStatistics(UINT nMessage, WPARAM, LPARAM) override
    {
        m_vecMessages.push_back(nMessage);
        return false;
    }
    void RequestNextCallStats(ULONGLONG, UINT, LONG, const CContactListIdList&, bool, LONG) override {}
    void RequestCallsStats(ULONGLONG, UINT, LONG, const CContactListIdList&, const COleDateTime&, LONG) override {}

    std::vector<UINT> m_vecMessages;
};

class CAgentTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        serveragent::InstallCompanionFactory();
        updatetest::CUpdateTest::SetUp();
        CPasswordGuard::ForgetAgents();
    }
    void TearDown() override
    {
        CPasswordGuard::ForgetAgents();
        updatetest::CUpdateTest::TearDown();
        CAgent::SetCompanionFactory(nullptr);
    }

    static std::shared_ptr<const CAgent> AddAgent(LONG nId, const char16_t* pszUserName = u"ann")
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString(pszUserName));
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        return CAgent::GetObject(nId, false);
    }
    // The agent's hub gets a stand-in interviewer connection.
    static std::shared_ptr<CStandInCati> ConnectCati(const CAgent& agent)
    {
        auto pCati = std::make_shared<CStandInCati>();
        agent.GetSockets()->SetCatiConnection(pCati, agent.GetId());
        return pCati;
    }
    static std::shared_ptr<CStandInSupervisor> ConnectSupervisor(const CAgent& agent)
    {
        auto pConsole = std::make_shared<CStandInSupervisor>();
        agent.GetSockets()->SetSupervisorConnection(pConsole, agent.GetId());
        return pConsole;
    }
    static bool Has(const std::vector<std::string>& calls, const std::string& strCall)
    {
        return std::find(calls.begin(), calls.end(), strCall) != calls.end();
    }
    static void AddPause(LONG nId, const char16_t* pszName, bool bDeleted = false)
    {
        auto pPause = std::make_shared<CPause>();
        pPause->SetId(nId);
        pPause->SetName(CString(pszName));
        pPause->SetDeleted(bDeleted);
        ASSERT_TRUE(CPause::Add(pPause, true));
    }

    CSessionSink m_sink;
};

}  // namespace agenttest
