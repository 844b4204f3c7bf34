#include "model/settings/settings.h"

#include "infra/util/utilities.h"
#include "model/settings/settingsaccess.h"
#include "platform/debug.h"

using namespace settingsaccess;

namespace {
constexpr int kDebugFileId = 30;
constexpr int kMainLogId = 15;
constexpr int kSoftphoneTraceId = 804;

// The login mode sent in a client's greeting: 1 for a password, plus 2 when the name is typed.
LONG LoginMode(int nSocket, int nPassword1, int nPassword2, int nSelect1, int nSelect2)
{
    const bool bFirst = nSocket == 1;
    const bool bPassword = Bool(bFirst ? nPassword1 : nPassword2);
    const bool bSelectFromList = Bool(bFirst ? nSelect1 : nSelect2);
    return (bPassword ? 1 : 0) + (bSelectFromList ? 0 : 2);
}

int AgentMonitoringSocket(int nSocket, int nId)
{
    ASSERT(nSocket == 1);
    (void)nSocket;
    return nId;
}
}  // namespace

// ---- Two sockets per kind of client ----

LONG CSettings::GetSupervisorPort(int nSocket)
{
    return Int(BySocket(nSocket, 110, 111));
}

LONG CSettings::GetSupervisorDataPort(int nSocket)
{
    return Int(BySocket(nSocket, 112, 113));
}

bool CSettings::IsSupervisorPasswordRequired(int nSocket)
{
    return Bool(BySocket(nSocket, 116, 123));
}

bool CSettings::IsSupervisorEncryption(int nSocket)
{
    return Bool(BySocket(nSocket, 121, 124));
}

bool CSettings::IsSupervisorCompression(int nSocket)
{
    return Bool(BySocket(nSocket, 122, 125));
}

CString CSettings::GetQelApiUrl(int nSocket)
{
    return Str(BySocket(nSocket, 128, 129));
}

LONG CSettings::GetCatiPort(int nSocket)
{
    return Int(BySocket(nSocket, 150, 151));
}

LONG CSettings::GetCatiDataPort(int nSocket)
{
    return Int(BySocket(nSocket, 808, 809));
}

bool CSettings::IsCatiPasswordRequired(int nSocket)
{
    return Bool(BySocket(nSocket, 154, 158));
}

bool CSettings::IsCatiEncryption(int nSocket)
{
    return Bool(BySocket(nSocket, 156, 159));
}

bool CSettings::IsCatiCompression(int nSocket)
{
    return Bool(BySocket(nSocket, 157, 801));
}

LONG CSettings::GetCapiPort(int nSocket)
{
    return Int(BySocket(nSocket, 160, 161));
}

bool CSettings::IsCapiPasswordRequired(int nSocket)
{
    return Bool(BySocket(nSocket, 164, 167));
}

bool CSettings::IsCapiEncryption(int nSocket)
{
    return Bool(BySocket(nSocket, 165, 168));
}

bool CSettings::IsCapiCompression(int nSocket)
{
    return Bool(BySocket(nSocket, 166, 169));
}

LONG CSettings::GetWebPort(int nSocket)
{
    return Int(BySocket(nSocket, 170, 171));
}

bool CSettings::IsWebEncryption(int nSocket)
{
    return Bool(BySocket(nSocket, 177, 179));
}

bool CSettings::IsWebCompression(int nSocket)
{
    return Bool(BySocket(nSocket, 178, 810));
}

LONG CSettings::GetApiPort(int nSocket)
{
    return Int(BySocket(nSocket, 180, 181));
}

bool CSettings::IsApiPasswordRequired(int nSocket)
{
    return Bool(BySocket(nSocket, 184, 188));
}

bool CSettings::IsApiEncryption(int nSocket)
{
    return Bool(BySocket(nSocket, 186, 189));
}

bool CSettings::IsApiCompression(int nSocket)
{
    return Bool(BySocket(nSocket, 187, 820));
}

LONG CSettings::GetApiSessionTimeout(int nSocket)
{
    return Int(BySocket(nSocket, 821, 822));
}

LONG CSettings::GetReportingServicePort(int nSocket)
{
    return Int(BySocket(nSocket, 190, 191));
}

bool CSettings::IsReportingServiceEncryption(int nSocket)
{
    return Bool(BySocket(nSocket, 194, 196));
}

bool CSettings::IsReportingServiceCompression(int nSocket)
{
    return Bool(BySocket(nSocket, 195, 197));
}

LONG CSettings::GetExportServicePort(int nSocket)
{
    return Int(BySocket(nSocket, 210, 211));
}

bool CSettings::IsExportServiceEncryption(int nSocket)
{
    return Bool(BySocket(nSocket, 214, 216));
}

bool CSettings::IsExportServiceCompression(int nSocket)
{
    return Bool(BySocket(nSocket, 215, 217));
}

LONG CSettings::GetSupervisorLoginMode(int nSocket)
{
    return LoginMode(nSocket, 116, 123, 126, 127);
}

