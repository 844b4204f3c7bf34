#include "platform/timeutil.h"

#include <poll.h>
#include <sched.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/civil.h"

namespace {
using civil::c_nDay1601;
constexpr int64_t c_nTicksPerDay = civil::c_nFileTimeTicksPerDay;

timespec ClockNow(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts;
}

void FillSystemTime(const tm& t, int64_t nNanoseconds, LPSYSTEMTIME pst)
{
    pst->wYear = static_cast<WORD>(t.tm_year + 1900);
    pst->wMonth = static_cast<WORD>(t.tm_mon + 1);
    pst->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    pst->wDay = static_cast<WORD>(t.tm_mday);
    pst->wHour = static_cast<WORD>(t.tm_hour);
    pst->wMinute = static_cast<WORD>(t.tm_min);
    pst->wSecond = static_cast<WORD>(t.tm_sec);
    pst->wMilliseconds = static_cast<WORD>(nNanoseconds / 1000000);
}

int64_t SystemNs(clockid_t clock)
{
    timespec ts = ClockNow(clock);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr int64_t c_nTicksPerSecond = 10000000;  // 100-ns units

// The test clock's time is read without a lock on every tick; the rest is for tests only.
std::atomic<CTestClock*> g_pTestClock{nullptr};
std::atomic<int64_t> g_nTestNs{0};
// The test clock's date and time is g_nWallStartTicks (100-ns units since 1970, which hold every date
// and time; nanoseconds end in 2262) plus how far g_nTestNs has moved from g_nTestStartNs.
std::atomic<int64_t> g_nWallStartTicks{0};
std::atomic<int64_t> g_nTestStartNs{0};

int64_t SystemTicks()
{
    const timespec ts = ClockNow(CLOCK_REALTIME);
    return static_cast<int64_t>(ts.tv_sec) * c_nTicksPerSecond + ts.tv_nsec / 100;
}

// How far the test clock moved since it started.
int64_t TestElapsedNs()
{
    return g_nTestNs.load(std::memory_order_acquire) - g_nTestStartNs.load(std::memory_order_relaxed);
}

constexpr auto c_realWaitLimit = std::chrono::seconds(10);

struct CClockState {
    std::mutex mtx;  // taken after any lock of the waiting code, never before one
    std::condition_variable cvWaiting;  // a thread began or ended a wait, or the clock moved
    std::vector<void (*)()> arrHooks;
    struct CWait {
        const void* pWaitOn;
        int64_t nDeadlineNs;
    };
    std::unordered_map<DWORD, CWait> mapWaiting;  // by thread id
};

CClockState& ClockState()
{
    static auto* pState = new CClockState;
    return *pState;
}

// The armed clock timers, which follow the clock in use.
struct CClockTimers {
    std::mutex mtx;  // also orders a timer's changes with the advances that rearm it
    std::unordered_set<CClockTimerFd*> setArmed;
};

CClockTimers& ClockTimers()
{
    static auto* pTimers = new CClockTimers;
    return *pTimers;
}

void RearmClockTimers()
{
    CClockTimers& timers = ClockTimers();
    std::lock_guard lock(timers.mtx);
    for (CClockTimerFd* pTimer : timers.setArmed)
        pTimer->Rearm();
}

void RunAdvanceHooks()
{
    std::vector<void (*)()> arrHooks;
    {
        std::lock_guard lock(ClockState().mtx);
        arrHooks = ClockState().arrHooks;
    }
    for (auto pfnHook : arrHooks)
        pfnHook();
    RearmClockTimers();
}

void SetTimerFd(int nFd, int nFlags, int64_t nNs)
{
    itimerspec spec{};  // all zero disarms
    spec.it_value.tv_sec = static_cast<time_t>(nNs / 1000000000);
    spec.it_value.tv_nsec = static_cast<decltype(spec.it_value.tv_nsec)>(nNs % 1000000000);
    timerfd_settime(nFd, nFlags, &spec, nullptr);
}

// Under the state lock: a timed wait of the thread that ends later than now.
bool WaitsForLater(const CClockState& state, DWORD dwThreadId, int64_t& nDeadlineNs)
{
    auto it = state.mapWaiting.find(dwThreadId);
    if (it == state.mapWaiting.end() || it->second.nDeadlineNs == clockwait::NO_DEADLINE ||
        it->second.nDeadlineNs <= g_nTestNs.load(std::memory_order_acquire))
        return false;
    nDeadlineNs = it->second.nDeadlineNs;
    return true;
}
}  // namespace

int64_t GetClockNs()
{
    if (g_pTestClock.load(std::memory_order_acquire))
        return g_nTestNs.load(std::memory_order_acquire);
    return SystemNs(CLOCK_MONOTONIC);
}

ULONGLONG GetCoarseClockMs()
{
    // Windows ticks are coarse too; the coarse system clock is several times cheaper on every post.
    if (g_pTestClock.load(std::memory_order_acquire))
        return static_cast<ULONGLONG>(g_nTestNs.load(std::memory_order_acquire) / 1000000);
    return static_cast<ULONGLONG>(SystemNs(CLOCK_MONOTONIC_COARSE) / 1000000);
}

int64_t GetWallClockTicks()
{
    if (g_pTestClock.load(std::memory_order_acquire))
        return g_nWallStartTicks.load(std::memory_order_relaxed) + civil::FloorDiv(TestElapsedNs(), 100);
    return SystemTicks();
}

int64_t GetWallClockSeconds() { return civil::FloorDiv(GetWallClockTicks(), c_nTicksPerSecond); }

int64_t GetWallClockMs() { return civil::FloorDiv(GetWallClockTicks(), 10000); }


// ---- Waits on descriptors -----------------------------------------------------------------------

CClockTimerFd::CClockTimerFd() : m_nFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

CClockTimerFd::~CClockTimerFd()
{
    Disarm();
    if (m_nFd >= 0)
        close(m_nFd);
}

void CClockTimerFd::SetDeadline(int64_t nDeadlineNs)
{
    CClockTimers& timers = ClockTimers();
    std::lock_guard lock(timers.mtx);
    m_nDeadlineNs = nDeadlineNs > 0 ? nDeadlineNs : 1;
    timers.setArmed.insert(this);
    Rearm();
}

void CClockTimerFd::Disarm()
{
    CClockTimers& timers = ClockTimers();
    std::lock_guard lock(timers.mtx);
    m_nDeadlineNs = 0;
    timers.setArmed.erase(this);
    if (m_nFd >= 0)
        SetTimerFd(m_nFd, 0, 0);
}

void CClockTimerFd::Rearm()
{
    if (m_nFd < 0 || m_nDeadlineNs == 0)
        return;
    if (!g_pTestClock.load(std::memory_order_acquire))
        SetTimerFd(m_nFd, TFD_TIMER_ABSTIME, m_nDeadlineNs);
    else if (g_nTestNs.load(std::memory_order_acquire) >= m_nDeadlineNs)
        SetTimerFd(m_nFd, 0, 1);  // due: readable at once
    else
        SetTimerFd(m_nFd, 0, 0);  // the test's advances decide
}

int PollUntil(pollfd* pFds, size_t nFds, int64_t nDeadlineNs)
{
    if (!g_pTestClock.load(std::memory_order_acquire)) {
        int nTimeoutMs = -1;
        if (nDeadlineNs != clockwait::NO_DEADLINE) {
            const int64_t nLeftNs = nDeadlineNs - GetClockNs();
            if (nLeftNs <= 0)
                nTimeoutMs = 0;
            else  // rounded up: poll must not return before the deadline
                nTimeoutMs = static_cast<int>(std::min<int64_t>((nLeftNs + 999999) / 1000000, INT32_MAX));
        }
        return poll(pFds, nFds, nTimeoutMs);
    }
    // Under a test clock the wait also watches a timer that the test's advances make readable.
    const DWORD dwThreadId = static_cast<DWORD>(gettid());
    CClockTimerFd timer;
    std::vector<pollfd> arrFds(pFds, pFds + nFds);
    if (nDeadlineNs != clockwait::NO_DEADLINE) {
        timer.SetDeadline(nDeadlineNs);
        arrFds.push_back(pollfd{timer.GetFd(), POLLIN, 0});
    }
    clockwait::MarkWaiting(dwThreadId, &timer, nDeadlineNs);
    const int nReady = poll(arrFds.data(), arrFds.size(), -1);
    clockwait::ClearWaiting(dwThreadId, &timer);
    if (nReady < 0)
        return nReady;
    int nCount = 0;
    for (size_t i = 0; i < nFds; ++i) {
        pFds[i].revents = arrFds[i].revents;
        nCount += pFds[i].revents != 0 ? 1 : 0;
    }
    return nCount;
}

// ---- CTestClock ------------------------------------------------------------------------------------

CTestClock::CTestClock() { Start(SystemTicks()); }

CTestClock::CTestClock(WORD wYear, WORD wMonth, WORD wDay, WORD wHour, WORD wMinute, WORD wSecond)
{
    const SYSTEMTIME st{wYear, wMonth, 0, wDay, wHour, wMinute, wSecond, 0};
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft))
        std::terminate();  // a test's own mistake
    Start(static_cast<int64_t>(FileTimeToUInt64(ft)) + c_nDay1601 * c_nTicksPerDay);
}

