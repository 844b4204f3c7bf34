// The two worker threads of a loaded survey: the survey thread (interview bookkeeping, answers, the quota
// edit-lock and completion timers) and the survey write thread (the long writes into the survey data).
// Both end by themselves after a time without messages of their range; the next post through the survey
// state starts them again.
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

// A thread's one-shot timer; the id is 0 while none runs. Written on the thread only; atomic for the
// readers outside it.
class CSurveyThreadTimer {
public:
    UINT_PTR GetId() const { return m_nId.load(); }
    // The current id re-arms a running timer with the full period.
    void Arm(UINT nMilliseconds);
    void Stop();
    // Whether a timer message is this timer's; it is then stopped.
    bool Fired(UINT_PTR nIdEvent);

private:
    std::atomic<UINT_PTR> m_nId{0};
};

// The idle end both threads share: the time comes from general setting 416 (0 = never), the timer stops
// when a message of the thread's range arrives and is armed again when the thread goes idle.
class CSurveyIdleEnd {
public:
    // At the thread's start: the setting read again, a running timer stopped, and armed when not 0.
    void Start();
    // The thread went idle.
    void OnIdle();
    void OnMessage() { m_timer.Stop(); }
    // True when the timer message was the idle timer's: the thread is to end.
    bool Fired(UINT_PTR nIdEvent) { return m_timer.Fired(nIdEvent); }
    void Stop() { m_timer.Stop(); }
    UINT_PTR GetTimerId() const { return m_timer.GetId(); }
    UINT GetIdleTime() const { return m_nIdleTime.load(); }

private:
    std::atomic<UINT> m_nIdleTime{0};
    CSurveyThreadTimer m_timer;
};

// What both survey threads share: the survey id in the thread's name, the idle end and the freeing of the
// payloads of messages that their end drops.
class CSurveyWorkerThread : public CWinThreadEx {
public:
    LONG GetSurveyId() const { return m_nSurveyId.load(); }
    // Also renames the thread.
    void SetSurveyId(LONG nSurveyId);

    BOOL InitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;

    UINT_PTR GetIdleTimer() const { return m_idleEnd.GetTimerId(); }
    UINT GetIdleTime() const { return m_idleEnd.GetIdleTime(); }

protected:
    // pszNameFormat: the thread's name with the survey id's place.
    CSurveyWorkerThread(UINT nLastMsg, UINT nInitialMsg, LONG nSurveyId, const char16_t* pszNameFormat);

    void GetThreadName() override;
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    // A timer that is not the idle timer.
    virtual void OnTimer(UINT_PTR /*nIdEvent*/) {}
    // The thread's own timers, stopped at its end.
    virtual void StopTimers() {}
    // The message's handler. bRun false: only the payload is freed (a message that will never run). False
    // for a message that is not the thread's.
    virtual bool HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, bool bRun) = 0;

private:
    const char16_t* const m_pszNameFormat;
    std::atomic<LONG> m_nSurveyId;
    CSurveyIdleEnd m_idleEnd;
    bool m_bEnding = false;  // on the thread: from the start of its end
};

class CSurveyThread : public CSurveyWorkerThread {
public:
    explicit CSurveyThread(LONG nSurveyId);
    ~CSurveyThread() override;

    // The running timer's id; 0: none.
    UINT_PTR GetQuotaLockTimer() const { return m_quotaLockTimer.GetId(); }
    UINT_PTR GetQuotaPendingLockTimer() const { return m_pendingLockTimer.GetId(); }
    UINT_PTR GetCompletionTimer() const { return m_completionTimer.GetId(); }

protected:
    void OnTimer(UINT_PTR nIdEvent) override;
    void StopTimers() override;
    // surveythreadhandlers.cpp
    bool HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, bool bRun) override;

private:
    CSurveyThreadTimer m_pendingLockTimer;
    CSurveyThreadTimer m_quotaLockTimer;
    CSurveyThreadTimer m_completionTimer;
};

class CSurveyWriteThread : public CSurveyWorkerThread {
public:
    explicit CSurveyWriteThread(LONG nSurveyId);
    ~CSurveyWriteThread() override;

protected:
    // surveywritehandlers.cpp
    bool HandleMessage(UINT nMsg, WPARAM wParam, LPARAM lParam, bool bRun) override;
};
