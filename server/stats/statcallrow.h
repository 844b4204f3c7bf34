// The values of a call's row in [Statistic_Call] as the live call record gives them at the end of the
// call: durations in whole seconds at the end time, the call id as held (the store writes its absolute
// value). The stores read a call only through it, so that they need not know the live call record.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CKvCall;

struct CStatCallRow {
    LONG m_nCallId = 0;
    bool m_bInbound = false;
    CString m_strDID;
    CString m_strCLI;
    LONG m_nQueueTime = 0;
    LONG m_nScenarioTime = 0;
    LONG m_nSpeakingTime = 0;
    SHORT m_nCallType = 0;
    LONG m_nTotalTime = 0;
    LONG m_nAOCPulses = 0;
    LONG m_nRingingTime = 0;
    LONG m_nProcessingTime = 0;
    LONG m_nClericalTime = 0;
    LONG m_nOnHoldTime = 0;
    LONG m_nCallTime = 0;
    LONG m_nDiversionsOnBusy = 0;
    LONG m_nDiversionsOnNoAnswer = 0;
    LONG m_nDiversionsOnAgentPaused = 0;
    bool m_bMaxOverflowsReached = false;
    LONG m_nOverflowsNoMember = 0;
    LONG m_nOverflowsQueueFull = 0;
    LONG m_nOverflowsNoQualifiedMember = 0;
    LONG m_nFirstRoutePathId = 0;
    LONG m_nDisconnectCause = 0;
    LONG m_nTaskId = 0;
    SHORT m_nTaskResult = 0;
    SHORT m_nTaskSubResult = 0;
    LONG m_nInboundNumberId = 0;
    COleDateTime m_odtStartUTC;
    LONG m_nBlackListId = 0;
    bool m_bMaxIncomingCallsReached = false;
    CString m_strTag;
    LONG m_nTelephonyChannel = 0;
    LONG m_nListId = 0;
    LONG m_nDialingMode = 0;
    // The extra call information as XML; empty when the call has none.
    CString m_strExtraData;
};

// Served by the live call record (server/telephony/kvcallstatrow.cpp).
CStatCallRow MakeStatCallRow(const CKvCall& call, const COleDateTime& odtEnd);
