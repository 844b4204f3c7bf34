// The fixture of the generic-update, undo and general-settings tests on both backends: an application
// that is not started, one stored agent, a logged-on supervisor who may edit agents (with an action
// source of his own), an API client, and helpers that read what the database holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/core/saveerror.h"
#include "model/settings/settings.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/updatetestenv.h"

class CUpdateBaseTest : public updatetest::CUpdateTestT<CConfigTablesTest> {
protected:
    static constexpr LONG SUPERVISOR_ID = 17;

    void SetUp() override
    {
        CUpdateTestT::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const SHORT nAgentType = updatetest::Code(EObjectType::Agent);
        AddProfile(1, u"Edits agents", [&](CRestrictionManagement& m) { AllowAll(m, nAgentType, true); });
        AddSupervisor(SUPERVISOR_ID, u"sue", 1);
        m_sessions.Connect({SUPERVISOR_ID});
        m_nSupervisorSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, -1, 4,
                                                             SUPERVISOR_ID, SUPERVISOR_ID);
        m_app->SetApiSessions(&m_api);
        m_nAgentId = StoreAgent(u"walt", u"Walters");
    }
    void TearDown() override
    {
        if (m_app) m_app->SetApiSessions(nullptr);
        RemoveSupervisorActionSource(m_nSupervisorSource);
        CUpdateTestT::TearDown();
    }

    int Local() const { return m_app->GetLocalSupervisorSessionId(); }
    std::shared_ptr<CAgent> AgentCopy(LONG nId) { return std::make_shared<CAgent>(*CAgent::GetObject(nId)); }
    std::string StoredAgentName(LONG nId)
    {
        CString strSql;
        strSql.Format(u"SELECT [Name] FROM [Agents] WHERE [AgentID]=%ld", nId);
        return updatetest::U8(Text(strSql));
    }
    std::string StoredAgentDescription(LONG nId)
    {
        CString strSql;
        strSql.Format(u"SELECT [Description] FROM [Agents] WHERE [AgentID]=%ld", nId);
        return updatetest::U8(Text(strSql));
    }
    int64_t StoredAgentDeleted(LONG nId)
    {
        CString strSql;
        strSql.Format(u"SELECT [Deleted] FROM [Agents] WHERE [AgentID]=%ld", nId);
        return Int(strSql);
    }
    int64_t StoredSetting(LONG nId)
    {
        CString strSql;
        strSql.Format(u"SELECT [Value] FROM [GeneralSettings] WHERE [ID]=%ld", nId);
        return Int(strSql);
    }
    // Whether the supervisor could take the object's edit lock now, that is whether the update let go of it.
    bool LockIsFree(SHORT nType, LONG nId)
    {
        int nResult = SAVEERROR_NONE;
        CString strHolder;
        if (!m_app->LockObject(CAgent::BUILTIN_USER_ID, nType, nId, nResult, strHolder, 4)) return false;
        m_app->UnlockObject(CAgent::BUILTIN_USER_ID, nType, nId);
        return true;
    }

    updatetest::CTestApiSessions m_api;
    LONG m_nAgentId = -1;
    int m_nSupervisorSource = -1;
};
