// Login sessions, status, waiting, availability and call hand-over of an agent.
#include "server/agents/agentsessions.h"

#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agentsharedstate.h"
#include "model/agents/location.h"
#include "model/agents/pause.h"
#include "model/alarms/alarm.h"
#include "model/contacts/contact.h"
#include "model/core/objecttype.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistevent.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/debug.h"
#include "platform/timeutil.h"
#include "server/agents/roundrobinidlist.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/consolesenders.h"
#include "server/agents/externalsessions.h"
#include "server/agents/serveragent.h"
#include "server/app/qelapp.h"
#include "server/stats/session.h"
#include "server/telephony/telephonylink.h"
#include "server/update/apisessions.h"
#include "server/supervisor/supervisoractionsource.h"
#include "tevcmn/timetools.h"

namespace {

// The window over which the shared state averages waiting periods.
constexpr LONG kWaitingWindow = 100;
// Supervisor action recorded when a console logs off.
constexpr LONG kActionSupervisorLogoff = 2;
// Supervisor action recorded when an agent's connections are reset.
constexpr LONG kActionResetConnections = 100;
// A source id that names no registered source: the action is the server's own.
constexpr int kNoRegisteredSource = 2147483647;
// Passed to the longer form of LogSupervisorAction, in the place where the shorter form expects a
// registered source id.
constexpr LONG ORIGINATOR_SERVER = -3;
// The text settings that enable external-session tokens for consoles of listener kind 1 and 2.
constexpr LONG kExternalTokenSettingKind1 = 128;
constexpr LONG kExternalTokenSettingKind2 = 129;

// In these statuses an agent does not count as waiting, whatever the number of calls. Status 0 is
// the one for which SetStatus clears the session, and 2 is the one that carries a pause. SetStatus
// and WaitAfterCallChange both apply this test, so a change here affects both.
bool IsNotWaitingStatus(LONG nStatus)
{
    return nStatus == 0 || nStatus == 2 || nStatus == 17;
}

// Returns a borrowed pointer; the agent's shared pointer owns the state. The assertion marks a
// missing state as unexpected, but null can still come back, so callers test the result.
CAgentState* State(const CAgent& agent)
{
    CAgentState* pState = agent.GetServerState().get();
    ASSERT(pState);
    return pState;
}

// Borrowed and possibly null, like the result of State. Code that treats a missing hub as a normal
// case reads agent.GetSockets() directly and so avoids the assertion.
CAgentSockets* Sockets(const CAgent& agent)
{
    CAgentSockets* pSockets = agent.GetSockets().get();
    ASSERT(pSockets);
    return pSockets;
}

// A stored agent always has its shared state; the built-in and default agents may not.
std::shared_ptr<CAgentSharedState> SharedState(const CAgent& agent)
{
    std::shared_ptr<CAgentSharedState> pShared = agent.GetAgentState();
    ASSERT(pShared || agent.GetId() <= 0);
    return pShared;
}

// The hub takes the connection; the shared state keeps the client's address and announced host name.
template <class Connection>
void StoreConnection(const CAgent& agent, std::shared_ptr<Connection> pConnection,
                     void (CAgentSockets::*pfnAttach)(std::shared_ptr<Connection>, LONG),
                     void (CAgentSharedState::*pfnSetAddress)(const CString&),
                     void (CAgentSharedState::*pfnSetHostName)(const CString&))
{
    const std::shared_ptr<CAgentSharedState> pShared = SharedState(agent);
    CAgentSockets* pSockets = Sockets(agent);
    // Both targets must exist before either is changed; otherwise the hub could hold a connection
    // whose address the shared state does not know.
    if (!pSockets || !pShared)
        return;
    // Address and host name are read here because the connection is moved into the hub next, which
    // empties this pointer. A null connection gives two empty strings, so detaching also wipes the
    // old client's address.
    const CString strAddress = pConnection ? pConnection->GetPeerAddress() : CString();
    const CString strHostName = pConnection ? pConnection->GetPeerHostName() : CString();
    (pSockets->*pfnAttach)(std::move(pConnection), agent.GetId());
    ((*pShared).*pfnSetAddress)(strAddress);
    ((*pShared).*pfnSetHostName)(strHostName);
}

// Resets the four flags that the start of a session and its end have in common. The outbound call
// request in progress and the number selection by daemon are not among them; EndCatiSession and
// ResetRuntimeState clear those two separately.
void ClearRequestFlags(CAgentState& state)
{
    state.SetOutboundRequestPending(false);
    state.SetInboundRequestPending(false);
    state.SetKeyInLeaveDeferred(false);
    state.SetKeyInRequestPending(false);
}

// Shared by the three alarm kinds, which pass their own getter and setter. The alarm stored before
// is stopped first, then the new id takes its place: with 57 stored, passing 0 stops alarm 57 and
// leaves none. Stored values of 0 or below mean that nothing is running, and a missing state reads
// as -1, so nothing is stopped or stored.
void ReplaceAlarmId(const CAgent& agent, LONG (CAgentState::*pfnGet)() const, void (CAgentState::*pfnSet)(LONG),
                    LONG nAlarmId)
{
    const std::shared_ptr<CAgentState>& pState = agent.GetServerState();
    const LONG nOld = pState ? ((*pState).*pfnGet)() : -1;
    if (nOld > 0)
        CAlarm::StopRunningAlarm(nOld);
    if (pState)
        ((*pState).*pfnSet)(nAlarmId);
}

COleDateTime NowUtc()
{
    return CTimeTools::GetCurrentTimeUTC();
}

// The text setting that enables tokens for the listener kind; empty (off) for other kinds.
CString ExternalTokenSetting(int nKind)
{
    // Kind 1 selects setting 128 and kind 2 setting 129. Other kinds give 0, which stands for no
    // setting and ends the lookup.
    const LONG nSettingId = nKind == 1 ? kExternalTokenSettingKind1 : nKind == 2 ? kExternalTokenSettingKind2 : 0;
    if (nSettingId == 0)
        return CString();
    const std::shared_ptr<const CGeneralSetting> pSetting = CGeneralSetting::GetObject(nSettingId, false);
    // A setting that is not found reads as empty, which the caller takes as tokens switched off.
    return pSetting ? pSetting->GetStringValue() : CString();
}

}  // namespace

