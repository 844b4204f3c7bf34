/*
 * Runs SQL through the driver interface and presents the results in ADO's shape. A Connection owns
 * the driver connection; Connection::Execute, Command::Execute and Recordset::Open each prepare or
 * reuse a statement, run it, and let Recordset::Load copy all rows into memory, so a recordset
 * does not depend on its statement afterwards. Edits gather in a buffer beside the rows and reach
 * the database through the row writer in Update. Driver exceptions are caught at each entry point
 * and rethrown as _com_error, after the connection's error list is replaced. The functions at the
 * end convert between database values and variants.
 */
#include "db/ado/ado.h"
#include "db/dbtext.h"

#include <cstdio>

#include "db/connectstring.h"

namespace {



// The source named in errors this layer raises itself. Errors from the driver carry their own
// origin instead, so a caller can tell the two apart.
const CString& SourceName()
{
    static const CString s_str(u"qel.db");
    return s_str;
}

// Columns are described by storage class, not by declared width: an integer column shows as
// adBigInt however small its values are. A kind without a case, such as Null, shows as adVariant.
ado::DataTypeEnum TypeOf(DbType e)
{
    switch (e) {
    case DbType::Int: return ado::adBigInt;
    case DbType::Double: return ado::adDouble;
    case DbType::Text: return ado::adVarWChar;
    case DbType::DateTime: return ado::adDBTimeStamp;
    case DbType::Blob: return ado::adLongVarBinary;
    default: return ado::adVariant;
    }
}

// A value as the parameter's declared type wants it.
CDbValue Convert(const CDbValue& v, ado::DataTypeEnum eType)
{
    // NULL passes through before the type is looked at, so a NULL parameter stays NULL whatever
    // its declared type, rather than turning into 0 or an empty text.
    if (v.IsNull()) return v;
    switch (eType) {
    case ado::adSmallInt:
    case ado::adInteger:
    case ado::adBigInt:
    case ado::adTinyInt:
    case ado::adUnsignedTinyInt:
    case ado::adUnsignedSmallInt:
    case ado::adUnsignedInt:
    case ado::adUnsignedBigInt:
    case ado::adBoolean: return CDbValue(v.AsInt64());
    case ado::adSingle:
    case ado::adDouble:
    case ado::adCurrency:
    case ado::adDecimal:
    case ado::adNumeric: return CDbValue(v.AsDouble());
    case ado::adDate:
    case ado::adDBTimeStamp: return CDbValue(v.AsDateTime());
    case ado::adBinary:
    case ado::adVarBinary:
    // Nothing but a blob is taken as bytes: a text or number given for a binary parameter becomes
    // an empty blob, not its byte form.
    case ado::adLongVarBinary: return v.GetType() == DbType::Blob ? v : CDbValue(std::vector<BYTE>());
    case ado::adVariant:
    case ado::adEmpty: return v;
    // The character types end up here, and so do adGUID, adDBDate and adDBTime, which are
    // therefore bound as text.
    default: return CDbValue(v.AsText());
    }
}

// The table of "SELECT ... FROM <table> [WHERE ...]", when the rows come from one table.
bool TableOfSelect(const CString& strSql, CString& strTable)
{
    // Searches run on a lower-cased copy while the name is cut from the original text. The folding
    // replaces characters one for one, so an offset found in the copy is valid in the original and
    // the name keeps its case.
    const std::u16string& s = strSql.str();
    std::u16string lower = s;
    for (char16_t& ch : lower) ch = DbLowerAscii(ch);
    // A join or union mixes rows of several tables, and a second " from " points to a subquery. No
    // single table could take the changes then, so the answer is false and the recordset stays
    // read-only.
    if (lower.find(u" join ") != std::u16string::npos || lower.find(u" union ") != std::u16string::npos) return false;
    const size_t nFrom = lower.find(u" from ");
    if (nFrom == std::u16string::npos || lower.find(u" from ", nFrom + 1) != std::u16string::npos) return false;
    // Six is the length of " from " with both its spaces, so i starts at the first character after
    // it.
    size_t i = nFrom + 6;
    while (i < s.size() && s[i] == u' ') ++i;
    std::u16string name;
    if (i < s.size() && s[i] == u'"') {
        for (++i; i < s.size(); ++i) {
            if (s[i] == u'"') {
                // A doubled quote inside a quoted name stands for one quote: "a""b" gives the name
                // a"b. A single quote ends the name, and i is moved past it for the check of what
                // follows.
                if (i + 1 < s.size() && s[i + 1] == u'"') {
                    name += u'"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            name += s[i];
        }
    } else {
        while (i < s.size() && (s[i] == u'_' || (s[i] >= u'0' && s[i] <= u'9') || (DbLowerAscii(s[i]) >= u'a' && DbLowerAscii(s[i]) <= u'z')))
            name += s[i++];
    }
    // The name must end at a space, a closing bracket, a line feed or the end of the text. "FROM
    // a, b" stops at the comma and "FROM s.t" at the dot, so both are refused rather than written
    // back to the wrong table.
    if (name.empty() || (i < s.size() && s[i] != u' ' && s[i] != u')' && s[i] != u'\n')) return false;
    strTable = CString(std::move(name));
    return true;
}

}  // namespace

HRESULT HResultOfDbError(const CDBException& e)
{
    switch (e.GetClass()) {
    case DbErrorClass::Syntax:
    case DbErrorClass::Data:
    case DbErrorClass::Refused: return DB_E_ERRORSINCOMMAND;
    case DbErrorClass::UndefinedObject:
        // 42P01 is PostgreSQL's SQLSTATE for an undefined table. Other missing objects, such as a
        // column, count as a general error in the command.
        return e.m_strSqlState == CString(u"42P01") ? DB_E_NOTABLE : DB_E_ERRORSINCOMMAND;
    case DbErrorClass::Integrity: return DB_E_INTEGRITYVIOLATION;
    case DbErrorClass::Overflow: return DB_E_DATAOVERFLOW;
    case DbErrorClass::Timeout: return DB_E_ABORTLIMITREACHED;
    default: return E_FAIL;
    }
}

namespace ado {

// ---------------------------------------------------------------------------------------------------------
// Connection

void Connection::Raise(const CDBException& e)
{
    // The error list is filled before the throw, so a caller that catches the _com_error can still
    // read SQLSTATE and native code from GetErrors. It holds just the latest error, since assign
    // replaces what was there.
    Error err;
    err.m_hr = HResultOfDbError(e);
    err.m_nNativeError = e.GetClass() == DbErrorClass::Retry ? 1205 : e.m_nNativeError;
    err.m_strSqlState = e.m_strSqlState;
    err.m_strSource = e.m_strOrigin;
    err.m_strDescription = e.m_strError;
    m_errors.assign(1, err);
    throw _com_error(err.m_hr, e.m_strOrigin, e.m_strError);
}

// For errors found by this layer rather than the driver: SQLSTATE stays empty and the native code
// 0.
void Connection::Raise(HRESULT hr, const CString& strDescription)
{
    Error err;
    err.m_hr = hr;
    err.m_strSource = SourceName();
    err.m_strDescription = strDescription;
    m_errors.assign(1, err);
    throw _com_error(hr, SourceName(), strDescription);
}

void Connection::Open(const CString& strConnect, const CString& strUser, const CString& strPassword, LONG)
{
    // A second Open is refused rather than replacing the driver connection, because references
    // handed out by GetDbConnection would be left dangling.
    if (m_pConn) Raise(static_cast<HRESULT>(0x800A0E79u), CString(u"Operation is not allowed when the object is open."));
    auto parts = ParseConnectString(strConnect);
    if (!strUser.IsEmpty()) parts.push_back({CString(u"UID"), strUser});
    if (!strPassword.IsEmpty()) parts.push_back({CString(u"PWD"), strPassword});
    // The string is rebuilt from its parts just when a user or password was added. Otherwise the
    // caller's text goes to the driver unchanged.
    const CString strFull = (strUser.IsEmpty() && strPassword.IsEmpty()) ? strConnect : BuildConnectString(parts);
    CDbOpenOptions options;
    options.m_strSchema = m_strSchema;
    options.m_bReadOnly = m_eMode == adModeRead;
    // A time-out of zero or less leaves the login time-out at the option's own default.
    if (m_nConnectionTimeout > 0) options.m_nLoginTimeoutSeconds = static_cast<DWORD>(m_nConnectionTimeout);
    try {
        m_pConn = CDbConnection::Open(strFull, options);
    } catch (const CDBException& e) {
        Raise(e);
    }
    // Reached only when the open succeeded; after a failure m_pConn is still null and the object
    // can be opened again. A command time-out set before Open was merely stored, so it is applied
    // here, with negative values passed as 0.
    m_pConn->SetQueryTimeout(m_nCommandTimeout > 0 ? static_cast<DWORD>(m_nCommandTimeout) : 0);
    m_strConnectMasked = m_pConn->GetConnect();
    m_errors.clear();
}

void Connection::Close()
{
    if (!m_pConn) Raise(static_cast<HRESULT>(0x800A0E78u), CString(u"Operation is not allowed when the object is closed."));
    // Destroys the driver connection, so references from GetDbConnection end here. Commands may
    // still hold statements prepared on it; Command::Execute checks for that before reusing one.
    m_pConn.reset();
}

void Connection::PutCommandTimeout(LONG nSeconds)
{
    m_nCommandTimeout = nSeconds;
    // Takes effect at once on an open connection; on a closed one the stored value waits for Open.
    if (m_pConn) m_pConn->SetQueryTimeout(nSeconds > 0 ? static_cast<DWORD>(nSeconds) : 0);
}

CDbConnection& Connection::GetDbConnection()
{
    if (!m_pConn) Raise(static_cast<HRESULT>(0x800A0E78u), CString(u"Operation is not allowed when the object is closed."));
    return *m_pConn;
}

// The connection must be owned by a shared_ptr, since shared_from_this hands the recordset a share
// of it. That share keeps the Connection object alive as long as the recordset, though Close can
// still end the driver connection.
std::shared_ptr<Recordset> Connection::Execute(const CString& strSql, LONG* pRecordsAffected, LONG nOptions)
{
    CDbConnection& conn = GetDbConnection();
    try {
        auto pStmt = conn.Prepare(strSql);
        pStmt->Execute();
        auto pRs = std::make_shared<Recordset>();
        pRs->m_pConnection = shared_from_this();
        if (nOptions & adExecuteNoRecords) {
            // Rows nobody wants are still fetched to the end and dropped, before the row count is
            // read. The caller then gets null instead of a recordset.
            while (pStmt->Fetch()) {
            }
        } else {
            pRs->Load(*pStmt);
        }
        if (pRecordsAffected) *pRecordsAffected = static_cast<LONG>(pStmt->GetRowCount());
        return (nOptions & adExecuteNoRecords) ? nullptr : pRs;
    } catch (const CDBException& e) {
        Raise(e);
    }
}

LONG Connection::BeginTrans()
{
    try {
        GetDbConnection().BeginTrans();
    } catch (const CDBException& e) {
        Raise(e);
    }
    // The result is a constant, not a nesting level counted here.
    return 1;
}

void Connection::CommitTrans()
{
    try {
        GetDbConnection().CommitTrans();
    } catch (const CDBException& e) {
        Raise(e);
    }
}

void Connection::RollbackTrans()
{
    try {
        GetDbConnection().Rollback();
    } catch (const CDBException& e) {
        Raise(e);
    }
}

CString Connection::GetProperty(const CString& strName) const
{
    // A closed connection gives an empty text instead of an error, the same answer as for an
    // unknown name.
    if (!m_pConn) return CString();
    if (DbEqualsNoCase(strName.view(), u"DBMS Name")) return m_pConn->GetDbmsName();
    if (DbEqualsNoCase(strName.view(), u"DBMS Version")) return m_pConn->GetDbmsVersion();
    return CString();
}

// ---------------------------------------------------------------------------------------------------------
// Recordset

void Recordset::Raise(HRESULT hr, const CString& strDescription)
{
    // With a connection, the error also enters its list and the call does not return. The direct
    // throw serves a recordset that has none, as when Open is given a null connection.
    if (m_pConnection) m_pConnection->Raise(hr, strDescription);
    throw _com_error(hr, SourceName(), strDescription);
}

// Does not return on either path, although its declaration does not say so. Callers rely on this:
// in Update, the code that clears the pending change is not reached after a failure.
void Recordset::Fail(const CDBException& e)
{
    if (m_pConnection) m_pConnection->Raise(e);
    throw _com_error(HResultOfDbError(e), e.m_strOrigin, e.m_strError);
}

void Recordset::Load(CDbStatement& stmt)
{
    m_fields.clear();
    m_rows.clear();
    const int n = stmt.GetColumnCount();
    // The column description is shared and kept, because each Field stores a bare pointer to its
    // name inside it. Releasing it while fields exist would leave GetName with a dangling
    // reference.
    m_pColumns = n > 0 ? stmt.GetColumns() : nullptr;
    m_fields.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CDbColumnInfo& column = (*m_pColumns)[static_cast<size_t>(i)];
        Field f;
        // Fields point back to this recordset by address, so the object must not be copied or
        // moved while they exist; the copy operations are deleted for that reason.
        f.m_pRecordset = this;
        f.m_nIndex = i;
        f.m_pName = &column.m_strName;
        f.m_eType = TypeOf(column.m_eType);
        m_fields.push_back(f);
    }
    while (stmt.Fetch()) {
        m_rows.emplace_back();
        stmt.TakeRow(m_rows.back());
    }
    // The first row is current right after loading. With no rows, index 0 is not below size 0, so
    // BOF and EOF are both true, which is ADO's sign of an empty result.
    m_nCur = 0;
    m_bBOF = m_rows.empty();
    m_bOpen = true;
    m_bAdding = false;
}

void Recordset::Open(const CString& strSource, const std::shared_ptr<Connection>& pConnection, CursorTypeEnum eCursor,
                     LockTypeEnum eLock, LONG nOptions)
{
    Open(strSource, {}, pConnection, eCursor, eLock, nOptions);
}

void Recordset::Open(const CString& strSource, const std::vector<CDbValue>& params,
                     const std::shared_ptr<Connection>& pConnection, CursorTypeEnum, LockTypeEnum eLock, LONG)
{
    // Set before the null test so that Raise sees the new connection, not one left from an earlier
    // Open. The cursor type has no effect, since all rows are loaded anyway.
    m_pConnection = pConnection;
    if (!pConnection) Raise(E_INVALIDARG, CString(u"The recordset needs an open connection"));
    CDbConnection& conn = pConnection->GetDbConnection();
    // Texts built in the original style ("SELECT * FROM [t] WHERE ([Deleted] = 0)") are accepted.
    const CString strSql = conn.GetDialect().TranslateFragment(strSource);
    try {
        auto pStmt = conn.Prepare(strSql);
        if (pStmt->GetParamCount() != static_cast<int>(params.size()))
            Raise(DB_E_ERRORSINCOMMAND, CString(u"The text's parameter markers and its values differ in number"));
        for (size_t i = 0; i < params.size(); ++i) pStmt->Bind(static_cast<int>(i), params[i]);
        pStmt->Execute();
        Load(*pStmt);
        // The writer is cleared first, so a recordset opened again does not keep writing to its
        // former table. It is then set just for a lock type other than read-only and a text
        // TableOfSelect can trace to one table. That test uses the translated text, because it
        // does not understand bracketed names.
        m_writer = CDbRowWriter();
        CString strTable;
        if (eLock != adLockReadOnly && TableOfSelect(strSql, strTable)) m_writer = CDbRowWriter(conn, strTable);
    } catch (const CDBException& e) {
        Fail(e);
    }
}

void Recordset::Close()
{
    if (!m_bOpen) Raise(static_cast<HRESULT>(0x800A0E78u), CString(u"Operation is not allowed when the object is closed."));
    m_bOpen = false;
    // The rows go as well, so IsEOF is true afterwards. Field references obtained from GetField
    // are invalid from here on.
    m_rows.clear();
    m_fields.clear();
    m_pColumns.reset();
}

void Recordset::MoveNext()
{
    // Saving comes before the EOF test because Update may add the row being left. With three rows
    // and a new one pending, Update stores it at index 3, and the step to 4 then reaches EOF. If
    // saving fails, the exception leaves the position as it was.
    if (!m_set.empty()) Update();  // moving saves a pending change, as in ADO
    if (IsEOF()) Raise(static_cast<HRESULT>(0x800A0BCDu), CString(u"Either BOF or EOF is True, or the current record has been deleted."));
    m_bAdding = false;
    ++m_nCur;
    m_bBOF = false;
}

void Recordset::MoveFirst()
{
    if (!m_set.empty()) Update();  // moving saves a pending change, as in ADO
    m_bAdding = false;
    m_nCur = 0;
    m_bBOF = m_rows.empty();
}

void Recordset::MoveLast()
{
    if (!m_set.empty()) Update();  // moving saves a pending change, as in ADO
    m_bAdding = false;
    m_nCur = m_rows.empty() ? 0 : m_rows.size() - 1;
    m_bBOF = m_rows.empty();
}

// The reference points into m_fields and lasts until the recordset is closed or loaded again.
Field& Recordset::GetField(LONG nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_fields.size())
        Raise(static_cast<HRESULT>(0x800A0CC1u), CString(u"Item cannot be found in the collection corresponding to the requested name or ordinal."));
    return m_fields[static_cast<size_t>(nIndex)];
}

Field& Recordset::GetField(const CString& strName)
{
    // The first match wins. When two columns share a name, the later one can be reached by index
    // alone.
    for (Field& f : m_fields)
        if (DbEqualsNoCase(f.GetName().view(), strName.view())) return f;
    Raise(static_cast<HRESULT>(0x800A0CC1u), CString(u"Item cannot be found in the collection corresponding to the requested name or ordinal."));
}

const CDbValue& Field::GetValue() const
{
    Recordset& rs = *m_pRecordset;
    // Tested before EOF, because a new row can be filled in while the recordset is empty or past
    // its end. Fields not yet assigned read as NULL.
    if (rs.m_bAdding) return rs.m_edit[static_cast<size_t>(m_nIndex)];
    if (rs.IsEOF() || rs.m_bBOF)
        rs.Raise(DB_E_NOTFOUND, CString(u"Either BOF or EOF is True, or the current record has been deleted."));
    return rs.m_rows[rs.m_nCur][static_cast<size_t>(m_nIndex)];
}

void Field::PutValue(const CDbValue& value)
{
    Recordset& rs = *m_pRecordset;
    if (!rs.m_bAdding) {
        // Editing in place begins with the first assignment, as in ADO.
        if (rs.IsEOF() || rs.m_bBOF)
            rs.Raise(DB_E_NOTFOUND, CString(u"Either BOF or EOF is True, or the current record has been deleted."));
        // The first assignment copies the current row and clears the flags; later ones add to the
        // same buffer. Setting the second field of (1, a, 5) to b gives the buffer (1, b, 5) and
        // the flags (false, true, false), so Update sends one column.
        if (rs.m_edit.size() != rs.m_fields.size() || rs.m_set.empty()) {
            rs.m_edit = rs.m_rows[rs.m_nCur];
            rs.m_set.assign(rs.m_fields.size(), false);
        }
    }
    rs.m_edit[static_cast<size_t>(m_nIndex)] = value;
    rs.m_set[static_cast<size_t>(m_nIndex)] = true;
}

void Recordset::AddNew()
{
    if (!m_bOpen || !m_writer.IsSet())
        Raise(static_cast<HRESULT>(0x800A0CB3u), CString(u"Current Recordset does not support updating."));
    m_bAdding = true;
    // The new row exists just in the buffer until Update; m_rows and the current position are
    // untouched, so CancelUpdate returns to the same row. A non-empty m_set marks the change as
    // pending even before a field is assigned.
    m_edit.assign(m_fields.size(), CDbValue());
    m_set.assign(m_fields.size(), false);
}

void Recordset::CancelUpdate()
{
    m_bAdding = false;
    m_edit.clear();
    m_set.clear();
}

void Recordset::Update()
{
    if (!m_bOpen || !m_writer.IsSet())
        Raise(static_cast<HRESULT>(0x800A0CB3u), CString(u"Current Recordset does not support updating."));
    try {
        std::vector<CString> columns;
        std::vector<CDbValue> values;
        // Just the assigned fields are sent. For a new row this leaves the others to the
        // database's defaults and generated keys.
        for (size_t i = 0; i < m_set.size(); ++i) {
            if (!m_set[i]) continue;
            columns.push_back(m_fields[i].GetName());
            values.push_back(m_edit[i]);
        }
        if (m_bAdding) {
            // All the recordset's columns are asked back from the insert, so the stored row shows
            // what the database filled in, not just what the caller set.
            std::vector<CString> returned;
            for (const Field& f : m_fields) returned.push_back(f.GetName());
            m_rows.push_back(m_writer.Insert(m_pConnection->GetDbConnection(), columns, values, returned));
            m_nCur = m_rows.size() - 1;  // the new row stays current, its identity readable
            m_bBOF = false;
        } else if (!columns.empty()) {
            // KeyValues reads the keys from m_rows, which still holds the old values. The row is
            // therefore found even when a key field itself was changed, and the buffer may replace
            // it only after the write.
            m_writer.Update(m_pConnection->GetDbConnection(), columns, values, KeyValues());
            m_rows[m_nCur] = m_edit;
        }
    } catch (const CDBException& e) {
        Fail(e);
    }
    // Reached on success only. After a failure the buffer and flags remain, so the caller can
    // correct a field and call Update again, or call CancelUpdate.
    m_bAdding = false;
    m_edit.clear();
    m_set.clear();
}

std::vector<CDbValue> Recordset::KeyValues()
{
    std::vector<CDbValue> values;
    // The key columns must be among the selected ones: GetField raises an error when one is
    // missing, before anything is written.
    for (const CString& strKey : m_writer.GetKeys()) values.push_back(m_rows[m_nCur][static_cast<size_t>(GetField(strKey).m_nIndex)]);
    return values;
}

void Recordset::Delete()
{
    if (!m_bOpen || !m_writer.IsSet() || IsEOF())
        Raise(static_cast<HRESULT>(0x800A0CB3u), CString(u"Current Recordset does not support updating."));
    try {
        m_writer.Delete(m_pConnection->GetDbConnection(), KeyValues());
    } catch (const CDBException& e) {
        Fail(e);
    }
    // The row leaves memory only after the database has deleted it. The next row slides into its
    // place: deleting index 1 of three makes the former index 2 current without a move, and
    // deleting the last row leaves the recordset at EOF.
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_nCur));
}

