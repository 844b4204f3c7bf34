#include "server/surveys/surveythreads.h"

CSurveyThread::CSurveyThread(LONG nSurveyId)
    : CWinThreadEx(WM_SURVEY_FIRST, WM_SURVEY_LAST, WM_SURVEY_INIT), m_nSurveyId(nSurveyId)
{
    m_bAutoDelete = FALSE;
}

CSurveyThread::~CSurveyThread() = default;

void CSurveyThread::SetSurveyId(LONG nSurveyId)
{
    m_nSurveyId = nSurveyId;
}

void CSurveyThread::GetThreadName()
{
    m_strName.Format(u"Survey thread (ID %ld)", m_nSurveyId);
}

BOOL CSurveyThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
}

BOOL CSurveyThread::PreTranslateMessage(MSG& msg)
{
    return CWinThreadEx::PreTranslateMessage(msg);
}

int CSurveyThread::ExitInstance()
{
    return CWinThreadEx::ExitInstance();
}

void CSurveyThread::OnQuotaLockTimeout() {}

void CSurveyThread::OnQuotaPendingLockTimeout() {}

CSurveyWriteThread::CSurveyWriteThread(LONG nSurveyId)
    : CWinThreadEx(WM_SURVEY_FIRST, WM_SURVEY_WRITE_LAST, 0), m_nSurveyId(nSurveyId)
{
    m_bAutoDelete = FALSE;
}

CSurveyWriteThread::~CSurveyWriteThread() = default;

void CSurveyWriteThread::SetSurveyId(LONG nSurveyId)
{
    m_nSurveyId = nSurveyId;
}

void CSurveyWriteThread::GetThreadName()
{
    m_strName.Format(u"Survey Write thread (ID %ld)", m_nSurveyId);
}

BOOL CSurveyWriteThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
}

int CSurveyWriteThread::ExitInstance()
{
    return CWinThreadEx::ExitInstance();
}
