#include "server/stats/statado.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "db/ado/ado.h"
#include "db/connectstring.h"
#include "db/dberror.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/base/qelmessages.h"
#include "server/stats/statprocedures.h"
#include "server/stats/statcallrow.h"
#include "tevcmn/timetools.h"

namespace {

constexpr const char16_t* ADO_OPEN = u"CStatADO::OpenDatabaseNow";
constexpr const char16_t* ADO_CLOSE = u"CStatADO::CloseDatabaseAndAllTablesNow";
constexpr const char16_t* ADO_DESTRUCTOR = u"CStatADO::~CStatADO";
constexpr const char16_t* ADO_RUN_STORED_PROCEDURE = u"CStatADO::RunStoredProcedure";
constexpr const char16_t* ADO_SAVE_CALL_STAT = u"CStatADO::SaveCallStat";
constexpr const char16_t* ADO_SAVE_CALL_STAT_UPDATE = u"CStatADO::SaveCallStatWithUpdate";

bool AdoFitsInt(double d)
{
    return d >= static_cast<double>(std::numeric_limits<int>::min()) && d <= static_cast<double>(std::numeric_limits<int>::max());
}

// The columns of a call's row in the order the values are built; the key pair comes first.
struct CAdoCallColumn {
    const char16_t* m_pszColumn;
    ado::DataTypeEnum m_eType;
};
constexpr CAdoCallColumn ADO_CALL_COLUMNS[] = {
    {u"CallID", ado::adInteger},
    {u"Inbound", ado::adInteger},
    {u"DID", ado::adLongVarWChar},
    {u"CLI", ado::adLongVarWChar},
    {u"Total_Queue_Time", ado::adInteger},
    {u"Total_Scenario_Time", ado::adInteger},
    {u"Total_Speaking_Time", ado::adInteger},
    {u"CallType", ado::adInteger},
    {u"Total_Time", ado::adInteger},
    {u"AOC_pulses", ado::adInteger},
    {u"Total_Ringing_Time", ado::adInteger},
    {u"Total_Processing_Time", ado::adInteger},
    {u"Total_Clerical_Time", ado::adInteger},
    {u"Total_On_Hold_Time", ado::adInteger},
    {u"Total_Call_Time", ado::adInteger},
    {u"NumberOfDiversionsOnBusy", ado::adInteger},
    {u"NumberOfDiversionsOnNoAnswer", ado::adInteger},
    {u"NumberOfDiversionsOnAgentPaused", ado::adInteger},
    {u"MaxOverflowsReached", ado::adInteger},
    {u"NumberOfOverFlowsNoMember", ado::adInteger},
    {u"NumberOfOverflowsQueueFull", ado::adInteger},
    {u"NumberOfOverflowsNoQualifiedMember", ado::adInteger},
    {u"NumberOfTransfers", ado::adInteger},
    {u"FirstRoutePathID", ado::adInteger},
    {u"DisconnectCause", ado::adInteger},
    {u"TaskID", ado::adInteger},
    {u"TaskResult", ado::adInteger},
    {u"TaskSubResult", ado::adInteger},
    {u"InboundNumberId", ado::adInteger},
    {u"StartTimeUTC", ado::adDate},
    {u"BlackListId", ado::adInteger},
    {u"MaxIncomingCallsForDIDReached", ado::adInteger},
    {u"Tag", ado::adLongVarWChar},
    {u"TelephonyChannel", ado::adInteger},
    {u"ListID", ado::adInteger},
    {u"DialingMode", ado::adInteger},
    {u"ExtraData", ado::adLongVarWChar},
    {u"Start_Time", ado::adDate},
};
constexpr size_t ADO_CALL_KEY_COLUMNS = 2;

// A start time that is no valid date, or the zero date, is no start time.
CDbValue AdoStartTime(const COleDateTime& odt, LONG nOffsetSeconds)
{
    if (odt.GetStatus() != COleDateTime::valid || odt.m_dt == 0.0) return CDbValue();
    return CDbValue(CDbDateTime{odt.m_dt + static_cast<double>(nOffsetSeconds) / 86400.0, false});
}

CDbValue AdoFlag(bool b) { return CDbValue(static_cast<int32_t>(b ? 1 : 0)); }

// The values of the call's row in the order of ADO_CALL_COLUMNS.
std::vector<CDbValue> AdoCallValues(const CStatCallRow& row, LONG nUTCOffsetSeconds)
{
    auto n = [](LONG v) { return CDbValue(static_cast<int32_t>(v)); };
    auto text = [](const CString& str) { return CDbValue(std::u16string(str.view())); };
    return {
        CDbValue(static_cast<int64_t>(std::llabs(static_cast<long long>(row.m_nCallId)))),
        AdoFlag(row.m_bInbound),
        text(row.m_strDID),
        text(row.m_strCLI),
        n(row.m_nQueueTime),
        n(row.m_nScenarioTime),
        n(row.m_nSpeakingTime),
        n(row.m_nCallType),
        n(row.m_nTotalTime),
        n(row.m_nAOCPulses),
        n(row.m_nRingingTime),
        n(row.m_nProcessingTime),
        n(row.m_nClericalTime),
        n(row.m_nOnHoldTime),
        n(row.m_nCallTime),
        n(row.m_nDiversionsOnBusy),
        n(row.m_nDiversionsOnNoAnswer),
        n(row.m_nDiversionsOnAgentPaused),
        AdoFlag(row.m_bMaxOverflowsReached),
        n(row.m_nOverflowsNoMember),
        n(row.m_nOverflowsQueueFull),
        n(row.m_nOverflowsNoQualifiedMember),
        n(0),  // transfers are counted in their own rows
        n(row.m_nFirstRoutePathId),
        n(row.m_nDisconnectCause),
        n(row.m_nTaskId),
        n(row.m_nTaskResult),
        n(row.m_nTaskSubResult),
        n(row.m_nInboundNumberId),
        AdoStartTime(row.m_odtStartUTC, 0),
        n(row.m_nBlackListId),
        AdoFlag(row.m_bMaxIncomingCallsReached),
        text(row.m_strTag),
        n(row.m_nTelephonyChannel),
        n(row.m_nListId),
        n(row.m_nDialingMode),
        row.m_strExtraData.IsEmpty() ? CDbValue() : text(row.m_strExtraData),
        AdoStartTime(row.m_odtStartUTC, nUTCOffsetSeconds),
    };
}

}  // namespace

