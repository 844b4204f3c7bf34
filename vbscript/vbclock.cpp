/*
 * Turns GetLocalTime's calendar fields into whole days since 1899-12-30 plus elapsed seconds over
 * 86400, and passes GetTickCount64 through as the monotonic clock.
 */
#include "vbscript/vbclock.h"

#include "platform/civil.h"
#include "platform/timeutil.h"

ULONGLONG VbTickCount()
{
    return GetTickCount64();
}

double VbLocalNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    const int64_t nDays = civil::DaysFromCivil(st.wYear, st.wMonth, st.wDay) - civil::c_nDay1899;
    const double dSeconds = st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond + st.wMilliseconds / 1000.0;
    return static_cast<double>(nDays) + dSeconds / 86400.0;
}
