// What other parts of the server read of a live call without changing it: call details, the API clients'
// snapshot, the rights check of the call-event broadcast and the extra information as XML. The caller
// holds the call lock throughout.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/agents/agent.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/contact.h"
#include "model/contacts/statcall.h"
#include "model/core/objecttype.h"
#include "model/core/smartptr.h"
#include "model/lists/contactlist.h"
#include "model/lists/listruntimestate.h"
#include "model/rights/restriction.h"
#include "model/rights/restrictionmanagement.h"
#include "model/tasks/task.h"
#include "server/agents/agentstate.h"
#include "server/stats/session.h"
#include "server/telephony/kvcall.h"
#include "tevcmn/timetools.h"

namespace {

// Rounds to the nearest second, halves upward: 2.4 s gives 2 and 2.5 s gives 3. A timer the call
// does not have counts as 0, so callers need no null check of their own.
int WholeSeconds(const CStatTimer* pTimer, const COleDateTime& odtNow)
{
    return pTimer ? static_cast<int>(std::lround(pTimer->GetDurationAt(odtNow).GetTotalSeconds())) : 0;
}

// The workstation of the agent's part: only while the agent is still in the session it was in on the call.
bool GetPartSession(const CKvCallAgent& part, CString& strHostName, CString& strIPAddress, LONG& nLocationId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(part.m_nAgentId);
    const std::shared_ptr<CAgentState> pState = pAgent ? pAgent->GetServerState() : nullptr;
    // An agent who has logged on again since the call has another session id, and its present
    // workstation would be wrong for this part.
    if (!pState || pState->GetSessionId() != part.m_nSessionIdAgent) return false;
    COleDateTime odtUnused;
    CSession session(0, 0, odtUnused);
    // The outputs are written only after this last check, so on false they still hold whatever the
    // caller put in them.
    if (!pState->GetSession(session)) return false;
    strHostName = session.GetHostName();
    strIPAddress = session.GetIPAddress();
    nLocationId = session.GetLocationId();
    return true;
}

// The states a live-call snapshot shows as they are; every other one reads as 3.
bool IsSnapshotState(SHORT nState)
{
    // State 4, for example, is not listed and is shown as 3. A new state stays hidden behind 3 in
    // the snapshot until it is added here.
    switch (nState) {
    case 1: case 2: case 3: case 5: case 13: case 14: case 15: case 16:
    case 23: case 26: case 30: case 33: case 34: case 37: case 39: case 40:
        return true;
    default:
        return false;
    }
}

// Fills the array with borrowed pointers: the map's smart pointers keep ownership, so an entry is
// valid only as long as its part stays in the record. Earlier contents of the array are dropped.
template <class Map, class Part>
void CollectParts(const Map& map, std::vector<Part*>& arrParts)
{
    arrParts.clear();
    arrParts.reserve(map.size());
    for (const auto& entry : map) arrParts.push_back(entry.second.get());
}

}  // namespace

// This implementation ignores the id and finds nothing. When GetCallDetails falls back to it, the
// contact part of the details stays unset.
CSmartPtr<CContact> IKvCallServices::FindContactInCall(LONG /*nVocatraCallId*/)
{
    return {};
}

