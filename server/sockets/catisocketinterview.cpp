// The return leg of a call: interview data from the client with its checksum, the heartbeat of a running
// interview, the acknowledgement of a presented call, and the call result at the end, also for a call the
// client started before its connection was lost.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/agents/agentsessions.h"
#include "server/agents/agentsockets.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/lists/listcallend.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientrequests.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// The format must take two long values, in the order of the arguments. Without a log the message
// is dropped.
void LogDebug1(LPCTSTR pszFormat, LONG n1, LONG n2)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, pszFormat, n1, n2);
}

// A contact that stands for a call whose list or contact is gone, so that its result is still written.
std::shared_ptr<CContact> MakeDummyContact()
{
    auto pContact = std::make_shared<CContact>();
    // The list id -1 stands for no list, which sets the dummy apart from a contact read from one.
    pContact->SetListId(-1);
    return pContact;
}

}  // namespace

void CCatiSocket::ProcessCommandENDINB(CStringArray& arrArgs)
{
    // The first argument is the result code, the second the property text in which EndInterview
    // looks for the telephony call id.
    EndInterview(static_cast<SHORT>(CStaticTools::ToInt(arrArgs[0])), arrArgs[1], false);
}

void CCatiSocket::ProcessCommandENDOUT(CStringArray& arrArgs)
{
    // The word only names the call's direction: both end the interview the same way.
    ProcessCommandENDINB(arrArgs);
}

// Looks up the contact by the telephony call id in the properties. If it is unknown,
// WriteCallAfterConnectionLost rebuilds the contact, adds it to the map and calls back here with
// the flag set; the second pass then finds it and hands the result on.
void CCatiSocket::EndInterview(SHORT nResult, const CString& strProperties, bool bAfterConnectionLost)
{
    CPropertyList list(strProperties);
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(list.GetPropertyLong(u"KvCallId", 0));
    if (!pContact) {
        WriteCallAfterConnectionLost(nResult, list);
        return;
    }
    // The contact's own call id replaces whatever the client sent under this name before the
    // properties are applied, so the update cannot give the contact a different one.
    list.SetProperty(u"qelCallId", static_cast<int32_t>(pContact->GetCallId()));
    // The number is taken before UpdateFromProperties, so OnEndInterview gets it as it stood
    // before the client's values were applied.
    const CString strPhone = pContact->GetPhoneNumberWithPrefix();
    pContact->UpdateFromProperties(list);
    const LONG nTaskId = pContact->GetTaskId();
    if (!CTasks::GetObject(nTaskId)) {
        LogDebug1(bAfterConnectionLost
                      ? u"Received 'write call after connection lost' for non-existing task. Task ID: %ld, Call ID: %ld."
                      : u"Received 'end interview' for non-existing task. Task ID: %ld, Call ID: %ld.",
                  nTaskId, pContact->GetVocatraCallId());
        // The contact has to leave the map on this path too, or the finished call would stay there
        // as if it were still running.
        RemoveContact(pContact);
        return;
    }
    // An offset sent by the client wins, even if it is 0, because the test is for the property's
    // presence and not for its value.
    const LONG nUtcOffset = list.HasProperty(u"TevUTCOffsetRespondent")
                                ? list.GetPropertyLong(u"TevUTCOffsetRespondent")
                                : pContact->GetCurrentUTCOffset();
    const LONG nAgentId = GetAgentId();
    // After a lost connection the call may belong to another agent than the one now connected.
    // With agent 7 connected and agent 5 in the contact, 7 and 5 are passed on; at a normal end,
    // or if the contact has no agent, it is 7 twice.
    const LONG nSecondAgentId = bAfterConnectionLost && pContact->GetAgentId() > 0 ? pContact->GetAgentId() : nAgentId;
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->OnEndInterview(nAgentId, nSecondAgentId, nResult, list.GetPropertyShort(u"TevSecondaryCode"), nTaskId,
                                  pContact, list.GetPropertyBool(u"TevSaved"), list.GetPropertyLong(u"TevPosition"),
                                  list.GetPropertyString(u"TevMsgRDV"), list.GetPropertyDateTime(u"TevRdv"),
                                  list.GetPropertyShort(u"TevImportance"), list.GetPropertyBool(u"TevInIVR"),
                                  list.GetPropertyBool(u"TevAppForAgent"), list.GetPropertyString(u"TevCallAckMsg"),
                                  nUtcOffset, bAfterConnectionLost, strPhone);
    // Removal comes last and does not depend on the request service being there. The local
    // shared_ptr keeps the contact alive until the method returns.
    RemoveContact(pContact);
}

