// The statistics database's stored procedures, run by the server as statement sequences in one
// transaction on either database: a procedure call names one in the call escape "{call dbo.name(args)}"
// (the schema part is optional), and its arguments are integers. Any other statement runs as it is.
#pragma once

#include <vector>

#include "db/dbvalue.h"
#include "platform/cstring.h"

class CDbConnection;

namespace statprocedures {

// The procedure's name and arguments; false when the statement is no call escape or an argument is no
// integer.
bool ParseCall(const CString& strStatement, CString& strName, std::vector<int64_t>& arrArgs);
// Whether the server holds a procedure of that name (case-insensitive, as the database names them).
bool IsKnownProcedure(const CString& strName);
// Runs the statement (a known procedure, else the statement as given) and gives the first value of the
// first row of what it returns; false when it returns no row. A call of an unknown procedure throws as
// the database would. Throws CDBException.
bool QueryFirstValue(CDbConnection& conn, const CString& strStatement, CDbValue& value);

}  // namespace statprocedures
