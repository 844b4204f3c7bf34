/*
 * Tests a Windows-style service class that works through systemd: command line parsing, unit
 * files, status notifications and stopping by signal. A derived service writes units to a
 * temporary folder and records service manager calls in place of running them. A local datagram
 * socket plays the part of systemd's notification socket. The final test forks, so that a real
 * SIGTERM can travel from the signal to the stop handler and on to the exit code.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ntservice.h"
#include "platform/tests/testfolder.h"

namespace {

// Replaces the points where the base class touches the system. Calls to the service manager are
// recorded and answered with a preset result, and the presence of systemd is a flag that tests can
// switch.
class CTestService : public CNTService {
public:
    // The display name contains a line break on purpose: the unit's Description line must show it
    // as a space, or the rest would become a line of its own.
    explicit CTestService(const std::string& strUnitFolder)
        : CNTService(u"qeltest", u"QEL test\nservice", SERVICE_ACCEPT_STOP, u"")
    {
        SetUnitFolder(CString::FromUtf8(strUnitFolder));
        SetProgramPath(u"/opt/qel/bin/qel");
    }
    void ServiceMain(DWORD, LPTSTR*) override
    {
        ReportStatus(SERVICE_RUNNING);
        // Polls for at most about ten seconds, so a lost stop request ends the process instead of
        // hanging the test. The exit code tells the two apart: 7 after a stop, 9 after the
        // time-out.
        for (int i = 0; i < 1000 && !m_bStopped.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SetServiceExitCode(m_bStopped.load() ? 7 : 9);
    }
    void OnStop() override { m_bStopped = true; }

    std::vector<std::vector<std::string>> m_calls;
    std::vector<std::string> m_traces;
    bool m_bSystemd = true;
    DWORD m_dwManagerResult = 0;
    // Atomic because the stop handler may set it from another thread while ServiceMain polls it.
    std::atomic<bool> m_bStopped{false};

protected:
    DWORD RunServiceManager(const std::vector<std::string>& arrArgs) override
    {
        m_calls.push_back(arrArgs);
        return m_dwManagerResult;
    }
    bool IsSystemdRunning() const override { return m_bSystemd; }
    void Trace(const CString& strText, bool) override { m_traces.push_back(strText.ToUtf8()); }
};

// A datagram socket where NOTIFY_SOCKET points while it lives.
class CNotifySocket {
public:
    explicit CNotifySocket(const std::string& strPath)
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strPath.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        // A leading '@' is the written form of an abstract socket name, whose first byte is really
        // zero. Such a socket has no file.
        if (strPath[0] == '@') addr.sun_path[0] = '\0';
        // Only the bytes in use are counted. In an abstract name, trailing zeros would be part of
        // the name, and a sender using the short form would not find the socket.
        const socklen_t nLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + strPath.size());
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), nLen), 0);
        // Set only after the bind, so the name is never published before the socket can receive.
        setenv("NOTIFY_SOCKET", strPath.c_str(), 1);
    }
    ~CNotifySocket()
    {
        unsetenv("NOTIFY_SOCKET");
        close(m_fd);
    }
    // The next datagram, empty after the time-out.
    std::string Receive(int nTimeoutMs = 10000)
    {
        pollfd pfd{m_fd, POLLIN, 0};
        // Both a time-out and a poll error give an empty string, so a missing notification fails a
        // comparison and doesn't block the run.
        if (poll(&pfd, 1, nTimeoutMs) != 1) return std::string();
        char buf[512];
        const ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

private:
    int m_fd = -1;
};

// Puts a program name first, as in argv, so the listed switches start at index one.
std::vector<CString> Args(std::initializer_list<const char16_t*> list)
{
    std::vector<CString> args{CString(u"qel")};
    for (const char16_t* psz : list) args.emplace_back(psz);
    return args;
}

TEST(NTService, CommandLineInfoTakesTheFrameworksOwnSwitches)
{
    // Switches may begin with '-' or '/', and case doesn't matter, neither in them nor in the user
    // prefix. With -service alone the command is to run as a service.
    const struct {
        std::vector<CString> args;
        CNTServiceCommandLineInfo::EShellCommand nCommand;
        const char* pszUser;
    } cases[] = {
        {Args({u"-service"}), CNTServiceCommandLineInfo::RunAsService, ""},
        {Args({u"-service", u"-install", u"U:qel", u"P:secret"}), CNTServiceCommandLineInfo::InstallService, "qel"},
        {Args({u"/service", u"/INSTALL", u"u:svc"}), CNTServiceCommandLineInfo::InstallService, "svc"},
        {Args({u"-service", u"-Uninstall"}), CNTServiceCommandLineInfo::UninstallService, ""},
        {Args({u"-service", u"-remove"}), CNTServiceCommandLineInfo::UninstallService, ""},
        {Args({u"-service", u"-start"}), CNTServiceCommandLineInfo::StartTheService, ""},
        {Args({u"-service", u"-stop"}), CNTServiceCommandLineInfo::StopTheService, ""},
        {Args({u"-service", u"-help"}), CNTServiceCommandLineInfo::ShowServiceHelp, ""},
        {Args({u"-service", u"-installx"}), CNTServiceCommandLineInfo::RunAsService, ""},  // whole switches only
    };
    for (const auto& c : cases) {
        CNTServiceCommandLineInfo info;
        info.ParseCommandLine(c.args);
        EXPECT_EQ(info.m_nShellCommand, c.nCommand) << c.args.back().ToUtf8();
        EXPECT_EQ(info.m_strUserName.ToUtf8(), c.pszUser) << c.args.back().ToUtf8();
    }
}

TEST(NTService, UnitArgumentsPassThroughSystemdUnchanged)
{
    // Besides quotes and backslashes, '%' and '$' are doubled, because systemd would otherwise
    // expand them as specifiers and variables. A line break becomes \x0a so that the argument
    // stays on one line.
    EXPECT_EQ(QuoteUnitArgument("-service"), "\"-service\"");
    EXPECT_EQ(QuoteUnitArgument("a b\"c\\d"), "\"a b\\\"c\\\\d\"");
    EXPECT_EQ(QuoteUnitArgument("100%$HOME"), "\"100%%$$HOME\"");
    EXPECT_EQ(QuoteUnitArgument("x\ny"), "\"x\\x0ay\"");
}

TEST(NTService, InstallWritesTheUnitAndUninstallRemovesIt)
{
    CTestFolder dir;
    CTestService service(dir.Path());
    // Without this, the parameters set below would not reach the ExecStart line; the next test
    // shows that case.
    service.SetAppendParameters(true);
    CNTServiceCommandLineInfo info;
    info.ParseCommandLine(Args({u"-service", u"-install", u"U:qel", u"P:secret"}));
    info.m_bAutomaticStart = true;
    info.m_arrServiceParameters = {u"-service", u"-database:Driver={PostgreSQL Unicode};Pwd=a\"b$c%d", u"-data",
                                   u"/srv/qel data"};
    ASSERT_EQ(service.ProcessShellCommand(info), 0u);
    EXPECT_EQ(service.GetProcessedCommand(), CNTServiceCommandLineInfo::InstallService);
    const std::string strUnit = dir.Path() + "/qeltest.service";
    // Compares the whole file, so an added, lost or reordered line fails as well.
    EXPECT_EQ(ReadTestFile(strUnit),
              "[Unit]\nDescription=QEL test service\nAfter=network-online.target\nWants=network-online.target\n\n"
              "[Service]\nType=notify\nNotifyAccess=main\n"
              "ExecStart=\"/opt/qel/bin/qel\" \"-service\" \"-database:Driver={PostgreSQL Unicode};Pwd=a\\\"b$$c%%d\" "
              "\"-data\" \"/srv/qel data\"\n"
              "KillSignal=SIGTERM\nTimeoutStartSec=infinity\nUser=qel\n\n[Install]\nWantedBy=multi-user.target\n");
    EXPECT_EQ(ReadTestFile(strUnit).find("secret"), std::string::npos) << "systemd needs no password";
    struct stat st {};
    ASSERT_EQ(stat(strUnit.c_str(), &st), 0);
    // Readable by the owner only, since the command line in the unit can carry a database
    // password, as it does here.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The reload comes first, so that systemd knows the new unit before it is asked to enable it.
    const std::vector<std::vector<std::string>> installCalls{{"daemon-reload"}, {"enable", "qeltest.service"}};
    EXPECT_EQ(service.m_calls, installCalls);

    // Installed already: refused, the unit as it was.
    const std::string strBefore = ReadTestFile(strUnit);
    EXPECT_EQ(service.ProcessShellCommand(info), 1073u);
    EXPECT_EQ(ReadTestFile(strUnit), strBefore);

    SERVICE_FAILURE_ACTIONS actions;
    actions.arrActions.push_back({SC_ACTION_RESTART, 0});
    DWORD dwError = 0;
    EXPECT_TRUE(service.IsServiceManagerReachable(dwError));
    EXPECT_TRUE(service.IsServiceInstalled(dwError));
    // The restart rule goes into a drop-in file beside the unit, so the unit itself is not
    // rewritten.
    ASSERT_TRUE(service.SetFailureActions(actions, dwError));
    EXPECT_EQ(ReadTestFile(dir.Path() + "/qeltest.service.d/failure-actions.conf"),
              "[Service]\nRestart=on-failure\nRestartSec=0ms\n");

    // Forgets the calls made by the installation, so the comparison below sees only those of the
    // uninstall.
    service.m_calls.clear();
    CNTServiceCommandLineInfo uninstall;
    uninstall.ParseCommandLine(Args({u"-service", u"-uninstall"}));
    EXPECT_EQ(service.ProcessShellCommand(uninstall), 0u);
    // Disabling with --now also stops the service while its unit still exists. The reload follows,
    // so that systemd drops the removed unit.
    const std::vector<std::vector<std::string>> uninstallCalls{{"disable", "--now", "qeltest.service"}, {"daemon-reload"}};
    EXPECT_EQ(service.m_calls, uninstallCalls);
    EXPECT_FALSE(std::filesystem::exists(strUnit));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/qeltest.service.d"));
    EXPECT_EQ(service.ProcessShellCommand(uninstall), 1060u);
    EXPECT_FALSE(service.IsServiceInstalled(dwError));
    EXPECT_EQ(dwError, 1060u);
}

TEST(NTService, InstallRefusesWhatCouldChangeTheUnit)
{
    CTestFolder dir;
    CTestService service(dir.Path());
    CNTServiceCommandLineInfo info;
    info.ParseCommandLine(Args({u"-service", u"-install"}));
    // Written out as it is, this name would add a line of its own to the unit. The install must
    // fail before any file is created.
    info.m_strUserName = u"qel\nExecStartPre=/bin/sh";
    EXPECT_EQ(service.ProcessShellCommand(info), static_cast<DWORD>(EINVAL));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/qeltest.service"));

    // Without systemd the unit is written but nothing is enabled, and start and stop are refused.
    service.m_bSystemd = false;
    info.m_strUserName.Empty();
    info.m_arrServiceParameters = {u"-service"};
    EXPECT_EQ(service.ProcessShellCommand(info), 0u);
    // The line break directly after the program path shows that no parameter follows it.
    EXPECT_NE(ReadTestFile(dir.Path() + "/qeltest.service").find("ExecStart=\"/opt/qel/bin/qel\"\n"), std::string::npos)
        << "parameters are appended only when asked";
    EXPECT_TRUE(service.m_calls.empty());
    CNTServiceCommandLineInfo start;
    start.ParseCommandLine(Args({u"-service", u"-start"}));
    EXPECT_EQ(service.ProcessShellCommand(start), 1062u);

    // A failing systemctl is the result.
    service.m_bSystemd = true;
    service.m_dwManagerResult = 5;
    EXPECT_EQ(service.ProcessShellCommand(start), 5u);
    const std::vector<std::string> startCall{"start", "qeltest.service"};
    EXPECT_EQ(service.m_calls.back(), startCall);
}

TEST(NTService, StatusReachesTheServiceManager)
{
    CTestFolder dir;
    CTestService service(dir.Path());
    {
        CNotifySocket notify(dir.Path() + "/notify");
        // A pending start sends only a status text. READY=1 has to wait for the running state,
        // because it tells systemd that a Type=notify unit has finished starting.
        service.ReportStatus(SERVICE_START_PENDING, 1, 1000);
        EXPECT_EQ(notify.Receive(), "STATUS=Starting");
        service.ReportStatus(SERVICE_RUNNING);
        EXPECT_EQ(notify.Receive(), "READY=1\nSTATUS=Running");
        service.ReportStatus(SERVICE_STOP_PENDING, 1, 1100);
        EXPECT_EQ(notify.Receive(), "STOPPING=1\nSTATUS=Stopping");
        EXPECT_EQ(service.GetStatus(), SERVICE_STOP_PENDING);
    }
    {
        // Abstract names are not tied to the temporary folder, so the process id keeps
        // simultaneous runs apart.
        CNotifySocket notify("@qeltest-notify-" + std::to_string(getpid()));
        EXPECT_TRUE(NotifyServiceManager("READY=1"));
        EXPECT_EQ(notify.Receive(), "READY=1");
    }
    // The socket's destructor has removed NOTIFY_SOCKET by now, so there is nowhere to send to and
    // the call reports false.
    EXPECT_FALSE(NotifyServiceManager("READY=1")) << "not run by systemd";
}

TEST(NTService, StopSignalReachesTheStopHandlerAndTheExitCodeIsTheServices)
{
    CTestFolder dir;
    // Created before the fork, so the child inherits the variable and the parent holds the
    // receiving end.
    CNotifySocket notify(dir.Path() + "/notify");
    const pid_t pid = fork();
    if (pid == 0) {
        CTestService service(dir.Path());
        CNTServiceCommandLineInfo info;
        info.ParseCommandLine(Args({u"-service"}));
        // _exit skips the destructors and exit handlers that the child shares with the parent, so
        // the child can't clean up the parent's files or report test results.
        _exit(static_cast<int>(service.ProcessShellCommand(info)));
    }
    ASSERT_GT(pid, 0);
    // Running: the signals are the control thread's from here on.
    EXPECT_EQ(notify.Receive(), "READY=1\nSTATUS=Running");
    kill(pid, SIGTERM);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << "SIGTERM ended the process instead of asking it to stop";
    // 7 shows that ServiceMain saw the stop request; its own time-out would give 9.
    EXPECT_EQ(WEXITSTATUS(nStatus), 7);
    // The child has already ended, but its last datagram is still waiting in the parent's socket.
    EXPECT_EQ(notify.Receive(), "STATUS=Stopped");
}

}  // namespace
