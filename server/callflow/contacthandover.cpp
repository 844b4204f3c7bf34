// The main thread's side of contacts picked for agents: the outbound-group thread picks, but whether to
// dial, to offer the contacts for preview or to give them back is decided here, where the agent's state
// is current. Each handler owns the message's payload and frees it on every path.
#include <memory>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/agents/agentruntime.h"
#include "server/app/qelapp.h"
#include "server/callflow/callflow.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

namespace {

// The agent's outbound group when it exists and is not deleted.
std::shared_ptr<const COutboundGroup> GetActiveOutboundGroup(const CAgent& agent)
{
    // A lookup can return a group that is marked deleted, so that is tested as well; callers see
    // null in either case.
    std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(agent.GetOutboundGroupId());
    return pGroup && !pGroup->IsDeleted() ? pGroup : nullptr;
}

}  // namespace

void CCallStatRecord::SetAgent(LONG nAgent, const IAgentRuntime* pAgents)
{
    nAgentId = nAgent;
    if (!pAgents) return;
    nLocationId = pAgents->GetLocationId(nAgent);
    nSessionId = pAgents->GetSessionId(nAgent);
    nLoggedOnLocationId = pAgents->GetLoggedOnLocationId(nAgent);
}

// wParam carries a smart pointer allocated on the heap. HandleContactForAgent receives its own
// copy, so the posted one can be deleted as soon as the call returns.
void CQelApp::OnContactForAgent(WPARAM wParam, LPARAM /*lParam*/)
{
    auto* pPosted = reinterpret_cast<CSmartPtr<CContact>*>(wParam);
    if (!pPosted) return;
    HandleContactForAgent(*pPosted);
    delete pPosted;
}

void CQelApp::OnContactsForAgent(WPARAM wParam, LPARAM lParam)
{
    auto* pRecord = reinterpret_cast<CContactsForAgentRecord*>(lParam);
    if (!pRecord) return;
    // The array is a separate allocation: its pointer and the flag are taken out before the record
    // is deleted, and the array is freed at the end, even when it is empty.
    CContactArray* pContacts = pRecord->pContacts;
    const bool bConfirm = pRecord->nConfirm == 1;
    delete pRecord;
    if (!pContacts) return;
    if (!pContacts->empty()) HandleContactsForAgent(static_cast<LONG>(wParam), *pContacts, bConfirm);
    delete pContacts;
}

void CQelApp::OnBroadcastContact(WPARAM wParam, LPARAM lParam)
{
    auto* pPosted = reinterpret_cast<CSmartPtr<CContact>*>(wParam);
    auto* pProperties = reinterpret_cast<CPropertyList*>(lParam);
    // Dialling needs both the contact and the properties. If either is missing the other is still
    // freed below, and deleting a null pointer does nothing.
    if (pPosted && !pPosted->IsEmpty() && pProperties) DialBroadcastContact(*pPosted, *pProperties);
    delete pProperties;
    delete pPosted;
}

// The contact names its agent itself. It is dialled only if that agent is idle and its outbound
// group still active, since both may have changed after the pick; otherwise it goes back to its
// list.
void CQelApp::HandleContactForAgent(CSmartPtr<CContact> pContact)
{
    if (pContact.IsEmpty()) return;
    const LONG nAgentId = pContact->GetAgentId();
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) {
        // The agent was deleted after the outbound group picked the contact: give the contact back rather
        // than leave it taken in its list for good.
        CContactArray arrContacts{pContact};
        ReleaseUnusedContacts(arrContacts, nullptr);
        return;
    }
    const std::shared_ptr<const COutboundGroup> pGroup = GetActiveOutboundGroup(*pAgent);
    const LONG nStatus = m_pAgentRuntime ? m_pAgentRuntime->GetStatusId(nAgentId) : 0;
    if (pGroup && nStatus == IAgentRuntime::STATUS_IDLE) {
        const std::shared_ptr<const CDiallingProperties> pSettings = pGroup->GetDialingSettings();
        // A group without dialling settings counts as manual.
        const LONG nMethod = pSettings ? pSettings->GetDialingMethod() : DIALING_MANUAL;
        // Marked before dialling, because without a telephony server the dial result can already
        // be handled inside DialContactForAgent.
        m_pAgentRuntime->SetDialInProgress(nAgentId, true);
        // Both manual methods pass false, so the telephony server is only notified of the dial;
        // any other method passes true and lets it dial the number itself.
        DialContactForAgent(pContact, nAgentId, nMethod != DIALING_MANUAL_PREVIEW && nMethod != DIALING_MANUAL,
                            pContact->GetTaskId(), false);
    } else {
        CContactArray arrContacts{pContact};
        ReleaseUnusedContacts(arrContacts, nullptr);
    }
    if (m_pAgentRuntime) m_pAgentRuntime->SetNumberSelectionByDaemon(nAgentId, false);
}

