// CStatDBThread: the statistics writer. Other threads post one message per statistics operation (only
// WM_STAT_SAVE_ALARM_1072 is sent), carrying heap records the thread owns from then on; the thread runs
// each through its own facade, retries failed writes with reconnection between attempts, checks the
// schema when it starts, closes its connection after 15 s without messages and ends itself after
// 5 minutes without messages; the next post starts it again.
//
// The application owns the object (no auto-delete) and only posts, sends, starts and stops it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "infra/threads/winthreadex.h"
#include "platform/cstring.h"

class CStatDb;

class CStatDBThread : public CWinThreadEx {
public:
    static constexpr UINT CLOSE_TIMER_MS = 15000;
    static constexpr UINT QUIT_TIMER_MS = 300000;

    using CStatDbFactory = std::function<std::unique_ptr<CStatDb>()>;

    CStatDBThread();
    // Tests: every facade the thread makes comes from fnMakeDb.
    explicit CStatDBThread(CStatDbFactory fnMakeDb);
    ~CStatDBThread() override;

    BOOL InitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    int ExitInstance() override;

    // Whether reconnecting and trying again can help after a failure with this code.
    static bool IsRetryableError(LONG nHResult);

    // How a message's operation is tried again after a failure.
    enum class ERetry {
        Full,               // reconnect after m_nReconnectDelay while the failure is retryable; log the rest
        Bounded,            // as Full, but at most m_nRetryCount more attempts (a sender waits for it)
        Fixed,              // up to m_nRetryCount more attempts, each after a 60 s reconnect; no test, no log
        OnceAfterOneSecond, // one attempt; on failure reconnect after 1 s
        OnceAtOnce,         // one attempt; on failure reconnect at once
        Once,               // one attempt; nothing on failure
        Query,              // up to 6 more attempts, each after an immediate reconnect
    };
    // Runs fnOperation on the current facade (made first when there is none) in the given form; true
    // when an attempt succeeded.
    bool RunStatOperation(ERetry eForm, const std::function<bool(CStatDb&)>& fnOperation);
    // From the server's stop on, the full form keeps the bounded count: a stop while the database is away
    // ends instead of waiting for it. Any thread may call it.
    void BoundRetriesForStop() { m_bStopping.store(true); }

    // Handles one message of the writer's band with its records (statdbhandlers.cpp); false for an id
    // without a handler, whose parameters are left to the caller. Tests call it on their own thread.
    bool DispatchStatMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);

protected:
    void GetThreadName() override { m_strName = u"Stat DB Thread"; }
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    // The call messages 1025-1036 (statdbcallhandlers.cpp); false for another id.
    bool HandleCallStatMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);

    void OnInitialize();
    void OnTimer(UINT_PTR nIdEvent);
    void KillIdleTimers();
    // Replaces the facade after nSleepMs (none for 0); the store connects on its next operation.
    void ReconnectStatDb(DWORD nSleepMs);

    CStatDbFactory m_fnMakeDb;
    std::atomic<bool> m_bStopping{false};
    std::unique_ptr<CStatDb> m_pStatDb;
    int m_nRetryCount = 5;
    int m_nReconnectDelay = 60000;
    UINT_PTR m_nCloseTimer = 0;
    UINT_PTR m_nQuitTimer = 0;
    bool m_bViewsCreated = false;
    std::vector<CString> m_lstXmlTables;
    // Set while the base's ExitInstance hands over the messages queued behind WM_QUIT.
    bool m_bEnding = false;
};
