// The temporary table through which the hashes of a list reach its hash column: filled in batches of
// rows by one multi-row insert, then applied by one update, so that the list table is written once.
#pragma once

#include <utility>
#include <vector>

#include "db/ado/adocommand.h"
#include "db/ado/adoconnection.h"

class CDbDialect;

// The rows to hash: id, value and hash column; bAll: every row, else those whose hash is NULL.
CString HashReadSql(const CDbDialect& dialect, const CString& strTable, const CString& strField, const CString& strHashColumn,
                    bool bAll);

class CHashTempTable {
public:
    // Drops a table of that name left on the connection and creates it anew.
    CHashTempTable(CADOConnection& connection, const CString& strName, int nBatchSize);
    ~CHashTempTable() { m_insert.DetachConnection(); }
    CHashTempTable(const CHashTempTable&) = delete;
    CHashTempTable& operator=(const CHashTempTable&) = delete;

    // Inserts a batch once it is full.
    void Add(LONG nContactId, LONGLONG nHash);
    // The rows that remain, then the hash column of every row the table holds; the table is dropped.
    void Apply(const CString& strTable, const CString& strHashColumn);

private:
    void Prepare(CADOCommand& cmd, size_t nRows) const;
    void Insert(CADOCommand& cmd);

    CADOConnection& m_connection;
    CString m_strTemp, m_strId, m_strHash;
    bool m_bFile = false;
    size_t m_nBatchSize;
    CADOCommand m_insert;
    std::vector<std::pair<LONG, LONGLONG>> m_pending;
};