namespace serveragent {

namespace {

// The application's log-off of an agent whose client is gone, as when its connection closes.
void LogOffWithoutClient(const CAgent& agent)
{
    // With an application object the whole log-off is left to it. The two steps below serve when
    // there is none.
    if (CQelApp* pApp = GetQelApp()) {
        pApp->CloseCatiSession(agent.GetId());
        return;
    }
    // The session ends before the status changes: EndCatiSession withdraws the outbound
    // availability and writes that to the session, while SetStatus with 0 saves the session and
    // then clears it. The other way round, that last mode change would miss the saved session.
    EndCatiSession(agent);
    SetStatus(agent, 0);
}

}  // namespace

// ---- Companions ----

bool NotifyStateChanged(const CAgent& agent)
{
    // A change is published by raising a counter in the agent's state. Code that alters the
    // agent's run-time state calls this after the change; without a state there is nothing to
    // count and the answer is false.
    CAgentState* pState = State(agent);
    if (!pState)
        return false;
    pState->IncrementChangeCount();
    return true;
}

LONG GetUTCOffset(const CAgent& agent)
{
    // 0 stands in when there is no state, which cannot be told apart from a real offset of 0.
    CAgentState* pState = State(agent);
    return pState ? pState->GetUTCOffset() : 0;
}

LONG GetSupervisorUTCOffset(const CAgent& agent)
{
    CAgentState* pState = State(agent);
    return pState ? pState->GetSupervisorUTCOffset() : 0;
}

void SetCatiConnection(const CAgent& agent, std::shared_ptr<ICatiConnection> pConnection)
{
    // The interviewer client and the console have their own address and host name fields in the
    // shared state, so an agent can be connected with both without one overwriting the other.
    StoreConnection(agent, std::move(pConnection), &CAgentSockets::SetCatiConnection, &CAgentSharedState::SetIPAddress,
                    &CAgentSharedState::SetHostName);
}

void SetSupervisorConnection(const CAgent& agent, std::shared_ptr<ISupervisorConnection> pConnection)
{
    StoreConnection(agent, std::move(pConnection), &CAgentSockets::SetSupervisorConnection,
                    &CAgentSharedState::SetSupervisorIPAddress, &CAgentSharedState::SetSupervisorHostName);
}

void SetHighCpuAlarmId(const CAgent& agent, LONG nAlarmId)
{
    ReplaceAlarmId(agent, &CAgentState::GetHighCpuAlarmId, &CAgentState::SetHighCpuAlarmId, nAlarmId);
}

void SetSoundDeviceAlarmId(const CAgent& agent, LONG nAlarmId)
{
    ReplaceAlarmId(agent, &CAgentState::GetSoundDeviceAlarmId, &CAgentState::SetSoundDeviceAlarmId, nAlarmId);
}

void SetVoiceQualityAlarmId(const CAgent& agent, LONG nAlarmId)
{
    ReplaceAlarmId(agent, &CAgentState::GetVoiceQualityAlarmId, &CAgentState::SetVoiceQualityAlarmId, nAlarmId);
}

bool SendCatiLogonResult(const CAgent& agent, int nResult, int nLocationId, const CString& strText)
{
    // Result 9 is split in two: the text goes out first as voice-over-IP settings, and then the
    // logon is answered with 0, so the client does not see 9 as the logon result. For other
    // results the text is not used. The return value is that of the logon line, not of the
    // settings.
    CAgentSockets* pSockets = Sockets(agent);
    if (!pSockets)
        return false;
    // The voice-over-IP settings are of kind 1, whatever the location.
    if (nResult == 9) {
        pSockets->SendVoiceIp(1, strText);
        nResult = 0;
    }
    return pSockets->SendCatiLogonResult(nResult, nLocationId);
}

void ResetConnections(const CAgent& agent, int nSourceId)
{
    // Three kinds of source are told apart. The reserved maximum value records the action as the
    // server's own, other values from 0 up as that source's, and negative ones record nothing. The
    // reserved value is itself above 0, so it has to be tested first.
    CQelApp* pApp = GetQelApp();
    const SHORT nAgentType = static_cast<SHORT>(EObjectType::Agent);
    if (nSourceId == kNoRegisteredSource && pApp)
        pApp->LogSupervisorAction(ORIGINATOR_SERVER, 0, -1, nAgentType, agent.GetId(), kActionResetConnections, CString());
    else if (nSourceId >= 0 && pApp)
        pApp->LogSupervisorAction(nSourceId, nAgentType, agent.GetId(), kActionResetConnections, CString());
    // API sessions do not depend on the hub, so they are ended before the hub is tested.
    if (IApiSessions* pApi = pApp ? pApp->GetApiSessions() : nullptr)
        pApi->EndApiSessionsOfAgent(agent.GetId());
    CAgentSockets* pSockets = Sockets(agent);
    if (!pSockets)
        return;
    // If the hub had no interviewer connection to close although the status is not 0, no closing
    // connection will log the agent off, so it is done here. With status 0 there is nothing to
    // reset.
    if (!pSockets->CloseCatiConnection() && agent.GetStatusId() != 0) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogInfo(u"Agent %ld (%s) has state %d (%s) without a CATI socket connection - agent state will be reset",
                          agent.GetId(), agent.GetName(), static_cast<int>(agent.GetStatusId()), GetStatusText(agent));
        LogOffWithoutClient(agent);
    }
    // The console and CAPI connections are closed whichever way the interviewer connection was
    // handled above.
    pSockets->CloseSupervisorConnections();
    pSockets->CloseCapiConnection();
}

