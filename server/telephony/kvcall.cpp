/*
 * Applies one call's events in a fixed order: call-level fields and state first, then the parts,
 * counters and timers, and last the hand-over and broadcast. OnStatistic is the driver; the part
 * updates it calls live in kvcallparts.cpp and read the state it has just set, so they cannot run
 * before it. When the call ends, OnCallEnded posts the record and then its remaining parts, and
 * OnStatistic follows with the routes. Everything sent outside goes through one replaceable
 * services object, and a successful post passes ownership of the posted part and its payload to
 * the statistics writer.
 */
#include "server/telephony/kvcall.h"

#include <atomic>

#include "model/agents/agent.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/registry/lfobjectedit.h"
#include "server/agents/agentconnections.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "model/contacts/contact.h"
#include "server/base/serverservices.h"
#include "server/base/statisticssink.h"
#include "server/telephony/livecallhost.h"
#include "tevcmn/statictools.h"

namespace {

// The services the application serves, used while no test installs its own.
class CAppKvCallServices : public IKvCallServices {
public:
    bool PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        // The pointer is loaded once into a local, so the null test and the call use the same sink
        // even if the service is exchanged meanwhile. Without a sink the result is false and the
        // caller still owns what it wanted to post.
        IStatisticsSink* pStatistics = ServerServices().pStatistics.load();
        return pStatistics && pStatistics->PostToStatDbThread(nMessage, wParam, lParam);
    }
    void BroadcastCallEvent(SHORT nCode, const COleDateTime& odtTime, LONG nAgentId, const CKvCall& call) override
    {
        if (ILiveCallHost* pHost = ServerServices().pLiveCalls.load()) pHost->OnLiveCallEvent(nCode, odtTime, nAgentId, call);
    }
    CSmartPtr<CContact> FindContactInCall(LONG nVocatraCallId) override
    {
        ILiveCallHost* pHost = ServerServices().pLiveCalls.load();
        return pHost ? pHost->GetContactInCall(nVocatraCallId) : CSmartPtr<CContact>();
    }
    // Builds a flat copy of the call's fields for the client, so the sockets need no access to the
    // record itself. An agent without sockets yields false before anything is gathered.
    bool SendCallInformation(const CAgent& agent, int nCode, const CKvCall& call) override
    {
        const std::shared_ptr<CAgentSockets>& pSockets = agent.GetSockets();
        if (!pSockets) return false;
        CCallInfo info;
        info.nCallId = call.GetCallId();
        info.nInboundGroupId = call.GetInboundGroupId();
        info.nOutboundGroupId = call.GetOutboundGroupId();
        info.nInboundNumberId = call.GetInboundNumberId();
        info.nAgentId = agent.GetId();
        info.strCli = call.GetCLI();
        info.strDid = call.GetDID();
        info.nCallType = call.GetCallType();
        info.bInbound = call.IsInbound();
        info.bStateChange12 = call.IsCode12Seen();
        // Timers are null until StartTimers has run; the durations in the structure then keep
        // their initial values.
        if (const CStatTimer* pTotal = call.GetTotalTimer()) info.dTotalSeconds = pTotal->GetDuration().GetTotalSeconds();
        if (const CStatTimer* pQueue = call.GetQueueTimer()) info.dQueueSeconds = pQueue->GetDuration().GetTotalSeconds();
        return pSockets->SendCatiCallInfo(nCode, info);
    }
};

CAppKvCallServices g_appServices;
// Points at the services in use and is not null, since SetServices swaps null for the
// application's object; Services() can therefore dereference it unchecked.
std::atomic<IKvCallServices*> g_pServices{&g_appServices};

IKvCallServices& Services()
{
    return *g_pServices.load();
}

void SetAgentSessionTimers(const CAgent& agent, bool bSpeaking, bool bRinging, bool bInbound, const COleDateTime& odtTime)
{
    if (const std::shared_ptr<CAgentState>& pState = agent.GetServerState())
        pState->SetSessionCallTimes(bSpeaking, bRinging, bInbound, odtTime);
}

}  // namespace

