// Date-time values with a status other than valid, for the tests.
#pragma once

#include "platform/oledatetime.h"

inline COleDateTime WithStatus(COleDateTime::DateTimeStatus status)
{
    COleDateTime odt;
    odt.SetStatus(status);
    return odt;
}
