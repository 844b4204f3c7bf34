// The per-thread event loop behind posted thread messages, thread timers and descriptor readiness.
//
// Each thread that uses messages owns one CEventLoop (made on first use, or by CWinThread before
// InitInstance). It holds a bounded FIFO of posted messages, the thread's timers and an epoll set. Every
// wake-up goes through a descriptor of that set (an eventfd for posts, a timerfd for timers, registered
// descriptors), so another main loop can wait on GetEpollFd() and call CWinThread::DispatchReady. Timers
// run on the process clock (platform/timeutil.h): under a test clock the timerfd stays disarmed and each
// advance of the clock writes the eventfd, so the loop takes its next deadline from the clock again.
//
// Rules kept from the Windows queue: posts are FIFO per thread and WM_QUIT waits its turn; a full queue
// refuses the post (ERROR_NOT_ENOUGH_QUOTA) and keeps what it holds; WM_TIMER is made only when no
// posted message is waiting, one per due timer however many periods it fell behind; a post to a thread
// without a loop (unknown or ended) fails with ERROR_INVALID_THREAD_ID.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

struct MSG {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;  // GetTickCount() (coarse) when posted or made
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
// Readiness of a registered descriptor, queued in FIFO order: wParam = fd, lParam = registration serial.
// PreTranslateMessage sees it, CWinThread's passes it on to DispatchMessage, which runs the callback.
// Whoever removes one must dispatch it: the descriptor is watched again only after its callback ran.
constexpr UINT WM_FD_NOTIFY = 0x0373;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT DEFAULT_MESSAGE_QUEUE_CAPACITY = 10000;
constexpr UINT USER_TIMER_MINIMUM = 10;  // shorter periods are raised to this, as on Windows

// Called on the loop's thread with the ready events (EPOLLIN, EPOLLOUT, EPOLLHUP, EPOLLERR, ...).
using FdCallback = std::function<void(int nFd, uint32_t dwEvents)>;

// FIFO of messages in a ring that grows by doubling and keeps its storage, so a loop in steady state
// allocates nothing per message.
class CMessageRing {
public:
    bool empty() const { return m_nCount == 0; }
    size_t size() const { return m_nCount; }
    MSG& operator[](size_t i) { return m_arr[(m_nHead + i) & (m_arr.size() - 1)]; }
    const MSG& operator[](size_t i) const { return m_arr[(m_nHead + i) & (m_arr.size() - 1)]; }
    void push_back(const MSG& msg);
    void pop_front()
    {
        m_nHead = (m_nHead + 1) & (m_arr.size() - 1);
        --m_nCount;
    }
    void erase(size_t i);  // keeps the order of the rest
    void clear() { m_nHead = m_nCount = 0; }
    void swap(CMessageRing& other) noexcept
    {
        m_arr.swap(other.m_arr);
        std::swap(m_nHead, other.m_nHead);
        std::swap(m_nCount, other.m_nCount);
    }

private:
    std::vector<MSG> m_arr;  // size 0 or a power of two
    size_t m_nHead = 0;
    size_t m_nCount = 0;
};

class CEventLoop {
public:
    explicit CEventLoop(UINT nCapacity = DEFAULT_MESSAGE_QUEUE_CAPACITY);
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    DWORD GetThreadId() const { return m_dwThreadId; }
    int GetEpollFd() const { return m_nEpollFd; }
    void SetCapacity(UINT nCapacity);

    // Any thread. FALSE with the last error ERROR_NOT_ENOUGH_QUOTA (full) or ERROR_INVALID_THREAD_ID
    // (closed).
    BOOL Post(UINT nMsg, WPARAM wParam, LPARAM lParam);

    // The owner thread only.
    BOOL Peek(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, UINT nRemove);
    BOOL Get(MSG* pMsg, UINT nFilterMin, UINT nFilterMax);  // blocks; FALSE when it took WM_QUIT
    void Dispatch(const MSG& msg);                          // runs WM_FD_NOTIFY callbacks
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Level-triggered interest (EPOLLIN, EPOLLOUT, ...). One notification per descriptor waits in the
    // FIFO at a time; after its callback the descriptor is watched again with its current interest.
    // Any thread may call these three (a sender arms EPOLLOUT when its socket would block); the
    // callbacks still run on the owner thread only.
    BOOL RegisterFd(int nFd, uint32_t dwEvents, FdCallback fnCallback);
    BOOL ModifyFd(int nFd, uint32_t dwEvents);
    BOOL UnregisterFd(int nFd);

