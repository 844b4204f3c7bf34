/*
 * Wraps a shared database connection and adds repeated attempts to opening it and to running SQL
 * on it. Open or Attach supplies the connection; Execute, OpenRecordset and OpenRecord reach it
 * through Conn(), which throws when there is none. Statements go through RunWithRetry, which
 * commands also use, and it repeats a call for one particular pair of error codes. Time-outs are
 * stored here and handed to the connection object before it opens.
 */
#include "db/ado/adoconnection.h"

#include "platform/debug.h"
#include "platform/timeutil.h"

namespace {

constexpr int kConnectAttempts = 10;
const HRESULT kClosed = static_cast<HRESULT>(0x800A0E78u);

}  // namespace

// A null or closed connection leaves both flags false. Unlike Attach, this does not take over the
// connection string, so GetConnectionString does not describe the connection passed in.
CADOConnection::CADOConnection(const std::shared_ptr<ado::Connection>& pConnection) : m_pConnection(pConnection)
{
    m_bOpen = m_bKeepOpen = pConnection && pConnection->GetState() == ado::adStateOpen;
}

void CADOConnection::Attach(const std::shared_ptr<ado::Connection>& pConnection)
{
    m_pConnection = pConnection;
    if (pConnection) m_strConnectionString = pConnection->GetConnectionString();
    // The state is not queried as in the constructor: the caller vouches that the connection is
    // open.
    m_bOpen = m_bKeepOpen = true;
}

void CADOConnection::SetTimeouts(DWORD nSeconds)
{
    SetConnectionTimeout(nSeconds);
    SetCommandTimeout(nSeconds);
}

// An open connection keeps its present time-out, and the new one is used at the next Open. Zero
// counts as "not set" there.
void CADOConnection::SetConnectionTimeout(DWORD nSeconds)
{
    m_nConnectionTimeout = nSeconds;
    if (m_pConnection && m_pConnection->GetState() != ado::adStateOpen)
        m_pConnection->PutConnectionTimeout(static_cast<LONG>(nSeconds));
}

void CADOConnection::SetCommandTimeout(DWORD nSeconds)
{
    m_nCommandTimeout = nSeconds;
    if (m_pConnection && m_pConnection->GetState() != ado::adStateOpen)
        m_pConnection->PutCommandTimeout(static_cast<LONG>(nSeconds));
}

// Returns at once when already open with the same string; a different string closes the current
// connection even if it is marked kept open. strError is written just when all attempts have
// failed.
bool CADOConnection::Open(const CString& strConnect, CString& strError, DWORD nConnectionTimeout)
{
    if (m_bOpen) {
        if (m_strConnectionString == strConnect) return true;
        Close(true);
    }
    m_strConnectionString = strConnect;
    m_pConnection = std::make_shared<ado::Connection>();
    // The argument takes precedence over the stored time-out, and if both are zero the connection
    // object's default stays.
    if (nConnectionTimeout != 0)
        m_pConnection->PutConnectionTimeout(static_cast<LONG>(nConnectionTimeout));
    else if (m_nConnectionTimeout != 0)
        m_pConnection->PutConnectionTimeout(static_cast<LONG>(m_nConnectionTimeout));
    if (m_nCommandTimeout != 0) m_pConnection->PutCommandTimeout(static_cast<LONG>(m_nCommandTimeout));
    CString strLast;
    for (int i = 0; i < kConnectAttempts; ++i) {
        try {
            m_pConnection->Open(strConnect, CString(), CString(), 0);
            m_bOpen = m_bKeepOpen = true;
            return true;
        } catch (const _com_error& e) {
            // The code's system text alone ("Unspecified error") would hide the driver's reason.
            if (e.Description().IsEmpty())
                strLast = e.ErrorMessage();
            else
                strLast.Format(u"Code %X - [%s](2) %s", static_cast<DWORD>(e.Error()), e.Source().GetString(),
                               e.Description().GetString());
        }
        // The wait follows the last failure too: at the default 30 s, ten failures add 300 s to
        // the time of the attempts, and the calling thread is blocked throughout.
        Sleep(m_nOpenRetryWaitMs);
    }
    // Dropping the unopened object makes later calls fail in Conn() with the "closed" error.
    m_pConnection.reset();
    strError = strLast;
    return false;
}

bool CADOConnection::Close(bool bForce)
{
    if (m_bKeepOpen && !bForce) return false;
    if (m_bOpen && m_pConnection) {
        try {
            m_pConnection->Close();
        } catch (const _com_error&) {
        }
    }
    m_pConnection.reset();
    m_bOpen = m_bKeepOpen = false;
    return true;
}

// Tests for a connection object, not for m_bOpen.
ado::Connection& CADOConnection::Conn() const
{
    if (!m_pConnection)
        throw _com_error(kClosed, CString(u"qel.db"), CString(u"Operation is not allowed when the object is closed."));
    return *m_pConnection;
}

// fn may run up to six times (attempts 0 to 5), so it must be repeatable from its start. Both the
// exception's code and the native number of the connection's first error have to match; with a
// null connection no failure is repeated.
void CADOConnection::RunWithRetry(ado::Connection* pConnection, HRESULT hr, LONG nNativeError, const std::function<void()>& fn)
{
    for (int nAttempt = 0;; ++nAttempt) {
        try {
            fn();
            return;
        } catch (const _com_error& e) {
            if (e.Error() != hr || !pConnection || pConnection->GetErrors().empty() ||
                pConnection->GetErrors()[0].m_nNativeError != nNativeError || nAttempt >= kMaxRetries)
                throw;
        }
    }
}

LONG CADOConnection::Execute(const CString& strSql)
{
    ado::Connection& conn = Conn();
    LONG nAffected = -1;
    // Plain SQL is repeated after a schema change, not after a deadlock as the recordset methods
    // are.
    RunWithRetry(&conn, DB_E_ERRORSINCOMMAND, kNativeSchemaChanged, [&] {
        // Resetting inside the lambda keeps a failed attempt's count out of the result.
        nAffected = -1;
        conn.Execute(strSql, &nAffected, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
    });
    return nAffected;
}

std::shared_ptr<ado::Recordset> CADOConnection::OpenRecordset(const CString& strSql, ado::CursorTypeEnum eCursor,
                                                              ado::LockTypeEnum eLock)
{
    ado::Connection& conn = Conn();
    auto pRs = std::make_shared<ado::Recordset>();
    RunWithRetry(&conn, E_FAIL, kNativeDeadlock, [&] { pRs->Open(strSql, m_pConnection, eCursor, eLock, ado::adCmdText); });
    return pRs;
}

// Opens a forward-only, read-only recordset and refuses it when it has no row. The mode argument
// has no effect.
std::shared_ptr<ado::Recordset> CADOConnection::OpenRecord(const CString& strSql, ado::ConnectModeEnum)
{
    ado::Connection& conn = Conn();
    auto pRs = std::make_shared<ado::Recordset>();
    RunWithRetry(&conn, E_FAIL, kNativeDeadlock, [&] { pRs->Open(strSql, m_pConnection, ado::adOpenForwardOnly, ado::adLockReadOnly); });
    RequireSingleRow(conn, pRs);
    return pRs;
}

// A null recordset counts as empty. Rows after the first are not looked for, so a longer result
// passes.
void RequireSingleRow(ado::Connection& conn, const std::shared_ptr<ado::Recordset>& pRecordset)
{
    if (!pRecordset || pRecordset->IsEOF()) conn.Raise(DB_E_NOTFOUND, CString(u"The statement yielded no row for the record"));
}
