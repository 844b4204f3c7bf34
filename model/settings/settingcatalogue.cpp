/*
 * Holds the constant tables that say what each setting id means and answers questions about them:
 * one row by id, one row by text id, or a whole table with its row count. There is one table per
 * setting kind; the general rows carry far more detail than the agent and Vocatra rows, which
 * share a smaller layout. Lookups by id all run through one binary search, so each table has to
 * stay sorted by id. Two further functions turn a general row into its name and its default date
 * or time. Callers receive pointers into static data, valid for the whole run.
 */
#include "model/settings/settingcatalogue.h"

#include "model/settings/settingids.h"

#include <algorithm>

#include "model/settings/settingbase.h"

namespace settingcatalogue {
namespace {

// Each row pairs the number kept as the setting's value with the text id of its label. The general
// row GS_LISTS_FIELDS_TO_ENCRYPT_BY_DEFAULT_FOR_NEW_LISTS points here and repeats the row count,
// 3, as a hand-written number. A row added or removed here therefore needs that count changed too,
// since a larger count would describe rows that do not exist. Its upper limit of 2 has to follow
// as well when a new value lies above it. The default 0 is labelled by text 64646.
constexpr SChoice kChoices515[] = {{0, 64646}, {1, 64645}, {2, 64644}};
// The rows run from 2 down to 0, so a row's position is not its value: position 0 holds 2 and
// position 2 holds 0. Code that has a value must search for it and not use it as an index. The
// default 2 of GS_AUTO_UPDATER_CATI_UPDATE_STYLE is the first row here. Moving rows changes only
// the order of the choices, whereas changing a value number changes what an already stored setting
// means.
constexpr SChoice kChoices702[] = {{2, 64381}, {1, 64382}, {0, 64383}};
// Holds the same three pairs as the table above but belongs to
// GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_STYLE, so a change made here does not reach the CATI or
// Supervisor style. That setting's row gives the limits -1 to 2, while the choices are 0 to 2:
// limits and choices are separate data in a row, and neither is worked out from the other.
constexpr SChoice kChoices712[] = {{2, 64381}, {1, 64382}, {0, 64383}};
// Used by GS_AUTO_UPDATER_SUPERVISOR_UPDATE_STYLE. The text ids 64381 to 64383 are shared by the
// three update-style tables, so rewording one of those texts changes the label for all three
// settings, while changing a row here changes this setting alone.
constexpr SChoice kChoices732[] = {{2, 64381}, {1, 64382}, {0, 64383}};
// These rows run upwards, so position and value happen to agree, but the tables that run downwards
// show that no caller may count on it. GS_QEL_AUTO_UPDATE_UPDATE_MODE uses this table with default
// 1, which is the middle row and text 64379.
constexpr SChoice kChoices782[] = {{0, 64378}, {1, 64379}, {2, 64380}};
// Serves GS_CATI_SOFTPHONE_TRACE_ENABLE_MODE. The order is downwards as in the update styles, but
// the default here is 0, so the default choice is the last row, text 64589, and not the first.
// Nothing in the table marks the default; it stands only in the setting's own row.
constexpr SChoice kChoices807[] = {{2, 64587}, {1, 64588}, {0, 64589}};

// The general catalogue. Settings 653 and 784 are deployment values; their defaults are placeholders.
constexpr SGeneralEntry kGeneral[] = {
    {GS_DEFAULT_RESTRICTION_ID, 64001, u"Default restriction ID", 0, 2, -1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {GS_MAXIMUM_NR_OF_RESULTS_IN_FIND_EDIT_CONTACT, 64002, u"1~Maximum nr of results in find/edit contact", 0, 2, 1000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_PROJECT_KRX_MACHINE, 64003, u"Project|KRX machine", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_PROJECT_KRX_PATH, 64004, u"Project|KRX path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_PROJECT_KRX_CREATION_DATE, 64005, u"Project|KRX creation date", 0, 4, -1, 0, 0, nullptr, 0, nullptr, 0},
    {GS_SETTINGS_IMPORTED_FROM_REGISTRY, 64006, u"Settings imported from registry", 0, 1, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_QEL_ID, 64007, u"20~QEL ID", 0, 2, 1, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_KEEP_AGENT_UNENCRYPTED_PASSWORDS, 64008, u"Keep agent unencrypted passwords", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_TIME_BETWEEN_ALARM_CHECKS, 64010, u"4~Time between alarm checks", 0, 2, 2, 0, 60, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_NEW_OBJECT_DEPTH, 64011, u"3~New object depth", 0, 2, 5, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_HOLD_AUTOMATIC_DIAL_DURATION, 64012, u"8~Hold automatic dial duration (ms)", 0, 2, 3000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SLA_REFRESH_RATE, 64013, u"7~SLA refresh rate (ms)", 0, 2, 60000, 1000, 10000000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ALLOW_LISTEN_IN_PARTICIPATION, 64014, u"5~Allow listen-in participation", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LOG_FILE_PATH, 64015, u"Log file path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_NR_OF_DAYS_TO_KEEP_SOCKET_LOG_FILES, 64016, u"9~Nr of days to keep socket log files", 0, 2, 10, 0, 32768, nullptr, F_VISIBLE, nullptr, 0},
    {GS_NEXT_CALL_ID, 64150, u"Next Call ID", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE, 64301, u"12~Minimum time between alarms when writing error to log file (min)", 0, 2, 5, 0, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_MAXIMUM_NR_OF_RESULTS_IN_FIND_CALL, 64324, u"2~Maximum nr of results in find call", 0, 2, 1000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_PREFIX_FOR_LINKED_SERVERS, 64372, u"17~Prefix for linked servers", 0, 3, 0, 0, 0, u"QEL", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_NON_CRITICAL_LOCK_TIME_OUT, 64017, u"13~Non-critical lock time-out (ms)", 0, 2, 15000, 0, 240000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CRITICAL_LOCK_TIME_OUT, 64018, u"14~Critical lock time-out (ms)", 0, 2, 60000, 0, 240000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_UNRESPONSIVE_TIME_OUT, 64019, u"15~Unresponsive time-out (ms)", 0, 2, 10000, 0, 240000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_PREDICTIVE_DIALLING_TIME_OUT, 64020, u"16~Predictive dialling time-out (s)", 0, 2, 60, 10, 240, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_LIST_THREAD_TIME_OUT, 64021, u"400~Lists|List thread time-out (ms)", 0, 2, 300000, 0, 7200000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_QELGUID, 0, u"QelGuid", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_NEXT_SESSION_ID, 0, u"Next Session Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {GS_NEXT_SUPERVISOR_SESSION_ID, 0, u"Next Supervisor Session Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {GS_NEXT_API_SESSION_ID, 0, u"Next API Session Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {GS_DEBUGGING_DEBUG_FILE_PATH, 64329, u"150~Debugging|Debug file path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_DEBUGGING_DEBUGGING_LEVEL, 64330, u"150~Debugging|Debugging level", 0, 2, 2, 0, 5, nullptr, F_VISIBLE, nullptr, 0},
    {GS_DEBUGGING_FLUSH_INTERVAL, 64331, u"150~Debugging|Flush interval (lines)", 0, 2, 10, 0, 1000, nullptr, F_VISIBLE, nullptr, 0},
    {GS_DEBUGGING_INTERVAL_TO_CREATE_NEW_FILE, 64332, u"150~Debugging|Interval to create new file (minutes)", 0, 2, 1440, 0, 1440, nullptr, F_VISIBLE, nullptr, 0},
    {GS_RECORDINGS_AGENT_CALL_RECORDING_PATH, 64349, u"350~Recordings|20~Agent call recording path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_DEBUGGING_NR_OF_DAYS_TO_KEEP_DEBUG_LOG_FILES, 64501, u"150~Debugging|Nr of days to keep debug log files", 0, 2, 10, 0, 32768, nullptr, F_VISIBLE, nullptr, 0},
    {GS_RECORDINGS_CALL_RECORDING_PATH, 64515, u"350~Recordings|10~Call recording path", 0, 3, 0, 0, 0, u"\\CallRecord\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_NEXT_OBJECT_GROUP_ID, 0, u"Next Object Group Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {GS_RECORDINGS_NR_OF_DAYS_TO_KEEP_RECORDING_0_KEEP_RECORDINGS, 64627, u"350~Recordings|30~Nr of days to keep recording (0 = keep recordings)", 0, 2, 0, -1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_GLOBAL_MAILING_CONNECTION_IDLE_TIME_OUT, 0, u"17~Global mailing connection idle time-out (s)", 0, 2, 300, 1, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_USE_8_BIT_COLOURS_FOR_SEE_IN, 64628, u"19~Use 8-bit colours for see-in", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_MONITORING_API_PORT, 64625, u"160~Monitoring API|1~Port", 0, 2, 9999, 0, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_MONITORING_API_ONLY_ACCESSIBLE_FROM_LOCALHOST, 64626, u"160~Monitoring API|2~Only accessible from localhost", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_MASTER_ENCRYPTION_KEY_LOCATION, 64635, u"Master encryption key location", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_WORKING_DIRECTORY, 64636, u"Working directory", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_17B_QUERY_TIMEOUT_FOR_MAIN_DATABASE, 0, u"17b~Query timeout for main database (s)", 0, 2, 15, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTOMATICALLY_COMPRESS_SOCKET_LOG_FILES, 64742, u"10~Automatically compress socket log files", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_DEBUGGING_AUTOMATICALLY_COMPRESS_DEBUG_FILES, 64743, u"150~Debugging|10~Automatically compress debug files", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VIRTUAL_FILE_SYSTEM_ROOT_PATH, 64022, u"200~Virtual File System|1~Root path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VIRTUAL_FILE_SYSTEM_DEFAULT_LIST_PATH, 64023, u"200~Virtual File System|Default list path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VIRTUAL_FILE_SYSTEM_DEFAULT_TASK_PATH, 64024, u"200~Virtual File System|Default task path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ENVIRONMENT_CHECK_VXWATCH, 64025, u"100~Environment|Check VxWatch", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ENVIRONMENT_ENABLE_INBOUND, 64026, u"100~Environment|Enable inbound", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ENVIRONMENT_ENABLE_OUTBOUND, 64027, u"100~Environment|Enable outbound", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ENVIRONMENT_ENABLE_CAPI, 64028, u"100~Environment|Enable capi", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ENVIRONMENT_ENABLE_CODING, 64029, u"100~Environment|Enable coding", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VOCATRA_CONNECT_TO_VOCATRA, 64030, u"300~Vocatra|1~Connect to Vocatra", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ENVIRONMENT_ENABLE_WEB, 64387, u"100~Environment|Enable web", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VOCATRA_REMOTE_HOST, 64035, u"300~Vocatra|2~Remote host", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_VOCATRA_REMOTE_PORT_NUMBER, 64036, u"300~Vocatra|3~Remote port number", 0, 2, 902, 1, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_VOCATRA_INPUT_TRACE_PATH, 64037, u"300~Vocatra|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_VOCATRA_OUTPUT_TRACE_PATH, 64038, u"300~Vocatra|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_VOCATRA_MESSAGE_DELAY, 64039, u"300~Vocatra|4~Message delay (s)", 0, 2, 3, 0, 60, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VOCATRA_AGENTS_SHOULD_CONFIRM_NUMBER_PREVIEW_DIALLING, 64446, u"300~Vocatra|5~Agents should confirm number (Preview Dialling)", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VOCATRA_FILE_SOCKET_RECORDINGS_EXCHANGE_START_TIME_HH_MM, 64513, u"300~Vocatra|6~File socket|1~Recordings exchange start time (HH:MM)", 0, 9, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_VOCATRA_FILE_SOCKET_RECORDINGS_EXCHANGE_END_TIME_HH_MM, 64514, u"300~Vocatra|6~File socket|2~Recordings exchange end time (HH:MM)", 0, 9, 86399, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_1_PORT_NUMBER, 64040, u"805~Supervisor|Socket 1|1~Port number", 0, 2, 903, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_2_PORT_NUMBER, 64041, u"805~Supervisor|Socket 2|1~Port number", 0, 2, 1903, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_1_DATA_PORT_NUMBER, 64042, u"805~Supervisor|Socket 1|2~Data port number", 0, 2, 922, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_2_DATA_PORT_NUMBER, 64043, u"805~Supervisor|Socket 2|2~Data port number", 0, 2, 1922, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_SUPERVISOR_INPUT_TRACE_PATH, 64044, u"805~Supervisor|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_SUPERVISOR_OUTPUT_TRACE_PATH, 64045, u"805~Supervisor|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_1_REQUIRE_PASSWORD, 64162, u"805~Supervisor|Socket 1|4~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_TIME_BETWEEN_SURVEY_UPDATES, 64047, u"805~Supervisor|3~Time between survey updates (s)", 0, 2, 2, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_TIME_BETWEEN_LIST_UPDATES, 64048, u"805~Supervisor|2~Time between list updates (s)", 0, 2, 2, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_TIME_BETWEEN_AGENT_UPDATES, 64049, u"805~Supervisor|1~Time between agent updates (s)", 0, 2, 2, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_NR_OF_ALARMS_RECORDINGS_TO_SEND_IN_BATCH, 64050, u"805~Supervisor|4~Nr of alarms/recordings to send in batch", 0, 2, 100, 10, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_1_ENCRYPTION, 64163, u"805~Supervisor|Socket 1|5~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_1_COMPRESSION, 64164, u"805~Supervisor|Socket 1|6~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_2_REQUIRE_PASSWORD, 64165, u"805~Supervisor|Socket 2|4~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_2_ENCRYPTION, 64166, u"805~Supervisor|Socket 2|5~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_2_COMPRESSION, 64167, u"805~Supervisor|Socket 2|6~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_1_SELECT_AGENT_FROM_LIST, 64296, u"805~Supervisor|Socket 1|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_2_SELECT_AGENT_FROM_LIST, 64297, u"805~Supervisor|Socket 2|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_1_QELAPI_URL, 64630, u"805~Supervisor|Socket %ld|7~QelAPI URL", 1, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SUPERVISOR_SOCKET_2_QELAPI_URL, 64630, u"805~Supervisor|Socket %ld|7~QelAPI URL", 2, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_1_PORT_NUMBER, 64051, u"803~CATI|Socket 1|1~Port number", 0, 2, 901, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_CATI_SOCKET_2_PORT_NUMBER, 64052, u"803~CATI|Socket 2|1~Port number", 0, 2, 1901, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_CATI_INPUT_TRACE_PATH, 64053, u"803~CATI|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_CATI_OUTPUT_TRACE_PATH, 64054, u"803~CATI|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_CATI_SOCKET_1_REQUIRE_PASSWORD, 64168, u"803~CATI|Socket 1|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_QUEUE_UPDATE_DELAY, 64056, u"803~CATI|1~Queue update delay (ms)", 0, 2, 15000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_1_ENCRYPTION, 64169, u"803~CATI|Socket 1|4~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_1_COMPRESSION, 64170, u"803~CATI|Socket 1|5~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_2_REQUIRE_PASSWORD, 64171, u"803~CATI|Socket 2|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_2_ENCRYPTION, 64172, u"803~CATI|Socket 2|4~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CAPI_SOCKET_1_PORT_NUMBER, 64057, u"801~CAPI|Socket 1|1~Port number", 0, 2, 940, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_CAPI_SOCKET_2_PORT_NUMBER, 64058, u"801~CAPI|Socket 2|1~Port number", 0, 2, 1940, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_CAPI_INPUT_TRACE_PATH, 64059, u"801~CAPI|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_CAPI_OUTPUT_TRACE_PATH, 64060, u"801~CAPI|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_CAPI_SOCKET_1_REQUIRE_PASSWORD, 64174, u"801~CAPI|Socket 1|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CAPI_SOCKET_1_ENCRYPTION, 64175, u"801~CAPI|Socket 1|3~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CAPI_SOCKET_1_COMPRESSION, 64176, u"801~CAPI|Socket 1|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CAPI_SOCKET_2_REQUIRE_PASSWORD, 64177, u"801~CAPI|Socket 2|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CAPI_SOCKET_2_ENCRYPTION, 64178, u"801~CAPI|Socket 2|3~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CAPI_SOCKET_2_COMPRESSION, 64179, u"801~CAPI|Socket 2|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_WEB_SOCKET_1_PORT_NUMBER, 64063, u"806~Web|Socket 1|1~Port number", 0, 2, 910, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_WEB_SOCKET_2_PORT_NUMBER, 64064, u"806~Web|Socket 2|1~Port number", 0, 2, 1910, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_WEB_INPUT_TRACE_PATH, 64065, u"806~Web|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_WEB_OUTPUT_TRACE_PATH, 64066, u"806~Web|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_WEB_INTERVIEW_TIME_OUT, 64067, u"806~Web|2~Interview time-out (s)", 0, 2, 60, 10, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_WEB_TRY_TO_KEEP_TEVRAEXT_RUNNING_AUTOMATICALLY, 64068, u"806~Web|1~Try to keep TevraExt running automatically", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_WEB_TIME_BETWEEN_QUOTA_TO_DO_UPDATES, 64151, u"806~Web|3~Time between \"quota to do\" updates (s)", 0, 2, 60, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_WEB_SOCKET_1_ENCRYPTION, 64180, u"806~Web|Socket 1|2~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_WEB_SOCKET_1_COMPRESSION, 64181, u"806~Web|Socket 1|3~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_WEB_SOCKET_2_ENCRYPTION, 64182, u"806~Web|Socket 2|2~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_API_SOCKET_1_PORT_NUMBER, 64069, u"801~API|Socket 1|1~Port number", 0, 2, 980, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_API_SOCKET_2_PORT_NUMBER, 64070, u"801~API|Socket 2|1~Port number", 0, 2, 1980, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_API_INPUT_TRACE_PATH, 64071, u"801~API|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_API_OUTPUT_TRACE_PATH, 64072, u"801~API|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_API_SOCKET_1_REQUIRE_PASSWORD, 64184, u"801~API|Socket 1|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_API_SOCKET_1_ENCRYPTION, 64185, u"801~API|Socket 1|3~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_API_SOCKET_1_COMPRESSION, 64186, u"801~API|Socket 1|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_API_SOCKET_2_REQUIRE_PASSWORD, 64187, u"801~API|Socket 2|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_API_SOCKET_2_ENCRYPTION, 64188, u"801~API|Socket 2|3~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_REPORTING_SERVICE_SOCKET_1_PORT_NUMBER, 64154, u"804~Reporting Service|Socket 1|Port number", 0, 2, 970, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_REPORTING_SERVICE_SOCKET_2_PORT_NUMBER, 64157, u"804~Reporting Service|Socket 2|Port number", 0, 2, 1970, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_REPORTING_SERVICE_INPUT_TRACE_PATH, 64160, u"804~Reporting Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_REPORTING_SERVICE_OUTPUT_TRACE_PATH, 64161, u"804~Reporting Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_REPORTING_SERVICE_SOCKET_1_ENCRYPTION, 64155, u"804~Reporting Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_REPORTING_SERVICE_SOCKET_1_COMPRESSION, 64156, u"804~Reporting Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_REPORTING_SERVICE_SOCKET_2_ENCRYPTION, 64158, u"804~Reporting Service|Socket 2|Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_REPORTING_SERVICE_SOCKET_2_COMPRESSION, 64159, u"804~Reporting Service|Socket 2|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_TSP_PORT, 64153, u"807~TSP|Port", 0, 2, 957, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_EXPORT_SERVICE_SOCKET_1_PORT_NUMBER, 64488, u"809~Export Service|Socket 1|Port number", 0, 2, 960, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_EXPORT_SERVICE_SOCKET_2_PORT_NUMBER, 64491, u"809~Export Service|Socket 2|Port number", 0, 2, 1960, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_EXPORT_SERVICE_INPUT_TRACE_PATH, 64494, u"809~Export Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_EXPORT_SERVICE_OUTPUT_TRACE_PATH, 64495, u"809~Export Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_EXPORT_SERVICE_SOCKET_1_ENCRYPTION, 64489, u"809~Export Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_EXPORT_SERVICE_SOCKET_1_COMPRESSION, 64490, u"809~Export Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_EXPORT_SERVICE_SOCKET_2_ENCRYPTION, 64492, u"809~Export Service|Socket 2|Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_EXPORT_SERVICE_SOCKET_2_COMPRESSION, 64493, u"809~Export Service|Socket 2|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_1_PORT_NUMBER, 64516, u"810~Recording Management Service|Socket 1|Port number", 0, 2, 965, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_2_PORT_NUMBER, 64519, u"810~Recording Management Service|Socket 2|Port number", 0, 2, 1965, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART | F_DELETED, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_INPUT_TRACE_PATH, 64522, u"810~Recording Management Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_OUTPUT_TRACE_PATH, 64523, u"810~Recording Management Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_1_ENCRYPTION, 64517, u"810~Recording Management Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_1_COMPRESSION, 64518, u"810~Recording Management Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_2_ENCRYPTION, 64520, u"810~Recording Management Service|Socket 2|Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART | F_DELETED, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_2_COMPRESSION, 64521, u"810~Recording Management Service|Socket 2|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART | F_DELETED, nullptr, 0},
    {GS_RECORDING_MANAGEMENT_SERVICE_STARING_HOUR_UTC_FOR_AUTOMATIC_DELETION_OF_RECORDINGS_0_23, 64631, u"810~Recording Management Service|Staring hour (UTC) for automatic deletion of recordings (0-23)", 0, 2, 1, 0, 23, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SPEECHPROCESSINGAPI_INPUT_TRACE_PATH, 64527, u"811~SpeechProcessingAPI|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_SPEECHPROCESSINGAPI_OUTPUT_TRACE_PATH, 64528, u"811~SpeechProcessingAPI|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_SPEECHPROCESSINGAPI_ADDRESS, 64526, u"811~SpeechProcessingAPI|Address", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AGENT_MONITORING_SERVICE_SOCKET_1_PORT_NUMBER, 64429, u"808~Agent Monitoring Service|Socket 1|Port number", 0, 2, 990, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_AGENT_MONITORING_SERVICE_INPUT_TRACE_PATH, 64432, u"808~Agent Monitoring Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_AGENT_MONITORING_SERVICE_OUTPUT_TRACE_PATH, 64433, u"808~Agent Monitoring Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_AGENT_MONITORING_SERVICE_SOCKET_1_ENCRYPTION, 64430, u"808~Agent Monitoring Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AGENT_MONITORING_SERVICE_SOCKET_1_COMPRESSION, 64431, u"808~Agent Monitoring Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_AGENT_STATS, 64079, u"700~Statistics|Save agent stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_CALL_STATS, 64080, u"700~Statistics|Save call stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_NUMBER_STATS, 64081, u"700~Statistics|Save number stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_INBOUND_STATS, 64082, u"700~Statistics|Save inbound stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_LOCATION_STATS, 64083, u"700~Statistics|Save location stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_OUTBOUND_STATS, 64084, u"700~Statistics|Save outbound stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_PROJECT_STATS, 64085, u"700~Statistics|Save project stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_ROUTE_STATS, 64086, u"700~Statistics|Save route stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_AGENT_SESSION_STATS, 64087, u"700~Statistics|Save agent session stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_SUPERVISOR_SESSION_STATS, 64088, u"700~Statistics|Save supervisor session stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_TRANSFER_STATS, 64089, u"700~Statistics|Save transfer stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_WEB_INTERVIEW_STATS, 64090, u"700~Statistics|Save web interview stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_WEB_INTERVIEW_SESSION_STATS, 64091, u"700~Statistics|Save web interview session stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_WEB_INTERVIEW_EVENT_STATS_START_END, 64092, u"700~Statistics|Save web interview event stats (start, end)", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_PAUSE_STATS, 64093, u"700~Statistics|Save pause stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_KEY_IN_STATS, 64094, u"700~Statistics|Save key-in stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_MESSAGES_STATS, 64095, u"700~Statistics|Save messages stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_GROUP_MEMBERSHIP_STATS, 64300, u"700~Statistics|Save group membership stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_PREDICTIVE_STATS, 64411, u"701~Statistics|Save predictive stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_IMPORT_DUPLICATE_STATISTICS, 64599, u"702~Statistics|Import duplicate statistics", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_SAVE_WEB_INTERVIEW_EVENT_STATS_ALL, 64098, u"700~Statistics|Save web interview event stats (all)", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_INTERVAL_BETWEEN_SESSION_SAVES, 64096, u"700~Statistics|2~Interval between session saves (s)", 0, 2, 30, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_CREATE_NEW_SESSION_WHEN_CHANGING_OUTBOUND_TASK, 64097, u"700~Statistics|3~Create new session when changing outbound task", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_STATISTICS_CONNECTION_TIMEOUT, 0, u"700~Statistics|2~Connection timeout (s)", 0, 2, 60, 0, 3600, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_STATISTICS_COMMAND_TIMEOUT, 0, u"700~Statistics|2~Command timeout (s)", 0, 2, 30, 0, 3600, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_MAXIMUM_AGE_OF_RESULTS_IN_FIND_CALL, 0, u"1~Maximum age of results in find call (days)", 0, 2, 100, 1, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_RESOURCE_CACHE_SIZE_NR_OF_ITEMS, 64101, u"500~Tasks|4~Resource cache size (nr of items)", 0, 2, 10, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_STORE_EXPORTED_DATA_COMPRESSED_ON_DISK, 64102, u"500~Tasks|2~Store exported data compressed on disk", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_COMPRESSION_LEVEL_OF_BACKUP_FILES, 64103, u"500~Tasks|3~Compression level of backup files", 0, 2, 3, 0, 10, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_ROOT_WORKING_DIRECTORY, 64152, u"500~Tasks|1~Root working directory", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_UPDATE_TASK_TIMEOUT, 64367, u"500~Tasks|5~Update task timeout (s)", 0, 2, 120, 30, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_EXPORT_QUOTA_DATA, 64384, u"500~Tasks|10~Surveys|5~Export quota data", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_CONNECTION_TIMEOUT_FOR_ACCESS_CONNECTIONS, 64445, u"500~Tasks|10~Surveys|3~Connection timeout for access connections (sec)", 0, 2, 30, 0, 3600, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_TASKS_SURVEYS_AUTOMATICALLY_IMPORT_DAT_FILES_IN_THE_SURVEY_DIRECTORY_WHEN_LOADING_RELOADING_THE_SURVEY, 0, u"500~Tasks|10~Surveys|3~Automatically import dat-files in the survey directory when loading/reloading the survey", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_QUOTA_LOCK_TIMEOUT, 64505, u"500~Tasks|10~Surveys|6~Quota lock timeout (s)", 0, 2, 300, 30, 18000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_QUOTA_LOCK_REQUEST_TIMEOUT, 64506, u"500~Tasks|10~Surveys|7~Quota lock request timeout (s)", 0, 2, 30, 5, 1800, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_MAINTAIN_QES_FILE_IN_WORKING_DIRECTORY, 0, u"500~Tasks|10~Surveys|Maintain qes file in working directory", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT, 64600, u"500~Tasks|10~Surveys|7~Survey thread time-out (ms)", 0, 2, 300000, 0, 7200000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_LARGE_QUERY_TIME_OUT, 0, u"500~Tasks|10~Surveys|10~Large query time-out (s)", 0, 2, 30, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_EXTERNAL_QES_ACTION_TIME_OUT, 0, u"500~Tasks|10~Surveys|10~External QES action time-out (s)", 0, 2, 3600, 1, 86400, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_AUTOMATICALLY_RECALCULATE_QUOTA_CATEGORIES_IF_AN_INVALID_QUOTA_CATEGORY_IS_ENCOUNTERED, 0, u"500~Tasks|10~Surveys|11~Automatically recalculate quota categories if an invalid quota category is encountered", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_TASKS_SURVEYS_DELAY_SAVING_QUOTA_RUNNING_COUNTS, 64750, u"500~Tasks|10~Surveys|8~Delay saving quota running counts (s)", 0, 2, 300, 5, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_ENABLE_SPEEDERS_AND_STRAIGHTLINERS, 0, u"Enable speeders and straightliners", 0, 1, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_LISTS_UPDATE_STATUS_DELAY, 64105, u"400~Lists|Update status delay (ms)", 0, 2, 30000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_LST_FILE_PATH, 64107, u"400~Lists|LST file path", 0, 3, 0, 0, 0, u"[Temp]\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_WRITE_CALL_HISTORY_TO_APPOINTMENT_MESSAGE, 64108, u"400~Lists|Write call history to appointment message", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_RUNNING_LISTS, 64109, u"400~Lists|Running lists", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {GS_LISTS_RESTART_LISTS_AT_STARTUP, 64110, u"400~Lists|Restart lists at startup", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_WRITE_APPOINTMENT_HISTORY_TO_APPOINTMENT_MESSAGE, 64326, u"400~Lists|Write appointment history to appointment message", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_IGNORE_BOUNCED_MAILS_WITH_INVALID_DSN_DELIVERY_STATUS_NOTIFICATION, 64616, u"400~Lists|Ignore bounced mails with invalid DSN (delivery status notification)", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_ZZZ_TIME_OUTS_QUERY_TIME_OUT, 64486, u"400~Lists|ZZZ~Time-outs|Query time-out (s)", 0, 2, 30, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_ZZZ_TIME_OUTS_LARGE_QUERY_TIME_OUT, 64487, u"400~Lists|ZZZ~Time-outs|Large query time-out (s)", 0, 2, 900, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_ZZZ_TIME_OUTS_EXTERNAL_CONNECTION_TIME_OUT, 64485, u"400~Lists|ZZZ~Time-outs|External connection time-out (s)", 0, 2, 15, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_USE_EXTERNAL_PROCESS_FOR_LST_FILE_MANAGEMENT, 64747, u"400~Lists|Use external process for LST file management", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_GET_CONTACT_TIME_OUT, 64748, u"400~Lists|Get contact time-out (ms)", 0, 2, 60000, 1000, 7200000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_DSN_DELIVERY_STATUS_NOTIFICATION_RESULTS_TREATED_AS_A_HARD_BOUNCE, 64617, u"400~Lists|DSN (delivery status notification) results treated as a hard bounce", 0, 3, 0, 0, 0, u"5.1;5.2.1;5.3.3;5.3.4;5.5;5.6;5.7", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_FIELDS_TO_ENCRYPT_BY_DEFAULT_FOR_NEW_LISTS, 64643, u"400~Lists|Fields to encrypt by default (for new lists)", 0, 6, 0, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices515, 3},
    {GS_LISTS_DISABLE_ALL_SCHEDULES_WHEN_DUPLICATING_A_LIST, 64749, u"400~Lists|Disable all schedules when duplicating a list", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_LISTS_ROOT_PATH_FOR_LIST_MAILING_LOG_FILES, 64111, u"400~Lists|Root path for list mailing log files", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SMTP_ADDRESS, 64112, u"SMTP|Address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_PORT, 64113, u"SMTP|Port", 0, 2, 25, 1, 65535, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_USERNAME, 64114, u"SMTP|Username", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_PASSWORD, 64115, u"SMTP|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET, nullptr, 0},
    {GS_SMTP_SSL, 64116, u"SMTP|SSL", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_MAX_NR_OF_CONCURRENT_CONNECTIONS, 64117, u"SMTP|Max nr of concurrent connections", 0, 2, 1, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_MAILS_PER_GROUP, 64118, u"SMTP|Mails per group", 0, 2, 100, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_GROUP_INTERVAL, 64119, u"SMTP|Group interval", 0, 2, 10, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_FROM_ADDRESS, 64120, u"SMTP|From address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_REPLY_TO_ADDRESS, 64121, u"SMTP|Reply-to address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_INCLUDE_PLAIN_TEXT_ALTERNATIVE, 64122, u"SMTP|Include plain-text alternative", 0, 1, 1, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_ADD_MESSAGE_AS_ATTACHMENT, 64123, u"SMTP|Add message as attachment", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_CC_ADDRESS_ES, 64148, u"SMTP|CC address(es)", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_BCC_ADDRESS_ES, 64149, u"SMTP|BCC address(es)", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_SEND_MAILS_USING_QUOTED_PRINTABLE_ENCODING, 64629, u"18~Send mails using quoted-printable encoding", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SMTP_PASSWORD_ENCRYPTED, 64115, u"SMTP|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET | F_ENCRYPTED_SUFFIX, nullptr, 0},
    {GS_SMTP_UNSUBSCRIBE_LIST_ID, 0, u"SMTP|Unsubscribe list ID", 0, 2, 0, 0, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {GS_SMTP_UNSUBSCRIBE_TEMPLATE, 0, u"SMTP|Unsubscribe template", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_INTERVAL, 64124, u"POP3|Interval", 0, 2, 10, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_CHECK_FOR_BOUNCED_EMAILS, 64125, u"POP3|Check for bounced emails", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_RETURN_PATH_PREFIX, 64126, u"POP3|Return-path prefix", 0, 3, 0, 0, 0, u"qx", F_CLIENT, nullptr, 0},
    {GS_POP3_RETURN_PATH_SUFFIX, 64127, u"POP3|Return-path suffix", 0, 3, 0, 0, 0, u"example.com", F_CLIENT, nullptr, 0},
    {GS_POP3_DELETE_UNREAD_MAIL_TRESHOLD, 64128, u"POP3|Delete unread mail treshold (s)", 0, 2, -1, -1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_ADDRESS, 64129, u"POP3|Address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_PORT, 64130, u"POP3|Port", 0, 2, 110, 1, 65535, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_USERNAME, 64131, u"POP3|Username", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_PASSWORD, 64132, u"POP3|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET, nullptr, 0},
    {GS_POP3_SSL, 64133, u"POP3|SSL", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_POP3_PASSWORD_ENCRYPTED, 64132, u"POP3|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET | F_ENCRYPTED_SUFFIX, nullptr, 0},
    {GS_POP3_BOUNCE_RETRY_DELAYS, 64622, u"POP3|Bounce retry delays", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_CATI_UPDATE_ARGUMENTS, 64135, u"910~Auto-Updater|803~CATI|Update arguments", 0, 3, 0, 0, 0, u"/SP- /silent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_CATI_UPDATE_STYLE, 64136, u"910~Auto-Updater|803~CATI|Update style", 0, 6, 2, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices702, 3},
    {GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_ARGUMENTS, 64138, u"910~Auto-Updater|TevraFexa|Update arguments", 0, 3, 0, 0, 0, u"/SP- /silent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_TEVRAFEXA_UPDATE_STYLE, 64139, u"910~Auto-Updater|TevraFexa|Update style", 0, 6, 2, -1, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices712, 3},
    {GS_AUTO_UPDATER_FEXAFORCE_PATH_TO_UPDATE_FILE, 64140, u"910~Auto-Updater|FexaForCE|Path to update file", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_SUPERVISOR_UPDATE_ARGUMENTS, 64142, u"910~Auto-Updater|805~Supervisor|Update arguments", 0, 3, 0, 0, 0, u"/SP- /silent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_SUPERVISOR_UPDATE_STYLE, 64143, u"910~Auto-Updater|805~Supervisor|Update style", 0, 6, 2, -1, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices732, 3},
    {GS_AUTO_UPDATER_REPORTINGSERVICE_UPDATE_ARGUMENTS, 64145, u"910~Auto-Updater|ReportingService|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_WEBLIVE_UPDATE_ARGUMENTS, 64134, u"910~Auto-Updater|806~WebLive|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_QEL_AUTO_UPDATE_UPDATE_ARGUMENTS, 64374, u"909~Qel Auto-Update|5~Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_QEL_AUTO_UPDATE_UPDATE_MODE, 64376, u"909~Qel Auto-Update|3~Update mode", 0, 6, 1, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices782, 3},
    {GS_QEL_AUTO_UPDATE_HOUR_TO_CHECK_FOR_UPDATES_0_23, 64375, u"909~Qel Auto-Update|4~Hour to check for updates (0-23)", 0, 2, 1, 0, 23, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_QEL_AUTO_UPDATE_SOURCE_URL_ROOT, 64377, u"909~Qel Auto-Update|1~Source URL (root)", 0, 3, 0, 0, 0, u"https://updates.example.com/qel/", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_AGENT_MONITORING_SERVICE_UPDATE_ARGUMENTS, 64428, u"910~Auto-Updater|806~Agent Monitoring Service|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_EXPORTSERVICE_UPDATE_ARGUMENTS, 64146, u"910~Auto-Updater|ExportService|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_2_COMPRESSION, 64173, u"803~CATI|Socket 2|5~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_1_SELECT_AGENT_FROM_LIST, 64327, u"803~CATI|Socket 1|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOCKET_2_SELECT_AGENT_FROM_LIST, 64328, u"803~CATI|Socket 2|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOFTPHONE_TRACE_PATH, 64370, u"803~CATI|3~Softphone trace path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS, 64477, u"803~CATI|2~Queue update deactive groups", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_HEARTBEAT_INTERVAL, 0, u"803~CATI|3~Heartbeat interval (s)", 0, 2, 0, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CATI_SOFTPHONE_TRACE_ENABLE_MODE, 64586, u"803~CATI|4~Softphone trace enable mode", 0, 6, 0, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices807, 3},
    {GS_CATI_SOCKET_1_DATA_PORT_NUMBER, 64590, u"803~CATI|Socket 1|2~Data port number", 0, 2, 923, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_CATI_SOCKET_2_DATA_PORT_NUMBER, 64591, u"803~CATI|Socket 2|2~Data port number", 0, 2, 1923, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_WEB_SOCKET_2_COMPRESSION, 64183, u"806~Web|Socket 2|3~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_API_SOCKET_2_COMPRESSION, 64189, u"801~API|Socket 2|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {GS_API_SOCKET_1_SESSION_TIMEOUT, 64073, u"801~API|Socket 1|4~Session timeout (min)", 0, 2, 15, 1, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_API_SOCKET_2_SESSION_TIMEOUT, 64074, u"801~API|Socket 2|4~Session timeout (min)", 0, 2, 15, 1, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_AUTO_UPDATER_RECORDINGMANAGEMENTSERVICE_UPDATE_ARGUMENTS, 64147, u"910~Auto-Updater|RecordingManagementService|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_CATI, 64191, u"920~Setups|Cati", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_TEVRAFEXA, 64192, u"920~Setups|TevraFexa", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_SUPERVISOR, 64194, u"920~Setups|Supervisor", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_REPORTING_SERVICE, 64195, u"920~Setups|Reporting Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_WEBLIVE, 64196, u"920~Setups|WebLive", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_QEL_AUTO_UPDATE_LOCAL_PATH, 64373, u"909~Qel Auto-Update|2~Local Path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_AGENT_MONITORING_SERVICE, 64434, u"920~Setups|Agent Monitoring Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_EXPORT_SERVICE, 64223, u"920~Setups|Export Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_PACKAGES, 64345, u"921~Setups|Packages", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_SETUPS_RECORDING_MANAGEMENT_SERVICE, 64529, u"920~Setups|Recording Management Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_RECORDINGS_AGENT_ANONYMIZED_CALL_RECORDING_PATH, 64746, u"350~Recordings|22~Agent anonymized call recording path", 0, 3, 0, 0, 0, u"\\AnonymizedCallsClient\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_RECORDINGS_CALL_ANONYMIZED_RECORDING_PATH, 64745, u"350~Recordings|11~Call anonymized recording path", 0, 3, 0, 0, 0, u"\\AnonymizedCallsServer\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CLICK_AND_GO_SUPERVISOR, 64197, u"930~Click & Go|Supervisor", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {GS_CLICK_AND_GO_CATI, 64412, u"930~Click & Go|Cati", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
};

// The agent settings. A row has an id, a fixed name, a type, a default and one more number, which
// is 0 for the yes/no settings and larger than the default for the numeric ones, such as 15 and
// 100 for the snap width. There is no text id, flag or choice list, so a setting that needs one of
// those cannot be described by this layout. The colour rows all carry 16777216, which is
// 0x1000000, one more than the largest six-digit hexadecimal value. New rows must go in at the
// place their id demands, because FindAgent searches by halving.
constexpr SSmallEntry kAgent[] = {
    {US_SETTINGS_IMPORTED_IN_DB, u"SettingsImportedInDB", SETTING_TYPE_BOOL, 0, 0},
    {US_OPTIONS_MDI_SNAP_ACTIVE, u"Options_MDISnapActive", SETTING_TYPE_BOOL, 1, 0},
    {US_OPTIONS_MDI_SNAP_WIDTH, u"Options_MDISnapWidth", SETTING_TYPE_LONG, 15, 100},
    {US_OPTIONS_MDI_SNAP_ON_BY_DEFAULT, u"Options_MDISnapOnByDefault", SETTING_TYPE_BOOL, 1, 0},
    {US_ALARMS_SHOW_TRAY_ICON, u"Alarms_ShowTrayIcon", SETTING_TYPE_BOOL, 1, 0},
    {US_MESSAGES_VIEW_VIEW_TOP, u"MessagesView_ViewTop", SETTING_TYPE_BOOL, 1, 0},
    {US_MESSAGES_VIEW_VIEW_LIMIT, u"MessagesView_ViewLimit", SETTING_TYPE_LONG, 100, 10000},
    {US_OVERVIEW_COLOR_INBOUND_GROUP, u"OverviewColor_InboundGroup", SETTING_TYPE_LONG, 0xFF80FF, 16777216},
    {US_OVERVIEW_COLOR_EXTERNAL_NUMBER, u"OverviewColor_ExternalNumber", SETTING_TYPE_LONG, 0x808040, 16777216},
    {US_OVERVIEW_COLOR_PROJECT, u"OverviewColor_Project", SETTING_TYPE_LONG, 0x80FF80, 16777216},
    {US_OVERVIEW_COLOR_AGENT, u"OverviewColor_Agent", SETTING_TYPE_LONG, 0x80FFFF, 16777216},
    {US_OVERVIEW_COLOR_LOCATION, u"OverviewColor_Location", SETTING_TYPE_LONG, 0x0080FF, 16777216},
    {US_OVERVIEW_COLOR_EXIT, u"OverviewColor_Exit", SETTING_TYPE_LONG, 0x2040FF, 16777216},
    {US_OVERVIEW_COLOR_NOT_ALLOWED_TO_VIEW, u"OverviewColor_NotAllowedToView", SETTING_TYPE_LONG, 0x20392F, 16777216},
    {US_QUEUE_CHART_COLOR_AVAILABLE, u"QueueChartColor_Available", SETTING_TYPE_LONG, 0x00C000, 16777216},
    {US_QUEUE_CHART_COLOR_PAUSE, u"QueueChartColor_Pause", SETTING_TYPE_LONG, 0x00FFFF, 16777216},
    {US_QUEUE_CHART_COLOR_BUSY, u"QueueChartColor_Busy", SETTING_TYPE_LONG, 0x0000FF, 16777216},
    {US_QUEUE_CHART_COLOR_OTHERGROUP, u"QueueChartColor_Othergroup", SETTING_TYPE_LONG, 0x3399FF, 16777216},
    {US_QUEUE_CHART_COLOR_OUTBOUND, u"QueueChartColor_Outbound", SETTING_TYPE_LONG, 0xFF0000, 16777216},
    {US_QUEUE_CHART_COLOR_INACTIVE, u"QueueChartColor_Inactive", SETTING_TYPE_LONG, 0xC0C0C0, 16777216},
    {US_QUEUE_CHART_COLOR_OCCUPIED, u"QueueChartColor_Occupied", SETTING_TYPE_LONG, 0x0000FF, 16777216},
    {US_QUEUE_CHART_COLOR_EMPTY, u"QueueChartColor_Empty", SETTING_TYPE_LONG, 0xE1E1E1, 16777216},
    {US_SETTINGS_APPOINTMENT_SPAN, u"Settings_AppointmentSpan", SETTING_TYPE_LONG, 30, 10000000},
    {US_SETTINGS_TOOLBAR_ON_TOP, u"Settings_ToolbarOnTop", SETTING_TYPE_BOOL, 0, 0},
};

// A table of one row still goes through the shared search, so further settings can be added
// without touching the lookup, provided they are placed in rising id order. The row's default is
// 1, so this yes/no setting is on unless a stored value says otherwise.
constexpr SSmallEntry kVocatra[] = {
    {TS_IS_VOCATRA_BOARD_BASED, u"IsVocatraBoardBased", SETTING_TYPE_BOOL, 1, 0},
};

// Finds the row for an id by binary search, or returns nullptr when the table has none. It is a
// template because general and small rows are different types that share only the nId member used
// here. Taking the array by reference lets the compiler supply N, so the search range follows the
// table when rows are added; a plain pointer would not be accepted. The precondition is that rows
// rise by id, and nothing here checks it: in a table out of order, a row that exists can be
// reported as unknown. Should an id occur twice, the first row is the one found.
template <class Entry, size_t N>
const Entry* FindIn(const Entry (&entries)[N], LONG nId)
{
    // One past the last row. It closes the search range and is also what the search returns when
    // every id in the table is below nId, so it may be compared with but not read.
    const Entry* pEnd = entries + N;
    // lower_bound returns the first row whose id is not below nId, which is the place where the id
    // would belong and not yet proof that it is there. With ids 10, 20 and 30, looking for 20
    // gives the second row, 25 gives the third, 5 gives the first and 35 gives pEnd. The lambda
    // takes the row first and the bare number second, the order lower_bound calls it in, so no
    // dummy row has to be built to compare against.
    const Entry* pFound =
        std::lower_bound(entries, pEnd, nId, [](const Entry& entry, LONG nKey) { return entry.nId < nKey; });
    // The end test must come first, because the right-hand side reads the row and pEnd has none.
    // The equality test then turns a place into a match: in the example above, 25 lands on the row
    // with id 30, and without the test the caller would get another setting's type, limits and
    // default. Both failures give the same nullptr, so a caller cannot tell an id in a gap from
    // one beyond the table.
    return pFound != pEnd && pFound->nId == nId ? pFound : nullptr;
}
}  // namespace

// Gives access to the whole general table for callers that walk all settings. The rows come in id
// order, which is neither name order nor text id order, and nothing is filtered out: rows with no
// flags and rows marked F_DELETED are included, so a caller that wants only some of them has to
// test nFlags itself. Valid indexes are 0 to nCount - 1. Whatever nCount held before the call is
// overwritten.
const SGeneralEntry* GetGeneralEntries(int& nCount)
{
    // The count is taken from the array itself and so follows each row added or removed. It has to
    // be handed out separately because the returned pointer no longer carries the array's size.
    // The cast turns the unsigned size into the int that callers use for their loops.
    nCount = static_cast<int>(std::size(kGeneral));
    return kGeneral;
}

// The agent counterpart of GetGeneralEntries. The row type is the small one, so code that walks
// both kinds cannot share a loop that reads general-only members such as nFlags or nTextId. The
// order is again by id.
const SSmallEntry* GetAgentEntries(int& nCount)
{
    // Taken from kAgent and not from another table: count and pointer must describe the same
    // array, or a caller's loop would stop early or read beyond the end.
    nCount = static_cast<int>(std::size(kAgent));
    return kAgent;
}

// Same contract as GetAgentEntries and the same row type, so a caller can treat both small tables
// with one routine. The pointer does not say which kind it belongs to; the caller has to remember
// that, because an id has a meaning only within its own kind.
const SSmallEntry* GetVocatraEntries(int& nCount)
{
    // Gives 1 for the present table. Callers should still loop over the count, since it changes as
    // soon as a row is added.
    nCount = static_cast<int>(std::size(kVocatra));
    return kVocatra;
}

// Looks up one general setting. The result is nullptr for an unknown id, and this must be tested
// before the row is passed to GetName or GetDefaultDateTime, which take a reference and have no
// way to say that there is no row. A row marked F_DELETED is found like any other, so a result
// other than nullptr means that the id is known, not that the setting is still in use.
const SGeneralEntry* FindGeneral(LONG nId)
{
    return FindIn(kGeneral, nId);
}

// Looks up one agent setting, with nullptr for an id that kAgent does not list. Only this table is
// searched: an id of another kind is not redirected, and if its number also occurred here, the
// agent setting of that number would be returned. The caller therefore has to know the kind before
// it chooses the lookup function.
const SSmallEntry* FindAgent(LONG nId)
{
    return FindIn(kAgent, nId);
}

// Looks up one Vocatra setting. With a single row, an id below it lands on the row and fails the
// equality test, and an id above it lands on the end, so both give nullptr and only the exact id
// gives the row.
const SSmallEntry* FindVocatra(LONG nId)
{
    return FindIn(kVocatra, nId);
}

// Builds the name of a general setting from the fixed text in its row; the text id is not used
// here. The name is returned as it stands in the table, including number prefixes such as "805~"
// and the "|" between its parts, so a caller that wants to show only the last part has to split
// it. It differs between rows that share a text id, because the name number and the suffix are
// worked in here.
CString GetName(const SGeneralEntry& entry)
{
    CString strName;
    // A name number other than 0 means that the text is a pattern with a %ld in it:
    // "805~Supervisor|Socket %ld|7~QelAPI URL" with the number 2 gives "805~Supervisor|Socket
    // 2|7~QelAPI URL". With 0 the text is copied and never read as a pattern, so a percent sign in
    // an ordinary name would stay as it is. It also follows that 0 cannot be a number to insert,
    // and that a row whose text contains %ld needs a number other than 0, or the %ld itself would
    // appear in the name.
    if (entry.nNameNumber != 0)
        strName.Format(entry.pszText, entry.nNameNumber);
    else
        strName = entry.pszText;
    // The suffix tells apart two rows with the same text. GS_SMTP_PASSWORD and
    // GS_SMTP_PASSWORD_ENCRYPTED both read "SMTP|Password", and only the second has the flag and
    // becomes "SMTP|Password (Encrypted)"; the two POP3 password rows work the same way. It is
    // added after the branch above so that it applies to plain and numbered names alike. The flag
    // affects the name only; masking a password in output depends on the separate secret flag.
    if (entry.nFlags & F_ENCRYPTED_SUFFIX)
        strName += u" (Encrypted)";
    return strName;
}

// Works out the default of a date or time-of-day setting. The row has no date member of its own,
// so the integer default does double duty: it counts seconds from midnight, and for the date type
// a negative number stands for no date at all. The function does not reject other types. For a
// plain number setting it would read the number as seconds and return a meaningless time, so
// callers should ask only for date and time settings.
COleDateTime GetDefaultDateTime(const SGeneralEntry& entry)
{
    // Both conditions are needed. GS_PROJECT_KRX_CREATION_DATE has the date type and default -1,
    // so it starts without a date. A date setting with default 0 would not come this way and would
    // get midnight on 1 January 2000. The time-of-day types are left out, so their default is
    // always computed below and has to be a real time from 0 to 86399.
    if (entry.nType == SETTING_TYPE_DATETIME && entry.nDefault < 0) {
        COleDateTime odtNull;
        // The status has to be set explicitly, because the number inside a date object cannot
        // express that there is none: zero is itself a valid day on the OLE date scale, 30
        // December 1899. Code that receives this default must check the status before it uses the
        // date.
        odtNull.SetStatus(COleDateTime::null);
        return odtNull;
    }
    // Splits the seconds into hour, minute and second by integer division. The end time of the
    // recordings exchange has 86399: 86399 / 3600 is 23, 86399 / 60 is 1439 and 1439 % 60 is 59,
    // and 86399 % 60 is 59, so the result is 23:59:59, the last second of the day. The start time
    // has 0 and gives 00:00:00. The day part is the fixed 1 January 2000 and has no meaning for a
    // time of day. A default of 86400 would ask for hour 24, so 86399 is the largest usable
    // number.
    return CSettingBase::MakeTimeOfDay(entry.nDefault / 3600, entry.nDefault / 60 % 60, entry.nDefault % 60);
}

// Finds the general setting that a text id belongs to, or nullptr when no row has it. Text ids are
// not unique: 64630 stands in the QelAPI URL rows of both Supervisor sockets, and 64115 in both
// SMTP password rows. The first row in table order is returned, so 64630 always leads to socket 1
// and 64115 to the password without the suffix. A caller that must reach the other row needs its
// setting id and FindGeneral.
const SGeneralEntry* FindGeneralByTextId(UINT nTextId)
{
    // Zero has to be turned away before the search, because many rows carry it. Without this test
    // the loop would stop at the first of them, GS_QELGUID, and report that setting for a text id
    // that names nothing.
    if (nTextId == 0)
        return nullptr;  // fixed names have no id
    // This walks the rows one by one because the table is sorted by setting id and not by text id:
    // 64372 is followed directly by 64017, for instance. The binary search of FindIn would miss
    // rows here. The loop takes the row by reference, which the return below depends on: the
    // address handed out must be that of the table row and not of a copy that ends with the loop.
    for (const SGeneralEntry& entry : kGeneral) {
        // Returning at the first match is what settles shared text ids in favour of the earlier
        // row. Moving or inserting rows with the same text id can therefore change the result of
        // this function, although lookups by setting id stay as they were.
        if (entry.nTextId == nTextId)
            return &entry;
    }
    // Reached only after every row has been compared, so the id is not in the general table. Agent
    // and Vocatra settings are not covered by this search, as their rows have no text id.
    return nullptr;
}

}  // namespace settingcatalogue
