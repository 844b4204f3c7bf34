// The driver interface: a connection and its prepared statements, with two backends behind it (native
// SQLite; unixODBC, for PostgreSQL through psqlODBC and for any DSN). The public classes hold the rules
// both backends share: values are always bound, text is checked before it is bound, a failed statement
// inside a transaction ends that transaction, and no password leaves in a returned connection string.
// Parameter and column indices are 0-based.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "db/dberror.h"
#include "db/dbvalue.h"
#include "db/dialect.h"
#include "platform/cstring.h"

class CDbConnection;

// Settings of a connection itself, not of a transaction (SQLite pragmas).
enum class DbConnectionSetting {
    ForeignKeys,       // enforce the foreign keys the schema declares; changes only outside a transaction
    LegacyAlterTable,  // a renamed table keeps the references of views and triggers as written
};

struct CDbColumnInfo {
    CString m_strName;
    DbType m_eType = DbType::Null;  // the type values of this column are returned as (Null: any)
    CString m_strTypeName;          // as the database names it
};

struct CDbOpenOptions {
    // PostgreSQL: the schema to work in (created when missing, then first on the search path). Empty: the
    // database's default path.
    CString m_strSchema;
    DWORD m_nLoginTimeoutSeconds = 15;
    DWORD m_nBusyTimeoutMs = 5000;  // SQLite: how long a writer waits for the file lock
    bool m_bForeignKeys = true;     // SQLite: enforce the foreign keys the schema declares
    bool m_bReadOnly = false;       // SQLite: open the file read-only
    // SQLite: make the file when there is none (owner-only, GetPrivateFileMode). Off where a missing file
    // means a lost database: the open then fails (58P01) instead of starting an empty one.
    bool m_bCreateFile = true;
    bool m_bCreateHelpers = true;   // PostgreSQL: create the shared helper functions when missing
};

class CDbStatement {
public:
    virtual ~CDbStatement();
    CDbStatement(const CDbStatement&) = delete;
    CDbStatement& operator=(const CDbStatement&) = delete;

    int GetParamCount() const { return m_nParams; }
    void BindNull(int i);
    void BindInt(int i, int64_t n);
    void BindDouble(int i, double d);
    // Refuses text with U+0000 or a lone surrogate: one backend would cut or alter it silently.
    void BindText(int i, std::u16string_view sv);
    void BindDateTime(int i, CDbDateTime dt);  // a null status binds NULL
    void BindDateTime(int i, const COleDateTime& dt);  // a null or invalid status binds NULL
    void BindBlob(int i, const BYTE* pData, size_t nSize);
    void Bind(int i, const CDbValue& value);

    // Runs the statement with the bound values (which stay bound for the next run). Rows, when the statement
    // gives any, are read with Fetch.
    void Execute();
    bool Fetch();  // moves to the next row; false at the end
    // Rows inserted, changed or deleted by the last Execute; -1 when the statement is no such statement.
    int64_t GetRowCount() const { return m_nRowCount; }

    int GetColumnCount();
    const CDbColumnInfo& GetColumnInfo(int nCol);
    // The description of every column of the last run's result, shared: it stays valid for whoever holds
    // it when a later run describes its result anew.
    std::shared_ptr<const std::vector<CDbColumnInfo>> GetColumns();
    int FindColumn(std::u16string_view name);  // case-insensitive (ASCII); -1 when missing

    bool IsNull(int nCol);
    int64_t GetInt(int nCol);
    double GetDouble(int nCol);
    CString GetText(int nCol);
    CDbDateTime GetDateTime(int nCol);
    COleDateTime GetOleDateTime(int nCol);  // NULL gives the null status
    std::vector<BYTE> GetBlob(int nCol);
    CDbValue GetValue(int nCol);
    // Every column of the current row, moved out: the row's values cannot be read again after it.
    void TakeRow(std::vector<CDbValue>& row);

    const CString& GetSql() const { return m_strSql; }
    // False once the connection is gone; every other call then throws (08003).
    bool IsConnectionOpen() const { return !m_alive.expired(); }

protected:
    CDbStatement(CDbConnection& conn, CString strSql);

    virtual void DoBindNull(int i) = 0;
    virtual void DoBindInt(int i, int64_t n) = 0;
    virtual void DoBindDouble(int i, double d) = 0;
    virtual void DoBindText(int i, std::u16string_view sv) = 0;
    virtual void DoBindDateTime(int i, double dt) = 0;
    virtual void DoBindBlob(int i, const BYTE* pData, size_t nSize) = 0;
    virtual void DoExecute() = 0;  // sets m_nRowCount
    virtual bool DoFetch() = 0;
    virtual int DoGetColumnCount() = 0;
    virtual void DoDescribeColumns(std::vector<CDbColumnInfo>& columns) = 0;
    virtual CDbValue DoGetValue(int nCol) = 0;
    virtual void DoTakeRow(std::vector<CDbValue>& row);
    virtual bool DoIsNull(int nCol) = 0;
    // True when the last execution's result has the columns of the one before it.
    virtual bool DoIsDescriptionKept() { return false; }
    virtual int64_t DoGetInt(int nCol) { return DoGetValue(nCol).AsInt64(); }
    virtual double DoGetDouble(int nCol) { return DoGetValue(nCol).AsDouble(); }
    virtual std::u16string DoGetText(int nCol) { return DoGetValue(nCol).AsText(); }

