// The worker's end of a call: the call goes into the call history, the contact's next call follows from its
// whole history, and the contact is written back once the interview's result (when one follows) is there
// too; the two halves meet in the pending table in either order. A failed write is reported and the
// remaining steps still run, so that the contact does not stay in call in the list's run-time state; the
// list's events about the call run last.
#include <memory>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/callbackoptions.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistevent.h"
#include "model/lists/listcallresult.h"
#include "model/tasks/surveytask.h"
#include "server/agents/agentstate.h"
#include "server/base/qelmessages.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listthreads.h"

namespace {

ISurveyRuntime* Surveys()
{
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    return pLinks ? pLinks->GetSurveyRuntime() : nullptr;
}

void TakeInterviewValues(CContact& contact, const CListInterviewResultRecord& result)
{
    contact.SetSurveyInterviewId(result.nSurveyInterviewId);
    contact.SetSurveyInterviewState(result.nInterviewState);
    contact.SetTaskInterviewGuid(result.guidTaskInterview);
    contact.SetQuotaCategory(result.quotaCategory);
    contact.SetSkillCategory(result.skillCategory);
    contact.SetQuotaReached(result.bQuotaReached);
}

}  // namespace

void CContactListThread::OnWriteCall(CListWriteCallRecord* pRecord)
{
    const std::unique_ptr<CListWriteCallRecord> pOwned(pRecord);
    CContact& contact = *pRecord->pContactAfter;
    const bool bRowWritten = pRecord->pContactBefore->GetLastTelephonyResult() == CListWriteCallRecord::RESULT_ROW_WRITTEN;
    std::vector<CCall> arrHistory;
    if (!m_db.WriteCallGetHistory(bRowWritten, contact, pRecord->call, arrHistory))
        LogErrorId(IDS_CALL_WRITE_FAILED, contact.GetId(), m_nListId.load());
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    pList->UpdateContactFromCallHistory(contact, arrHistory);
    pList->UpdateContactWithScript(contact, arrHistory);

    if (pRecord->bWaitForInterviewResult) {
        const auto it = m_callEnds.mapPending.find(contact.GetId());
        if (it != m_callEnds.mapPending.end() && it->second->GetListId() < 1) {
            // The interview's result came first.
            const CContact& result = *it->second;
            contact.SetSurveyInterviewId(result.GetSurveyInterviewId());
            contact.SetSurveyInterviewState(result.GetSurveyInterviewState());
            contact.SetTaskInterviewGuid(result.GetTaskInterviewGuid());
            contact.SetQuotaCategory(result.GetQuotaCategory());
            contact.SetSkillCategory(result.GetSkillCategory());
            m_callEnds.mapPending.erase(it);
            HandleCallEnded(contact);
        } else {
            m_callEnds.mapPending[contact.GetId()] = pRecord->pContactAfter;
        }
    } else {
        HandleCallEnded(contact);
    }
    RequestIndexRebuild(false);
}

void CContactListThread::OnInterviewResult(LONG nContactId, CListInterviewResultRecord* pRecord)
{
    const std::unique_ptr<CListInterviewResultRecord> pOwned(pRecord);
    const auto it = m_callEnds.mapPending.find(nContactId);
    if (it != m_callEnds.mapPending.end() && it->second->GetListId() > 0) {
        // The call was written first and waits for its interview.
        CSmartPtr<CContact> pContact = it->second;
        m_callEnds.mapPending.erase(it);
        if (pRecord->bApply) TakeInterviewValues(*pContact, *pRecord);
        HandleCallEnded(*pContact);
        return;
    }
    // A placeholder, without a list, that the call's write-back completes.
    CSmartPtr<CContact> pPlaceholder(new CContact());
    pPlaceholder->SetId(nContactId);
    pPlaceholder->SetListId(-1);
    TakeInterviewValues(*pPlaceholder, *pRecord);
    m_callEnds.mapPending[nContactId] = pPlaceholder;
}

