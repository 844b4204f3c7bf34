// Kept as our own: the sd_notify lines are one text datagram each, too little to take libsystemd for.
#include "platform/ntservice.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file.h"

// Turns one parsed command into work on a systemd unit, or runs the service itself in the
// foreground. ProcessShellCommand picks the path: installing and removing work on the unit file
// first-hand and call systemctl for the rest, starting and stopping go through systemctl alone,
// and RunService blocks until ServiceMain returns. While the service runs, a control thread waits
// for the stop signals and calls OnStop, and ReportStatus passes state changes to the service
// manager. The unit's Type=notify ties both halves together, as systemd counts the service as
// started only after the running program has sent READY=1.
extern char** environ;

namespace {

// Windows error numbers, returned through the same DWORD as errno values and systemctl exit
// statuses. Both of those are smaller on Linux (an exit status ends at 255), so these three stay
// distinguishable.
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

bool IsSwitch(const CString& strArg, const char16_t* pszName)
{
    // A lone "-" or "/" is no switch. For "/Install" the first character is cut off and "Install"
    // is compared without regard to case.
    if (strArg.GetLength() < 2 || (strArg[0] != u'-' && strArg[0] != u'/')) return false;
    return strArg.Mid(1).CompareNoCase(pszName) == 0;
}

bool HasPrefixNoCase(const CString& strArg, const char16_t* pszPrefix)
{
    const CString strPrefix(pszPrefix);
    return strArg.GetLength() >= strPrefix.GetLength() && strArg.Left(strPrefix.GetLength()).CompareNoCase(strPrefix) == 0;
}

// Account names systemd takes in User=; anything else (a line break above all) could change the unit.
bool IsPlainUserName(const CString& strName)
{
    if (strName.IsEmpty() || strName.GetLength() > 64 || strName[0] == u'-') return false;
    for (int i = 0; i < strName.GetLength(); ++i) {
        const char16_t ch = strName[i];
        const bool bOk = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                         ch == u'.' || ch == u'_' || ch == u'-';
        if (!bOk) return false;
    }
    return true;
}

// Empty when the link cannot be read; Install then refuses with ENOENT unless SetProgramPath has
// supplied a path.
CString ProgramPathOfThisProcess()
{
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? CString() : CString::FromUtf8(path.string());
}

}  // namespace

bool NotifyServiceManager(const std::string& strState)
{
    const char* pszSocket = std::getenv("NOTIFY_SOCKET");
    if (!pszSocket || !*pszSocket) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t nLen = std::strlen(pszSocket);
    // The length must stay below the size of sun_path, so a file system path keeps a terminating
    // zero from the zeroed structure. Only absolute paths and "@" names are accepted.
    if (nLen >= sizeof(addr.sun_path) || (pszSocket[0] != '/' && pszSocket[0] != '@')) return false;
    std::memcpy(addr.sun_path, pszSocket, nLen);
    if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';  // the abstract name space
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The exact length matters for abstract names: there zero bytes count as part of the name, so
    // passing sizeof(addr) would address a different socket. With "@abc" the length is the offset
    // of sun_path plus 4, the leading zero included.
    const socklen_t nAddrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + nLen);
    const ssize_t n = sendto(fd, strState.data(), strState.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                             nAddrLen);
    close(fd);
    // True means that the whole state went out as one datagram, not that the service manager has
    // acted on it.
    return n == static_cast<ssize_t>(strState.size());
}

// Works byte by byte on UTF-8 text. For example a"b%c becomes "a\"b%%c" with the outer quotes
// included, and a line feed becomes \x0a, so an argument cannot end the ExecStart line early.
std::string QuoteUnitArgument(const std::string& strArg)
{
    std::string out = "\"";
    for (const char ch : strArg) {
        // Bytes of multi-byte UTF-8 characters are 0x80 and above; as a signed char they would be
        // negative, pass the test for control characters and be escaped. Unsigned, they reach the
        // last branch and are copied as they are.
        const unsigned char uch = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (ch == '%' || ch == '$') {
            out += ch;
            out += ch;
        } else if (uch < 0x20 || uch == 0x7F) {
            char sz[8];
            std::snprintf(sz, sizeof(sz), "\\x%02x", uch);
            out += sz;
        } else {
            out += ch;
        }
    }
    return out + '"';
}

