// The parts of a live call record and the record's operations that open, update and close them.
#include "server/telephony/kvcallparts.h"

#include <algorithm>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/alarms/alarm.h"
#include "model/groups/inboundgroup.h"
#include "model/rights/route.h"
#include "model/tasks/project.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentstate.h"
#include "infra/log/applog.h"
#include "server/telephony/kvcall.h"

namespace {

// The cast itself cuts off any fraction, so rounding can only come from GetTotalSeconds.
LONG RoundedSeconds(const COleDateTimeSpan& span)
{
    return static_cast<LONG>(span.GetTotalSeconds());
}

// Copies the call's present state into the agent's session; an agent without server state is
// skipped. The call's state must already reflect the event.
void SetSessionTimers(const CAgent& agent, const CKvCall& call, const COleDateTime& odtTime)
{
    if (const std::shared_ptr<CAgentState>& pState = agent.GetServerState())
        pState->SetSessionCallTimes(call.IsSpeaking(), call.IsRinging(), call.IsInbound(), odtTime);
}

}  // namespace

// ---- Alarm ids ----

bool CKvCallAlarmIds::GetAlarmId(LONG nAlarmType, LONG& nAlarmId) const
{
    // When no alarm of the type is known, the output argument keeps the caller's value, so only
    // the return value tells whether it is valid.
    const auto it = m_mapAlarmIds.find(nAlarmType);
    if (it == m_mapAlarmIds.end()) return false;
    nAlarmId = it->second;
    return true;
}

// Alarms that no longer exist are skipped. Clearing the map at the end makes a second call
// harmless, for instance from a destructor after an explicit call.
void CKvCallAlarmIds::PostAlarmUpdates()
{
    for (const auto& [nType, nAlarmId] : m_mapAlarmIds) {
        if (const std::shared_ptr<const CAlarm> pAlarm = CAlarm::GetObject(nAlarmId))
            pAlarm->PostUpdate();
    }
    m_mapAlarmIds.clear();
}

// ---- Parts ----

CKvCallAgent::CKvCallAgent(LONG nCallKey, LONG nAgentId, const COleDateTime& odtStart)
    : m_nCallKey(nCallKey),
      m_nAgentId(nAgentId),
      m_timerProcessing(odtStart),
      m_timerSpeaking(odtStart),
      m_timerRinging(odtStart),
      m_timerClerical(odtStart),
      m_timerOnHold(odtStart),
      m_timerNumberEntering(odtStart),
      m_timerQueue(odtStart),
      m_timerScenario(odtStart)
{
    // The outbound group is noted when the agent joins, so a later change of the agent's group
    // does not alter this part. For an unknown agent the member keeps its default.
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
        m_nOutboundGroupId = pAgent->GetOutboundGroupId();
}

// ReleaseAgent normally has removed the call from the agent already; removing it here also covers
// parts that are dropped without it, as in DeleteParts.
CKvCallAgent::~CKvCallAgent()
{
    // Runs on the statistics writer's thread once the row is stored.
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(m_nAgentId))
        serveragent::RemoveCall(*pAgent, m_nCallKey);
    PostAlarmUpdates();
}

