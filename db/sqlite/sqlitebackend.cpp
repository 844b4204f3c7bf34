// The embedded backend over libsqlite3: WAL, a busy time-out, foreign keys as the schema declares them,
// the shared helper functions on every connection, query time-outs through the progress handler, and a
// database file deleted or replaced under an open connection reported instead of written to.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/backends.h"
#include "db/sqlite/sqlfunctions.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/timeutil.h"

namespace {

class CSQLiteConnection;

CString Utf8(const char* psz) { return CString::FromUtf8(psz ? psz : ""); }

struct StateRule {
    const char* pszMessage;
    const char16_t* pszState;
};

// SQLite reports most statement errors as SQLITE_ERROR; the message tells them apart.
const StateRule s_messageRules[] = {
    {"no such table", u"42P01"},     {"no such column", u"42703"},   {"no such function", u"42883"},
    {"syntax error", u"42601"},      {"incomplete input", u"42601"}, {"unrecognized token", u"42601"},
    {"already exists", u"42P07"},    {"ambiguous column", u"42702"}, {"unknown date part", u"22023"},
    {"invalid date-time", u"22007"}, {"no such savepoint", u"3B001"},
};

// A file that cannot be opened for want of rights, or on a read-only file system, takes no writes: no
// retry mends it (unlike a missing folder that a mount may bring).
bool IsNoWriteErrno(int nErrno) { return nErrno == EACCES || nErrno == EPERM || nErrno == EROFS; }

CString SqlStateOf(int nCode, const char* pszMsg)
{
    switch (nCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return CString(u"23505");
    case SQLITE_CONSTRAINT_NOTNULL: return CString(u"23502");
    case SQLITE_CONSTRAINT_FOREIGNKEY: return CString(u"23503");
    case SQLITE_CONSTRAINT_CHECK: return CString(u"23514");
    case SQLITE_BUSY_SNAPSHOT: return CString(u"40001");
    default: break;
    }
    switch (nCode & 0xff) {
    case SQLITE_CONSTRAINT: return CString(u"23000");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return CString(u"55P03");
    case SQLITE_INTERRUPT: return CString(u"57014");
    case SQLITE_TOOBIG: return CString(u"22001");
    case SQLITE_MISMATCH: return CString(u"22P02");
    case SQLITE_RANGE: return CString(u"07009");
    case SQLITE_CANTOPEN: return CString(u"08001");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return CString(u"XX001");
    case SQLITE_READONLY: return CString(u"25006");
    case SQLITE_FULL: return CString(u"53100");
    case SQLITE_NOMEM: return CString(u"53200");
    case SQLITE_IOERR: return CString(u"58030");
    default: break;
    }
    if (pszMsg)
        for (const StateRule& rule : s_messageRules)
            if (std::strstr(pszMsg, rule.pszMessage)) return CString(rule.pszState);
    return CString(u"42000");
}

class CSQLiteStatement final : public CDbStatement {
public:
    CSQLiteStatement(CSQLiteConnection& conn, CString strSql, sqlite3_stmt* pStmt);
    ~CSQLiteStatement() override { sqlite3_finalize(m_pStmt); }

protected:
    void DoBindNull(int i) override { Ready(); Check(sqlite3_bind_null(m_pStmt, i + 1)); }
    void DoBindInt(int i, int64_t n) override { Ready(); Check(sqlite3_bind_int64(m_pStmt, i + 1, n)); }
    void DoBindDouble(int i, double d) override { Ready(); Check(sqlite3_bind_double(m_pStmt, i + 1, d)); }
    void DoBindText(int i, std::u16string_view sv) override
    {
        Ready();
        // An empty view may have no data pointer, which SQLite would take for NULL.
        const void* p = sv.empty() ? static_cast<const void*>(u"") : sv.data();
        Check(sqlite3_bind_text16(m_pStmt, i + 1, p, static_cast<int>(sv.size() * 2), SQLITE_TRANSIENT));
    }
    void DoBindDateTime(int i, double dt) override
    {
        Ready();
        const std::string s = FormatDbDateTime(dt);
        Check(sqlite3_bind_text(m_pStmt, i + 1, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
    }
    void DoBindBlob(int i, const BYTE* pData, size_t nSize) override
    {
        Ready();
        if (nSize == 0) {
            Check(sqlite3_bind_zeroblob(m_pStmt, i + 1, 0));
            return;
        }
        Check(sqlite3_bind_blob64(m_pStmt, i + 1, pData, nSize, SQLITE_TRANSIENT));
    }
    void DoExecute() override;
    bool DoFetch() override;
    int DoGetColumnCount() override { return m_nColumns; }
    void DoDescribeColumns(std::vector<CDbColumnInfo>& columns) override;
    bool DoIsNull(int nCol) override { return sqlite3_column_type(m_pStmt, nCol) == SQLITE_NULL; }
    int64_t DoGetInt(int nCol) override
    {
        if (sqlite3_column_type(m_pStmt, nCol) == SQLITE_TEXT) return CDbValue(DoGetText(nCol)).AsInt64();
        return sqlite3_column_int64(m_pStmt, nCol);
    }
    double DoGetDouble(int nCol) override
    {
        if (m_isDate[static_cast<size_t>(nCol)] && sqlite3_column_type(m_pStmt, nCol) == SQLITE_TEXT)
            return DoGetValue(nCol).AsDouble();
        return sqlite3_column_double(m_pStmt, nCol);
    }
    std::u16string DoGetText(int nCol) override
    {
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_pStmt, nCol));
        if (!p) return std::u16string();
        return std::u16string(p, static_cast<size_t>(sqlite3_column_bytes16(m_pStmt, nCol)) / 2);
    }
    CDbValue DoGetValue(int nCol) override;

private:
    // Values can be bound only to a statement that is not running.
    void Ready()
    {
        if (!sqlite3_stmt_busy(m_pStmt)) return;
        sqlite3_reset(m_pStmt);
        m_bDone = true;
        m_bPending = false;
    }
    void Check(int rc);
    [[noreturn]] void ThrowLast(int rc);
    int Step();

