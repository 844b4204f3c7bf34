// The application's string table: every text the model and the server show or log by a numbered id.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

enum : UINT {
    IDS_APP_TITLE = 57344,                   // "Qel": the source of the server's own alarms
    IDS_SAVEERROR_NAME_IN_USE = 57646,
    IDS_SAVEERROR_DELETED = 57647,
    IDS_SAVEERROR_LOCKED = 57654,
    IDS_SAVEERROR_NO_EDIT_RIGHTS = 57655,
    IDS_SAVEERROR_UNKNOWN = 57656,
    IDS_SAVEERROR_NO_DELETE_RIGHTS = 57658,
    IDS_CANNOT_OPEN_DATABASE = 61217,        // "Cannot open database"
    IDS_UNKNOWN_ERROR_IN = 61218,            // "Unknown error in '%s'"
    IDS_GENERAL = 61230,                     // "General": marks the general pause alarm of a pause reason
    IDS_AGENT = 61267,                       // "Agent": the source of an interviewer alarm without agent
    IDS_YES = 61328,
    IDS_NO = 61329,
    IDS_UNKNOWN_ERROR = 61340,               // "Unknown error": a web farm's result code that is not known
    IDS_UNKNOWN = 61341,                     // "Unknown": a setting or a message sender
    IDS_APPOINTMENT_MADE_BY = 61352,         // agent name, call time, appointment time
    IDS_APPOINTMENT_MADE_BY_NO_TASK = 61353, // the same for a contact without task
    IDS_DATABASE_ERROR_IN = 61363,           // "Database error '%s' in %s"
    IDS_SURVEY_DATA_NOT_OPENED = 62506,      // survey name, survey id, the data store's error text
    IDS_MESSAGE_CHECK_LOG = 62581,           // "Check log file for errors !"
    IDS_SOCKET_BLOCKED = 62611,              // "%s socket on port %ld is blocked. Please, reboot your computer!"
    IDS_LIST_STATEMENT_ERROR = 62621,        // operation, error source, error description
    IDS_MESSAGE_SERVER_SENDER = 62623,       // the display name of sender -2
    IDS_NO_RIGHTS_TO_EDIT = 62755,           // "You do not have the rights to edit: ", then names
    IDS_DEFAULT = 62809,                     // "Default": the name of a kind's default object
    IDS_MAIL_INVITATION = 62895,             // the display name of a list's invitation mail
    IDS_TESTMAIL_SENT = 62925,               // mail name, address
    IDS_TESTMAIL_FAILED = 62926,             // mail name, address, remark
    IDS_TESTMAIL_SENT_REMARK = 62928,        // mail name, address, remark
    IDS_ALARM_WEBLIVE = 62933,               // "WebLive": the source of web-interviewing alarms
    IDS_ALARM_WEB_CONNECTIONS = 62934,
    IDS_MAIL_FILTER_UNCLOSED = 62936,        // a dynamic filter's '[' without ']': mail name
    IDS_MAIL_FILTER_UNKNOWN_FIELDS = 62937,  // mail name, the names that are no dynamic list fields
    IDS_ALARM_WEB_VERSION = 62940,
    IDS_MAIL_REMINDER = 62952,               // the display name of reminder mail %ld
    IDS_ALARM_WEB_INSTANCES = 62953,
    IDS_ALARM_WEB_UPDATE_CONTENT = 63008,
    IDS_ALARM_WEB_SURVEY_SOURCE = 63009,     // "WebLive - Survey: %s"
    IDS_ALARM_WEB_UPDATE_RESOURCES = 63017,
    IDS_ERROR_IN_FUNCTION = 63053,           // "Error '%s' [in function %s]": an exception's text, the function
    IDS_CAPI_SURVEY_NOT_DESCRIBED = 63077,   // survey name: left out of a face-to-face client's survey list
    IDS_REPORT_FILE_OPEN_ERROR = 63150,     // "Unable to open report file '%s': %s"
    IDS_BUILTIN_USER_NAME = 63184,           // "QEL/Administrator": the user -3 as which the server acts
    IDS_SURVEY_EXPORTED = 63189,             // record count
    IDS_SURVEY_EXPORT_FAILED = 63190,        // result code, error text
    IDS_WEB_DESERIALIZATION_FAILED = 63192,  // the web farm's result codes 1 to 15, see CWebConnection::GetErrorText
    IDS_WEB_SURVEY_ID_IN_USE = 63193,
    IDS_WEB_QEX_SAVE_ERROR = 63194,
    IDS_WEB_DATABASE_ERROR = 63195,
    IDS_WEB_UNKNOWN_ERROR_IN = 63196,
    IDS_WEB_LOCKING_FAILED = 63197,
    IDS_WEB_CHECKSUM_INCORRECT = 63198,
    IDS_WEB_INVALID_CHARACTER = 63199,
    IDS_WEB_INVALID_CHARACTERS = 63200,
    IDS_WEB_EXTERNAL_NAME_IN_USE = 63201,
    IDS_WEB_INTERNAL_NAME_IN_USE = 63202,
    IDS_WEB_NO_EMPTY_POSITION = 63203,
    IDS_WEB_NO_DIRECTORY = 63204,
    IDS_WEB_SURVEY_NOT_FOUND = 63205,
    IDS_WEB_QUESTIONNAIRE_OPEN_ERROR = 63206,
    IDS_WEB_PUBLISH_FAILED = 63207,          // the failed answers to a window's requests, with the error text
    IDS_WEB_CHANGE_ID_FAILED = 63208,
    IDS_WEB_REMOVE_FAILED = 63209,
    IDS_WEB_SET_ONLINE_FAILED = 63210,       // "Online" or "Offline", then the error text
    IDS_WEB_ONLINE = 63211,
    IDS_WEB_OFFLINE = 63212,
    IDS_WEB_CONNECTION_NOT_FOUND = 63214,
    IDS_WEB_ADDED_BY = 63215,                // the description of a survey published without one
    IDS_SAVEERROR_LIST_RUNNING = 63220,
    IDS_ALREADY_RUNNING = 63222,             // "QEL is already running on this computer"
    IDS_SURVEY_IMPORTED = 63223,             // record count
    IDS_SURVEY_IMPORT_FAILED = 63224,        // result code, error text
    IDS_SURVEY_SYNCHRONISE_FAILED = 63229,
    IDS_SAVEERROR_DATABASE = 63275,
    IDS_SAVEERROR_RELOAD_BLOCKED = 63276,
    IDS_UPDATE_TASK_FROM_EDIT = 63300,       // task name
    IDS_WEB_NO_INTERVIEW_TABLE = 63339,
    IDS_MESSAGE_FROM = 63372,                // "Message from %s:"
    IDS_MESSAGE_ORIGINAL = 63374,            // the quoted original under a reply or forward
    IDS_SPACE = 63387,                       // "space": a blank among the invalid characters of a name
    IDS_MESSAGE_HIDDEN_RECIPIENTS = 63747,   // count of recipients the reader may not see
    IDS_ALARM_MEMORY = 63759,
    IDS_LIST_DATABASE_ERROR = 63822,         // operation, list name, list id, error text
    IDS_INVALID_TIME = 63866,
    IDS_MESSAGE_UNKNOWN_RECIPIENTS = 63904,  // count of recipients that no longer exist
    IDS_STAT_OPEN_FAILED = 63918,            // "Error accessing database in %s : %s": operation, the open's error text
    IDS_PROJECT_FIELD_NOT_FOUND = 63920,     // "Imported field '%s' was not found in project '%s'"
    IDS_UPDATE_NO_EXTERNAL_ID = 63934,       // a list's data update: the list has no external unique-id field
    IDS_UPDATE_NO_FIELDS = 63935,            // no field to rewrite was given
    IDS_UPDATE_EXTERNAL_ID_FIELD = 63936,    // the fields to rewrite include the external unique-id field
    IDS_UPDATE_NO_SOURCE = 63937,            // the source, the list database or the source's fields cannot be had
    IDS_VALUE_BETWEEN = 63998,
    IDS_RESET_TO_DEFAULT = 63999,
    IDS_GENERAL_SETTINGS = 64000,
    IDS_SCRIPT_ERROR_AT_LINE = 64226,        // "Callback Script - VBScript Error: %s, Line: %ld"
    IDS_SCRIPT_UNKNOWN_FIELDS = 64232,       // placeholders that name no field
    IDS_CALL_WRITE_FAILED = 64235,           // contact id, list id: the call history's write
    IDS_CONTACT_WRITE_FAILED = 64236,        // contact id, list id: the contact's write after a call
    IDS_LIST_SCRIPT_RUN_FAILED = 64237,      // a list's callback script failed on a contact
    IDS_LIST_SCRIPT_CHECK_FAILED = 64238,    // a list's callback script does not pass its check
    IDS_SCRIPT_ENGINE_ERROR = 64239,         // the script engine cannot be created
    IDS_SCRIPT_RUN_ERROR = 64240,            // a script error at a known position
    IDS_SCRIPT_RUN_ERROR_CODE = 64241,       // a script error without a position
    IDS_SCRIPT_VALUE_ERROR = 64242,          // a script variable's value does not convert to its type
    IDS_ALARM_DATABASE_TIME = 64404,
    IDS_ALARM_DATABASE_SLOW = 64405,
    IDS_SAVEERROR_LOCKED_BY = 64426,
    IDS_SAVEERROR_IN_USE = 64510,
    IDS_ALARM_UPDATE_LOOP = 64512,
    IDS_NO_OUTBOUND_GROUP = 64624,           // the interviewer's choice of no outbound group
    IDS_SAVEERROR_FILE_TOO_LARGE = 64641,
};

// The text of a string id: the table above, the alarm titles, the settings' choice labels and the
// general settings' names (as their catalogue rows hold them); empty for an unknown id.
CString LoadStringText(UINT nId);
