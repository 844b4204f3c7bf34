// The application's handler of call statistics: each event reaches the live call record of its call,
// which the call's first event makes, and a record whose call has ended goes to the statistics writer.
// Events arrive on the telephony link's thread; removals by hand come from other threads.
#pragma once

#include <atomic>

#include "platform/types.h"
#include "server/telephony/callstat.h"

class CLiveCallStatHandler : public ICallStatHandler {
public:
    // 0 at once for call id 0, else the record's result.
    SHORT OnCallStat(LONG nCallId, LONG nOtherCallId, SHORT nCallType, bool bInbound, SHORT nEvent, const CString& strCLI,
                     const CString& strDID, const COleDateTime& odtTime, LONG nUTCOffsetAgent, LONG nUTCOffsetRespondent,
                     LONG nInboundGroupId, LONG nAgentId, const CString& strExternalNumber, LONG nProjectId,
                     LONG nLocationId, SHORT nDisconnectCause, SHORT nTaskResult, SHORT nTaskSubResult,
                     SHORT nAOCPulses, LONG nRouteId, LONG nInboundNumberId, LONG nBlackListId,
                     bool bMaxIncomingCallsReached, const CString& strTag, LONG nTaskId, SHORT nTelephonyChannel,
                     LONG nListId, SHORT nDialingMode, LONG nOutboundGroupId, LONG nSessionIdAgent,
                     const CExtraCallInfo& mapExtraCallInfo) override;
    // Takes the live call of the key out of the map and hands it to the statistics writer, which frees it
    // behind the messages queued before; without a writer it is freed here. bNormalEnd false: removed by
    // hand.
    void RemoveLiveCall(LONG nKey, bool bNormalEnd);

private:
    // General setting 23, read at the first event.
    std::atomic<LONG> m_nSlowThreshold{-1};
};

// The process's handler.
CLiveCallStatHandler& GetLiveCallStatHandler();