    void CheckOpen() const;
    void CheckParam(int i) const;
    void CheckColumn(int nCol);
    void EnsureDescribed();
    [[noreturn]] void Fail(const CDBException& e);  // ends a failed transaction, then throws

    CDbConnection& m_conn;
    std::weak_ptr<char> m_alive;
    CString m_strSql;
    int m_nParams = 0;
    int64_t m_nRowCount = -1;
    bool m_bDescribed = false;
    std::shared_ptr<const std::vector<CDbColumnInfo>> m_pColumns;
};

class CDbConnection {
public:
    // Opens by connection string: "Driver=QelSQLite;Database=<file>" (see connectstring.h) for the
    // embedded database, "DSN=..." or "Driver=..." for ODBC. Throws CDBException.
    static std::unique_ptr<CDbConnection> Open(const CString& strConnect, const CDbOpenOptions& options = {});

    virtual ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    std::unique_ptr<CDbStatement> Prepare(const CString& strSql);
    // One statement without parameters; returns the rows it changed (-1 when not a change).
    int64_t Execute(const CString& strSql);
    // Statements separated by ";" (outside literals and quoted names), run in order; stops at the first error.
    void ExecuteScript(const CString& strSql);
    // The first column of the first row, NULL when there is no row.
    CDbValue QueryValue(const CString& strSql);
    // The data source's catalogue of tables (ODBC's SQLTables, every catalog, schema and name) of the given
    // types, a list such as "'TABLE', 'VIEW'"; executed, its rows read with Fetch: TABLE_CAT, TABLE_SCHEM,
    // TABLE_NAME, TABLE_TYPE, REMARKS. ODBC data sources only; the embedded database refuses (IM001).
    std::unique_ptr<CDbStatement> ListTables(const CString& strTableTypes);

    // Transactions. A statement that fails inside one ends it: the backend's state after an error differs
    // (PostgreSQL aborts the transaction), so both roll back, further statements are refused until
    // Rollback, and CommitTrans throws instead of reporting a commit that kept nothing.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return m_bInTrans; }
    bool CanTransact() const { return true; }

    // The id the database generated for the last row this connection inserted into a table with an
    // identity column.
    int64_t GetLastInsertId();

    // Connection settings belong to the connection, not to a transaction: they can be read and set also
    // after a failed statement ended the transaction, so that whoever changed one can put it back. SQLite
    // only; other backends refuse (0A000).
    bool GetSetting(DbConnectionSetting eSetting);
    void SetSetting(DbConnectionSetting eSetting, bool bOn);

    // Seconds a statement may run (0: no limit); applies to statements executed from now on.
    void SetQueryTimeout(DWORD nSeconds) { m_nQueryTimeout = nSeconds; }
    DWORD GetQueryTimeout() const { return m_nQueryTimeout; }

    const CDbDialect& GetDialect() const { return *m_pDialect; }
    const CString& GetDbmsName() const { return m_strDbmsName; }
    const CString& GetDbmsVersion() const { return m_strDbmsVersion; }
    // The connection string as given, with any password replaced by "***".
    const CString& GetConnect() const { return m_strConnectMasked; }
    // The database's own check of its storage (SQLite's quick check): empty when sound, else the first
    // problems it found. Server databases are checked by their server: always empty.
    virtual CString CheckIntegrity();
    // SQLite: whether the file was opened for reading only although writing was asked for (a read-only
    // file, folder or file system). Server databases: false.
    virtual bool IsWriteProtected() { return false; }

protected:
    CDbConnection() = default;

    virtual std::unique_ptr<CDbStatement> DoPrepare(const CString& strSql) = 0;
    virtual std::unique_ptr<CDbStatement> DoListTables(const CString& strTableTypes);
    virtual void DoBeginTrans() = 0;
    virtual void DoCommitTrans() = 0;
    virtual void DoRollback() = 0;
    virtual int64_t DoGetLastInsertId() = 0;
    virtual bool DoGetSetting(DbConnectionSetting eSetting);
    virtual void DoSetSetting(DbConnectionSetting eSetting, bool bOn);

    const CDbDialect* m_pDialect = nullptr;
    CString m_strDbmsName;
    CString m_strDbmsVersion;
    CString m_strConnectMasked;
    DWORD m_nQueryTimeout = 0;

private:
    friend class CDbStatement;
    void OnStatementFailed();
    void CheckUsable() const;

    bool m_bInTrans = false;
    bool m_bTransFailed = false;
    std::shared_ptr<char> m_pAlive = std::make_shared<char>(0);  // statements watch it
};

// Splits a script at ";" outside quotes, comments and dollar-quoted bodies; empty statements are dropped.
std::vector<CString> SplitSqlScript(const CString& strScript);

// The check BindText applies: true when the text holds no U+0000 and no lone surrogate; otherwise
// nBadIndex is the first offending unit.
bool IsStorableText(std::u16string_view sv, size_t& nBadIndex);
