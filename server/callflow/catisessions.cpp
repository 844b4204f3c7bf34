// The application's side of an interviewer's session: the logon with its choice of location and its
// hand-over to the telephony server, the completion of a logon, the close of the connection and every
// status change the server decides itself; the face-to-face client's session beside it.
//
// With a telephony link the telephony server owns the agents' telephone status: the logon and logoff go to
// it and its answers drive the statuses. Without one the same operations complete at once.
#include <memory>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/agents/location.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/restriction.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "server/agents/roundrobinidlist.h"
#include "server/agents/serveragent.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/groups/outboundgroupserver.h"
#include "server/stats/statpause.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/timetools.h"

namespace {

constexpr LONG MODULE_CATI = 1;
constexpr LONG MODULE_CAPI = 2;
// LOGON_WAITING means the request went to the telephony server and the real outcome arrives later
// through OnAgentLogon; LOGON_DONE means the session is complete on return.
constexpr SHORT LOGON_DONE = 0;
constexpr SHORT LOGON_WAITING = -1;
constexpr SHORT LOGON_NO_AGENT = 1;
constexpr SHORT LOGON_NO_LOCATION = 2;
constexpr SHORT LOGON_LOCATION_TAKEN = 5;
constexpr SHORT LOGON_ALREADY = 6;
constexpr SHORT LOGON_TELEPHONY_DOWN = 101;
constexpr SHORT LOGON_NO_RIGHTS = 103;
// No session is refused with this value: OnAgentLogon takes it as a success, just like LOGON_DONE.
constexpr SHORT OUTCOME_VOICE_IP = 9;
constexpr UINT WM_LISTGLOBAL_AGENT_ADD = 1026;
constexpr UINT WM_LISTGLOBAL_AGENT_REMOVE = 1029;

// Ids below 1 and deleted agents both count as no agent. The logon paths use this check, while
// SetAgentStatus and the close paths look the agent up directly, without it.
std::shared_ptr<const CAgent> FindAgent(LONG nAgentId)
{
    std::shared_ptr<const CAgent> pAgent = nAgentId > 0 ? CAgent::GetObject(nAgentId) : nullptr;
    return pAgent && !pAgent->IsDeleted() ? pAgent : nullptr;
}

std::shared_ptr<const CLocation> FindLocation(LONG nLocationId)
{
    std::shared_ptr<const CLocation> pLocation = nLocationId > 0 ? CLocation::GetObject(nLocationId) : nullptr;
    return pLocation && !pLocation->IsDeleted() ? pLocation : nullptr;
}

// Both 0 and -1 mean that nobody sits there; a logoff stores -1.
bool IsFree(const CLocation& location) { return location.GetCurrentAgentId() < 1; }

// The agent's supervisor location when it is free, else the first free location allowed for interviewing.
std::shared_ptr<const CLocation> ChooseLocation(const CAgent& agent)
{
    if (auto pLocation = FindLocation(agent.GetSupervisorLocationId()); pLocation && IsFree(*pLocation))
        return pLocation;
    // Choosing reserves nothing. The location becomes taken when OnAgentLogon stores the agent in
    // it.
    CLFObjectLoop<CLocation> loop(CLocation::GetRegistry(), false);
    while (loop.HasNext()) {
        std::shared_ptr<const CLocation> pLocation = loop.GetNext();
        if (pLocation && pLocation->IsAllowForCati() && IsFree(*pLocation))
            return pLocation;
    }
    return nullptr;
}

}  // namespace