// The contacts are offered together or given back together. They are offered when the agent is
// idle and the list of the first contact exists with a task that is not deleted.
void CQelApp::HandleContactsForAgent(LONG nAgentId, CContactArray& arrContacts, bool bConfirm)
{
    if (arrContacts.empty()) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    bool bKeep = pAgent && m_pAgentRuntime && m_pAgentRuntime->GetStatusId(nAgentId) == IAgentRuntime::STATUS_IDLE;
    LONG nTaskId = -1;
    if (bKeep) {
        // The first contact stands for the whole array: its list supplies the task id that is sent
        // with each contact.
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(arrContacts.front()->GetListId());
        nTaskId = pList ? pList->GetTaskId() : -1;
        bKeep = pList && CTasks::ExistsNotDeleted(nTaskId);
    }
    if (!bKeep) {
        ReleaseUnusedContacts(arrContacts, nullptr);
        // The pick is over although nothing is offered, so the agent must not stay marked as
        // having a selection under way.
        if (pAgent && m_pAgentRuntime) m_pAgentRuntime->SetNumberSelectionByDaemon(nAgentId, false);
        return;
    }
    m_pAgentRuntime->SetAwaitingContactChoice(nAgentId, true);
    m_pAgentRuntime->SetNumberSelectionByDaemon(nAgentId, false);
    // With a telephony server the agent's selection is reported there and the status is left to
    // it; without one the call flow changes the status here.
    if (m_pTelephonyLink)
        m_pTelephonyLink->SendAgentSelection(nAgentId);
    else if (m_pCallFlow)
        m_pCallFlow->ChangeAgentStatus(nAgentId, IAgentRuntime::STATUS_SELECTING_NUMBER);
    bool bFirst = true;
    for (const CSmartPtr<CContact>& pContact : arrContacts) {
        if (pContact.IsEmpty()) continue;
        // The flags belong to the first contact sent, not to the first array slot. For an empty
        // entry followed by A and B, A is marked first and carries the confirmation flag if it was
        // asked for, and B gets false for both.
        m_pAgentRuntime->SendContactForChoice(nAgentId, nTaskId, pContact, bFirst, bFirst && bConfirm);
        bFirst = false;
    }
}

void CQelApp::DialBroadcastContact(CSmartPtr<CContact> pContact, const CPropertyList& properties)
{
    if (pContact.IsEmpty()) return;
    // Registered before the line is sent, so that FindBroadcastCall already knows the call when an
    // answer comes. The call id is the one the contact arrived with; none is assigned here.
    AddBroadcastCall(pContact);
    if (m_pTelephonyLink) m_pTelephonyLink->SendDialBroadcast(*pContact, properties, pContact->GetCurrentUTCOffset());
}