IKvCallServices& CKvCall::GetServices()
{
    return Services();
}

// Only the bare pointer is stored, so the caller keeps ownership and the object must stay alive
// until another one is installed and no thread is still inside it.
void CKvCall::SetServices(IKvCallServices* pServices)
{
    g_pServices.store(pServices ? pServices : &g_appServices);
}

CKvCall::CKvCall(bool bInbound) : CKvCallBase(bInbound) {}

// The object map and lock bases are built fresh instead of copied, so the copy has a lock of its
// own and does not share the source's.
CKvCall::CKvCall(const CKvCall& other) : CKvCallBase(other), CObjectMapClass<CKvCall, CKvCall>(), CLockObject()
{
    CopyCallData(other);
}

CKvCall& CKvCall::operator=(const CKvCall& other)
{
    // Without this test a self-assignment would reach DeleteParts through CopyCallData and throw
    // away the record's own parts.
    if (this != &other) {
        CKvCallBase::operator=(other);
        CopyCallData(other);
    }
    return *this;
}

CKvCall::~CKvCall()
{
    DeleteParts();
}

// Destroying the agent parts has side effects: each one takes the call off its agent's busy calls
// and posts its alarm updates. The record's own alarm ids are posted and forgotten here too.
void CKvCall::DeleteParts()
{
    m_mapAgents.clear();
    m_mapLocations.clear();
    m_mapInboundGroups.clear();
    m_mapProjects.clear();
    m_mapNumbers.clear();
    m_mapRoutes.clear();
    m_alarmIds.PostAlarmUpdates();
    m_arrTransfers.clear();
    m_arrTransferMCs.clear();
}

void CKvCall::CopyCallData(const CKvCall& other)
{
    // Timers are cloned, not shared, so both records go on measuring independently. A null source
    // timer clears the target's.
    const auto copy = [](std::unique_ptr<CStatTimer>& pTarget, const std::unique_ptr<CStatTimer>& pSource) {
        pTarget = pSource ? std::make_unique<CStatTimer>(*pSource) : nullptr;
    };
    copy(m_pTimerTotal, other.m_pTimerTotal);
    copy(m_pTimerProcessing, other.m_pTimerProcessing);
    copy(m_pTimerSpeaking, other.m_pTimerSpeaking);
    copy(m_pTimerQueue, other.m_pTimerQueue);
    copy(m_pTimerScenario, other.m_pTimerScenario);
    copy(m_pTimerRinging, other.m_pTimerRinging);
    copy(m_pTimerClerical, other.m_pTimerClerical);
    copy(m_pTimerOnHold, other.m_pTimerOnHold);
    copy(m_pTimerCall, other.m_pTimerCall);
    m_nDiversionsOnBusy = other.m_nDiversionsOnBusy;
    m_nDiversionsOnNoAnswer = other.m_nDiversionsOnNoAnswer;
    m_nDiversionsOnAgentPaused = other.m_nDiversionsOnAgentPaused;
    m_nOverflowsNoMember = other.m_nOverflowsNoMember;
    m_nOverflowsQueueFull = other.m_nOverflowsQueueFull;
    m_nOverflowsNoQualifiedMember = other.m_nOverflowsNoQualifiedMember;
    m_bMaxOverflowsReached = other.m_bMaxOverflowsReached;
    m_bCode12Seen = other.m_bCode12Seen;
    m_bTransferMayOpen = other.m_bTransferMayOpen;
    m_nTelephonyChannel = other.m_nTelephonyChannel;
    m_nListId = other.m_nListId;
    m_nDialingMode = other.m_nDialingMode;
    // Parts the target held before an assignment describe its former call and must not survive
    // next to the copied data. For a newly constructed copy this finds nothing to delete.
    DeleteParts();
}

void CKvCall::StartTimers(const COleDateTime& odtTime)
{
    m_odtStart = odtTime;
    for (auto* pTimer : {&m_pTimerTotal, &m_pTimerProcessing, &m_pTimerSpeaking, &m_pTimerQueue, &m_pTimerScenario,
                         &m_pTimerRinging, &m_pTimerClerical, &m_pTimerOnHold, &m_pTimerCall})
        *pTimer = std::make_unique<CStatTimer>(odtTime);
    // Only the total is started here; the other eight follow the call state through
    // SetTimersRunning.
    m_pTimerTotal->SetRunning(true, odtTime);
}

