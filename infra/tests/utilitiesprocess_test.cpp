#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "infra/util/utilities.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "platform/winapp.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

TEST(UtilitiesCommandLine, SplitFollowsTheWindowsRules)
{
    struct {
        const char16_t* pszLine;
        std::vector<CString> arrArgs;
    } const cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"  prog\t a  ", {u"prog", u"a"}},
        {u"\"C:\\Program Files\\x.exe\" /e", {u"C:\\Program Files\\x.exe", u"/e"}},
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p a\\\\b", {u"p", u"a\\\\b"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
        {u"p \"\"", {u"p", u""}},
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
        {u"p x;rm -rf $(HOME) | cat", {u"p", u"x;rm", u"-rf", u"$(HOME)", u"|", u"cat"}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUtilities::SplitCommandLine(c.pszLine), c.arrArgs) << CString(c.pszLine).ToUtf8();
    for (const char16_t* psz : {u"plain", u"two words", u"", u"q\"uote", u"tail\\", u"tail\\ x", u"a\\\\\"b"}) {
        const auto arr = CUtilities::SplitCommandLine(u"p " + CUtilities::QuoteArgument(psz));
        ASSERT_EQ(arr.size(), 2u) << CString(psz).ToUtf8();
        EXPECT_EQ(arr[1], CString(psz));
    }
}

struct RunCase {
    const char16_t* pszCommand;
    int nExpected;
    const char16_t* pszOutput;
};

TEST(UtilitiesProcess, RunProgramCapturesOutputAndExitCode)
{
    const RunCase cases[] = {
        {u"/bin/sh -c \"echo out; echo err 1>&2; exit 3\"", 3, u"out\nerr\n"},
        // No shell: the metacharacters reach the program as they stand.
        {u"/bin/echo a;b $(id) `x` | cat > /dev/null", 0, u"a;b $(id) `x` | cat > /dev/null\n"},
        {u"printf \\377\\376h\\000i\\000", 0, u"hi"},            // UTF-16 with its mark
        {u"printf h\\000i\\000!\\000", 0, u"hi!"},               // UTF-16 without mark
        {u"printf \\303\\251t\\303\\251", 0, u"\u00e9t\u00e9"},  // UTF-8
        {u"printf \\351t\\351", 0, u"\u00e9t\u00e9"},            // 8-bit, the ANSI code page
        {u"/bin/sh -c \"kill -SEGV $$\"", RUNPROGRAM_ERROR_EXITCODE, u""},
        {u"/no/such/program", RUNPROGRAM_ERROR_START, u""},
        {u"no-such-program-on-the-path", RUNPROGRAM_ERROR_START, u""},
        {u"", RUNPROGRAM_ERROR_START, u""},
    };
    for (const auto& c : cases) {
        CString strOutput(u"stale");
        EXPECT_EQ(CUtilities::RunProgram(c.pszCommand, CString(), strOutput, 10000), c.nExpected)
            << CString(c.pszCommand).ToUtf8();
        EXPECT_EQ(strOutput, c.pszOutput) << CString(c.pszCommand).ToUtf8();
    }
}

TEST(UtilitiesProcess, RunProgramInFolderWithMuchOutput)
{
    CString strOutput;
    EXPECT_EQ(CUtilities::RunProgram(u"/bin/pwd", u"/usr", strOutput, 10000), 0);
    EXPECT_EQ(strOutput, u"/usr\n");
    EXPECT_EQ(CUtilities::RunProgram(u"/bin/pwd", u"/no/such/folder", strOutput, 10000), RUNPROGRAM_ERROR_START);
    // Far more than a pipe holds: the reader keeps up, so the program never blocks.
    EXPECT_EQ(CUtilities::RunProgram(u"head -c 300000 /dev/zero", CString(), strOutput, 10000), 0);
    EXPECT_EQ(strOutput.GetLength(), 300000);
}

