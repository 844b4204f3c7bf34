/*
 * Turns the settings of the network endpoints and logs into typed getters, which pick a setting id
 * and read it through a settingsaccess helper as a number, flag, string or path. Where a kind of
 * client has two sockets, the socket number first selects between two ids; agent monitoring and
 * recording management have one id per setting. Each path setter writes the id its getter reads.
 * The debug file and the softphone trace folder can also be derived from the main log's path, so a
 * change to that path may move them too.
 */
#include "model/settings/settings.h"

#include "infra/util/utilities.h"
#include "model/settings/settingids.h"
#include "model/settings/settingsaccess.h"
#include "platform/debug.h"


namespace {
// Used by both GetDebugFilePath and SetDebugFilePath, which keeps reading and writing on one
// setting.
constexpr int kDebugFileId = GS_DEBUGGING_DEBUG_FILE_PATH;
// The same setting that GetLogFilePath reads and SetLogFilePath writes; GetDebugFilePath takes its
// fallback folder from it.
constexpr int kMainLogId = GS_LOG_FILE_PATH;
// Used by both GetSoftphoneTracePath and SetSoftphoneTracePath; the two must stay on the same id.
constexpr int kSoftphoneTraceId = GS_CATI_SOFTPHONE_TRACE_PATH;

// The login mode sent in a client's greeting: 1 for a password, plus 2 when the name is typed.
LONG LoginMode(int nSocket, int nPassword1, int nPassword2, int nSelect1, int nSelect2)
{
    // A number other than 1 selects the ids of the second socket.
    const bool bFirst = nSocket == 1;
    const bool bPassword = settingsaccess::Bool(bFirst ? nPassword1 : nPassword2);
    // The setting says the name is chosen from a list, the opposite of what the mode reports, so
    // it is inverted in the sum below.
    const bool bSelectFromList = settingsaccess::Bool(bFirst ? nSelect1 : nSelect2);
    // The two parts are independent bits, so the result lies between 0 and 3. Password required
    // and name typed gives 1 + 2 = 3; password required and name picked from the list gives 1 + 0
    // = 1; no password and a typed name gives 0 + 2 = 2.
    return (bPassword ? 1 : 0) + (bSelectFromList ? 0 : 2);
}

int AgentMonitoringSocket(int nSocket, int nId)
{
    // There are ids for socket 1 only. The cast to void below keeps the parameter in use when
    // ASSERT expands to nothing.
    ASSERT(nSocket == 1);
    (void)nSocket;
    // The id comes back unchanged whatever the socket number, so a build without active assertions
    // reads the settings of socket 1 for other numbers as well.
    return nId;
}
}  // namespace

// ---- Two sockets per kind of client ----

LONG CSettings::GetSupervisorPort(int nSocket)
{
    // BySocket only chooses the id; the value is read afterwards by Int. Both ids must therefore
    // name settings of the same type, and socket 1 must come first. The other two-socket getters
    // follow the same pattern.
    return settingsaccess::Int(
        settingsaccess::BySocket(nSocket, GS_SUPERVISOR_SOCKET_1_PORT_NUMBER, GS_SUPERVISOR_SOCKET_2_PORT_NUMBER));
}

// Supervisor and CATI sockets have a data port setting beside the main port, held under its own
// pair of ids; the other kinds of client here have a single port per socket.
LONG CSettings::GetSupervisorDataPort(int nSocket)
{
    return settingsaccess::Int(settingsaccess::BySocket(nSocket, GS_SUPERVISOR_SOCKET_1_DATA_PORT_NUMBER,
                                                        GS_SUPERVISOR_SOCKET_2_DATA_PORT_NUMBER));
}

// Reads the same pair of ids that GetSupervisorLoginMode turns into the value 1 of the login mode.
// Change the ids in both places, or the greeting would announce something other than what this
// getter reports.
bool CSettings::IsSupervisorPasswordRequired(int nSocket)
{
    return settingsaccess::Bool(settingsaccess::BySocket(nSocket, GS_SUPERVISOR_SOCKET_1_REQUIRE_PASSWORD,
                                                         GS_SUPERVISOR_SOCKET_2_REQUIRE_PASSWORD));
}

