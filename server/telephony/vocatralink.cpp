/*
 * Turns the dialling requests of the rest of the server into commands for the telephony server and
 * hands them straight to the command channel's thread. The translation lies in packing booleans
 * into flag words, picking between two commands, or flattening contacts into plain values. Only
 * the predictive batch needs real assembly, for which the application behind the thread is
 * consulted per contact. The object keeps no state but the thread pointer, which it does not own,
 * so the thread must outlive it.
 */
#include "server/telephony/vocatralink.h"

#include "model/contacts/contact.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/propertylist.h"

void CVocatraLink::SendAutoDial(LONG nCallId, LONG nAgentId, const CString& strPhoneNumber,
                                const CString& strRecordFile, LONG nTaskId, LONG nListId, bool bSelectedByAgent,
                                bool bAcknowledge, const CString& strCli, LONG nUtcOffset)
{
    // The two booleans share one number: a contact chosen by the agent that also carries an
    // acknowledgement message gives 1 | 2 = 3, and neither gives 0.
    const LONG nFlags = (bSelectedByAgent ? 1 : 0) | (bAcknowledge ? 2 : 0);
    m_pThread->SendAUTDIA(nCallId, nAgentId, strPhoneNumber, strRecordFile, nTaskId, nListId, nFlags, strCli,
                          nUtcOffset);
}

void CVocatraLink::SendNotifyDial(LONG nCallId, LONG nAgentId, bool bHandDial, bool bAcknowledge,
                                  bool bSelectedByAgent, LONG nTaskId, LONG nListId)
{
    // The bit positions differ from those in SendAutoDial: the agent's choice is 4 here, not 1. A
    // hand dial of a contact the agent chose, without acknowledgement, gives 1 | 4 = 5.
    const LONG nFlags = (bHandDial ? 1 : 0) | (bAcknowledge ? 2 : 0) | (bSelectedByAgent ? 4 : 0);
    m_pThread->SendNOTDIA(nCallId, nAgentId, nFlags, nTaskId, nListId);
}

void CVocatraLink::SendAgentSelection(LONG nAgentId) { m_pThread->SendAGSSEL(nAgentId); }

void CVocatraLink::SendDialBroadcast(const CContact& contact, const CPropertyList& properties, LONG nUtcOffset)
{
    // The UTC offset is the caller's value, whereas SendPredictiveContacts asks each contact for
    // its current one.
    m_pThread->SendDIALBR(contact.GetCallId(), contact.GetProjectId(), contact.GetPhoneNumberWithPrefix(),
                          properties.GetString(), nUtcOffset, contact.GetListId(), contact.GetCliText());
}

void CVocatraLink::SendCallAcknowledgement(LONG nVocatraCallId, LONG nAgentId)
{
    m_pThread->SendCALACK(nVocatraCallId, nAgentId);
}

// Start and stop do more than send: the thread also keeps a table of active groups and their start
// times, so these must not be replaced by a bare PDLSTA or PDLSTO line.
void CVocatraLink::SendPredictiveStart(LONG nGroupId) { m_pThread->StartPredictiveDialling(nGroupId); }
void CVocatraLink::SendPredictiveStop(LONG nGroupId) { m_pThread->StopPredictiveDialling(nGroupId); }
void CVocatraLink::SendPredictiveContacts(LONG nGroupId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                          const std::vector<CSmartPtr<CContact>>& arrContacts)
{
    IVocatraLinkHost* pHost = m_pThread->GetHost();
    std::vector<CPredictiveContactEntry> arrEntries;
    arrEntries.reserve(arrContacts.size());
    // The index runs over the original list because it also pairs each contact with its agent. If
    // contact 1 of 3 is empty, contact 2 still gets vecAgentIds[2], although it becomes the second
    // entry sent.
    for (size_t i = 0; i < arrContacts.size(); ++i) {
        const CSmartPtr<CContact>& pContact = arrContacts[i];
        if (pContact.IsEmpty()) continue;
        CPredictiveContactEntry entry;
        entry.nCallId = pContact->GetCallId();
        entry.strPhoneNumber = pContact->GetPhoneNumberWithPrefix();
        entry.nLastResult = pContact->GetLastTelephonyResult();
        // A list of agents shorter than the list of contacts is allowed; the contacts beyond its
        // end go out with 0.
        entry.nNumber = i < vecAgentIds.size() ? vecAgentIds[i] : 0;
        entry.strCategoryText = u";";
        entry.nListId = pContact->GetListId();
        entry.bAcknowledge = !pContact->GetCallAcknowledgementMessage().IsEmpty();
        entry.strRoleText = pContact->GetCliText();
        entry.nUtcOffset = pContact->GetCurrentUTCOffset();
        // Called after the fields are filled, so the application sees the defaults, such as the
        // category text ";", and can replace them in the entry. Without a host they are sent as
        // they stand.
        if (pHost) pHost->DescribePredictiveContact(nGroupId, *pContact, entry);
        arrEntries.push_back(entry);
    }
    // The batch is sent even when no contact was left in it. The fallback of 30 applies only
    // without a host and equals the host interface's own default.
    m_pThread->SendPDLGNN(nGroupId, nAgentId, pHost ? pHost->GetPredictiveDiallingValue() : 30, arrEntries);
}

