// Formatting and logging of the numbered messages the server writes (the application's LogErrorId); the
// ids and texts are the application's string table.
#pragma once

#include "infra/log/applog.h"
#include "model/core/stringtable.h"
#include "platform/cstring.h"
#include "platform/format.h"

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
