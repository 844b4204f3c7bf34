/*
 * Lists tables or columns with the connection's dialect queries and compares the names here,
 * without regard to case, stopping at the first match.
 */
#include "server/configdb/configcatalog.h"

#include <memory>

#include "db/dbconnection.h"
#include "db/dialect.h"
#include "db/recordset.h"

CString FindConfigTable(CDatabase& database, const CString& strTable)
{
    CDbConnection& conn = database.GetConnection();
    auto pQuery = conn.Prepare(conn.GetDialect().TablesQuery());
    pQuery->Execute();
    while (pQuery->Fetch()) {
        const CString strName = pQuery->GetText(0);
        if (strName.CompareNoCase(strTable) == 0) return strName;
    }
    return CString();
}

bool ConfigTableHasColumn(CDatabase& database, const CString& strTable, const CString& strColumn)
{
    CDbConnection& conn = database.GetConnection();
    auto pQuery = conn.Prepare(conn.GetDialect().ColumnsQuery());
    // The table name goes to the query as it was given, so pass the spelling FindConfigTable
    // returned.
    pQuery->BindText(0, strTable.str());
    pQuery->Execute();
    while (pQuery->Fetch())
        if (pQuery->GetText(0).CompareNoCase(strColumn) == 0) return true;
    return false;
}