// Finds or builds a contact for a call that the map does not know by its telephony id, fills it
// from the client's properties and runs the normal end of interview on it. The contact comes from
// the map by call id, from the list, or is a dummy.
void CCatiSocket::WriteCallAfterConnectionLost(SHORT nResult, const CPropertyList& list)
{
    // Presence of the property and existence of the list are kept apart: no property means an
    // inbound call, while a property whose list is not found means that the list is gone.
    const bool bHasList = list.HasProperty(u"qelListId");
    const LONG nListId = list.GetPropertyLong(u"qelListId", 0);
    const std::shared_ptr<const CContactList> pList = bHasList ? CContactList::GetObject(nListId) : nullptr;
    // This search goes by the server's call id, unlike the one in EndInterview, so it can find a
    // contact whose telephony id differs from the one the client reports.
    std::shared_ptr<CContact> pContact = FindContactByCallId(list.GetPropertyLong(u"qelCallId", 0));
    if (pContact) {
        // Its entry moves to the telephony call id the client reports.
        RemoveContact(pContact);
    } else if (!bHasList) {
        pContact = MakeDummyContact();  // an inbound call, which has no list
        pContact->SetAdHoc(true);
    } else if (pList) {
        // The agent works on another connection now: that one reports the call.
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
        // Leaving here writes nothing. An agent that is not found, or that has no sockets, does
        // not stop the write.
        if (pAgent && pAgent->GetSockets() && !pAgent->GetSockets()->IsCatiConnection(GetSelf()))
            return;
        const LONG nContactId = list.GetPropertyLong(u"qelNumberId", 0);
        pContact = std::make_shared<CContact>();
        if (!listcallend::ReadContactForCall(*pList, nContactId, *pContact)) {
            LogDebug1(u"Write call after connection lost: contact %ld not found in list %ld - continuing with dummy "
                      u"contact",
                      nContactId, nListId);
            // The dummy replaces the whole object, so nothing from the failed read is carried into
            // the result.
            pContact = MakeDummyContact();
        }
    } else {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"Write call after connection lost: list %ld not found - continuing with dummy contact",
                           nListId);
        pContact = MakeDummyContact();
    }
    pContact->SetCallId(list.GetPropertyLong(u"qelCallId", 0));
    // The telephony id must be set before AddContact, since the contact is found again under it.
    pContact->SetVocatraCallId(list.GetPropertyLong(u"KvCallId", 0));
    pContact->SetTaskId(list.GetPropertyLong(u"qelTaskId", 0));
    pContact->SetAgentId(list.GetPropertyLong(u"qelAgentId", 0));
    pContact->SetBrief(list.GetPropertyBool(u"qelBrief"));
    pContact->UpdateFromProperties(list);
    pContact->SetWrittenAfterConnectionLost(true);
    AddContact(pContact);
    // The list holds the call again until its result is written; the survey's interview and running
    // quota of the call come back with the survey's run-time state.
    if (pList && pContact->GetListId() == pList->GetId())
        pList->AddContactInCall(CSmartPtr<CContact>(new CContact(*pContact)), false);
    // EndInterview searches for the same KvCallId that was set above. If the contact were not in
    // the map by now, the two methods would call each other without end.
    EndInterview(nResult, list.GetString(), true);
}

void CCatiSocket::ProcessCommandWRCACL(CStringArray& arrArgs)
{
    const CPropertyList list(arrArgs[0]);
    // A missing lstType reads as -1 and lands in the default branch, where the command is ignored
    // without an answer.
    switch (list.GetPropertyShort(u"lstType", -1)) {
    case 0:
        WriteCallAfterConnectionLost(list.GetPropertyShort(u"calResult", -1), list);
        break;
    case 1: {
        // The end of a key-in belongs to the survey's key-in sessions.
        const LONG nTaskId = list.GetPropertyLong(u"qelTaskId", -1);
        const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
        ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
        if (!pSurveys || !CSurveyTask::GetObject(nTaskId))
            break;
        // This contact only carries ids and state into EndKeyIn. It is not added to the contact
        // map, so there is nothing to remove afterwards.
        auto pContact = std::make_shared<CContact>();
        pContact->SetCallId(list.GetPropertyLong(u"qelCallId", -1));
        pContact->SetSurveyInterviewId(list.GetPropertyLong(u"keyInterviewId", -1));
        pContact->SetSurveyInterviewState(list.GetPropertyBool(u"TevCompleted") ? 1 : 0);
        pContact->SetTaskId(nTaskId);
        // The second argument is the agent of this connection, the last one the agent named by the
        // client, or 0 if it names none. The two can differ here, whereas STOKYI passes the
        // connection's agent for both.
        pSurveys->EndKeyIn(nTaskId, GetAgentId(), *pContact, list.GetPropertyLong(u"qelAgentId", 0));
        break;
    }
    default:
        break;
    }
}

