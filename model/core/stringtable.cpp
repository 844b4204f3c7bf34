#include "model/core/stringtable.h"

#include <algorithm>
#include <iterator>

#include "model/settings/settingcatalogue.h"

namespace {

struct SStringEntry {
    UINT nId;
    LPCTSTR pszText;
};

// In id order (checked below): looked up by binary search.
constexpr SStringEntry kStrings[] = {
    {IDS_SAVEERROR_NAME_IN_USE, u"An object with the same name is already in use"},
    {IDS_SAVEERROR_DELETED, u"'%s' has been deleted"},
    {IDS_SAVEERROR_LOCKED, u"'%s' is being edited by another user"},
    {IDS_SAVEERROR_NO_EDIT_RIGHTS, u"You do not have rights to edit '%s'"},
    {IDS_SAVEERROR_UNKNOWN, u"Unknown error while saving '%s'"},
    {IDS_SAVEERROR_NO_DELETE_RIGHTS, u"You do not have rights to delete '%s'"},
    {IDS_CANNOT_OPEN_DATABASE, u"Cannot open database"},
    {IDS_UNKNOWN_ERROR_IN, u"Unknown error in '%s'"},
    {IDS_YES, u"Yes"},
    {IDS_NO, u"No"},
    {IDS_UNKNOWN, u"Unknown"},
    {IDS_DATABASE_ERROR_IN, u"Database error '%s' in %s"},
    {IDS_MESSAGE_CHECK_LOG, u"Check log file for errors !"},
    {IDS_MESSAGE_SERVER_SENDER, u"Not Allowed"},
    {IDS_SAVEERROR_LIST_RUNNING, u"List '%s' is currently running.\nSome options may be disabled."},
    {IDS_SAVEERROR_DATABASE, u"Database Error"},
    {IDS_SAVEERROR_RELOAD_BLOCKED, u"This survey has been reloaded less than 20 seconds ago.\nReloading is temporarily blocked."},
    {IDS_MESSAGE_FROM, u"Message from %s:"},
    {IDS_MESSAGE_ORIGINAL, u"\r\n\r\nOriginal message (by %s):\r\n%s"},
    {IDS_MESSAGE_HIDDEN_RECIPIENTS, u"%d not allowed"},
    {IDS_INVALID_TIME, u"Invalid time"},
    {IDS_MESSAGE_UNKNOWN_RECIPIENTS, u"%d unknown"},
    {IDS_VALUE_BETWEEN, u"The value should be between %ld and %ld"},
    {IDS_RESET_TO_DEFAULT, u"< Reset to default >"},
    {IDS_GENERAL_SETTINGS, u"General Settings"},
    {64378, u"Disabled"},
    {64379, u"Download"},
    {64380, u"Download & Install"},
    {64381, u"Update immediately"},
    {64382, u"Show warning before update"},
    {64383, u"Ask if update should be executed"},
    {IDS_SAVEERROR_LOCKED_BY, u"'%s' is being edited by '%s'"},
    {IDS_SAVEERROR_IN_USE, u"The object is currently in use.\nOperation is not allowed."},
    {64587, u"Globally Off"},
    {64588, u"Globally On"},
    {64589, u"Defined per agent"},
    {IDS_SAVEERROR_FILE_TOO_LARGE, u"The file is too large"},
    {64644, u"All fields (except imports of quota questions)"},
    {64645, u"Phone & Email fields"},
    {64646, u"None"},
};

constexpr bool IsStrictlyAscending()
{
    for (size_t i = 1; i < std::size(kStrings); ++i) {
        if (kStrings[i - 1].nId >= kStrings[i].nId)
            return false;
    }
    return true;
}
static_assert(IsStrictlyAscending(), "the string table must be in strictly ascending id order");

}  // namespace

CString LoadStringText(UINT nId)
{
    const SStringEntry* pEnd = std::end(kStrings);
    const SStringEntry* pFound = std::lower_bound(std::begin(kStrings), pEnd, nId,
                                                  [](const SStringEntry& entry, UINT nKey) { return entry.nId < nKey; });
    if (pFound != pEnd && pFound->nId == nId)
        return pFound->pszText;
    // The general settings' names stay with their catalogue rows.
    if (const settingcatalogue::SGeneralEntry* pEntry = settingcatalogue::FindGeneralByTextId(nId))
        return pEntry->pszText;
    return CString();
}
