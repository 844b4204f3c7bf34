// CNTService: the service framework a program's service class derives from, for systemd.
//
// The program's service runs in the foreground under systemd (a unit of Type=notify): ReportStatus
// tells the service manager through the sd_notify datagram protocol ($NOTIFY_SOCKET), SIGTERM and SIGINT
// reach the stop-control handler OnStop on a control thread of the framework, and the event log is
// syslog. Installing writes the unit file (and enables it when systemd runs), uninstalling disables and
// removes it; start and stop ask systemctl.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

constexpr DWORD SERVICE_STOPPED = 0x1;
constexpr DWORD SERVICE_START_PENDING = 0x2;
constexpr DWORD SERVICE_STOP_PENDING = 0x3;
constexpr DWORD SERVICE_RUNNING = 0x4;

constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_AUTO_START = 0x2;

constexpr WORD EVENTLOG_ERROR_TYPE = 0x1;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x4;

enum SC_ACTION_TYPE { SC_ACTION_NONE = 0, SC_ACTION_RESTART = 1 };
struct SC_ACTION {
    SC_ACTION_TYPE Type;
    DWORD Delay;  // milliseconds
};
struct SERVICE_FAILURE_ACTIONS {
    DWORD dwResetPeriod = 0;  // seconds
    CString strRebootMsg;
    CString strCommand;
    std::vector<SC_ACTION> arrActions;
};

// Sends one sd_notify state ("READY=1", "STOPPING=1", "STATUS=...") to the service manager; false when
// $NOTIFY_SOCKET is not set (not run by systemd) or the datagram cannot be sent.
bool NotifyServiceManager(const std::string& strState);

class CNTServiceCommandLineInfo {
public:
    enum EShellCommand { RunAsService, InstallService, UninstallService, StartTheService, StopTheService, ShowServiceHelp };

    // The framework's own switches, "/" or "-" and any case: -install, -uninstall (or -remove), -start,
    // -stop, -help and -?, and the account options U:<user> and P:<password>; others are left to the program.
    void ParseCommandLine(const std::vector<CString>& arrArgs);

    EShellCommand m_nShellCommand = RunAsService;
    CString m_strUserName;
    CString m_strPassword;       // systemd needs none: never stored
    bool m_bAutomaticStart = false;
    // Appended to the installed command line, one argument each (no quoting needed).
    std::vector<CString> m_arrServiceParameters;
};

class CNTService {
public:
    CNTService(LPCTSTR pszServiceName, LPCTSTR pszDisplayName, DWORD dwControlsAccepted, LPCTSTR pszDescription);
    virtual ~CNTService();
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    const CString& GetServiceName() const { return m_strServiceName; }
    const CString& GetDisplayName() const { return m_strDisplayName; }
    // Whether installation appends the parsed extra parameters to the service's command line.
    void SetAppendParameters(bool bAppend) { m_bAppendParameters = bAppend; }
    // The unit folder (default /etc/systemd/system) and the program the unit starts (default: this one).
    void SetUnitFolder(const CString& strFolder) { m_strUnitFolder = strFolder; }
    void SetProgramPath(const CString& strPath) { m_strProgramPath = strPath; }
    CString GetUnitFilePath() const;
    CString GetFailureActionsFilePath() const;

    // Carries out the parsed command: install, uninstall, start, stop, help, or run the service (its
    // ServiceMain in the foreground, with the control thread and syslog). 0 or an error code; running
    // gives the exit code the service set.
    DWORD ProcessShellCommand(CNTServiceCommandLineInfo& info);

    virtual void ServiceMain(DWORD dwArgc, LPTSTR* lpszArgv) = 0;
    virtual void OnStop() {}
    virtual void ShowHelp();

    void ReportStatus(DWORD dwCurrentState, DWORD dwCheckPoint = 0, DWORD dwWaitHint = 0);
    DWORD GetStatus() const { return m_dwCurrentState.load(); }
    void SetServiceExitCode(DWORD dwExitCode) { m_dwServiceExitCode = dwExitCode; }
    // Whether the event log (syslog) is open: while the service runs.
    bool IsEventLogAvailable() const { return m_bEventLogOpen.load(); }
    // One entry; nothing when the event log is not open.
    void ReportEvent(WORD wType, const CString& strText);

    // The failure actions as systemd restart settings (a drop-in beside the unit file); false when the
    // unit is not installed or the drop-in cannot be written, with the error code.
    bool IsServiceManagerReachable(DWORD& dwError) const;
    bool IsServiceInstalled(DWORD& dwError) const;
    bool SetFailureActions(const SERVICE_FAILURE_ACTIONS& actions, DWORD& dwError);
    // The last processed command (InstallService after an installation).
    CNTServiceCommandLineInfo::EShellCommand GetProcessedCommand() const { return m_nProcessed; }

protected:
    // systemctl with the arguments; its exit status, or an error code when it cannot be run. Skipped
    // (0) when systemd does not run on this machine.
    virtual DWORD RunServiceManager(const std::vector<std::string>& arrArgs);
    virtual void WriteEventLog(WORD wType, const CString& strText);
    virtual bool IsSystemdRunning() const;
    // Output of install, uninstall, start and stop.
    virtual void Trace(const CString& strText, bool bError);

private:
    DWORD Install(const CNTServiceCommandLineInfo& info);
    DWORD Uninstall();
    DWORD RunService();
    void ControlThread();

    CString m_strServiceName;
    CString m_strDisplayName;
    DWORD m_dwControlsAccepted;
    CString m_strDescription;
    CString m_strProgramPath;
    CString m_strUnitFolder;
    bool m_bAppendParameters = false;
    std::atomic<DWORD> m_dwCurrentState{SERVICE_STOPPED};
    std::atomic<bool> m_bEventLogOpen{false};
    DWORD m_dwServiceExitCode = 0;
    CNTServiceCommandLineInfo::EShellCommand m_nProcessed = CNTServiceCommandLineInfo::RunAsService;
    std::string m_strLogIdent;  // openlog keeps the pointer
    std::atomic<bool> m_bControlThreadEnding{false};
    std::thread m_controlThread;
};

// One ExecStart argument in systemd's quoting: in double quotes, with backslashes, quotes and control
// characters escaped and "%" and "$" doubled, so that systemd passes it on unchanged.
std::string QuoteUnitArgument(const std::string& strArg);
