/*
 * Checks state and arguments for database calls and passes the work on to the Do... functions of
 * the backend that Open picked. A connection tracks its transaction in two flags: when preparing,
 * running or fetching fails inside a transaction, it is rolled back at once, and new statements
 * are refused until Rollback or CommitTrans ends it. Statements hold a reference to their
 * connection and test a liveness token before using it. Column descriptions are read on first need
 * and may be kept across runs. SplitSqlScript cuts a script into the statements that ExecuteScript
 * runs in order.
 */
#include "db/dbconnection.h"
#include "db/dbtext.h"

#include <string>

#include "db/backends.h"
#include "db/connectstring.h"
#include "db/sqltokens.h"
#include "platform/oledatetime.h"

namespace {

CString Number(int64_t n) { return CString::FromUtf8(std::to_string(n)); }

}  // namespace

// nBadIndex is set only when the result is false. It counts UTF-16 units from zero, so "a"
// followed by U+0000 gives 1.
bool IsStorableText(std::u16string_view sv, size_t& nBadIndex)
{
    for (size_t i = 0; i < sv.size(); ++i) {
        const char16_t ch = sv[i];
        if (ch == 0) {
            nBadIndex = i;
            return false;
        }
        if (ch < 0xD800 || ch >= 0xE000) continue;
        // A high surrogate passes only together with the low one after it, and both are stepped
        // over: D83D DE00 is accepted. DE00 alone, or D83D at the end of the text, falls through
        // and is reported at its own index.
        if (ch < 0xDC00 && i + 1 < sv.size() && sv[i + 1] >= 0xDC00 && sv[i + 1] < 0xE000) {
            ++i;
            continue;
        }
        nBadIndex = i;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// CDbStatement

CDbStatement::CDbStatement(CDbConnection& conn, CString strSql)
    : m_conn(conn), m_alive(conn.m_pAlive), m_strSql(std::move(strSql))
{
}

CDbStatement::~CDbStatement() = default;

// Has to come before any use of m_conn, which is a plain reference and dangles once the connection
// is destroyed.
void CDbStatement::CheckOpen() const
{
    if (m_alive.expired())
        throw CDBException(CString(u"08003"), 0, CString(u"The statement's connection is closed"), CString(u"[qel]"));
}

void CDbStatement::CheckParam(int i) const
{
    CheckOpen();
    // Indexes start at zero: with two parameters 0 and 1 pass, 2 and -1 are refused. The refusal
    // does not go through Fail, so a wrong index leaves an open transaction as it is.
    if (i >= 0 && i < m_nParams) return;
    ThrowDbRefused(u"07009", CString(u"Parameter index ") + Number(i) + u" is out of range; the statement has " +
                                 Number(m_nParams) + u" parameters");
}

void CDbStatement::CheckColumn(int nCol)
{
    CheckOpen();
    if (nCol >= 0 && nCol < GetColumnCount()) return;
    ThrowDbRefused(u"07009", CString(u"Column index ") + Number(nCol) + u" is out of range");
}

// Lets the connection roll back before the caller sees the error. It does not return, which is why
// Fetch needs no return value after calling it.
void CDbStatement::Fail(const CDBException& e)
{
    m_conn.OnStatementFailed();
    throw e;
}

void CDbStatement::BindNull(int i)
{
    CheckParam(i);
    DoBindNull(i);
}

void CDbStatement::BindInt(int i, int64_t n)
{
    CheckParam(i);
    DoBindInt(i, n);
}

void CDbStatement::BindDouble(int i, double d)
{
    CheckParam(i);
    DoBindDouble(i, d);
}

void CDbStatement::BindText(int i, std::u16string_view sv)
{
    CheckParam(i);
    size_t nBad = 0;
    // Checked before the backend sees the text, so a refused value binds nothing and the error can
    // name the exact position.
    if (!IsStorableText(sv, nBad)) {
        ThrowDbRefused(u"22021", CString(u"Text for parameter ") + Number(i) + u" holds " +
                                     (sv[nBad] == 0 ? CString(u"U+0000") : CString(u"a lone surrogate")) +
                                     u" at position " + Number(static_cast<int64_t>(nBad)) +
                                     u"; such text cannot be stored unchanged and is refused");
    }
    DoBindText(i, sv);
}

void CDbStatement::BindDateTime(int i, CDbDateTime dt)
{
    CheckParam(i);
    // A null date is bound as SQL NULL, and DoBindDateTime only receives real dates. The
    // COleDateTime overload takes the same path after its conversion.
    if (dt.m_bNull) {
        DoBindNull(i);
        return;
    }
    DoBindDateTime(i, dt.m_dt);
}

void CDbStatement::BindDateTime(int i, const COleDateTime& dt) { BindDateTime(i, ToDbDateTime(dt)); }

COleDateTime CDbStatement::GetOleDateTime(int nCol) { return ToOleDateTime(GetDateTime(nCol)); }

void CDbStatement::BindBlob(int i, const BYTE* pData, size_t nSize)
{
    CheckParam(i);
    DoBindBlob(i, pData, nSize);
}

void CDbStatement::Bind(int i, const CDbValue& value)
{
    // Goes through the public Bind functions and not the Do... ones, so the index check and the
    // text check apply here as well.
    switch (value.GetType()) {
    case DbType::Null: BindNull(i); break;
    case DbType::Int: BindInt(i, value.AsInt64()); break;
    case DbType::Double: BindDouble(i, value.AsDouble()); break;
    case DbType::Text: BindText(i, value.AsText()); break;
    case DbType::DateTime: BindDateTime(i, value.AsDateTime()); break;
    case DbType::Blob: BindBlob(i, value.AsBlob().data(), value.AsBlob().size()); break;
    }
}

void CDbStatement::Execute()
{
    CheckOpen();
    // Outside the try block on purpose of order: the refusal in a failed transaction is thrown as
    // it is, without passing through Fail.
    m_conn.CheckUsable();
    // The columns described for the last run serve this one too where the backend knows them unchanged.
    const bool bDescribed = m_bDescribed;
    // Cleared before the run, so that if DoExecute throws, the old description is not taken for
    // current. It comes back afterwards only if there was one and the backend reports it as kept.
    m_bDescribed = false;
    try {
        DoExecute();
    } catch (const CDBException& e) {
        Fail(e);
    }
    m_bDescribed = bDescribed && DoIsDescriptionKept();
}

bool CDbStatement::Fetch()
{
    CheckOpen();
    try {
        return DoFetch();
    } catch (const CDBException& e) {
        Fail(e);
    }
}

int CDbStatement::GetColumnCount()
{
    CheckOpen();
    return DoGetColumnCount();
}

const CDbColumnInfo& CDbStatement::GetColumnInfo(int nCol)
{
    CheckColumn(nCol);
    EnsureDescribed();
    // The reference points into the current description. A later run may have the columns
    // described anew, so keep the pointer from GetColumns when the data must last longer.
    return (*m_pColumns)[static_cast<size_t>(nCol)];
}

std::shared_ptr<const std::vector<CDbColumnInfo>> CDbStatement::GetColumns()
{
    CheckOpen();
    EnsureDescribed();
    return m_pColumns;
}

void CDbStatement::EnsureDescribed()
{
    if (m_bDescribed) return;
    // A new vector is filled and then swapped in, so lists handed out by GetColumns stay
    // unchanged. If describing throws, m_bDescribed is still false and the next call tries again.
    auto pColumns = std::make_shared<std::vector<CDbColumnInfo>>();
    DoDescribeColumns(*pColumns);
    m_pColumns = std::move(pColumns);
    m_bDescribed = true;
}

int CDbStatement::FindColumn(std::u16string_view name)
{
    // Where several columns share a name, the first one is found.
    const int n = GetColumnCount();
    for (int i = 0; i < n; ++i)
        if (DbEqualsNoCase(GetColumnInfo(i).m_strName.view(), name)) return i;
    return -1;
}

bool CDbStatement::IsNull(int nCol)
{
    CheckColumn(nCol);
    return DoIsNull(nCol);
}

int64_t CDbStatement::GetInt(int nCol)
{
    CheckColumn(nCol);
    return DoGetInt(nCol);
}

double CDbStatement::GetDouble(int nCol)
{
    CheckColumn(nCol);
    return DoGetDouble(nCol);
}

CString CDbStatement::GetText(int nCol)
{
    CheckColumn(nCol);
    return CString(DoGetText(nCol));
}

CDbDateTime CDbStatement::GetDateTime(int nCol)
{
    CheckColumn(nCol);
    return DoGetValue(nCol).AsDateTime();
}

std::vector<BYTE> CDbStatement::GetBlob(int nCol)
{
    CheckColumn(nCol);
    CDbValue v = DoGetValue(nCol);
    if (v.GetType() == DbType::Blob) return v.AsBlob();
    // NULL and an empty blob both give an empty vector; IsNull tells them apart. Values of other
    // types give the UTF-8 bytes of their text, so the one-character text é yields the two bytes
    // C3 A9.
    if (v.IsNull()) return {};
    const std::string s = CString(v.AsText()).ToUtf8();
    return std::vector<BYTE>(s.begin(), s.end());
}

CDbValue CDbStatement::GetValue(int nCol)
{
    CheckColumn(nCol);
    return DoGetValue(nCol);
}

void CDbStatement::TakeRow(std::vector<CDbValue>& row)
{
    CheckOpen();
    DoTakeRow(row);
}

void CDbStatement::DoTakeRow(std::vector<CDbValue>& row)
{
    const int n = DoGetColumnCount();
    // Clearing keeps the vector's capacity, so a caller that passes the same row again and again
    // avoids new allocations for it.
    row.clear();
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(DoGetValue(i));
}

// ---------------------------------------------------------------------------------------------------------
// CDbConnection

std::unique_ptr<CDbConnection> CDbConnection::Open(const CString& strConnect, const CDbOpenOptions& options)
{
    // Both backends receive the masked form as well. The ODBC one also gets the full string, which
    // it needs to connect, while the SQLite one gets just the file name.
    const CString strMasked = MaskConnectStringPassword(strConnect);
    CString strFile;
    if (IsSQLiteConnectString(strConnect, strFile)) return OpenSQLiteConnection(strFile, strMasked, options);
    return OpenOdbcConnection(strConnect, strMasked, options);
}

CDbConnection::~CDbConnection() = default;

void CDbConnection::CheckUsable() const
{
    if (!m_bTransFailed) return;
    throw CDBException(CString(u"25P02"), 0,
                       CString(u"A statement of the current transaction failed and the transaction was rolled back; "
                               u"statements are refused until Rollback"),
                       CString(u"[qel]"));
}

void CDbConnection::OnStatementFailed()
{
    // m_bInTrans stays true although the backend has rolled back: the caller still has to end the
    // transaction. The second test keeps further failures from rolling back again.
    if (!m_bInTrans || m_bTransFailed) return;
    m_bTransFailed = true;
    try {
        DoRollback();
    } catch (const CDBException&) {
        // The connection may be gone; the state stays "failed" until the caller rolls back.
    }
}

std::unique_ptr<CDbStatement> CDbConnection::Prepare(const CString& strSql)
{
    CheckUsable();
    try {
        return DoPrepare(strSql);
    } catch (const CDBException&) {
        // A statement that cannot even be prepared fails the transaction just like one that fails
        // while running.
        OnStatementFailed();
        throw;
    }
}

std::unique_ptr<CDbStatement> CDbConnection::ListTables(const CString& strTableTypes)
{
    CheckUsable();
    try {
        return DoListTables(strTableTypes);
    } catch (const CDBException&) {
        OnStatementFailed();
        throw;
    }
}

std::unique_ptr<CDbStatement> CDbConnection::DoListTables(const CString& /*strTableTypes*/)
{
    ThrowDbRefused(u"IM001", CString(u"This database has no ODBC table catalogue"));
}

int64_t CDbConnection::Execute(const CString& strSql)
{
    auto pStmt = Prepare(strSql);
    pStmt->Execute();
    // Rows are read to the end and dropped before the row count is asked for, so an error that
    // appears only while fetching is thrown here too.
    while (pStmt->Fetch()) {
    }
    return pStmt->GetRowCount();
}

void CDbConnection::ExecuteScript(const CString& strSql)
{
    // The first failure throws and leaves the remaining statements unrun. No transaction is opened
    // here; a caller that needs all or nothing calls BeginTrans first.
    for (const CString& strStatement : SplitSqlScript(strSql)) Execute(strStatement);
}

CDbValue CDbConnection::QueryValue(const CString& strSql)
{
    auto pStmt = Prepare(strSql);
    pStmt->Execute();
    // No row gives a default CDbValue and not an error; further rows are not read.
    if (!pStmt->Fetch()) return CDbValue();
    return pStmt->GetValue(0);
}

void CDbConnection::BeginTrans()
{
    // Comes first so that a failed transaction is reported as such and not as one that is merely
    // active. m_bInTrans is set only after the backend has begun, so a failed start leaves the
    // connection outside a transaction.
    CheckUsable();
    if (m_bInTrans) ThrowDbRefused(u"25001", CString(u"A transaction is already active on this connection"));
    DoBeginTrans();
    m_bInTrans = true;
}

void CDbConnection::CommitTrans()
{
    if (!m_bInTrans) ThrowDbRefused(u"25000", CString(u"There is no transaction to commit"));
    if (m_bTransFailed) {
        // The flags are reset before the rollback, so the connection can be used again whatever
        // the backend does. The exception that follows keeps the caller from taking the return for
        // a commit.
        m_bInTrans = false;
        m_bTransFailed = false;
        try {
            DoRollback();
        } catch (const CDBException&) {
        }
        throw CDBException(CString(u"40000"), 0,
                           CString(u"The transaction was rolled back because one of its statements failed; nothing "
                                   u"was committed"),
                           CString(u"[qel]"));
    }
    m_bInTrans = false;
    try {
        DoCommitTrans();
    } catch (const CDBException&) {
        try {
            DoRollback();
        } catch (const CDBException&) {
        }
        // Rethrows the error of the commit; one from the rollback attempt has been swallowed by
        // the inner handler.
        throw;
    }
}

void CDbConnection::Rollback()
{
    // Read before the flags are cleared, because it decides whether a backend error is ignored
    // (the work is already undone) or reaches the caller.
    const bool bWasFailed = m_bTransFailed;
    m_bInTrans = false;
    m_bTransFailed = false;
    if (bWasFailed) {
        // Already rolled back when the statement failed; this makes sure the backend agrees.
        try {
            DoRollback();
        } catch (const CDBException&) {
        }
        return;
    }
    DoRollback();
}

int64_t CDbConnection::GetLastInsertId()
{
    CheckUsable();
    try {
        return DoGetLastInsertId();
    } catch (const CDBException&) {
        OnStatementFailed();
        throw;
    }
}

CString CDbConnection::CheckIntegrity() { return CString(); }

bool CDbConnection::GetSetting(DbConnectionSetting eSetting) { return DoGetSetting(eSetting); }

void CDbConnection::SetSetting(DbConnectionSetting eSetting, bool bOn) { DoSetSetting(eSetting, bOn); }

bool CDbConnection::DoGetSetting(DbConnectionSetting)
{
    ThrowDbRefused(u"0A000", CString(u"This database has no such connection setting"));
}

void CDbConnection::DoSetSetting(DbConnectionSetting, bool)
{
    ThrowDbRefused(u"0A000", CString(u"This database has no such connection setting"));
}

// ---------------------------------------------------------------------------------------------------------

std::vector<CString> SplitSqlScript(const CString& strScript)
{
    const std::u16string_view s = strScript.view();
    std::vector<CString> out;
    CSqlScanner scanner(s);
    SqlToken token;
    // Per statement: where its first token that is no blank or comment starts (leading comments go), its
    // words so far, and for a SQLite trigger whether its BEGIN ... END body is open (";" inside belongs to
    // it; CASE ... END pairs inside are counted).
    size_t nStart = std::u16string_view::npos;
    int nWords = 0;
    bool bCreate = false, bTrigger = false, bInBody = false;
    int nCaseDepth = 0;
    auto flush = [&](size_t nEnd) {
        // nStart is still npos when only blanks, comments or a ';' were seen, so ";;" adds no
        // empty statement. A comment after the first token stays in the statement's text.
        if (nStart != std::u16string_view::npos) out.emplace_back(std::u16string(s.substr(nStart, nEnd - nStart)));
        nStart = std::u16string_view::npos;
        nWords = 0;
        bCreate = bTrigger = bInBody = false;
        nCaseDepth = 0;
    };
    while (scanner.Next(token)) {
        if (!token.IsSignificant()) continue;
        // Inside a trigger body the ';' falls through and stays part of the statement. Outside it
        // the statement ends before the ';', which is not included.
        if (token.m_eKind == SqlTokenKind::Symbol && s[token.m_nBegin] == u';' && !bInBody) {
            flush(token.m_nBegin);
            continue;
        }
        if (nStart == std::u16string_view::npos) nStart = token.m_nBegin;
        if (token.m_eKind != SqlTokenKind::Word) continue;
        ++nWords;
        auto is = [&](const char16_t* psz) { return IsSqlKeyword(s, token, psz); };
        if (nWords == 1) {
            // A transaction's own "BEGIN;" has BEGIN as its first word, so it opens no body and
            // ends at its ';'.
            bCreate = is(u"CREATE");
        } else if (bCreate && !bTrigger) {
            // CREATE [TEMP | TEMPORARY] TRIGGER; any other word first makes it no trigger.
            if (is(u"TRIGGER")) bTrigger = true;
            else if (!(nWords == 2 && (is(u"TEMP") || is(u"TEMPORARY")))) bCreate = false;
        } else if (bTrigger && !bInBody) {
            // A trigger without BEGIN, such as PostgreSQL's form with EXECUTE FUNCTION, never
            // opens a body and ends at its first ';'.
            if (is(u"BEGIN")) bInBody = true;
        } else if (bInBody) {
            if (is(u"CASE")) {
                ++nCaseDepth;
            } else if (is(u"END")) {
                // In "BEGIN UPDATE a SET x = CASE WHEN y THEN 1 END; END;" CASE raises the depth
                // to 1 and the first END takes it back to 0. The second END closes the body, so
                // the last ';' ends the statement.
                if (nCaseDepth > 0) --nCaseDepth;
                else bTrigger = bInBody = false;
            }
        }
    }
    // The last statement needs no ';' after it.
    flush(s.size());
    return out;
}