void CKvCall::SetTimersRunning(const COleDateTime& odtTime)
{
    // StartTimers creates all nine timers together, so testing the total timer is enough for the
    // ones used below.
    if (!m_pTimerTotal) return;
    m_pTimerRinging->SetRunning(IsRinging(), odtTime);
    m_pTimerQueue->SetRunning(IsQueued(), odtTime);
    m_pTimerScenario->SetRunning(IsInScenario(), odtTime);
    m_pTimerSpeaking->SetRunning(IsSpeaking(), odtTime);
    m_pTimerProcessing->SetRunning(IsProcessing(), odtTime);
    m_pTimerClerical->SetRunning(IsClerical(), odtTime);
    m_pTimerOnHold->SetRunning(IsOnHold(), odtTime);
    // This timer follows the flag that code 27 sets and not the call state. If code 27 arrives 90
    // seconds into a call, it stops there, while the total timer, which this method leaves alone,
    // runs on.
    m_pTimerCall->SetRunning(!m_bCallPartEnded, odtTime);
}

bool CKvCall::PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    return Services().PostToStatistics(nMessage, wParam, lParam);
}

// Has to be called before the agent row is posted: the part is only lent to this message, and
// since messages are handled in posting order, the writer is finished with it here before the
// agent row frees it. Only the payload changes owner.
void CKvCall::PostOutboundGroupRow(CKvCallAgent& part, const COleDateTime& odtTime)
{
    // The agent row posted next owns and frees the part.
    auto pPayload = std::make_unique<CKvCallStatPayload>();
    pPayload->m_odtTime = odtTime;
    pPayload->m_pCall = this;
    if (Services().PostToStatistics(WM_STAT_SAVE_OUTBOUND_GROUP_STAT, reinterpret_cast<WPARAM>(&part),
                                    reinterpret_cast<LPARAM>(pPayload.get())))
        pPayload.release();
}

// Sets the agent's session to neither speaking nor ringing and removes the call from its busy
// calls. Pulses are added when a leg ends during the call; OnCallEnded passes false for the agents
// still on it.
void CKvCall::ReleaseAgent(LONG nAgentId, const COleDateTime& odtTime, bool bAddPulses)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return;
    SetAgentSessionTimers(*pAgent, false, false, m_bInbound, odtTime);
    if (bAddPulses) {
        if (const std::shared_ptr<CAgentState>& pState = pAgent->GetServerState())
            pState->AddSessionPulses(m_bInbound, m_nAOCPulses);
    }
    serveragent::RemoveCall(*pAgent, m_nCallId);
}

void CKvCall::SendCallInformation(LONG nAgentId, int nCode) const
{
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
        Services().SendCallInformation(*pAgent, nCode, *this);
}

