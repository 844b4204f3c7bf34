// The null date-time and span ("no time"), as columns, contacts and interviews hold them.
#pragma once

#include "platform/oledatetime.h"

inline COleDateTime NullDateTime()
{
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    return odt;
}

inline COleDateTimeSpan NullDateTimeSpan()
{
    COleDateTimeSpan odts;
    odts.SetStatus(COleDateTimeSpan::null);
    return odts;
}
