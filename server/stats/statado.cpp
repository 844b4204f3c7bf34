/*
 * Keeps one database connection for the statistics procedures and opens it on demand.
 * OpenDatabaseNow returns at once while the connection is open; otherwise it connects and builds
 * the commands before it stores the new connection. ExecuteProcedure pairs a command with its
 * definition by position, so the two lists must keep the same order. The failure helpers record
 * the error, log it and close the connection, so that the next operation reconnects, while
 * ExecuteSQL leaves it open after a failed batch. The built commands survive such a close, but not
 * Close itself.
 */
#include "server/stats/statado.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "db/ado/ado.h"
#include "db/connectstring.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "db/ado/adoconnection.h"
#include "server/stats/qrycodingoperation.h"
#include "server/stats/statproceduredefs.h"
#include "server/stats/statprocedures.h"
#include "tevcmn/timetools.h"

namespace {

// These names mark the failing operation in the log; ADO_OPEN is also the error source when
// ExecuteSQL gets no connection.
constexpr const char16_t* ADO_OPEN = u"CStatADO::OpenDatabaseNow";
constexpr const char16_t* ADO_CLOSE = u"CStatADO::CloseDatabaseAndAllTablesNow";
constexpr const char16_t* ADO_DESTRUCTOR = u"CStatADO::~CStatADO";
constexpr const char16_t* ADO_RUN_STORED_PROCEDURE = u"CStatADO::RunStoredProcedure";

bool AdoFitsInt(double d)
{
    // Both int limits are exact as doubles, so nothing is rounded at the ends: 2147483647.0 passes
    // and 2147483648.0 does not. NaN fails the comparisons and gives false, which keeps it away
    // from the caller's cast.
    return d >= static_cast<double>(std::numeric_limits<int>::min()) && d <= static_cast<double>(std::numeric_limits<int>::max());
}

}  // namespace

CStatADO::CStatADO(bool bUseConnectionStringReports)
    : m_pQryCodingOperation(std::make_unique<CQryCodingOperation>(FALSE, nullptr)),
      m_bUseConnectionStringReports(bUseConnectionStringReports)
{
}

// Defined here, where CQryCodingOperation is a complete type: the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
CStatADO::~CStatADO()
{
    // An exception leaving a destructor would end the program, so each one is caught and logged.
    // The coding operation goes first because a recordset left open would still hold the
    // connection.
    try {
        m_pQryCodingOperation.reset();
        if (m_pConnection && m_pConnection->GetState() == ado::adStateOpen) m_pConnection->Close();
    } catch (const _com_error& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, CString(ADO_DESTRUCTOR), e.Source(), e.Description());
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(ADO_DESTRUCTOR));
    }
}

bool CStatADO::OpenDatabaseNow()
{
    // A connection object in another state than open counts as none and is replaced below.
    if (m_pConnection && m_pConnection->GetState() == ado::adStateOpen) return true;
    const CString strConnect = GetConnectionString(m_bUseConnectionStringReports);
    if (strConnect.IsEmpty()) {
        const CString strError(u"no connection string for the statistics database");
        // Nothing to wait for: the writer ends the message as it ends one the store does not support.
        SetLastError(E_NOTIMPL, strError);
        LogErrorId(IDS_STAT_OPEN_FAILED, CString(ADO_OPEN), strError);
        return false;
    }
    try {
        // The new connection stays local until every step has succeeded; a throw on the way
        // releases it and leaves m_pConnection as it was. The timeouts come before Open because
        // the connection timeout governs Open itself.
        auto pConnection = std::make_shared<ado::Connection>();
        pConnection->PutConnectionTimeout(CSettings::GetInt(GS_STATISTICS_CONNECTION_TIMEOUT));
        pConnection->PutCommandTimeout(CSettings::GetInt(GS_STATISTICS_COMMAND_TIMEOUT));
        pConnection->Open(strConnect);
        // Without its commands the connection is not taken: the next operation tries both again.
        PrepareCommands(pConnection->GetDbConnection().GetDialect());
        m_pConnection = std::move(pConnection);
        return true;
    } catch (const _com_error& e) {
        // A driver's text can quote the connection string: its password stays out of the log.
        const CString strError = MaskConnectStringPassword(e.Description().IsEmpty() ? e.ErrorMessage() : e.Description());
        // The code and the masked text remain as the last error, from which ExecuteSQL builds its
        // own exception.
        SetLastError(e.Error(), strError);
        LogErrorId(IDS_STAT_OPEN_FAILED, CString(ADO_OPEN), strError);
    } catch (...) {
        SetLastError(E_FAIL, CString());
        LogErrorId(IDS_CANNOT_OPEN_DATABASE);
    }
    return false;
}

