// The callback script's zone conversions, shared by the files of CCallbackScript.
#pragma once

#include "tevcmn/timetools.h"

namespace callbackscripttime {

// The time in the contact's zone; the time as given where the zone cannot convert it.
inline COleDateTime UtcToZone(const COleDateTime& odtUTC, LONG nZone)
{
    COleDateTime odt = odtUTC;
    CTimeTools::DateTimeUTCToZone(odtUTC, nZone, odt);
    return odt;
}

inline COleDateTime ZoneToUtc(const COleDateTime& odtLocal, LONG nZone)
{
    COleDateTime odt = odtLocal;
    CTimeTools::DateTimeZoneToUTC(odtLocal, nZone, odt);
    return odt;
}

}  // namespace callbackscripttime
