#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "infra/util/utilities.h"
#include "infra/tests/testlog.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/winapp.h"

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

TEST(UtilitiesProcess, HelperProcessRunsTheOwnExecutable)
{
    CString strOutput;
    EXPECT_EQ(CUtilities::RunHelperProcess(u"--gtest_list_tests \"--gtest_filter=DigitPrefixTree.*\"", strOutput, 20000), 0);
    EXPECT_GE(strOutput.Find(u"DigitPrefixTree."), 0) << strOutput.ToUtf8();
    EXPECT_LT(strOutput.Find(u"UtilitiesProcess."), 0);
}

TEST(UtilitiesProcess, ChildrenReapedBySystemGiveNoExitCode)
{
    // With SIGCHLD ignored the exit status is gone: the run must end, and must not claim success.
    struct sigaction old{};
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    CString strOutput;
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_EQ(CUtilities::RunProgram(u"/bin/echo x", CString(), strOutput, 5000), RUNPROGRAM_ERROR_EXITCODE);
    EXPECT_LT(GetTickCount64() - nStart, 4000u);
    EXPECT_EQ(strOutput, u"x\n");
    sigaction(SIGCHLD, &old, nullptr);
}

bool ProcessGone(pid_t nPid)
{
    for (int i = 0; i < 200; ++i) {
        std::ifstream in("/proc/" + std::to_string(nPid) + "/stat");
        std::string strStat;
        std::getline(in, strStat);
        size_t nClose = strStat.rfind(')');
        if (!in || (nClose != std::string::npos && nClose + 2 < strStat.size() && strStat[nClose + 2] == 'Z'))
            return true;
        Sleep(10);
    }
    return false;
}

TEST(UtilitiesProcess, TimeOutKillsTheProgramAndItsChildren)
{
    char szTemplate[] = "/tmp/qel_pid_XXXXXX";
    int fd = mkstemp(szTemplate);
    ASSERT_GE(fd, 0);
    close(fd);
    CString strCommand;
    strCommand.Format(u"/bin/sh -c \"sleep 30 & echo $$ $! > %S; wait\"", szTemplate);
    CString strOutput;
    CMemoryAppLog log(2);
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_EQ(CUtilities::RunProgram(strCommand, CString(), strOutput, 300), RUNPROGRAM_ERROR_TIMEOUT);
    const ULONGLONG nElapsed = GetTickCount64() - nStart;
    EXPECT_GE(nElapsed, 300u);
    EXPECT_LT(nElapsed, 3000u);
    pid_t nShell = 0;
    pid_t nChild = 0;
    std::ifstream(szTemplate) >> nShell >> nChild;
    unlink(szTemplate);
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
    char szTemplate[] = "/tmp/qel_pid_XXXXXX";
    int fd = mkstemp(szTemplate);
    ASSERT_GE(fd, 0);
    close(fd);
    CString strCommand;
    strCommand.Format(u"/bin/sh -c \"sleep 30 > /dev/null & echo $! > %S\"", szTemplate);
    CString strOutput;
    EXPECT_EQ(CUtilities::RunProgram(strCommand, CString(), strOutput, 10000), 0);
    pid_t nChild = 0;
    std::ifstream(szTemplate) >> nChild;
    unlink(szTemplate);
    ASSERT_GT(nChild, 0);
    EXPECT_TRUE(ProcessGone(nChild));
}

TEST(UtilitiesProcess, StartProgramDetachesAndRunCommandWithFileQuotes)
{
    char szTemplate[] = "/tmp/qel_start_XXXXXX";
    ASSERT_NE(mkdtemp(szTemplate), nullptr);
    const CString strFolder = CString::FromUtf8(szTemplate);
    EXPECT_TRUE(CUtilities::StartProgram(u"/bin/sh -c \"pwd > started.txt\"", strFolder));
    EXPECT_FALSE(CUtilities::StartProgram(u"/no/such/program", CString()));
    EXPECT_FALSE(CUtilities::StartProgram(u"/bin/true", u"/no/such/folder"));
    // The path arrives as one argument, blanks and all.
    const CString strFile = strFolder + u"/a \"file\"; $(x).txt";
    EXPECT_TRUE(CUtilities::RunCommandWithFile(u"/bin/sh -c \"echo \\\"$0\\\" > \\\"$0.out\\\"\" %s", strFile));
    EXPECT_FALSE(CUtilities::RunCommandWithFile(u"/bin/true", CString()));
    const std::string strStarted = std::string(szTemplate) + "/started.txt";
    const std::string strOut = strFile.ToUtf8() + ".out";
    std::string strLine;
    std::string strFileLine;
    for (int i = 0; i < 300 && (strLine.empty() || strFileLine.empty()); ++i) {
        Sleep(10);
        std::ifstream(strStarted) >> strLine;
        std::getline(std::ifstream(strOut), strFileLine);
    }
    EXPECT_EQ(strLine, szTemplate);
    EXPECT_EQ(strFileLine, strFile.ToUtf8());
    CUtilities::DeleteDirectory(strFolder);
}

TEST(UtilitiesProcess, RunProgramOnThreadPostsTheResult)
{
    constexpr UINT WM_TEST_DONE = WM_USER + 77;
    CMemoryAppLog log(2);
    const DWORD dwWorker = CUtilities::RunProgramOnThread(u"/bin/echo done", CString(), GetCurrentThreadId(), WM_TEST_DONE, 42);
    ASSERT_NE(dwWorker, 0u);
    MSG msg{};
    bool bGot = false;
    for (int i = 0; i < 1000 && !bGot; ++i) {
        bGot = PeekMessage(&msg, WM_TEST_DONE, WM_TEST_DONE, PM_REMOVE);
        if (!bGot)
            Sleep(5);
    }
    ASSERT_TRUE(bGot);
    EXPECT_EQ(msg.wParam, 42u);
    auto* pResult = reinterpret_cast<RunProgramResult*>(msg.lParam);
    EXPECT_EQ(pResult->m_nExitCode, 0);
    EXPECT_EQ(pResult->m_strOutput, u"done\n");
    delete pResult;
    for (int i = 0; i < 500 && CUtilities::IsThreadRunning(dwWorker); ++i)
        Sleep(5);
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
    CSyncHandle hEvent = CreateEvent(TRUE, FALSE);
    std::thread setter([&] {
        Sleep(50);
        SetEvent(hEvent);
    });
    EXPECT_TRUE(CUtilities::WaitForObjectWithMessages(hEvent, 5));
    setter.join();
    CSyncHandle hNever = CreateEvent(TRUE, FALSE);
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(CUtilities::WaitForSingleObjectUsingDialog(hNever, 1));
    EXPECT_GE(GetTickCount64() - nStart, 1000u);
    EXPECT_TRUE(CUtilities::WaitForSingleObjectUsingDialog(hEvent, 1));
}

TEST(UtilitiesWait, ApplicationThreadKeepsHandlingMessagesButLeavesQuit)
{
    CWinApp app(u"test");
    CSyncHandle hEvent = CreateEvent(TRUE, FALSE);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 7, 0);
    std::thread setter([&] {
        Sleep(300);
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
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(CUtilities::WaitForObjectWithMessages(hNever, 1));
    EXPECT_GE(GetTickCount64() - nStart, 1000u);
}

}  // namespace
