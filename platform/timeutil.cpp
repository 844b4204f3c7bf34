#include "platform/timeutil.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/civil.h"

namespace {
using civil::c_nDay1601;
constexpr int64_t c_nTicksPerSecond = civil::c_nFileTimeTicksPerSecond;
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

// The test clock's time is read without a lock on every tick; the rest is for tests only.
std::atomic<CTestClock*> g_pTestClock{nullptr};
std::atomic<int64_t> g_nTestNs{0};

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

void RunAdvanceHooks()
{
    std::vector<void (*)()> arrHooks;
    {
        std::lock_guard lock(ClockState().mtx);
        arrHooks = ClockState().arrHooks;
    }
    for (auto pfnHook : arrHooks)
        pfnHook();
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

// ---- CTestClock ------------------------------------------------------------------------------------

CTestClock::CTestClock()
{
    {
        std::lock_guard lock(ClockState().mtx);
        ClockState().mapWaiting.clear();  // marks a previous clock's last waiters left behind
    }
    g_nTestNs.store(SystemNs(CLOCK_MONOTONIC), std::memory_order_release);
    CTestClock* pExpected = nullptr;
    if (!g_pTestClock.compare_exchange_strong(pExpected, this, std::memory_order_acq_rel))
        std::terminate();  // one test clock at a time
    RunAdvanceHooks();  // loops take their timers off the system clock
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
    timespec ts = ClockNow(CLOCK_REALTIME);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    timespec ts = ClockNow(CLOCK_REALTIME);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    FillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
    timespec ts = ClockNow(CLOCK_REALTIME);
    int64_t nTicks = (static_cast<int64_t>(ts.tv_sec) - c_nDay1601 * 86400) * c_nTicksPerSecond + ts.tv_nsec / 100;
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