bool SendToCapiV(const CAgent& agent, LPCTSTR pszFormat, CFormatArgs args)
{
    CAgentSockets* pSockets = Sockets(agent);
    return pSockets && pSockets->SendToCapiV(pszFormat, args);
}

void SendTimeSync(const CAgent& agent)
{
    if (CAgentSockets* pSockets = Sockets(agent))
        pSockets->SendTimeSync();
}

void EndNextCallStatsRequest(const CAgent& agent, ULONGLONG hWnd, int b, const std::vector<CString>& arrRecords)
{
    // The result is sent only if the state confirms that the request for this window was open. A
    // result that no longer has a request is dropped.
    CAgentState* pState = State(agent);
    if (pState && pState->EndNextCallStatsRequest(hWnd))
        SendNextCallStats(agent, hWnd, b, arrRecords);
}

void EndCallsStatsRequest(const CAgent& agent, ULONGLONG hWnd, int b, const CIntArrays& arrArrays)
{
    CAgentState* pState = State(agent);
    if (pState && pState->EndCallsStatsRequest(hWnd))
        SendNextCallStatArrays(agent, hWnd, b, arrArrays);
}

void ResetConnectionsFromServer(const CAgent& agent)
{
    const CQelApp* pApp = GetQelApp();
    // Without an application the source is -1, for which ResetConnections records no supervisor
    // action.
    ResetConnections(agent, pApp ? pApp->GetServerActionSourceId() : -1);
}