// The store's prepared commands, built once for the dialect of the first connection.
struct CStatADO::CCommands {
    ado::Command m_cmdInsertStatCall;
    ado::Command m_cmdUpdateStatCall;
    // Positions in the call values, in the order of the update's markers.
    std::vector<size_t> m_updateOrder;
};

CStatADO::CStatADO(bool bUseConnectionStringReports) : m_bUseConnectionStringReports(bUseConnectionStringReports) {}

CStatADO::~CStatADO()
{
    try {
        if (m_pConnection && m_pConnection->GetState() == ado::adStateOpen) m_pConnection->Close();
    } catch (const _com_error& e) {
        LogErrorId(IDS_LIST_STATEMENT_ERROR, CString(ADO_DESTRUCTOR), e.Source(), e.Description());
    } catch (...) {
        LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(ADO_DESTRUCTOR));
    }
}

bool CStatADO::OpenDatabaseNow()
{
    if (m_pConnection && m_pConnection->GetState() == ado::adStateOpen) return true;
    const CString strConnect = GetConnectionString(m_bUseConnectionStringReports);
    if (strConnect.IsEmpty()) {
        const CString strError(u"no connection string for the statistics database");
        SetLastError(E_FAIL, strError);
        LogErrorId(IDS_STAT_OPEN_FAILED, CString(ADO_OPEN), strError);
        return false;
    }
    try {
        auto pConnection = std::make_shared<ado::Connection>();
        pConnection->PutConnectionTimeout(CSettings::GetInt(GS_STATISTICS_CONNECTION_TIMEOUT));
        pConnection->PutCommandTimeout(CSettings::GetInt(GS_STATISTICS_COMMAND_TIMEOUT));
        pConnection->Open(strConnect);
        m_pConnection = std::move(pConnection);
        m_nUTCOffsetSeconds = CTimeTools::GetCurrentUTCOffsetLocal_system() * 60;
        return true;
    } catch (const _com_error& e) {
        // A driver's text can quote the connection string: its password stays out of the log.
        const CString strError = MaskConnectStringPassword(e.Description().IsEmpty() ? e.ErrorMessage() : e.Description());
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
    std::shared_ptr<ado::Connection> pConnection = std::move(m_pConnection);
    try {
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
    m_pCommands.reset();
    return CloseDatabaseAndAllTablesNow();
}

void CStatADO::LogFailureAndClose(const char16_t* pszOperation, const _com_error& e)
{
    SetLastError(e.Error(), e.Description());
    LogErrorId(IDS_LIST_STATEMENT_ERROR, CString(pszOperation), e.Source(), e.Description());
    CloseDatabaseAndAllTablesNow();
}

void CStatADO::LogUnknownFailureAndClose(const char16_t* pszOperation)
{
    SetLastError(E_FAIL, CString());
    LogErrorId(IDS_UNKNOWN_ERROR_IN, CString(pszOperation));
    CloseDatabaseAndAllTablesNow();
}

CDbConnection* CStatADO::GetSchemaConnection()
{
    return OpenDatabaseNow() ? &m_pConnection->GetDbConnection() : nullptr;
}

int CStatADO::RunStoredProcedure(const CString& strStatement)
{
    if (!OpenDatabaseNow()) return 0;
    CDbValue value;
    try {
        if (!statprocedures::QueryFirstValue(m_pConnection->GetDbConnection(), strStatement, value)) return 0;
    } catch (const CDBException& e) {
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
        const int64_t n = value.AsInt64();
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
    }
    case DbType::Double: {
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

void CStatADO::ExecuteCallCommand(bool bUpdate, const CKvCall& call, const COleDateTime& odtRef)
{
    if (!m_pCommands) {
        const CDbDialect& dialect = m_pConnection->GetDbConnection().GetDialect();
        auto pCommands = std::make_unique<CCommands>();
        CString strColumns, strMarkers, strSet;
        for (size_t i = 0; i < std::size(ADO_CALL_COLUMNS); ++i) {
            const CString strColumn = dialect.QuoteIdentifier(CString(ADO_CALL_COLUMNS[i].m_pszColumn));
            strColumns += (i ? CString(u", ") : CString()) + strColumn;
            strMarkers += i ? u", ?" : u"?";
            pCommands->m_cmdInsertStatCall.AppendParameter(pCommands->m_cmdInsertStatCall.CreateParameter(
                CString(ADO_CALL_COLUMNS[i].m_pszColumn), ADO_CALL_COLUMNS[i].m_eType, ado::adParamInput, -1));
            if (i < ADO_CALL_KEY_COLUMNS) continue;
            strSet += (strSet.IsEmpty() ? CString() : CString(u", ")) + strColumn + u" = ?";
            pCommands->m_updateOrder.push_back(i);
        }
        const CString strTable = dialect.QuoteIdentifier(CString(u"Statistic_Call"));
        pCommands->m_cmdInsertStatCall.PutCommandText(CString(u"INSERT INTO ") + strTable + u" (" + strColumns + u") VALUES (" +
                                                     strMarkers + u")");
        for (size_t i = 0; i < ADO_CALL_KEY_COLUMNS; ++i) pCommands->m_updateOrder.push_back(i);
        pCommands->m_cmdUpdateStatCall.PutCommandText(CString(u"UPDATE ") + strTable + u" SET " + strSet + u" WHERE " +
                                                     dialect.QuoteIdentifier(CString(ADO_CALL_COLUMNS[0].m_pszColumn)) + u" = ? AND " +
                                                     dialect.QuoteIdentifier(CString(ADO_CALL_COLUMNS[1].m_pszColumn)) + u" = ?");
        for (size_t i : pCommands->m_updateOrder)
            pCommands->m_cmdUpdateStatCall.AppendParameter(pCommands->m_cmdUpdateStatCall.CreateParameter(
                CString(ADO_CALL_COLUMNS[i].m_pszColumn), ADO_CALL_COLUMNS[i].m_eType, ado::adParamInput, -1));
        pCommands->m_cmdInsertStatCall.PutPrepared(true);
        pCommands->m_cmdUpdateStatCall.PutPrepared(true);
        m_pCommands = std::move(pCommands);
    }
    const std::vector<CDbValue> values = AdoCallValues(MakeStatCallRow(call, odtRef), m_nUTCOffsetSeconds);
    ado::Command& command = bUpdate ? m_pCommands->m_cmdUpdateStatCall : m_pCommands->m_cmdInsertStatCall;
    for (size_t i = 0; i < values.size(); ++i)
        command.GetParameter(static_cast<LONG>(i)).PutValue(values[bUpdate ? m_pCommands->m_updateOrder[i] : i]);
    command.PutActiveConnection(m_pConnection);
    command.Execute(nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
}

bool CStatADO::SaveCallStat(CKvCall& call, const COleDateTime& odtRef)
{
    if (!OpenDatabaseNow()) return false;
    try {
        ExecuteCallCommand(false, call, odtRef);
        return true;
    } catch (const _com_error& e) {
        // The call and direction have their row already: it takes the new values.
        if (e.Error() == DB_E_INTEGRITYVIOLATION || e.Error() == DB_E_ERRORSINCOMMAND) return SaveCallStatWithUpdate(call, odtRef);
        LogFailureAndClose(ADO_SAVE_CALL_STAT, e);
    } catch (...) {
        LogUnknownFailureAndClose(ADO_SAVE_CALL_STAT);
    }
    return false;
}

bool CStatADO::SaveCallStatWithUpdate(const CKvCall& call, const COleDateTime& odtRef)
{
    if (!OpenDatabaseNow()) return false;
    try {
        ExecuteCallCommand(true, call, odtRef);
        return true;
    } catch (const _com_error& e) {
        LogFailureAndClose(ADO_SAVE_CALL_STAT_UPDATE, e);
    } catch (...) {
        LogUnknownFailureAndClose(ADO_SAVE_CALL_STAT_UPDATE);
    }
    return false;
}
