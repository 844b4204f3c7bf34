// CQelService: the server as a systemd service. The process entry makes it for "-service" and lets the
// framework install, uninstall, start or stop the service, or run it: then ServiceMain runs the whole
// server in an application object of run mode 0 on a thread of its own, and SIGTERM asks that
// application to stop. The service manager hears that the service is running once the application's
// start-up has completed. The event log is syslog.
#pragma once

#include <mutex>

#include "platform/cstring.h"
#include "platform/ntservice.h"
#include "server/app/startoptions.h"

class CQelApp;


class CQelService : public CNTService {
public:
    CQelService();
    ~CQelService() override;

    void SetMailingDisabled(bool bDisabled) { m_bMailingDisabled = bDisabled ? 1 : 0; }
    void SetBrand(int nBrand) { m_nBrand = nBrand; }
    void SetDatabaseConnectionString(const CString& strConnect) { m_strDatabaseConnectionString = strConnect; }
    void SetDataFolder(const CString& strFolder) { m_strDataFolder = strFolder; }
    // The one-start switches and the connection string's source, handed to the application.
    void SetStartOptions(const CQelStartOptions& options) { m_startOptions = options; }

    void ServiceMain(DWORD dwArgc, LPTSTR* lpszArgv) override;
    // The stop control (SIGTERM): asks the application to stop; one that arrives before the application
    // exists is kept and asked as soon as it does.
    void OnStop() override;
    // "Qel [-service [ -install | -uninstall | -start | -stop ] | -help | -? ]"
    void ShowHelp() override;

    // Event-log entries with the text as %1 ("%1."); nothing when the event log is not open.
    void ReportEventError(const CString& strText);
    void ReportEventInfo(const CString& strText);
    // The application has completed its start-up: the service runs.
    void ReportStartupCompleted();
    // Restart after failures as the record says; false (reported to the event log) when the service
    // manager or the service cannot be reached.
    bool ChangeFailureActions(const SERVICE_FAILURE_ACTIONS& actions);

    // The event-log message of an id with its insert, as the program's message table words it.
    static CString FormatEventMessage(DWORD dwEventId, const CString& strInsert);

private:
    void ReportEventMessage(WORD wType, DWORD dwEventId, const CString& strInsert);

    int m_bMailingDisabled = 0;
    int m_nBrand = 0;
    CString m_strDatabaseConnectionString;
    CString m_strDataFolder;
    CQelStartOptions m_startOptions;

    std::mutex m_mtxApp;  // m_pApp and m_bStopPending, against the control thread
    CQelApp* m_pApp = nullptr;
    bool m_bStopPending = false;
};
