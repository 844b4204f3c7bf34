// What the main thread's dialling hands on to the call flow: the dial result, the call-statistics event
// of a call the server completes itself, the acknowledgement step, the agent's status and the return of
// an unused contact to its list.
#pragma once

#include "platform/oledatetime.h"
#include "platform/types.h"

class CContact;
class IAgentRuntime;

// One call-statistics event as the telephony server would report it.
struct CCallStatRecord {
    static constexpr SHORT KIND_DIAL = 4;
    static constexpr SHORT KIND_CALL_STARTED = 16;
    static constexpr SHORT STATE_DIALLING = 16;
    static constexpr SHORT STATE_AWAITING_ACK = 40;

    SHORT nKind = 0;
    LONG nCallId = 0;
    COleDateTime odtTimeUtc;
    LONG nLocationId = 0;
    LONG nUtcOffset = 0;
    LONG nAgentId = -1;
    LONG nSessionId = -1;
    LONG nLoggedOnLocationId = -1;
    LONG nOutboundGroupId = -1;
    LONG nTaskId = -1;
    LONG nListId = -1;
    SHORT nCallState = 0;
    SHORT nResult = 0;
    SHORT nSubResult = 0;

    // The agent, with its location, session and logged-on location from its run-time state (none: the
    // defaults stay).
    void SetAgent(LONG nAgent, const IAgentRuntime* pAgents);
};

class ICallFlow {
public:
    virtual ~ICallFlow() = default;
    // The telephony server's answer to a dial, or the server's own with result 0 (dial succeeded).
    virtual void OnResultDial(LONG nCallId, LONG nVocatraCallId, LONG nAgentId, LONG nResult) = 0;
    virtual void OnCallStat(const CCallStatRecord& record) = 0;
    virtual void ChangeAgentStatus(LONG nAgentId, LONG nStatus) = 0;
    // Gives the contact back to its list, which may hand it out again.
    virtual void ReleaseContactInList(CContact& contact) = 0;
};

namespace callflow {

// The application's own call flow, installed at start-up.
ICallFlow& GetApplicationCallFlow();

}  // namespace callflow
