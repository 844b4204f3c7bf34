// The survey write thread's messages: the long writes into the survey data. As on the survey thread, a
// handler takes its payload over first thing and frees it on every path.
#include <memory>

#include "model/tasks/surveytask.h"
#include "server/base/serverservices.h"
#include "server/sockets/capiquotarequests.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreadmessages.h"

namespace {

template <class T>
std::unique_ptr<T> TakeWritePayload(UINT_PTR nSlot)
{
    return std::unique_ptr<T>(reinterpret_cast<T*>(nSlot));
}

// The survey's server state at the time the message is handled; null when the survey task is gone or the
// message does not run.
std::shared_ptr<CSurveyTaskState> FindWriteTarget(LONG nSurveyId, bool bRun)
{
    if (!bRun) return nullptr;
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(nSurveyId);
    return pTask ? std::dynamic_pointer_cast<CSurveyTaskState>(pTask->GetSurveyState()) : nullptr;
}

}  // namespace

bool CSurveyWriteThread::HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, bool bRun)
{
    const LONG nSurveyId = GetSurveyId();
    switch (nMsg) {
    case WM_SURVEYWRITE_READ_INTERVIEW_FROM_CATI: {
        const auto p = TakeWritePayload<CInterviewHandOff>(static_cast<UINT_PTR>(lParam));
        if (const auto pState = FindWriteTarget(nSurveyId, bRun); pState && p && p->pContact)
            surveythreads::ReadInterviewFromCati(*pState, *p);
        return true;
    }
    case WM_SURVEYWRITE_WRITE_INTERVIEW_FROM_MEMORY: {
        // The bytes go with the payload when the write refused them or the survey is gone.
        const auto p = TakeWritePayload<CSurveyMemoryInterviewPayload>(static_cast<UINT_PTR>(lParam));
        if (const auto pState = FindWriteTarget(nSurveyId, bRun); pState && p)
            pState->WriteInterviewFromMemory(p->nAgentId, p->arrData, p->nInterviewId, p->nCompletionMode,
                                             p->nSourceId, p->bExisting, p->pWebRequest);
        return true;
    }
    case WM_SURVEYWRITE_WRITE_INTERVIEW_RESULT: {
        const auto p = TakeWritePayload<CSurveyInterviewResultPayload>(static_cast<UINT_PTR>(lParam));
        if (const auto pState = FindWriteTarget(nSurveyId, bRun); pState && p)
            pState->WriteInterviewResult(p->nInterviewId, p->nResult, p->nSubResult, p->nValue4);
        return true;
    }
    case WM_SURVEYWRITE_WRITE_CONTACT_INTERVIEW: {
        const auto p = TakeWritePayload<CSurveyContactPayload>(static_cast<UINT_PTR>(lParam));
        if (const auto pState = FindWriteTarget(nSurveyId, bRun); pState && p) pState->WriteContactInterview(p->pContact);
        return true;
    }
    case WM_SURVEYWRITE_DELETE_INTERVIEWS: {
        const auto p = TakeWritePayload<CSurveyInterviewIdsPayload>(static_cast<UINT_PTR>(lParam));
        if (const auto pState = FindWriteTarget(nSurveyId, bRun); pState && p)
            pState->DeleteInterviews(static_cast<int>(wParam), p->arrInterviewIds);
        return true;
    }
    case WM_SURVEYWRITE_SEND_CAPI_QUOTA: {
        // Runs without the survey task: the request is counted down whatever the survey's state.
        const auto p = TakeWritePayload<CSurveyCapiQuotaPayload>(wParam);
        ICapiQuotaRequests* pQuota = ServerServices().pCapiQuota.load();
        if (!p || !pQuota) return true;
        if (bRun)
            pQuota->SendCapiSurveyQuota(p->nSurveyId, p->nAgentId, p->pCounter);
        else
            pQuota->CountDownCapiQuotaRequest(p->nAgentId, p->pCounter);
        return true;
    }
    case WM_SURVEYWRITE_RECALCULATE_QUOTA_CATEGORIES: {
        const auto p = TakeWritePayload<CSurveyListIdsPayload>(wParam);
        if (const auto pState = FindWriteTarget(nSurveyId, bRun); pState && p) {
            pState->RecalculateQuotaCategories(false, true, &p->arrListIds, false);
            if (lParam != 0) pState->RefreshContactListCategories(true, true);
        }
        return true;
    }
    case WM_SURVEYWRITE_REFRESH_CONTACT_LIST_CATEGORIES:
        if (const auto pState = FindWriteTarget(nSurveyId, bRun))
            pState->RefreshContactListCategories(wParam != 0, lParam != 0);
        return true;
    case WM_SURVEYWRITE_UPDATE_ENCRYPTION:
        if (const auto pState = FindWriteTarget(nSurveyId, bRun)) pState->UpdateEncryption();
        return true;
    default: return false;
    }
}
