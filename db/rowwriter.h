// Writes single rows of one table, found again by its primary key: the write-back of both recordset layers.
#pragma once

#include <vector>

#include "db/dbconnection.h"

class CDbRowWriter {
public:
    CDbRowWriter() = default;
    CDbRowWriter(CDbConnection& conn, CString strTable);

    bool IsSet() const { return !m_strTable.IsEmpty(); }
    const CString& GetTable() const { return m_strTable; }
    const std::vector<CString>& GetKeys() const { return m_keys; }

    // Inserts the columns given (none: the table's defaults) and returns the new row's values of
    // returnColumns, identity and defaults included.
    // The connection is passed to each call: the writer outlives no connection.
    std::vector<CDbValue> Insert(CDbConnection& conn, const std::vector<CString>& columns, const std::vector<CDbValue>& values,
                                 const std::vector<CString>& returnColumns);
    // The row whose key columns hold keyValues; returns the number of rows changed.
    int64_t Update(CDbConnection& conn, const std::vector<CString>& columns, const std::vector<CDbValue>& values,
                   const std::vector<CDbValue>& keyValues);
    int64_t Delete(CDbConnection& conn, const std::vector<CDbValue>& keyValues);

private:
    CString KeyCondition(const CDbDialect& dialect) const;

    CString m_strTable;
    std::vector<CString> m_keys;
};
