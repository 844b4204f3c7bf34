/*
 * Builds the query that reads the values to hash and carries the computed hashes back into the
 * list table in bulk. Hashes collect in memory, go in batches into a temporary table on the
 * caller's connection, and reach the list table in one UPDATE. Apply must come last, once: it
 * drops the temporary table, and hashes added without it never reach the list.
 */
#include "server/lists/listhashtable.h"

#include "db/dbconnection.h"
#include "db/dialect.h"

CString HashReadSql(const CDbDialect& dialect, const CString& strTable, const CString& strField, const CString& strHashColumn,
                    bool bAll)
{
    CString strRead = u"SELECT " + dialect.QuoteIdentifier(CString(u"TevInterview")) + u"," + dialect.QuoteIdentifier(strField) + u"," +
                      dialect.QuoteIdentifier(strHashColumn) + u" FROM " + dialect.QuoteIdentifier(strTable);
    // Without bAll, rows that already have a hash are skipped, even if their value has changed
    // since.
    if (!bAll) strRead += u" WHERE " + dialect.QuoteIdentifier(strHashColumn) + u" IS NULL";
    return strRead;
}

CHashTempTable::CHashTempTable(CADOConnection& connection, const CString& strName, int nBatchSize)
    : m_connection(connection), m_nBatchSize(static_cast<size_t>(nBatchSize))
{
    const CDbDialect& dialect = connection.GetConnection()->GetDbConnection().GetDialect();
    m_bFile = dialect.GetKind() == DbDialectKind::SQLite;
    m_strTemp = dialect.QuoteIdentifier(strName);
    m_strId = dialect.QuoteIdentifier(CString(u"TevInterview"));
    m_strHash = dialect.QuoteIdentifier(CString(u"Hash"));
    // A table of this name left on the same connection would make the CREATE fail.
    m_connection.Execute(u"DROP TABLE IF EXISTS " + m_strTemp);
    m_connection.Execute(u"CREATE TEMP TABLE " + m_strTemp + u" (" + m_strId + u" INT PRIMARY KEY, " + m_strHash + u" BIGINT)");
    Prepare(m_insert, m_nBatchSize);
    m_pending.reserve(m_nBatchSize);
}

void CHashTempTable::Prepare(CADOCommand& cmd, size_t nRows) const
{
    CString strValues;
    for (size_t i = 0; i < nRows; ++i) strValues += i ? CString(u",(?,?)") : CString(u"(?,?)");
    cmd.SetCommand(u"INSERT INTO " + m_strTemp + u" (" + m_strId + u"," + m_strHash + u") VALUES " + strValues, m_bFile);
    for (size_t i = 0; i < nRows; ++i) {
        cmd.AddParameter(ado::adInteger, -1);
        cmd.AddParameter(ado::adBigInt, -1);
    }
}

void CHashTempTable::Insert(CADOCommand& cmd)
{
    // Row i uses parameters 2i and 2i+1, so row 2 fills 4 and 5. The statement must have been
    // prepared for exactly as many rows as are pending.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        cmd.SetParameterLong(static_cast<SHORT>(2 * i), m_pending[i].first);
        cmd.SetParameterInt64(static_cast<SHORT>(2 * i + 1), m_pending[i].second);
    }
    cmd.Execute(m_connection);
    m_pending.clear();
}

void CHashTempTable::Add(LONG nContactId, LONGLONG nHash)
{
    m_pending.emplace_back(nContactId, nHash);
    if (m_pending.size() >= m_nBatchSize) Insert(m_insert);
}

void CHashTempTable::Apply(const CString& strTable, const CString& strHashColumn)
{
    if (!m_pending.empty()) {
        // The rest gets a statement of its own size.
        CADOCommand rest;
        // With a batch size of 3, seven hashes leave one here, which needs a single (?,?) group.
        Prepare(rest, m_pending.size());
        Insert(rest);
        rest.DetachConnection();
    }
    const CDbDialect& dialect = m_connection.GetConnection()->GetDbConnection().GetDialect();
    const CString strQuoted = dialect.QuoteIdentifier(strTable);
    // The IN condition keeps rows without a new hash untouched; without it the subquery would set
    // them to NULL.
    m_connection.Execute(u"UPDATE " + strQuoted + u" SET " + dialect.QuoteIdentifier(strHashColumn) + u"=(SELECT N." + m_strHash +
                         u" FROM " + m_strTemp + u" N WHERE N." + m_strId + u"=" + strQuoted + u"." + m_strId + u") WHERE " + m_strId +
                         u" IN (SELECT " + m_strId + u" FROM " + m_strTemp + u")");
    m_connection.Execute(u"DROP TABLE " + m_strTemp);
}