// ---- Sessions ----

void StartCatiSession(const CAgent& agent, LONG nSessionId, std::shared_ptr<ICatiConnection> pConnection)
{
    // Null means that the hub already holds the connection, as when ActivateCatiSession calls
    // this; address and host name then stay as they are.
    if (pConnection)
        SetCatiConnection(agent, std::move(pConnection));
    // Outbound is switched off before the new session is put in place, so this mode change is
    // written to whatever session the state held until now and not to the new one.
    SetAvailableForOutbound(agent, false);
    agent.SetAvailableForKeyIn(false);
    CAgentState* pState = State(agent);
    if (pState) {
        pState->SetSelectingNumber(false);
        ClearRequestFlags(*pState);
        COleDateTime odtStart = NowUtc();
        auto pSession = std::make_shared<CSession>(nSessionId, agent.GetId(), odtStart);
        // Address and host name come from the agent, where SetCatiConnection has stored them
        // above. Building the session before that step would record the previous client's values.
        pSession->SetIPAddress(agent.GetIPAddress());
        pSession->SetHostName(agent.GetHostName());
        pSession->SetUTCOffsetAgent(pState->GetUTCOffset());
        pState->SetSession(std::move(pSession));
    }
    NotifyStateChanged(agent);
}

void EndCatiSession(const CAgent& agent)
{
    // Takes the interviewer client away from the agent but leaves status and session alone;
    // SetStatus with 0 saves and clears the session afterwards. Outbound availability is withdrawn
    // while the hub still has its connection, because SetAvailableForOutbound also sends a line to
    // the client.
    agent.SetIPAddress(CString());
    agent.SetHostName(CString());
    SetAvailableForOutbound(agent, false);
    CAgentState* pState = State(agent);
    if (pState)
        pState->SetSelectingNumber(false);
    agent.SetAvailableForKeyIn(false);
    int nSourceId = -1;
    if (CAgentSockets* pSockets = Sockets(agent)) {
        // The source id is kept in a local and cleared in the hub before the source itself is
        // removed, so the hub is not left with the id of a source that is gone. Ids of 0 and below
        // have no source to remove.
        nSourceId = pSockets->GetCatiActionSourceId();
        pSockets->SetCatiActionSourceId(-1);
        pSockets->ResetCatiConnection();
    }
    if (nSourceId > 0)
        RemoveSupervisorActionSource(nSourceId);
    if (pState) {
        ClearRequestFlags(*pState);
        pState->SetOutboundCallRequestInProgress(false);
        pState->SetNumberSelectionByDaemon(false);
    }
    // The membership list is held apart from the server state, so it is cleared even when that
    // state is missing.
    CRoundRobinIdList* pMemberships = agent.GetMembershipsState().get();
    ASSERT(pMemberships);
    if (pMemberships)
        pMemberships->Clear();
    NotifyStateChanged(agent);
}

void ResetRuntimeState(const CAgent& agent)
{
    // A lighter reset than EndCatiSession: flags, addresses, the data connection and the requested
    // pause are cleared, while outbound availability, the action source and the membership list
    // are left untouched. The hub is read directly because an agent without one is simply skipped.
    CAgentSockets* pSockets = agent.GetSockets().get();
    // A newer client of the agent owns the state now.
    if (!pSockets || pSockets->HasCatiSocket(false) || pSockets->HasCapiSocket()) return;
    pSockets->SetCatiDataConnection(nullptr);
    agent.SetIPAddress(CString());
    agent.SetHostName(CString());
    agent.SetAvailableForKeyIn(false);
    if (CAgentState* pState = agent.GetServerState().get()) {
        pState->SetRequestedPauseId(0);
        pState->SetSelectingNumber(false);
        ClearRequestFlags(*pState);
        pState->SetOutboundCallRequestInProgress(false);
        pState->SetNumberSelectionByDaemon(false);
    }
    NotifyStateChanged(agent);
}

