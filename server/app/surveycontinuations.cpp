// Survey operations that found their survey not loaded asked the task to load it and to post their message
// once it is ready (wParam 1) or could not be loaded (wParam 0). The handlers run the operation again on a
// survey that still exists, or drop the request: its requester gets no answer from this path. The record
// is freed on every path, with whatever the operation did not take.

#include <memory>

#include "model/core/objecttype.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "server/app/qelapp.h"
#include "server/base/mainthreadfeeds.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/surveytaskstate.h"
#include "tevcmn/semiopen.h"

// The survey-task runtime when the survey became ready and still exists; null otherwise.
static ISurveyRuntime* ReadySurvey(ISurveyRuntime* pSurveys, WPARAM wParam, LONG nSurveyId)
{
    // The survey is looked up even after a successful load, because it can be deleted before this
    // message is handled. The pointer returned is the runtime shared by all surveys, so callers
    // still pass the survey's Id.
    if (wParam == 0 || !pSurveys) return nullptr;
    return CSurveyTask::GetObject(nSurveyId) ? pSurveys : nullptr;
}

void CQelApp::OnWriteInterview(WPARAM wParam, LPARAM lParam)
{
    // The record has to be taken before ReadySurvey is asked, since it holds the survey's Id and
    // must be freed even when the load failed. The other handlers that carry a record take it
    // first too.
    const auto pRecord = TakeRecord<CWriteInterviewRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_pRequesterLinks->pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->WriteInterviewFromMemory(pRecord->nSurveyId, pRecord->nSourceValue, pRecord->arrData, pRecord->nValue2,
                                           pRecord->nValue3, pRecord->nValue4, pRecord->nValue5, pRecord->nFlag,
                                           pRecord->nValue6);
}

void CQelApp::OnSemiOpenResponsesFound(WPARAM wParam, LPARAM lParam)
{
    const auto pList = TakeRecord<CSemiOpenList>(lParam);
    if (!pList) return;
    // Here wParam is the survey's Id, not the result of a load.
    if (auto pState = CSurveyTaskState::Find(static_cast<LONG>(wParam))) pState->OnSemiOpenResponsesFound(*pList);
    // The list holds plain pointers, so freeing the list alone would leave its entries behind.
    // Whatever is still in it after the state's handler, or when no state was found, is deleted
    // here; a handler that keeps an entry must take it out of the list, or its pointer would
    // dangle.
    for (CSemiOpen* pSemiOpen : *pList) delete pSemiOpen;
}

void CQelApp::OnAddInterview(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CAddInterviewRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_pRequesterLinks->pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->AddInterview(pRecord->nSurveyId, pRecord->nValue1, pRecord->strXml, pRecord->nValue2);
}

void CQelApp::OnDeleteInterviews(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CDeleteInterviewsRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_pRequesterLinks->pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->DeleteInterviews(pRecord->nSurveyId, pRecord->nSourceId, pRecord->arrInterviewIds);
}

void CQelApp::OnSendInterviewToSupervisor(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CInterviewToSupervisorRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_pRequesterLinks->pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->SendInterviewToSupervisor(pRecord->nSurveyId, pRecord->nSourceId, pRecord->nInterviewId);
}

void CQelApp::OnRequestInterviewForWeb(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CWebInterviewRequestRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_pRequesterLinks->pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->RequestInterviewForWeb(pRecord->nSurveyId, pRecord->nValue1, pRecord->nValue2, pRecord->nValue3,
                                         pRecord->key);
}

void CQelApp::OnUpdateSurveyEncryption(WPARAM wParam, LPARAM lParam)
{
    // The message carries the Id itself and no record, so there is nothing to free. The survey is
    // looked up before wParam is tested because the log line of a failed load needs its name.
    const LONG nSurveyId = static_cast<LONG>(lParam);
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) {
        ASSERT(FALSE);
        return;
    }
    if (wParam == 0) {
        LogDebug(2, u"Update encryption data for survey %s (ID %ld) FAILED because loading survey failed.",
                 pSurvey->GetName(), nSurveyId);
        return;
    }
    if (m_pRequesterLinks->pSurveys) m_pRequesterLinks->pSurveys->UpdateEncryptionData(nSurveyId);
}

