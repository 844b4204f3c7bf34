// Win32 time structures and clocks. SYSTEMTIME and FILETIME keep the Windows layouts (FILETIME: 100-ns
// units since 1601-01-01 UTC, low half first). GetSystemTime is UTC, GetLocalTime the machine's zone.
#pragma once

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

// Milliseconds of a monotonic clock (never goes back when the wall clock is set).
ULONGLONG GetTickCount64();
DWORD GetTickCount();

// Current UTC (GetSystemTime) or local (GetLocalTime) time with milliseconds.
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// Field conversions without time zones. SystemTimeToFileTime fails on fields out of range (wDayOfWeek
// is ignored); FileTimeToSystemTime fails past year 30827 and fills wDayOfWeek.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);

// Sleep(INFINITE) never returns.
void Sleep(DWORD dwMilliseconds);