// Encryption and compression are separate flags for each socket, so socket 1 may have one of them
// on while socket 2 has it off.
bool CSettings::IsSupervisorEncryption(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_SUPERVISOR_SOCKET_1_ENCRYPTION, GS_SUPERVISOR_SOCKET_2_ENCRYPTION));
}

bool CSettings::IsSupervisorCompression(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_SUPERVISOR_SOCKET_1_COMPRESSION, GS_SUPERVISOR_SOCKET_2_COMPRESSION));
}

// The only two-socket getter here that returns text. The URL belongs to the supervisor socket, so
// the two sockets can point their clients to different addresses.
CString CSettings::GetQelApiUrl(int nSocket)
{
    return settingsaccess::Str(
        settingsaccess::BySocket(nSocket, GS_SUPERVISOR_SOCKET_1_QELAPI_URL, GS_SUPERVISOR_SOCKET_2_QELAPI_URL));
}

LONG CSettings::GetCatiPort(int nSocket)
{
    return settingsaccess::Int(
        settingsaccess::BySocket(nSocket, GS_CATI_SOCKET_1_PORT_NUMBER, GS_CATI_SOCKET_2_PORT_NUMBER));
}

// Independent of GetCatiPort: nothing here derives one port from the other or checks that the two
// differ.
LONG CSettings::GetCatiDataPort(int nSocket)
{
    return settingsaccess::Int(
        settingsaccess::BySocket(nSocket, GS_CATI_SOCKET_1_DATA_PORT_NUMBER, GS_CATI_SOCKET_2_DATA_PORT_NUMBER));
}

// GetCatiLoginMode reads the same pair of ids for the password part of its result, so the two have
// to be kept in step.
bool CSettings::IsCatiPasswordRequired(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_CATI_SOCKET_1_REQUIRE_PASSWORD, GS_CATI_SOCKET_2_REQUIRE_PASSWORD));
}

bool CSettings::IsCatiEncryption(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_CATI_SOCKET_1_ENCRYPTION, GS_CATI_SOCKET_2_ENCRYPTION));
}

bool CSettings::IsCatiCompression(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_CATI_SOCKET_1_COMPRESSION, GS_CATI_SOCKET_2_COMPRESSION));
}

// CAPI sockets have a port, a password flag, encryption and compression, but no login mode, so
// IsCapiPasswordRequired is the only getter here that reads their password setting.
LONG CSettings::GetCapiPort(int nSocket)
{
    return settingsaccess::Int(
        settingsaccess::BySocket(nSocket, GS_CAPI_SOCKET_1_PORT_NUMBER, GS_CAPI_SOCKET_2_PORT_NUMBER));
}

bool CSettings::IsCapiPasswordRequired(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_CAPI_SOCKET_1_REQUIRE_PASSWORD, GS_CAPI_SOCKET_2_REQUIRE_PASSWORD));
}

bool CSettings::IsCapiEncryption(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_CAPI_SOCKET_1_ENCRYPTION, GS_CAPI_SOCKET_2_ENCRYPTION));
}

bool CSettings::IsCapiCompression(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_CAPI_SOCKET_1_COMPRESSION, GS_CAPI_SOCKET_2_COMPRESSION));
}

// Web sockets have no password getter here, unlike the supervisor, CATI, CAPI and API ones.
LONG CSettings::GetWebPort(int nSocket)
{
    return settingsaccess::Int(
        settingsaccess::BySocket(nSocket, GS_WEB_SOCKET_1_PORT_NUMBER, GS_WEB_SOCKET_2_PORT_NUMBER));
}

bool CSettings::IsWebEncryption(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_WEB_SOCKET_1_ENCRYPTION, GS_WEB_SOCKET_2_ENCRYPTION));
}

bool CSettings::IsWebCompression(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_WEB_SOCKET_1_COMPRESSION, GS_WEB_SOCKET_2_COMPRESSION));
}

