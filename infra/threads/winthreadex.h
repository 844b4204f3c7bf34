// CWinThreadEx: the base of the server's worker threads that work through thread messages.
//
// A worker owns a band of message ids (first to last, inclusive). Every message of its band travels in
// an envelope that records its post time, so that messages that waited or ran longer than the
// slow-processing time are logged; handler exceptions are caught and logged and the worker goes on; a
// synchronous send waits for its own completion event with a deadline. When the thread's message queue
// is full, the worker is raised to the highest priority and further messages go, in order, to a backup
// queue that the worker drains when it goes idle. Workers register with the monitoring registry and
// report active, idle and suspended there. Ids outside the band (WM_QUIT, WM_NULL, timers) travel
// unchanged.
//
// A worker class passes its band to the constructor, overrides GetThreadName, and handles the ids of
// its band in OnThreadMessage (the envelope is already unwrapped there). Every message of the band must
// be posted through PostRangeMessage, SendRangeMessage or SendRangeMessageTimeout. The base arms no
// idle timers and initialises no COM (there is none here). Stopping is by WM_QUIT (Stop), then joining.
#pragma once

#include <atomic>
#include <list>

#include "platform/cstring.h"
#include "platform/synch.h"
#include "platform/types.h"
#include "platform/winthread.h"

constexpr DWORD ERROR_UNIDENTIFIED_ERROR = 1287;

// What the worker base reads of the settings. The settings subsystem installs its reader at start-up;
// until then, and without one, the defaults hold.
class CWinThreadExSettings {
public:
    // General setting 23, "Unresponsive time-out (ms)": a message that waited or ran longer is logged.
    static constexpr LONG DEFAULT_SLOW_PROCESSING_WARNING_TIME = 10000;

    static void SetSlowProcessingWarningTimeReader(LONG (*pfnReader)());
    // Read once per process, on first use; a later change of the setting applies after a restart.
    static ULONGLONG GetSlowProcessingWarningTime();
    // Drops the kept value so that the next use reads the setting again (tests).
    static void Reload();
};

class CWinThreadEx : public CWinThread {
public:
    // A message the thread's queue refused, kept in the backup queue until it can be posted.
    struct CThreadMessage {
        UINT m_nMsg;
        WPARAM m_wParam;
        LPARAM m_lParam;
    };
    // Made by the poster of a message of the band, deleted by the worker after dispatch.
    struct CMessageEnvelope {
        ULONGLONG m_nPostTime;  // GetTickCount64
        WPARAM m_wParam;
        LPARAM m_lParam;
    };

    static constexpr DWORD WAIT_LIMIT_MS = 60000;  // start, stop and pause waits
    static constexpr DWORD NO_DEADLINE = 0xFFFFFFFF;

    // nInitialMsg: posted by the worker to itself when it starts; 0 = none.
    CWinThreadEx(UINT nFirstMsg, UINT nLastMsg, UINT nInitialMsg);
    ~CWinThreadEx() override;

    // Starts the thread unless it runs (or is starting). With wait: until the worker has initialised and
    // queued its initial message (up to 60 s).
    bool Start(bool bWait);
    // WM_QUIT through the band's queue (after everything posted before it). With wait: until the thread
    // has ended (up to 60 s).
    bool Stop(bool bWait);
    // Not running: Start with wait; running with an initial message: that message again.
    void Wake();
    bool IsRunning();
    // Whether Stop was called since the last Start: a handler that waits for something outside (a
    // database that does not answer) gives up when it is.
    bool IsStopRequested();
    // On a worker's thread: waits up to dwMilliseconds for a stop of that worker; true when one was
    // asked for (at once when it already was). Elsewhere it only waits, and returns false. Under a test
    // clock it passes its time at once, as Sleep does.
    static bool WaitForStopRequest(DWORD dwMilliseconds);

    // The worker parks before its next message; the handler that runs finishes first.
    bool Suspend();
    bool Resume();
    bool IsSuspended();

