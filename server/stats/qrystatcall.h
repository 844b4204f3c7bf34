// CQryStatCall: the binding of [Statistic_Call], one row per call and direction; a call's row is replaced, never
// edited.
#pragma once

#include "server/stats/statbinding.h"

// Holds one call row in memory: the filter picks the row, and callers read or fill the public
// members directly. Numbers start at 0 and flags at FALSE, so a value that was not set cannot be
// told from a real 0.
class CQryStatCall : public CStatDualBinding {
public:
    explicit CQryStatCall(CDatabase* pDatabase);

    // "[CallID] = %d AND [Inbound] = %d"; -1 matches no row.
    BOOL FilterByCallIDAndInbound(LONG callId, bool inbound);

    // Call id and direction together are what FilterByCallIDAndInbound looks for; the id alone can
    // stand for two rows.
    LONG m_CallID = 0;
    BOOL m_Inbound = FALSE;
    CString m_DID;
    CString m_CLI;
    LONG m_Total_Queue_Time = 0;
    LONG m_Total_Scenario_Time = 0;
    LONG m_Total_Speaking_Time = 0;
    int m_CallType = 0;
    LONG m_Total_Time = 0;
    // A double, so it can hold fractions, whereas CQryStatNumber keeps its column of the same name
    // in a LONG.
    double m_AOC_pulses = 0;
    // A default COleDateTime would be a valid time in 1899, so the start comes from StatNullDate()
    // instead.
    COleDateTime m_Start_Time = StatNullDate();
    LONG m_Total_Ringing_Time = 0;
    LONG m_Total_Processing_Time = 0;
    LONG m_Total_Clerical_Time = 0;
    LONG m_Total_On_Hold_Time = 0;
    LONG m_Total_Call_Time = 0;
    LONG m_NumberOfDiversionsOnBusy = 0;
    LONG m_NumberOfDiversionsOnNoAnswer = 0;
    LONG m_NumberOfDiversionsOnAgentPaused = 0;
    BOOL m_MaxOverflowsReached = FALSE;
    LONG m_NumberOfOverFlowsNoMember = 0;
    LONG m_NumberOfOverflowsQueueFull = 0;
    LONG m_NumberOfOverflowsNoQualifiedMember = 0;
    LONG m_NumberOfTransfers = 0;
    LONG m_FirstRoutePathID = 0;
    LONG m_DisconnectCause = 0;
    LONG m_TaskID = 0;
    LONG m_TaskResult = 0;
    LONG m_TaskSubResult = 0;
    LONG m_InboundNumberId = 0;
    LONG m_BlackListId = 0;
    BOOL m_MaxIncomingCallsForDIDReached = FALSE;
    CString m_Tag;
    LONG m_TelephonyChannel = 0;
    LONG m_ListID = 0;
    LONG m_DialingMode = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
