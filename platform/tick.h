// Millisecond ticks of the monotonic clock and Sleep, as the Windows calls the system uses for time-outs.
#pragma once

#include "platform/types.h"

ULONGLONG GetTickCount64();
DWORD GetTickCount();  // wraps after 49.7 days, as callers of the 32-bit tick expect
void Sleep(DWORD dwMilliseconds);
