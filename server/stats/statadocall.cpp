// The end of a call in the statistics database: its [Statistic_Call] row, its agents' [Statistic_Agent]
// rows, and the lookup of the call's server-based recording.
#include <cstdlib>
#include <memory>
#include <string>

#include "db/ado/ado.h"
#include "db/ado/adoconnection.h"
#include "db/dialect.h"
#include "server/base/qelmessages.h"
#include "server/stats/statado.h"
#include "server/stats/statagentrow.h"
#include "server/stats/statcallrow.h"

namespace {

// Each name marks its operation in the log. An error thrown by the rewrite is logged under the
// update's name even when SaveCallStat began it; a refused insert that finds no row to rewrite
// keeps the insert's name.
constexpr const char16_t* ADO_SAVE_CALL_STAT = u"CStatADO::SaveCallStat";
constexpr const char16_t* ADO_SAVE_CALL_STAT_UPDATE = u"CStatADO::SaveCallStatWithUpdate";
constexpr const char16_t* ADO_SAVE_AGENT_STAT = u"CStatADO::SaveAgentStat";
constexpr const char16_t* ADO_FIND_RECORDED_CONVERSATION = u"CStatADO::GetVocatraServerBasedRecordedConversationIdForCallId";

// Live calls can carry negative ids; their rows always hold the positive one.
LONG StatCallRowId(LONG nCallId)
{
    // -4711 becomes 4711 and 0 stays 0. The insert, the rewrite and the agent rows all take their
    // id through here, so the rows of one call agree on it whatever its sign.
    return static_cast<LONG>(std::llabs(static_cast<long long>(nCallId)));
}

}  // namespace

// The insert and the update share this binding, so both procedures must take the same 37
// parameters in the same order. The caller must have connected first, since that step also builds
// the commands.
LONG CStatADO::ExecuteCallCommand(CADOCommand& command, const CKvCall& call, const COleDateTime& odtRef)
{
    const CStatCallRow row = MakeStatCallRow(call, odtRef);
    // Parameters are addressed by position from 0. Adding, removing or moving a line shifts all
    // that follow, so the procedure definitions must change with it.
    SHORT n = 0;
    // The id and the direction together identify the call's row; the rewrite finds it by them.
    command.SetParameterLong(n++, StatCallRowId(row.m_nCallId));
    command.SetParameterLong(n++, row.m_bInbound ? 1 : 0);
    command.SetParameterString(n++, row.m_strDID);
    command.SetParameterString(n++, row.m_strCLI);
    command.SetParameterLong(n++, row.m_nQueueTime);
    command.SetParameterLong(n++, row.m_nScenarioTime);
    command.SetParameterLong(n++, row.m_nSpeakingTime);
    command.SetParameterShort(n++, row.m_nCallType);
    command.SetParameterLong(n++, row.m_nTotalTime);
    command.SetParameterLong(n++, row.m_nAOCPulses);
    command.SetParameterLong(n++, row.m_nRingingTime);
    command.SetParameterLong(n++, row.m_nProcessingTime);
    command.SetParameterLong(n++, row.m_nClericalTime);
    command.SetParameterLong(n++, row.m_nOnHoldTime);
    command.SetParameterLong(n++, row.m_nCallTime);
    command.SetParameterLong(n++, row.m_nDiversionsOnBusy);
    command.SetParameterLong(n++, row.m_nDiversionsOnNoAnswer);
    command.SetParameterLong(n++, row.m_nDiversionsOnAgentPaused);
    command.SetParameterBool(n++, row.m_bMaxOverflowsReached);
    command.SetParameterLong(n++, row.m_nOverflowsNoMember);
    command.SetParameterLong(n++, row.m_nOverflowsQueueFull);
    command.SetParameterLong(n++, row.m_nOverflowsNoQualifiedMember);
    command.SetParameterLong(n++, 0);  // transfers are counted in their own rows
    command.SetParameterLong(n++, row.m_nFirstRoutePathId);
    command.SetParameterLong(n++, row.m_nDisconnectCause);
    command.SetParameterLong(n++, row.m_nTaskId);
    command.SetParameterShort(n++, row.m_nTaskResult);
    command.SetParameterShort(n++, row.m_nTaskSubResult);
    command.SetParameterLong(n++, row.m_nInboundNumberId);
    command.SetParameterDateTime(n++, row.m_odtStartUTC);
    command.SetParameterLong(n++, row.m_nBlackListId);
    command.SetParameterBool(n++, row.m_bMaxIncomingCallsReached);
    command.SetParameterString(n++, row.m_strTag);
    command.SetParameterLong(n++, row.m_nTelephonyChannel);
    command.SetParameterLong(n++, row.m_nListId);
    command.SetParameterLong(n++, row.m_nDialingMode);
    // Empty extra data is stored as NULL, while the other texts are passed as they are, even when
    // empty. Both branches advance n, which keeps the count right for a parameter added later.
    if (row.m_strExtraData.IsEmpty())
        command.SetParameterNull(n++);
    else
        command.SetParameterString(n++, row.m_strExtraData);
    // The number of changed rows matters to UpdateCallRow, which tells a rewrite from a miss by
    // it; SaveCallStat ignores it.
    return ExecuteProcedure(command);
}

