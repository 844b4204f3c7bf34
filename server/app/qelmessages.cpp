/*
 * Turns a numbered message into text and logs it: LogErrorIdV formats through FormatMessageIdV,
 * which gets the pattern from LoadMessageText, first from the server's table, then from the shared
 * model's texts.
 */
#include "server/app/qelmessages.h"

#include "model/messagetexts.h"

namespace {

struct CMessageText {
    UINT m_nId;
    const char16_t* m_pszText;
};

constexpr CMessageText s_messages[] = {
    {IDS_CANNOT_OPEN_DATABASE, u"Cannot open database"},
    {IDS_UNKNOWN_ERROR_IN, u"Unknown error in '%s'"},
    {IDS_DATABASE_ERROR_IN, u"Database error '%s' in %s"},
};

}  // namespace

CString LoadMessageText(UINT nId)
{
    for (const CMessageText& m : s_messages)
        if (m.m_nId == nId) return CString(m.m_pszText);
    // The texts of the shared model's message operations belong to the same table.
    return LoadMessageString(nId);
}

CString FormatMessageIdV(UINT nId, CFormatArgs args)
{
    const CString strFormat = LoadMessageText(nId);
    CString strText;
    if (!strFormat.IsEmpty()) strText.FormatV(strFormat, args);
    return strText;
}

void LogErrorIdV(UINT nId, CFormatArgs args)
{
    CAppLog* pLog = GetAppLog();
    if (!pLog) return;
    const CString strText = FormatMessageIdV(nId, args);
    // The finished text is passed as an argument, so a percent sign in it is not read as a format.
    pLog->LogError(u"%s", strText);
}