// Takes the timers from the call's state and the flags from the event code, so the record must
// have applied the event first. Flags are only ever set here and therefore describe the whole
// stay, while offsets and session id are those of the latest event.
void CKvCallAgent::Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime, LONG nUTCOffsetAgent,
                          LONG nUTCOffsetRespondent, LONG nSessionIdAgent)
{
    switch (nCode) {
    case 17: m_bDiversionOnBusy = true; break;
    case 18: m_bDiversionOnNoAnswer = true; break;
    case 22: m_bDiversionOnAgentPaused = true; break;
    case 9: m_bOverflowNoMember = true; break;
    case 6: m_bAgentDisconnected = true; break;
    default: break;
    }
    m_nUTCOffsetAgent = nUTCOffsetAgent;
    m_nUTCOffsetRespondent = nUTCOffsetRespondent;
    m_nSessionIdAgent = nSessionIdAgent;
    m_timerProcessing.SetRunning(call.IsProcessing(), odtTime);
    m_timerSpeaking.SetRunning(call.IsSpeaking(), odtTime);
    m_timerRinging.SetRunning(call.IsRinging(), odtTime);
    m_timerClerical.SetRunning(call.IsClerical(), odtTime);
    m_timerOnHold.SetRunning(call.IsOnHold(), odtTime);
    m_timerNumberEntering.SetRunning(call.IsOutboundStart(), odtTime);
    m_timerQueue.SetRunning(call.IsQueued(), odtTime);
    m_timerScenario.SetRunning(call.IsInScenario(), odtTime);
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(m_nAgentId)) {
        // Read from the timers just switched, so the presence matches this event. The last
        // argument is true while the agent is neither speaking nor processing: ringing alone gives
        // true, speaking gives false.
        const bool bBusy = m_timerSpeaking.IsRunning() || m_timerProcessing.IsRunning();
        serveragent::UpdateCallPresence(*pAgent, m_nCallKey, !bBusy);
    }
}

CKvCallInboundGroup::CKvCallInboundGroup(LONG nGroupId, const COleDateTime& odtStart)
    : m_nInboundGroupId(nGroupId),
      m_timerProcessing(odtStart),
      m_timerSpeaking(odtStart),
      m_timerQueue(odtStart),
      m_timerScenario(odtStart),
      m_timerRinging(odtStart),
      m_timerClerical(odtStart),
      m_timerWaiting(odtStart),
      m_timerOnHold(odtStart)
{
    // Waiting is counted from the moment the group joins, and Update only ever stops this timer. A
    // call that joins at 10:00:00 and is answered at 10:00:25 has waited 25 seconds, and queueing
    // again later adds nothing.
    m_timerWaiting.SetRunning(true, odtStart);
}

// Keeps two views of the queue: timers for this part's own statistics, and m_bWaiting, which
// records whether the group currently counts this call as waiting.
void CKvCallInboundGroup::Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime)
{
    m_timerQueue.SetRunning(call.IsQueued(), odtTime);
    m_timerScenario.SetRunning(call.IsInScenario(), odtTime);
    m_timerSpeaking.SetRunning(call.IsSpeaking(), odtTime);
    m_timerProcessing.SetRunning(call.IsProcessing(), odtTime);
    m_timerRinging.SetRunning(call.IsRinging(), odtTime);
    m_timerClerical.SetRunning(call.IsClerical(), odtTime);
    m_timerOnHold.SetRunning(call.IsOnHold(), odtTime);
    switch (nCode) {
    case 9: m_bOverflowNoMember = true; break;
    case 10: m_bOverflowQueueFull = true; break;
    case 11: m_bOverflowNoQualifiedMember = true; break;
    case 21: m_bCoverageRoute = true; break;
    case 6: m_bAgentDisconnected = true; break;
    default: break;
    }
    // The value -1 means that nothing has been recorded yet, so only the first code 12 counts.
    // With 18 seconds in the queue at the first and 40 at a second one, 18 stays.
    if (nCode == 12 && m_nTimeInQueueBeforeRecord == -1)
        m_nTimeInQueueBeforeRecord = RoundedSeconds(m_timerQueue.GetDurationAt(odtTime));
    if (call.IsSpeaking()) m_timerWaiting.SetRunning(false, odtTime);
    const std::shared_ptr<const CInboundGroup> pGroup = CInboundGroup::GetObject(m_nInboundGroupId);
    // The group is told only when the flag changes, which pairs each OnCallQueued with one
    // OnCallLeftQueue. Three queued events in a row raise the group's count once. The flag follows
    // the call even when the group can no longer be found.
    if (!call.IsQueued()) {
        if (m_bWaiting) {
            if (pGroup) pGroup->OnCallLeftQueue();
            m_bWaiting = false;
        }
        m_timerWaiting.SetRunning(false, odtTime);
    } else if (!m_bWaiting) {
        if (pGroup) pGroup->OnCallQueued();
        m_bWaiting = true;
    }
    // An agent already noted is kept when the call has none at the moment, so the part retains the
    // last agent known.
    if (call.GetAgentId() > 0) m_nAgentId = call.GetAgentId();
}

