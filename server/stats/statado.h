// CStatADO: the statistics store on the ADO-shaped layer (the embedded database or a driver string).
// The connection is opened by the first operation that needs it and kept from operation to operation
// until Close, or until a database error closes it so that the next operation connects afresh. The
// prepared commands, one per stored procedure, outlive a reconnection; Close drops them.
#pragma once

#include <memory>
#include <span>

#include "db/ado/adocommand.h"
#include "server/stats/statstorebase.h"

namespace ado {
class Connection;
class Field;
}
class _com_error;
class CDbDialect;
class CFile;
class CQryCodingOperation;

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
    bool SaveAgentStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef) override;
    // Runs the batch without a result; failures are logged under strName and close nothing.
    void ExecuteSQL(const CString& strBatch, const CString& strName) override;

    CDbConnection* GetSchemaConnection() override;
    // Whether the database records this program's schema version or a newer one; false without the version
    // row or the connection, so that the writer runs the create-and-check script on an empty or older database.
    bool VerifyDatabase() override;

    // Rewrites the call's existing row; no row for the call and direction changes nothing and succeeds.
    bool SaveCallStatWithUpdate(const CKvCall& call, const COleDateTime& odtRef);
    // The conversation id of the call's server-based recording into nConversationId, left as it was when
    // the call has none; false for a call id of 0 or below (no query) and on a failure.
    bool GetVocatraServerBasedRecordedConversationIdForCallId(LONG nCallId, LONG& nConversationId);
    // The procedures are the server's own statement sequences and read the server's offset from UTC at
    // every run: nothing to create once connected, and a change of the clock needs no renewal.
    bool RecreateStoredProcedures() { return OpenDatabaseNow(); }

    // True when the connection is open or could be opened (a failure is logged and recorded).
    bool OpenDatabaseNow();
    // Closes the connection; the prepared commands stay and take the next connection.
    bool CloseDatabaseAndAllTablesNow();
    // Builds every procedure's command once for the dialect (again after Close or for a database of the
    // other kind); true when they are built. Throws on a failure.
    bool PrepareCommands(const CDbDialect& dialect);
    void SetCommandTimeouts(int nSeconds);

    // The steps that fill the columns an older schema lacked; VerifyDatabase runs them by version. They
    // answer as operations the store does not support until they are built.
    virtual bool VerifyDatabase_UpdateUTC();
    virtual bool VerifyDatabase_UpdateUTCRange(const COleDateTime& odtStart, const COleDateTime& odtEnd, int nOffsetSeconds);
    virtual bool VerifyDatabase_UpdateUTCColumn(const CString& strTable, const CString& strUTCColumn,
                                                const CString& strLocalColumn, const COleDateTime& odtStart,
                                                const COleDateTime& odtEnd, int nOffsetSeconds);
    virtual bool VerifyDatabase_UpdateUTCOffsetColumn(const CString& strTable, const CString& strLocalColumn,
                                                      const CString& strOffsetColumn, const COleDateTime& odtStart,
                                                      const COleDateTime& odtEnd, int nOffsetSeconds);
    virtual bool VerifyDatabase_UpdateSessionId();
    virtual bool VerifyDatabase_UpdateJobInstance543();
    virtual bool VerifyDatabase_UpdateAnnotation545();
    virtual bool VerifyDatabase_UpdateRecordingProcessingStatus546();
    virtual bool VerifyDatabase_UpdateRecordingProcessingStatus551();
    virtual bool VerifyDatabase_UpdateRecordedConversations546();

    // a.b.c.d as a*1000000 + b*10000 + c*100 + d (32-bit, wrapping); -1 unless the text has four numbers.
    static int VersionToNumber(const CString& strVersion);
    // The whole file as a byte array from its start; empty without a file or when it cannot be read (logged).
    static _variant_t FileToVariant(CFile* pFile);
    // Writes a binary field's bytes to the file; false for an empty or non-binary value and on a logged failure.
    static bool ReadFileFromField(const ado::Field& field, CFile* pFile);

