// CStatADO: the statistics store on the ADO-shaped layer (the embedded database or a driver string). It
// connects for each operation and lets the connection go afterwards, so that the next one starts afresh.
#pragma once

#include "server/stats/statvirtual.h"

class CStatADO : public CStatVirtual {
public:
    // bReports: connect with the configuration's reports string.
    explicit CStatADO(bool bReports) : m_bReports(bReports) {}

    // A 16- or 32-bit integer as it is, a floating value cut toward zero; any other value (null, text, a
    // number beyond 32 bits) is 0.
    int RunStoredProcedure(const CString& strStatement) override;

private:
    bool m_bReports;
};