// The refusals come first and change nothing, so a refused logon leaves the agent and its present
// connection as they were. After them the connection is attached, and the logon is either handed
// to the telephony server or completed here through OnAgentLogon and SetAgentStatus.
SHORT CQelApp::CreateCatiSession(std::shared_ptr<ICatiConnection> pConnection, LONG nAgentId, LONG nLocationId,
                                 LONG nExtension)
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(nAgentId);
    if (!pAgent)
        return LOGON_NO_AGENT;
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(pAgent->GetRestrictionId());
    if (!pProfile || !pProfile->IsModuleAllowed(MODULE_CATI))
        return LOGON_NO_RIGHTS;
    ITelephonyLink* pLink = GetTelephonyLink();
    // With a telephony server an agent that has no location yet may log on again: the telephony server
    // decides.
    if (pAgent->GetStatusId() != CAgentSharedState::STATUS_LOGGED_OFF && (!pLink || pAgent->GetLocationId() >= 1))
        return LOGON_ALREADY;
    // The link object can exist while its connection is down. Refusing here keeps the client from
    // waiting for an answer to a line that could not be delivered.
    if (pLink && !pLink->IsConnected())
        return LOGON_TELEPHONY_DOWN;

    std::shared_ptr<const CLocation> pLocation;
    // A location id of -1 asks for a choice. Without a telephony server it is made here, and
    // finding none turns the id into 0, which the next check refuses with LOGON_NO_LOCATION. With
    // one, -1 passes that check and goes out unchanged in SendAgentLogon.
    if (nLocationId == -1 && !pLink) {
        pLocation = ChooseLocation(*pAgent);
        nLocationId = pLocation ? pLocation->GetId() : 0;
    } else if (nLocationId != -1) {
        pLocation = FindLocation(nLocationId);
    }
    if (!pLocation && nLocationId != -1)
        return LOGON_NO_LOCATION;
    // The agent's own location passes, so a location still registered to this agent does not block
    // its logon.
    if (pLocation && pLocation->GetCurrentAgentId() > 0 && pLocation->GetCurrentAgentId() != nAgentId)
        return LOGON_LOCATION_TAKEN;

    // A connection that logged another agent on before no longer serves that agent.
    if (pConnection) {
        const LONG nPreviousId = pConnection->GetAgentId();
        if (nPreviousId > 0 && nPreviousId != nAgentId)
            if (const auto pPrevious = CAgent::GetObject(nPreviousId); pPrevious && pPrevious->GetSockets())
                if (pPrevious->GetSockets()->IsCatiConnection(pConnection))
                    pPrevious->GetSockets()->ResetCatiConnection();
    }
    // Attached before the logon goes on, because OnAgentLogon is given only the agent and reports
    // the outcome to its client. A failed outcome detaches the connection again there.
    serveragent::SetCatiConnection(*pAgent, pConnection);
    // An id left from an earlier session would otherwise be read as this session's choice by
    // OnPauseRequest or SetAgentStatus.
    if (CAgentState* pState = pAgent->GetServerState().get())
        pState->SetRequestedPauseId(0);

    if (pLink) {
        pLink->SendAgentLogon(nAgentId, nLocationId, pAgent->GetIPAddress(), nExtension);
        return LOGON_WAITING;
    }
    LogDebug(2, u"Creating new cati session for agent '%s' (ID %ld)", pAgent->GetName(), nAgentId);
    // The location and session must be in place before the status changes below. The agent is
    // still logged off at this point, so the first SetAgentStatus counts as the logon and enters
    // the agent in its outbound group.
    OnAgentLogon(nAgentId, nLocationId, nExtension, LOGON_DONE, CString(), GetNextSessionId(nAgentId));
    const LONG nStartupPause = pProfile->GetCati().GetStartupPauseId();
    if (nStartupPause != 0) {
        // Stored before the status change, so the reason is already known when SetAgentStatus
        // runs.
        if (CAgentState* pState = pAgent->GetServerState().get())
            pState->SetRequestedPauseId(nStartupPause);
        SetAgentStatus(nAgentId, CAgentSharedState::STATUS_PAUSE);
    } else {
        SetAgentStatus(nAgentId, CAgentSharedState::STATUS_READY);
    }
    return LOGON_DONE;
}