// Fills the details in two stages: first what the record itself knows, then the data of the
// contact being called, which needs a successful lookup.
void CKvCall::GetCallDetails(CCallDetails& details) const
{
    // The record's id may be negative; readers get it without the sign, so -57 is reported as 57.
    // The contact lookups below use the same positive value.
    const LONG nCallId = std::labs(m_nCallId);
    details.SetCallId(nCallId);
    // The state goes out unchanged here, whereas GetStatLiveCall folds unlisted states into 3. The
    // two can therefore differ for the same call.
    details.SetStatus(m_nState);
    details.SetInbound(m_bInbound);
    details.SetDID(m_strDID);
    details.SetCLI(m_strCLI);
    details.SetRecordingFileLocation(CString());
    details.SetDialingMethod(m_nDialingMode);
    // Result and sub-result are fixed values in the details; the task result held by the record is
    // reported by GetStatLiveCall.
    details.SetResult(-1);
    details.SetSubResult(0);
    details.SetDisconnectCause(static_cast<SHORT>(m_nDisconnectCause));
    details.SetStartTime(m_odtStart);
    details.SetNumberEnteringTime(0);

    // One instant serves all the timers, so the durations can be compared with each other. Reading
    // the clock per timer could put two of them on different sides of a second.
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    details.SetQueueTime(WholeSeconds(m_pTimerQueue.get(), odtNow));
    details.SetScenarioTime(WholeSeconds(m_pTimerScenario.get(), odtNow));
    details.SetRingingTime(WholeSeconds(m_pTimerRinging.get(), odtNow));
    details.SetSpeakingTime(WholeSeconds(m_pTimerSpeaking.get(), odtNow));
    details.SetClericalTime(WholeSeconds(m_pTimerClerical.get(), odtNow));
    details.SetProcessingTime(WholeSeconds(m_pTimerProcessing.get(), odtNow));
    details.SetOnHoldTime(WholeSeconds(m_pTimerOnHold.get(), odtNow));
    details.SetCallTime(WholeSeconds(m_pTimerCall.get(), odtNow));
    details.SetTotalTime(WholeSeconds(m_pTimerTotal.get(), odtNow));

    details.SetInboundNumberId(m_nInboundNumberId);
    details.SetExtraInfo(GetExtraCallInfoXml());

    std::vector<CCallDetailsAgentEntry>& arrAgents = details.GetAgents();
    for (const auto& [nAgentId, pPart] : m_mapAgents) {
        CCallDetailsAgentEntry entry;
        entry.SetAgentId(pPart->m_nAgentId);
        entry.SetOffsetAgent(pPart->m_nUTCOffsetAgent);
        entry.SetOffsetRespondent(pPart->m_nUTCOffsetRespondent);
        CString strHostName, strIPAddress;
        LONG nLocationId = 0;
        // The entry is added whether or not this succeeds. Without a matching session only the
        // workstation, the location and the disconnect mark are left out.
        if (GetPartSession(*pPart, strHostName, strIPAddress, nLocationId)) {
            entry.SetHostName(strHostName);
            entry.SetIPAddress(strIPAddress);
            entry.SetLocationId(nLocationId);
            entry.SetDisconnectedByAgent(false);
        }
        arrAgents.push_back(entry);
    }
    for (const auto& entry : m_mapInboundGroups) details.GetInboundGroupIds().push_back(entry.second->m_nInboundGroupId);
    // Added without testing the id, so a non-empty list does not prove that the call has an
    // outbound group.
    details.GetOutboundGroupIds().push_back(m_nOutboundGroupId);

    details.SetTaskId(m_nTaskId);
    if (const std::shared_ptr<const CTask> pTask = CTasks::GetObject(m_nTaskId)) details.SetTaskType(pTask->GetTaskKind());
    details.SetListId(m_nListId);

    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    CSmartPtr<CContact> pContact;
    if (pList) {
        // The list's own in-call set is asked first; the services are the fallback for when the
        // list, its state or the contact is not found.
        if (const std::shared_ptr<CContactListState> pState = pList->GetListState())
            pContact = pState->FindByVocatraCallId(CContactListState::SET_IN_CALL, nCallId);
    }
    if (pContact.IsEmpty()) pContact = GetServices().FindContactInCall(nCallId);
    // Everything below describes the contact. A field that concerns the call itself must be set
    // above this line, or it is lost for calls without one.
    if (pContact.IsEmpty()) return;
    details.SetContactId(pContact->GetId());
    details.SetSurveyInterviewId(pContact->GetSurveyInterviewId());
    details.SetInterviewFiltered(pContact->IsInterviewFiltered());
    details.SetInterviewId(CGuid(pContact->GetTaskInterviewGuid()));
    details.SetContactStatus(CCallDetails::CONTACT_STATUS_IN_CALL);
    details.SetContactMode(CCallDetails::CONTACT_MODE_IN_CALL);
    details.SetDerivation(static_cast<int>(pContact->GetDerivation()));
    details.SetLastRecoverTime(pContact->GetRecoverTime());
    // A contact can also come from the services while the list is unknown; then no fields are
    // added, but the rest of its data still is.
    if (pList) {
        std::vector<CContactListField> arrFields;
        pList->GetFields(arrFields, false);
        // Name and value are paired by position alone, so the order GetFields delivers must be the
        // contact's own field order.
        for (size_t i = 0; i < arrFields.size(); ++i)
            details.AddField(arrFields[i].GetName(), COleVariant(pContact->GetFieldValue(static_cast<INT_PTR>(i))));
    }
    details.SetExternalUniqueIdFieldIndex(static_cast<int>(pContact->GetExternalUniqueIdFieldIndex()));
    details.SetPhoneNumberFieldIndex(static_cast<int>(pContact->GetPhoneFieldIndex()));
    details.SetEmailAddressFieldIndex(static_cast<int>(pContact->GetEmailFieldIndex()));
}

