// The clocks that scripts read (run time limits, Now, Timer), in one place so that they can be pointed
// at a test clock.
#pragma once

#include "platform/types.h"

// Milliseconds of a monotonic clock.
ULONGLONG VbTickCount();
// The machine's local date-time with milliseconds, as a date (days since 1899-12-30).
double VbLocalNow();