TEST(UtilitiesProcess, RunProgramWithInputFeedsStandardInputToItsEnd)
{
    CString strOutput;
    EXPECT_EQ(CUtilities::RunProgramWithInput(u"cat", CString(), "name:pass word\n", strOutput, 10000), 0);
    EXPECT_EQ(strOutput, u"name:pass word\n");
    // Far more than a pipe holds both ways: input and output move together, and the input's end is seen.
    const std::string strBig(300000, 'x');
    EXPECT_EQ(CUtilities::RunProgramWithInput(u"cat", CString(), strBig, strOutput, 10000), 0);
    EXPECT_EQ(strOutput.GetLength(), 300000);
    EXPECT_EQ(CUtilities::RunProgramWithInput(u"wc -c", CString(), std::string(), strOutput, 10000), 0);
    EXPECT_EQ(strOutput, u"0\n");
    // A program that reads none of it: the run ends with its exit code, no SIGPIPE reaches the caller.
    EXPECT_EQ(CUtilities::RunProgramWithInput(u"/bin/sh -c \"exec 0<&-; exit 4\"", CString(), strBig, strOutput, 10000), 4);
    EXPECT_EQ(CUtilities::RunProgramWithInput(u"/no/such/program", CString(), "x", strOutput, 10000),
              RUNPROGRAM_ERROR_START);
}

TEST(UtilitiesProcess, HelperProcessRunsTheOwnExecutable)
{
    // The filter names a test of this file: the thread-sanitizer build links only the files of its suites.
    CString strOutput;
    EXPECT_EQ(CUtilities::RunHelperProcess(
                  u"--gtest_list_tests \"--gtest_filter=UtilitiesProcess.HelperProcessRunsTheOwnExecutable\"", strOutput,
                  20000),
              0);
    EXPECT_GE(strOutput.Find(u"HelperProcessRunsTheOwnExecutable"), 0) << strOutput.ToUtf8();
    EXPECT_LT(strOutput.Find(u"ChildrenReapedBySystemGiveNoExitCode"), 0) << strOutput.ToUtf8();
}

TEST(UtilitiesProcess, ChildrenReapedBySystemGiveNoExitCode)
{
    // With SIGCHLD ignored the exit status is gone: the run must end (a run that missed the end would time
    // out), and must not claim success. The system clock: the run polls a real process.
    struct sigaction old{};
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    CString strOutput;
    EXPECT_EQ(CUtilities::RunProgram(u"/bin/echo x", CString(), strOutput, 5000), RUNPROGRAM_ERROR_EXITCODE);
    EXPECT_EQ(strOutput, u"x\n");
    sigaction(SIGCHLD, &old, nullptr);
}

// True once the process has ended (up to 10 s); a process that is gone already counts.
bool ProcessGone(pid_t nPid)
{
    const int nFd = static_cast<int>(syscall(SYS_pidfd_open, nPid, 0));
    if (nFd < 0)
        return errno == ESRCH;
    pollfd pfd{nFd, POLLIN, 0};
    const bool bGone = poll(&pfd, 1, 10000) == 1;
    close(nFd);
    return bGone;
}

