#include "platform/timeutil.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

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
}  // namespace

ULONGLONG GetTickCount64()
{
    timespec ts = ClockNow(CLOCK_MONOTONIC);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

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
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}
