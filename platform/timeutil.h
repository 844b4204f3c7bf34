// Win32 time structures and clocks. SYSTEMTIME and FILETIME keep the Windows layouts (FILETIME: 100-ns
// units since 1601-01-01 UTC, low half first). GetSystemTime is UTC, GetLocalTime the machine's zone.
#pragma once

#include <cstddef>

#include "platform/types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

inline ULONGLONG FileTimeToUInt64(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME UInt64ToFileTime(ULONGLONG n)
{
    return FILETIME{static_cast<DWORD>(n), static_cast<DWORD>(n >> 32)};
}

// Milliseconds of the process clock (see below; never goes back when the wall clock is set).
ULONGLONG GetTickCount64();
DWORD GetTickCount();

// Current UTC (GetSystemTime) or local (GetLocalTime) time with milliseconds, from GetWallClockTicks.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// Field conversions without time zones. SystemTimeToFileTime fails on fields out of range (wDayOfWeek
// is ignored); FileTimeToSystemTime fails past year 30827 and fills wDayOfWeek.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);

// Sleep(INFINITE) never returns. Under a test clock the sleeping thread lets its time pass: the clock
// moves on by dwMilliseconds and the call returns at once. (So a loop that polls something outside the
// process, such as a child process, runs through its time-out at once there: test it on the system clock.)
void Sleep(DWORD dwMilliseconds);

// The process clock: one monotonic clock for GetTickCount64, message times, the event loops' timers, the
// timed waits of platform/synch.h and the worker threads. It is the system's CLOCK_MONOTONIC unless a
// CTestClock exists: then it stands still until the test advances it, and every advance wakes the event
// loops and the timed waits so that each looks at the new time.
int64_t GetClockNs();
// The same in milliseconds, coarse (a few ms behind) where the system clock allows it; for time stamps.
ULONGLONG GetCoarseClockMs();
// The current date and time: 100-ns units since 1970-01-01 UTC, which hold every date and time a
// SYSTEMTIME or COleDateTime can. The system's CLOCK_REALTIME, or under a CTestClock the real time at its
// creation (or the time it was made to start at) plus what the test has advanced it since. Every reading
// of the current date and time goes through it.
int64_t GetWallClockTicks();
// The same in whole seconds and in milliseconds since 1970 (rounded down).
int64_t GetWallClockSeconds();
int64_t GetWallClockMs();

// poll(2) that ends at a process-clock time (clockwait::NO_DEADLINE: never): the count of ready entries, 0
// once the time has come, -1 with errno. Under a test clock the calling thread shows as waiting, and the
// wait ends when the test moves the clock to its deadline.
int PollUntil(struct pollfd* pFds, size_t nFds, int64_t nDeadlineNs);

// A descriptor for an event loop that turns readable once the process clock reaches a deadline, and stays
// so until disarmed or set again: a timerfd on the system clock, or under a test clock one that the test's
// advances make readable.
class CClockTimerFd {
public:
    CClockTimerFd();
    ~CClockTimerFd();
    CClockTimerFd(const CClockTimerFd&) = delete;
    CClockTimerFd& operator=(const CClockTimerFd&) = delete;

    int GetFd() const { return m_nFd; }  // -1 when it could not be made
    void SetDeadline(int64_t nDeadlineNs);
    void Disarm();

    // Internal: follows the clock in use after an advance, or when a test clock comes or goes.
    void Rearm();

private:
    int m_nFd;
    int64_t m_nDeadlineNs = 0;  // 0: disarmed
};

// A clock that tests drive. One at a time; it starts where the system clock stands, so deadlines taken
// before it stay meaningful. While it lives, the platform's waits report which threads block, so that a
// test can wait for another thread to reach its wait instead of sleeping.
class CTestClock {
public:
    CTestClock();
    // The date and time start at this UTC time, for tests that need a fixed date; the process clock
    // still starts where the system clock stands.
    CTestClock(WORD wYear, WORD wMonth, WORD wDay, WORD wHour, WORD wMinute, WORD wSecond);
    ~CTestClock();
    CTestClock(const CTestClock&) = delete;
    CTestClock& operator=(const CTestClock&) = delete;

    void Advance(DWORD dwMilliseconds);
    void AdvanceNs(int64_t nNanoseconds);

    // Waits, up to 10 s of real time, until thread dwThreadId blocks in a wait of the platform layer (a
    // handle wait, a message loop waiting for messages). False when it does not.
    bool WaitUntilThreadWaits(DWORD dwThreadId);
    // The same for a wait that ends at a clock time still ahead (a time-out, the loop's next timer); then
    // moves the clock to that time, which ends the wait.
    bool AdvanceToDeadlineOf(DWORD dwThreadId);

    // While it lives, a thread of its own moves the clock to the end of every timed wait of one thread, as
    // if that time passed at once; for code under test that waits in steps whose number it chooses.
    class CAutoAdvance {
    public:
        CAutoAdvance(CTestClock& clock, DWORD dwThreadId);
        ~CAutoAdvance();
        CAutoAdvance(const CAutoAdvance&) = delete;
        CAutoAdvance& operator=(const CAutoAdvance&) = delete;

    private:
        struct CState;
        CState* m_pState;
    };

private:
    void Start(int64_t nWallStartTicks);
};

// For the platform's own waits (event loops, synch), which the test clock must be able to see and wake.
namespace clockwait {
constexpr int64_t NO_DEADLINE = INT64_MAX;
bool IsTestClockActive();
// Runs after every advance and when a test clock comes or goes, with no lock of the clock held.
void AddAdvanceHook(void (*pfnHook)());
// Thread dwThreadId blocks on pWaitOn (the wait's own object) until nDeadlineNs (clock time) or a
// wake-up; the clearing names the same object, so that a wake-up meant for another wait of the thread
// leaves the mark alone. No-ops without a test clock.
void MarkWaiting(DWORD dwThreadId, const void* pWaitOn, int64_t nDeadlineNs);
void ClearWaiting(DWORD dwThreadId, const void* pWaitOn);
}  // namespace clockwait
