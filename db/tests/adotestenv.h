// The database wrappers on both backends: an ADO connection (PostgreSQL: in the test's own schema), its
// wrapper and a catalog on it, and a database object that keeps the errors it is told.
#pragma once

#include <memory>
#include <vector>

#include "testsupport/dbtestenv.h"
#include "db/ado/adoconnection.h"
#include "db/ado/adodatabase.h"

class CTestDatabase : public CADODatabase {
public:
    void OnDatabaseError(const CString& strContext, const CString& strMessage) override
    {
        m_errors.push_back({strContext, strMessage});
    }
    struct Entry {
        CString m_strContext;
        CString m_strMessage;
    };
    std::vector<Entry> m_errors;
};

class CAdoBackendTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        if (!m_pConn) return;
        m_pAdo = std::make_shared<ado::Connection>();
        m_pAdo->PutSchema(m_options.m_strSchema);
        m_pAdo->Open(m_strConnect);
        m_connection.Attach(m_pAdo);
        m_pCatalog = std::make_shared<adox::Catalog>();
        m_pCatalog->PutActiveConnection(m_pAdo);
    }

    void TearDown() override
    {
        m_pCatalog.reset();
        m_connection.Close(true);
        m_pAdo.reset();
        CDbBackendTest::TearDown();
    }

    bool Access() const { return !m_bPg; }  // the file database

    std::shared_ptr<ado::Connection> m_pAdo;
    CADOConnection m_connection;
    std::shared_ptr<adox::Catalog> m_pCatalog;
    CTestDatabase m_db;
};
