// The texts of the numbered messages the server writes, and the logging of a message by its id (the
// application's LogErrorId).
#pragma once

#include "infra/applog.h"
#include "platform/cstring.h"
#include "platform/format.h"

enum : UINT {
    IDS_CANNOT_OPEN_DATABASE = 61217,  // "Cannot open database"
    IDS_UNKNOWN_ERROR_IN = 61218,      // "Unknown error in '%s'"
    IDS_DATABASE_ERROR_IN = 61363,     // "Database error '%s' in %s"
};

// The message's text (the server's texts and those of the shared model); empty for an unknown id.
CString LoadMessageText(UINT nId);

CString FormatMessageIdV(UINT nId, CFormatArgs args);
template <class... Args>
CString FormatMessageId(UINT nId, const Args&... args)
{
    return FormatMessageIdV(nId, MakeFormatArgs(args...));
}

// Loads, formats and writes one error line to the application's log (nothing without a log).
void LogErrorIdV(UINT nId, CFormatArgs args);
template <class... Args>
void LogErrorId(UINT nId, const Args&... args)
{
    LogErrorIdV(nId, MakeFormatArgs(args...));
}
