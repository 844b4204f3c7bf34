// The survey state's services: its worker threads, the quota edit-lock timers, the reset of the quota
// categories that interviewers hold, and the semi-open response text.
#include "server/surveys/dbdata.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreads.h"

CSurveyTaskState::CSurveyTaskState(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}

CSurveyTaskState::~CSurveyTaskState() = default;

void CSurveyTaskState::StartThreads() {}

void CSurveyTaskState::StopThreads(bool bWait, bool bAlsoWriteThread)
{
    (void)bWait, (void)bAlsoWriteThread;
}

void CSurveyTaskState::SuspendThreads() {}

void CSurveyTaskState::ResumeThreads() {}

BOOL CSurveyTaskState::PostToSurveyThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    (void)nMsg, (void)wParam, (void)lParam;
    return FALSE;
}

BOOL CSurveyTaskState::PostToSurveyWriteThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    (void)nMsg, (void)wParam, (void)lParam;
    return FALSE;
}

void CSurveyTaskState::StartQuotaLockTimer(COleDateTime& odtDue)
{
    (void)odtDue;
}

void CSurveyTaskState::StopQuotaLockTimer() {}

void CSurveyTaskState::StartQuotaPendingLockTimer() {}

void CSurveyTaskState::StopQuotaPendingLockTimer() {}

void CSurveyTaskState::ResetAgentContactQuotaCategories() {}

CString CSurveyTaskState::GetSemiOpenResponseText() const
{
    return CString();
}

void CSurveyTaskState::SetSemiOpenResponseText(const CString& strText)
{
    (void)strText;
}