LONG CSettings::GetApiPort(int nSocket)
{
    return settingsaccess::Int(
        settingsaccess::BySocket(nSocket, GS_API_SOCKET_1_PORT_NUMBER, GS_API_SOCKET_2_PORT_NUMBER));
}

// The flag stands alone: it is not folded into a login mode as it is for supervisors and CATI
// clients.
bool CSettings::IsApiPasswordRequired(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_API_SOCKET_1_REQUIRE_PASSWORD, GS_API_SOCKET_2_REQUIRE_PASSWORD));
}

bool CSettings::IsApiEncryption(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_API_SOCKET_1_ENCRYPTION, GS_API_SOCKET_2_ENCRYPTION));
}

bool CSettings::IsApiCompression(int nSocket)
{
    return settingsaccess::Bool(
        settingsaccess::BySocket(nSocket, GS_API_SOCKET_1_COMPRESSION, GS_API_SOCKET_2_COMPRESSION));
}

// The number is passed on as stored, without a conversion of units or a check of its range; the
// caller has to know the unit of the setting.
LONG CSettings::GetApiSessionTimeout(int nSocket)
{
    return settingsaccess::Int(
        settingsaccess::BySocket(nSocket, GS_API_SOCKET_1_SESSION_TIMEOUT, GS_API_SOCKET_2_SESSION_TIMEOUT));
}

// The reporting and export services each have their own two sockets, with a port, encryption and
// compression apiece and no password getter.
LONG CSettings::GetReportingServicePort(int nSocket)
{
    return settingsaccess::Int(settingsaccess::BySocket(nSocket, GS_REPORTING_SERVICE_SOCKET_1_PORT_NUMBER,
                                                        GS_REPORTING_SERVICE_SOCKET_2_PORT_NUMBER));
}

bool CSettings::IsReportingServiceEncryption(int nSocket)
{
    return settingsaccess::Bool(settingsaccess::BySocket(nSocket, GS_REPORTING_SERVICE_SOCKET_1_ENCRYPTION,
                                                         GS_REPORTING_SERVICE_SOCKET_2_ENCRYPTION));
}

bool CSettings::IsReportingServiceCompression(int nSocket)
{
    return settingsaccess::Bool(settingsaccess::BySocket(nSocket, GS_REPORTING_SERVICE_SOCKET_1_COMPRESSION,
                                                         GS_REPORTING_SERVICE_SOCKET_2_COMPRESSION));
}

// Uses a separate set of ids from the reporting service, so changing one service's port leaves the
// other's alone.
LONG CSettings::GetExportServicePort(int nSocket)
{
    return settingsaccess::Int(settingsaccess::BySocket(nSocket, GS_EXPORT_SERVICE_SOCKET_1_PORT_NUMBER,
                                                        GS_EXPORT_SERVICE_SOCKET_2_PORT_NUMBER));
}

bool CSettings::IsExportServiceEncryption(int nSocket)
{
    return settingsaccess::Bool(settingsaccess::BySocket(nSocket, GS_EXPORT_SERVICE_SOCKET_1_ENCRYPTION,
                                                         GS_EXPORT_SERVICE_SOCKET_2_ENCRYPTION));
}

bool CSettings::IsExportServiceCompression(int nSocket)
{
    return settingsaccess::Bool(settingsaccess::BySocket(nSocket, GS_EXPORT_SERVICE_SOCKET_1_COMPRESSION,
                                                         GS_EXPORT_SERVICE_SOCKET_2_COMPRESSION));
}

// The result combines two settings of the same socket. If socket 2 requires a password and offers
// the agent list, LoginMode(2, ...) gives 1 + 0 = 1.
LONG CSettings::GetSupervisorLoginMode(int nSocket)
{
    // The order of the ids matters: password for sockets 1 and 2, then list selection for sockets
    // 1 and 2. All four are plain ints, so the compiler would not notice a swapped pair.
    return LoginMode(nSocket, GS_SUPERVISOR_SOCKET_1_REQUIRE_PASSWORD, GS_SUPERVISOR_SOCKET_2_REQUIRE_PASSWORD, GS_SUPERVISOR_SOCKET_1_SELECT_AGENT_FROM_LIST, GS_SUPERVISOR_SOCKET_2_SELECT_AGENT_FROM_LIST);
}