// ---------------------------------------------------------------------------------------------------------
// Command

void Command::PutActiveConnection(const std::shared_ptr<Connection>& pConnection)
{
    // A statement belongs to the connection it was prepared on, so another connection drops it.
    // Setting the same one again keeps it.
    if (pConnection != m_pConnection) m_pStatement.reset();
    m_pConnection = pConnection;
}

void Command::PutCommandText(const CString& strText)
{
    // Assigning an equal text keeps the prepared statement, so a loop that sets its text each time
    // does not lose it.
    if (strText != m_strText) m_pStatement.reset();
    m_strText = strText;
}

std::shared_ptr<Parameter> Command::CreateParameter(const CString& strName, DataTypeEnum eType,
                                                    ParameterDirectionEnum eDirection, LONG nSize, const CDbValue& value)
{
    // The parameter is not yet part of the command; it takes effect after AppendParameter.
    auto p = std::make_shared<Parameter>();
    p->m_strName = strName;
    p->m_eType = eType;
    p->m_eDirection = eDirection;
    p->m_nSize = nSize;
    p->m_value = value;
    return p;
}

// Order of appending is the order of the markers; names play no part in binding. The parameter is
// shared, so a value put later through the caller's pointer is used by the next Execute. The
// pointer must not be null, as Execute reads through it unchecked.
void Command::AppendParameter(const std::shared_ptr<Parameter>& pParameter) { m_parameters.push_back(pParameter); }