bool CStatADO::CloseDatabaseAndAllTablesNow()
{
    // Moving the pointer out first leaves the member empty even when Close throws, so the next
    // OpenDatabaseNow connects afresh instead of meeting a connection that failed to close.
    std::shared_ptr<ado::Connection> pConnection = std::move(m_pConnection);
    try {
        // A recordset left open would hold the old connection.
        m_pQryCodingOperation = std::make_unique<CQryCodingOperation>(FALSE, nullptr);
        if (pConnection && pConnection->GetState() == ado::adStateOpen) pConnection->Close();
        return true;
    } catch (const _com_error& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, CString(ADO_CLOSE), e.Source(), e.Description());
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(ADO_CLOSE));
    }
    return false;
}

bool CStatADO::Close()
{
    // With the flag cleared, the next PrepareCommands builds all commands again even for the same
    // dialect. They are detached before the connection is closed.
    m_bCommandsPrepared = false;
    for (CommandMember pCommand : CommandMembers()) (this->*pCommand).DetachConnection();
    return CloseDatabaseAndAllTablesNow();
}

std::span<const CStatADO::CommandMember> CStatADO::CommandMembers()
{
    // The position carries the meaning: entry i must be the command of definition i in
    // GetStatProcedureDefs. Two swapped entries would pass the size check in PrepareCommands and
    // still run with each other's definition. A new command needs its member, its entry here and
    // its definition at the same place. Pointers to members let one static table serve every
    // instance.
    static constexpr CommandMember s_commands[] = {
        &CStatADO::m_cmdInsertStatCall,
        &CStatADO::m_cmdUpdateStatCall,
        &CStatADO::m_cmdInsertStatAgent,
        &CStatADO::m_cmdInsertStatOutboundGroup,
        &CStatADO::m_cmdInsertStatLocation,
        &CStatADO::m_cmdUpdateOrInsertStatSession,
        &CStatADO::m_cmdUpdateOrInsertStatSessionSupervisor,
        &CStatADO::m_cmdUpdateOrInsertStatSessionAPI,
        &CStatADO::m_cmdInsertStatGroupMembership,
        &CStatADO::m_cmdUpdateStatInterview,
        &CStatADO::m_cmdInsertStatInterviewSession,
        &CStatADO::m_cmdInsertStatKeyIn,
        &CStatADO::m_cmdInsertStatInboundGroup,
        &CStatADO::m_cmdInsertStatProject,
        &CStatADO::m_cmdInsertStatExternalNumber,
        &CStatADO::m_cmdInsertStatPause,
        &CStatADO::m_cmdInsertStatRoutePath,
        &CStatADO::m_cmdInsertStatWebInterviewEvent,
        &CStatADO::m_cmdUpdateOrInsertStatWebInterviewSession,
        &CStatADO::m_cmdUpdateOrInsertStatWebInterview,
        &CStatADO::m_cmdUpdateOrInsertStatWebInterview_Email,
        &CStatADO::m_cmdInsertStatTransfer,
        &CStatADO::m_cmdInsertStatTransferMC,
        &CStatADO::m_cmdUpdateStatTransferExternalSpeakingTime,
        &CStatADO::m_cmdInsertStatPredictive,
        &CStatADO::m_cmdSelectStatPredictive,
        &CStatADO::m_cmdInsertStatSeeIn,
        &CStatADO::m_cmdInsertStatListenIn,
        &CStatADO::m_cmdDeleteStatRecording,
        &CStatADO::m_cmdUpdateStatRecording,
        &CStatADO::m_cmdUpdateOrInsertStatRecording,
        &CStatADO::m_cmdUpdateOrInsertStatAlarm,
        &CStatADO::m_cmdInsertOrUpdateAnnotation,
        &CStatADO::m_cmdInsertOrUpdateJobInstance,
        &CStatADO::m_cmdInsertSupervisorAction,
        &CStatADO::m_cmdInsertStatAppointment,
        &CStatADO::m_cmdInsertSurveyFeedback,
        &CStatADO::m_cmdInsertRTPStreamRequestResult,
        &CStatADO::m_cmdUpdateOrInsertStatRecordingProcessingStatus,
    };
    return s_commands;
}