void CTestClock::Start(int64_t nWallStartTicks)
{
    {
        std::lock_guard lock(ClockState().mtx);
        ClockState().mapWaiting.clear();  // marks a previous clock's last waiters left behind
    }
    const int64_t nStartNs = SystemNs(CLOCK_MONOTONIC);
    g_nWallStartTicks.store(nWallStartTicks, std::memory_order_relaxed);
    g_nTestStartNs.store(nStartNs, std::memory_order_relaxed);
    g_nTestNs.store(nStartNs, std::memory_order_release);
    CTestClock* pExpected = nullptr;
    if (!g_pTestClock.compare_exchange_strong(pExpected, this, std::memory_order_acq_rel))
        std::terminate();  // one test clock at a time
    RunAdvanceHooks();  // loops and timers take their deadlines off the system clock
}

CTestClock::~CTestClock()
{
    g_pTestClock.store(nullptr, std::memory_order_release);
    {
        std::lock_guard lock(ClockState().mtx);
        ClockState().mapWaiting.clear();
    }
    RunAdvanceHooks();
}

void CTestClock::Advance(DWORD dwMilliseconds) { AdvanceNs(static_cast<int64_t>(dwMilliseconds) * 1000000); }

void CTestClock::AdvanceNs(int64_t nNanoseconds)
{
    g_nTestNs.fetch_add(nNanoseconds, std::memory_order_acq_rel);
    RunAdvanceHooks();
    ClockState().cvWaiting.notify_all();
}

