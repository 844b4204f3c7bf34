// CStatODBC: the statistics store of a database reached through an ODBC data source, on the
// recordset-shaped layer. It connects when it is created and again at the start of any operation after a
// failure or Close; a connection brings one recordset per statistics table, all dropped together when a
// database error resets the store. The operations it does not serve answer as the shared base does.
#pragma once

#include <array>
#include <memory>

#include "server/stats/statstorebase.h"

class CDBException;
class CDatabase;
class CRecordset;
class CQryCodingOperation;
class CQryRecording;
class CQryStatAgent;
class CQryStatAlarm;
class CQryStatCall;
class CQryStatGroupMembership;
class CQryStatInboundGroup;
class CQryStatKeyIn;
class CQryStatLocation;
class CQryStatMessages;
class CQryStatMessagesAttachments;
class CQryStatMessagesRecipients;
class CQryStatNumber;
class CQryStatOutboundGroup;
class CQryStatPause;
class CQryStatPredictive;
class CQryStatProject;
class CQryStatRoute;
class CQryStatSession;
class CQryStatSessionAPI;
class CQryStatSessionSupervisor;
class CQryStatTransfer;
class CQryStatTransferMC;
class CQryStatWebInterview;
class CQryStatWebInterviewEvent;
class CQryStatWebInterviewSession;

class CStatODBC : public CStatStoreBase {
public:
    static constexpr size_t RECORDSET_COUNT = 26;

    // useReportsConnection: connect with the configuration's reports string. A store whose first
    // connection fails is still made; its next operation tries again.
    explicit CStatODBC(bool useReportsConnection);
    ~CStatODBC() override;

    bool Close() override;
    // The first column's text read as a whole number; 0 when it is none. A failure resets the store.
    int RunStoredProcedure(const CString& strStatement) override;
    // Runs the batch on the connection as it is (a closed store fails); failures are logged under
    // strName and close nothing.
    void ExecuteSQL(const CString& strBatch, const CString& strName) override;

    CDbConnection* GetSchemaConnection() override;

    // True when connected (then with every recordset made); a failure is logged, recorded and resets
    // the store.
    bool OpenDatabaseNow(const char16_t* pszContext);
    // Closes every recordset and the connection, then drops the recordsets, whatever failed.
    void CloseDatabaseAndAllTablesNow(const char16_t* pszContext);

    // Column readers of the current row. A text column gives its whole text, a NULL or any other column
    // an empty one; the others give the value when it is of their kind, else 0, false or the zero
    // date-time (1899-12-30 00:00, valid). Database errors other than "no data" are passed on.
    static CString GetFieldString(const CRecordset& rs, const CString& strColumn);
    static LONG GetFieldLong(const CRecordset& rs, const CString& strColumn);
    static bool GetFieldBool(const CRecordset& rs, const CString& strColumn);
    static COleDateTime GetFieldDateTime(const CRecordset& rs, const CString& strColumn);

    bool IsConnected() const;
    // Whether the data source named itself "ACCESS" at the last connection that could tell.
    bool IsAccess() const { return m_bAccess; }
    // The recordsets in table order; null while disconnected.
    std::array<const CRecordset*, RECORDSET_COUNT> GetRecordsets() const;

private:
    void MakeRecordsets();
    std::array<CRecordset*, RECORDSET_COUNT> Recordsets() const;
    // A database error of an operation: logged under the context and recorded as the last error.
    void LogDbError(const CDBException& e, const char16_t* pszContext);
    void LogUnknownError(const char16_t* pszContext);

    std::unique_ptr<CDatabase> m_database;  // always there; open while connected

    std::unique_ptr<CQryStatCall> m_pQryStatCall;
    std::unique_ptr<CQryStatAgent> m_pQryStatAgent;
    std::unique_ptr<CQryStatInboundGroup> m_pQryStatInboundGroup;
    std::unique_ptr<CQryStatOutboundGroup> m_pQryStatOutboundGroup;
    std::unique_ptr<CQryStatLocation> m_pQryStatLocation;
    std::unique_ptr<CQryStatProject> m_pQryStatProject;
    std::unique_ptr<CQryStatNumber> m_pQryStatNumber;
    std::unique_ptr<CQryStatTransfer> m_pQryStatTransfer;
    std::unique_ptr<CQryStatTransferMC> m_pQryStatTransferMC;
    std::unique_ptr<CQryStatSession> m_pQryStatSession;
    std::unique_ptr<CQryStatSessionSupervisor> m_pQryStatSessionSupervisor;
    std::unique_ptr<CQryStatSessionAPI> m_pQryStatSessionAPI;
    std::unique_ptr<CQryStatRoute> m_pQryStatRoute;
    std::unique_ptr<CQryStatAlarm> m_pQryStatAlarm;
    std::unique_ptr<CQryStatPause> m_pQryStatPause;
    std::unique_ptr<CQryRecording> m_pQryRecording;
    std::unique_ptr<CQryStatKeyIn> m_pQryStatKeyIn;
    std::unique_ptr<CQryStatWebInterview> m_pQryStatWebInterview;
    std::unique_ptr<CQryStatWebInterviewSession> m_pQryStatWebInterviewSession;
    std::unique_ptr<CQryStatWebInterviewEvent> m_pQryStatWebInterviewEvent;
    std::unique_ptr<CQryStatPredictive> m_pQryStatPredictive;
    std::unique_ptr<CQryStatMessages> m_pQryStatMessages;
    std::unique_ptr<CQryStatMessagesAttachments> m_pQryStatMessagesAttachments;
    std::unique_ptr<CQryStatMessagesRecipients> m_pQryStatMessagesRecipients;
    std::unique_ptr<CQryCodingOperation> m_pQryCodingOperation;
    std::unique_ptr<CQryStatGroupMembership> m_pQryStatGroupMembership;

    // Writes through each insert recordset since the store was made: the inserts re-query every 250 (the
    // insert operations that count them are not written yet).
    [[maybe_unused]] int32_t m_nCallWrites = 0;
    [[maybe_unused]] int32_t m_nAgentWrites = 0;
    [[maybe_unused]] int32_t m_nInboundGroupWrites = 0;
    [[maybe_unused]] int32_t m_nOutboundGroupWrites = 0;
    [[maybe_unused]] int32_t m_nLocationWrites = 0;
    [[maybe_unused]] int32_t m_nProjectWrites = 0;
    [[maybe_unused]] int32_t m_nRouteWrites = 0;
    [[maybe_unused]] int32_t m_nNumberWrites = 0;
    [[maybe_unused]] int32_t m_nTransferWrites = 0;  // transfers and their external speaking time
    [[maybe_unused]] int32_t m_nTransferMCWrites = 0;
    [[maybe_unused]] int32_t m_nSessionWrites = 0;   // agent and supervisor sessions
    [[maybe_unused]] int32_t m_nAlarmWrites = 0;
    [[maybe_unused]] int32_t m_nPauseWrites = 0;
    [[maybe_unused]] int32_t m_nKeyInWrites = 0;
    [[maybe_unused]] int32_t m_nMessagesWrites = 0;
    [[maybe_unused]] int32_t m_nMessagesAttachmentsWrites = 0;
    [[maybe_unused]] int32_t m_nGroupMembershipWrites = 0;

    CString m_strConnect;
    bool m_bAccess = false;
};
