// What a user picking a list's external data needs to know of the machine's ODBC data sources: their names,
// a data source's tables and views, and a table's fields with their list-field types and sizes. Each answer
// is a property-list text document; failures end in its "Error" and "ErrorMessage" entries, after what was
// found before them, and nothing leaves these operations as an exception. Every call opens its own
// connection and keeps nothing.
#pragma once

#include "platform/cstring.h"

class CContactListExternalDataDetails {
public:
    // The kinds GetTables lists.
    static constexpr int kTables = 1;
    static constexpr int kViews = 2;
    static constexpr int kTablesAndViews = 3;

    virtual ~CContactListExternalDataDetails() = default;

    // "DSN%ld" for each data source, user and system ones together in the driver manager's order, and "Count".
    CString GetDataSources();
    // "IsAccess", then "Table%ld" for each table or view (without its schema) outside the system schemas, and
    // "Count"; "Error" 0 with "No tables found in database" when there is none.
    CString GetTables(const CString& strDSN, int nKind);
    // "Name%d", "Type%d" (list-field type, -1 for a type lists cannot hold) and "Size%d" per column, then
    // "Count".
    CString GetTableFields(const CString& strDSN, const CString& strTable);
};
