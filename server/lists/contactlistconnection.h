// The connections of a list's database object (CContactListDB derives from them): the list id, the
// connection string and the table names the object takes at its initialisation, the list connection and
// the connection to the list's external source, the opening of the former and the error reports under an
// operation's name. The guard that opens on demand (EnsureConnection) is the object's own: it first
// initialises the object for its list.
#pragma once

#include <memory>

#include "db/ado/adoconnection.h"
#include "db/ado/adodatabase.h"

class CContactListConnection : public CADODatabase {
public:
    explicit CContactListConnection(LONG nListId) : m_nListId(nListId) {}

    LONG GetListId() const { return m_nListId; }
    // The list's table names; for a list id that names no list (and no LST file) nothing is written.
    static void GetTableNames(LONG nListId, bool bLst, CString* pstrListTable, CString* pstrCallTable,
                              CString* pstrEmailTable);
    static CString ListNameOf(LONG nListId);

    bool OpenConnectionForList(std::shared_ptr<ado::Connection>& pConnection, CString* pstrError,
                               const CString& strCaller);
    // Clears the keep-open marks; true while either connection is still open.
    bool ReleaseConnections();
    // How long the opening waits between attempts (30 s; tests shorten it).
    void SetOpenRetryWait(DWORD nMilliseconds) { m_nOpenRetryWaitMs = nMilliseconds; }
    static constexpr int kOpenAttempts = 10;
    static constexpr LONG kConnectionTimeout = 15;

    // Logs message 63822 with the operation, the list's name and id and the text.
    virtual void ReportDatabaseError(const CString& strOperation, const CString& strError);
    void OnDatabaseError(const CString& strContext, const CString& strMessage) override
    {
        ReportDatabaseError(strContext, strMessage);
    }
    // In a catch block: reports the error being handled as the operations do (a database or COM error under
    // the operation's name, "Code %X - [source] description", with the prefix before it; anything else as
    // message 61218) and gives its text, empty for the latter.
    CString ReportCaughtError(const CString& strCaller, const CString& strPrefix = CString());
    // "Code %X - [source] description" of a database or a COM error, as the error reports give them.
    static CString FormatDbError(const CDBException& e);
    static CString FormatComError(const _com_error& e);

    const CString& GetConnectionString() const { return m_strConnectionString; }
    const CString& GetListTableName() const { return m_strListTableName; }
    const CString& GetCallTableName() const { return m_strCallTableName; }
    const CString& GetEmailTableName() const { return m_strEmailTableName; }
    const CADOConnection& GetListConnection() const { return m_connection; }
    const CADOConnection& GetExternalConnection() const { return m_connectionExternal; }

protected:
    // In a catch block of a static operation: a database error logged as message 63822 with the list's name
    // and id, anything else as message 61218; gives the error's text.
    static CString ReportStaticError(LONG nListId, const CString& strCaller);

    CString m_strConnectionString;
    LONG m_nListId;
    CADOConnection m_connection;
    CADOConnection m_connectionExternal;
    CString m_strListTableName;
    CString m_strCallTableName;
    CString m_strEmailTableName;
    DWORD m_nOpenRetryWaitMs = 30000;
};
