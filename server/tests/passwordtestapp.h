// The application and tables of the password-change tests of both clients: its configuration database can be
// broken on purpose, and the supervisor actions it would record are kept as "actor kind value type id
// action".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "server/app/qelapp.h"
#include "server/tests/configtablestestenv.h"

class CPasswordApp : public CQelApp {
public:
    CPasswordApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    std::shared_ptr<IQelDb> CreateConfigDb(bool bShowErrors, bool bConnectNow) override
    {
        return m_bBroken ? nullptr : CQelApp::CreateConfigDb(bShowErrors, bConnectNow);
    }
    void LogSupervisorAction(LONG nSupervisorId, int nSourceKind, LONG nSourceValue, SHORT nObjectType, LONG nObjectId,
                             LONG nAction, const CString&) override
    {
        m_vecActions.push_back(std::to_string(nSupervisorId) + " " + std::to_string(nSourceKind) + " " +
                               std::to_string(nSourceValue) + " " + std::to_string(nObjectType) + " " +
                               std::to_string(nObjectId) + " " + std::to_string(nAction));
    }
    bool m_bBroken = false;
    std::vector<std::string> m_vecActions;
};

// The configuration tables with agent 1, "ann", whose stored password is "old".
class CPasswordTablesTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_app = std::make_unique<CPasswordApp>();
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(1);
        pAgent->SetUserName(CString(u"ann"));
        pAgent->SetEncryptedPassword(CString(u"old"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        ASSERT_TRUE(m_pDb->SaveAgent(*pAgent));
    }
    void TearDown() override
    {
        m_app.reset();
        CAgent::EraseAll();
        CConfigTablesTest::TearDown();
    }
    CString StoredPassword() { return Text(u"SELECT [EncryptedPassword] FROM [Agents] WHERE [AgentID]=1"); }

    std::unique_ptr<CPasswordApp> m_app;
};
