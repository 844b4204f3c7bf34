/*
 * Compares the statuses first, then tests the gap between valid times, in days, against half a
 * second: 86400 / 172800.
 */
#include "model/core/sametime.h"

#include <cmath>

#include "platform/oledatetime.h"

bool IsSameTime(const COleDateTime& a, const COleDateTime& b)
{
    if (a.GetStatus() != b.GetStatus())
        return false;
    if (a.GetStatus() == COleDateTime::null)
        return true;
    if (a.GetStatus() != COleDateTime::valid)
        return false;
    return std::fabs(static_cast<double>(a - b)) < 1.0 / 172800.0;
}