SHORT CKvCall::OnStatistic(const CKvCallEvent& event, bool& bEnded)
{
    bEnded = false;
    const SHORT nCode = event.nCode;
    const COleDateTime& t = event.odtTime;
    // Codes that are mere events leave the state and its start time alone, so the predicates
    // below, such as IsSpeaking, still answer for the last real state.
    if (!IsEventCode(nCode)) {
        m_nState = nCode;
        m_odtStateStart = t;
    }
    m_nCallType = event.nCallType;
    // Zero means that the event names no inbound number, so the known one is kept; the telephony
    // channel below is treated likewise. Most other fields are overwritten even by an event's
    // defaults.
    if (event.nInboundNumberId != 0) m_nInboundNumberId = event.nInboundNumberId;
    if (m_nCallType == CALLTYPE_EMAIL) {
        m_strEmailReference = event.strCaller;
        m_strCLI.Empty();
        m_strDID.Empty();
        m_strDID = CEmailBox::GetName(CStaticTools::ToLong(event.strCalled), true);
    } else {
        m_strCLI = event.strCaller;
        m_strDID = event.strCalled;
    }
    m_nDisconnectCause = event.nDisconnectCause;
    // Must precede the part updates, because a transfer stores the pulse count at its opening and
    // a departing agent's session is credited with it.
    SetAOCPulses(event.nAOCPulses);
    m_nTaskResult = event.nTaskResult;
    m_nTaskSubResult = event.nTaskSubResult;
    m_strTag = event.strTag;
    m_nTaskId = event.nTaskId;
    if (event.nTelephonyChannel > 0) m_nTelephonyChannel = event.nTelephonyChannel;
    m_nBlackListId = event.nBlackListId;
    m_bMaxIncomingCallsReached = event.bMaxIncomingCallsReached;
    m_nListId = event.nListId;
    m_nDialingMode = event.nDialingMode;
    m_nOutboundGroupId = event.nOutboundGroupId;
    m_mapExtraCallInfo = event.mapExtraCallInfo;

    // Code 35 only records the pair of call ids and informs the previous agent; parts, counters
    // and timers are not touched and nothing is broadcast. The previous agent is reset to -1
    // before sending, so a second code 35 does not inform it again.
    if (nCode == 35) {
        m_arrTransferMCs.push_back(
            std::make_unique<CKvCallTransferMC>(m_nCallId, event.nSecondCallId, m_nAgentId, m_nLocationId, t));
        if (m_nPreviousAgentId > 0) {
            const LONG nPrevious = m_nPreviousAgentId;
            m_nPreviousAgentId = -1;
            SendCallInformation(nPrevious, 3);
        }
        return 0;
    }
    if (nCode == 3) SaveTransferMCs(nCode, t);

    // Called even for agent 0, which clears the current agent, whereas the updates below skip an
    // id of 0. It comes first because the group part reads the current agent from the call.
    UpdateAgentInformation(event.nAgentId, nCode, t, event.nUTCOffsetAgent, event.nUTCOffsetRespondent,
                           event.nSessionIdAgent);
    if (event.nInboundGroupId != 0) UpdateInboundGroupInformation(event.nInboundGroupId, nCode, t, event.nAgentId);
    if (event.nLocationId != 0) UpdateLocationInformation(event.nLocationId, nCode, t);
    if (event.nProjectId != 0) UpdateProjectInformation(event.nProjectId, nCode, t);
    if (!event.strExternalNumber.IsEmpty()) UpdateNumberInformation(event.strExternalNumber, nCode, t);
    // Follows the agent and location updates, since a newly opened transfer takes the record's
    // current agent and location.
    UpdateTransferInformation(nCode, t, event.nInboundGroupId, event.nAgentId, event.nProjectId, event.nLocationId,
                              event.strExternalNumber);

    // Codes that match neither branch leave the agent's entry as it was.
    if (IsProcessing() || nCode == 38)
        m_mapAgentProcessing[event.nAgentId] = true;
    else if (nCode == 2 || nCode == 24)
        m_mapAgentProcessing[event.nAgentId] = false;

    switch (nCode) {
    case 17: ++m_nDiversionsOnBusy; break;
    case 18: ++m_nDiversionsOnNoAnswer; break;
    case 22: ++m_nDiversionsOnAgentPaused; break;
    case 9: ++m_nOverflowsNoMember; break;
    case 10: ++m_nOverflowsQueueFull; break;
    case 11: ++m_nOverflowsNoQualifiedMember; break;
    default: break;
    }

    if (nCode == 25) {
        m_bMaxOverflowsReached = true;
        if (m_nCallType == CALLTYPE_EMAIL) {
            // The edit handle gives up after a bounded number of lost races.
            CLFObjectEdit<CEmailBox> edit(CEmailBox::GetObject(CStaticTools::ToLong(event.strCaller)));
            if (!(edit == nullptr)) {
                do {
                    edit->SetAlarmMaxOverflowReached(true);
                } while (!edit.Save(true));
            }
        } else if (event.nInboundNumberId != 0) {
            if (const std::shared_ptr<const CInboundNumber> pNumber = CInboundNumber::GetObject(event.nInboundNumberId))
                pNumber->SetAlarmOverflowReached(true);
        }
    }
    if (nCode == 12) m_bCode12Seen = true;
    if (nCode == 27) m_bCallPartEnded = true;

    // Placed after the code 27 flag is set, so that the call timer stops at this very event.
    SetTimersRunning(t);

    if (nCode == 3) {
        // Gives back the queue places of groups other than the event's own, whose part has already
        // settled its count in the update above. It must run before OnCallEnded empties the map.
        for (const auto& [nGroupId, pPart] : m_mapInboundGroups) {
            if (!pPart->m_bWaiting) continue;
            if (const std::shared_ptr<const CInboundGroup> pGroup = CInboundGroup::GetObject(nGroupId))
                pGroup->OnCallLeftQueue();
        }
        bEnded = true;
        OnCallEnded(t);
        if (event.nRouteId != 0)
            UpdateRouteInformation(event.nRouteId, nCode, t, event.nAgentId, event.nInboundGroupId, event.nLocationId,
                                   event.nProjectId, event.strExternalNumber);
        // Routes go last: OnCallEnded leaves them alone, and the update above may still open or
        // change one.
        while (!m_mapRoutes.empty()) {
            auto node = m_mapRoutes.extract(m_mapRoutes.begin());
            PostPart(WM_STAT_SAVE_ROUTE_STAT, std::move(node.mapped()), t);
        }
    } else if (event.nRouteId != 0) {
        UpdateRouteInformation(event.nRouteId, nCode, t, event.nAgentId, event.nInboundGroupId, event.nLocationId,
                               event.nProjectId, event.strExternalNumber);
    }

    // Code 36 is answered to the event's agent alone; other clients get no broadcast.
    if (nCode == 36) {
        SendCallInformation(event.nAgentId, 3);
        return 0;
    }
    Services().BroadcastCallEvent(nCode, t, event.nAgentId, *this);
    return 0;
}

