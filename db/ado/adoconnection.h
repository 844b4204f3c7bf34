// One ADO connection with its connection string and time-outs: opened with a patient retry, SQL text
// executed and result sets opened on it, deadlocks retried at once.
#pragma once

#include <functional>
#include <memory>

#include "db/ado/ado.h"

class CADOConnection {
public:
    CADOConnection() = default;
    // Takes a reference to an existing connection; open (and kept open) when that one is open.
    explicit CADOConnection(const std::shared_ptr<ado::Connection>& pConnection);
    ~CADOConnection() = default;  // drops the reference without closing

    void Attach(const std::shared_ptr<ado::Connection>& pConnection);
    void SetTimeouts(DWORD nSeconds);
    void SetConnectionTimeout(DWORD nSeconds);
    void SetCommandTimeout(DWORD nSeconds);

    // Up to ten attempts, each failure followed by the retry wait; false with the last error text
    // ("Code %X - [source](2) description", the code's system text only when the driver gave no description).
    bool Open(const CString& strConnect, CString& strError, DWORD nConnectionTimeout = 0);
    // Without force, a connection kept open stays open (and false is returned).
    bool Close(bool bForce);
    bool IsOpen() const { return m_bOpen; }
    // An owner marks an open connection kept open while it works with it and clears the mark when idle.
    void SetKeepOpen(bool bKeepOpen) { m_bKeepOpen = bKeepOpen && m_bOpen; }
    bool IsKeepOpen() const { return m_bKeepOpen; }
    const std::shared_ptr<ado::Connection>& GetConnection() const { return m_pConnection; }
    const CString& GetConnectionString() const { return m_strConnectionString; }

    // SQL text without rows; the number of records affected, -1 when not reported. Throws _com_error.
    LONG Execute(const CString& strSql);
    // The text is formatted printf-style: for numbers and the program's own names; values from outside
    // go as command parameters.
    template <class... Args>
    LONG ExecuteFormat(LPCTSTR pszFormat, const Args&... args)
    {
        CString strSql;
        strSql.Format(pszFormat, args...);
        return Execute(strSql);
    }
    std::shared_ptr<ado::Recordset> OpenRecordset(const CString& strSql, ado::CursorTypeEnum eCursor, ado::LockTypeEnum eLock);
    // The single row the SQL yields (a recordset on its first row); no row is an error.
    std::shared_ptr<ado::Recordset> OpenRecord(const CString& strSql, ado::ConnectModeEnum eMode);

    // How long Open waits after a failed attempt (30 s; tests shorten it).
    void SetOpenRetryWait(DWORD nMilliseconds) { m_nOpenRetryWaitMs = nMilliseconds; }

    // Runs fn; while it throws hr and the connection's first error carries nNativeError, runs it again at
    // once, at most five more times. Any other failure passes on.
    static void RunWithRetry(ado::Connection* pConnection, HRESULT hr, LONG nNativeError, const std::function<void()>& fn);
    static constexpr int kMaxRetries = 5;
    static constexpr LONG kNativeDeadlock = 1205;
    static constexpr LONG kNativeSchemaChanged = 2021;

private:
    ado::Connection& Conn() const;

    std::shared_ptr<ado::Connection> m_pConnection;
    CString m_strConnectionString;
    bool m_bOpen = false;
    bool m_bKeepOpen = false;
    DWORD m_nConnectionTimeout = 0;
    DWORD m_nCommandTimeout = 0;
    DWORD m_nOpenRetryWaitMs = 30000;
};

// The single row of a result, as the record operations open it: refuses an empty result.
void RequireSingleRow(ado::Connection& conn, const std::shared_ptr<ado::Recordset>& pRecordset);