void CVocatraLink::SendLogoff(LONG nAgentId) { m_pThread->SendLOGOFF(nAgentId); }

void CVocatraLink::SendAgentLogon(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nExtension)
{
    m_pThread->SendALOGON(nAgentId, nLocationId, strAddress, nExtension);
}

void CVocatraLink::SendSupervisorLogon(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nExtension)
{
    m_pThread->SendSULOON(nAgentId, nLocationId, strAddress, nExtension);
}
void CVocatraLink::SendManualDial(LONG nCallId, LONG nAgentId, const CString& strNumber, const CString& strText)
{
    m_pThread->SendMANDIA(nCallId, nAgentId, strNumber, strText);
}

void CVocatraLink::SendStartInterviewResult(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, SHORT nResult)
{
    m_pThread->SendSTAINT(nVocatraCallId, nAgentId, nTaskId, nResult);
}

void CVocatraLink::SendOutboundRequest(LONG nAgentId) { m_pThread->SendAREQOU(nAgentId); }
void CVocatraLink::SendKeyInRequest(LONG nAgentId, bool bKeyIn) { m_pThread->SendAREQKI(nAgentId, bKeyIn); }

void CVocatraLink::SendStreamStartAnswer(LONG nVocatraCallId, SHORT nStatus, const CString& strAudioServer,
                                         const CString& strStreamIds)
{
    m_pThread->SendSTARTP(nVocatraCallId, nStatus, strAudioServer, strStreamIds);
}

void CVocatraLink::SendStreamStopAnswer(LONG nVocatraCallId, SHORT nStatus) { m_pThread->SendSTORTP(nVocatraCallId, nStatus); }

void CVocatraLink::SendDiallingTrigger(bool bStart, LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue)
{
    // Both commands take the same four arguments; only the command word tells a start from its
    // cancellation.
    if (bStart)
        m_pThread->SendPDTRIG(nVocatraCallId, nAgentId, nTaskId, nValue);
    else
        m_pThread->SendPDCTRI(nVocatraCallId, nAgentId, nTaskId, nValue);
}

void CVocatraLink::SendQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath)
{
    m_pThread->SendQRESTA(nQuestion, nVocatraCallId, nAgentId, strFilePath);
}

void CVocatraLink::SendQuestionRecordingEnd(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId)
{
    m_pThread->SendQREEND(nQuestion, nVocatraCallId, nAgentId);
}

void CVocatraLink::SendLine(const CString& strLine) { m_pThread->SendCommand(u"%s", strLine); }

void CVocatraLink::SendEndInterview(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, bool bTaskExists, bool bChecked,
                                    SHORT nResult, SHORT nSubResult, LONG nUtcOffset)
{
    // The checked form has a separate argument for whether the task exists and passes the task id
    // unchanged. The plain form has none, so a missing task is expressed as -1: task 12 with
    // bTaskExists false is sent as -1.
    if (bChecked)
        m_pThread->SendENDINTChecked(nVocatraCallId, nAgentId, nTaskId, bTaskExists, nResult, nSubResult, nUtcOffset);
    else
        m_pThread->SendENDINT(nVocatraCallId, nAgentId, bTaskExists ? nTaskId : -1, nResult, nSubResult, nUtcOffset);
}

void CVocatraLink::SendEndBrief(LONG nVocatraCallId, LONG nAgentId) { m_pThread->SendENDBRF(nVocatraCallId, nAgentId); }
void CVocatraLink::SendRequestPause(LONG nAgentId, LONG nPauseId) { m_pThread->SendREQPAU(nAgentId, 0, nPauseId); }
void CVocatraLink::SendCancelRequestPause(LONG nAgentId) { m_pThread->SendCREQPA(nAgentId); }
// True only when the file channel is connected as well as the command socket, so it can be false
// while commands would already be sent.
bool CVocatraLink::IsConnected() { return m_pThread->IsConnected(); }

void CVocatraLink::SendKeyInStart(LONG nAgentId, LONG nTaskId, LONG nKeyInValue)
{
    // The line is formatted here, with spaces between the values and a carriage return at its end:
    // agent 7, task 3 and value 1 give "STAKIN 7 3 1". The agent comes first, while STOKIN below
    // begins with the call id.
    m_pThread->SendCommand(u"STAKIN %ld %ld %ld\r", nAgentId, nTaskId, nKeyInValue);
}

void CVocatraLink::SendKeyInStop(LONG nVocatraCallId, LONG nAgentId)
{
    m_pThread->SendCommand(u"STOKIN %ld %ld\r", nVocatraCallId, nAgentId);
}

void CVocatraLink::SendCallList(LONG nVocatraCallId, LONG nListId)
{
    m_pThread->SendCommand(u"CALINF %ld %ld\r", nVocatraCallId, nListId);
}
