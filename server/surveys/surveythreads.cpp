/*
 * Turns the timers and messages of a survey's two worker threads into handler calls and an orderly
 * end. A message goes first through PreTranslateMessage, which stops the idle timer, then to
 * OnThreadMessage, which separates timer ticks from work for HandleMessage. Once the thread goes
 * idle the timer is armed again, and when it fires the thread gets WM_QUIT. ExitInstance then
 * marks the end, from which point dropped messages still pass through HandleMessage, only to have
 * their payloads freed.
 */
#include "server/surveys/surveythreads.h"

#include "model/settings/settings.h"
#include "platform/msgloop.h"

namespace {

CString SurveyThreadName(const char16_t* pszFormat, LONG nSurveyId)
{
    CString strName;
    strName.Format(pszFormat, nSurveyId);
    return strName;
}

constexpr const char16_t* kSurveyThreadName = u"Survey thread (ID %ld)";
constexpr const char16_t* kSurveyWriteThreadName = u"Survey Write thread (ID %ld)";

bool IsInRange(UINT nMsg, UINT nFirst, UINT nLast)
{
    return nMsg >= nFirst && nMsg <= nLast;
}

// A message dropped by the thread's own end (queued behind its WM_QUIT) carries a payload that only the
// thread can free; a post that failed leaves the payload with its poster.
bool IsDroppingQueue(const CWinThread& thread, bool bEnding)
{
    return bEnding && AfxGetThread() == &thread;
}

}  // namespace

// ---- Timers and the idle end ----

void CSurveyThreadTimer::Arm(UINT nMilliseconds)
{
    m_nId = ::SetTimer(m_nId.load(), nMilliseconds);
}

void CSurveyThreadTimer::Stop()
{
    // The exchange clears the id in the same step as reading it, so a second Stop finds 0 and
    // kills nothing.
    if (const UINT_PTR nId = m_nId.exchange(0)) ::KillTimer(nId);
}

bool CSurveyThreadTimer::Fired(UINT_PTR nIdEvent)
{
    // A stopped timer has id 0, so without the first test an event id of 0 would count as its own.
    // A late tick of a stopped timer matches nothing either.
    if (nIdEvent == 0 || nIdEvent != m_nId.load()) return false;
    Stop();
    return true;
}

void CSurveyIdleEnd::Start()
{
    m_nIdleTime = static_cast<UINT>(CSettings::GetSurveyThreadTimeout());
    m_timer.Stop();
    if (m_nIdleTime.load() != 0) m_timer.Arm(m_nIdleTime.load());
}

void CSurveyIdleEnd::OnIdle()
{
    // A timer already running is left alone, so repeated idle calls don't push the thread's end
    // further away.
    if (m_timer.GetId() == 0 && m_nIdleTime.load() != 0) m_timer.Arm(m_nIdleTime.load());
}

// ---- CSurveyWorkerThread ----

CSurveyWorkerThread::CSurveyWorkerThread(UINT nLastMsg, UINT nInitialMsg, LONG nSurveyId, const char16_t* pszNameFormat)
    : CWinThreadEx(WM_SURVEY_FIRST, nLastMsg, nInitialMsg), m_pszNameFormat(pszNameFormat), m_nSurveyId(nSurveyId)
{
    m_bAutoDelete = FALSE;
}

void CSurveyWorkerThread::SetSurveyId(LONG nSurveyId)
{
    m_nSurveyId = nSurveyId;
    SetName(SurveyThreadName(m_pszNameFormat, nSurveyId));
}

void CSurveyWorkerThread::GetThreadName()
{
    m_strName = SurveyThreadName(m_pszNameFormat, GetSurveyId());
}

BOOL CSurveyWorkerThread::InitInstance()
{
    // Needed because the same object can be started again after ExitInstance has set the flag.
    m_bEnding = false;
    if (!CWinThreadEx::InitThread(m_nInitialMsg, 0, 0)) return FALSE;
    // There is no COM to initialise for the thread.
    m_idleEnd.Start();
    return TRUE;
}

BOOL CSurveyWorkerThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_TIMER) {
        const auto nIdEvent = static_cast<UINT_PTR>(wParam);
        if (m_idleEnd.Fired(nIdEvent))
            PostRangeMessage(WM_QUIT, 0, 0);
        else
            OnTimer(nIdEvent);
        return TRUE;
    }
    if (HandleMessage(nMsg, wParam, lParam, true)) return TRUE;
    return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
}

void CSurveyWorkerThread::OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Outside the thread's own end the poster still owns the payload, and freeing it here would
    // free it twice.
    if (IsDroppingQueue(*this, m_bEnding)) HandleMessage(nMsg, wParam, lParam, false);
}

BOOL CSurveyWorkerThread::PreTranslateMessage(MSG& msg)
{
    // For the survey thread this covers 1025 to 1052, so WM_TIMER, 1053 and 1054 leave the idle
    // timer running.
    if (IsInRange(msg.message, m_nFirstMsg, m_nLastMsg)) m_idleEnd.OnMessage();
    return CWinThreadEx::PreTranslateMessage(msg);
}

BOOL CSurveyWorkerThread::OnIdle(LONG lCount)
{
    CWinThreadEx::OnIdle(lCount);
    m_idleEnd.OnIdle();
    // FALSE asks for no further idle calls until another message has been handled.
    return FALSE;
}

int CSurveyWorkerThread::ExitInstance()
{
    // Timers belong to the thread's loop, which ends with it. The thread's survey-data connections are
    // released by the base's end.
    StopTimers();
    m_idleEnd.Stop();
    // Set before the base's end, so that payloads of messages dropped there are freed.
    m_bEnding = true;
    return CWinThreadEx::ExitInstance();
}

// ---- CSurveyThread ----

CSurveyThread::CSurveyThread(LONG nSurveyId)
    : CSurveyWorkerThread(WM_SURVEY_LAST, WM_SURVEY_INIT, nSurveyId, kSurveyThreadName)
{
}

CSurveyThread::~CSurveyThread() = default;

void CSurveyThread::StopTimers()
{
    m_quotaLockTimer.Stop();
    m_pendingLockTimer.Stop();
    m_completionTimer.Stop();
}

// ---- CSurveyWriteThread ----

CSurveyWriteThread::CSurveyWriteThread(LONG nSurveyId)
    : CSurveyWorkerThread(WM_SURVEY_WRITE_LAST, 0, nSurveyId, kSurveyWriteThreadName)
{
}

CSurveyWriteThread::~CSurveyWriteThread() = default;
