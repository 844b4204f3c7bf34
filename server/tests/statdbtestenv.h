// A test of the statistics database on one backend: the test's database is the statistics database
// connection configuration's (its main and reports strings), as the stores connect to it.
#pragma once

#include <memory>

#include "model/settings/databaseconnectionconfiguration.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "testsupport/logcapture.h"
#include "testsupport/dbtestenv.h"

class CStatDbBackendTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetStatConnectionString(StoreString());
    }
    void TearDown() override
    {
        CDatabaseConnectionConfiguration::EraseAll();
        CDbBackendTest::TearDown();
    }
    // The test's database as a store connects to it: on PostgreSQL in the test's schema.
    CString StoreString() const
    {
        return m_bPg ? m_strConnect + u";ConnSettings={SET search_path TO " + Dialect().QuoteIdentifier(m_options.m_strSchema) +
                           u", public}"
                     : m_strConnect;
    }
    // The statistics tables made by the create-and-check script through the configured store, its log kept
    // apart from the test's.
    static void CreateStatTables()
    {
        CMemoryAppLog log;
        CStatDb(std::make_unique<CStatADO>(false)).RunCreateAndCheckScript();
        ASSERT_EQ(log.CountContaining(u"FAILED"), 0u);
    }
    static void SetStatConnectionString(const CString& strConnect)
    {
        CDatabaseConnectionConfiguration::EraseAll();
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(CDatabaseConnectionConfiguration::type_statistics);
        pConfiguration->SetType(CDatabaseConnectionConfiguration::type_statistics);
        pConfiguration->SetConnectionString(strConnect);
        pConfiguration->SetConnectionStringReports(strConnect);
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
    }
};