Parameter& Command::GetParameter(LONG nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_parameters.size()) {
        if (m_pConnection)
            m_pConnection->Raise(static_cast<HRESULT>(0x800A0CC1u), CString(u"Item cannot be found in the collection corresponding to the requested name or ordinal."));
        throw _com_error(static_cast<HRESULT>(0x800A0CC1u), SourceName(), CString(u"Item cannot be found in the collection."));
    }
    return *m_parameters[static_cast<size_t>(nIndex)];
}

std::shared_ptr<Recordset> Command::Execute(LONG* pRecordsAffected, LONG nOptions)
{
    if (!m_pConnection) throw _com_error(static_cast<HRESULT>(0x800A0E7Du), SourceName(), CString(u"The connection cannot be used to perform this operation."));
    if (m_eType == adCmdStoredProc)
        m_pConnection->Raise(E_NOTIMPL, CString(u"Stored procedures are not supported; run the statements instead"));
    // Nothing here could fill an output parameter: refused rather than left silently empty.
    for (size_t i = 0; i < m_parameters.size(); ++i) {
        const ParameterDirectionEnum e = m_parameters[i]->m_eDirection;
        if (e == adParamInput || e == adParamUnknown) continue;
        m_pConnection->Raise(E_NOTIMPL, CString(u"Parameter ") + CString::FromUtf8(std::to_string(i)) +
                                            u" is declared for output; output parameters are not supported: "
                                            u"return the value as a result column and read it from the recordset");
    }
    CDbConnection& conn = m_pConnection->GetDbConnection();
    try {
        // A statement prepared on a connection since closed (or reopened) is prepared anew.
        if (m_pStatement && (!m_pStatement->IsConnectionOpen() || m_pPreparedOn != &conn)) m_pStatement.reset();
        if (!m_pStatement) {
            m_pStatement = conn.Prepare(m_strText);
            m_pPreparedOn = &conn;
        }
        CDbStatement& stmt = *m_pStatement;
        // Checked before binding, so a missing or surplus parameter is reported with both numbers
        // instead of running with an unbound marker.
        if (stmt.GetParamCount() != static_cast<int>(m_parameters.size()))
            m_pConnection->Raise(DB_E_ERRORSINCOMMAND, CString(u"The command has ") + CString::FromUtf8(std::to_string(stmt.GetParamCount())) +
                                                           u" parameter markers but " +
                                                           CString::FromUtf8(std::to_string(m_parameters.size())) + u" parameters");
        for (size_t i = 0; i < m_parameters.size(); ++i) {
            const Parameter& p = *m_parameters[i];
            // Conversion works on a copy, leaving the parameter's own value as the caller set it.
            // A declared size of 3 cuts the text abcd to abc; a size of 0 or -1 sets no limit.
            CDbValue v = Convert(p.m_value, p.m_eType);
            // A text longer than the declared size is cut to it, as the provider does.
            if (v.GetType() == DbType::Text && p.m_nSize > 0 && v.AsText().size() > static_cast<size_t>(p.m_nSize))
                v = CDbValue(v.AsText().substr(0, static_cast<size_t>(p.m_nSize)));
            stmt.Bind(static_cast<int>(i), v);
        }
        const DWORD nOld = conn.GetQueryTimeout();
        if (m_nTimeout >= 0) conn.SetQueryTimeout(static_cast<DWORD>(m_nTimeout));
        // The time-out belongs to the connection, which other commands share. The destructor puts
        // the old value back on every way out, including an exception from Execute or from loading
        // the rows.
        struct Restore {
            CDbConnection& c;
            DWORD n;
            ~Restore() { c.SetQueryTimeout(n); }
        } restore{conn, nOld};
        stmt.Execute();
        std::shared_ptr<Recordset> pRs;
        if (nOptions & adExecuteNoRecords) {
            while (stmt.Fetch()) {
            }
        } else {
            pRs = std::make_shared<Recordset>();
            pRs->m_pConnection = m_pConnection;
            pRs->Load(stmt);
        }
        // The count must be read before the reset below, which destroys the statement that stmt
        // refers to. The recordset is unaffected, as its rows are already its own.
        if (pRecordsAffected) *pRecordsAffected = static_cast<LONG>(stmt.GetRowCount());
        if (!m_bPrepared) m_pStatement.reset();
        return pRs;
    } catch (const CDBException& e) {
        // A statement that failed is not reused; the next Execute prepares the text anew.
        m_pStatement.reset();
        m_pConnection->Raise(e);
    }
}

}  // namespace ado