bool ActivateCatiSession(const CAgent& agent, LONG nSessionId)
{
    CAgentSockets* pSockets = Sockets(agent);
    // The hub must accept the agent id for the connection it holds. If it refuses, no session is
    // created and the caller gets false.
    if (!pSockets || !pSockets->SetCatiAgentId(agent.GetId()))
        return false;
    // The connection is already in the hub, so null is passed and nothing is attached a second
    // time.
    StartCatiSession(agent, nSessionId, nullptr);
    return true;
}

void StartCapiSession(const CAgent& agent, std::shared_ptr<ICapiConnection> pConnection)
{
    CAgentSockets* pSockets = Sockets(agent);
    CAgentState* pState = State(agent);
    if (!pSockets || !pState)
        return;
    // Unlike the interviewer client, the CAPI connection goes straight to the hub, and no address
    // or host name is recorded in the shared state here.
    pSockets->SetCapiConnection(std::move(pConnection), agent.GetId());
    SetAvailableForOutbound(agent, false);
    agent.SetAvailableForKeyIn(false);
    pState->SetSelectingNumber(false);
    ClearRequestFlags(*pState);
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(2, u"Creating new capi session for agent '%s' (ID %ld)", agent.GetName(), agent.GetId());
    CQelApp* pApp = GetQelApp();
    // The state creates this session itself from the id and the agent. Without an application the
    // id is 0.
    pState->StartSession(pApp ? pApp->GetNextSessionId(agent.GetId()) : 0, agent.GetId());
    NotifyStateChanged(agent);
}

void EndCapiSession(const CAgent& agent)
{
    // Only the connection is dropped; session, status and availability are not touched here.
    if (CAgentSockets* pSockets = Sockets(agent))
        pSockets->ResetCapiConnection();
    NotifyStateChanged(agent);
}

void StartSupervisorSession(const CAgent& agent, LONG nSessionId, std::shared_ptr<ISupervisorConnection> pConnection)
{
    // The agent must already be in the registry when its console session starts.
    ASSERT(CAgent::GetObject(agent.GetId(), false));
    if (pConnection)
        SetSupervisorConnection(agent, std::move(pConnection));
    CAgentState* pState = State(agent);
    CAgentSockets* pSockets = agent.GetSockets().get();
    if (pState) {
        COleDateTime odtStart = NowUtc();
        auto pSession = std::make_shared<CSessionSupervisor>(nSessionId, agent.GetId(), odtStart);
        // The address comes from the hub and the host name from the agent. Both were updated if a
        // connection was passed in, so the session has to be built after that step.
        pSession->SetIPAddress(pSockets ? pSockets->GetSupervisorAddress() : CString());
        pSession->SetUTCOffsetAgent(pState->GetSupervisorUTCOffset());
        pSession->SetHostName(agent.GetSupervisorHostName());
        const int nKind = pSockets ? pSockets->GetSupervisorListenerKind() : -1;
        CString strToken;
        // A token is made only for a listener kind whose setting has a text. With kind 1 and a
        // text in setting 128 the session gets one; kind 3, or -1 for a missing hub, leaves the
        // token empty.
        if (nKind >= 0 && !ExternalTokenSetting(nKind).IsEmpty()) {
            strToken = CreateExternalSessionToken();
            pSession->SetToken(strToken);
        }
        // The session carries its token before the state receives it, and the token is registered
        // last, so whoever finds the session through the token meets one that is filled in and
        // current.
        pState->SetSupervisorSession(pSession);
        if (!strToken.IsEmpty())
            RegisterExternalSessionToken(strToken, pSession);
    }
    NotifyStateChanged(agent);
}