void CContactListThread::HandleCallEnded(CContact& contact)
{
    const bool bWithoutResult = contact.GetLastTelephonyResult() == 0 || contact.GetLastWebResult() == 0;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    const LONG nTaskId = pList->GetEffectiveTaskId();
    ISurveyRuntime* pSurveys = CSurveyTask::GetObject(nTaskId) ? Surveys() : nullptr;
    if (pSurveys) pSurveys->UpdateQuotaForContact(nTaskId, contact, bWithoutResult);
    if (!bWithoutResult && !contact.IsOverCallBack()) pList->MakeContactAvailable(contact, true, contact.GetCallNow());
    if (!m_db.UpdateContactAfterWriteCall(contact)) LogErrorId(IDS_CONTACT_WRITE_FAILED, contact.GetId(), pList->GetId());
    pList->RemoveContactInCall(CSmartPtr<CContact>(&contact), false);
    if (CAppLog* pLog = GetAppLog(); pLog && pLog->GetDebugLevel() > 3) {
        CString strText;
        pLog->LogDebug(4, u"Call ended for contact - Call ID: %ld, Call result: %ld-%ld, Agent ID: %ld, %s",
                       contact.GetCallId(), static_cast<LONG>(contact.GetLastTelephonyResult()),
                       static_cast<LONG>(contact.GetLastTelephonySubResult()), contact.GetAgentId(),
                       contact.FormatForLog(strText, 1));
    }
    if (pSurveys && contact.GetSurveyInterviewId() > 0)
        pSurveys->PostInterviewCallResult(nTaskId, contact.GetSurveyInterviewId(), contact.GetLastTelephonyResult(),
                                          contact.GetLastTelephonySubResult(), contact.GetCallCount());
    // A call written by a client after its connection was lost leaves its agent as the agent is now.
    if (contact.GetCallNow() && !contact.IsWrittenAfterConnectionLost()) {
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(contact.GetAgentId()))
            if (CAgentState* pState = pAgent->GetServerState().get()) {
                pState->SetOutboundCallRequestInProgress(false);
                pState->SetNumberSelectionByDaemon(false);
            }
        // The call-now contact is counted anew at once rather than at the next period.
        OnUpdateAvailableCounts(false, false);
    }
    if (pList->IsExportingFields()) m_db.ExportContact(contact);
    listcallend::RunResponseEvent(*pList, EventContactResult, contact, listcallend::LastResponseTime(contact));
    listcallend::RunResponseEvent(*pList, EventCallResult, contact, contact.GetLastTelephonyResponse());
}

void CContactListThread::RequestIndexRebuild(bool bForce)
{
    if (--m_callEnds.nIndexRebuildCountdown >= 1 && !bForce) return;
    m_callEnds.nIndexRebuildCountdown = CCallEndBook::INDEX_REBUILD_PERIOD;
    PostThreadMessage(listmessages::WM_LIST_REBUILD_TELEPHONY_INDEXES, 0, 0);
}

bool listcallend::ReadContactForCall(const CContactList& list, LONG nContactId, CContact& contact)
{
    const std::shared_ptr<CContactListState> pState = list.GetListState();
    if (!pState) return false;
    if (const CSmartPtr<CContact> pInCall = pState->GetFromSet(CContactListState::SET_IN_CALL, nContactId); !pInCall.IsEmpty()) {
        contact = *pInCall;
        return true;
    }
    // A state without threads (no factory installed) would leave the block to us: nothing to ask.
    if (!pState->HasThreads()) return false;
    auto* pRequest = new ContactReadRequest();
    pRequest->pContact = new CContactCell(new CContact());
    pRequest->nContactId = nContactId;
    const DWORD dwResult = list.SendToRequestThread(listmessages::WM_LISTREQUEST_GET_CONTACT, reinterpret_cast<WPARAM>(pRequest), 0, 60);
    bool bFound = false;
    if (dwResult == 0) {
        bFound = pRequest->m_bFound.load();
        if (bFound) contact = **pRequest->pContact;
    } else {
        // A late answer frees the block on the request thread's side.
        pRequest->m_bAbandoned.store(true);
    }
    pRequest->Release();
    if (bFound) contact.SetListId(list.GetId());
    return bFound;
}
