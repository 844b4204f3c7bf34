// The two worker threads of a loaded survey: the survey thread (interview bookkeeping, answers, the quota
// edit-lock timers) and the survey write thread (the long writes into the survey data).
#pragma once

#include <atomic>

#include "infra/threads/winthreadex.h"

constexpr UINT WM_SURVEY_FIRST = 1025;
constexpr UINT WM_SURVEY_INIT = 1041;  // the survey thread's initial message
constexpr UINT WM_SURVEY_START_QUOTA_LOCK_TIMER = 1042;
constexpr UINT WM_SURVEY_STOP_QUOTA_LOCK_TIMER = 1043;
constexpr UINT WM_SURVEY_START_QUOTA_LOCK_PENDING_TIMER = 1044;
constexpr UINT WM_SURVEY_STOP_QUOTA_LOCK_PENDING_TIMER = 1045;
constexpr UINT WM_SURVEY_LAST = 1052;
constexpr UINT WM_SURVEY_WRITE_LAST = 1034;

class CSurveyThread : public CWinThreadEx {
public:
    explicit CSurveyThread(LONG nSurveyId);
    ~CSurveyThread() override;

    LONG GetSurveyId() const { return m_nSurveyId.load(); }
    // Also renames the thread.
    void SetSurveyId(LONG nSurveyId);

    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG& msg) override;
    int ExitInstance() override;

    // The running timer's id; 0: none.
    UINT_PTR GetQuotaLockTimer() const { return m_nQuotaLockTimer.load(); }
    UINT_PTR GetQuotaPendingLockTimer() const { return m_nPendingLockTimer.load(); }

protected:
    void GetThreadName() override;

private:
    void OnTimer(UINT_PTR nIdEvent);
    // One-shot timers: (re)armed with a full period, stopped when they fire.
    static void ArmTimer(std::atomic<UINT_PTR>& nTimer, LONG nSeconds);
    static void StopTimer(std::atomic<UINT_PTR>& nTimer);

    // Written on the thread only; atomic for the readers outside it.
    std::atomic<UINT_PTR> m_nPendingLockTimer{0};
    std::atomic<UINT_PTR> m_nQuotaLockTimer{0};
    std::atomic<LONG> m_nSurveyId;
};

class CSurveyWriteThread : public CWinThreadEx {
public:
    explicit CSurveyWriteThread(LONG nSurveyId);
    ~CSurveyWriteThread() override;

    LONG GetSurveyId() const { return m_nSurveyId.load(); }
    // Also renames the thread.
    void SetSurveyId(LONG nSurveyId);

    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    int ExitInstance() override;

protected:
    void GetThreadName() override;

private:
    std::atomic<LONG> m_nSurveyId;
};