void CNTServiceCommandLineInfo::ParseCommandLine(const std::vector<CString>& arrArgs)
{
    // Element 0 is skipped as the program's own name. When several commands are given the last one
    // wins, and an argument that matches nothing changes nothing, so without a command switch
    // m_nShellCommand keeps its value, RunAsService by default.
    for (size_t i = 1; i < arrArgs.size(); ++i) {
        const CString& strArg = arrArgs[i];
        if (IsSwitch(strArg, u"install")) m_nShellCommand = InstallService;
        else if (IsSwitch(strArg, u"uninstall") || IsSwitch(strArg, u"remove")) m_nShellCommand = UninstallService;
        else if (IsSwitch(strArg, u"start")) m_nShellCommand = StartTheService;
        else if (IsSwitch(strArg, u"stop")) m_nShellCommand = StopTheService;
        else if (IsSwitch(strArg, u"help") || IsSwitch(strArg, u"?")) m_nShellCommand = ShowServiceHelp;
        else if (HasPrefixNoCase(strArg, u"U:")) m_strUserName = strArg.Mid(2);
        else if (HasPrefixNoCase(strArg, u"P:")) m_strPassword = strArg.Mid(2);
    }
}

// The program path and the unit folder are only defaults here; SetProgramPath and SetUnitFolder
// must be called before the command is processed to have an effect on it.
CNTService::CNTService(LPCTSTR pszServiceName, LPCTSTR pszDisplayName, DWORD dwControlsAccepted, LPCTSTR pszDescription)
    : m_strServiceName(pszServiceName),
      m_strDisplayName(pszDisplayName),
      m_dwControlsAccepted(dwControlsAccepted),
      m_strDescription(pszDescription),
      m_strProgramPath(ProgramPathOfThisProcess()),
      m_strUnitFolder(u"/etc/systemd/system")
{
}

CNTService::~CNTService()
{
    // RunService joins the thread itself on its normal way out, so this matters when it was left
    // early, for example by an exception from ServiceMain. Destroying a std::thread that is still
    // joinable would terminate the process.
    if (m_controlThread.joinable()) {
        m_bControlThreadEnding = true;
        pthread_kill(m_controlThread.native_handle(), SIGTERM);
        m_controlThread.join();
    }
}

CString CNTService::GetUnitFilePath() const
{
    return m_strUnitFolder + u"/" + m_strServiceName + u".service";
}

CString CNTService::GetFailureActionsFilePath() const
{
    // For a service named "foo" in the default folder this is
    // /etc/systemd/system/foo.service.d/failure-actions.conf; systemd reads *.conf files in that
    // folder on top of the unit file.
    return GetUnitFilePath() + u".d/failure-actions.conf";
}

void CNTService::ShowHelp()
{
    std::fputs("usage: -service [-install [U:<user>] | -uninstall | -start | -stop]\n", stdout);
}

void CNTService::Trace(const CString& strText, bool bError)
{
    std::FILE* pOut = bError ? stderr : stdout;
    std::fputs((strText.ToUtf8() + "\n").c_str(), pOut);
    // Flushed at once so that these lines keep their place relative to the output of a systemctl
    // child, which writes to the same descriptors.
    std::fflush(pOut);
}

bool CNTService::IsSystemdRunning() const
{
    return access("/run/systemd/system", F_OK) == 0;
}

// Blocks until systemctl has ended. A result of 0 also stands for "systemd does not run here", so
// a caller that needs the command to have really happened must ask IsSystemdRunning first.
DWORD CNTService::RunServiceManager(const std::vector<std::string>& arrArgs)
{
    if (!IsSystemdRunning()) return 0;
    std::vector<char*> argv;
    std::string strProgram = "systemctl";
    argv.push_back(strProgram.data());
    // argv needs writable strings, hence the copies. The vector must not grow after its pointers
    // are taken, and it has to live until the spawn call is done.
    std::vector<std::string> copies(arrArgs);
    for (std::string& s : copies) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int nSpawn = posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself and need not set errno.
    if (nSpawn != 0) return static_cast<DWORD>(nSpawn);
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) return static_cast<DWORD>(errno);
    }
    // A systemctl ended by a signal has no exit status; EINTR stands in so that the result is not
    // 0.
    return WIFEXITED(nStatus) ? static_cast<DWORD>(WEXITSTATUS(nStatus)) : static_cast<DWORD>(EINTR);
}

