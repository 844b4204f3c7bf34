// The statistics database's stored procedures, run by the server as statement sequences in one
// transaction on either database. The service-level pair is called by text: the call escape
// "{call dbo.name(args)}" (the schema part is optional) with integer arguments; any other statement runs
// as it is. The writing procedures are prepared commands (statproceduredefs.h) whose local-time columns
// take the UTC value moved by the offset the caller passes.
#pragma once

#include <memory>
#include <vector>

#include "db/dbvalue.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CADOCommand;
class CADOConnection;
class CDbConnection;
class CDbDialect;
struct CStatProcedureDef;
namespace ado {
class Recordset;
}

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

// Declares the procedure's parameters on the command in their order, then one value per local-time
// column that Execute fills, and its statements in the dialect.
void PrepareCommand(CADOCommand& cmd, const CStatProcedureDef& def, const CDbDialect& dialect);
// Runs the command with the procedure's parameters set: each local-time value is its UTC parameter plus
// nUTCOffsetSeconds (NULL stays NULL); several statements run in one transaction. Output parameters
// take what the procedure returns. The rows its statements changed, -1 when none counted. Throws
// _com_error.
LONG Execute(CADOCommand& cmd, const CStatProcedureDef& def, CADOConnection& conn, LONG nUTCOffsetSeconds);
// The same for a procedure that returns rows.
std::shared_ptr<ado::Recordset> Query(CADOCommand& cmd, const CStatProcedureDef& def, CADOConnection& conn,
                                      LONG nUTCOffsetSeconds);

}  // namespace statprocedures
