// Who hears of a live call's events: supervisors who may see the call, API clients that asked for them,
// the call's agents and the TSP connections of its locations; and the snapshot an API client receives
// when it asks for live-call events.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/contacts/statcall.h"
#include "model/xml/xmlserializable.h"
#include "server/app/qelapp.h"
#include "server/callflow/telephonycalls.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"
#include "server/update/apisessions.h"
#include "server/update/supervisorsessions.h"
#include "tevcmn/statictools.h"

namespace {

constexpr SHORT c_nEventCallEnded = 3;
constexpr SHORT c_nEventOutboundStarted = 0;

// A missing timer counts as 0 seconds. Otherwise the duration is rounded to the nearest second, so
// 12.6 becomes 13.
CString FormatWholeSeconds(const CStatTimer* pTimer)
{
    const double dSeconds = pTimer ? std::round(pTimer->GetDuration().GetTotalSeconds()) : 0.0;
    return CStaticTools::FormatDoubleAsEnglish(u"%g", dSeconds);
}

}  // namespace

// ---- Tables ----

namespace callflow {

// Translates an internal event number into the code sent to API clients, for example 17 into 10.
// Numbers not in the table give 0, which SendLiveCallsToApiClient uses on purpose by passing -1.
LONG MapApiCallEvent(SHORT nEvent)
{
    static const struct {
        SHORT nEvent;
        LONG nCode;
    } s_events[] = {
        {0, 1},   {3, 2},   {6, 3},   {7, 4},   {8, 5},   {9, 6},   {10, 7},  {11, 8},
        {12, 9},  {17, 10}, {18, 11}, {21, 12}, {22, 13}, {24, 14}, {25, 15}, {27, 16},
        {28, 17}, {29, 18}, {31, 19}, {32, 20}, {35, 21}, {36, 22}, {38, 23},
    };
    for (const auto& entry : s_events)
        if (entry.nEvent == nEvent) return entry.nCode;
    return 0;
}

LONG MapManualDialResult(SHORT nResult)
{
    // The position in the array is the result number, so the order matters: result 10 gives 112,
    // and inserting an entry would shift all those after it. Negative results and those above 15
    // give 101, the same code as result 6.
    static const LONG s_codes[] = {0, 901, 902, 903, 904, 905, 101, 908, 909, 910, 112, 911, 906, 912, 913, 907};
    if (nResult < 0 || nResult >= static_cast<SHORT>(std::size(s_codes))) return 101;
    return s_codes[nResult];
}

// Builds one line of fields separated by spaces and ended by a carriage return. Receivers can tell
// the fields apart only by position, so their order is part of the protocol. The call id is sent
// without its sign.
CString FormatSupervisorCallInfo(SHORT nEvent, const CKvCall& call)
{
    CString strLine;
    strLine.Format(u"CALINF %d %d %d %s %s %s %s %d %d %d %d %d\r", static_cast<int>(std::labs(call.GetCallId())),
                   static_cast<int>(call.GetCallState()), call.IsInbound() ? 1 : 0, call.GetCLI().GetString(),
                   call.GetDID().GetString(), FormatWholeSeconds(call.GetTotalTimer()).GetString(),
                   FormatWholeSeconds(call.GetQueueTimer()).GetString(), static_cast<int>(nEvent),
                   static_cast<int>(call.GetAgentId()), static_cast<int>(call.GetInboundGroupId()),
                   static_cast<int>(call.GetTaskId()), static_cast<int>(call.GetLocationId()));
    return strLine;
}

}  // namespace callflow

// ---- TSP connections ----

void CTspConnectionMap::Add(LONG nLocationId, std::shared_ptr<ITspConnection> pConnection)
{
    std::lock_guard<std::mutex> lock(m_cs);
    // The index operator creates the location's entry on its first connection; the reserve below
    // then spares the usual handful of connections any reallocation.
    std::vector<std::shared_ptr<ITspConnection>>& arrConnections = m_map[nLocationId];
    if (arrConnections.empty()) arrConnections.reserve(10);
    arrConnections.push_back(std::move(pConnection));
}