// The timers are created at the joining time but not started; the Update that follows for the same
// event switches on those that fit the call's state.
CKvCallLocation::CKvCallLocation(LONG nLocationId, const COleDateTime& odtStart)
    : m_nLocationId(nLocationId),
      m_timerSpeaking(odtStart),
      m_timerRinging(odtStart),
      m_timerOnHold(odtStart),
      m_timerNumberEntering(odtStart)
{
}

// Here a disconnect, code 6, is noted against the location, as the agent, group and project parts
// do for themselves. The flags stay set until the part is stored.
void CKvCallLocation::Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime)
{
    m_timerSpeaking.SetRunning(call.IsSpeaking(), odtTime);
    m_timerRinging.SetRunning(call.IsRinging(), odtTime);
    m_timerOnHold.SetRunning(call.IsOnHold(), odtTime);
    if (nCode == 4) {
        // Every hold starts the number entering of a transfer afresh.
        m_timerNumberEntering = CStatTimer(odtTime);
        m_timerNumberEntering.SetRunning(true, odtTime);
    }
    m_timerNumberEntering.SetRunning(call.IsOutboundStart(), odtTime);
    switch (nCode) {
    case 17: m_bDiversionOnBusy = true; break;
    case 18: m_bDiversionOnNoAnswer = true; break;
    case 6: m_bLocationDisconnected = true; break;
    default: break;
    }
}

CKvCallProject::CKvCallProject(LONG nProjectId, const COleDateTime& odtStart)
    : m_nProjectId(nProjectId), m_timerScenario(odtStart)
{
}

// A project measures scenario time only; the other call states do not touch it.
void CKvCallProject::Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime)
{
    m_timerScenario.SetRunning(call.IsInScenario(), odtTime);
    if (nCode == 6) m_bProjectDisconnected = true;
}

CKvCallNumber::CKvCallNumber(const CString& strNumber, const COleDateTime& odtStart)
    : m_strNumber(strNumber), m_timerSpeaking(odtStart), m_timerRinging(odtStart)
{
}

// The record calls this only for numbers that already have a part or have just been given one
// while ringing, so the diversion flags belong to a number that was really tried.
void CKvCallNumber::Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime)
{
    if (nCode == 17) m_bDiversionOnBusy = true;
    if (nCode == 18) m_bDiversionOnNoAnswer = true;
    m_timerSpeaking.SetRunning(call.IsSpeaking(), odtTime);
    m_timerRinging.SetRunning(call.IsRinging(), odtTime);
}

// Number entering and hold both start at the opening, as the respondent is put on hold while a
// number is chosen. The pulse count is a snapshot: opened at 5 pulses, the part keeps 5 even if
// the call reaches 9.
CKvCallTransfer::CKvCallTransfer(LONG nAgentId, LONG nLocationId, LONG nAOCPulses, const COleDateTime& odtStart)
    : m_nAgentId(nAgentId),
      m_nLocationId(nLocationId),
      m_nAOCPulsesAtOpening(nAOCPulses),
      m_timerNumberEntering(odtStart),
      m_timerRinging(odtStart),
      m_timerBacktalk(odtStart),
      m_timerOnHold(odtStart),
      m_timerExternalSpeaking(odtStart)
{
    m_timerNumberEntering.SetRunning(true, odtStart);
    m_timerOnHold.SetRunning(true, odtStart);
}