// Gives the contact a new call id, publishes it and picks a route. With a telephony link, a brief
// contact or a manual dial is only notified, and an automatic one is dialled by the telephony
// server. Without a link the dial is completed here through the call flow.
void CQelApp::DialContactForAgent(CSmartPtr<CContact> pContact, LONG nAgentId, bool bUsingTelephony, LONG nTaskId,
                                  bool bSelectedByAgent)
{
    if (pContact.IsEmpty()) return;
    // The contact is complete before the map publishes it to the socket threads; the call's delivery
    // tells the interviewer client whether the telephony server dials it.
    pContact->SetAutomaticDial(bUsingTelephony);
    pContact->SetUsingTelephony(bUsingTelephony);
    pContact->SetMode(CContactBase::MODE_TELEPHONY);
    const LONG nCallId = GetNextCallId();
    // AddCall uses this id as the map key, so it must be set first.
    pContact->SetCallId(nCallId);
    AddCall(pContact);
    // A contact with an acknowledgement message wants the agent's answer before the call is put
    // through.
    const bool bAcknowledge = !pContact->GetCallAcknowledgementMessage().IsEmpty();
    const LONG nListId = pContact->GetListId();

    // Tested before the automatic dial, so a brief contact is never sent as one, even when
    // bUsingTelephony is true.
    if (pContact->IsBrief()) {
        if (m_pTelephonyLink) {
            m_pTelephonyLink->SendNotifyDial(nCallId, nAgentId, false, bAcknowledge, bSelectedByAgent, nTaskId, nListId);
            return;
        }
    } else if (m_pTelephonyLink && pContact->IsAutomaticDial()) {
        std::shared_ptr<const COutboundGroup> pGroup;
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId)) pGroup = GetActiveOutboundGroup(*pAgent);
        std::shared_ptr<const CDiallingProperties> pSettings = pGroup ? pGroup->GetDialingSettings() : nullptr;
        // Recording the whole interview takes a positive task id and an active outbound group
        // whose settings ask for it; otherwise the file name goes out empty.
        const bool bRecord = nTaskId > 0 && pSettings && pSettings->GetRecordWholeInterview();
        const CString strRecordFile = bRecord ? GetWholeInterviewRecordingPath(nTaskId, *pContact) : CString();
        m_pTelephonyLink->SendAutoDial(nCallId, nAgentId, pContact->GetPhoneNumberWithPrefix(), strRecordFile, nTaskId,
                                       nListId, bSelectedByAgent, bAcknowledge, pContact->GetCliText(),
                                       pContact->GetCurrentUTCOffset());
        if (bRecord) {
            // Locked only after the line has been sent, so the lock is not held during sending.
            // IsRecordedCall reads this set.
            std::lock_guard<std::mutex> lock(m_csRecordedCalls);
            m_setRecordedCalls.insert(nCallId);
        }
        return;
    } else if (m_pTelephonyLink) {
        m_pTelephonyLink->SendNotifyDial(nCallId, nAgentId, true, bAcknowledge, bSelectedByAgent, nTaskId, nListId);
        return;
    }

    // No telephony server: the server completes the dial itself, so the call flow runs as with one.
    if (!m_pCallFlow) return;
    // Nobody else assigns a telephony id here, so the call id serves as both: call 57 is also
    // acknowledged under 57.
    const LONG nVocatraCallId = nCallId;
    // A brief contact produces no dial event but still goes through the acknowledgement or the
    // dial result below.
    if (!pContact->IsBrief()) {
        CCallStatRecord record;
        record.nKind = CCallStatRecord::KIND_DIAL;
        record.nCallId = nCallId;
        record.odtTimeUtc = CTimeTools::GetCurrentTimeUTC();
        record.nUtcOffset = pContact->GetCurrentUTCOffset();
        record.SetAgent(nAgentId, m_pAgentRuntime);
        record.nTaskId = nTaskId;
        record.nListId = nListId;
        record.nCallState = bAcknowledge ? CCallStatRecord::STATE_AWAITING_ACK : CCallStatRecord::STATE_DIALLING;
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
        if (!pAgent) {
            // Unknown to this server: nothing of its run-time state is known either.
            record.nLocationId = 0;
            record.nSessionId = -1;
            record.nLoggedOnLocationId = -1;
        } else if (GetActiveOutboundGroup(*pAgent)) {
            // Without an active group the field keeps its default of -1.
            record.nOutboundGroupId = pAgent->GetOutboundGroupId();
        }
        // The dial event is reported before the result, so the call flow sees the two in the order
        // in which they happen.
        m_pCallFlow->OnCallStat(record);
    }
    // With an acknowledgement the contact waits in the map of OnTelephonyCallAck, and
    // OnAgentCallAck reports the dial result later. Without one, result 0 reports success at once.
    if (bAcknowledge)
        OnTelephonyCallAck(nCallId, nVocatraCallId, nAgentId);
    else
        m_pCallFlow->OnResultDial(nCallId, nVocatraCallId, nAgentId, 0);
}