    CSQLiteConnection& m_sqlite;
    sqlite3_stmt* m_pStmt;
    int m_nColumns = 0;
    std::vector<bool> m_isDate;
    bool m_bPending = false;  // Execute's first step found a row that Fetch has not returned yet
    int64_t m_nBudgetNs = 0;  // what is left of the query time-out; 0: no limit
    bool m_bDone = true;
};

class CSQLiteConnection final : public CDbConnection {
public:
    explicit CSQLiteConnection(const CString& strConnectMasked);
    void Open(const CString& strFile, const CDbOpenOptions& options);
    ~CSQLiteConnection() override { sqlite3_close_v2(m_pDb); }
    CString CheckIntegrity() override;
    bool IsWriteProtected() override { return sqlite3_db_readonly(m_pDb, "main") == 1; }

    sqlite3* GetDb() const { return m_pDb; }
    [[noreturn]] void ThrowLast(int rc);

    // The query time-out is a budget of time spent inside the statement, from Execute to its last row: the
    // caller's own work between fetches does not count, or a large copy that writes as it reads would time
    // out on a loaded machine. 0: no limit.
    int64_t GetQueryBudgetNs() const { return static_cast<int64_t>(GetQueryTimeout()) * 1000000000; }

    // Arms the progress handler for one step with what is left of a statement's budget.
    void StartStep(int64_t nBudgetNs)
    {
        if (nBudgetNs == 0) {
            if (m_bHandler) sqlite3_progress_handler(m_pDb, 0, nullptr, nullptr);
            m_bHandler = false;
            return;
        }
        m_nDeadlineNs = GetClockNs() + nBudgetNs;
        m_bTimedOut = false;
        if (!m_bHandler) sqlite3_progress_handler(m_pDb, 4000, &CSQLiteConnection::OnProgress, this);
        m_bHandler = true;
    }
    // What is left of the budget once the step is over; never 0, which would lift the limit.
    int64_t EndStep(int64_t nBudgetNs) const
    {
        if (nBudgetNs == 0) return 0;
        return std::max<int64_t>(m_nDeadlineNs - GetClockNs(), 1);
    }

protected:
    std::unique_ptr<CDbStatement> DoPrepare(const CString& strSql) override;
    void DoBeginTrans() override
    {
        if (IsFileLost()) ThrowLost(SQLITE_READONLY_DBMOVED);
        Exec("BEGIN IMMEDIATE");
    }
    void DoCommitTrans() override { Exec("COMMIT"); }
    void DoRollback() override
    {
        if (!sqlite3_get_autocommit(m_pDb)) Exec("ROLLBACK");
    }
    int64_t DoGetLastInsertId() override { return sqlite3_last_insert_rowid(m_pDb); }
    bool DoGetSetting(DbConnectionSetting eSetting) override;
    void DoSetSetting(DbConnectionSetting eSetting, bool bOn) override;

private:
    void OpenFile(const CString& strFile, const CDbOpenOptions& options);
    // In WAL mode SQLite commits into a deleted or replaced file without a word, and the data is gone with
    // the last handle: every commit first compares the file the path names with the one opened.
    void WatchFile();
    bool IsFileLost() const;
    [[noreturn]] void ThrowLost(int rc) const;
    static int OnCommit(void* pv)
    {
        auto* p = static_cast<CSQLiteConnection*>(pv);
        p->m_bCommitRefused = p->IsFileLost();
        return p->m_bCommitRefused ? 1 : 0;  // non-zero turns the commit into a rollback
    }