void CKvCallTransfer::Update(const CKvCall& call, SHORT nCode, const COleDateTime& odtTime, LONG nInboundGroupId,
                             LONG nAgentId, LONG nProjectId, LONG nLocationId, const CString& strNumber)
{
    // Any of these codes ends the number entering for good, because nothing in this method starts
    // the timer again.
    if (nCode == 13 || nCode == 14 || nCode == 29) m_timerNumberEntering.SetRunning(false, odtTime);
    m_timerRinging.SetRunning(call.IsRinging(), odtTime);
    m_timerBacktalk.SetRunning(call.GetCallState() == CKvCallBase::STATE_ON_HOLD_TRANSFER, odtTime);
    // Code 20 ends the hold and fixes the target of the transfer. The ids and the number are those
    // of the event, unlike the agent and location given to the constructor, which are those that
    // opened it.
    if (nCode == 20) {
        m_timerOnHold.SetRunning(false, odtTime);
        m_strTransferNumber = strNumber;
        m_nTransferAgentId = nAgentId;
        m_nTransferLocationId = nLocationId;
        m_nTransferInboundGroupId = nInboundGroupId;
        m_nTransferProjectId = nProjectId;
    }
    // Nothing here stops the external speaking time, so the part is posted with the timer still
    // running, and the payload carries the closing time.
    if (nCode == 28) {
        m_timerExternalSpeaking.SetRunning(true, odtTime);
        m_bTransferExecuted = true;
    }
}

// Links two call ids from the moment of code 35. The total timer runs from then on, and the entry
// waits in the record until SaveTransferMCs posts it.
CKvCallTransferMC::CKvCallTransferMC(LONG nCallId1, LONG nCallId2, LONG nAgentId, LONG nLocationId,
                                     const COleDateTime& odtStart)
    : m_nCallId1(nCallId1), m_nCallId2(nCallId2), m_nAgentId(nAgentId), m_nLocationId(nLocationId), m_timerTotal(odtStart)
{
    m_timerTotal.SetRunning(true, odtStart);
}

// ---- The record's part operations ----

SHORT CKvCall::UpdateAgentInformation(LONG nAgentId, SHORT nCode, const COleDateTime& odtTime, LONG nUTCOffsetAgent,
                                      LONG nUTCOffsetRespondent, LONG nSessionIdAgent)
{
    // Agent 0 means that nobody is on the call now. The current agent becomes the previous one and
    // -1 marks the empty place; existing agent parts are left open.
    if (nAgentId == 0) {
        if (m_nAgentId > 0) m_nPreviousAgentId = m_nAgentId;
        m_nAgentId = -1;
        return 0;
    }
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    // An unknown agent is logged and otherwise ignored, so no part is opened and the current agent
    // does not change.
    if (!pAgent) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"%s Statistic Error Unknown Agent for ID %ld", CString(u"CKvCall::UpdateAgentInformation"),
                           nAgentId);
        return 0;
    }
    // Done before the current agent may be replaced below. With agent 7 current and an event for
    // agent 9, 7 is remembered; 9 then takes over only if the call is speaking or ringing.
    if (m_nAgentId != nAgentId && m_nAgentId != -1) m_nPreviousAgentId = m_nAgentId;
    // Lists an agent once, in order of first appearance, and keeps it after the part is gone.
    if (std::find(m_vecAgentsSeen.begin(), m_vecAgentsSeen.end(), nAgentId) == m_vecAgentsSeen.end())
        m_vecAgentsSeen.push_back(nAgentId);
    auto it = m_mapAgents.find(nAgentId);
    if (it == m_mapAgents.end()) {
        // Code 36 may update an existing part but must not make an agent a participant.
        if (nCode == 36) return 0;
        it = m_mapAgents.emplace(nAgentId, std::make_unique<CKvCallAgent>(m_nCallId, nAgentId, odtTime)).first;
        // Counted when a part is opened, not per event. An agent that leaves and later joins again
        // gets a new part and is counted a second time.
        if (const std::shared_ptr<CAgentState>& pState = pAgent->GetServerState()) pState->CountSessionCall(m_bInbound);
    }
    // Runs before the check for the end of the leg, so that the closing event still switches the
    // timers and sets its flag in the row to be saved.
    it->second->Update(*this, nCode, odtTime, nUTCOffsetAgent, nUTCOffsetRespondent, nSessionIdAgent);
    SetSessionTimers(*pAgent, *this, odtTime);
    if (!EndsLegFor(nCode, nAgentId)) {
        if (IsSpeaking() || IsRinging() || m_nAgentId == -1) m_nAgentId = nAgentId;
        return 0;
    }
    // The part leaves the map before it is posted, because the writer may free it at any time
    // afterwards. Should the agent return, a fresh part with timers from zero gives another row.
    std::unique_ptr<CKvCallAgent> pPart = std::move(it->second);
    m_mapAgents.erase(it);
    // Must come before the agent row, which passes the part's ownership on; afterwards the part
    // may not be touched.
    if (!m_bInbound) PostOutboundGroupRow(*pPart, odtTime);
    PostPart(WM_STAT_SAVE_AGENT_STAT, std::move(pPart), odtTime);
    // Uses the agent id and not the part, which is gone by now. Passing true credits the call's
    // pulses to the session.
    ReleaseAgent(nAgentId, odtTime, true);
    return 0;
}