void EndSupervisorSession(const CAgent& agent)
{
    agent.SetSupervisorIPAddress(CString());
    agent.SetSupervisorHostName(CString());
    int nSourceId = -1;
    if (CAgentSockets* pSockets = Sockets(agent)) {
        // As in EndCatiSession, the id is saved before the hub forgets it; the log-off record
        // below still needs it.
        nSourceId = pSockets->GetSupervisorActionSourceId();
        pSockets->SetSupervisorActionSourceId(-1);
        pSockets->ResetSupervisorConnection(agent.GetId());
    }
    CQelApp* pApp = GetQelApp();
    if (nSourceId > 0) {
        // The log-off is recorded under the source id, so this has to come before the source is
        // removed.
        if (pApp)
            pApp->LogSupervisorAction(nSourceId, -1, -1, kActionSupervisorLogoff, CString());
        RemoveSupervisorActionSource(nSourceId);
    }
    CAgentState* pState = State(agent);
    if (pState) {
        // The token is known through the session. It must be read and unregistered before
        // ClearSupervisorSession below, or the registration would outlive the session.
        const CString strToken = pState->GetSupervisorSessionToken();
        if (!strToken.IsEmpty())
            RemoveExternalSessionToken(strToken);
    }
    const LONG nLocationId = agent.GetSupervisorLocationId();
    if (nLocationId > 0) {
        // The location is told that it has no supervisor now, and the other consoles are informed
        // under the built-in user. The agent's own location id is reset below even if the location
        // can no longer be found.
        if (const std::shared_ptr<const CLocation> pLocation = CLocation::GetObject(nLocationId, false)) {
            pLocation->SetCurrentSupervisorId(-1);
            if (pApp)
                pApp->SendObjectUpdateToSupervisors(CAgent::BUILTIN_USER_ID, static_cast<SHORT>(EObjectType::Location),
                                                    nLocationId);
        }
        agent.SetSupervisorLocationId(-1);
    }
    if (pState) {
        // Saving has to precede clearing, since the state has no session left to store afterwards.
        // Open statistics requests and push records belong to the console that has gone and are
        // dropped with it.
        pState->SaveSupervisorSession(true);
        pState->ClearSupervisorSession();
        pState->ClearNextCallStatsRequests();
        pState->ClearPushRecords();
    }
    NotifyStateChanged(agent);
}

bool ActivateSupervisorSession(const CAgent& agent, LONG nSessionId)
{
    CAgentSockets* pSockets = Sockets(agent);
    // Works like ActivateCatiSession for the console: the hub must accept the agent id first, and
    // the session then starts without a new connection.
    if (!pSockets || !pSockets->SetSupervisorAgentId(agent.GetId()))
        return false;
    StartSupervisorSession(agent, nSessionId, nullptr);
    return true;
}

void CreateNewSession(const CAgent& agent)
{
    CAgentState* pState = State(agent);
    if (!pState)
        return;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(2, u"Creating new session for agent '%s' (ID %ld)", agent.GetName(), agent.GetId());
    // Replaces the session of an agent who stays logged on. The old one is stored first; its
    // address and host name are then copied out, because SetSession below replaces the object they
    // are read from.
    pState->SaveSession(true);
    const CString strAddress = pState->GetSessionIPAddress();
    const CString strHostName = pState->GetSessionHostName();
    CQelApp* pApp = GetQelApp();
    COleDateTime odtStart = NowUtc();
    auto pSession = std::make_shared<CSession>(pApp ? pApp->GetNextSessionId(agent.GetId()) : 0, agent.GetId(), odtStart);
    pSession->SetIPAddress(strAddress);
    pSession->SetHostName(strHostName);
    pSession->SetUTCOffsetAgent(pState->GetUTCOffset());
    pState->SetSession(std::move(pSession));
    // The new session starts without the agent's current mode and status, so both are carried
    // over. The outbound mode begins at the session's own start time, which leaves no gap between
    // the two.
    if (agent.IsAvailableForOutbound())
        pState->SetSessionOutboundMode(true, odtStart);
    pState->SetSessionStatus(agent.GetStatusId());
    // Stores the new session at once, with mode and status in it, instead of leaving that to the
    // next status change.
    pState->SaveSession(true);
}

// ---- Status, waiting and availability ----