LONG CSettings::GetCatiLoginMode(int nSocket)
{
    return LoginMode(nSocket, 154, 158, 802, 803);
}

// ---- One socket ----

LONG CSettings::GetAgentMonitoringPort(int nSocket)
{
    return Int(AgentMonitoringSocket(nSocket, 250));
}

bool CSettings::IsAgentMonitoringEncryption(int nSocket)
{
    return Bool(AgentMonitoringSocket(nSocket, 253));
}

bool CSettings::IsAgentMonitoringCompression(int nSocket)
{
    return Bool(AgentMonitoringSocket(nSocket, 254));
}

LONG CSettings::GetRecordingManagementPort(int nSocket)
{
    (void)nSocket;
    return Int(230);
}

bool CSettings::IsRecordingManagementEncryption(int nSocket)
{
    (void)nSocket;
    return Bool(234);
}

bool CSettings::IsRecordingManagementCompression(int nSocket)
{
    (void)nSocket;
    return Bool(235);
}

// ---- Trace and log files ----

CString CSettings::GetSupervisorSocketInputLogPath(bool bExpand)
{
    return File(114, bExpand);
}

void CSettings::SetSupervisorSocketInputLogPath(const CString& strPath)
{
    SetString(114, strPath);
}

CString CSettings::GetSupervisorSocketOutputLogPath(bool bExpand)
{
    return File(115, bExpand);
}

void CSettings::SetSupervisorSocketOutputLogPath(const CString& strPath)
{
    SetString(115, strPath);
}

CString CSettings::GetCatiSocketInputLogPath(bool bExpand)
{
    return File(152, bExpand);
}

void CSettings::SetCatiSocketInputLogPath(const CString& strPath)
{
    SetString(152, strPath);
}

CString CSettings::GetCatiSocketOutputLogPath(bool bExpand)
{
    return File(153, bExpand);
}

void CSettings::SetCatiSocketOutputLogPath(const CString& strPath)
{
    SetString(153, strPath);
}

CString CSettings::GetCapiSocketInputLogPath(bool bExpand)
{
    return File(162, bExpand);
}

void CSettings::SetCapiSocketInputLogPath(const CString& strPath)
{
    SetString(162, strPath);
}

CString CSettings::GetCapiSocketOutputLogPath(bool bExpand)
{
    return File(163, bExpand);
}

void CSettings::SetCapiSocketOutputLogPath(const CString& strPath)
{
    SetString(163, strPath);
}

CString CSettings::GetWebSocketInputLogPath(bool bExpand)
{
    return File(172, bExpand);
}

void CSettings::SetWebSocketInputLogPath(const CString& strPath)
{
    SetString(172, strPath);
}

CString CSettings::GetWebSocketOutputLogPath(bool bExpand)
{
    return File(173, bExpand);
}

void CSettings::SetWebSocketOutputLogPath(const CString& strPath)
{
    SetString(173, strPath);
}

CString CSettings::GetApiSocketInputLogPath(bool bExpand)
{
    return File(182, bExpand);
}

void CSettings::SetApiSocketInputLogPath(const CString& strPath)
{
    SetString(182, strPath);
}

CString CSettings::GetApiSocketOutputLogPath(bool bExpand)
{
    return File(183, bExpand);
}

void CSettings::SetApiSocketOutputLogPath(const CString& strPath)
{
    SetString(183, strPath);
}

CString CSettings::GetReportingServiceSocketInputLogPath(bool bExpand)
{
    return File(192, bExpand);
}

void CSettings::SetReportingServiceSocketInputLogPath(const CString& strPath)
{
    SetString(192, strPath);
}

CString CSettings::GetReportingServiceSocketOutputLogPath(bool bExpand)
{
    return File(193, bExpand);
}

void CSettings::SetReportingServiceSocketOutputLogPath(const CString& strPath)
{
    SetString(193, strPath);
}

CString CSettings::GetExportServiceSocketInputLogPath(bool bExpand)
{
    return File(212, bExpand);
}

void CSettings::SetExportServiceSocketInputLogPath(const CString& strPath)
{
    SetString(212, strPath);
}

CString CSettings::GetExportServiceSocketOutputLogPath(bool bExpand)
{
    return File(213, bExpand);
}

void CSettings::SetExportServiceSocketOutputLogPath(const CString& strPath)
{
    SetString(213, strPath);
}

CString CSettings::GetAgentMonitoringSocketInputLogPath(bool bExpand)
{
    return File(251, bExpand);
}

void CSettings::SetAgentMonitoringSocketInputLogPath(const CString& strPath)
{
    SetString(251, strPath);
}

CString CSettings::GetAgentMonitoringSocketOutputLogPath(bool bExpand)
{
    return File(252, bExpand);
}

void CSettings::SetAgentMonitoringSocketOutputLogPath(const CString& strPath)
{
    SetString(252, strPath);
}

CString CSettings::GetRecordingManagementSocketInputLogPath(bool bExpand)
{
    return File(232, bExpand);
}