    static int OnProgress(void* pv)
    {
        auto* p = static_cast<CSQLiteConnection*>(pv);
        if (GetClockNs() < p->m_nDeadlineNs) return 0;
        p->m_bTimedOut = true;
        return 1;
    }
    void Exec(const char* pszSql)
    {
        const int rc = sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) ThrowLast(rc);
    }

    sqlite3* m_pDb = nullptr;
    int64_t m_nDeadlineNs = 0;  // process clock
    bool m_bHandler = false;
    bool m_bTimedOut = false;
    std::string m_strPath;  // the file as opened; empty for an in-memory or temporary database
    dev_t m_nDevice = 0;
    ino_t m_nInode = 0;
    bool m_bCommitRefused = false;  // the commit hook found the file lost
};

CSQLiteConnection::CSQLiteConnection(const CString& strConnectMasked)
{
    m_pDialect = &CDbDialect::Get(DbDialectKind::SQLite);
    m_strConnectMasked = strConnectMasked;
    m_strDbmsName = CString(u"SQLite");
    m_strDbmsVersion = Utf8(sqlite3_libversion());
}

void CSQLiteConnection::Open(const CString& strFile, const CDbOpenOptions& options)
{
    if (strFile.IsEmpty()) ThrowDbRefused(u"08001", CString(u"The connection string names no database file"));
    const std::string strPath = strFile.ToUtf8();
    // A new file is made here, so that it is private whatever the umask; its journals take its mode.
    bool bMade = false;
    struct stat st {};
    if (!options.m_bReadOnly && strFile != CString(u":memory:") && stat(strPath.c_str(), &st) != 0 && errno == ENOENT) {
        if (!options.m_bCreateFile) {
            throw CDBException(CString(u"58P01"), SQLITE_CANTOPEN,
                               CString(u"The database file \"") + strFile +
                                   u"\" does not exist (was it deleted or renamed?); it is not made anew",
                               CString(u"[SQLite]"));
        }
        const int fd = OpenPrivateFile(strPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            bMade = true;
        }
    }
    try {
        OpenFile(strFile, options);
    } catch (...) {
        if (bMade) {
            sqlite3_close_v2(m_pDb);
            m_pDb = nullptr;
            for (const char* pszSuffix : {"", "-wal", "-shm", "-journal"}) unlink((strPath + pszSuffix).c_str());
        }
        throw;
    }
}