void CNTService::WriteEventLog(WORD wType, const CString& strText)
{
    // Trailing line breaks are dropped, as each call makes one log entry. The text goes in through
    // "%s", so a percent sign in it is not taken as a format.
    std::string s = strText.ToUtf8();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    syslog(wType == EVENTLOG_ERROR_TYPE ? LOG_ERR : LOG_INFO, "%s", s.c_str());
}

void CNTService::ReportEvent(WORD wType, const CString& strText)
{
    if (m_bEventLogOpen.load()) WriteEventLog(wType, strText);
}

void CNTService::ReportStatus(DWORD dwCurrentState, DWORD /*dwCheckPoint*/, DWORD /*dwWaitHint*/)
{
    // systemd keeps its own start and stop time-outs (the unit's); check points and hints have no place.
    m_dwCurrentState = dwCurrentState;
    // The result of the notification is ignored on purpose of running without a service manager:
    // with no NOTIFY_SOCKET the state is still stored and GetStatus still reports it. A state not
    // listed here is announced as stopped.
    switch (dwCurrentState) {
    case SERVICE_START_PENDING:
        NotifyServiceManager("STATUS=Starting");
        break;
    case SERVICE_RUNNING:
        NotifyServiceManager("READY=1\nSTATUS=Running");
        break;
    case SERVICE_STOP_PENDING:
        NotifyServiceManager("STOPPING=1\nSTATUS=Stopping");
        break;
    default:
        NotifyServiceManager("STATUS=Stopped");
        break;
    }
}

DWORD CNTService::ProcessShellCommand(CNTServiceCommandLineInfo& info)
{
    // Recorded before the command is carried out, so GetProcessedCommand names it even when it
    // failed.
    m_nProcessed = info.m_nShellCommand;
    const std::string strUnit = m_strServiceName.ToUtf8() + ".service";
    switch (info.m_nShellCommand) {
    case CNTServiceCommandLineInfo::InstallService:
        return Install(info);
    case CNTServiceCommandLineInfo::UninstallService:
        return Uninstall();
    case CNTServiceCommandLineInfo::StartTheService:
    case CNTServiceCommandLineInfo::StopTheService: {
        // Checked here because RunServiceManager would skip the call and return 0, which would
        // look like a successful start or stop.
        if (!IsSystemdRunning()) {
            Trace(u"systemd does not run on this machine: the service cannot be started or stopped", true);
            return ERROR_SERVICE_NOT_ACTIVE;
        }
        const bool bStart = info.m_nShellCommand == CNTServiceCommandLineInfo::StartTheService;
        const DWORD dwResult = RunServiceManager({bStart ? "start" : "stop", strUnit});
        if (dwResult != 0) Trace(CString(u"systemctl could not ") + (bStart ? u"start " : u"stop ") + m_strServiceName, true);
        return dwResult;
    }
    case CNTServiceCommandLineInfo::ShowServiceHelp:
        ShowHelp();
        return 0;
    case CNTServiceCommandLineInfo::RunAsService:
        break;
    }
    return RunService();
}