SHORT CKvCall::UpdateInboundGroupInformation(LONG nGroupId, SHORT nCode, const COleDateTime& odtTime, LONG nAgentId)
{
    const std::shared_ptr<const CInboundGroup> pGroup = CInboundGroup::GetObject(nGroupId);
    if (!pGroup || pGroup->IsDeleted()) return 0;
    // The agent's current group follows each event that names both, and code 27 resets it to -1.
    // This happens even when no part exists for the group.
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
        pAgent->SetCurrentInboundGroupId(nCode == 27 ? -1 : nGroupId);
    auto it = m_mapInboundGroups.find(nGroupId);
    if (it == m_mapInboundGroups.end()) {
        if (nCode == 36) return 0;
        it = m_mapInboundGroups.emplace(nGroupId, std::make_unique<CKvCallInboundGroup>(nGroupId, odtTime)).first;
    }
    it->second->Update(*this, nCode, odtTime);
    if (!EndsLegFor(nCode, nAgentId)) {
        // The group becomes the current one only when the call is speaking, queued or ringing, or
        // when there is none yet; other events leave the earlier choice in place.
        if (IsSpeaking() || IsQueued() || m_nState == STATE_RINGING || m_nInboundGroupId == -1)
            m_nInboundGroupId = nGroupId;
        return 0;
    }
    std::unique_ptr<CKvCallInboundGroup> pPart = std::move(it->second);
    m_mapInboundGroups.erase(it);
    // A part can close while the call still counts as queued. Its place has to be given back here,
    // since no later event reaches this part and the group would otherwise go on counting the
    // call.
    if (pPart->m_bWaiting) {
        if (const std::shared_ptr<const CInboundGroup> pNow = CInboundGroup::GetObject(nGroupId)) pNow->OnCallLeftQueue();
    }
    PostPart(WM_STAT_SAVE_INBOUND_GROUP_STAT, std::move(pPart), odtTime);
    return 0;
}

SHORT CKvCall::UpdateLocationInformation(LONG nLocationId, SHORT nCode, const COleDateTime& odtTime)
{
    if (!CLocation::Exists(nLocationId)) return 0;
    if (std::find(m_vecLocationsSeen.begin(), m_vecLocationsSeen.end(), nLocationId) == m_vecLocationsSeen.end())
        m_vecLocationsSeen.push_back(nLocationId);
    auto it = m_mapLocations.find(nLocationId);
    if (it == m_mapLocations.end())
        it = m_mapLocations.emplace(nLocationId, std::make_unique<CKvCallLocation>(nLocationId, odtTime)).first;
    it->second->Update(*this, nCode, odtTime);
    // The agent argument is 0 because a location's leg is judged by the code alone; projects,
    // numbers and routes do the same.
    if (!EndsLegFor(nCode, 0)) {
        // Only speaking makes a location the current one, so ringing at a second location does not
        // displace the one in conversation.
        if (IsSpeaking()) m_nLocationId = nLocationId;
        return 0;
    }
    std::unique_ptr<CKvCallLocation> pPart = std::move(it->second);
    m_mapLocations.erase(it);
    PostPart(WM_STAT_SAVE_LOCATION_STAT, std::move(pPart), odtTime);
    return 0;
}