// Finds the connection by its address, not by its content, and does nothing if the location or
// connection is unknown. The location's entry stays in the map after its last connection has gone.
void CTspConnectionMap::Remove(LONG nLocationId, const ITspConnection* pConnection)
{
    std::lock_guard<std::mutex> lock(m_cs);
    const auto it = m_map.find(nLocationId);
    if (it == m_map.end()) return;
    auto& arrConnections = it->second;
    const auto itConnection = std::find_if(arrConnections.begin(), arrConnections.end(),
                                           [pConnection](const auto& p) { return p.get() == pConnection; });
    if (itConnection != arrConnections.end()) arrConnections.erase(itConnection);
}

bool CTspConnectionMap::IsEmpty() const
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_map.empty();
}

// Returns a copy of the shared pointers, so callers work without the lock and each connection
// stays alive while they use it, even if Remove runs meanwhile.
std::vector<std::shared_ptr<ITspConnection>> CTspConnectionMap::GetConnections(LONG nLocationId) const
{
    std::lock_guard<std::mutex> lock(m_cs);
    const auto it = m_map.find(nLocationId);
    return it != m_map.end() ? it->second : std::vector<std::shared_ptr<ITspConnection>>();
}

// Sends outside the lock, so a slow connection does not hold up Add or Remove. The result says
// whether the location had a connection at all, not whether the text arrived.
bool CTspConnectionMap::SendToLocation(LONG nLocationId, const CString& strText) const
{
    const std::vector<std::shared_ptr<ITspConnection>> arrConnections = GetConnections(nLocationId);
    for (const auto& pConnection : arrConnections) pConnection->SendText(strText);
    return !arrConnections.empty();
}

// ---- Connected broadcasts ----

void CActiveBroadcasts::Add(LONG nVocatraCallId, const CSmartPtr<CContact>& pContact)
{
    std::lock_guard<std::mutex> lock(m_cs);
    // A second contact added for the same call id replaces the first.
    m_map[nVocatraCallId] = pContact;
}

// Finds and removes under one lock, so of two callers asking for the same id only one gets the
// contact; the other gets an empty pointer.
CSmartPtr<CContact> CActiveBroadcasts::Take(LONG nVocatraCallId)
{
    std::lock_guard<std::mutex> lock(m_cs);
    const auto it = m_map.find(nVocatraCallId);
    if (it == m_map.end()) return {};
    // Copied before the erase, which destroys the pointer held by the map.
    CSmartPtr<CContact> pContact = it->second;
    m_map.erase(it);
    return pContact;
}

void CActiveBroadcasts::Clear()
{
    std::lock_guard<std::mutex> lock(m_cs);
    m_map.clear();
}

// ---- The application ----

void CQelApp::AddTspConnection(LONG nLocationId, std::shared_ptr<ITspConnection> pConnection)
{
    GetTelephonyCalls().tspConnections.Add(nLocationId, std::move(pConnection));
}

void CQelApp::RemoveTspConnection(LONG nLocationId, const ITspConnection* pConnection)
{
    GetTelephonyCalls().tspConnections.Remove(nLocationId, pConnection);
}

// For call 57 and value 2 the line is "LMANDI 57 2" and a carriage return. A location without
// connections is passed over without notice.
void CQelApp::SendManualDialToTsp(LONG nLocationId, LONG nCallId, LONG nValue)
{
    CString strText;
    strText.Format(u"LMANDI %ld %ld\r", nCallId, nValue);
    GetTelephonyCalls().tspConnections.SendToLocation(nLocationId, strText);
}

CTelephonyCalls& CQelApp::GetTelephonyCalls()
{
    // Created on first use. call_once makes threads that arrive together wait for a single
    // creation, so all of them get the same object.
    std::call_once(m_onceTelephonyCalls, [this] { m_pTelephonyCalls = std::make_shared<CTelephonyCalls>(); });
    return *m_pTelephonyCalls;
}