// All checks come before the first write, so a refused installation leaves nothing behind. An
// existing unit file is never overwritten; it has to be uninstalled first.
DWORD CNTService::Install(const CNTServiceCommandLineInfo& info)
{
    const std::string strPath = GetUnitFilePath().ToUtf8();
    struct stat st {};
    if (stat(strPath.c_str(), &st) == 0) {
        Trace(CString(u"The service ") + m_strServiceName + u" is installed already: " + GetUnitFilePath(), true);
        return ERROR_SERVICE_EXISTS;
    }
    if (!info.m_strUserName.IsEmpty() && !IsPlainUserName(info.m_strUserName)) {
        Trace(CString(u"Not a user name the service can run as: ") + info.m_strUserName, true);
        return EINVAL;
    }
    if (m_strProgramPath.IsEmpty()) {
        Trace(CString(u"The path of this program cannot be read"), true);
        return ENOENT;
    }
    std::string strExec = QuoteUnitArgument(m_strProgramPath.ToUtf8());
    if (m_bAppendParameters)
        for (const CString& strArg : info.m_arrServiceParameters) strExec += ' ' + QuoteUnitArgument(strArg.ToUtf8());
    std::string strDescription = m_strDisplayName.ToUtf8();
    // A line break in the display name would end the Description line and let the rest be read as
    // another unit setting, so control characters become spaces.
    for (char& ch : strDescription)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
    std::string strText = "[Unit]\nDescription=" + strDescription +
                          "\nAfter=network-online.target\nWants=network-online.target\n\n"
                          "[Service]\nType=notify\nNotifyAccess=main\nExecStart=" + strExec +
                          "\nKillSignal=SIGTERM\n"
                          // Start-up waits for its database as long as it takes; the service reports
                          // ready only when it has started.
                          "TimeoutStartSec=infinity\n";
    // Must be added before the [Install] header, while the text is still in the [Service] section.
    // Without a user name no User= line is written and systemd uses its default account, root.
    if (!info.m_strUserName.IsEmpty()) strText += "User=" + info.m_strUserName.ToUtf8() + "\n";
    strText += "\n[Install]\nWantedBy=multi-user.target\n";
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, writing the unit file
    // fails next and reports the reason.
    std::filesystem::create_directories(m_strUnitFolder.ToUtf8(), ec);
    if (const DWORD dwError = static_cast<DWORD>(WriteFileWhole(strPath, strText, 0600)); dwError != 0) {
        Trace(CString(u"The unit file ") + GetUnitFilePath() + u" cannot be written: " + CString::FromUtf8(std::strerror(static_cast<int>(dwError))), true);
        return dwError;
    }
    if (!IsSystemdRunning()) {
        Trace(CString(u"Service ") + m_strServiceName + u" installed: " + GetUnitFilePath() +
                  u" (systemd does not run here: the unit is not enabled)",
              false);
        return 0;
    }
    // systemd has to read the new file before it is enabled. Enabling happens only when automatic
    // start was asked for, and nothing here starts the service.
    DWORD dwResult = RunServiceManager({"daemon-reload"});
    if (dwResult == 0 && info.m_bAutomaticStart) dwResult = RunServiceManager({"enable", m_strServiceName.ToUtf8() + ".service"});
    // The unit file stays in place after this failure, so another installation gets
    // ERROR_SERVICE_EXISTS until the service is uninstalled.
    if (dwResult != 0) {
        Trace(CString(u"The unit file ") + GetUnitFilePath() + u" was written, but systemctl could not take it", true);
        return dwResult;
    }
    Trace(CString(u"Service ") + m_strServiceName + u" installed: " + GetUnitFilePath(), false);
    return 0;
}