void CQelApp::OnSurveyCheckCompleted(WPARAM wParam, LPARAM /*lParam*/)
{
    const LONG nSurveyId = static_cast<LONG>(wParam);
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    ISurveyRuntime* pSurveys = m_pRequesterLinks->pSurveys;
    if (!pSurvey || !pSurveys) return;
    // The flag is written only when it differs from the result. Setting it takes one true,
    // clearing it two falses in a row: false then true leaves a completed survey completed, false
    // then false reopens it.
    if (pSurveys->UpdateCompleted(nSurveyId, false)) {
        if (!pSurvey->IsCompleted()) pSurvey->SetCompleted(true);
        return;
    }
    // Reopened only when a second look agrees.
    if (!pSurveys->UpdateCompleted(nSurveyId, false) && pSurvey->IsCompleted()) pSurvey->SetCompleted(false);
}

void CQelApp::OnSurveyReloadDone(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CSurveyReloadRecord>(lParam);
    if (!pRecord) return;
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(pRecord->nSourceId);
    if (!pSource) {
        ASSERT(FALSE);
        return;
    }
    ISurveyRuntime* pSurveys = m_pRequesterLinks->pSurveys;
    // After a successful load nothing is unlocked or stopped in this handler; the steps further
    // down belong to the failed load alone.
    if (wParam != 0) {
        if (pSurveys)
            pSurveys->CompleteSurveyReload(pRecord->nSourceId, pRecord->nSurveyId, pRecord->arrListIds, pRecord->nOptions);
        return;
    }
    ASSERT(FALSE);  // a reload whose survey could not be loaded
    // The task's lock is released in the name of the agent behind the request, then the threads of
    // the survey and of its lists are stopped. Each is looked up first, as it may be gone by now,
    // and a missing one does not keep the others from being stopped.
    UnlockObject(pSource->GetAgentId(), static_cast<SHORT>(EObjectType::Task), pRecord->nSurveyId);
    if (pSurveys && CSurveyTask::GetObject(pRecord->nSurveyId)) pSurveys->StopSurveyThreads(pRecord->nSurveyId, false, true);
    if (IContactListRuntime* pLists = m_pRequesterLinks->pLists) {
        for (LONG nListId : pRecord->arrListIds)
            if (CContactList::GetObject(nListId)) pLists->StopThreads(nListId, false);
    }
}

void CQelApp::OnReceiveSurveyFile(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CSurveyFileRecord>(lParam);
    if (!pRecord) return;
    // Looked up among all tasks, not just the surveys, because the file may belong to a task of
    // another kind, which the last branch serves.
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pRecord->nTaskId);
    ISurveyRuntime* pSurveys = m_pRequesterLinks->pSurveys;
    if (!pTask) {
        ASSERT(FALSE);
        return;
    }
    if (!pSurveys) return;
    if (wParam == 0) {
        // The content is of no more use: RejectFile gets only the task, the source and one value.
        pRecord->arrData.clear();
        pSurveys->RejectFile(pRecord->nTaskId, pRecord->nSourceId, pRecord->nValue2);
    } else if (pTask->IsSurveyTask()) {
        // Only a survey's file is passed on with its name and the bAllocated flag; for other tasks
        // ReceiveFile gets the data without them.
        pSurveys->ReceiveSurveyFile(pRecord->nTaskId, pRecord->nSourceId, pRecord->arrData, pRecord->nValue1,
                                    pRecord->bAllocated, pRecord->strFileName, pRecord->nValue2);
    } else {
        pSurveys->ReceiveFile(pRecord->nTaskId, pRecord->nSourceId, pRecord->arrData, pRecord->nValue1, pRecord->nValue2);
    }
}
