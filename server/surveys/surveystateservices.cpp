// The survey state's services: its worker threads, the quota edit-lock timers, the reset of the quota
// categories that interviewers hold, the guarded next-best choice and the semi-open response text.
#include "model/agents/agent.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "server/agents/agentsockets.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreads.h"
#include "tevcmn/timetools.h"

namespace {

bool IsOnThread(const CWinThread* pThread)
{
    // The null test is needed because AfxGetThread can return null too, and two nulls would
    // otherwise count as a match.
    return pThread && AfxGetThread() == pThread;
}

// Stops the thread and lets the object go with it. On its own thread it cannot be waited for: it then
// deletes itself when it ends.
template <class T>
void StopAndRelease(std::unique_ptr<T>& pThread)
{
    if (!pThread) return;
    if (IsOnThread(pThread.get())) {
        // Ownership passes to the thread object itself: the flag makes it delete itself, and
        // release() gives the pointer up without deleting. Otherwise the unique_ptr would destroy
        // an object whose thread is still running this code.
        pThread->m_bAutoDelete = TRUE;
        pThread->Stop(false);
        pThread.release();
        return;
    }
    // Waits for the thread to end, so that reset() does not delete the object under it.
    pThread->Stop(true);
    pThread.reset();
}

// The timer operations' common part: false when the survey task is gone. On the survey thread itself the
// timers stay as they are.
bool PostQuotaTimerMessage(CSurveyTaskState& state, UINT nMsg)
{
    if (!CSurveyTask::GetObject(state.GetParentId())) {
        ASSERT(!"CSurveyTaskState: a quota lock timer of a survey task that is gone");
        return false;
    }
    // The answer is true whether or not a message was posted: it says that the task exists, not
    // that a timer changed.
    if (!IsOnThread(state.GetSurveyThread())) state.PostToSurveyThread(nMsg, 0, 0);
    return true;
}

}  // namespace

// The thread objects exist from here on but are not started; StartThreads or the first post does
// that. The other methods rely on both pointers being set.
CSurveyTaskState::CSurveyTaskState(LONG nTaskId)
    : CSurveyTaskSharedState(nTaskId),
      m_pSurveyThread(std::make_unique<CSurveyThread>(nTaskId)),
      m_pSurveyWriteThread(std::make_unique<CSurveyWriteThread>(nTaskId))
{
}

CSurveyTaskState::~CSurveyTaskState()
{
    // If the last reference is dropped on one of these two threads, that one is left to end by
    // itself while the other is waited for.
    StopAndRelease(m_pSurveyThread);
    StopAndRelease(m_pSurveyWriteThread);
}

void CSurveyTaskState::StartThreads()
{
    for (CWinThreadEx* pThread : {static_cast<CWinThreadEx*>(m_pSurveyThread.get()),
                                  static_cast<CWinThreadEx*>(m_pSurveyWriteThread.get())}) {
        pThread->Start(true);
        // A thread left suspended would not get to the messages posted to it.
        if (pThread->IsSuspended()) pThread->Resume();
    }
}

void CSurveyTaskState::StopThreads(bool bWait, bool bAlsoWriteThread)
{
    m_pSurveyThread->Stop(bWait);
    // Unless asked for, the write thread keeps running and can finish what it was given.
    if (bAlsoWriteThread) m_pSurveyWriteThread->Stop(bWait);
}

void CSurveyTaskState::SuspendThreads()
{
    m_pSurveyThread->Suspend();
    m_pSurveyWriteThread->Suspend();
}

void CSurveyTaskState::ResumeThreads()
{
    m_pSurveyThread->Resume();
    m_pSurveyWriteThread->Resume();
}

BOOL CSurveyTaskState::PostToSurveyThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Only this thread is checked, but StartThreads deals with both. A post after StopThreads
    // therefore brings the threads up again.
    if (!m_pSurveyThread->IsRunning()) StartThreads();
    return m_pSurveyThread->PostRangeMessage(nMsg, wParam, lParam);
}

