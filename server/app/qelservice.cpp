/*
 * Hosts the server application inside the service framework and turns its outcome into service
 * states, an exit code and event-log entries. ServiceMain copies the stored settings into a new
 * application, runs it on its own thread and blocks until that thread ends. OnStop may come from
 * another thread meanwhile, so the application pointer and the pending-stop flag are shared under
 * one mutex. The setters have to be called before ServiceMain, which reads their values once.
 */
#include "server/app/qelservice.h"

#include <cstdio>
#include <cstring>

#include "platform/synch.h"
#include "platform/trace.h"
#include "qel_version_record.h"
#include "server/app/qelapp.h"

namespace {

constexpr DWORD MSG_SERVICE_STARTED = 0x40000001;
constexpr DWORD MSG_SERVICE_STOPPED = 0x40000003;
constexpr DWORD MSG_TEXT = 0x40000010;
constexpr DWORD MSG_SCM_CONNECT_FAILED = 0xC0000006;
constexpr DWORD MSG_SERVICE_OPEN_FAILED = 0xC0000007;

// The error text of the framework: the system's wording of the code, with the code.
CString FormatServiceError(DWORD dwError)
{
    CString strText;
    strText.Format(u"%s (%lu)", CString::FromUtf8(std::strerror(static_cast<int>(dwError))), dwError);
    return strText;
}

}  // namespace

CQelService::CQelService() : CNTService(u"QEL", QEL_PRODUCT_NAME, SERVICE_ACCEPT_STOP, u"") {}

CQelService::~CQelService() = default;

// An id without a case returns the insert unchanged, without the full stop and line end the others
// add. MSG_TEXT with "Disk full" gives "Disk full." and a line break.
CString CQelService::FormatEventMessage(DWORD dwEventId, const CString& strInsert)
{
    switch (dwEventId) {
    case MSG_SERVICE_STARTED: return u"\"" + strInsert + u"\" started successfully.\r\n";
    case MSG_SERVICE_STOPPED: return u"\"" + strInsert + u"\" stopped successfully.\r\n";
    case MSG_TEXT: return strInsert + u".\r\n";
    case MSG_SCM_CONNECT_FAILED: return u"Failed to connect to the Service Control Manager, Error: " + strInsert + u".\r\n";
    case MSG_SERVICE_OPEN_FAILED: return u"Failed to open the service, Error: " + strInsert + u".\r\n";
    default: return strInsert;
    }
}

void CQelService::ReportEventMessage(WORD wType, DWORD dwEventId, const CString& strInsert)
{
    if (IsEventLogAvailable()) ReportEvent(wType, FormatEventMessage(dwEventId, strInsert));
}

void CQelService::ReportEventError(const CString& strText)
{
    ReportEventMessage(EVENTLOG_ERROR_TYPE, MSG_TEXT, strText);
}

void CQelService::ReportEventInfo(const CString& strText)
{
    ReportEventMessage(EVENTLOG_INFORMATION_TYPE, MSG_TEXT, strText);
}

void CQelService::ShowHelp()
{
    std::fputs("Qel [-service [ -install | -uninstall | -start | -stop ] | -help | -? ]\n", stdout);
    std::fflush(stdout);
}

void CQelService::ReportStartupCompleted()
{
    ReportStatus(SERVICE_RUNNING);
}

void CQelService::ServiceMain(DWORD /*dwArgc*/, LPTSTR* /*lpszArgv*/)
{
    ReportStatus(SERVICE_START_PENDING, 1, 1000);
    auto* pApp = new CQelApp(RunMode::Service, this);
    // The settings go in before the thread is created, so the application has them all when it
    // first runs.
    pApp->SetBrand(m_nBrand);
    pApp->SetMailingDisabled(m_bMailingDisabled != 0);
    pApp->SetDatabaseConnectionString(m_strDatabaseConnectionString);
    pApp->SetDataFolder(m_strDataFolder);
    pApp->SetStartOptions(m_startOptions);
    pApp->m_nThreadID = 0;  // the constructor recorded this thread's
    // This method waits for the thread and then reads its exit code, so it keeps ownership and
    // deletes the object itself.
    pApp->m_bAutoDelete = FALSE;

    bool bStopPending = false;
    {
        // Publishing the application and reading the flag under one lock means a stop is either
        // seen here or finds m_pApp set in OnStop, and cannot fall between the two.
        std::lock_guard<std::mutex> lock(m_mtxApp);
        if (pApp->CreateThread(CREATE_SUSPENDED)) {
            m_pApp = pApp;
            bStopPending = m_bStopPending;
        }
    }
    // m_pApp is set only when the thread was created, so a difference here means that creation
    // failed.
    if (m_pApp != pApp) {
        pApp->LogError(u"[%s] Could not create main thread", u"CQelService::ServiceMain");
        ReportStatus(SERVICE_STOPPED);
        delete pApp;
        SetServiceExitCode(1);
        return;
    }
    // The thread is still suspended, so an early stop is requested before the application runs its
    // first step.
    if (bStopPending) pApp->RequestStop();
    // The service manager hears "running" from the application once its start-up has completed
    // (ReportStartupCompleted): systemd then knows the server serves.
    ReportEventMessage(EVENTLOG_INFORMATION_TYPE, MSG_SERVICE_STARTED, GetDisplayName());
    CSyncHandle hThread = pApp->m_hThread;
    pApp->ResumeThread();
    WaitForSingleObject(hThread, INFINITE);
    DWORD dwExitCode = 0;
    GetExitCodeThread(hThread, &dwExitCode);
    {
        // The pointer is cleared under the lock before the delete, so that OnStop cannot call into
        // a destroyed application.
        std::lock_guard<std::mutex> lock(m_mtxApp);
        m_pApp = nullptr;
    }
    delete pApp;
    SetServiceExitCode(dwExitCode);
    ReportEventMessage(EVENTLOG_INFORMATION_TYPE, MSG_SERVICE_STOPPED, GetDisplayName());
}

void CQelService::OnStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mtxApp);
        if (m_pApp) m_pApp->RequestStop();
        else m_bStopPending = true;
    }
    ReportStatus(SERVICE_STOP_PENDING, 1, 1100);
}

// Checks the service manager first and the installed service second, so that each failure gets its
// own event-log message. A refusal by SetFailureActions itself only returns false here.
bool CQelService::ChangeFailureActions(const SERVICE_FAILURE_ACTIONS& actions)
{
    DWORD dwError = 0;
    if (!IsServiceManagerReachable(dwError)) {
        const CString strError = FormatServiceError(dwError);
        TRACE(u"CQelService::ChangeFailureActions, failed to reach the service manager: %s\n", strError);
        ReportEventMessage(EVENTLOG_ERROR_TYPE, MSG_SCM_CONNECT_FAILED, strError);
        return false;
    }
    if (!IsServiceInstalled(dwError)) {
        const CString strError = FormatServiceError(dwError);
        TRACE(u"CQelService::ChangeFailureActions, failed to open the service: %s\n", strError);
        ReportEventMessage(EVENTLOG_ERROR_TYPE, MSG_SERVICE_OPEN_FAILED, strError);
        return false;
    }
    if (!SetFailureActions(actions, dwError)) return false;
    TRACE(u"CQelService::ChangeFailureActions, Service: %s has successfully changed the failure actions\n",
          GetServiceName());
    return true;
}
