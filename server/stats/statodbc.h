// CStatODBC: the statistics store of an ODBC data source, on the recordset-shaped layer.
// RunStoredProcedure connects for each call and lets the connection go afterwards; the schema connection
// is opened on demand and kept until Close.
#pragma once

#include <memory>

#include "server/stats/statstorebase.h"

class CDatabase;

class CStatODBC : public CStatStoreBase {
public:
    explicit CStatODBC(bool bReports);
    ~CStatODBC() override;

    bool Close() override;
    // The first column's text read as a whole number; 0 when it is none.
    int RunStoredProcedure(const CString& strStatement) override;

    CDbConnection* GetSchemaConnection() override;

private:
    bool m_bReports;
    std::unique_ptr<CDatabase> m_pDatabase;
};
