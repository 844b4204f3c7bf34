/*
 * Answers a numeric text id with its English text. The texts are in a constant array sorted by id,
 * and a compile-time check keeps that order strict so that LoadStringText can use a binary search.
 * An id the array does not hold is passed on to the settings catalogue, and one that is unknown
 * there as well gives an empty string. Texts come back exactly as written, with placeholders such
 * as %s and %ld still in them, so the caller has to do the formatting.
 */
#include "model/core/stringtable.h"

#include <algorithm>
#include <iterator>

#include "model/settings/settingcatalogue.h"

namespace {

// One row of the table. Rows are ordered by the number, whether it is written out or comes from an
// IDS_ constant: IDS_SAVEERROR_NAME_IN_USE is 57646 and therefore stands after 57639 and before
// IDS_SAVEERROR_DELETED, 57647. A new row goes where its value belongs, not beside rows with a
// similar name or subject.
struct SStringEntry {
    // The search key, which may occur once only. A row can carry the bare number even though the
    // header has a name for it: 62895 is also IDS_MAIL_INVITATION. Search for the value as well as
    // the name before adding a row.
    UINT nId;
    // Points to a string literal, which lives as long as the program, so a row owns nothing and
    // needs no cleanup. Where the text has placeholders, their order and types are a contract with
    // the code that formats it: the text of IDS_SOCKET_BLOCKED takes a string first and a long
    // second. Rewording such a text must keep that sequence, or the callers have to change with
    // it.
    LPCTSTR pszText;
};

// In id order (checked below): looked up by binary search.
constexpr SStringEntry kStrings[] = {
    {IDS_APP_TITLE, u"Qel"},
    {57638, u"Email has been waiting for too long"},
    {57639, u"Email has been processing too long"},
    {IDS_SAVEERROR_NAME_IN_USE, u"An object with the same name is already in use"},
    {IDS_SAVEERROR_DELETED, u"'%s' has been deleted"},
    {IDS_SAVEERROR_LOCKED, u"'%s' is being edited by another user"},
    {IDS_SAVEERROR_NO_EDIT_RIGHTS, u"You do not have rights to edit '%s'"},
    {IDS_SAVEERROR_UNKNOWN, u"Unknown error while saving '%s'"},
    {IDS_SAVEERROR_NO_DELETE_RIGHTS, u"You do not have rights to delete '%s'"},
    {IDS_CANNOT_OPEN_DATABASE, u"Cannot open database"},
    {IDS_UNKNOWN_ERROR_IN, u"Unknown error in '%s'"},
    {IDS_GENERAL, u"General"},
    {IDS_AGENT, u"Agent"},
    {61291, u"Boolean"},
    {61292, u"Byte"},
    {61293, u"Integer"},
    {61294, u"Long Integer"},
    {61295, u"Currency"},
    {61296, u"Single"},
    {61297, u"Double"},
    {61298, u"Date / Time"},
    {61299, u"String"},
    {61300, u"Long Binary"},
    {61301, u"Memo"},
    {IDS_YES, u"Yes"},
    {IDS_NO, u"No"},
    {IDS_UNKNOWN, u"Unknown"},
    {61359, u"Time"},
    {IDS_DATABASE_ERROR_IN, u"Database error '%s' in %s"},
    {62330, u"Export to Microsoft Excel - data only (standard)"},
    {62331, u"Export to Microsoft Excel - data only (minimal)"},
    {62332, u"Export to RTF"},
    {62333, u"Export to editable RTF"},
    {62334, u"Export to character separated values"},
    {62335, u"Export to tab separated text"},
    {62336, u"Export to HTML 3.2"},
    {62337, u"Export to HTML 4.0"},
    {62338, u"Export to XML"},
    {62339, u"Export to Text"},
    {62485, u"Agent has been talking for too long"},
    {62519, u"Agent has been in clerical task for too long"},
    {62520, u"Agent has been on hold for too long"},
    {62521, u"The phone of the agent has been ringing for too long"},
    {62522, u"Time before response has been too long"},
    {62523, u"Call has been in queue for too long"},
    {62534, u"Agent has been entering a number for too long"},
    {62535, u"Agent has been in pause for too long"},
    {62536, u"Agent has been ready for too long"},
    {62537, u"Inbound queue occupation is too big"},
    {62538, u"Inbound group does not have enough free members"},
    {62539, u"Inbound group does not have enough busy agents"},
    {62548, u"Email overflow depth is reached"},
    {62549, u"Time before response has been too long (general)"},
    {62550, u"Call has been in queue for too long (general)"},
    {62551, u"Inbound queue occupation is too big (general)"},
    {62552, u"Inbound group does not have enough free members (general)"},
    {62553, u"Inbound group does not have enough busy agents (general)"},
    {62554, u"Agent has been on hold for too long (general)"},
    {62555, u"Agent has been in clerical task for too long (general)"},
    {62556, u"Agent has been in pause for too long (general)"},
    {62557, u"The phone of the agent has been ringing for too long (general)"},
    {62559, u"Agent has been talking for too long (general)"},
    {62563, u"Outbound group does not have enough busy agents"},
    {62564, u"Outbound group does not have enough free members"},
    {62575, u"Inbound number queue time has exceeded"},
    {62576, u"Inbound number ringing time has exceeded"},
    {62577, u"Inbound number parked time has exceeded"},
    {62578, u"Inbound number talking time has exceeded"},
    {62579, u"Inbound number clerical time has exceeded"},
    {62580, u"Inbound number overflow depth is reached"},
    {IDS_MESSAGE_CHECK_LOG, u"Check log file for errors !"},
    {IDS_SOCKET_BLOCKED, u"%s socket on port %ld is blocked. Please, reboot your computer!"},
    {IDS_MESSAGE_SERVER_SENDER, u"Not Allowed"},
    {62661, u"Supervisor Surveys"},
    {62662, u"Supervisor VBScripts"},
    {62663, u"Supervisor VxScripts"},
    {62664, u"Supervisor SLAs"},
    {62665, u"Supervisor Reports"},
    {62671, u"Date"},
    {62674, u"Supervisor Agents"},
    {62675, u"Supervisor Outbound Groups"},
    {62676, u"Supervisor Inbound Groups"},
    {62677, u"Supervisor Locations"},
    {62678, u"Supervisor Projects"},
    {62679, u"Supervisor Routes"},
    {62680, u"Supervisor Email Boxes"},
    {62681, u"Supervisor Inbound Numbers"},
    {62682, u"Supervisor Restrictions"},
    {62683, u"Supervisor Lists"},
    {62684, u"Supervisor Tasks"},
    {62685, u"Supervisor Skills"},
    {62686, u"Supervisor Webs"},
    {62687, u"Time Interval"},
    {62753, u"Date / Time Interval"},
    {62754, u"Date Interval"},
    {62874, u"Binary"},
    {62895, u"Invitation"},
    {IDS_ALARM_WEBLIVE, u"WebLive"},
    {IDS_ALARM_WEB_CONNECTIONS, u"Number of WebLive connections below"},
    {IDS_ALARM_WEB_VERSION, u"TevraExt.dll version %s"},
    {62949, u"Reminder"},
    {IDS_ALARM_WEB_INSTANCES, u"Server %s is trying to load multiple instances of TevraExt. "
                              u"This is not supported when keeping interviews in memory is enabled."},
    {62983, u"%s mail sent"},
    {62984, u"%s mail failed"},
    {62985, u"Contact delivered"},
    {62986, u"Call result"},
    {IDS_ALARM_WEB_UPDATE_CONTENT, u"Error updating survey with new content: %s"},
    {IDS_ALARM_WEB_SURVEY_SOURCE, u"WebLive - Survey: %s"},
    {IDS_ALARM_WEB_UPDATE_RESOURCES, u"Error updating survey resources: %s"},
    {63057, u"New Folder"},
    {63058, u"New Folder (%ld)"},
    {63118, u"Reports"},
    {IDS_REPORT_FILE_OPEN_ERROR, u"Unable to open report file '%s': %s"},
    {63181, u"Supervisor CapiGroups"},
    {IDS_BUILTIN_USER_NAME, u"QEL/Administrator"},
    {IDS_SAVEERROR_LIST_RUNNING, u"List '%s' is currently running.\nSome options may be disabled."},
    {IDS_ALREADY_RUNNING, u"QEL is already running on this computer"},
    {IDS_SAVEERROR_DATABASE, u"Database Error"},
    {IDS_SAVEERROR_RELOAD_BLOCKED, u"This survey has been reloaded less than 20 seconds ago.\nReloading is temporarily blocked."},
    {63297, u"Big Integer"},
    {63340, u"Mail sent by web interviewing"},
    {63367, u"Mail bounced"},
    {IDS_MESSAGE_FROM, u"Message from %s:"},
    {IDS_MESSAGE_ORIGINAL, u"\r\n\r\nOriginal message (by %s):\r\n%s"},
    {IDS_MESSAGE_HIDDEN_RECIPIENTS, u"%d not allowed"},
    {IDS_ALARM_MEMORY, u"Memory usage too high"},
    {IDS_INVALID_TIME, u"Invalid time"},
    {IDS_MESSAGE_UNKNOWN_RECIPIENTS, u"%d unknown"},
    {IDS_PROJECT_FIELD_NOT_FOUND, u"Imported field '%s' was not found in project '%s'"},
    {63961, u"Agent has been selecting a number for too long"},
    {63972, u"Supervisor Coding Group"},
    {IDS_VALUE_BETWEEN, u"The value should be between %ld and %ld"},
    {IDS_RESET_TO_DEFAULT, u"< Reset to default >"},
    {IDS_GENERAL_SETTINGS, u"General Settings"},
    {IDS_SCRIPT_ERROR_AT_LINE, u"Callback Script - VBScript Error: %s, Line: %ld"},
    {IDS_SCRIPT_UNKNOWN_FIELDS, u"Invalid fieldnames found in script.\nFollowing fields are not found in list (Note that field names "
                                u"are case sensitive):\n\n%s"},
    {IDS_SCRIPT_RUN_ERROR, u"Error while executing script.\n     Line:\t%ld\n     Char:\t%ld\n     Text:\t%s\n     Error:\t%s\n     "
                           u"Code:\t0x%08X"},
    {IDS_SCRIPT_RUN_ERROR_CODE, u"Error while executing script.\n     Error code: 0x%08X."},
    {64275, u"Voip Soft Phone: Verify Network Conditions"},
    {64276, u"Voip Soft Phone: Microphone overdriven"},
    {64280, u"Agent PC High CPU usage"},
    {64285, u"Display (PDF)"},
    {64286, u"Export to PDF"},
    {64287, u"Export to Microsoft Excel"},
    {64288, u"Export to Microsoft Word"},
    {64293, u"Display"},
    {64321, u"Voip Soft Phone: No speakers found"},
    {64322, u"Voip Soft Phone: No microphone found"},
    {64323, u"Voip Soft Phone: Sound device not available anymore"},
    {64369, u"Voip Soft Phone: Sound quality problems"},
    {64378, u"Disabled"},
    {64379, u"Download"},
    {64380, u"Download & Install"},
    {64381, u"Update immediately"},
    {64382, u"Show warning before update"},
    {64383, u"Ask if update should be executed"},
    {IDS_ALARM_DATABASE_TIME, u"The Qel time settings differ from the Database time settings"},
    {IDS_ALARM_DATABASE_SLOW, u"Slow Database: Executing a GetDate query exceeds the treshold execution time"},
    {IDS_SAVEERROR_LOCKED_BY, u"'%s' is being edited by '%s'"},
    {IDS_SAVEERROR_IN_USE, u"The object is currently in use.\nOperation is not allowed."},
    {IDS_ALARM_UPDATE_LOOP, u"Autoupdater: Repeating requests for setups from the same source (%s)."},
    {64587, u"Globally Off"},
    {64588, u"Globally On"},
    {64589, u"Defined per agent"},
    {64632, u"Contact result"},
    {IDS_SAVEERROR_FILE_TOO_LARGE, u"The file is too large"},
    {64644, u"All fields (except imports of quota questions)"},
    {64645, u"Phone & Email fields"},
    {64646, u"None"},
    {64741, u"Unsubscribed"},
};

// Holds each row against the one before it and stops at the first pair out of order. Being
// constexpr, it can run inside the static_assert below and costs nothing at run time.
constexpr bool IsStrictlyAscending()
{
    // Starts at 1 because row 0 has no predecessor; a table with a single row would pass without a
    // comparison.
    for (size_t i = 1; i < std::size(kStrings); ++i) {
        // Equality fails too, which rules out duplicates: the binary search stops at the first of
        // two equal ids, so the text of the second could never be returned. The pair 57638, 57639
        // passes, while 57639, 57638 and 57639, 57639 are both refused.
        if (kStrings[i - 1].nId >= kStrings[i].nId)
            return false;
    }
    return true;
}
// A misplaced row stops the build here; without this the search could step past an existing id and
// report it as unknown. Since many rows take their number from the header, changing a constant
// there can trigger this even though no row was touched.
static_assert(IsStrictlyAscending(), "the string table must be in strictly ascending id order");

}  // namespace