void SetStatus(const CAgent& agent, LONG nStatus)
{
    // The status is set first because later steps depend on it. A pause must be requested before
    // this is called with 2, since the pause id is read from the state and used up here.
    agent.SetStatusId(nStatus);
    const std::shared_ptr<CAgentState>& pStateShared = agent.GetServerState();
    // Outside the non-waiting statuses the agent waits when no call is active: status 1 with one
    // active call gives false, with none true. A missing state counts as having no calls.
    if (IsNotWaitingStatus(nStatus))
        SetWaiting(agent, false);
    else
        SetWaiting(agent, !pStateShared || pStateShared->GetActiveCallCount() == 0);

    CAgentState* pState = State(agent);
    if (CAgentSockets* pSockets = Sockets(agent); pSockets && pSockets->HasCatiSocket(false)) {
        CString strText;
        // Status 2 is shown with a text: "Coverage" for the reserved pause id, otherwise the name
        // of the pause. A deleted or unknown pause leaves the text empty, but the status line is
        // still sent.
        if (nStatus == 2 && pState) {
            const LONG nPauseId = pState->GetRequestedPauseId();
            if (nPauseId == CAgentSharedState::PAUSE_COVERAGE)
                strText = u"Coverage";
            else if (const std::shared_ptr<const CPause> pPause = CPause::GetObject(nPauseId, false))
                strText = pPause->IsDeleted() ? CString() : pPause->GetName();
        }
        pSockets->SendCatiAgentStatus(static_cast<int>(nStatus), strText);
    }
    if (pState) {
        // The session learns the new status before it is saved, and both happen before status 0
        // clears it below; otherwise the log-off would be missing from the stored session.
        pState->SetSessionStatus(nStatus);
        pState->SaveSession(nStatus == 0);
    }
    if (nStatus == 0) {
        if (pState)
            pState->ClearSession();
        // Storing 0 also stops an alarm that is still running, so no client alarm outlives the
        // log-off.
        SetHighCpuAlarmId(agent, 0);
        SetSoundDeviceAlarmId(agent, 0);
        SetVoiceQualityAlarmId(agent, 0);
    }
    NotifyStateChanged(agent);
    // The requested pause becomes the current one and the request is then reset to 0. This has to
    // follow the text for the client, which is taken from the request; a later status 2 needs a
    // new request.
    if (nStatus == 2 && pState) {
        if (const std::shared_ptr<CAgentSharedState> pShared = agent.GetAgentState())
            pShared->SetCurrentPauseId(pState->GetRequestedPauseId());
        pState->SetRequestedPauseId(0);
    }
    if (const std::shared_ptr<CAgentSharedState> pShared = SharedState(agent)) {
        // The moment is kept twice. The UTC time can be shown and compared between machines, while
        // the tick count measures elapsed time without jumping when the clock is adjusted. Both
        // are renewed even if the status stays the same.
        pShared->SetStatusChangeTime(NowUtc());
        pShared->SetStatusChangeTick(GetTickCount64());
    }
}

void SetWaiting(const CAgent& agent, bool bWaiting)
{
    const std::shared_ptr<CAgentSharedState> pShared = SharedState(agent);
    // The change counter rises only when the shared state reports an effect, so repeating the
    // current value need not announce anything.
    if (pShared && pShared->UpdateWaiting(bWaiting, kWaitingWindow))
        NotifyStateChanged(agent);
}

void SetAvailableForOutbound(const CAgent& agent, bool bAvailable)
{
    const std::shared_ptr<CAgentSharedState> pShared = SharedState(agent);
    CAgentState* pState = State(agent);
    CAgentSockets* pSockets = Sockets(agent);
    // Shared state, session and client are to agree, so nothing is changed unless all three parts
    // are there.
    if (!pShared || !pState || !pSockets)
        return;
    pShared->SetAvailableForOutbound(bAvailable);
    // The value is read back, and that result, not the argument, goes to the session and the
    // client. Both therefore follow what the shared state really holds.
    const bool bNow = pShared->IsAvailableForOutbound();
    pState->SetSessionOutboundMode(bNow, NowUtc());
    pSockets->SendOutboundAvailability(bNow);
    NotifyStateChanged(agent);
    // Comes last, when the new availability is already in place.
    UpdateOutboundQuotaCategories(agent, true);
}

void ResetWaitingStatistics(const CAgent& agent)
{
    if (const std::shared_ptr<CAgentSharedState> pShared = SharedState(agent))
        pShared->ResetWaitingStatistics();
    NotifyStateChanged(agent);
}

namespace {

// Having no call left is not enough to wait. When the last call ends in status 1 the agent starts
// waiting; in status 2 the agent does not, because the pause still applies.
void WaitAfterCallChange(const CAgent& agent, bool bNoCallLeft)
{
    SetWaiting(agent, !IsNotWaitingStatus(agent.GetStatusId()) && bNoCallLeft);
}

}  // namespace