bool CStatADO::SaveCallStat(CKvCall& call, const COleDateTime& odtRef)
{
    if (!OpenDatabaseNow()) return false;
    try {
        ExecuteCallCommand(m_cmdInsertStatCall, call, odtRef);
        return true;
    } catch (const _com_error& e) {
        // The call and direction have their row already: it takes the new values.
        if (e.Error() == DB_E_INTEGRITYVIOLATION || e.Error() == DB_E_ERRORSINCOMMAND) return UpdateCallRow(call, odtRef, &e);
        // Other errors end here and cost the connection. The two codes above go on to the rewrite
        // over the same open connection; the address of e stays valid there because this handler
        // is still running.
        LogFailureAndClose(ADO_SAVE_CALL_STAT, e);
    } catch (...) {
        LogUnknownFailureAndClose(ADO_SAVE_CALL_STAT);
    }
    return false;
}

bool CStatADO::SaveCallStatWithUpdate(const CKvCall& call, const COleDateTime& odtRef)
{
    if (!OpenDatabaseNow()) return false;
    // Without an insert error, a rewrite that finds no row counts as success.
    return UpdateCallRow(call, odtRef, nullptr);
}

bool CStatADO::UpdateCallRow(const CKvCall& call, const COleDateTime& odtRef, const _com_error* pInsertError)
{
    try {
        // This runs in its own try block because SaveCallStat calls it from inside a catch
        // handler, whose neighbouring handlers would not catch an exception thrown here.
        const LONG nRows = ExecuteCallCommand(m_cmdUpdateStatCall, call, odtRef);
        // One changed row is success on either path. With 0 rows the path decides: a direct update
        // returns true, while after a refused insert the code goes on to report that insert's
        // error.
        if (nRows != 0 || !pInsertError) return true;
        // The insert was refused for another reason than an existing row (a NOT NULL or CHECK violation
        // shares its class): the row is lost, and the insert's error says why.
        LogFailureAndClose(ADO_SAVE_CALL_STAT, *pInsertError);
    } catch (const _com_error& e) {
        LogFailureAndClose(ADO_SAVE_CALL_STAT_UPDATE, e);
    } catch (...) {
        LogUnknownFailureAndClose(ADO_SAVE_CALL_STAT_UPDATE);
    }
    return false;
}

