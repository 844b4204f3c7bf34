// CStatODBC: the statistics store of an ODBC data source, on the recordset-shaped layer. It connects for
// each operation and lets the connection go afterwards.
#pragma once

#include "server/stats/statvirtual.h"

class CStatODBC : public CStatVirtual {
public:
    explicit CStatODBC(bool bReports) : m_bReports(bReports) {}

    // The first column's text read as a whole number; 0 when it is none.
    int RunStoredProcedure(const CString& strStatement) override;

private:
    bool m_bReports;
};
