#include "server/surveys/surveythreads.h"

#include "model/settings/settings.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/surveysetready.h"
#include "server/surveys/surveythreadmessages.h"

namespace {

CString SurveyThreadName(const char16_t* pszFormat, LONG nSurveyId)
{
    CString strName;
    strName.Format(pszFormat, nSurveyId);
    return strName;
}

constexpr const char16_t* kSurveyThreadName = u"Survey thread (ID %ld)";
constexpr const char16_t* kSurveyWriteThreadName = u"Survey Write thread (ID %ld)";

}  // namespace

CSurveyThread::CSurveyThread(LONG nSurveyId)
    : CWinThreadEx(WM_SURVEY_FIRST, WM_SURVEY_LAST, WM_SURVEY_INIT), m_nSurveyId(nSurveyId)
{
    m_bAutoDelete = FALSE;
}

CSurveyThread::~CSurveyThread() = default;

void CSurveyThread::SetSurveyId(LONG nSurveyId)
{
    m_nSurveyId = nSurveyId;
    SetName(SurveyThreadName(kSurveyThreadName, nSurveyId));
}

void CSurveyThread::GetThreadName()
{
    m_strName = SurveyThreadName(kSurveyThreadName, GetSurveyId());
}

BOOL CSurveyThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return TRUE;
    case WM_SURVEY_INIT: CDBData::VerifyCreateNumbersTable(GetSurveyId()); return TRUE;
    case WM_SURVEY_SET_READY: surveysetready::OnSetReadyMessage(GetSurveyId(), wParam, lParam); return TRUE;
    case WM_SURVEY_START_QUOTA_LOCK_TIMER: ArmTimer(m_nQuotaLockTimer, CSettings::GetQuotaLockTimeout()); return TRUE;
    case WM_SURVEY_STOP_QUOTA_LOCK_TIMER: StopTimer(m_nQuotaLockTimer); return TRUE;
    case WM_SURVEY_START_QUOTA_LOCK_PENDING_TIMER:
        ArmTimer(m_nPendingLockTimer, CSettings::GetQuotaLockRequestTimeout());
        return TRUE;
    case WM_SURVEY_STOP_QUOTA_LOCK_PENDING_TIMER: StopTimer(m_nPendingLockTimer); return TRUE;
    default: return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
    }
}

BOOL CSurveyThread::PreTranslateMessage(MSG& msg)
{
    return CWinThreadEx::PreTranslateMessage(msg);
}

int CSurveyThread::ExitInstance()
{
    // Timers belong to the thread's loop, which ends with it.
    StopTimer(m_nQuotaLockTimer);
    StopTimer(m_nPendingLockTimer);
    return CWinThreadEx::ExitInstance();
}

void CSurveyThread::ArmTimer(std::atomic<UINT_PTR>& nTimer, LONG nSeconds)
{
    // The current id re-arms a running timer with the full period.
    nTimer = ::SetTimer(nTimer.load(), static_cast<UINT>(nSeconds) * 1000u);
}

void CSurveyThread::StopTimer(std::atomic<UINT_PTR>& nTimer)
{
    if (const UINT_PTR nId = nTimer.exchange(0)) ::KillTimer(nId);
}

void CSurveyThread::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == 0) return;
    // The expiry itself is the quota's to handle once its edit lock is kept; here the timer only ends.
    if (nIdEvent == m_nQuotaLockTimer.load())
        StopTimer(m_nQuotaLockTimer);
    else if (nIdEvent == m_nPendingLockTimer.load())
        StopTimer(m_nPendingLockTimer);
}

CSurveyWriteThread::CSurveyWriteThread(LONG nSurveyId)
    : CWinThreadEx(WM_SURVEY_FIRST, WM_SURVEY_WRITE_LAST, 0), m_nSurveyId(nSurveyId)
{
    m_bAutoDelete = FALSE;
}

CSurveyWriteThread::~CSurveyWriteThread() = default;

void CSurveyWriteThread::SetSurveyId(LONG nSurveyId)
{
    m_nSurveyId = nSurveyId;
    SetName(SurveyThreadName(kSurveyWriteThreadName, nSurveyId));
}

void CSurveyWriteThread::GetThreadName()
{
    m_strName = SurveyThreadName(kSurveyWriteThreadName, GetSurveyId());
}

BOOL CSurveyWriteThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
}

int CSurveyWriteThread::ExitInstance()
{
    return CWinThreadEx::ExitInstance();
}