BOOL CSurveyTaskState::PostToSurveyWriteThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (!m_pSurveyWriteThread->IsRunning()) StartThreads();
    return m_pSurveyWriteThread->PostRangeMessage(nMsg, wParam, lParam);
}

void CSurveyTaskState::StartQuotaLockTimer(COleDateTime& odtDue)
{
    // When the task is gone, odtDue keeps the value the caller gave it.
    if (!PostQuotaTimerMessage(*this, WM_SURVEY_START_QUOTA_LOCK_TIMER)) return;
    // The last argument of the span is in seconds: a setting of 300 makes the lock due five
    // minutes from now, in UTC. This is also set on the survey thread itself, where no message is
    // posted.
    odtDue = CTimeTools::GetCurrentTimeUTC() + COleDateTimeSpan(0, 0, 0, CSettings::GetQuotaLockTimeout());
}

void CSurveyTaskState::StopQuotaLockTimer()
{
    PostQuotaTimerMessage(*this, WM_SURVEY_STOP_QUOTA_LOCK_TIMER);
}

void CSurveyTaskState::StartQuotaPendingLockTimer()
{
    PostQuotaTimerMessage(*this, WM_SURVEY_START_QUOTA_LOCK_PENDING_TIMER);
}

void CSurveyTaskState::StopQuotaPendingLockTimer()
{
    PostQuotaTimerMessage(*this, WM_SURVEY_STOP_QUOTA_LOCK_PENDING_TIMER);
}

void CSurveyTaskState::ResetAgentContactQuotaCategories()
{
    CAgent::Loop loop(true);
    while (loop.HasNext()) {
        const auto pAgent = loop.GetNext();
        if (!pAgent) continue;
        // The reference into the agent is good for as long as pAgent holds it, which is this pass
        // of the loop.
        const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets();
        // Agents without such a socket are passed over, and the others lose only the categories of
        // this survey, picked by its id.
        if (pSockets && pSockets->HasCatiSocket(false)) pSockets->ClearListContactCategories(GetParentId());
    }
}

int CSurveyTaskState::GetNextBestCategories(std::vector<CContactCategory>& arrCategories, double& dDistanceDiff,
                                            bool& bIsListFirstPriority, CQuotaCategoryTable& mapData,
                                            const std::vector<CContactCategory>& lstUnavailable,
                                            std::list<CContactCategory>& lstReached, const CQuotaImpact::Vector* pPending,
                                            LONG nPendingCount, const std::map<CContactCategory, LONG>* pInUse,
                                            bool bNotifyLists, LONG nAgentId)
{
    // The caller must hold both locks across the call, since none is taken here. The check exists
    // in debug builds only.
    ASSERT(GetQuestionnaireLock().IsHeldByCurrentThread() && GetQuotaLock().IsHeldByCurrentThread());
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    if (!pQuota) {
        ASSERT(!"CSurveyTaskState::GetNextBestCategories: the survey has no quota");
        // The output parameters are left as they were, so the return code has to be looked at
        // first.
        return CQuotaQel::NEXT_BEST_NO_QUOTA;
    }
    return pQuota->GetNextBestCategories(arrCategories, dDistanceDiff, bIsListFirstPriority, mapData, lstUnavailable,
                                         lstReached, pPending, nPendingCount, pInUse, bNotifyLists, nAgentId);
}

CString CSurveyTaskState::GetSemiOpenResponseText() const
{
    std::shared_ptr<const CString> pText;
    {
        std::lock_guard lock(m_semiOpenMutex);
        // Only the pointer is copied under the mutex. The string behind it is const and is
        // replaced rather than edited, so it can be copied after the lock is released even while a
        // new text is being set. Before the first text is set, the result is an empty string.
        pText = m_pSemiOpenResponseText;
    }
    return pText ? *pText : CString();
}

void CSurveyTaskState::SetSemiOpenResponseText(const CString& strText)
{
    // The copy is made before locking, so readers wait only for the pointer to be swapped.
    auto pText = std::make_shared<const CString>(strText);
    std::lock_guard lock(m_semiOpenMutex);
    m_pSemiOpenResponseText = std::move(pText);
}