    // For an outside main loop: collects what the epoll set reports now without blocking.
    void CollectReady() { Collect(0); }
    // TRUE when no message matching the filter waits and a post will make the epoll descriptor readable
    // again; FALSE means: look at the queue (or the clock) again before blocking.
    bool PrepareWait(UINT nFilterMin = 0, UINT nFilterMax = 0);

    // Owner thread: refuses further posts and drops what is queued; the registry no longer finds the loop.
    // pDropped receives the dropped messages in their order, for owners whose messages carry heap data.
    void Close(std::vector<MSG>* pDropped = nullptr);

private:
    struct CTimer {
        UINT_PTR nId;
        UINT nPeriod;
        int64_t nDeadline;  // process clock, nanoseconds
    };
    struct CFdEntry {
        int nFd;
        uint32_t dwInterest;
        uint32_t dwPending = 0;  // events reported and not yet dispatched
        uint64_t nSerial;
        bool bQueued = false;
        FdCallback fnCallback;
    };

    bool TakePosted(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, bool bRemove);
    bool TakeTimer(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, bool bRemove);
    void Collect(int nTimeoutMs);
    int64_t EarliestDeadline() const;  // 0 without timers
    void ArmTimerFd();
    // Any thread, after the test clock moved: the loop looks at its timers again before it blocks.
    void OnClockMoved();
    friend void WakeLoopsForClock();
    bool WatchFd(const CFdEntry& entry, bool bAdd);

    const DWORD m_dwThreadId;
    int m_nEpollFd = -1;
    int m_nWakeFd = -1;   // eventfd written when the queue gets a message while the loop may sleep
    int m_nTimerFd = -1;  // armed at the earliest timer deadline

    // The owner takes the whole posted queue in one go into m_local (its own, older than anything in
    // m_queue), so a busy loop locks once per batch instead of once per message.
    CMessageRing m_local;
    std::atomic<size_t> m_nLocal{0};  // m_local.size() for the capacity check of posters

    std::mutex m_mtxQueue;  // guards the members up to m_bClosed
    CMessageRing m_queue;
    UINT m_nCapacity;
    bool m_bWakeSignalled = false;  // a post since the loop last found the queue empty wrote the eventfd
    bool m_bClockMoved = false;     // the test clock moved since the loop last looked at its timers
    bool m_bClosed = false;

    std::vector<CTimer> m_arrTimers;
    int64_t m_nArmedDeadline = 0;
    UINT_PTR m_nNextTimerId = 0x8000;  // system-chosen ids, away from the small ids callers pick
    std::mutex m_mtxFds;  // guards m_mapFds, the entries' fields but the callback, and m_nNextSerial
    std::unordered_map<int, std::shared_ptr<CFdEntry>> m_mapFds;
    uint64_t m_nNextSerial = 1;
    std::atomic<bool> m_bHasFds{false};  // lets Peek skip the epoll poll without taking the lock
};

// The calling thread's loop, made and registered under the thread's id on first use.
CEventLoop* GetCurrentEventLoop();
// Unregisters and destroys the calling thread's loop (CWinThread calls it when the thread ends).
void ReleaseCurrentEventLoop();
// Any thread: runs fn with the loop of thread dwThreadId, which cannot be destroyed while fn runs; FALSE
// without running fn when that thread has no loop (none yet, or ended). For objects that outlive their
// thread's loop, such as sockets owned by a thread object deleted after its loop. fn must not post,
// nor make or end a loop.
BOOL CallWithThreadEventLoop(DWORD dwThreadId, const std::function<void(CEventLoop&)>& fn);

DWORD GetCurrentThreadId();  // Linux thread id (gettid)
BOOL PostThreadMessage(DWORD idThread, UINT nMsg, WPARAM wParam, LPARAM lParam);
BOOL PeekMessage(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, UINT nRemove);
BOOL GetMessage(MSG* pMsg, UINT nFilterMin, UINT nFilterMax);
void DispatchMessage(const MSG* pMsg);
// nIDEvent 0: a new id is chosen and returned; otherwise that id, and a timer that has it already is
// re-armed with the new period. The calling thread's timers only.
UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
BOOL KillTimer(UINT_PTR nIDEvent);
void SetMessageQueueCapacity(UINT nCapacity);  // the calling thread's queue
