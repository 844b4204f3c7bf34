#include "server/app/qelapp.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "infra/ini/inifilebase.h"
#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/trace.h"
#include "server/app/inifile.h"
#include "server/app/namedmutex.h"
#include "server/app/qelservice.h"
#include "server/app/startup.h"

namespace {

// Thread messages and the timer reach their handlers through this table; entries arrive with them.
const CQelMessageMapEntry s_messageMap[] = {
    {0, 0, 0, 0, MessageMapEnd, nullptr},
};

// The general settings the start-up needs before the configuration is loaded.
class CEarlySettings : public IStartupSettings {
public:
    bool GetTextSetting(int nId, CString& strValue) override
    {
        strValue = m_values[nId];
        return true;
    }
    void SaveTextSetting(int nId, const CString& strValue) override { m_values[nId] = strValue; }

private:
    std::map<int, CString> m_values;
};

// The monitoring endpoint's states of the main thread.
constexpr int32_t MONITORING_BUSY = 1;
constexpr int32_t MONITORING_IDLE = 4;

}  // namespace

CQelApp::CQelApp(RunMode nRunMode, CQelService* pService)
    : CQxSharedApp(u"QEL"), CAppLog(static_cast<int>(nRunMode)), m_pService(pService)
{
    m_nCurrentUserId = -3;  // the server's built-in user acts for the local window
    m_bServerMode = IsUnattendedServerMode();
    m_timeLastErrorAlarm.SetStatus(COleDateTime::null);
    for (bool& bSwitch : m_bStatisticsSwitch) bSwitch = true;
    SetAppLog(this);
}

CQelApp::~CQelApp()
{
    if (GetAppLog() == this) SetAppLog(nullptr);
}

CQelApp* GetQelApp()
{
    return dynamic_cast<CQelApp*>(AfxGetApp());
}

BOOL CQelApp::InitInstance()
{
    // The start-up as far as the server goes today: process, profile, single instance, data folder,
    // master key and configuration database. A failed step ends the thread at once.
    SetThreadName(GetCurrentThreadId(), u"Main thread");
    CQxSharedApp::InitInstance();
    SetRegistryKey(u"Vantrel");
    std::error_code ec;
    std::filesystem::create_directories(m_strDataFolder.ToUtf8(), ec);
    if (ec) {
        ReportErrorText(CString(u"Cannot create the data folder '") + m_strDataFolder + u"': " + CString::FromUtf8(ec.message()));
        m_bStartFailed = true;
        return FALSE;
    }
    CIniFileBase::SetProfileFiles(CIniFileBase::GetDefaultUserProfileFile(),
                                  CIniFileBase::GetDefaultMachineProfileFile(m_strDataFolder));
    CString strError;
    if (!CIniFileBase::OpenRootKeys(nullptr, true, false, &strError)) {
        for (int nStart = 0;;) {
            const CString strLine = strError.Tokenize(u"\n", nStart);
            if (nStart < 0) break;
            ReportErrorText(strLine);
        }
        m_bStartFailed = true;
        return FALSE;
    }
    if (!CheckSingleInstance()) {
        m_bStartFailed = true;
        return FALSE;
    }
    if (m_strDatabaseConnectionString.IsEmpty())
        m_strDatabaseConnectionString = CIniFile::GetText(CIniFile::MainDatabase);
    // Nothing named: the embedded database in the data folder.
    const CString strConnect = m_strDatabaseConnectionString.IsEmpty() ? DefaultConfigDbConnectString(m_strDataFolder)
                                                                        : m_strDatabaseConnectionString;
    CEarlySettings settings;
    if (!PrepareServerStart(settings, m_strDataFolder, strConnect, InitialAccountPassword)) {
        LogError(u"%s", CString(u"QEL startup failed"));
        m_bStartFailed = true;
        return FALSE;
    }
    SetStartupCompleted();
    if (m_pService) m_pService->ReportStartupCompleted();
    LogInfo(u"Data folder '%s' ready; nothing more to start yet", m_strDataFolder);
    // No service keeps the main thread busy yet: the loop ends after what is queued.
    ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
    return TRUE;
}

int CQelApp::ExitInstance()
{
    const int nResult = CQxSharedApp::ExitInstance();
    CIniFileBase::CloseRootKeys();
    return m_bStartFailed ? 1 : nResult;
}

int CQelApp::Run()
{
    // Every mode runs the thread's own loop; there is no window loop.
    return CQxSharedApp::Run();
}

ULONGLONG CQelApp::GetMessageTicks() const
{
    return GetTickCount64();
}

