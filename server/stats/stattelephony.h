// What the telephony server's statistics events hand to the statistics writer: a call's task result
// (wParam the call id, lParam the result), a finished listen-in session (wParam a CStatListenInIds,
// lParam a CStatListenInTimes), an outbound group's predictive-dialling interval (wParam a
// CPredictiveStat) and a finished recording. The writer owns and deletes every
// heap payload it was handed.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"


// Stored in [Statistic_ListenIn]; SupervisorSessionId, ApiSessionId, ListenToAgentId and ListenToCallId
// of 0 or less are stored as no value.
struct CStatListenInIds {
    LONG CallId = 0;
    LONG SupervisorId = 0;
    LONG SupervisorSessionId = 0;
    LONG ListenToAgentId = 0;
    LONG ListenToCallId = 0;
    LONG ApiSessionId = 0;
    LONG AgentSessionId = 0;
};

struct CStatListenInTimes {
    // UTC; null when the telephony server's time could not be read.
    COleDateTime StartTime;
    COleDateTime EndTime;
    LONGLONG UtcOffsetSupervisor = 0;
    LONGLONG UtcOffsetAgent = 0;
};

// A finished recording as [Statistic_RecordedConversations] keeps it (wParam; lParam the action source id).
struct CStatRecording {
    LONG CallId = 0;
    LONG AgentId = -1;
    CString FilePath;
    // An inbound group's id, an outbound group's id negated, 0 none.
    LONG GroupId = 0;
    CString DID;
    COleDateTime DateTime;  // UTC
    LONG NrOfChannels = 0;
    LONG Source = 0;  // 0 the telephony server, 1 the agent's client
    COleDateTime DeletionDate;  // null: kept
};