// pKeep is compared by object, and null keeps none. The array is emptied at the end, the kept
// contact's entry included, so a caller that passes one must hold its own pointer to it.
void CQelApp::ReleaseUnusedContacts(CContactArray& arrContacts, const CContact* pKeep)
{
    for (CSmartPtr<CContact>& pContact : arrContacts) {
        if (pContact.IsEmpty() || pContact.Get() == pKeep) continue;
        if (m_pCallFlow) m_pCallFlow->ReleaseContactInList(*pContact);
        // The level is tested first so that the log text is not built when it would not be
        // written.
        if (GetDebugLevel() > 3)
            LogDebug(4, u"Released unused contact (preview) - Agent ID: %ld, %s", pContact->GetAgentId(),
                     pContact->GetLogText());
    }
    arrContacts.clear();
}

// Looks at the agents' calls only; broadcast calls are kept in their own map under their own lock.
bool CQelApp::HasCallsInProgress()
{
    std::lock_guard<std::mutex> lock(m_csCalls);
    return !m_mapCalls.empty();
}

void CQelApp::AddCall(const CSmartPtr<CContact>& pContact)
{
    std::lock_guard<std::mutex> lock(m_csCalls);
    // A contact stored under an id already in the map replaces the earlier one.
    m_mapCalls[pContact->GetCallId()] = pContact;
}

void CQelApp::AddBroadcastCall(const CSmartPtr<CContact>& pContact)
{
    std::lock_guard<std::mutex> lock(m_csBroadcastCalls);
    m_mapBroadcastCalls[pContact->GetCallId()] = pContact;
}

size_t CQelApp::GetCallCount()
{
    std::lock_guard<std::mutex> lock(m_csCalls);
    return m_mapCalls.size();
}

size_t CQelApp::GetBroadcastCallCount()
{
    std::lock_guard<std::mutex> lock(m_csBroadcastCalls);
    return m_mapBroadcastCalls.size();
}

// The smart pointer is copied under the lock, so the caller can go on using the contact after the
// lock is released. An unknown id gives an empty pointer and adds no entry to the map.
CSmartPtr<CContact> CQelApp::FindCall(LONG nCallId)
{
    std::lock_guard<std::mutex> lock(m_csCalls);
    const auto it = m_mapCalls.find(nCallId);
    return it != m_mapCalls.end() ? it->second : CSmartPtr<CContact>();
}

// Broadcast calls are found only here; FindCall does not search their map.
CSmartPtr<CContact> CQelApp::FindBroadcastCall(LONG nCallId)
{
    std::lock_guard<std::mutex> lock(m_csBroadcastCalls);
    const auto it = m_mapBroadcastCalls.find(nCallId);
    return it != m_mapBroadcastCalls.end() ? it->second : CSmartPtr<CContact>();
}

bool CQelApp::IsRecordedCall(LONG nCallId)
{
    std::lock_guard<std::mutex> lock(m_csRecordedCalls);
    return m_setRecordedCalls.count(nCallId) != 0;
}

// A task that is no known survey gets a folder of its own under the tasks root, such as
// ERROR_TASK_ID7 for task 7, so the recording still has a path.
CString CQelApp::GetWholeInterviewRecordingPath(LONG nTaskId, const CContact& contact)
{
    CString strFolder;
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId);
    if (pSurvey) {
        strFolder = pSurvey->GetWorkingDirectory();
    } else {
        CString strRoot = CSettings::GetTasksRootFolder();
        if (!strRoot.IsEmpty() && strRoot.Right(1) != u"/") strRoot += u"/";
        strFolder.Format(u"%s/ERROR_TASK_ID%ld", strRoot, nTaskId);
    }
    // Working directories may come with or without the closing slash: for call 12, /work/t5 and
    // /work/t5/ both give /work/t5/all_12.wav.
    if (strFolder.IsEmpty() || strFolder.Right(1) != u"/") strFolder += u"/";
    CString strPath;
    strPath.Format(u"%sall_%d.wav", strFolder, static_cast<int>(contact.GetCallId()));
    return strPath;
}

// Returns a bare file name without a folder. With seed 4711 and a known survey it is
// all_4711_stereo.wav; with seed 0 or an unknown survey, call 12 gives all_12_stereo.wav.
CString CQelApp::GetStereoRecordingFileName(LONG nTaskId, const CContact& contact)
{
    // A survey's recording is named after the seed of the contact's interview, when it has one.
    const bool bSeed = contact.GetInterviewSeed() != 0 && CSurveyTask::GetObject(nTaskId);
    CString strName;
    strName.Format(u"all_%d_stereo.wav", static_cast<int>(bSeed ? contact.GetInterviewSeed() : contact.GetCallId()));
    return strName;
}
