// The fixture of the configuration-table tests: a database made by the create-and-check run on the backend
// under test, an instance of the configuration database on it, and the registries and registry id
// queries the tests fill, emptied again after each test.
#pragma once

#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/callresults/diallingproperties.h"
#include "model/core/objecttype.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/authenticationtoken.h"
#include "model/rights/module.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/settings/agentsetting.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/surveytask.h"
#include "server/configdb/createandcheck.h"
#include "server/configdb/qeldbodbc.h"
#include "server/tests/servertestenv.h"
#include "model/tests/objectidsource.h"

class CConfigTablesTest : public CConfigDbTest {
protected:
    void SetUp() override
    {
        CConfigDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pDb = std::make_shared<CQelDbODBC>(false, false, true);
        ASSERT_TRUE(m_pDb->IsConnected());
        ASSERT_TRUE(CConfigDbCreateAndCheck(*m_pDb).Run());
        m_log.Clear();
    }
    void TearDown() override
    {
        m_pDb.reset();
        ClearRegistries();
        CTestObjectIds::ResetAll();
        CConfigDbTest::TearDown();
    }

    static void ClearRegistries()
    {
        CAgent::EraseAll();
        CAgent::SetDefaultObject(nullptr);
        CLocation::EraseAll();
        CAgentSetting::EraseAll();
        CGeneralSetting::EraseAll();
        CModule::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        CAuthenticationToken::RemoveAllTokens();
        ClearKind<COutboundGroup>();
        ClearKind<CInboundGroup>();
        ClearKind<CCapiGroup>();
        ClearKind<CCodingGroup>();
        ClearKind<CSkill>();
        ClearKind<CSLA>();
        ClearKind<CRoute>();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CDiallingProperties::SetSettingsSource({});
    }
    template <class T>
    static void ClearKind()
    {
        T::EraseAll();
        T::SetDefaultObject(nullptr);
    }

    // Makes a kind's registry known with the given Ids (the kinds that this build does not hold yet).
    template <EObjectType nType>
    static void SetIds(std::vector<LONG> vecIds)
    {
        CTestObjectIds::Set<nType>(std::move(vecIds));
    }

    // Statements and queries in the bracketed style, on the test's own connection.
    void Exec(const CString& strSql) { m_pConn->ExecuteScript(Dialect().TranslateFragment(strSql)); }
    CDbValue Value(const CString& strSql) { return m_pConn->QueryValue(Dialect().TranslateFragment(strSql)); }
    int64_t Int(const CString& strSql) { return Value(strSql).AsInt64(); }
    CString Text(const CString& strSql) { return CString(Value(strSql).AsText()); }

    std::shared_ptr<CQelDbODBC> m_pDb;
};
