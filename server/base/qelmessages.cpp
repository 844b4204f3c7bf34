/*
 * Message texts are looked up by id, filled with their arguments and, for errors, logged.
 */
#include "server/base/qelmessages.h"

CString FormatMessageIdV(UINT nId, CFormatArgs args)
{
    const CString strFormat = LoadStringText(nId);
    CString strText;
    if (!strFormat.IsEmpty()) strText.FormatV(strFormat, args);
    return strText;
}

void LogErrorIdV(UINT nId, CFormatArgs args)
{
    CAppLog* pLog = GetAppLog();
    if (!pLog) return;
    const CString strText = FormatMessageIdV(nId, args);
    // Passed as an argument, so percent signs in the finished text stay literal.
    pLog->LogError(u"%s", strText);
}