bool CStatADO::PrepareCommands(const CDbDialect& dialect)
{
    const int nDialect = static_cast<int>(dialect.GetKind());
    // The usual case after a reconnection. It also skips the timeouts below, so a changed setting
    // reaches commands already built through SetCommandTimeouts.
    if (m_bCommandsPrepared && m_nCommandsDialect == nDialect) return true;
    // Lowered before the loop and raised after the last step: if preparing one command throws, the
    // partly built set does not pass as ready and the next attempt starts over.
    m_bCommandsPrepared = false;
    const std::span<const CStatProcedureDef> defs = GetStatProcedureDefs();
    ASSERT(defs.size() == CommandMembers().size());
    for (size_t i = 0; i < defs.size(); ++i) statprocedures::PrepareCommand(this->*CommandMembers()[i], defs[i], dialect);
    SetCommandTimeouts(CSettings::GetInt(GS_STATISTICS_COMMAND_TIMEOUT));
    m_nCommandsDialect = nDialect;
    m_bCommandsPrepared = true;
    return true;
}

void CStatADO::SetCommandTimeouts(int nSeconds)
{
    for (CommandMember pCommand : CommandMembers()) (this->*pCommand).SetCommandTimeout(nSeconds);
}

LONG CStatADO::ExecuteProcedure(CADOCommand& command)
{
    const std::span<const CommandMember> members = CommandMembers();
    // The search compares addresses, not contents, so the command must be one of this object's own
    // members; a copy of one would match no entry.
    size_t nProcedure = 0;
    while (nProcedure < members.size() && &(this->*members[nProcedure]) != &command) ++nProcedure;
    ASSERT(nProcedure < members.size());
    // Wraps the shared connection for this run; the caller must have opened it with
    // OpenDatabaseNow.
    CADOConnection connection(m_pConnection);
    return statprocedures::Execute(command, GetStatProcedureDefs()[nProcedure], connection,
                                   CTimeTools::GetCurrentUTCOffsetLocal_system() * 60);
}

void CStatADO::LogFailureAndClose(const char16_t* pszOperation, const _com_error& e)
{
    // Recorded before the close, so that a caller who gets false can still read the database's
    // error.
    SetLastError(e.Error(), e.Description());
    LogErrorId(IDS_LIST_STATEMENT_ERROR, CString(pszOperation), e.Source(), e.Description());
    CloseDatabaseAndAllTablesNow();
}

void CStatADO::LogUnknownFailureAndClose(const char16_t* pszOperation)
{
    // The exception carries no code or text that could be read here. E_FAIL with an empty text
    // replaces the last error, so that an earlier failure is not taken for this one.
    SetLastError(E_FAIL, CString());
    LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(pszOperation));
    CloseDatabaseAndAllTablesNow();
}

CDbConnection* CStatADO::GetSchemaConnection()
{
    // The pointer is borrowed from m_pConnection. It must not be kept across a call that can close
    // the connection, as a failed operation does.
    return OpenDatabaseNow() ? &m_pConnection->GetDbConnection() : nullptr;
}

