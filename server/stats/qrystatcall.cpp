/*
 * Maps the statistics row of a call to one object, from numbers and durations to diversions,
 * overflows and the task result. A row is addressed by call and direction together, because one
 * call can have a row for each direction. A new member needs its own entry in BindColumns, under
 * the exact column name, to be tied to the table.
 */
#include "server/stats/qrystatcall.h"

CQryStatCall::CQryStatCall(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_Call") {}

BOOL CQryStatCall::FilterByCallIDAndInbound(LONG callId, bool inbound)
{
    // The flag is written out as 1 or 0 for the comparison: call 42 inbound gives "[CallID] = 42
    // AND [Inbound] = 1", and outbound ends in 0. Without the direction, the filter could match
    // both rows of the call.
    return SetFilter(FormatFilter(u"[CallID] = %d AND [Inbound] = %d", callId, inbound ? 1 : 0));
}

void CQryStatCall::BindColumns(CStatExchange& x)
{
    x.Column(u"CallID", m_CallID);
    x.Column(u"Inbound", m_Inbound);
    x.Column(u"DID", m_DID);
    x.Column(u"CLI", m_CLI);
    x.Column(u"Total_Queue_Time", m_Total_Queue_Time);
    x.Column(u"Total_Scenario_Time", m_Total_Scenario_Time);
    x.Column(u"Total_Speaking_Time", m_Total_Speaking_Time);
    x.Column(u"CallType", m_CallType);
    x.Column(u"Total_Time", m_Total_Time);
    x.Column(u"AOC_pulses", m_AOC_pulses);
    x.Column(u"Start_Time", m_Start_Time);
    x.Column(u"Total_Ringing_Time", m_Total_Ringing_Time);
    x.Column(u"Total_Processing_Time", m_Total_Processing_Time);
    x.Column(u"Total_Clerical_Time", m_Total_Clerical_Time);
    x.Column(u"Total_On_Hold_Time", m_Total_On_Hold_Time);
    x.Column(u"Total_Call_Time", m_Total_Call_Time);
    x.Column(u"NumberOfDiversionsOnBusy", m_NumberOfDiversionsOnBusy);
    x.Column(u"NumberOfDiversionsOnNoAnswer", m_NumberOfDiversionsOnNoAnswer);
    x.Column(u"NumberOfDiversionsOnAgentPaused", m_NumberOfDiversionsOnAgentPaused);
    // A yes/no value bound to a BOOL, although its neighbours are counters.
    x.Column(u"MaxOverflowsReached", m_MaxOverflowsReached);
    // This name has a capital F in "OverFlows", unlike the two overflow columns below; filter or
    // report code that compares names by case must use it in this form.
    x.Column(u"NumberOfOverFlowsNoMember", m_NumberOfOverFlowsNoMember);
    x.Column(u"NumberOfOverflowsQueueFull", m_NumberOfOverflowsQueueFull);
    x.Column(u"NumberOfOverflowsNoQualifiedMember", m_NumberOfOverflowsNoQualifiedMember);
    x.Column(u"NumberOfTransfers", m_NumberOfTransfers);
    x.Column(u"FirstRoutePathID", m_FirstRoutePathID);
    x.Column(u"DisconnectCause", m_DisconnectCause);
    x.Column(u"TaskID", m_TaskID);
    x.Column(u"TaskResult", m_TaskResult);
    x.Column(u"TaskSubResult", m_TaskSubResult);
    x.Column(u"InboundNumberId", m_InboundNumberId);
    x.Column(u"BlackListId", m_BlackListId);
    x.Column(u"MaxIncomingCallsForDIDReached", m_MaxIncomingCallsForDIDReached);
    x.Column(u"Tag", m_Tag);
    x.Column(u"TelephonyChannel", m_TelephonyChannel);
    x.Column(u"ListID", m_ListID);
    x.Column(u"DialingMode", m_DialingMode);
}