BOOL CQelApp::PreTranslateMessage(MSG& msg)
{
    if (IsServerMode()) GetMonitoringApi().SetThreadStatus(MONITORING_BUSY);
    if (!m_bStartupCompleted.load()) return CQxSharedApp::PreTranslateMessage(msg);
    if (m_nSlowMessageThreshold < 0) m_nSlowMessageThreshold = CSettings::GetSlowProcessingWarningTime();
    const ULONGLONG nStart = GetMessageTicks();
    const BOOL bResult = CQxSharedApp::PreTranslateMessage(msg);
    const ULONGLONG nTaken = GetMessageTicks() - nStart;
    if (nTaken > static_cast<ULONGLONG>(m_nSlowMessageThreshold)) {
        CString strFormat;
        strFormat.Format(u"Main thread: Processing message %u takes %%u ms", msg.message);
        LogDebug(1, strFormat, static_cast<UINT>(nTaken));
        CString strText;
        strText.Format(strFormat, static_cast<UINT>(nTaken));
        TRACE(u"%s\n", strText);
    }
    return bResult;
}

BOOL CQelApp::OnIdle(LONG lCount)
{
    if (IsServerMode()) GetMonitoringApi().SetThreadStatus(MONITORING_IDLE);
    return CQxSharedApp::OnIdle(lCount);
}

const CQelMessageMapEntry* CQelApp::GetMessageMap() const
{
    return s_messageMap;
}

BOOL CQelApp::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    for (const CQelMessageMapEntry* pEntry = GetMessageMap(); pEntry->nKind != MessageMapEnd; ++pEntry) {
        if (pEntry->nMessage != nMsg) continue;
        if (pEntry->nKind == MessageMapThread || pEntry->nKind == MessageMapTimer) {
            (this->*pEntry->pfnHandler)(wParam, lParam);
            return TRUE;
        }
    }
    return CQxSharedApp::OnThreadMessage(nMsg, wParam, lParam);
}

void CQelApp::ProcessMessage(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    for (const CQelMessageMapEntry* pEntry = GetMessageMap(); pEntry->nKind != MessageMapEnd; ++pEntry) {
        if (pEntry->nMessage == nMessage && pEntry->nKind == MessageMapThread) {
            (this->*pEntry->pfnHandler)(wParam, lParam);
            return;
        }
    }
    LogError(u"%s: No handler found for message %ld", u"CQelApp::ProcessMessage", static_cast<LONG>(nMessage));
}

void CQelApp::RequestStop()
{
    if (m_bStopRequested.exchange(true)) return;
    m_bExitRequested = true;
    // Without a telephony link to end first and without the one-second tick that completes an exit, the
    // main thread's loop ends after what is queued.
    ::PostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
}

bool CQelApp::CheckSingleInstance()
{
    m_pSingleInstance = std::make_unique<CNamedMutex>((m_strDataFolder + u"/qel.lock").GetString());
    if (!m_pSingleInstance->AlreadyExists()) return true;
    ReportErrorId(IDS_ALREADY_RUNNING);
    return false;
}

UINT_PTR CQelApp::SetMainTimer(UINT_PTR /*nIdEvent*/, UINT nElapse)
{
    // No main window: a thread timer, its id chosen by the system.
    return ::SetTimer(0, nElapse);
}

void CQelApp::RefreshWorkspaceMenu()
{
    // The workspace menu belongs to the administration window's main frame; there is none to ask.
}

void CQelApp::SignalAlarmInTray()
{
    // The tray icon exists only with the administration window; without it a new alarm shows nothing.
}

void CQelApp::ReportErrorText(LPCTSTR pszText)
{
    CAppLog::ReportErrorText(pszText);
    if (GetRunMode() == static_cast<int>(RunMode::Service) && m_pService) m_pService->ReportEventError(CString(pszText));
}

void CQelApp::WriteLogLine(const CString& strText, int nLevel)
{
    if (GetRunMode() == RUN_MODE_TOOL) return;
    if (HasLogFiles()) {
        CAppLog::WriteLogLine(strText, nLevel);
        return;
    }
    // Until the log files are open: standard output, a service's journal.
    SYSTEMTIME st;
    GetSystemTime(&st);
    std::fputs(FormatLogLine(st, GetCurrentThreadId(), nLevel, strText).ToUtf8().c_str(), stdout);
    std::fflush(stdout);
}

void CQelApp::LogSharedErrorV(LPCTSTR pszFormat, CFormatArgs args)
{
    LogErrorV(pszFormat, args);
}

bool CQelApp::LockObject(SHORT /*nObjectType*/, LONG /*nId*/, int& nResult, CString& /*strText*/, bool /*bFlag*/)
{
    // The edit locks arrive with the object update pipeline; until then nothing is locked.
    nResult = 112;
    LogError(u"%s: not available", u"CQelApp::LockObject");
    return false;
}

void CQelApp::UnlockObject(SHORT /*nObjectType*/, LONG /*nId*/) {}