// Unlike agents, groups and locations, a project is not noted as the current one; only its part is
// kept. Unknown projects are ignored.
SHORT CKvCall::UpdateProjectInformation(LONG nProjectId, SHORT nCode, const COleDateTime& odtTime)
{
    if (!CProject::Exists(nProjectId)) return 0;
    auto it = m_mapProjects.find(nProjectId);
    if (it == m_mapProjects.end())
        it = m_mapProjects.emplace(nProjectId, std::make_unique<CKvCallProject>(nProjectId, odtTime)).first;
    it->second->Update(*this, nCode, odtTime);
    if (!EndsLegFor(nCode, 0)) return 0;
    std::unique_ptr<CKvCallProject> pPart = std::move(it->second);
    m_mapProjects.erase(it);
    PostPart(WM_STAT_SAVE_PROJECT_STAT, std::move(pPart), odtTime);
    return 0;
}

// Numbers are keyed by their text, so two spellings of one number make two parts.
SHORT CKvCall::UpdateNumberInformation(const CString& strNumber, SHORT nCode, const COleDateTime& odtTime)
{
    if (strNumber.IsEmpty()) return 0;
    auto it = m_mapNumbers.find(strNumber);
    if (it == m_mapNumbers.end()) {
        // A number joins the call only while it rings.
        if (m_nState != STATE_RINGING_TRANSFER) return 0;
        it = m_mapNumbers.emplace(strNumber, std::make_unique<CKvCallNumber>(strNumber, odtTime)).first;
    }
    it->second->Update(*this, nCode, odtTime);
    if (!EndsLegFor(nCode, 0)) return 0;
    std::unique_ptr<CKvCallNumber> pPart = std::move(it->second);
    m_mapNumbers.erase(it);
    PostPart(WM_STAT_SAVE_NUMBER_STAT, std::move(pPart), odtTime);
    return 0;
}

// Copies the statistics row ids of the related parts into the route, as they stand now. It is
// called after the other updates, so a part closed by the same event is no longer found, and the
// id stored by an earlier event stays in the route.
SHORT CKvCall::UpdateRouteInformation(LONG nRouteId, SHORT nCode, const COleDateTime& odtTime, LONG nAgentId,
                                      LONG nInboundGroupId, LONG nLocationId, LONG nProjectId, const CString& strNumber)
{
    if (!CRoute::Exists(nRouteId)) return 0;
    auto it = m_mapRoutes.find(nRouteId);
    if (it == m_mapRoutes.end())
        it = m_mapRoutes.emplace(nRouteId, std::make_unique<CKvCallRoute>(nRouteId, odtTime)).first;
    CKvCallRoute& route = *it->second;
    if (const auto agent = m_mapAgents.find(nAgentId); agent != m_mapAgents.end() && CAgent::Exists(nAgentId))
        route.m_nAgentRowId = agent->second->m_nStatisticsRowId;
    if (const auto group = m_mapInboundGroups.find(nInboundGroupId);
        group != m_mapInboundGroups.end() && CInboundGroup::Exists(nInboundGroupId))
        route.m_nInboundGroupRowId = group->second->m_nStatisticsRowId;
    if (const auto location = m_mapLocations.find(nLocationId);
        location != m_mapLocations.end() && CLocation::Exists(nLocationId))
        route.m_nLocationRowId = location->second->m_nStatisticsRowId;
    if (const auto project = m_mapProjects.find(nProjectId); project != m_mapProjects.end() && CProject::Exists(nProjectId))
        route.m_nProjectRowId = project->second->m_nStatisticsRowId;
    // An empty number finds nothing here, as UpdateNumberInformation does not create a part for
    // one.
    if (const auto number = m_mapNumbers.find(strNumber); number != m_mapNumbers.end())
        route.m_nNumberRowId = number->second->m_nStatisticsRowId;
    if (!m_arrTransfers.empty()) route.m_nTransferRowId = m_arrTransfers.front()->m_nStatisticsRowId;
    if (!EndsLegFor(nCode, 0)) {
        if (IsSpeaking()) m_nRouteId = nRouteId;
        return 0;
    }
    // The reference taken above points to the part itself and not to the map entry, but it must
    // not be used once the part is posted.
    std::unique_ptr<CKvCallRoute> pPart = std::move(it->second);
    m_mapRoutes.erase(it);
    PostPart(WM_STAT_SAVE_ROUTE_STAT, std::move(pPart), odtTime);
    return 0;
}