// Same encoding as for supervisors, but from the CATI ids, so the two kinds of client can greet
// with different modes on the same socket number.
LONG CSettings::GetCatiLoginMode(int nSocket)
{
    return LoginMode(nSocket, GS_CATI_SOCKET_1_REQUIRE_PASSWORD, GS_CATI_SOCKET_2_REQUIRE_PASSWORD, GS_CATI_SOCKET_1_SELECT_AGENT_FROM_LIST, GS_CATI_SOCKET_2_SELECT_AGENT_FROM_LIST);
}

// ---- One socket ----

LONG CSettings::GetAgentMonitoringPort(int nSocket)
{
    // AgentMonitoringSocket asserts the socket number and passes the id through, so the value is
    // that of socket 1.
    return settingsaccess::Int(AgentMonitoringSocket(nSocket, GS_AGENT_MONITORING_SERVICE_SOCKET_1_PORT_NUMBER));
}

bool CSettings::IsAgentMonitoringEncryption(int nSocket)
{
    return settingsaccess::Bool(AgentMonitoringSocket(nSocket, GS_AGENT_MONITORING_SERVICE_SOCKET_1_ENCRYPTION));
}

bool CSettings::IsAgentMonitoringCompression(int nSocket)
{
    return settingsaccess::Bool(AgentMonitoringSocket(nSocket, GS_AGENT_MONITORING_SERVICE_SOCKET_1_COMPRESSION));
}

// The parameter has no influence: each socket number gets the same port. Unlike the agent
// monitoring getters, this one does not assert that the number is 1.
LONG CSettings::GetRecordingManagementPort(int nSocket)
{
    (void)nSocket;
    return settingsaccess::Int(GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_1_PORT_NUMBER);
}

// Ignores the socket number in the same way as GetRecordingManagementPort, and so does the
// compression getter after it.
bool CSettings::IsRecordingManagementEncryption(int nSocket)
{
    (void)nSocket;
    return settingsaccess::Bool(GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_1_ENCRYPTION);
}

bool CSettings::IsRecordingManagementCompression(int nSocket)
{
    (void)nSocket;
    return settingsaccess::Bool(GS_RECORDING_MANAGEMENT_SERVICE_SOCKET_1_COMPRESSION);
}

// ---- Trace and log files ----

CString CSettings::GetSupervisorSocketInputLogPath(bool bExpand)
{
    // The trace path getters leave it to the caller to choose through bExpand whether the path is
    // expanded. There is no fallback to the main log here, unlike in GetDebugFilePath.
    return settingsaccess::File(GS_SUPERVISOR_INPUT_TRACE_PATH, bExpand);
}

// Passes the path on as given, without expanding it or looking at the disk; expansion is a choice
// made when reading.
void CSettings::SetSupervisorSocketInputLogPath(const CString& strPath)
{
    SetString(GS_SUPERVISOR_INPUT_TRACE_PATH, strPath);
}

// Input and output traces have separate settings, so one direction can be given a path without the
// other.
CString CSettings::GetSupervisorSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_SUPERVISOR_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetSupervisorSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_SUPERVISOR_OUTPUT_TRACE_PATH, strPath);
}

// The CATI trace is set for the kind of client, not per socket: there is one input path and one
// output path for both sockets.
CString CSettings::GetCatiSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_CATI_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetCatiSocketInputLogPath(const CString& strPath)
{
    SetString(GS_CATI_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetCatiSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_CATI_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetCatiSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_CATI_OUTPUT_TRACE_PATH, strPath);
}

// Both CAPI sockets share this path, as the id carries no socket number.
CString CSettings::GetCapiSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_CAPI_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetCapiSocketInputLogPath(const CString& strPath)
{
    SetString(GS_CAPI_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetCapiSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_CAPI_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetCapiSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_CAPI_OUTPUT_TRACE_PATH, strPath);
}