bool CTestClock::WaitUntilThreadWaits(DWORD dwThreadId)
{
    CClockState& state = ClockState();
    std::unique_lock lock(state.mtx);
    return state.cvWaiting.wait_for(lock, c_realWaitLimit, [&] { return state.mapWaiting.count(dwThreadId) != 0; });
}

bool CTestClock::AdvanceToDeadlineOf(DWORD dwThreadId)
{
    CClockState& state = ClockState();
    int64_t nDeadlineNs = 0;
    {
        std::unique_lock lock(state.mtx);
        if (!state.cvWaiting.wait_for(lock, c_realWaitLimit, [&] { return WaitsForLater(state, dwThreadId, nDeadlineNs); }))
            return false;
    }
    AdvanceNs(nDeadlineNs - g_nTestNs.load(std::memory_order_acquire));
    return true;
}

struct CTestClock::CAutoAdvance::CState {
    CTestClock* pClock;
    DWORD dwThreadId;
    bool bStop = false;  // under the clock state's lock
    std::thread thread;
};

CTestClock::CAutoAdvance::CAutoAdvance(CTestClock& clock, DWORD dwThreadId) : m_pState(new CState{&clock, dwThreadId, false, {}})
{
    m_pState->thread = std::thread([pState = m_pState] {
        CClockState& state = ClockState();
        for (;;) {
            int64_t nDeadlineNs = 0;
            {
                std::unique_lock lock(state.mtx);
                state.cvWaiting.wait(lock, [&] { return pState->bStop || WaitsForLater(state, pState->dwThreadId, nDeadlineNs); });
                if (pState->bStop)
                    return;
            }
            pState->pClock->AdvanceNs(nDeadlineNs - g_nTestNs.load(std::memory_order_acquire));
        }
    });
}

CTestClock::CAutoAdvance::~CAutoAdvance()
{
    {
        std::lock_guard lock(ClockState().mtx);
        m_pState->bStop = true;
    }
    ClockState().cvWaiting.notify_all();
    m_pState->thread.join();
    delete m_pState;
}

