// The survey state's set ready: a survey loads on its survey thread. Called there it loads at once;
// from another thread a wait request is sent to the survey thread and waited for (with the task's lock
// time-out, since the survey thread may itself wait on the caller), every other request is posted.
#include <memory>

#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "platform/winthread.h"
#include "server/surveys/surveysetready.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreadmessages.h"
#include "server/surveys/surveythreads.h"

namespace {

bool IsSetReadyReplyMessage(int nReply)
{
    return nReply != 0 && nReply != 1 && nReply != 2;
}

}  // namespace

bool CSurveyTaskState::SetReady(int nReply, LPARAM lReplyData)
{
    ASSERT(nReply != 2);
    CSurveyThread* pThread = GetSurveyThread();
    if (AfxGetThread() == pThread) {
        const bool bReady = IsLoaded() || Load(false);
        if (IsSetReadyReplyMessage(nReply)) PostToMainThread(static_cast<UINT>(nReply), bReady ? 1 : 0, lReplyData);
        return bReady;
    }
    if (!pThread->IsRunning() || !GetSurveyWriteThread()->IsRunning()) StartThreads();
    if (nReply == 1 || nReply == 2) {
        // The slot outlives a time-out: the survey thread still writes it when it gets to the request.
        const auto pSlot = std::make_shared<CSurveySetReadySlot>();
        auto* pHeldSlot = new std::shared_ptr<CSurveySetReadySlot>(pSlot);
        const DWORD dwSeconds = (GetObjectLockTimeout() + 999) / 1000;
        const DWORD dwResult =
            pThread->SendRangeMessageTimeout(WM_SURVEY_SET_READY, 0, reinterpret_cast<LPARAM>(pHeldSlot), dwSeconds);
        if (dwResult != 0) {
            if (CAppLog* pLog = GetAppLog())
                pLog->LogError(u"SetReady(WAIT) for survey (ID %ld) failed: the survey thread did not answer (error %lu)",
                               GetParentId(), dwResult);
            return false;
        }
        return pSlot->nResult != 0;
    }
    // A refused post reaches the thread's dropped messages, which answer it.
    pThread->PostRangeMessage(WM_SURVEY_SET_READY, static_cast<WPARAM>(nReply), IsSetReadyReplyMessage(nReply) ? lReplyData : 0);
    return false;
}

namespace surveysetready {

void OnSetReadyMessage(LONG nSurveyId, WPARAM wParam, LPARAM lParam)
{
    const int nAction = static_cast<int>(wParam);
    ASSERT(nAction != 1 && nAction != 2);
    std::unique_ptr<std::shared_ptr<CSurveySetReadySlot>> pSlot;
    LPARAM lArgument = lParam;
    if (nAction == 0) {
        pSlot.reset(reinterpret_cast<std::shared_ptr<CSurveySetReadySlot>*>(lParam));
        lArgument = 0;
    }
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    bool bReady = false;
    if (pSurvey)
        bReady = pSurvey->SetReady(nAction, lArgument);
    else if (IsSetReadyReplyMessage(nAction))
        // The reply's handler owns the data and frees it with the refusal.
        PostToMainThread(static_cast<UINT>(nAction), 0, lArgument);
    if (pSlot && *pSlot) (*pSlot)->nResult = bReady ? 1 : 0;
}

void OnSetReadyMessageDropped(WPARAM wParam, LPARAM lParam)
{
    const int nAction = static_cast<int>(wParam);
    if (nAction == 0)
        delete reinterpret_cast<std::shared_ptr<CSurveySetReadySlot>*>(lParam);
    else if (IsSetReadyReplyMessage(nAction))
        PostToMainThread(static_cast<UINT>(nAction), 0, lParam);
}

}  // namespace surveysetready
