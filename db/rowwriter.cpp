/*
 * Builds and runs the statements that insert, update and delete rows of one table. The constructor
 * asks the dialect's key query for the primary key columns and keeps them in m_keys; Update and
 * Delete turn them into their WHERE condition, so keyValues must come in that same order. Names go
 * quoted into the SQL text, while values are bound to the ? markers by position.
 */
#include "db/rowwriter.h"

CDbRowWriter::CDbRowWriter(CDbConnection& conn, CString strTable) : m_strTable(std::move(strTable))
{
    auto pStmt = conn.Prepare(conn.GetDialect().PrimaryKeyQuery());
    pStmt->BindText(0, m_strTable.view());
    pStmt->Execute();
    while (pStmt->Fetch()) m_keys.push_back(pStmt->GetText(0));
}

CString CDbRowWriter::KeyCondition(const CDbDialect& dialect) const
{
    // Update and Delete call this while they build their text, so a table without a primary key is
    // refused before a statement is prepared. Insert needs no key.
    if (m_keys.empty())
        ThrowDbRefused(u"HY092", CString(u"The table \"") + m_strTable + u"\" has no primary key to find its rows by");
    CString str;
    for (size_t k = 0; k < m_keys.size(); ++k) str += (k ? CString(u" AND ") : CString()) + dialect.QuoteIdentifier(m_keys[k]) + u" = ?";
    return str;
}

std::vector<CDbValue> CDbRowWriter::Insert(CDbConnection& conn, const std::vector<CString>& columns, const std::vector<CDbValue>& values,
                                           const std::vector<CString>& returnColumns)
{
    const CDbDialect& dialect = conn.GetDialect();
    CString strSql = CString(u"INSERT INTO ") + dialect.QuoteIdentifier(m_strTable);
    // An empty column list in parentheses is no valid INSERT in SQLite or PostgreSQL, so a row of
    // defaults has its own form.
    if (columns.empty()) {
        strSql += u" DEFAULT VALUES";
    } else {
        CString strColumns, strMarks;
        for (size_t i = 0; i < columns.size(); ++i) {
            strColumns += (i ? CString(u", ") : CString()) + dialect.QuoteIdentifier(columns[i]);
            strMarks += i ? u", ?" : u"?";
        }
        strSql += CString(u" (") + strColumns + u") VALUES (" + strMarks + u")";
    }
    if (!returnColumns.empty()) {
        strSql += u" RETURNING ";
        for (size_t i = 0; i < returnColumns.size(); ++i)
            strSql += (i ? CString(u", ") : CString()) + dialect.QuoteIdentifier(returnColumns[i]);
    }
    auto pStmt = conn.Prepare(strSql);
    for (size_t i = 0; i < values.size(); ++i) pStmt->Bind(static_cast<int>(i), values[i]);
    pStmt->Execute();
    std::vector<CDbValue> row;
    if (pStmt->Fetch())
        for (int i = 0; i < pStmt->GetColumnCount(); ++i) row.push_back(pStmt->GetValue(i));
    // Steps the statement to its end after the first row is taken.
    while (pStmt->Fetch()) {
    }
    return row;
}

int64_t CDbRowWriter::Update(CDbConnection& conn, const std::vector<CString>& columns, const std::vector<CDbValue>& values,
                             const std::vector<CDbValue>& keyValues)
{
    if (columns.empty()) return 0;
    const CDbDialect& dialect = conn.GetDialect();
    CString strSql = CString(u"UPDATE ") + dialect.QuoteIdentifier(m_strTable) + u" SET ";
    for (size_t i = 0; i < columns.size(); ++i)
        strSql += (i ? CString(u", ") : CString()) + dialect.QuoteIdentifier(columns[i]) + u" = ?";
    strSql += CString(u" WHERE ") + KeyCondition(dialect);
    auto pStmt = conn.Prepare(strSql);
    // The SET markers precede the key markers in the text: with two columns and one key column the
    // values take 0 and 1 and the key takes 2.
    int nParam = 0;
    for (const CDbValue& v : values) pStmt->Bind(nParam++, v);
    for (const CDbValue& v : keyValues) pStmt->Bind(nParam++, v);
    pStmt->Execute();
    return pStmt->GetRowCount();
}

int64_t CDbRowWriter::Delete(CDbConnection& conn, const std::vector<CDbValue>& keyValues)
{
    const CDbDialect& dialect = conn.GetDialect();
    auto pStmt = conn.Prepare(CString(u"DELETE FROM ") + dialect.QuoteIdentifier(m_strTable) + u" WHERE " + KeyCondition(dialect));
    for (size_t k = 0; k < keyValues.size(); ++k) pStmt->Bind(static_cast<int>(k), keyValues[k]);
    pStmt->Execute();
    return pStmt->GetRowCount();
}