CString CSettings::GetWebSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_WEB_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetWebSocketInputLogPath(const CString& strPath)
{
    SetString(GS_WEB_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetWebSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_WEB_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetWebSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_WEB_OUTPUT_TRACE_PATH, strPath);
}

// One input path serves both API sockets, although their ports and session timeouts are set per
// socket.
CString CSettings::GetApiSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_API_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetApiSocketInputLogPath(const CString& strPath)
{
    SetString(GS_API_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetApiSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_API_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetApiSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_API_OUTPUT_TRACE_PATH, strPath);
}

CString CSettings::GetReportingServiceSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_REPORTING_SERVICE_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetReportingServiceSocketInputLogPath(const CString& strPath)
{
    SetString(GS_REPORTING_SERVICE_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetReportingServiceSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_REPORTING_SERVICE_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetReportingServiceSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_REPORTING_SERVICE_OUTPUT_TRACE_PATH, strPath);
}

CString CSettings::GetExportServiceSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_EXPORT_SERVICE_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetExportServiceSocketInputLogPath(const CString& strPath)
{
    SetString(GS_EXPORT_SERVICE_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetExportServiceSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_EXPORT_SERVICE_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetExportServiceSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_EXPORT_SERVICE_OUTPUT_TRACE_PATH, strPath);
}

// Takes no socket number, so the check in AgentMonitoringSocket plays no part in the trace paths.
CString CSettings::GetAgentMonitoringSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_AGENT_MONITORING_SERVICE_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetAgentMonitoringSocketInputLogPath(const CString& strPath)
{
    SetString(GS_AGENT_MONITORING_SERVICE_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetAgentMonitoringSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_AGENT_MONITORING_SERVICE_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetAgentMonitoringSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_AGENT_MONITORING_SERVICE_OUTPUT_TRACE_PATH, strPath);
}

CString CSettings::GetRecordingManagementSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_RECORDING_MANAGEMENT_SERVICE_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetRecordingManagementSocketInputLogPath(const CString& strPath)
{
    SetString(GS_RECORDING_MANAGEMENT_SERVICE_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetRecordingManagementSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_RECORDING_MANAGEMENT_SERVICE_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetRecordingManagementSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_RECORDING_MANAGEMENT_SERVICE_OUTPUT_TRACE_PATH, strPath);
}

// Vocatra is reached at one remote host and port, see GetVocatraHost and GetVocatraPort, and has
// the same pair of trace paths as the socket services.
CString CSettings::GetVocatraSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_VOCATRA_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetVocatraSocketInputLogPath(const CString& strPath)
{
    SetString(GS_VOCATRA_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetVocatraSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_VOCATRA_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetVocatraSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_VOCATRA_OUTPUT_TRACE_PATH, strPath);
}

// The speech API likewise has an address but no socket pair; its input and output traces are set
// independently of each other.
CString CSettings::GetSpeechApiSocketInputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_SPEECHPROCESSINGAPI_INPUT_TRACE_PATH, bExpand);
}

void CSettings::SetSpeechApiSocketInputLogPath(const CString& strPath)
{
    SetString(GS_SPEECHPROCESSINGAPI_INPUT_TRACE_PATH, strPath);
}

CString CSettings::GetSpeechApiSocketOutputLogPath(bool bExpand)
{
    return settingsaccess::File(GS_SPEECHPROCESSINGAPI_OUTPUT_TRACE_PATH, bExpand);
}

void CSettings::SetSpeechApiSocketOutputLogPath(const CString& strPath)
{
    SetString(GS_SPEECHPROCESSINGAPI_OUTPUT_TRACE_PATH, strPath);
}

// Other paths hang on this one. GetDebugFilePath uses its folder when no debug file is set,
// GetSoftphoneTracePath can do the same for its folder, and ApplyLogFileSettings leaves the main
// log's name alone when the result is empty.
CString CSettings::GetLogFilePath(bool bExpand)
{
    return settingsaccess::File(GS_LOG_FILE_PATH, bExpand);
}

