// The application's string table: every text the model and the server show or log by a numbered id.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

enum : UINT {
    IDS_SAVEERROR_NAME_IN_USE = 57646,
    IDS_SAVEERROR_DELETED = 57647,
    IDS_SAVEERROR_LOCKED = 57654,
    IDS_SAVEERROR_NO_EDIT_RIGHTS = 57655,
    IDS_SAVEERROR_UNKNOWN = 57656,
    IDS_SAVEERROR_NO_DELETE_RIGHTS = 57658,
    IDS_CANNOT_OPEN_DATABASE = 61217,        // "Cannot open database"
    IDS_UNKNOWN_ERROR_IN = 61218,            // "Unknown error in '%s'"
    IDS_YES = 61328,
    IDS_NO = 61329,
    IDS_UNKNOWN = 61341,                     // "Unknown": a setting or a message sender
    IDS_DATABASE_ERROR_IN = 61363,           // "Database error '%s' in %s"
    IDS_MESSAGE_CHECK_LOG = 62581,           // "Check log file for errors !"
    IDS_MESSAGE_SERVER_SENDER = 62623,       // the display name of sender -2
    IDS_SAVEERROR_LIST_RUNNING = 63220,
    IDS_SAVEERROR_DATABASE = 63275,
    IDS_SAVEERROR_RELOAD_BLOCKED = 63276,
    IDS_MESSAGE_FROM = 63372,                // "Message from %s:"
    IDS_MESSAGE_ORIGINAL = 63374,            // the quoted original under a reply or forward
    IDS_MESSAGE_HIDDEN_RECIPIENTS = 63747,   // count of recipients the reader may not see
    IDS_INVALID_TIME = 63866,
    IDS_MESSAGE_UNKNOWN_RECIPIENTS = 63904,  // count of recipients that no longer exist
    IDS_VALUE_BETWEEN = 63998,
    IDS_RESET_TO_DEFAULT = 63999,
    IDS_GENERAL_SETTINGS = 64000,
    IDS_SAVEERROR_LOCKED_BY = 64426,
    IDS_SAVEERROR_IN_USE = 64510,
    IDS_SAVEERROR_FILE_TOO_LARGE = 64641,
};

// The text of a string id: the table above, the settings' choice labels and the general settings'
// names (as their catalogue rows hold them); empty for an unknown id.
CString LoadStringText(UINT nId);