// Completes a logon or undoes it, depending on the outcome. Without a telephony server
// CreateCatiSession calls it directly with LOGON_DONE and a new session id.
void CQelApp::OnAgentLogon(LONG nAgentId, LONG nLocationId, LONG nExtension, SHORT nOutcome,
                           const CString& strText, LONG nSessionId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent)
        return;
    // Sent first, while the agent still has its connection; the failure branch below removes it.
    serveragent::SendCatiLogonResult(*pAgent, nOutcome, nLocationId, strText);
    if (nOutcome != LOGON_DONE && nOutcome != OUTCOME_VOICE_IP) {
        serveragent::SetCatiConnection(*pAgent, nullptr);
        const LONG nHeldId = pAgent->GetLocationId();
        // The location is freed only when it still names this agent, so another agent who sits
        // there by now is left alone.
        if (const auto pHeld = FindLocation(nHeldId); pHeld && pHeld->GetCurrentAgentId() == nAgentId) {
            pHeld->SetCurrentAgentId(-1);
            SendLocationUpdate(nHeldId, 0);
        }
        pAgent->SetLocationId(-1);
        return;
    }
    // Kept for the logons told again after the telephony server reconnects.
    if (CAgentState* pState = pAgent->GetServerState().get())
        pState->SetExtension(nExtension);
    const std::shared_ptr<const CLocation> pLocation = FindLocation(nLocationId);
    if (!pLocation || (pLocation->GetCurrentAgentId() > 0 && pLocation->GetCurrentAgentId() != nAgentId))
        return;
    // The agent's location id and the location's current agent mirror each other and are set
    // together; the failure branch above and the logoff in SetAgentStatus clear both.
    pAgent->SetLocationId(nLocationId);
    pLocation->SetCurrentAgentId(nAgentId);
    SendLocationUpdate(nLocationId, 0);
    // When this returns false, the logon time, the contact-list thread and the inbound groups are
    // left as they are; the action source below is registered either way.
    if (serveragent::ActivateCatiSession(*pAgent, nSessionId)) {
        pAgent->SetLogOnTime(CTimeTools::GetCurrentTimeUTC());
        PostToContactListGlobalThread(WM_LISTGLOBAL_AGENT_ADD, static_cast<WPARAM>(nAgentId), -1);
        UpdateAgentInboundGroups(nAgentId);
    }
    const int nSourceId = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_INTERVIEWER, -1, -1,
                                                         static_cast<int>(nAgentId), static_cast<int>(nSessionId));
    // Handlers such as JoinOutboundGroup and RecordCall find the requesting agent through a source
    // id, so the new one is kept with the agent's sockets.
    if (CAgentSockets* pSockets = pAgent->GetSockets().get())
        pSockets->SetCatiActionSourceId(nSourceId);
}

void CQelApp::UpdateAgentInboundGroups(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    CRoundRobinIdList* pGroups = pAgent ? pAgent->GetMembershipsState().get() : nullptr;
    if (!pGroups) return;
    // With the setting on, plain membership is enough to add a group; with it off, the membership
    // must also be active.
    const bool bAlsoInactive = CSettings::GetBool(GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS);
    CInboundGroup::Loop groups(false);
    while (groups.HasNext()) {
        const std::shared_ptr<const CInboundGroup> pGroup = groups.GetNext();
        if (pGroup && (bAlsoInactive ? pGroup->IsMember(nAgentId) : pGroup->IsMemberActive(nAgentId)))
            pGroups->Add(pGroup->GetId());
    }
}

// Contacts go back to their lists before the session ends, and the logoff comes last. The removal
// message and the logoff are sent even when the agent no longer exists.
void CQelApp::CloseCatiSession(LONG nAgentId)
{
    PostToContactListGlobalThread(WM_LISTGLOBAL_AGENT_REMOVE, static_cast<WPARAM>(nAgentId), 0);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (pAgent) {
        if (IContactListRuntime* pLists = GetContactListRuntime()) {
            std::vector<LONG> arrListIds;
            // Without an outbound group the list ids stay empty, and the release still runs for
            // the agent.
            if (const auto pGroup = COutboundGroup::GetObject(pAgent->GetOutboundGroupId(), false))
                pGroup->GetContactListIds(arrListIds, false);
            pLists->ReleaseAgentContacts(nAgentId, arrListIds);
        }
        serveragent::EndCatiSession(*pAgent);
    }
    // With a link the status stays as it is until the telephony server answers. Without one
    // SetAgentStatus frees the location and takes the agent out of its group at once.
    if (ITelephonyLink* pLink = GetTelephonyLink())
        pLink->SendLogoff(nAgentId);
    else
        SetAgentStatus(nAgentId, CAgentSharedState::STATUS_LOGGED_OFF);
}

// The face-to-face logon goes by display name, needs no location and is completed here even when a
// telephony link exists.
SHORT CQelApp::CreateCapiSession(std::shared_ptr<ICapiConnection> pConnection, const CString& strLoginName,
                                 LONG nClientValue)
{
    const std::shared_ptr<const CAgent> pAgent = FindAgent(serveragent::FindIdByDisplayName(strLoginName));
    if (!pAgent)
        return LOGON_NO_AGENT;
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(pAgent->GetRestrictionId());
    if (!pProfile || !pProfile->IsModuleAllowed(MODULE_CAPI))
        return LOGON_NO_RIGHTS;
    CAgentSockets* pSockets = pAgent->GetSockets().get();
    // One session at a time: a status other than logged off or an open socket of either client
    // refuses the logon, and so does an agent without a sockets object.
    if (!pSockets || pAgent->GetStatusId() != CAgentSharedState::STATUS_LOGGED_OFF || pSockets->HasCatiSocket(false) ||
        pSockets->HasCapiSocket()) {
        // A client that died without closing answers no heartbeat, and its connection ends.
        if (pSockets)
            pSockets->SendCapiHeartbeat();
        return LOGON_ALREADY;
    }
    serveragent::StartCapiSession(*pAgent, std::move(pConnection));
    if (CAgentState* pState = pAgent->GetServerState().get())
        pState->SetCapiLogonValue(nClientValue);
    pAgent->SetLogOnTime(CTimeTools::GetCurrentTimeUTC());
    // Set last: the step from logged off to this status makes SetAgentStatus enter the agent in
    // its outbound group and recount the members.
    SetAgentStatus(pAgent->GetId(), CAgentSharedState::STATUS_CAPI);
    return LOGON_DONE;
}