// The first line a program writes into a named pipe in the folder, read as soon as it is there (up to 10 s).
std::string ReadPipeLine(const CTempDir& dir, const char* pszName)
{
    const int nFd = open(dir.Utf8(pszName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (nFd < 0)
        return std::string();
    std::string strLine;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (strLine.find('\n') == std::string::npos && std::chrono::steady_clock::now() < tEnd) {
        pollfd pfd{nFd, POLLIN, 0};
        if (poll(&pfd, 1, 10000) != 1)
            break;
        char buf[256];
        const ssize_t n = read(nFd, buf, sizeof buf);
        if (n > 0)
            strLine.append(buf, static_cast<size_t>(n));
        else if (n == 0 && (pfd.revents & POLLHUP))
            break;
    }
    close(nFd);
    return strLine.substr(0, strLine.find('\n'));
}

TEST(UtilitiesProcess, TimeOutKillsTheProgramAndItsChildren)
{
    CTempDir dir;
    ASSERT_EQ(mkfifo(dir.Utf8("pids").c_str(), 0600), 0);
    CString strCommand;
    strCommand.Format(u"/bin/sh -c \"sleep 30 & echo $$ $! > %S; wait\"", dir.Utf8("pids").c_str());
    CString strOutput;
    CMemoryAppLog log(2);
    // The system clock: the run polls the program in real time, and starts its time-out at no moment a
    // test could wait for.
    auto ids = std::async(std::launch::async, [&] { return ReadPipeLine(dir, "pids"); });
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_EQ(CUtilities::RunProgram(strCommand, CString(), strOutput, 300), RUNPROGRAM_ERROR_TIMEOUT);
    EXPECT_GE(GetTickCount64() - nStart, 300u);
    pid_t nShell = 0;
    pid_t nChild = 0;
    std::istringstream(ids.get()) >> nShell >> nChild;
    ASSERT_GT(nShell, 0);
    ASSERT_GT(nChild, 0);
    CString strLine;
    strLine.Format(u"Timeout expired while waiting for external process:\r\n\tTimeout: 300 ms\r\n\tProcess ID: %d\r\n\tCommand line: %s",
                   nShell, strCommand.GetString());
    const auto arrLines = log.Lines();
    ASSERT_EQ(arrLines.size(), 1u);
    EXPECT_EQ(arrLines[0].first, LOG_LEVEL_DEBUG2);
    EXPECT_EQ(arrLines[0].second, strLine);
    EXPECT_TRUE(ProcessGone(nShell));
    EXPECT_TRUE(ProcessGone(nChild));
}

TEST(UtilitiesProcess, HelpersLeftBehindEndWithTheRun)
{
    CTempDir dir;
    CString strCommand;
    strCommand.Format(u"/bin/sh -c \"sleep 30 > /dev/null & echo $! > %S\"", dir.Utf8("pid").c_str());
    CString strOutput;
    EXPECT_EQ(CUtilities::RunProgram(strCommand, CString(), strOutput, 10000), 0);
    pid_t nChild = 0;
    std::ifstream(dir.Utf8("pid")) >> nChild;
    ASSERT_GT(nChild, 0);
    EXPECT_TRUE(ProcessGone(nChild));
}

TEST(UtilitiesProcess, StartProgramDetachesAndRunCommandWithFileQuotes)
{
    // The detached programs write into named pipes, which the test reads as soon as they do.
    CTempDir dir;
    std::string strDir = dir.Utf8("");
    strDir.pop_back();  // the trailing slash
    const CString strFolder = CString::FromUtf8(strDir);
    ASSERT_EQ(mkfifo(dir.Utf8("started.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.Utf8("a \"file\"; $(x).txt.out").c_str(), 0600), 0);
    EXPECT_TRUE(CUtilities::StartProgram(u"/bin/sh -c \"pwd > started.txt\"", strFolder));
    EXPECT_FALSE(CUtilities::StartProgram(u"/no/such/program", CString()));
    EXPECT_FALSE(CUtilities::StartProgram(u"/bin/true", u"/no/such/folder"));
    // The path arrives as one argument, blanks and all.
    const CString strFile = dir.Path("a \"file\"; $(x).txt");
    EXPECT_TRUE(CUtilities::RunCommandWithFile(u"/bin/sh -c \"echo \\\"$0\\\" > \\\"$0.out\\\"\" %s", strFile));
    EXPECT_FALSE(CUtilities::RunCommandWithFile(u"/bin/true", CString()));
    EXPECT_EQ(ReadPipeLine(dir, "started.txt"), strFolder.ToUtf8());
    EXPECT_EQ(ReadPipeLine(dir, "a \"file\"; $(x).txt.out"), strFile.ToUtf8());
}

TEST(UtilitiesProcess, RunProgramOnThreadPostsTheResult)
{
    constexpr UINT WM_TEST_DONE = WM_USER + 77;
    CMemoryAppLog log(2);
    const DWORD dwWorker = CUtilities::RunProgramOnThread(u"/bin/echo done", CString(), GetCurrentThreadId(), WM_TEST_DONE, 42);
    ASSERT_NE(dwWorker, 0u);
    // The post wakes this thread's loop through its epoll descriptor.
    MSG msg{};
    CEventLoop* pLoop = GetCurrentEventLoop();
    while (!PeekMessage(&msg, WM_TEST_DONE, WM_TEST_DONE, PM_REMOVE)) {
        if (pLoop->PrepareWait(WM_TEST_DONE, WM_TEST_DONE)) {
            pollfd pfd{pLoop->GetEpollFd(), POLLIN, 0};
            ASSERT_EQ(poll(&pfd, 1, 10000), 1);
            pLoop->CollectReady();
        }
    }
    EXPECT_EQ(msg.wParam, 42u);
    auto* pResult = reinterpret_cast<RunProgramResult*>(msg.lParam);
    EXPECT_EQ(pResult->m_nExitCode, 0);
    EXPECT_EQ(pResult->m_strOutput, u"done\n");
    delete pResult;
    // The thread object deletes itself and leaves no handle to wait on: its end is looked for.
    for (int i = 0; i < 1000 && CUtilities::IsThreadRunning(dwWorker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(CUtilities::IsThreadRunning(dwWorker));
    CString strStarted;
    strStarted.Format(u"Thread %u started: RunProgramOnThreadFnct Cmd /bin/echo done - Workdir: ", dwWorker);
    CString strStopped;
    strStopped.Format(u"Thread %u stopped: RunProgramOnThreadFnct Cmd /bin/echo done - Workdir: ", dwWorker);
    EXPECT_EQ(log.CountContaining(strStarted), 1u);
    EXPECT_EQ(log.CountContaining(strStopped), 1u);
    EXPECT_TRUE(CUtilities::IsThreadRunning(GetCurrentThreadId()));
}

TEST(UtilitiesProcess, ProcessLookups)
{
    CString strUser;
    CString strDomain;
    EXPECT_TRUE(CUtilities::GetProcessUser(0, strUser, strDomain));
    EXPECT_FALSE(strUser.IsEmpty());
    EXPECT_FALSE(strDomain.IsEmpty());
    EXPECT_FALSE(CUtilities::GetProcessUser(0x7FFFFFF0u, strUser, strDomain));
    EXPECT_TRUE(CUtilities::GetProcessImagePath(0).IsEmpty());
    EXPECT_TRUE(CUtilities::GetProcessImagePath(static_cast<DWORD>(getpid())).Find(u"infra_tests") >= 0);

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t nLen = sizeof(addr);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLen), 0);
    EXPECT_EQ(CUtilities::GetListeningProcessId(addr.sin_port), 0u);  // bound, not listening
    ASSERT_EQ(listen(fd, 1), 0);
    EXPECT_EQ(CUtilities::GetListeningProcessId(addr.sin_port), static_cast<DWORD>(getpid()));
    close(fd);
}

TEST(UtilitiesWait, PlainWaitOffTheApplicationThread)
{
    CTestClock clock;
    CSyncHandle hEvent = CreateEvent(TRUE, FALSE);
    const DWORD dwSelf = GetCurrentThreadId();
    std::thread setter([&] {
        clock.WaitUntilThreadWaits(dwSelf);
        SetEvent(hEvent);
    });
    EXPECT_TRUE(CUtilities::WaitForObjectWithMessages(hEvent, 5));
    setter.join();
    // The dialog's polling pauses let the time pass.
    CSyncHandle hNever = CreateEvent(TRUE, FALSE);
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(CUtilities::WaitForSingleObjectUsingDialog(hNever, 1));
    EXPECT_GE(GetTickCount64() - nStart, 1000u);
    EXPECT_LT(GetTickCount64() - nStart, 1010u);
    EXPECT_TRUE(CUtilities::WaitForSingleObjectUsingDialog(hEvent, 1));
}

TEST(UtilitiesWait, ApplicationThreadKeepsHandlingMessagesButLeavesQuit)
{
    CTestClock clock;
    CWinApp app(u"test");
    CSyncHandle hEvent = CreateEvent(TRUE, FALSE);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 7, 0);
    // One slice of the wait passes, the messages are handled between the slices, then the event comes.
    const DWORD dwSelf = GetCurrentThreadId();
    std::thread setter([&] {
        clock.AdvanceToDeadlineOf(dwSelf);
        clock.WaitUntilThreadWaits(dwSelf);
        SetEvent(hEvent);
    });
    EXPECT_TRUE(CUtilities::WaitForObjectWithMessages(hEvent, INFINITE));
    setter.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);  // the user message was handled meanwhile, the quit left queued
    EXPECT_EQ(msg.wParam, 7u);
    CSyncHandle hNever = CreateEvent(TRUE, FALSE);
    EXPECT_FALSE(CUtilities::WaitForObjectWithMessages(hNever, 0));
    EXPECT_TRUE(CUtilities::WaitForObjectWithMessages(hEvent, 0));
    CTestClock::CAutoAdvance follow(clock, dwSelf);
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(CUtilities::WaitForObjectWithMessages(hNever, 1));
    EXPECT_EQ(GetTickCount64() - nStart, 1000u);
}

}  // namespace