// Appends to the agent and group lists without clearing them, so an object that is used again
// would keep its earlier entries.
void CKvCall::GetStatLiveCall(CStatLiveCall& call) const
{
    call.CallId = std::labs(m_nCallId);
    call.Status = IsSnapshotState(m_nState) ? m_nState : SHORT(3);
    // This is the start of the real state, even where the line above reports 3 in its place.
    call.StatusStartTime = m_odtStateStart;
    call.Inbound = m_bInbound;
    call.DID = m_strDID;
    call.CLI = m_strCLI;
    call.RecordingFileLocation.Empty();
    call.Result = m_nTaskResult;
    call.SubResult = m_nTaskSubResult;
    call.DisconnectCause = static_cast<int>(m_nDisconnectCause);
    call.StartTime = m_odtStart;
    call.InboundNumberId = m_nInboundNumberId;
    call.TaskId = m_nTaskId;
    call.ListId = m_nListId;
    for (const auto& [nAgentId, pPart] : m_mapAgents) {
        CStatCallAgentEntry entry;
        entry.AgentId = pPart->m_nAgentId;
        entry.OffsetAgent = pPart->m_nUTCOffsetAgent;
        entry.OffsetRespondent = pPart->m_nUTCOffsetRespondent;
        // The result can be ignored because the entry's own members are the outputs: without a
        // matching session they keep their initial values.
        GetPartSession(*pPart, entry.HostName, entry.IPAddress, entry.LocationId);
        call.Agents.push_back(entry);
    }
    for (const auto& entry : m_mapInboundGroups) call.InboundGroups.push_back(entry.second->m_nInboundGroupId);
    call.OutboundGroups.push_back(m_nOutboundGroupId);
}

// One permitted object is enough among agent, groups and mailbox: with agent 5 denied and inbound
// group 8 allowed, the call is visible. An unknown profile sees nothing.
bool CKvCall::IsVisibleForRestriction(LONG nRestrictionId) const
{
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(nRestrictionId);
    if (!pProfile) return false;
    const CRestrictionManagement& rights = pProfile->GetManagement();
    const auto allowed = [&rights](EObjectType nType, LONG nId) {
        return rights.IsObjectAllowed(static_cast<SHORT>(nType), nId);
    };
    if (m_nAgentId > 0 && allowed(EObjectType::Agent, m_nAgentId)) return true;
    if (m_nInboundGroupId > 0 && allowed(EObjectType::InboundGroup, m_nInboundGroupId)) return true;
    if (m_nOutboundGroupId > 0 && allowed(EObjectType::OutboundGroup, m_nOutboundGroupId)) return true;
    if (m_nEmailBoxId > 0 && allowed(EObjectType::EmailBox, m_nEmailBoxId)) return true;
    // Where the call is and what it serves count only while no agent has it.
    if (m_nAgentId > 0) return false;
    if (m_nLocationId > 0 && allowed(EObjectType::Location, m_nLocationId)) return true;
    if (m_nTaskId > 0 && allowed(EObjectType::Task, m_nTaskId)) return true;
    // An inbound number settles the matter by itself: if number 7 is denied, the call stays hidden
    // even when its contact list is allowed. The list is consulted only for calls without such a
    // number.
    if (m_nInboundNumberId > 0) return allowed(EObjectType::InboundNumber, m_nInboundNumberId);
    // Tested against 0 and not for being positive, so a negative list id is checked against the
    // rights too.
    return m_nListId != 0 && allowed(EObjectType::ContactList, m_nListId);
}

CString CKvCall::GetExtraCallInfoXml() const
{
    // Without extra information the result is an empty string, not an empty root element.
    if (m_mapExtraCallInfo.empty()) return CString();
    std::unique_ptr<_tagXMLNode> pRoot(_tagXMLNode::CreateChildNode(CString(u"ExtraCallInfo")));
    for (const auto& [strKey, strValue] : m_mapExtraCallInfo) pRoot->AddChild(strKey, strValue);
    return pRoot->ToXml();
}

// These getters are const, yet the pointers they hand out are not: a caller can change the
// record's parts through them, but must not delete them.
void CKvCall::GetAgents(std::vector<CKvCallAgent*>& arrParts) const { CollectParts(m_mapAgents, arrParts); }
void CKvCall::GetInboundGroups(std::vector<CKvCallInboundGroup*>& arrParts) const { CollectParts(m_mapInboundGroups, arrParts); }
void CKvCall::GetLocations(std::vector<CKvCallLocation*>& arrParts) const { CollectParts(m_mapLocations, arrParts); }
void CKvCall::GetProjects(std::vector<CKvCallProject*>& arrParts) const { CollectParts(m_mapProjects, arrParts); }
void CKvCall::GetNumbers(std::vector<CKvCallNumber*>& arrParts) const { CollectParts(m_mapNumbers, arrParts); }
void CKvCall::GetRoutes(std::vector<CKvCallRoute*>& arrParts) const { CollectParts(m_mapRoutes, arrParts); }