void CSQLiteConnection::OpenFile(const CString& strFile, const CDbOpenOptions& options)
{
    const int nFlags = (options.m_bReadOnly ? SQLITE_OPEN_READONLY
                                            : SQLITE_OPEN_READWRITE | (options.m_bCreateFile ? SQLITE_OPEN_CREATE : 0)) |
                       SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(strFile.ToUtf8().c_str(), &m_pDb, nFlags, nullptr);
    if (rc != SQLITE_OK) {
        const int nErrno = m_pDb ? sqlite3_system_errno(m_pDb) : 0;
        CString strMsg = CString(u"Cannot open the database file \"") + strFile + u"\": " +
                         Utf8(m_pDb ? sqlite3_errmsg(m_pDb) : sqlite3_errstr(rc));
        if (nErrno != 0) strMsg += CString(u" (") + Utf8(std::strerror(nErrno)) + u")";
        sqlite3_close_v2(m_pDb);
        m_pDb = nullptr;
        const bool bNoWrite = (rc & 0xff) == SQLITE_READONLY || ((rc & 0xff) == SQLITE_CANTOPEN && IsNoWriteErrno(nErrno));
        throw CDBException(CString(bNoWrite ? u"25006" : u"08001"), rc, strMsg, CString(u"[SQLite]"));
    }
    sqlite3_extended_result_codes(m_pDb, 1);
    // A double-quoted name that matches no column must be an error, never a string constant.
    sqlite3_db_config(m_pDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_pDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(m_pDb, static_cast<int>(options.m_nBusyTimeoutMs));
    if (!options.m_bReadOnly && strFile != CString(u":memory:")) {
        Exec("PRAGMA journal_mode=WAL");
        // A file and journals an older install left readable by others are made private like new ones
        // (journals made since took the file's mode as it was).
        const char* pszPath = sqlite3_db_filename(m_pDb, "main");
        if (pszPath && *pszPath)
            for (const char* pszSuffix : {"", "-wal", "-shm"}) RestrictPrivateFileMode(-1, std::string(pszPath) + pszSuffix);
    }
    Exec("PRAGMA synchronous=NORMAL");
    Exec(options.m_bForeignKeys ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
    Exec("PRAGMA recursive_triggers=OFF");
    RegisterSQLiteHelperFunctions(m_pDb);
    if (!options.m_bReadOnly) WatchFile();
}

void CSQLiteConnection::WatchFile()
{
    const char* pszPath = sqlite3_db_filename(m_pDb, "main");
    struct stat st {};
    if (!pszPath || !*pszPath || stat(pszPath, &st) != 0) return;
    m_strPath = pszPath;
    m_nDevice = st.st_dev;
    m_nInode = st.st_ino;
    sqlite3_commit_hook(m_pDb, &CSQLiteConnection::OnCommit, this);
}

bool CSQLiteConnection::IsFileLost() const
{
    if (m_strPath.empty()) return false;
    struct stat st {};
    // Only a path that is gone or names another file counts; a check that cannot be made lets the write go.
    if (stat(m_strPath.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    return st.st_dev != m_nDevice || st.st_ino != m_nInode;
}

void CSQLiteConnection::ThrowLost(int rc) const
{
    throw CDBException(CString(u"58P01"), rc,
                       CString(u"The database file \"") + CString::FromUtf8(m_strPath) +
                           u"\" was deleted, renamed or replaced while it was open; the change was not written",
                       CString(u"[SQLite]"));
}

CString CSQLiteConnection::CheckIntegrity()
{
    // The quick check reads every page but skips the comparison of indexes with their tables: what a
    // damaged page or a torn file shows.
    sqlite3_stmt* pStmt = nullptr;
    int rc = sqlite3_prepare_v2(m_pDb, "PRAGMA quick_check(5)", -1, &pStmt, nullptr);
    if (rc != SQLITE_OK) ThrowLast(rc);
    CString strProblems;
    const auto add = [&](const CString& strProblem) {
        if (!strProblems.IsEmpty()) strProblems += u"; ";
        strProblems += strProblem;
    };
    while ((rc = sqlite3_step(pStmt)) == SQLITE_ROW) {
        // A result may hold several lines, the first naming the schema ("*** in database main ***").
        const CString strResult = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(pStmt, 0)));
        for (int nStart = 0;;) {
            const CString strLine = strResult.Tokenize(u"\n", nStart);
            if (nStart < 0) break;
            if (strLine != CString(u"ok") && strLine.Find(u"*** in database") != 0) add(strLine);
        }
    }
    sqlite3_finalize(pStmt);
    // A file too damaged to be checked says so through the error itself.
    if (rc != SQLITE_DONE) add(Utf8(sqlite3_errmsg(m_pDb)));
    return strProblems;
}

bool CSQLiteConnection::DoGetSetting(DbConnectionSetting eSetting)
{
    const char* pszSql = eSetting == DbConnectionSetting::ForeignKeys ? "PRAGMA foreign_keys" : "PRAGMA legacy_alter_table";
    sqlite3_stmt* pStmt = nullptr;
    int rc = sqlite3_prepare_v2(m_pDb, pszSql, -1, &pStmt, nullptr);
    if (rc != SQLITE_OK) ThrowLast(rc);
    rc = sqlite3_step(pStmt);
    const bool bOn = rc == SQLITE_ROW && sqlite3_column_int(pStmt, 0) != 0;
    sqlite3_finalize(pStmt);
    if (rc != SQLITE_ROW) ThrowLast(rc);
    return bOn;
}

void CSQLiteConnection::DoSetSetting(DbConnectionSetting eSetting, bool bOn)
{
    if (eSetting == DbConnectionSetting::ForeignKeys)
        Exec(bOn ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
    else
        Exec(bOn ? "PRAGMA legacy_alter_table=ON" : "PRAGMA legacy_alter_table=OFF");
}

void CSQLiteConnection::ThrowLast(int rc)
{
    if (rc == SQLITE_READONLY_DBMOVED || (rc == SQLITE_CONSTRAINT_COMMITHOOK && m_bCommitRefused)) {
        m_bCommitRefused = false;
        ThrowLost(rc);
    }
    const char* pszMsg = sqlite3_errmsg(m_pDb);
    if ((rc & 0xff) == SQLITE_CANTOPEN && IsNoWriteErrno(sqlite3_system_errno(m_pDb)))
        throw CDBException(CString(u"25006"), rc, Utf8(pszMsg) + u" (" + Utf8(std::strerror(sqlite3_system_errno(m_pDb))) + u")",
                           CString(u"[SQLite]"));
    if ((rc & 0xff) == SQLITE_INTERRUPT && m_bTimedOut) {
        throw CDBException(CString(u"57014"), rc,
                           CString(u"canceling statement due to statement timeout (") +
                               CString::FromUtf8(std::to_string(GetQueryTimeout())) + u" s)",
                           CString(u"[SQLite]"));
    }
    throw CDBException(SqlStateOf(rc, pszMsg), rc, Utf8(pszMsg), CString(u"[SQLite]"));
}

std::unique_ptr<CDbStatement> CSQLiteConnection::DoPrepare(const CString& strSql)
{
    sqlite3_stmt* pStmt = nullptr;
    const void* pTail = nullptr;
    const int rc = sqlite3_prepare16_v3(m_pDb, strSql.GetString(), strSql.GetLength() * 2, SQLITE_PREPARE_PERSISTENT,
                                        &pStmt, &pTail);
    if (rc != SQLITE_OK) ThrowLast(rc);
    if (!pStmt) ThrowDbRefused(u"42601", CString(u"The statement text is empty"));
    const char16_t* pEnd = strSql.GetString() + strSql.GetLength();
    for (auto* p = static_cast<const char16_t*>(pTail); p && p < pEnd; ++p) {
        if (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n' || *p == u';') continue;
        sqlite3_finalize(pStmt);
        ThrowDbRefused(u"42601", CString(u"A prepared statement holds one statement; run scripts with ExecuteScript"));
    }
    return std::make_unique<CSQLiteStatement>(*this, strSql, pStmt);
}

CSQLiteStatement::CSQLiteStatement(CSQLiteConnection& conn, CString strSql, sqlite3_stmt* pStmt)
    : CDbStatement(conn, std::move(strSql)), m_sqlite(conn), m_pStmt(pStmt)
{
    m_nParams = sqlite3_bind_parameter_count(pStmt);
    m_nColumns = sqlite3_column_count(pStmt);
    m_isDate.resize(static_cast<size_t>(m_nColumns));
    for (int i = 0; i < m_nColumns; ++i) {
        const char* psz = sqlite3_column_decltype(pStmt, i);
        m_isDate[static_cast<size_t>(i)] = psz && (sqlite3_strlike("%DATE%", psz, 0) == 0 ||
                                                   sqlite3_strlike("%TIME%", psz, 0) == 0);
    }
}

void CSQLiteStatement::Check(int rc)
{
    if (rc != SQLITE_OK) m_sqlite.ThrowLast(rc);
}

void CSQLiteStatement::ThrowLast(int rc)
{
    // The error text belongs to the connection until the statement is reset.
    try {
        m_sqlite.ThrowLast(rc);
    } catch (...) {
        sqlite3_reset(m_pStmt);
        m_bDone = true;
        m_bPending = false;
        throw;
    }
}

int CSQLiteStatement::Step()
{
    m_sqlite.StartStep(m_nBudgetNs);
    const int rc = sqlite3_step(m_pStmt);
    m_nBudgetNs = m_sqlite.EndStep(m_nBudgetNs);
    if (rc == SQLITE_ROW) return rc;
    m_bDone = true;
    if (rc == SQLITE_DONE) {
        m_nRowCount = sqlite3_stmt_readonly(m_pStmt) ? -1 : sqlite3_changes64(m_sqlite.GetDb());
        sqlite3_reset(m_pStmt);  // ends its read of the file at once
        return rc;
    }
    ThrowLast(rc);
}

void CSQLiteStatement::DoExecute()
{
    sqlite3_reset(m_pStmt);
    m_nRowCount = -1;
    m_bDone = false;
    m_bPending = false;
    m_nBudgetNs = m_sqlite.GetQueryBudgetNs();
    m_bPending = Step() == SQLITE_ROW;
}

bool CSQLiteStatement::DoFetch()
{
    if (m_bPending) {
        m_bPending = false;
        return true;
    }
    if (m_bDone) return false;
    return Step() == SQLITE_ROW;
}

void CSQLiteStatement::DoDescribeColumns(std::vector<CDbColumnInfo>& columns)
{
    for (int i = 0; i < m_nColumns; ++i) {
        CDbColumnInfo info;
        const auto* pszName = static_cast<const char16_t*>(sqlite3_column_name16(m_pStmt, i));
        info.m_strName = CString(pszName ? pszName : u"");
        const char* pszDecl = sqlite3_column_decltype(m_pStmt, i);
        info.m_strTypeName = Utf8(pszDecl);
        if (m_isDate[static_cast<size_t>(i)]) {
            info.m_eType = DbType::DateTime;
        } else if (pszDecl) {
            // SQLite's own affinity rules, in their order.
            if (sqlite3_strlike("%INT%", pszDecl, 0) == 0)
                info.m_eType = DbType::Int;
            else if (sqlite3_strlike("%CHAR%", pszDecl, 0) == 0 || sqlite3_strlike("%CLOB%", pszDecl, 0) == 0 ||
                     sqlite3_strlike("%TEXT%", pszDecl, 0) == 0)
                info.m_eType = DbType::Text;
            else if (sqlite3_strlike("%BLOB%", pszDecl, 0) == 0)
                info.m_eType = DbType::Blob;
            else if (sqlite3_strlike("%REAL%", pszDecl, 0) == 0 || sqlite3_strlike("%FLOA%", pszDecl, 0) == 0 ||
                     sqlite3_strlike("%DOUB%", pszDecl, 0) == 0)
                info.m_eType = DbType::Double;
        }
        columns.push_back(std::move(info));
    }
}

CDbValue CSQLiteStatement::DoGetValue(int nCol)
{
    switch (sqlite3_column_type(m_pStmt, nCol)) {
    case SQLITE_INTEGER: return CDbValue(static_cast<int64_t>(sqlite3_column_int64(m_pStmt, nCol)));
    case SQLITE_FLOAT: return CDbValue(sqlite3_column_double(m_pStmt, nCol));
    case SQLITE_TEXT: {
        if (m_isDate[static_cast<size_t>(nCol)]) {
            const char* psz = reinterpret_cast<const char*>(sqlite3_column_text(m_pStmt, nCol));
            double dt = 0;
            if (ParseDbDateTime(std::string_view(psz, static_cast<size_t>(sqlite3_column_bytes(m_pStmt, nCol))), dt))
                return CDbValue(CDbDateTime{dt, false});
        }
        return CDbValue(DoGetText(nCol));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(m_pStmt, nCol));
        const int n = sqlite3_column_bytes(m_pStmt, nCol);
        return CDbValue(std::vector<BYTE>(p, p + n));
    }
    default: return CDbValue();
    }
}

}  // namespace

std::unique_ptr<CDbConnection> OpenSQLiteConnection(const CString& strFile, const CString& strConnectMasked,
                                                    const CDbOpenOptions& options)
{
    auto pConn = std::make_unique<CSQLiteConnection>(strConnectMasked);
    pConn->Open(strFile, options);
    return pConn;
}