void CCatiSocket::ProcessCommandSNDINT(CStringArray& arrArgs, BYTE* pBlock, LONG nLength)
{
    const LONG nTaskId = CStaticTools::ToLong(arrArgs[0]);
    const LONG nCallId = CStaticTools::ToLong(arrArgs[1]);
    const DWORD dwChecksum = CStaticTools::ToDWORD(arrArgs[3]);
    // The flag tells which kind of id the client used in the second argument: the telephony
    // server's or the server's own.
    const bool bTelephonyId = CStaticTools::ToBool(arrArgs[4]);
    std::shared_ptr<CContact> pContact = bTelephonyId ? FindContactByKvCallId(nCallId) : FindContactByCallId(nCallId);
    // The survey state is addressed by telephony id, so a server call id is translated through the
    // contact. Call id 40 whose contact has telephony id 9001 gives 9001; without a contact it
    // becomes -1. A telephony id is used as it is, even if no contact is found.
    const LONG nVocatraCallId = bTelephonyId ? nCallId : pContact ? pContact->GetVocatraCallId() : -1;
    const DWORD dwCalculated = CStaticTools::GetChecksumForMemory(pBlock, static_cast<size_t>(nLength));
    // The checksum is compared before the block is passed on. On a mismatch the client gets no
    // SNDINT answer, so nothing tells it that the data has arrived.
    if (dwCalculated != dwChecksum) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Unable to process interview data for survey %ld, call %ld: Invalid checksum when data was "
                           u"received (calculated %lu - should be %lu)",
                           nTaskId, nCallId, dwCalculated, dwChecksum);
        return;
    }
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask)
        return;
    bool bAccepted = false;
    int nApplicationId = 0;
    if (pTask->IsSurveyTask()) {
        const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
        ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
        bAccepted = pSurveys && pSurveys->ReceiveCatiInterviewData(nTaskId, nVocatraCallId, pBlock,
                                                                   static_cast<UINT>(nLength));
    } else if (pTask->IsVxScriptTask()) {
        // The number goes back to the client in the answer; for a survey it stays 0.
        nApplicationId = 11;
        // A brief call has no interview to keep; the script tasks' own receivers are still to come.
        const std::shared_ptr<CContact> pInCall = FindContactByKvCallId(nVocatraCallId);
        bAccepted = pInCall && pInCall->IsBrief();
    }
    // The answer repeats the call id and the flag as the client sent them, not the translated
    // telephony id, so that the client can match it to its request.
    if (bAccepted)
        SendFormatted(u"SNDINT %ld %ld %ld %d\r", nTaskId, static_cast<LONG>(nApplicationId), nCallId,
                      bTelephonyId ? 1 : 0);
}

void CCatiSocket::ProcessCommandCALACK(CStringArray& arrArgs)
{
    if (IClientRequests* pRequests = ClientRequests())
        pRequests->OnAgentCallAck(GetAgentId(), CStaticTools::ToLong(arrArgs[0]));
}

void CCatiSocket::ProcessCommandINTHBT(CStringArray& arrArgs)
{
    const std::shared_ptr<CContact> pContact = FindContactByKvCallId(CStaticTools::ToLong(arrArgs[0]));
    // The agent is looked up only if the contact is known, so the one test below covers both.
    const std::shared_ptr<const CAgent> pAgent = pContact ? CAgent::GetObject(GetAgentId()) : nullptr;
    if (!pAgent)
        return;
    // A survey's heartbeat is "unused;quota category;interview state", and the state may hold ";" itself;
    // the running interview counts under the category it reports.
    CString strState = arrArgs[1];
    if (CSurveyTask::GetObject(pContact->GetTaskId())) {
        // For "x;0A1B;p;q" the separators are found at 1 and 6. The category is the 4 characters
        // from position 2, "0A1B", and the state is the rest from position 7, "p;q".
        const int nFirst = strState.Find(u';');
        const int nSecond = nFirst < 0 ? -1 : strState.Find(u';', nFirst + 1);
        CContactCategory category;
        category.FromHexString(nFirst < 0 ? CString() : strState.Mid(nFirst + 1, (nSecond < 0 ? strState.GetLength() : nSecond) - nFirst - 1), false);
        // With a single separator the category runs to the end of the text and the state becomes
        // empty; without one, both are empty.
        strState = nSecond < 0 ? CString() : strState.Mid(nSecond + 1);
        const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
        ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
        // A negative length means that there is nothing to compare with: the category is then
        // neither stored nor reported as wrong.
        const int nLength = pSurveys ? pSurveys->GetQuotaCategoryLength(pContact->GetTaskId()) : -1;
        // A negative size counts as 0, so an empty category fits a survey whose category length is
        // 0.
        if (nLength >= 0 && nLength == std::max(category.GetSize(), 0))
            pSurveys->UpdateRunningInterviewCategory(pContact->GetTaskId(), *pContact, category);
        else if (nLength >= 0)
            LogDebug1(u"Error when receiving cati interview heartbeat: quota category length (%ld) doesn't match "
                      u"category definition (%ld)",
                      std::max(category.GetSize(), 0), nLength);
    }
    // A heartbeat that repeats the known state ends here, so supervisors of the state are notified
    // of changes and not of each beat.
    if (strState != pAgent->GetInterviewState()) {
        pAgent->SetInterviewState(strState);
        serveragent::NotifyStateChanged(*pAgent);
    }
}