SHORT CKvCall::UpdateTransferInformation(SHORT nCode, const COleDateTime& odtTime, LONG nInboundGroupId, LONG nAgentId,
                                         LONG nProjectId, LONG nLocationId, const CString& strNumber)
{
    // Opening clears the flag and code 29 sets it again after closing, so at most one transfer is
    // open. For the codes 4, 4, 29, 4, the second 4 is ignored, 29 posts the first transfer and
    // the last 4 opens a new one.
    if (nCode == 4 && m_bTransferMayOpen) {
        m_arrTransfers.push_back(std::make_unique<CKvCallTransfer>(m_nAgentId, m_nLocationId, m_nAOCPulses, odtTime));
        m_bTransferMayOpen = false;
    }
    // The opening event passes through here as well, and a closing one does so before the part is
    // posted below, so its time is included.
    if (!m_arrTransfers.empty())
        m_arrTransfers.back()->Update(*this, nCode, odtTime, nInboundGroupId, nAgentId, nProjectId, nLocationId, strNumber);
    if (nCode == 29) {
        m_bTransferMayOpen = true;
        if (!m_arrTransfers.empty()) {
            std::unique_ptr<CKvCallTransfer> pPart = std::move(m_arrTransfers.back());
            m_arrTransfers.pop_back();
            PostPart(WM_STAT_SAVE_TRANSFER_STAT, std::move(pPart), odtTime);
        }
    } else if (nCode == 27) {
        std::vector<std::unique_ptr<CKvCallTransfer>> arrTransfers;
        // Swapping empties the record's list before anything is posted, so it holds no pointers
        // that have changed owner. Code 27 uses a message of its own, different from the one for
        // code 29.
        arrTransfers.swap(m_arrTransfers);
        for (std::unique_ptr<CKvCallTransfer>& pPart : arrTransfers)
            PostPart(WM_STAT_SAVE_TRANSFER_EXTERNAL_SPEAKING_TIME, std::move(pPart), odtTime);
    }
    return 0;
}

SHORT CKvCall::SaveTransferMCs(SHORT nCode, const COleDateTime& odtTime)
{
    if (nCode != 3) return 0;
    std::vector<std::unique_ptr<CKvCallTransferMC>> arrEntries;
    arrEntries.swap(m_arrTransferMCs);
    for (std::unique_ptr<CKvCallTransferMC>& pEntry : arrEntries) {
        // The payload is built here instead of through PostPart because these rows carry no
        // pointer to the record.
        auto pPayload = std::make_unique<CKvCallStatPayload>();
        pPayload->m_odtTime = odtTime;
        if (PostToStatistics(WM_STAT_SAVE_TRANSFER_MC_STAT, reinterpret_cast<WPARAM>(pEntry.get()),
                                        reinterpret_cast<LPARAM>(pPayload.get()))) {
            // Both objects are let go only after a successful post. An entry that could not be
            // queued is freed together with the local list, and its payload at the end of the loop
            // pass.
            pEntry.release();
            pPayload.release();
        }
    }
    return 0;
}