namespace {

// The schema version this program creates, and a four-part version as comparable numbers.
constexpr const char16_t* STAT_SCHEMA_VERSION = u"5.6.1.0";

std::vector<long> StatVersionParts(const CString& strVersion)
{
    std::vector<long> parts;
    const std::string strText = strVersion.ToUtf8();
    const char* p = strText.c_str();
    while (*p) {
        char* pEnd = nullptr;
        parts.push_back(std::strtol(p, &pEnd, 10));
        // Where no digits are found strtol does not advance, and the loop would never end. The 0
        // just added stands for that part: "5.x" gives 5, 0, 0, 0.
        if (pEnd == p) break;
        p = *pEnd == '.' ? pEnd + 1 : pEnd;
    }
    // Missing parts count as 0 and parts after the fourth are dropped, so both sides have the same
    // length. An empty text becomes four zeros, older than the program's version.
    parts.resize(4, 0);
    return parts;
}

} // namespace

bool CStatADO::VerifyDatabase()
{
    CDbConnection* pConn = GetSchemaConnection();
    if (!pConn) return false;
    try {
        const CDbDialect& dialect = pConn->GetDialect();
        const CDbValue value = pConn->QueryValue(CString(u"SELECT ") + dialect.QuoteIdentifier(u"DBVersion") + u" FROM " +
                                                 dialect.QuoteIdentifier(u"Statistic_Version") + u" WHERE " +
                                                 dialect.QuoteIdentifier(u"DataId") + u" = 1");
        if (value.IsNull()) return false;
        return StatVersionParts(CString(value.AsText())) >= StatVersionParts(STAT_SCHEMA_VERSION);
    } catch (const CDBException&) {
        // No version table yet: the script creates it.
        return false;
    }
}

int CStatADO::RunStoredProcedure(const CString& strStatement)
{
    // 0 is the answer for a missing connection, a missing value and a failure alike, so the result
    // alone does not tell them from a procedure that returned 0.
    if (!OpenDatabaseNow()) return 0;
    CDbValue value;
    try {
        if (!statprocedures::QueryFirstValue(m_pConnection->GetDbConnection(), strStatement, value)) return 0;
    } catch (const CDBException& e) {
        // The database layer's exception is rewrapped as a _com_error, so that both kinds are
        // recorded, logged and followed by a close in the same way.
        LogFailureAndClose(ADO_RUN_STORED_PROCEDURE, _com_error(HResultOfDbError(e), e.m_strOrigin, e.m_strError));
        return 0;
    } catch (const _com_error& e) {
        LogFailureAndClose(ADO_RUN_STORED_PROCEDURE, e);
        return 0;
    } catch (...) {
        LogUnknownFailureAndClose(ADO_RUN_STORED_PROCEDURE);
        return 0;
    }
    switch (value.GetType()) {
    case DbType::Int: {
        // The value is checked in 64 bits before it is narrowed: 2147483648 gives 0 instead of a
        // wrapped negative number.
        const int64_t n = value.AsInt64();
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
    }
    case DbType::Double: {
        // The fraction is cut before the range check, so 2147483647.5 becomes 2147483647 and is
        // accepted; -7.9 becomes -7.
        const double d = std::trunc(value.AsDouble());
        return AdoFitsInt(d) ? static_cast<int>(d) : 0;
    }
    default: return 0;
    }
}

void CStatADO::ExecuteSQL(const CString& strBatch, const CString& strName)
{
    try {
        // Without a connection the batch fails like any other: logged under its name.
        if (!OpenDatabaseNow()) throw _com_error(GetLastHResult(), CString(ADO_OPEN), GetLastErrorText());
        m_pConnection->GetDbConnection().ExecuteScript(strBatch);
    } catch (const CDBException& e) {
        SetLastError(HResultOfDbError(e), e.m_strError);
        LogErrorId(IDS_LIST_STATEMENT_ERROR, strName, e.m_strOrigin, e.m_strError);
    } catch (const _com_error& e) {
        SetLastError(e.Error(), e.Description());
        LogErrorId(IDS_LIST_STATEMENT_ERROR, strName, e.Source(), e.Description());
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, strName);
    }
}
