// CStatVirtual: the statistics store as its users see it, whichever database layer serves it (CStatADO,
// or CStatODBC for a data source). The store's operations arrive with the statistics writer; until then
// it runs statements and the statistics database's procedures for the service levels.
#pragma once

#include "platform/cstring.h"

class CStatVirtual {
public:
    virtual ~CStatVirtual() = default;
    // The first value of the first row the statement gives, as a 32-bit integer; 0 when it gives no row,
    // when the store cannot connect, and on a failure, which the store logs under its own name. A
    // procedure call ("{call dbo.name(args)}") runs the procedure.
    virtual int RunStoredProcedure(const CString& strStatement) = 0;

protected:
    // The string the store connects with: the statistics database connection configuration's reports
    // string in reports mode, else its string; empty without the configuration.
    static CString GetConnectionString(bool bReports);
    // Logs a failure of the operation under the store's name.
    static void LogFailure(const char16_t* pszOperation, const CString& strError);
};