// ---- Hooks for the waiting code ----------------------------------------------------------------

bool clockwait::IsTestClockActive() { return g_pTestClock.load(std::memory_order_acquire) != nullptr; }

void clockwait::AddAdvanceHook(void (*pfnHook)())
{
    std::lock_guard lock(ClockState().mtx);
    ClockState().arrHooks.push_back(pfnHook);
}

void clockwait::MarkWaiting(DWORD dwThreadId, const void* pWaitOn, int64_t nDeadlineNs)
{
    if (!IsTestClockActive())
        return;
    {
        std::lock_guard lock(ClockState().mtx);
        ClockState().mapWaiting[dwThreadId] = CClockState::CWait{pWaitOn, nDeadlineNs};
    }
    ClockState().cvWaiting.notify_all();
}

void clockwait::ClearWaiting(DWORD dwThreadId, const void* pWaitOn)
{
    if (!IsTestClockActive())
        return;
    {
        std::lock_guard lock(ClockState().mtx);
        auto& mapWaiting = ClockState().mapWaiting;
        auto it = mapWaiting.find(dwThreadId);
        if (it == mapWaiting.end() || it->second.pWaitOn != pWaitOn)
            return;
        mapWaiting.erase(it);
    }
    ClockState().cvWaiting.notify_all();
}

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(GetClockNs() / 1000000); }

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    const int64_t nTicks = GetWallClockTicks();
    const time_t tSeconds = static_cast<time_t>(civil::FloorDiv(nTicks, c_nTicksPerSecond));
    tm t{};
    gmtime_r(&tSeconds, &t);
    FillSystemTime(t, (nTicks - static_cast<int64_t>(tSeconds) * c_nTicksPerSecond) * 100, lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    const int64_t nTicks = GetWallClockTicks();
    const time_t tSeconds = static_cast<time_t>(civil::FloorDiv(nTicks, c_nTicksPerSecond));
    tm t{};
    localtime_r(&tSeconds, &t);
    FillSystemTime(t, (nTicks - static_cast<int64_t>(tSeconds) * c_nTicksPerSecond) * 100, lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
    const int64_t nTicks = GetWallClockTicks() - c_nDay1601 * c_nTicksPerDay;
    *lpSystemTimeAsFileTime = UInt64ToFileTime(static_cast<ULONGLONG>(nTicks));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime)
{
    const SYSTEMTIME& st = *lpSystemTime;
    if (st.wYear < 1601 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > civil::DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return FALSE;
    int64_t nDays = civil::DaysFromCivil(st.wYear, st.wMonth, st.wDay) - c_nDay1601;
    int64_t nMs = ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000LL + st.wMilliseconds;
    *lpFileTime = UInt64ToFileTime(static_cast<ULONGLONG>(nDays * c_nTicksPerDay + nMs * 10000));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime)
{
    ULONGLONG nTicks = FileTimeToUInt64(*lpFileTime);
    if (nTicks >= 0x8000000000000000ULL) return FALSE;
    int64_t nDays = static_cast<int64_t>(nTicks / c_nTicksPerDay);
    int64_t nMsOfDay = static_cast<int64_t>(nTicks % c_nTicksPerDay) / 10000;
    civil::CDate date = civil::CivilFromDays(nDays + c_nDay1601);
    if (date.nYear > 30827) return FALSE;
    lpSystemTime->wYear = static_cast<WORD>(date.nYear);
    lpSystemTime->wMonth = static_cast<WORD>(date.nMonth);
    lpSystemTime->wDay = static_cast<WORD>(date.nDay);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(civil::WeekdayFromDays(nDays + c_nDay1601));
    lpSystemTime->wHour = static_cast<WORD>(nMsOfDay / 3600000);
    lpSystemTime->wMinute = static_cast<WORD>(nMsOfDay / 60000 % 60);
    lpSystemTime->wSecond = static_cast<WORD>(nMsOfDay / 1000 % 60);
    lpSystemTime->wMilliseconds = static_cast<WORD>(nMsOfDay % 1000);
    return TRUE;
}

void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == INFINITE) {
        for (;;) pause();
    }
    if (CTestClock* pClock = g_pTestClock.load(std::memory_order_acquire)) {
        if (dwMilliseconds == 0)
            sched_yield();
        else
            pClock->Advance(dwMilliseconds);
        return;
    }
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}