// Stores the setting; the main log gets the name when ApplyLogFileSettings hands it over. A new
// folder here also moves the debug file if that has no path of its own.
void CSettings::SetLogFilePath(const CString& strPath)
{
    SetString(GS_LOG_FILE_PATH, strPath);
}

// Returns the debug file's own path, or else a file named DebugQel.txt in the main log's folder.
// The result is never empty, so a caller who must know whether a path was configured has to test
// the settings themselves, as ApplyLogFileSettings does.
CString CSettings::GetDebugFilePath(bool bExpand)
{
    const CString strPath = settingsaccess::File(kDebugFileId, bExpand);
    if (!strPath.IsEmpty())
        return strPath;
    // The same bExpand goes to the main log's path, so both branches return the same form of path.
    // The file name is appended directly, so the folder text has to bring its own separator.
    return settingsaccess::FileFolder(settingsaccess::File(kMainLogId, bExpand)) + u"DebugQel.txt";
}

// Storing an empty path brings the fallback of GetDebugFilePath back into play.
void CSettings::SetDebugFilePath(const CString& strPath)
{
    SetString(kDebugFileId, strPath);
}

// Finds the folder for softphone traces and returns it with a trailing separator, or an empty
// string if the folder does not exist and is not or cannot be created. Callers must test for the
// empty result before adding a file name. With bCreate set, this getter can change the disk.
CString CSettings::GetSoftphoneTracePath(bool bFallBack, bool bCreate)
{
    CString strPath = settingsaccess::FolderAsIs(kSoftphoneTraceId);
    // Remembers that the path came from the fallback, because only then is the Softphone subfolder
    // added; a configured folder is used as it is.
    bool bSubfolder = false;
    if (strPath.IsEmpty() && bFallBack) {
        // Always asks for the expanded path, since the folder is looked up on disk below.
        strPath = settingsaccess::FileFolder(GetLogFilePath(true));
        bSubfolder = true;
    }
    // Must come before the subfolder is appended, or its name would run into the last part of the
    // folder name.
    strPath = AddTrailingBackslash(strPath);
    if (bSubfolder)
        strPath += u"Softphone/";
    if (!CUtilities::DirectoryExists(strPath)) {
        // The test of bCreate comes first, so without it nothing is created and a missing folder
        // simply gives the empty result.
        if (!bCreate || !CUtilities::CreateDirectoryPath(strPath))
            return CString();
    }
    return strPath;
}

// Neither checks nor creates the folder; that happens when GetSoftphoneTracePath is called.
void CSettings::SetSoftphoneTracePath(const CString& strPath)
{
    SetString(kSoftphoneTraceId, strPath);
}

// ---- Other settings of the endpoints and logs ----

LONG CSettings::GetSupervisorSurveyUpdateInterval()
{
    // Surveys, lists and agents each have their own update interval, so one can be slowed down
    // without touching the others.
    return settingsaccess::Int(GS_SUPERVISOR_TIME_BETWEEN_SURVEY_UPDATES);
}

LONG CSettings::GetSupervisorListUpdateInterval()
{
    return settingsaccess::Int(GS_SUPERVISOR_TIME_BETWEEN_LIST_UPDATES);
}

LONG CSettings::GetSupervisorAgentUpdateInterval()
{
    return settingsaccess::Int(GS_SUPERVISOR_TIME_BETWEEN_AGENT_UPDATES);
}

LONG CSettings::GetSupervisorBatchSize()
{
    // One number covers both alarms and recordings; there is no separate batch size for either.
    return settingsaccess::Int(GS_SUPERVISOR_NR_OF_ALARMS_RECORDINGS_TO_SEND_IN_BATCH);
}

LONG CSettings::GetCatiQueueUpdateDelay()
{
    return settingsaccess::Int(GS_CATI_QUEUE_UPDATE_DELAY);
}

bool CSettings::IsCatiQueueUpdateForInactiveGroups()
{
    return settingsaccess::Bool(GS_CATI_QUEUE_UPDATE_DEACTIVE_GROUPS);
}