void CSettings::SetRecordingManagementSocketInputLogPath(const CString& strPath)
{
    SetString(232, strPath);
}

CString CSettings::GetRecordingManagementSocketOutputLogPath(bool bExpand)
{
    return File(233, bExpand);
}

void CSettings::SetRecordingManagementSocketOutputLogPath(const CString& strPath)
{
    SetString(233, strPath);
}

CString CSettings::GetVocatraSocketInputLogPath(bool bExpand)
{
    return File(102, bExpand);
}

void CSettings::SetVocatraSocketInputLogPath(const CString& strPath)
{
    SetString(102, strPath);
}

CString CSettings::GetVocatraSocketOutputLogPath(bool bExpand)
{
    return File(103, bExpand);
}

void CSettings::SetVocatraSocketOutputLogPath(const CString& strPath)
{
    SetString(103, strPath);
}

CString CSettings::GetSpeechApiSocketInputLogPath(bool bExpand)
{
    return File(241, bExpand);
}

void CSettings::SetSpeechApiSocketInputLogPath(const CString& strPath)
{
    SetString(241, strPath);
}

CString CSettings::GetSpeechApiSocketOutputLogPath(bool bExpand)
{
    return File(242, bExpand);
}

void CSettings::SetSpeechApiSocketOutputLogPath(const CString& strPath)
{
    SetString(242, strPath);
}

CString CSettings::GetLogFilePath(bool bExpand)
{
    return File(15, bExpand);
}

void CSettings::SetLogFilePath(const CString& strPath)
{
    SetString(15, strPath);
}

CString CSettings::GetDebugFilePath(bool bExpand)
{
    const CString strPath = File(kDebugFileId, bExpand);
    if (!strPath.IsEmpty())
        return strPath;
    return FileFolder(File(kMainLogId, bExpand)) + u"DebugQel.txt";
}

void CSettings::SetDebugFilePath(const CString& strPath)
{
    SetString(kDebugFileId, strPath);
}

CString CSettings::GetSoftphoneTracePath(bool bFallBack, bool bCreate)
{
    CString strPath = FolderAsIs(kSoftphoneTraceId);
    bool bSubfolder = false;
    if (strPath.IsEmpty() && bFallBack) {
        strPath = FileFolder(GetLogFilePath(true));
        bSubfolder = true;
    }
    strPath = AddTrailingBackslash(strPath);
    if (bSubfolder)
        strPath += u"Softphone/";
    if (!CUtilities::DirectoryExists(strPath)) {
        if (!bCreate || !CUtilities::CreateDirectoryPath(strPath))
            return CString();
    }
    return strPath;
}

void CSettings::SetSoftphoneTracePath(const CString& strPath)
{
    SetString(kSoftphoneTraceId, strPath);
}

// ---- Other settings of the endpoints and logs ----

LONG CSettings::GetSupervisorSurveyUpdateInterval()
{
    return Int(117);
}

LONG CSettings::GetSupervisorListUpdateInterval()
{
    return Int(118);
}

LONG CSettings::GetSupervisorAgentUpdateInterval()
{
    return Int(119);
}

LONG CSettings::GetSupervisorBatchSize()
{
    return Int(120);
}

LONG CSettings::GetCatiQueueUpdateDelay()
{
    return Int(155);
}

bool CSettings::IsCatiQueueUpdateForInactiveGroups()
{
    return Bool(805);
}

LONG CSettings::GetCatiHeartbeatInterval()
{
    return Int(806);
}

LONG CSettings::GetSoftphoneTraceMode()
{
    return Int(807);
}

LONG CSettings::GetWebInterviewTimeout()
{
    return Int(174);
}

bool CSettings::IsKeepTevraExtRunning()
{
    return Bool(175);
}

LONG CSettings::GetWebQuotaUpdateInterval()
{
    return Int(176);
}

LONG CSettings::GetTspPort()
{
    return Int(200);
}

CString CSettings::GetVocatraHost()
{
    return Str(100);
}

LONG CSettings::GetVocatraPort()
{
    return Int(101);
}

CString CSettings::GetSpeechApiAddress()
{
    return Str(245);
}

LONG CSettings::GetMonitoringApiPort()
{
    return Int(41);
}

bool CSettings::IsMonitoringApiLocalOnly()
{
    return Bool(42);
}

LONG CSettings::GetDebuggingLevel()
{
    return Int(31);
}

LONG CSettings::GetDebugFlushInterval()
{
    return Int(32);
}

LONG CSettings::GetDebugFileInterval()
{
    return Int(33);
}

LONG CSettings::GetSocketLogRetentionDays()
{
    return Int(16);
}

LONG CSettings::GetDebugLogRetentionDays()
{
    return Int(35);
}

LONG CSettings::GetLogErrorAlarmInterval()
{
    return Int(18);
}

bool CSettings::IsCompressSocketLogs()
{
    return Bool(46);
}

bool CSettings::IsCompressDebugLogs()
{
    return Bool(47);
}
