// A backend test with an ADO connection to its database and a catalog over it, as the list database's
// table checks take them.
#pragma once

#include <memory>

#include "db/ado/ado.h"
#include "db/ado/adox.h"
#include "testsupport/dbtestenv.h"

class CAdoCatalogTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pAdo = std::make_shared<ado::Connection>();
        m_pAdo->PutSchema(m_options.m_strSchema);
        m_pAdo->Open(m_strConnect);
        m_pCatalog = std::make_shared<adox::Catalog>();
        m_pCatalog->PutActiveConnection(m_pAdo);
    }
    void TearDown() override
    {
        if (m_pCatalog) m_pCatalog->PutActiveConnection(nullptr);
        m_pCatalog.reset();
        if (m_pAdo) m_pAdo->Close();
        CDbBackendTest::TearDown();
    }

    std::shared_ptr<ado::Connection> m_pAdo;
    std::shared_ptr<adox::Catalog> m_pCatalog;
};