LONG CSettings::GetCatiHeartbeatInterval()
{
    return settingsaccess::Int(GS_CATI_HEARTBEAT_INTERVAL);
}

LONG CSettings::GetSoftphoneTraceMode()
{
    // Returned as the stored number. GetSoftphoneTracePath does not look at this mode, so a caller
    // has to check it separately.
    return settingsaccess::Int(GS_CATI_SOFTPHONE_TRACE_ENABLE_MODE);
}

LONG CSettings::GetWebInterviewTimeout()
{
    return settingsaccess::Int(GS_WEB_INTERVIEW_TIME_OUT);
}

bool CSettings::IsKeepTevraExtRunning()
{
    return settingsaccess::Bool(GS_WEB_TRY_TO_KEEP_TEVRAEXT_RUNNING_AUTOMATICALLY);
}

LONG CSettings::GetWebQuotaUpdateInterval()
{
    return settingsaccess::Int(GS_WEB_TIME_BETWEEN_QUOTA_TO_DO_UPDATES);
}

LONG CSettings::GetTspPort()
{
    // A single port without a socket number, as for the monitoring API.
    return settingsaccess::Int(GS_TSP_PORT);
}

CString CSettings::GetVocatraHost()
{
    return settingsaccess::Str(GS_VOCATRA_REMOTE_HOST);
}

LONG CSettings::GetVocatraPort()
{
    return settingsaccess::Int(GS_VOCATRA_REMOTE_PORT_NUMBER);
}

CString CSettings::GetSpeechApiAddress()
{
    return settingsaccess::Str(GS_SPEECHPROCESSINGAPI_ADDRESS);
}

LONG CSettings::GetMonitoringApiPort()
{
    return settingsaccess::Int(GS_MONITORING_API_PORT);
}

bool CSettings::IsMonitoringApiLocalOnly()
{
    // Only reports the setting; the code that opens the port has to apply it.
    return settingsaccess::Bool(GS_MONITORING_API_ONLY_ACCESSIBLE_FROM_LOCALHOST);
}

LONG CSettings::GetDebuggingLevel()
{
    // ApplyLogFileSettings narrows this value to a SHORT before passing it to the application log,
    // so a level has to fit that type.
    return settingsaccess::Int(GS_DEBUGGING_DEBUGGING_LEVEL);
}

LONG CSettings::GetDebugFlushInterval()
{
    // Ends up in SetFlushLines of the debug log, so it counts lines rather than time.
    return settingsaccess::Int(GS_DEBUGGING_FLUSH_INTERVAL);
}

LONG CSettings::GetDebugFileInterval()
{
    // Goes to SetFilePeriod of the debug log through ApplyLogFileSettings, which casts it to int
    // but does not scale it.
    return settingsaccess::Int(GS_DEBUGGING_INTERVAL_TO_CREATE_NEW_FILE);
}

LONG CSettings::GetSocketLogRetentionDays()
{
    // Socket logs and debug logs have separate retention settings; GetDebugLogRetentionDays reads
    // the other one.
    return settingsaccess::Int(GS_NR_OF_DAYS_TO_KEEP_SOCKET_LOG_FILES);
}

LONG CSettings::GetDebugLogRetentionDays()
{
    return settingsaccess::Int(GS_DEBUGGING_NR_OF_DAYS_TO_KEEP_DEBUG_LOG_FILES);
}

LONG CSettings::GetLogErrorAlarmInterval()
{
    // A minimum gap between alarms about errors written to the log file, not a limit on the
    // writing itself.
    return settingsaccess::Int(GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE);
}

bool CSettings::IsCompressSocketLogs()
{
    return settingsaccess::Bool(GS_AUTOMATICALLY_COMPRESS_SOCKET_LOG_FILES);
}

bool CSettings::IsCompressDebugLogs()
{
    // Independent of IsCompressSocketLogs, so debug files can be compressed while socket logs are
    // left as they are, or the other way round.
    return settingsaccess::Bool(GS_DEBUGGING_AUTOMATICALLY_COMPRESS_DEBUG_FILES);
}