DWORD CNTService::Uninstall()
{
    const std::string strPath = GetUnitFilePath().ToUtf8();
    struct stat st {};
    if (stat(strPath.c_str(), &st) != 0) {
        Trace(CString(u"The service ") + m_strServiceName + u" is not installed (" + GetUnitFilePath() + u")", true);
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    // Stopped and disabled first, as the unit file is then gone.
    const DWORD dwResult = RunServiceManager({"disable", "--now", m_strServiceName.ToUtf8() + ".service"});
    // Both the unit file and its drop-in folder are kept when systemctl fails, so the removal can
    // be tried again. Without systemd the result is 0 and the files are simply deleted.
    if (dwResult != 0) {
        Trace(CString(u"systemctl could not stop and disable ") + m_strServiceName, true);
        return dwResult;
    }
    std::error_code ec;
    std::filesystem::remove_all(GetUnitFilePath().ToUtf8() + ".d", ec);
    if (unlink(strPath.c_str()) != 0) {
        // Saved at once, since building the message below makes calls that may change errno.
        const int nError = errno;
        Trace(CString(u"The unit file ") + GetUnitFilePath() + u" cannot be removed: " + CString::FromUtf8(std::strerror(nError)), true);
        return static_cast<DWORD>(nError);
    }
    RunServiceManager({"daemon-reload"});
    Trace(CString(u"Service ") + m_strServiceName + u" removed", false);
    return 0;
}

// Judges by write access to the unit folder and does not contact systemd. dwError is set only when
// the answer is false.
bool CNTService::IsServiceManagerReachable(DWORD& dwError) const
{
    if (access(m_strUnitFolder.ToUtf8().c_str(), W_OK) == 0) return true;
    dwError = static_cast<DWORD>(errno);
    return false;
}

bool CNTService::IsServiceInstalled(DWORD& dwError) const
{
    struct stat st {};
    if (stat(GetUnitFilePath().ToUtf8().c_str(), &st) == 0) return true;
    dwError = errno == ENOENT ? ERROR_SERVICE_DOES_NOT_EXIST : static_cast<DWORD>(errno);
    return false;
}

bool CNTService::SetFailureActions(const SERVICE_FAILURE_ACTIONS& actions, DWORD& dwError)
{
    // systemd restarts on failure; a reboot or a command has no counterpart and is not configured.
    std::string strText = "[Service]\n";
    // Only the first restart action counts, since the drop-in holds a single delay: with restarts
    // after 5000 and then 60000 milliseconds it gets RestartSec=5000ms. Without a restart action,
    // restarting is switched off explicitly.
    const SC_ACTION* pRestart = nullptr;
    for (const SC_ACTION& action : actions.arrActions)
        if (action.Type == SC_ACTION_RESTART && !pRestart) pRestart = &action;
    if (pRestart) strText += "Restart=on-failure\nRestartSec=" + std::to_string(pRestart->Delay) + "ms\n";
    else strText += "Restart=no\n";
    const std::string strFolder = GetUnitFilePath().ToUtf8() + ".d";
    // An existing folder is fine, so the settings can be written again. mkdir makes one level only
    // and fails when the unit folder itself is absent.
    if (mkdir(strFolder.c_str(), 0755) != 0 && errno != EEXIST) {
        dwError = static_cast<DWORD>(errno);
        return false;
    }
    dwError = static_cast<DWORD>(WriteFileWhole(GetFailureActionsFilePath().ToUtf8(), strText, 0600));
    if (dwError != 0) return false;
    dwError = RunServiceManager({"daemon-reload"});
    return dwError == 0;
}

// sigwait needs both signals blocked in this thread, which it inherits from RunService. OnStop
// therefore runs as ordinary code rather than in a signal handler, and may lock or allocate. It is
// called for each signal taken, so a second SIGINT during a slow stop calls it again, and
// overrides must bear that.
void CNTService::ControlThread()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    for (;;) {
        int nSignal = 0;
        if (sigwait(&set, &nSignal) != 0) continue;
        if (m_bControlThreadEnding.load()) return;
        OnStop();
    }
}

DWORD CNTService::RunService()
{
    // The stop signals go to the control thread only: blocked here, so every thread made from now on
    // (the service's own) blocks them too.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Has to come before the control thread is made. Threads that already existed keep their own
    // mask and could still receive a stop signal, so the program should start its threads from
    // ServiceMain on.
    pthread_sigmask(SIG_BLOCK, &set, &old);
    m_bControlThreadEnding = false;
    m_controlThread = std::thread(&CNTService::ControlThread, this);
    m_strLogIdent = m_strServiceName.ToUtf8();
    openlog(m_strLogIdent.c_str(), LOG_PID, LOG_DAEMON);
    m_bEventLogOpen = true;

    // ServiceMain takes writable strings in the Windows manner: this copy is the single argument,
    // followed by a null pointer, and is valid only until ServiceMain returns.
    std::u16string strName = m_strServiceName.str();
    LPTSTR argv[] = {strName.data(), nullptr};
    ServiceMain(1, argv);
    // Covers a ServiceMain that returns without reporting its end; one that has reported
    // SERVICE_STOPPED is not announced twice.
    if (m_dwCurrentState.load() != SERVICE_STOPPED) ReportStatus(SERVICE_STOPPED);

    // The flag must be set before the signal: in the other order the thread could wake, find it
    // still false and call OnStop for a service that has already ended.
    m_bControlThreadEnding = true;
    pthread_kill(m_controlThread.native_handle(), SIGTERM);
    m_controlThread.join();
    // Cleared after the join, so an OnStop still in progress can write its entries to the open
    // log.
    m_bEventLogOpen = false;
    closelog();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return m_dwServiceExitCode;
}
