/*
 * Finds a message text by its string id with a linear search of a fixed table.
 */
#include "model/messagetexts.h"

namespace {

const struct {
    UINT nId;
    const char16_t* pszText;
} s_arrTexts[] = {
    {IDS_MESSAGE_UNKNOWN_SENDER, u"Unknown"},
    {IDS_MESSAGE_CHECK_LOG, u"Check log file for errors !"},
    {IDS_MESSAGE_SERVER_SENDER, u"Not Allowed"},
    {IDS_MESSAGE_FROM, u"Message from %s:"},
    {IDS_MESSAGE_ORIGINAL, u"\r\n\r\nOriginal message (by %s):\r\n%s"},
    {IDS_MESSAGE_HIDDEN_RECIPIENTS, u"%d not allowed"},
    {IDS_MESSAGE_UNKNOWN_RECIPIENTS, u"%d unknown"},
};

}  // namespace

// Placeholders come back unfilled, so the caller has to format them: IDS_MESSAGE_HIDDEN_RECIPIENTS
// yields "%d not allowed".
CString LoadMessageString(UINT nId)
{
    for (const auto& text : s_arrTexts) {
        if (text.nId == nId)
            return CString(text.pszText);
    }
    return CString();
}