_variant_t VariantFromDbValue(const CDbValue& value)
{
    switch (value.GetType()) {
    case DbType::Null: return _variant_t::Null();
    case DbType::Int: {
        const int64_t n = value.AsInt64();
        // 2147483647 still comes as a 32-bit integer, while 2147483648 takes the 64-bit form.
        if (n >= INT32_MIN && n <= INT32_MAX) return _variant_t(static_cast<int32_t>(n));
        return _variant_t(n);
    }
    case DbType::Double: return _variant_t(value.AsDouble());
    case DbType::Text: return _variant_t(CString(value.AsText()));
    case DbType::DateTime: return _variant_t(value.AsDateTime().m_dt, VT_DATE);
    case DbType::Blob: return _variant_t(value.AsBlob());
    }
    return _variant_t::Null();
}

CDbValue DbValueFromVariant(const _variant_t& v)
{
    switch (v.vt) {
    case VT_I2: return CDbValue(static_cast<int64_t>(v.iVal));
    case VT_I4:
    case VT_INT: return CDbValue(static_cast<int64_t>(v.lVal));
    case VT_UI4:
    case VT_UINT: return CDbValue(static_cast<int64_t>(v.ulVal));
    case VT_I8: return CDbValue(v.llVal);
    case VT_UI8: return CDbValue(static_cast<int64_t>(v.ullVal));
    case VT_I1: return CDbValue(static_cast<int64_t>(v.cVal));
    case VT_UI1: return CDbValue(static_cast<int64_t>(v.bVal));
    case VT_UI2: return CDbValue(static_cast<int64_t>(v.uiVal));
    // Variant truth is -1 on the platform; it is stored as 1, so that comparisons with 1 in SQL
    // hold.
    case VT_BOOL: return CDbValue(static_cast<int64_t>(v.boolVal ? 1 : 0));
    case VT_R4: return CDbValue(static_cast<double>(v.fltVal));
    case VT_R8: return CDbValue(v.dblVal);
    // Currency is a 64-bit integer counting ten-thousandths: 125000 becomes 12.5.
    case VT_CY: return CDbValue(static_cast<double>(v.llVal) / 10000.0);
    case VT_DECIMAL: {
        // The 96-bit magnitude is its upper 32 bits times 2 to the 64th plus its lower 64 bits,
        // then divided by ten once per decimal place. A low part of 12345 with scale 2 and the
        // sign bit 0x80 gives -123.45. The result is a double, so digits beyond its precision of
        // about 15 are rounded.
        double d = static_cast<double>(v.decVal.Hi32) * 18446744073709551616.0 + static_cast<double>(v.decVal.Lo64);
        for (int i = 0; i < v.decVal.scale; ++i) d /= 10.0;
        return CDbValue(v.decVal.sign & 0x80 ? -d : d);
    }
    case VT_DATE: return CDbValue(CDbDateTime{v.date, false});
    case VT_BSTR: return CDbValue(v.GetString().str());
    case VT_ARRAY | VT_UI1: return CDbValue(v.GetBytes());
    default: return CDbValue();
    }
}