// Passes one event on to supervisors, API clients, agents and TSP connections in turn, each with
// its own format and its own rule for who receives it. Last, it answers a manual call that an API
// client is waiting for.
void CQelApp::OnLiveCallEvent(SHORT nEvent, const COleDateTime& odtTime, LONG nAgentId, const CKvCall& call)
{
    const LONG nCallId = std::labs(call.GetCallId());

    if (ISupervisorSessions* pSessions = GetSupervisorSessions()) {
        CString strLine;
        CSupervisors::Loop loop(false);
        while (loop.HasNext()) {
            const std::shared_ptr<const CAgent> pSupervisor = loop.GetNext();
            if (!pSupervisor || !pSessions->IsSupervisorConnected(pSupervisor->GetId(), false)) continue;
            // The end of a call reaches every console, so that none keeps a call that is gone.
            if (nEvent != c_nEventCallEnded && !call.IsVisibleForRestriction(pSupervisor->GetRestrictionId())) continue;
            // Formatted for the first supervisor who qualifies and reused for the rest, so an
            // event nobody may see costs no formatting.
            if (strLine.IsEmpty()) strLine = callflow::FormatSupervisorCallInfo(nEvent, call);
            pSessions->SendLineToSupervisor(pSupervisor->GetId(), strLine);
        }
    }

    CString strXml;
    for (const std::shared_ptr<IApiConnection>& pConnection : GetApiSockets()) {
        if (!pConnection || !pConnection->IsCallInfoSubscribed()) continue;
        // The snapshot and its XML are likewise built once, for the first subscribed client; an
        // empty string means not built yet.
        if (strXml.IsEmpty()) {
            CStatLiveCall snapshot;
            call.GetStatLiveCall(snapshot);
            strXml = CXmlSerializable::ObjectToXml(&snapshot);
        }
        pConnection->SendCallInfo(nCallId, nAgentId, callflow::MapApiCallEvent(nEvent), odtTime, strXml);
    }

    IKvCallServices& services = CKvCall::GetServices();
    const auto sendToAgent = [&](LONG nId) {
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nId)) services.SendCallInformation(*pAgent, nEvent, call);
    };
    // The end goes to every agent the call has seen, including those who passed it on. Any other
    // event goes only to the agent who has it now, if there is one.
    if (nEvent == c_nEventCallEnded) {
        for (LONG nId : call.GetAgentsSeen()) sendToAgent(nId);
    } else if (call.GetAgentId() > 0) {
        sendToAgent(call.GetAgentId());
    }

    const CTspConnectionMap& tsp = GetTelephonyCalls().tspConnections;
    if (!tsp.IsEmpty()) {
        CString strText;
        // Shares the CALINF keyword with the supervisor line but is shorter and ordered
        // differently: the event comes second, and DID stands before CLI.
        strText.Format(u"CALINF %ld %ld %ld %s %s\r", nCallId, static_cast<LONG>(nEvent), call.IsInbound() ? 1L : 0L,
                       call.GetDID().GetString(), call.GetCLI().GetString());
        for (LONG nLocationId : call.GetLocationsSeen())
            if (nLocationId != 0) tsp.SendToLocation(nLocationId, strText);
        // Also reaches the locations where the call's agents sit, which need not be among the
        // call's own locations.
        for (LONG nId : call.GetAgentsSeen()) {
            const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nId);
            if (pAgent && pAgent->GetLocationId() > 0) tsp.SendToLocation(pAgent->GetLocationId(), strText);
        }
    }

    // An outbound call that starts may be the one an API client asked an agent to dial. It is
    // matched by agent and dialled number, and the client's request is then answered with the live
    // call's id.
    if (nEvent == c_nEventOutboundStarted && !call.IsInbound() && call.GetAgentId() > 0) {
        LONG nManualCallId = 0;
        if (FindApiManualCall(call.GetAgentId(), call.GetDID(), nManualCallId)) AnswerApiManualCall(nManualCallId, 1, nCallId);
    }
}

void CQelApp::SendLiveCallsToApiClient(const std::shared_ptr<IApiConnection>& pConnection)
{
    if (!pConnection) return;
    CList<LONG, LONG> listKeys;
    // Collects the ids first and then fetches each call separately, so the calls are not all
    // locked at the same time.
    GetLiveCallIds(listKeys);
    for (POSITION pos = listKeys.GetHeadPosition(); pos;) {
        const LONG nKey = listKeys.GetNext(pos);
        CStatLiveCall snapshot;
        LONG nAgentId = 0;
        {
            CLockedCallPtr pCall;
            // The call may have ended since the ids were collected; it is then left out.
            if (!GetLockedCall(nKey, pCall)) continue;
            pCall->GetStatLiveCall(snapshot);
            nAgentId = pCall->GetAgentId();
        }
        // Runs after pCall has gone out of scope, using only the copied data, so the call is not
        // held while XML is built and sent. Event -1 maps to code 0, which sets a snapshot apart
        // from the mapped events, and the time sent is when the current status began.
        pConnection->SendCallInfo(snapshot.CallId, nAgentId, callflow::MapApiCallEvent(-1), snapshot.StatusStartTime,
                                  CXmlSerializable::ObjectToXml(&snapshot));
    }
}
