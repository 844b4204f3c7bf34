// Kept as our own: the loop carries the Windows message rules (a bounded FIFO of posted messages, WM_TIMER
// only when the queue is empty, idle processing, WM_QUIT) that no event library has.
#include "platform/msgloop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <shared_mutex>
#include <system_error>

#include "platform/lasterror.h"
#include "platform/timeutil.h"

namespace {
// Many posters read, thread start and end write. Writers are preferred so that a stream of posts from
// several threads cannot hold off a thread that is registering or ending.
class CRegistryLock {
public:
    CRegistryLock()
    {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&m_lock, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    void lock() { pthread_rwlock_wrlock(&m_lock); }
    void unlock() { pthread_rwlock_unlock(&m_lock); }
    void lock_shared() { pthread_rwlock_rdlock(&m_lock); }
    void unlock_shared() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

struct CLoopRegistry {
    CRegistryLock mtx;
    std::unordered_map<DWORD, CEventLoop*> mapLoops;
};

// Never destroyed: loops of threads still running at exit unregister after static destructors ran.
CLoopRegistry& LoopRegistry()
{
    static auto* pRegistry = new CLoopRegistry;
    return *pRegistry;
}

thread_local std::unique_ptr<CEventLoop> t_pLoop;

bool InFilter(UINT nMsg, UINT nFilterMin, UINT nFilterMax)
{
    return (nFilterMin == 0 && nFilterMax == 0) || (nMsg >= nFilterMin && nMsg <= nFilterMax);
}

size_t FindInFilter(const CMessageRing& queue, UINT nFilterMin, UINT nFilterMax)
{
    size_t i = 0;
    while (i < queue.size() && !InFilter(queue[i].message, nFilterMin, nFilterMax))
        ++i;
    return i;
}

DWORD CoarseTick() { return static_cast<DWORD>(GetCoarseClockMs()); }

void DrainFd(int nFd)
{
    uint64_t nValue = 0;
    while (read(nFd, &nValue, sizeof nValue) < 0 && errno == EINTR) {
    }
}

void AddToEpoll(int nEpollFd, int nFd)
{
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = nFd;
    if (epoll_ctl(nEpollFd, EPOLL_CTL_ADD, nFd, &ev) != 0)
        throw std::system_error(errno, std::generic_category(), "epoll_ctl");
}
}  // namespace

void CMessageRing::push_back(const MSG& msg)
{
    if (m_nCount == m_arr.size()) {
        std::vector<MSG> arrGrown(m_arr.empty() ? 64 : m_arr.size() * 2);
        for (size_t i = 0; i < m_nCount; ++i)
            arrGrown[i] = (*this)[i];
        m_arr.swap(arrGrown);
        m_nHead = 0;
    }
    m_arr[(m_nHead + m_nCount) & (m_arr.size() - 1)] = msg;
    ++m_nCount;
}

void CMessageRing::erase(size_t i)
{
    for (; i + 1 < m_nCount; ++i)
        (*this)[i] = (*this)[i + 1];
    --m_nCount;
}

CEventLoop::CEventLoop(UINT nCapacity) : m_dwThreadId(GetCurrentThreadId()), m_nCapacity(nCapacity)
{
    m_nEpollFd = epoll_create1(EPOLL_CLOEXEC);
    m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_nTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_nEpollFd < 0 || m_nWakeFd < 0 || m_nTimerFd < 0) {
        int nErr = errno;
        for (int nFd : {m_nEpollFd, m_nWakeFd, m_nTimerFd})
            if (nFd >= 0)
                close(nFd);
        throw std::system_error(nErr, std::generic_category(), "event loop descriptors");
    }
    AddToEpoll(m_nEpollFd, m_nWakeFd);
    AddToEpoll(m_nEpollFd, m_nTimerFd);
}

CEventLoop::~CEventLoop()
{
    Close();
    close(m_nTimerFd);
    close(m_nWakeFd);
    close(m_nEpollFd);
}

void CEventLoop::SetCapacity(UINT nCapacity)
{
    std::lock_guard lock(m_mtxQueue);
    m_nCapacity = nCapacity;
}

BOOL CEventLoop::Post(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    MSG msg{nMsg, wParam, lParam, CoarseTick()};
    bool bWake = false;
    {
        std::lock_guard lock(m_mtxQueue);
        if (m_bClosed) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        // m_nLocal may lag behind the owner by a message or two; it errs on the full side.
        if (m_queue.size() + m_nLocal.load(std::memory_order_relaxed) >= m_nCapacity) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        m_queue.push_back(msg);
        // One write per sleep of the loop: further posts find the flag set until the loop has drained
        // the queue and is about to block again.
        bWake = !m_bWakeSignalled;
        m_bWakeSignalled = true;
        if (bWake)
            clockwait::ClearWaiting(m_dwThreadId, this);  // a test sees the loop busy from now on
    }
    if (bWake) {
        uint64_t nOne = 1;
        while (write(m_nWakeFd, &nOne, sizeof nOne) < 0 && errno == EINTR) {
        }
    }
    return TRUE;
}

bool CEventLoop::TakePosted(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, bool bRemove)
{
    if (m_local.empty()) {
        std::lock_guard lock(m_mtxQueue);
        m_local.swap(m_queue);
        m_nLocal.store(m_local.size(), std::memory_order_relaxed);
    }
    if (m_local.empty())
        return false;
    if (nFilterMin == 0 && nFilterMax == 0) {
        *pMsg = m_local[0];
        if (bRemove) {
            m_local.pop_front();
            m_nLocal.store(m_local.size(), std::memory_order_relaxed);
        }
        return true;
    }
    auto Take = [&](CMessageRing& queue) {
        size_t i = FindInFilter(queue, nFilterMin, nFilterMax);
        if (i == queue.size())
            return false;
        *pMsg = queue[i];
        if (bRemove)
            queue.erase(i);
        return true;
    };
    if (Take(m_local)) {
        m_nLocal.store(m_local.size(), std::memory_order_relaxed);
        return true;
    }
    std::lock_guard lock(m_mtxQueue);  // the filter skipped everything in m_local
    return Take(m_queue);
}

bool CEventLoop::TakeTimer(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, bool bRemove)
{
    if (m_arrTimers.empty() || !InFilter(WM_TIMER, nFilterMin, nFilterMax))
        return false;
    int64_t nNow = GetClockNs();
    CTimer* pDue = nullptr;
    for (CTimer& timer : m_arrTimers) {
        if (timer.nDeadline <= nNow && (!pDue || timer.nDeadline < pDue->nDeadline))
            pDue = &timer;
    }
    if (!pDue)
        return false;
    *pMsg = MSG{WM_TIMER, pDue->nId, 0, CoarseTick()};
    if (bRemove) {
        // Counted from now, not from the missed deadline: a late loop gets one WM_TIMER, not a backlog.
        pDue->nDeadline = nNow + static_cast<int64_t>(pDue->nPeriod) * 1000000;
        ArmTimerFd();
    }
    return true;
}

BOOL CEventLoop::Peek(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, UINT nRemove)
{
    // Descriptors are polled on each look so that their readiness takes its place among the posts.
    if (m_bHasFds.load(std::memory_order_relaxed))
        Collect(0);
    bool bRemove = (nRemove & PM_REMOVE) != 0;
    if (TakePosted(pMsg, nFilterMin, nFilterMax, bRemove))
        return TRUE;
    return TakeTimer(pMsg, nFilterMin, nFilterMax, bRemove);
}

BOOL CEventLoop::Get(MSG* pMsg, UINT nFilterMin, UINT nFilterMax)
{
    for (;;) {
        if (Peek(pMsg, nFilterMin, nFilterMax, PM_REMOVE))
            return pMsg->message != WM_QUIT;
        if (PrepareWait(nFilterMin, nFilterMax))
            Collect(-1);
    }
}

bool CEventLoop::PrepareWait(UINT nFilterMin, UINT nFilterMax)
{
    // Clearing the flag under the lock, with nothing waiting, makes the next post write the eventfd.
    // The eventfd itself is drained when epoll reports it (Collect); a write that raced with the clear
    // costs one spurious wake-up at most.
    auto HasMatch = [&](const CMessageRing& queue) {
        return FindInFilter(queue, nFilterMin, nFilterMax) != queue.size();
    };
    if (HasMatch(m_local))
        return false;
    ArmTimerFd();  // the clock in use may have changed since the timers were set
    std::lock_guard lock(m_mtxQueue);
    if (HasMatch(m_queue))
        return false;
    if (m_bClockMoved) {
        m_bClockMoved = false;
        return false;
    }
    m_bWakeSignalled = false;
    const int64_t nDeadline = EarliestDeadline();
    clockwait::MarkWaiting(m_dwThreadId, this, nDeadline != 0 ? nDeadline : clockwait::NO_DEADLINE);
    return true;
}

void CEventLoop::OnClockMoved()
{
    {
        std::lock_guard lock(m_mtxQueue);
        m_bClockMoved = true;
        clockwait::ClearWaiting(m_dwThreadId, this);
    }
    uint64_t nOne = 1;
    while (write(m_nWakeFd, &nOne, sizeof nOne) < 0 && errno == EINTR) {
    }
}

void CEventLoop::Collect(int nTimeoutMs)
{
    epoll_event arrEvents[32];
    int nReady = epoll_wait(m_nEpollFd, arrEvents, 32, nTimeoutMs);
    clockwait::ClearWaiting(m_dwThreadId, this);
    std::unique_lock lockFds(m_mtxFds, std::defer_lock);
    for (int i = 0; i < nReady; ++i) {
        int nFd = arrEvents[i].data.fd;
        if (nFd == m_nWakeFd || nFd == m_nTimerFd) {
            DrainFd(nFd);
            continue;
        }
        if (!lockFds.owns_lock())
            lockFds.lock();
        auto it = m_mapFds.find(nFd);
        if (it == m_mapFds.end())
            continue;
        CFdEntry& entry = *it->second;
        entry.dwPending |= arrEvents[i].events;
        if (entry.bQueued)
            continue;
        entry.bQueued = true;
        std::lock_guard lock(m_mtxQueue);
        m_queue.push_back(MSG{WM_FD_NOTIFY, static_cast<WPARAM>(nFd), static_cast<LPARAM>(entry.nSerial),
                              CoarseTick()});
    }
}

void CEventLoop::Dispatch(const MSG& msg)
{
    if (msg.message != WM_FD_NOTIFY)
        return;
    std::shared_ptr<CFdEntry> pEntry;
    uint32_t dwEvents = 0;
    {
        std::lock_guard lock(m_mtxFds);
        auto it = m_mapFds.find(static_cast<int>(msg.wParam));
        if (it == m_mapFds.end() || it->second->nSerial != static_cast<uint64_t>(msg.lParam))
            return;  // unregistered since, or the descriptor number now belongs to another registration
        pEntry = it->second;
        dwEvents = pEntry->dwPending;
        pEntry->dwPending = 0;
        pEntry->bQueued = false;
    }
    // Only the owner thread changes fnCallback (Register, once), so it runs outside the lock.
    pEntry->fnCallback(pEntry->nFd, dwEvents);
    std::lock_guard lock(m_mtxFds);
    auto itAfter = m_mapFds.find(pEntry->nFd);
    if (itAfter != m_mapFds.end() && itAfter->second == pEntry && !pEntry->bQueued)
        WatchFd(*pEntry, false);
}

bool CEventLoop::WatchFd(const CFdEntry& entry, bool bAdd)
{
    // One-shot: a reported descriptor stays quiet until its notification has been dispatched, so a
    // level-triggered descriptor nobody reads cannot make the loop spin.
    epoll_event ev{};
    ev.events = entry.dwInterest | EPOLLONESHOT;
    ev.data.fd = entry.nFd;
    return epoll_ctl(m_nEpollFd, bAdd ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, entry.nFd, &ev) == 0;
}

BOOL CEventLoop::RegisterFd(int nFd, uint32_t dwEvents, FdCallback fnCallback)
{
    std::lock_guard lock(m_mtxFds);
    if (nFd < 0 || nFd == m_nWakeFd || nFd == m_nTimerFd || nFd == m_nEpollFd || m_mapFds.count(nFd) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto pEntry = std::make_shared<CFdEntry>();
    pEntry->nFd = nFd;
    pEntry->dwInterest = dwEvents;
    pEntry->nSerial = m_nNextSerial++;
    pEntry->fnCallback = std::move(fnCallback);
    if (!WatchFd(*pEntry, true)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    m_mapFds.emplace(nFd, std::move(pEntry));
    m_bHasFds.store(true, std::memory_order_relaxed);
    return TRUE;
}

BOOL CEventLoop::ModifyFd(int nFd, uint32_t dwEvents)
{
    std::lock_guard lock(m_mtxFds);
    auto it = m_mapFds.find(nFd);
    if (it == m_mapFds.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    CFdEntry& entry = *it->second;
    entry.dwInterest = dwEvents;
    if (!entry.bQueued && !WatchFd(entry, false)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL CEventLoop::UnregisterFd(int nFd)
{
    std::lock_guard lock(m_mtxFds);
    auto it = m_mapFds.find(nFd);
    if (it == m_mapFds.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    epoll_ctl(m_nEpollFd, EPOLL_CTL_DEL, nFd, nullptr);  // fails harmlessly when the fd was closed first
    m_mapFds.erase(it);
    m_bHasFds.store(!m_mapFds.empty(), std::memory_order_relaxed);
    return TRUE;
}

UINT_PTR CEventLoop::SetTimer(UINT_PTR nIDEvent, UINT nElapse)
{
    nElapse = std::clamp<UINT>(nElapse, USER_TIMER_MINIMUM, 0x7FFFFFFF);
    auto Find = [this](UINT_PTR nId) {
        return std::find_if(m_arrTimers.begin(), m_arrTimers.end(), [nId](const CTimer& t) { return t.nId == nId; });
    };
    if (nIDEvent == 0) {
        do {
            nIDEvent = m_nNextTimerId++;
        } while (nIDEvent == 0 || Find(nIDEvent) != m_arrTimers.end());
    }
    int64_t nDeadline = GetClockNs() + static_cast<int64_t>(nElapse) * 1000000;
    auto it = Find(nIDEvent);
    if (it != m_arrTimers.end())
        *it = CTimer{nIDEvent, nElapse, nDeadline};
    else
        m_arrTimers.push_back(CTimer{nIDEvent, nElapse, nDeadline});
    ArmTimerFd();
    return nIDEvent;
}

BOOL CEventLoop::KillTimer(UINT_PTR nIDEvent)
{
    auto nErased = std::erase_if(m_arrTimers, [nIDEvent](const CTimer& t) { return t.nId == nIDEvent; });
    if (nErased == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ArmTimerFd();
    return TRUE;
}

int64_t CEventLoop::EarliestDeadline() const
{
    int64_t nEarliest = 0;
    for (const CTimer& timer : m_arrTimers) {
        if (nEarliest == 0 || timer.nDeadline < nEarliest)
            nEarliest = timer.nDeadline;
    }
    return nEarliest;
}

void CEventLoop::ArmTimerFd()
{
    // The timerfd follows the system clock; a test clock wakes the loop itself when it moves.
    const int64_t nEarliest = clockwait::IsTestClockActive() ? 0 : EarliestDeadline();
    if (nEarliest == m_nArmedDeadline)
        return;
    itimerspec spec{};  // all zero disarms
    spec.it_value.tv_sec = static_cast<time_t>(nEarliest / 1000000000);
    spec.it_value.tv_nsec = static_cast<decltype(spec.it_value.tv_nsec)>(nEarliest % 1000000000);
    timerfd_settime(m_nTimerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    m_nArmedDeadline = nEarliest;
}

void CEventLoop::Close(std::vector<MSG>* pDropped)
{
    {
        CLoopRegistry& registry = LoopRegistry();
        std::unique_lock lock(registry.mtx);
        auto it = registry.mapLoops.find(m_dwThreadId);
        if (it != registry.mapLoops.end() && it->second == this)
            registry.mapLoops.erase(it);
    }
    if (pDropped) {
        for (size_t i = 0; i < m_local.size(); ++i)
            pDropped->push_back(m_local[i]);
    }
    m_local.clear();  // Close runs on the owner thread
    m_nLocal = 0;
    std::lock_guard lock(m_mtxQueue);
    m_bClosed = true;
    if (pDropped) {
        for (size_t i = 0; i < m_queue.size(); ++i)
            pDropped->push_back(m_queue[i]);
    }
    m_queue.clear();
}

void WakeLoopsForClock()
{
    CLoopRegistry& registry = LoopRegistry();
    std::shared_lock lock(registry.mtx);
    for (auto& [dwThreadId, pLoop] : registry.mapLoops)
        pLoop->OnClockMoved();
}

CEventLoop* GetCurrentEventLoop()
{
    if (t_pLoop)
        return t_pLoop.get();
    static std::once_flag s_onceHook;
    std::call_once(s_onceHook, [] { clockwait::AddAdvanceHook(&WakeLoopsForClock); });
    t_pLoop = std::make_unique<CEventLoop>();
    CLoopRegistry& registry = LoopRegistry();
    std::unique_lock lock(registry.mtx);
    registry.mapLoops[t_pLoop->GetThreadId()] = t_pLoop.get();
    return t_pLoop.get();
}

void ReleaseCurrentEventLoop() { t_pLoop.reset(); }

BOOL CallWithThreadEventLoop(DWORD dwThreadId, const std::function<void(CEventLoop&)>& fn)
{
    CLoopRegistry& registry = LoopRegistry();
    // As for posts: a loop unregisters under the exclusive lock before it is destroyed.
    std::shared_lock lock(registry.mtx);
    auto it = registry.mapLoops.find(dwThreadId);
    if (it == registry.mapLoops.end())
        return FALSE;
    fn(*it->second);
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    thread_local DWORD t_dwThreadId = static_cast<DWORD>(gettid());
    return t_dwThreadId;
}

BOOL PostThreadMessage(DWORD idThread, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (idThread == GetCurrentThreadId())
        return GetCurrentEventLoop()->Post(nMsg, wParam, lParam);  // a thread may post before it first looks
    CLoopRegistry& registry = LoopRegistry();
    // Posting under the shared lock keeps the loop alive: it unregisters under the exclusive lock
    // before it is destroyed.
    std::shared_lock lock(registry.mtx);
    auto it = registry.mapLoops.find(idThread);
    if (it == registry.mapLoops.end()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return it->second->Post(nMsg, wParam, lParam);
}

BOOL PeekMessage(MSG* pMsg, UINT nFilterMin, UINT nFilterMax, UINT nRemove)
{
    return GetCurrentEventLoop()->Peek(pMsg, nFilterMin, nFilterMax, nRemove);
}

BOOL GetMessage(MSG* pMsg, UINT nFilterMin, UINT nFilterMax)
{
    return GetCurrentEventLoop()->Get(pMsg, nFilterMin, nFilterMax);
}

void DispatchMessage(const MSG* pMsg)
{
    if (pMsg->message == WM_FD_NOTIFY)
        GetCurrentEventLoop()->Dispatch(*pMsg);
}

UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse) { return GetCurrentEventLoop()->SetTimer(nIDEvent, nElapse); }
BOOL KillTimer(UINT_PTR nIDEvent) { return GetCurrentEventLoop()->KillTimer(nIDEvent); }
void SetMessageQueueCapacity(UINT nCapacity) { GetCurrentEventLoop()->SetCapacity(nCapacity); }