void CQelApp::CloseCapiSession(LONG nAgentId)
{
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
        serveragent::EndCapiSession(*pAgent);
    if (ITelephonyLink* pLink = GetTelephonyLink())
        pLink->SendLogoff(nAgentId);
    else
        SetAgentStatus(nAgentId, CAgentSharedState::STATUS_LOGGED_OFF);
}

// Every status change passes through the same stages: drop a change that changes nothing, save the
// statistics of a pause that ends, set the status. Only a logon or logoff goes on to the location,
// the outbound group and the recount.
void CQelApp::SetAgentStatus(LONG nAgentId, LONG nStatus)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent)
        return;
    CAgentState* pState = pAgent->GetServerState().get();
    const LONG nCurrent = pAgent->GetStatusId();
    if (nStatus == nCurrent) {
        // Only a pause that changes its reason goes on.
        const LONG nRequested = pState ? pState->GetRequestedPauseId() : 0;
        // In pause 3, a request for pause 5 goes on, while a requested id of 3 or 0 ends here.
        if (nRequested == 0 || nRequested == pAgent->GetCurrentPauseId())
            return;
    }
    // The record is filled before SetStatus, while the agent still holds the name, start time and
    // id of the ending pause. A change from one pause reason to another also writes one; a
    // negative session id means there is no session to record it for.
    if (nCurrent == CAgentSharedState::STATUS_PAUSE && pState && pState->GetSessionId() >= 0) {
        auto pRecord = std::make_unique<CStatPause>();
        pRecord->strPauseName = serveragent::GetStatusText(*pAgent);
        pRecord->nSessionId = pState->GetSessionId();
        pRecord->odtStart = pAgent->GetStatusChangeTime();
        pRecord->odtEnd = CTimeTools::GetCurrentTimeUTC();
        pRecord->nLocationId = pAgent->GetLocationId();
        pRecord->nUTCOffsetAgent = serveragent::GetUTCOffset(*pAgent);
        pRecord->nOutboundTaskId = pAgent->GetOutboundTaskId();
        pRecord->nPauseId = pAgent->GetCurrentPauseId();
        // The statistics thread owns the record once the message is posted; if posting fails, the
        // unique_ptr frees it.
        if (PostToStatDbThread(WM_STAT_SAVE_PAUSE_STAT, reinterpret_cast<WPARAM>(pRecord.get()), 0))
            pRecord.release();
    }
    serveragent::SetStatus(*pAgent, nStatus);

    const auto pGroup = COutboundGroup::GetObject(pAgent->GetOutboundGroupId(), false);
    // Read before the logoff branch resets it to -1, because the last update below still needs the
    // old location.
    const LONG nLocationId = pAgent->GetLocationId();
    // Ready to pause stops here, for instance; logged off to ready, or pause to logged off, goes
    // on.
    if (nCurrent != CAgentSharedState::STATUS_LOGGED_OFF && nStatus != CAgentSharedState::STATUS_LOGGED_OFF)
        return;
    if (nStatus == CAgentSharedState::STATUS_LOGGED_OFF) {
        if (const auto pLocation = FindLocation(nLocationId)) {
            pLocation->SetCurrentAgentId(-1);
            SendLocationUpdate(nLocationId, nAgentId);
        }
        pAgent->SetLocationId(-1);
        if (pGroup)
            outboundgroup::RemoveLoggedOnAgent(*pGroup, nAgentId);
    } else if (pGroup) {
        outboundgroup::AddLoggedOnAgent(*pGroup, nAgentId);
    }
    // Both depend on who is logged on, so they follow the change to the group's list of agents.
    RecountGroupMembers();
    ReevaluateOutboundWork();
    if (nLocationId > 0)
        SendLocationUpdate(nLocationId, 0);
}
