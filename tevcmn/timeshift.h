// A time moved by whole seconds, the one way this library's time conversions shift a time.
#pragma once

#include <cstdint>

#include "platform/oledatetime.h"

namespace timeshift {

inline COleDateTime Shifted(const COleDateTime& odt, int64_t nSeconds)
{
    return odt + COleDateTimeSpan(static_cast<double>(nSeconds) / 86400.0);
}

}  // namespace timeshift