// Posts the call row first and then the parts still present. Participants that left earlier were
// posted at that time and are no longer in the maps, so none is handed over twice.
SHORT CKvCall::OnCallEnded(const COleDateTime& odtTime)
{
    auto pPayload = std::make_unique<CKvCallStatPayload>();
    pPayload->m_odtTime = odtTime;
    if (Services().PostToStatistics(WM_STAT_SAVE_CALL_STAT, reinterpret_cast<WPARAM>(this),
                                    reinterpret_cast<LPARAM>(pPayload.get())))
        pPayload.release();

    while (!m_mapAgents.empty()) {
        // Extracting the node takes the part out of the record before it is posted, so no map
        // refers to an object the writer may already have freed. The smallest key goes first:
        // agent 7 before agent 12.
        auto node = m_mapAgents.extract(m_mapAgents.begin());
        std::unique_ptr<CKvCallAgent> pPart = std::move(node.mapped());
        if (!m_bInbound) PostOutboundGroupRow(*pPart, odtTime);
        ReleaseAgent(pPart->m_nAgentId, odtTime, false);
        PostPart(WM_STAT_SAVE_AGENT_STAT, std::move(pPart), odtTime);
    }
    while (!m_mapInboundGroups.empty()) {
        auto node = m_mapInboundGroups.extract(m_mapInboundGroups.begin());
        PostPart(WM_STAT_SAVE_INBOUND_GROUP_STAT, std::move(node.mapped()), odtTime);
    }
    while (!m_mapLocations.empty()) {
        auto node = m_mapLocations.extract(m_mapLocations.begin());
        PostPart(WM_STAT_SAVE_LOCATION_STAT, std::move(node.mapped()), odtTime);
    }
    while (!m_mapNumbers.empty()) {
        auto node = m_mapNumbers.extract(m_mapNumbers.begin());
        PostPart(WM_STAT_SAVE_NUMBER_STAT, std::move(node.mapped()), odtTime);
    }
    while (!m_mapProjects.empty()) {
        auto node = m_mapProjects.extract(m_mapProjects.begin());
        PostPart(WM_STAT_SAVE_PROJECT_STAT, std::move(node.mapped()), odtTime);
    }
    return 0;
}
