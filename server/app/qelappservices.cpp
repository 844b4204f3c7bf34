// Start-up services of the application object: the main thread's listening sockets, the linked servers of the reporting server, the logs, and the probes.
#include "infra/sockets/asyncsocketex.h"
#include "infra/log/logfile.h"
#include "model/alarms/alarm.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settings.h"
#include "server/alarms/alarmcentre.h"
#include "server/app/qelalarmcentre.h"
#include "server/app/qelapp.h"
#include "server/base/connectionstrings.h"
#include "server/configdb/qeldbodbc.h"
#include "server/stats/statdb.h"

namespace {

// The fixed configuration ids and types the linked servers are decided by.
constexpr LONG CONFIG_MAIN = 1;
constexpr LONG CONFIG_REPORTING = 5;
constexpr LONG TYPE_MAIN = 1;
constexpr LONG TYPE_STATISTICS = 2;
constexpr LONG TYPE_LISTS = 3;

CString ReportingConnectionString(const CDatabaseConnectionConfiguration& configuration)
{
    return configuration.GetConnectionStringReports().IsEmpty() ? configuration.GetConnectionString()
                                                                 : configuration.GetConnectionStringReports();
}

}  // namespace

CAsyncSocketEx* CQelApp::OpenListenSocket(const CString& strName, CAsyncSocketEx* pSocket, LONG nPort)
{
    if (nPort < 1 || nPort > 65535) {
        // The kind is switched off.
        delete pSocket;
        return nullptr;
    }
    if (pSocket->Create(static_cast<UINT>(nPort), SOCK_STREAM, FD_ALL_EVENTS) && pSocket->Listen(5)) {
        m_arrListenSockets.push_back(pSocket);
        return pSocket;
    }
    delete pSocket;
    ReportErrorId(IDS_SOCKET_BLOCKED, strName, nPort);
    return nullptr;
}

CString CQelApp::GetReportingConnectionString()
{
    if (auto pReporting = CDatabaseConnectionConfiguration::GetObject(CONFIG_REPORTING)) {
        if (!pReporting->GetConnectionString().IsEmpty()) return pReporting->GetConnectionString();
        if (!pReporting->GetConnectionStringReports().IsEmpty()) return pReporting->GetConnectionStringReports();
    }
    if (auto pMain = CDatabaseConnectionConfiguration::GetObject(CONFIG_MAIN))
        if (!pMain->GetConnectionStringReports().IsEmpty()) return pMain->GetConnectionStringReports();
    return m_strDatabaseConnectionString;
}

void CQelApp::UpdateLinkedServers()
{
    CString strMain = m_strDatabaseConnectionString;
    if (auto pMain = CDatabaseConnectionConfiguration::GetObject(CONFIG_MAIN))
        if (!pMain->GetConnectionStringReports().IsEmpty()) strMain = pMain->GetConnectionStringReports();
    CList<std::shared_ptr<const CDatabaseConnectionConfiguration>> listConfigurations;
    CDatabaseConnectionConfiguration::GetObjects(listConfigurations, false);
    bool bNeeded = false;
    for (POSITION pos = listConfigurations.GetHeadPosition(); pos && !bNeeded;) {
        const auto& pConfiguration = listConfigurations.GetNext(pos);
        if (pConfiguration->GetType() == TYPE_MAIN) continue;
        const CString strConnect = ReportingConnectionString(*pConfiguration);
        bNeeded = !strConnect.IsEmpty() && !IsSameServerAndLogin(strConnect, strMain);
    }
    for (POSITION pos = listConfigurations.GetHeadPosition(); pos && !bNeeded;) {
        const auto& pConfiguration = listConfigurations.GetNext(pos);
        if (pConfiguration->GetType() != TYPE_LISTS && pConfiguration->GetType() != TYPE_STATISTICS) continue;
        const CString& strConnect = pConfiguration->GetConnectionString();
        bNeeded = !strConnect.IsEmpty() && !IsSameServerAndLogin(strConnect, m_strDatabaseConnectionString);
    }
    if (!bNeeded) {
        LogDebug(2, u"%s", CString(u"No linked servers are necessary - skipping linked server creation"));
        return;
    }
    bool bTrusted = false;
    CString strServer, strDatabase, strUser, strPassword;
    ParseConnectionString(GetReportingConnectionString(), bTrusted, strServer, strDatabase, strUser, strPassword);
    LogDebug(2, u"Verifying linked servers on server %s ...", strServer);
    // Linked servers belong to the one database server this system does not speak to: the reporting
    // server cannot be reached, and nothing more happens.
}

void CQelApp::OpenLogFiles(const CString& strMainPath, const CString& strDebugPath)
{
    m_strMainLogPath = strMainPath;
    m_pLogMain->SetFileName(strMainPath);
    m_pLogMain->Enable(true);
    m_strDebugLogPath = strDebugPath;
    m_pLogDebug->SetFileName(strDebugPath);
    m_pLogDebug->Enable(GetDebugLevel() >= 1);
    PublishLogFiles();
}

void CQelApp::PublishLogFiles()
{
    // A log that is off (no path, or one that begins with ";") takes no lines; with both off the lines go
    // to standard output, not nowhere.
    const auto isOn = [](CLogFile& log, const CString& strPath) {
        return log.IsEnabled() && !strPath.IsEmpty() && strPath[0] != u';';
    };
    SetLogFiles(isOn(*m_pLogMain, m_strMainLogPath) ? m_pLogMain.get() : nullptr,
                isOn(*m_pLogDebug, m_strDebugLogPath) ? m_pLogDebug.get() : nullptr);
}

void CQelApp::CloseLogFiles()
{
    SetLogFiles(nullptr, nullptr);
    m_pLogMain->Enable(false);
    m_pLogMain->Close();
    m_pLogDebug->Enable(false);
    m_pLogDebug->Close();
}

LONG CQelApp::GetTotalAlarmCount()
{
    return m_pStatDb ? m_pStatDb->GetTotalAlarmCount() : 0;
}

LONG CQelApp::GetTotalRecordingCount()
{
    return m_pStatDb ? m_pStatDb->GetTotalRecordingCount() : 0;
}

// Without a statistics store every maximum is 1.
LONG CQelApp::GetStatisticsMaxCallId()
{
    return 1;
}

LONG CQelApp::GetStatisticsMaxSessionId()
{
    return 1;
}

LONG CQelApp::GetStatisticsMaxSupervisorSessionId()
{
    return 1;
}

LONG CQelApp::GetStatisticsMaxApiSessionId()
{
    return 1;
}

LONG CQelApp::GetMaxObjectGroupId()
{
    // A connection of its own, so that any thread may ask.
    auto pDb = std::make_shared<CQelDbODBC>(true, false, true);
    return pDb->GetMaxObjectGroupId();
}

LONG CQelApp::GetProcessMemoryMB()
{
    return m_pAlarmCentre->CAlarmCentre::GetMemoryUsage();
}