// The table is asked before the catalogue, so an id present in both gets the table's text. The
// table is constant, so searching it needs no lock. The caller receives a string of its own and
// may format or change it without touching the row.
CString LoadStringText(UINT nId)
{
    // One past the last row. The search returns this for an id above the highest one, 64741, and
    // it must not be dereferenced.
    const SStringEntry* pEnd = std::end(kStrings);
    // Finds the first row whose id is not less than nId, which is the wanted row or the place
    // where it would have been. The lambda takes the row first and the bare number second because
    // that is how lower_bound calls its comparison, so no dummy row has to be built for the key.
    const SStringEntry* pFound = std::lower_bound(std::begin(kStrings), pEnd, nId,
                                                  [](const SStringEntry& entry, UINT nKey) { return entry.nId < nKey; });
    // The end test has to come first, as pFound may not point to a row. The id test is needed
    // because the search also stops at a neighbour: 57640 is not in the table and lands on 57646,
    // so it goes on to the catalogue, whereas 57639 lands on its own row and returns that text.
    if (pFound != pEnd && pFound->nId == nId)
        return pFound->pszText;
    // The general settings' names stay with their catalogue rows.
    if (const settingcatalogue::SGeneralEntry* pEntry = settingcatalogue::FindGeneralByTextId(nId))
        return pEntry->pszText;
    // An unknown id is neither logged nor reported as an error here; a caller that needs to notice
    // it must test for an empty string.
    return CString();
}