protected:
    // The recorded form of a failure, which the writer thread judges by its code: the error with the
    // command's statement and values becomes the last error (the values reach the log at debug level 4
    // only), then the connection is closed.
    void RecordFailureAndClose(const char16_t* pszOperation, const _com_error& e, const CADOCommand& command);

    // Over Statistic_CodingOperation for the coding operations; a fresh, unopened one after every close.
    std::unique_ptr<CQryCodingOperation> m_pQryCodingOperation;

private:
    // The logged form of a failure: the error logged under the operation's name and recorded as the last
    // error, then the connection closed.
    void LogFailureAndClose(const char16_t* pszOperation, const _com_error& e);
    void LogUnknownFailureAndClose(const char16_t* pszOperation);
    // Runs the call's insert or update with its values bound and gives the rows it changed; database
    // errors are thrown.
    LONG ExecuteCallCommand(CADOCommand& command, const CKvCall& call, const COleDateTime& odtRef);
    // The rewrite of the call's row; after a refused insert (pInsertError) a rewrite of no row is that
    // insert's failure, not a success.
    bool UpdateCallRow(const CKvCall& call, const COleDateTime& odtRef, const _com_error* pInsertError);
    // Runs a procedure's command with its parameters set, at the server's offset from UTC now. Throws.
    LONG ExecuteProcedure(CADOCommand& command);

    bool m_bUseConnectionStringReports;
    std::shared_ptr<ado::Connection> m_pConnection;
    bool m_bCommandsPrepared = false;
    int m_nCommandsDialect = -1;  // the dialect kind the commands were built for
    CADOCommand m_cmdInsertStatCall;
    CADOCommand m_cmdUpdateStatCall;
    CADOCommand m_cmdInsertStatAgent;
    CADOCommand m_cmdInsertStatOutboundGroup;
    CADOCommand m_cmdInsertStatLocation;
    CADOCommand m_cmdUpdateOrInsertStatSession;
    CADOCommand m_cmdUpdateOrInsertStatSessionSupervisor;
    CADOCommand m_cmdUpdateOrInsertStatSessionAPI;
    CADOCommand m_cmdInsertStatGroupMembership;
    CADOCommand m_cmdUpdateStatInterview;
    CADOCommand m_cmdInsertStatInterviewSession;
    CADOCommand m_cmdInsertStatKeyIn;
    CADOCommand m_cmdInsertStatInboundGroup;
    CADOCommand m_cmdInsertStatProject;
    CADOCommand m_cmdInsertStatExternalNumber;
    CADOCommand m_cmdInsertStatPause;
    CADOCommand m_cmdInsertStatRoutePath;
    CADOCommand m_cmdInsertStatWebInterviewEvent;
    CADOCommand m_cmdUpdateOrInsertStatWebInterviewSession;
    CADOCommand m_cmdUpdateOrInsertStatWebInterview;
    CADOCommand m_cmdUpdateOrInsertStatWebInterview_Email;
    CADOCommand m_cmdInsertStatTransfer;
    CADOCommand m_cmdInsertStatTransferMC;
    CADOCommand m_cmdUpdateStatTransferExternalSpeakingTime;
    CADOCommand m_cmdInsertStatPredictive;
    CADOCommand m_cmdSelectStatPredictive;
    CADOCommand m_cmdInsertStatSeeIn;
    CADOCommand m_cmdInsertStatListenIn;
    CADOCommand m_cmdDeleteStatRecording;
    CADOCommand m_cmdUpdateStatRecording;
    CADOCommand m_cmdUpdateOrInsertStatRecording;
    CADOCommand m_cmdUpdateOrInsertStatAlarm;
    CADOCommand m_cmdInsertOrUpdateAnnotation;
    CADOCommand m_cmdInsertOrUpdateJobInstance;
    CADOCommand m_cmdInsertSupervisorAction;
    CADOCommand m_cmdInsertStatAppointment;
    CADOCommand m_cmdInsertSurveyFeedback;
    CADOCommand m_cmdInsertRTPStreamRequestResult;
    CADOCommand m_cmdUpdateOrInsertStatRecordingProcessingStatus;

    // The commands in the order of the procedures they call.
    using CommandMember = CADOCommand CStatADO::*;
    static std::span<const CommandMember> CommandMembers();
};

// The local id of an imported object: the object type's map, then the id in it; -1 when either is missing.
int GetMappedObjectId(int nObjectType, int nId, const std::map<int, std::map<int, int>>& mapIds);
