// An agent's working day on the server: the login sessions of its three client kinds, its status,
// waiting and availability, the live calls it is in, and the hand-over of calls to its interviewer client.
// Each operation works through the agent's companions and skips (after a debug assertion) the ones the
// agent lacks; the agent object itself is not changed.
#pragma once

#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "platform/cstring.h"
#include "platform/format.h"
#include "platform/types.h"
#include "server/agents/agentconnections.h"

class CContact;

namespace serveragent {

// ---- Companions ----
bool NotifyStateChanged(const CAgent& agent);
LONG GetUTCOffset(const CAgent& agent);
LONG GetSupervisorUTCOffset(const CAgent& agent);
// The hub takes the connection, the shared state its address and announced host name (empty texts for an
// empty pointer).
void SetCatiConnection(const CAgent& agent, std::shared_ptr<ICatiConnection> pConnection);
void SetSupervisorConnection(const CAgent& agent, std::shared_ptr<ISupervisorConnection> pConnection);
// Each ends the open alarm recorded before and then records the new id (0: none).
void SetHighCpuAlarmId(const CAgent& agent, LONG nAlarmId);
void SetSoundDeviceAlarmId(const CAgent& agent, LONG nAlarmId);
void SetVoiceQualityAlarmId(const CAgent& agent, LONG nAlarmId);
// "VOICIP" before the log-on result 9, which the client then reads as 0; the hub's answer.
bool SendCatiLogonResult(const CAgent& agent, int nResult, int nLocationId, const CString& strText);

// The CAPI client's line; the format must end with a carriage return. False without the connection.
bool SendToCapiV(const CAgent& agent, LPCTSTR pszFormat, CFormatArgs args);
template <class... Args>
bool SendToCapi(const CAgent& agent, LPCTSTR pszFormat, const Args&... args)
{
    return SendToCapiV(agent, pszFormat, MakeFormatArgs(args...));
}
// "TTSYNC" to the console, the interviewer client and the CAPI client.
void SendTimeSync(const CAgent& agent);
// The console's statistics request of that window ends with its answer; a window without a request
// recorded gets nothing.
void EndNextCallStatsRequest(const CAgent& agent, ULONGLONG hWnd, int b, const std::vector<CString>& arrRecords);
void EndCallsStatsRequest(const CAgent& agent, ULONGLONG hWnd, int b, const std::vector<std::vector<LONG>>& arrArrays);

// Ends an agent's connections and its API sessions (a source id of 0 or more records the supervisor
// action, 2147483647 as the server's own); an agent that has lost its interviewer connection with a
// status other than 0 is logged off.
void ResetConnections(const CAgent& agent, int nSourceId);
// On behalf of the server itself.
void ResetConnectionsFromServer(const CAgent& agent);

// ---- Sessions ----
// An empty connection keeps the one the hub holds.
// What an interviewer connection leaves of the agent when it goes: the client's addresses, the requested
// pause, the request flags and the data channel. Nothing while another interviewer or face-to-face
// client of the agent is registered; the status and the session records stay with the log-off.
void ResetRuntimeState(const CAgent& agent);
void StartCatiSession(const CAgent& agent, LONG nSessionId, std::shared_ptr<ICatiConnection> pConnection);
void EndCatiSession(const CAgent& agent);
// False when the hub holds no interviewer connection.
bool ActivateCatiSession(const CAgent& agent, LONG nSessionId);
void StartCapiSession(const CAgent& agent, std::shared_ptr<ICapiConnection> pConnection);
void EndCapiSession(const CAgent& agent);
void StartSupervisorSession(const CAgent& agent, LONG nSessionId, std::shared_ptr<ISupervisorConnection> pConnection);
void EndSupervisorSession(const CAgent& agent);
bool ActivateSupervisorSession(const CAgent& agent, LONG nSessionId);
// Saves the current login session and starts the next one with the same addresses, mode and status.
void CreateNewSession(const CAgent& agent);

// ---- Status, waiting and availability ----
void SetStatus(const CAgent& agent, LONG nStatus);
void SetWaiting(const CAgent& agent, bool bWaiting);
void SetAvailableForOutbound(const CAgent& agent, bool bAvailable);
void ResetWaitingStatistics(const CAgent& agent);
// The telephony link's live-call records: the agent joined (or left) a call.
void UpdateCallPresence(const CAgent& agent, LONG nCallId, bool bEnded);
void RemoveCall(const CAgent& agent, LONG nCallId);

// ---- Calls ----
void StartOutboundCall(const CAgent& agent, LONG nTaskId, std::shared_ptr<CContact> pContact);
void StartInboundCall(const CAgent& agent, LONG nTaskId, std::shared_ptr<CContact> pContact);
// Counts the interview's end in the login session and leaves number selection.
void EndSessionInterview(const CAgent& agent, SHORT nResult, bool bInbound);
// "UPDTSK" again, unless forced only to a client that has already had the task's definition.
void SendTaskUpdate(const CAgent& agent, LONG nTaskId, bool bForce);

}  // namespace serveragent