void UpdateCallPresence(const CAgent& agent, LONG nCallId, bool bEnded)
{
    CAgentState* pState = State(agent);
    if (!pState)
        return;
    // The state updates its list of active calls and answers whether none is left; that answer
    // decides about waiting.
    WaitAfterCallChange(agent, pState->UpdateActiveCall(nCallId, bEnded));
}

void RemoveCall(const CAgent& agent, LONG nCallId)
{
    CAgentState* pState = State(agent);
    if (!pState)
        return;
    // Takes the call off the list outright and then settles waiting by the same rule as
    // UpdateCallPresence.
    WaitAfterCallChange(agent, pState->RemoveActiveCall(nCallId));
}

// ---- Calls ----

void StartOutboundCall(const CAgent& agent, LONG nTaskId, std::shared_ptr<CContact> pContact)
{
    // The filter flag is read and a second reference is taken before the contact is moved to the
    // hub. The list event and the test below work from these, as the parameter is empty by then.
    const bool bFiltered = pContact && pContact->IsInterviewFiltered();
    const std::shared_ptr<CContact> pDelivered = pContact;
    if (CAgentSockets* pSockets = Sockets(agent))
        pSockets->StartOutboundCall(nTaskId, std::move(pContact));
    // The contact's list tells its event of the delivered contact.
    if (pDelivered)
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(pDelivered->GetListId()))
            pList->ExecuteListEventNow(EventContactDelivered, nullptr, *pDelivered);
    // A filtered interview is still delivered and reported to its list, but the session does not
    // record it as a started interview.
    if (bFiltered)
        return;
    if (CAgentState* pState = State(agent)) {
        // The argument is 0 for an outbound interview; StartInboundCall passes 1.
        pState->MarkSessionInterviewStarted(0);
        pState->SaveSession(false);
    }
}

void StartInboundCall(const CAgent& agent, LONG nTaskId, std::shared_ptr<CContact> pContact)
{
    if (!agent.IsAvailableForOutbound()) {
        if (CAgentState* pState = agent.GetServerState().get())
            pState->SetSessionOutboundMode(false, NowUtc());
    }
    // Availability is withdrawn before the call reaches the client, and the pending outbound
    // request is dropped next, so the agent takes the inbound call with no outbound request left
    // open.
    SetAvailableForOutbound(agent, false);
    if (CAgentState* pState = agent.GetServerState().get())
        pState->SetOutboundRequestPending(false);
    if (CAgentSockets* pSockets = Sockets(agent))
        pSockets->StartInboundCall(static_cast<int>(nTaskId), std::move(pContact));
    if (CAgentState* pState = State(agent)) {
        pState->MarkSessionInterviewStarted(1);
        pState->SaveSession(true);
    }
}

void EndSessionInterview(const CAgent& agent, SHORT nResult, bool bInbound)
{
    if (CAgentState* pState = State(agent)) {
        // The result is counted before the session is saved, so the stored session includes this
        // interview. The number selection flag is reset afterwards and belongs to the state, not
        // to the session.
        pState->CountSessionInterviewEnd(nResult, bInbound);
        pState->SaveSession(false);
        pState->SetSelectingNumber(false);
    }
}

void SendTaskUpdate(const CAgent& agent, LONG nTaskId, bool bForce)
{
    CAgentSockets* pSockets = Sockets(agent);
    // A client without the task's definition has nothing to update, so the line is skipped unless
    // the caller forces it.
    if (pSockets && (bForce || pSockets->HasCatiTaskDefinition(nTaskId)))
        pSockets->SendCatiTaskUpdate(nTaskId);
}

}  // namespace serveragent

void CQelApp::OnAgentNewSession(WPARAM wParam, LPARAM /*lParam*/)
{
    // The message carries the agent's id in wParam. The agent may have left the registry before
    // the message is handled, and then there is nothing to renew.
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(static_cast<LONG>(wParam), false);
    if (!pAgent)
        return;
    serveragent::CreateNewSession(*pAgent);
    // The pending mark is removed only after the new session is in place, so it stays set while
    // the replacement is still under way.
    if (CAgentState* pState = pAgent->GetServerState().get())
        pState->SetSessionRenewalPending(false);
}