// There is no rewrite for agent rows: an insert refused because of an existing row is a failure
// like any other, and it closes the connection.
bool CStatADO::SaveAgentStat(CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtRef)
{
    if (!OpenDatabaseNow()) return false;
    try {
        // The row is built inside the try block, so an exception thrown while deriving its values
        // is also logged and answered with false.
        const CStatAgentRow row = MakeStatAgentRow(agent, call, odtRef);
        CADOCommand& command = m_cmdInsertStatAgent;
        // The 22 values are bound by position, 0 to 21, in the order of the agent procedure's
        // parameters. The direction is bound as a bool here, but as the number 1 or 0 for the call
        // row.
        SHORT n = 0;
        command.SetParameterLong(n++, StatCallRowId(row.m_nCallId));
        command.SetParameterBool(n++, row.m_bInbound);
        command.SetParameterLong(n++, row.m_nDialingMode);
        command.SetParameterLong(n++, row.m_nAgentId);
        command.SetParameterBool(n++, row.m_bAgentDisconnected);
        command.SetParameterDateTime(n++, row.m_odtStartUTC);
        command.SetParameterLong(n++, row.m_nUTCOffsetAgent);
        command.SetParameterLong(n++, row.m_nUTCOffsetRespondent);
        command.SetParameterLong(n++, row.m_nRingingTime);
        command.SetParameterLong(n++, row.m_nSpeakingTime);
        command.SetParameterLong(n++, row.m_nOnHoldTime);
        command.SetParameterLong(n++, row.m_nClericalTime);
        command.SetParameterLong(n++, row.m_nProcessingTime);
        command.SetParameterLong(n++, row.m_nTaskId);
        command.SetParameterShort(n++, row.m_nTaskResult);
        command.SetParameterShort(n++, row.m_nTaskSubResult);
        command.SetParameterLong(n++, row.m_nListId);
        command.SetParameterBool(n++, row.m_bDiversionOnBusy);
        command.SetParameterBool(n++, row.m_bDiversionOnNoAnswer);
        command.SetParameterBool(n++, row.m_bDiversionOnAgentPaused);
        command.SetParameterBool(n++, row.m_bOverflowNoMember);
        command.SetParameterLong(n++, row.m_nSessionIdAgent);
        // The row count is not looked at; an insert that does not throw counts as saved.
        ExecuteProcedure(command);
        return true;
    } catch (const _com_error& e) {
        LogFailureAndClose(ADO_SAVE_AGENT_STAT, e);
    } catch (...) {
        LogUnknownFailureAndClose(ADO_SAVE_AGENT_STAT);
    }
    return false;
}

bool CStatADO::GetVocatraServerBasedRecordedConversationIdForCallId(LONG nCallId, LONG& nConversationId)
{
    // The connection is tried first, so even an id of 0 or below can open the database before it
    // is turned away. Negative ids are refused here, not made positive as they are for the rows.
    if (!OpenDatabaseNow() || nCallId <= 0) return false;
    try {
        const CDbDialect& dialect = m_pConnection->GetDbConnection().GetDialect();
        // Only the server's own recordings (source 0); the id is a number, so the text is fixed by it.
        const CString strQuery = CString(u"SELECT ") + dialect.QuoteIdentifier(u"ConversationID") + u" FROM " +
                                 dialect.QuoteIdentifier(u"Statistic_RecordedConversations") + u" WHERE " +
                                 dialect.QuoteIdentifier(u"CallID") + u"=" + CString::FromUtf8(std::to_string(nCallId)) +
                                 u" AND " + dialect.QuoteIdentifier(u"RecordingSource") + u"=0 LIMIT 1";
        CADOConnection connection(m_pConnection);
        const std::shared_ptr<ado::Recordset> pRs = connection.OpenRecordset(strQuery, ado::adOpenForwardOnly, ado::adLockReadOnly);
        // With -1 preset by the caller, no row leaves -1, a row with a null id gives 0, and a row
        // with 812 gives 812. All three return true, so the caller must set the variable
        // beforehand to recognise a call without a recording.
        if (!pRs->IsEOF()) {
            // The value is held by reference, so it is read before the recordset is closed below.
            const CDbValue& value = pRs->GetField(0).GetValue();
            nConversationId = value.IsNull() ? 0 : static_cast<LONG>(value.AsInt64());
        }
        pRs->Close();
        return true;
    } catch (const _com_error& e) {
        LogFailureAndClose(ADO_FIND_RECORDED_CONVERSATION, e);
    } catch (...) {
        LogUnknownFailureAndClose(ADO_FIND_RECORDED_CONVERSATION);
    }
    return false;
}
