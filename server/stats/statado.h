// CStatADO: the statistics store on the ADO-shaped layer (the embedded database or a driver string).
// The connection is opened by the first operation that needs it and kept from operation to operation
// until Close, or until a database error closes it so that the next operation connects afresh. The
// prepared commands outlive a reconnection; Close drops them.
#pragma once

#include <memory>

#include "server/stats/statstorebase.h"

namespace ado {
class Connection;
}
class _com_error;

class CStatADO : public CStatStoreBase {
public:
    // bUseConnectionStringReports: connect with the configuration's reports string. Touches no database.
    explicit CStatADO(bool bUseConnectionStringReports);
    ~CStatADO() override;

    bool Close() override;
    // A 16- or 32-bit integer as it is, a floating value cut toward zero; any other value (null, text, a
    // number beyond 32 bits) is 0.
    int RunStoredProcedure(const CString& strStatement) override;
    // Inserts the call's row; a row already there for the call and direction is rewritten instead.
    bool SaveCallStat(CKvCall& call, const COleDateTime& odtRef) override;
    // Runs the batch without a result; failures are logged under strName and close nothing.
    void ExecuteSQL(const CString& strBatch, const CString& strName) override;

    CDbConnection* GetSchemaConnection() override;

    // Rewrites the call's existing row; no row for the call and direction changes nothing and succeeds.
    bool SaveCallStatWithUpdate(const CKvCall& call, const COleDateTime& odtRef);
    // The statements are built into the server: nothing to create once connected.
    bool RecreateStoredProcedures() { return OpenDatabaseNow(); }

    // True when the connection is open or could be opened (a failure is logged and recorded).
    bool OpenDatabaseNow();
    // Closes the connection; the prepared commands stay and take the next connection.
    bool CloseDatabaseAndAllTablesNow();

private:
    struct CCommands;
    // The logged form of a failure: the error logged under the operation's name and recorded as the last
    // error, then the connection closed.
    void LogFailureAndClose(const char16_t* pszOperation, const _com_error& e);
    void LogUnknownFailureAndClose(const char16_t* pszOperation);
    // Runs the call's insert or update with its values bound; database errors are thrown.
    void ExecuteCallCommand(bool bUpdate, const CKvCall& call, const COleDateTime& odtRef);

    bool m_bUseConnectionStringReports;
    std::shared_ptr<ado::Connection> m_pConnection;
    std::unique_ptr<CCommands> m_pCommands;
    // The server's offset from UTC when the connection opened: local-time columns are UTC plus it.
    LONG m_nUTCOffsetSeconds = 0;
};