    // The display name; GetThreadName fills it on first use.
    CString GetName();
    // Replaces the name; on the worker's own thread the registered thread name follows it.
    void SetName(const CString& strName);

    virtual BOOL PostRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    virtual bool SendRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    // 0 once the handler has run; ERROR_TIMEOUT after dwSeconds (NO_DEADLINE: none; the message still
    // runs later); ERROR_CANCELLED when the worker was paused, or ended without running it;
    // ERROR_UNIDENTIFIED_ERROR when it could not be posted.
    virtual DWORD SendRangeMessageTimeout(UINT nMsg, WPARAM wParam, LPARAM lParam, DWORD dwSeconds);
    // Low-level post with the backup queue; FALSE when a message was dropped (the thread has ended).
    virtual BOOL QueueMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);

    // The worker thread's start-up: names and registers the thread, posts nMsg (when not 0) to itself.
    virtual BOOL InitThread(UINT nMsg, WPARAM wParam, LPARAM lParam);

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;

    template <class... Args>
    void TraceDebug(LPCTSTR pszFormat, const Args&... args) { TraceDebugV(pszFormat, MakeFormatArgs(args...)); }
    template <class... Args>
    void TraceError(LPCTSTR pszFormat, const Args&... args) { TraceErrorV(pszFormat, MakeFormatArgs(args...)); }
    // A worker whose own failures must not be logged (the log writer) overrides these.
    virtual void TraceDebugV(LPCTSTR pszFormat, CFormatArgs args);
    virtual void TraceErrorV(LPCTSTR pszFormat, CFormatArgs args);

    static CString FormatMessageId(UINT nMsg);

    // Installed by the survey subsystem: releases what the ending thread holds of the loaded surveys.
    static void SetReleaseThreadSurveyData(void (*pfnRelease)());

protected:
    // Writes the worker's display name into m_strName.
    virtual void GetThreadName() = 0;
    // A message from WM_USER up that will never reach the handler: its post failed (the thread has
    // ended), or it was still queued behind WM_QUIT when the thread ended. With the poster's own parameters, on the thread that
    // drops it, so that a worker whose messages carry heap data can free it. Messages still held in the
    // backup queue when the object is destroyed are freed without it.
    virtual void OnMessageDropped(UINT /*nMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}

    CString m_strName;
    const UINT m_nFirstMsg;
    const UINT m_nLastMsg;
    const UINT m_nInitialMsg;

private:
    bool IsOwnMessage(UINT nMsg) const { return nMsg >= m_nFirstMsg && nMsg <= m_nLastMsg; }
    // The handle of the thread while it exists (created and not yet at the end of ExitInstance).
    CSyncHandle GetLiveThreadHandle();
    bool PostToThread(UINT nMsg, WPARAM wParam, LPARAM lParam, DWORD& dwError);
    // For a message that will never reach the handler: frees its envelope and completion handle, after
    // OnMessageDropped when bNotify is set.
    void ReleaseDropped(UINT nMsg, WPARAM wParam, LPARAM lParam, bool bNotify = true);
    void FreeBackupQueue();
    void HandleOwnMessage(MSG& msg);
    bool WaitForSuspended(const char16_t* pszFunction);

    std::atomic<DWORD> m_dwPostThreadId{0};  // the running thread's id for posts; 0 = none

    CCriticalSection m_csStart;  // Start against ExitInstance
    CCriticalSection m_csState;  // the running flag and the live thread handle
    bool m_bRunning = false;
    CSyncHandle m_hLiveThread;

    CSyncHandle m_hStopped;    // manual, starts signalled
    CSyncHandle m_hStopRequest;  // manual, starts reset; set by Stop until the next Start
    CSyncHandle m_hStarted;    // manual, starts reset
    CSyncHandle m_hRun;        // manual, starts signalled; reset = pause asked
    CSyncHandle m_hSuspended;  // manual, starts reset; set while parked

    CCriticalSection m_csName;

    CCriticalSection m_csBackup;  // the backup queue and its flag
    std::list<CThreadMessage*> m_backupQueue;
    std::atomic<bool> m_bBackupInUse{false};
};
