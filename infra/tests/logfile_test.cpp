#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "infra/log/logfile.h"
#include "platform/msgloop.h"
#include "platform/trace.h"
#include "testlog.h"

namespace {
using namespace std::chrono_literals;

std::atomic<double> g_dtClock{0};
COleDateTime TestClock() { return COleDateTime(g_dtClock.load()); }
void SetClock(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    g_dtClock = COleDateTime(nYear, nMonth, nDay, nHour, nMin, nSec).m_dt;
}

std::string Utf16(const char16_t* psz)
{
    std::string str;
    for (; *psz; ++psz) {
        str += static_cast<char>(*psz & 0xFF);
        str += static_cast<char>(*psz >> 8);
    }
    return str;
}

CString g_strTrace;
void KeepTrace(const char16_t* pszText) { g_strTrace = pszText; }

const std::string kBom("\xFF\xFE", 2);

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds d = 3000ms)
{
    auto tEnd = std::chrono::steady_clock::now() + d;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > tEnd)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LogFile, WritesUtf16LittleEndianWithByteOrderMarkAndTextUnchanged)
{
    CTempDir dir;
    for (bool bThreaded : {false, true}) {
        std::string strFile = dir.Utf8(bThreaded ? "threaded.log" : "direct.log");
        {
            CLogFile log(CString::FromUtf8(strFile));
            log.SetThreaded(bThreaded);
            log.Enable(true);
            EXPECT_TRUE(log.Write(u"a\u00e9\u20ac\r\n"));
            EXPECT_TRUE(log.Write(u"second\tline\n"));
            EXPECT_TRUE(log.Write(u""));
        }
        EXPECT_EQ(ReadBytes(strFile), kBom + Utf16(u"a\u00e9\u20ac\r\n") + Utf16(u"second\tline\n")) << bThreaded;
        {
            CLogFile log(CString::FromUtf8(strFile));  // appends, no second mark
            log.SetThreaded(bThreaded);
            log.Enable(true);
            log.Write(u"third");
        }
        EXPECT_EQ(ReadBytes(strFile),
                  kBom + Utf16(u"a\u00e9\u20ac\r\n") + Utf16(u"second\tline\n") + Utf16(u"third"));
    }
}

TEST(LogFile, InactiveLogsAcceptAndDropEverything)
{
    CTempDir dir;
    struct {
        const char16_t* pszPrefix;
        bool bEnable;
    } arrCases[] = {{u";", true}, {u"", false}};
    for (const auto& c : arrCases) {
        CLogFile log(c.pszPrefix + dir.Path("off.log"));
        log.SetThreaded(false);
        log.Enable(c.bEnable);
        EXPECT_TRUE(log.Write(u"text"));
        EXPECT_FALSE(FileExists(dir.Utf8("off.log")));
    }
    CLogFile empty;
    empty.Enable(true);
    EXPECT_TRUE(empty.Write(u"text"));
}

TEST(LogFile, HeaderForNewFilesOnlyOrOnceIntoTheFirstFile)
{
    CTempDir dir;
    std::string strExisting = dir.Utf8("existing.log");
    {
        CLogFile log(CString::FromUtf8(strExisting));
        log.SetThreaded(false);
        log.Enable(true);
        log.Write(u"old\r\n");
    }
    {
        CLogFile log(CString::FromUtf8(strExisting));
        log.SetThreaded(false);
        log.Enable(true);
        log.SetHeader(u"  Traffic log\r\n", true);  // existing file: no header
        log.Write(u"line\r\n");
        log.SetFileName(dir.Path("created.log"));
        log.Write(u"line\r\n");
    }
    EXPECT_EQ(ReadLogText(strExisting), CString(u"old\r\nline\r\n"));
    EXPECT_EQ(ReadLogText(dir.Utf8("created.log")), CString(u"Traffic log\r\n\r\nline\r\n"));

    {
        CLogFile log(CString::FromUtf8(strExisting));
        log.Enable(true);
        log.SetHeader(u"Banner\r\n", false);  // appended to the existing log at once
        log.Write(u"after\r\n");
        log.SetFileName(dir.Path("second.log"));  // every created file gets it too
        log.Write(u"x\r\n");
    }
    EXPECT_EQ(ReadLogText(strExisting), CString(u"old\r\nline\r\nBanner\r\nafter\r\n"));
    EXPECT_EQ(ReadLogText(dir.Utf8("second.log")), CString(u"Banner\r\nx\r\n"));
}

TEST(LogFile, NextBoundaryFallsOnMultiplesOfThePeriodFromMidnight)
{
    struct {
        int nHour, nMin, nSec, nPeriod;
        int nDayOut, nHourOut, nMinOut;
    } arrCases[] = {
        {14, 37, 12, 60, 31, 15, 0},   {14, 0, 0, 60, 31, 15, 0},   {23, 59, 59, 60, 1, 0, 0},
        {0, 0, 30, 1, 31, 0, 1},       {23, 10, 5, 45, 31, 23, 15}, {23, 20, 0, 45, 1, 0, 0},
        {22, 29, 0, 45, 31, 22, 30},   {9, 59, 58, 1440, 1, 0, 0},  {12, 5, 0, 7, 31, 12, 8},
    };
    for (const auto& c : arrCases) {
        COleDateTime tNow(2024, 1, 31, c.nHour, c.nMin, c.nSec);
        COleDateTime tNext = CLogFile::GetNextBoundary(tNow, c.nPeriod);
        int nMonthOut = c.nDayOut == 1 ? 2 : 1;
        EXPECT_EQ(tNext.Format(u"%Y-%m-%d %H:%M:%S").ToUtf8(),
                  COleDateTime(2024, nMonthOut, c.nDayOut, c.nHourOut, c.nMinOut, 0).Format(u"%Y-%m-%d %H:%M:%S").ToUtf8())
            << c.nHour << ":" << c.nMin << " period " << c.nPeriod;
    }
    EXPECT_EQ(CLogFile::GetNextBoundary(COleDateTime(2024, 1, 31, 1, 0, 0), 0).GetStatus(), COleDateTime::null);
}

TEST(LogFile, PeriodFileNames)
{
    CTempDir dir;
    SetClock(2024, 1, 31, 14, 37, 0);
    struct {
        int nPeriod;
        const char* pszExpected;
    } arrCases[] = {{60, "Debug [2024-01-31 14h00].txt"}, {1440, "Debug [2024-01-31].txt"},
                    {5000, "Debug [2024-01-31].txt"},      {15, "Debug [2024-01-31 14h30].txt"},
                    {0, "Debug.log"},                      {-1, "Debug.log"}};
    for (const auto& c : arrCases) {
        CLogFile log(dir.Path("Debug.log"));
        log.SetClock(&TestClock);
        log.SetThreaded(false);
        log.Enable(true);
        log.SetFilePeriod(c.nPeriod);
        log.Write(u"x");
        log.Close();
        EXPECT_EQ(log.GetCurrentFileName(), dir.Path(c.pszExpected)) << c.nPeriod;
        EXPECT_TRUE(FileExists(dir.Utf8(c.pszExpected))) << c.pszExpected;
    }
}

TEST(LogFile, PeriodChangesAtTheFlushAfterTheBoundary)
{
    CTempDir dir;
    CLogFile log(dir.Path("app.log"));
    log.SetClock(&TestClock);
    log.Enable(true);
    log.SetHeader(u"Header", true);
    log.SetFilePeriod(60);
    SetClock(2024, 3, 5, 9, 59, 58);
    log.Write(u"a\r\n");
    log.Flush();
    // The clock may move only once "a" is on disk: written later, it would itself cross the boundary.
    const std::string strFirst = dir.Utf8("app [2024-03-05 09h00].txt");
    const auto nFirstBytes = 2 + 2 * std::char_traits<char16_t>::length(u"Header\r\n\r\na\r\n");
    ASSERT_TRUE(WaitFor([&] {
        std::error_code ec;
        return std::filesystem::file_size(strFirst, ec) == nFirstBytes;
    }));
    SetClock(2024, 3, 5, 10, 0, 1);
    log.Write(u"b\r\n");  // still the open 09h00 file, whose flush then closes it
    log.Write(u"c\r\n");
    log.Close();
    EXPECT_EQ(ReadLogText(dir.Utf8("app [2024-03-05 09h00].txt")), CString(u"Header\r\n\r\na\r\nb\r\n"));
    EXPECT_EQ(ReadLogText(dir.Utf8("app [2024-03-05 10h00].txt")), CString(u"Header\r\n\r\nc\r\n"));

    // With a flush interval above 1 the period is looked at only at flushes.
    CLogFile batched(dir.Path("batch.log"));
    batched.SetClock(&TestClock);
    batched.SetThreaded(false);
    batched.Enable(true);
    batched.SetFlushLines(3);
    batched.SetFilePeriod(60);
    SetClock(2024, 3, 5, 10, 59, 0);
    batched.Write(u"1");
    SetClock(2024, 3, 5, 11, 0, 5);
    batched.Write(u"2");
    batched.Write(u"3");  // third text: flush, then the name moves on
    batched.Write(u"4");
    batched.Close();
    EXPECT_EQ(ReadLogText(dir.Utf8("batch [2024-03-05 10h00].txt")), CString(u"123"));
    EXPECT_EQ(ReadLogText(dir.Utf8("batch [2024-03-05 11h00].txt")), CString(u"4"));
}

TEST(LogFile, PeriodSetWhileTheWriterThreadRunsTakesEffectAtOnce)
{
    CTempDir dir;
    CLogFile log(dir.Path("run.log"));
    log.SetClock(&TestClock);
    log.Enable(true);
    SetClock(2024, 3, 5, 8, 15, 0);
    log.Write(u"a");
    ASSERT_TRUE(WaitFor([&] { return log.IsOpen(); }));
    log.SetFilePeriod(30);
    log.Write(u"b");
    log.Close();
    EXPECT_EQ(ReadLogText(dir.Utf8("run.log")), CString(u"a"));
    EXPECT_EQ(ReadLogText(dir.Utf8("run [2024-03-05 08h00].txt")), CString(u"b"));
}

TEST(LogFile, SetFileNameIgnoresLetterCaseAndSwitchesFiles)
{
    CTempDir dir;
    CLogFile log(dir.Path("One.log"));
    log.Enable(true);
    log.Write(u"1");
    log.SetFileName(dir.Path("ONE.LOG"));
    log.Write(u"2");
    log.SetFileName(dir.Path("two.log"));
    log.Write(u"3");
    log.Close();
    EXPECT_EQ(ReadLogText(dir.Utf8("One.log")), CString(u"12"));
    EXPECT_FALSE(FileExists(dir.Utf8("ONE.LOG")));
    EXPECT_EQ(ReadLogText(dir.Utf8("two.log")), CString(u"3"));

    log.SetFileName(u";off");
    EXPECT_TRUE(log.Write(u"dropped"));
    log.Close();
    EXPECT_EQ(ReadLogText(dir.Utf8("two.log")), CString(u"3"));
}

TEST(LogFile, FileHeldByAnotherWriterIsRetriedThenTheTextDropped)
{
    CTempDir dir;
    std::string strFile = dir.Utf8("shared.log");
    int nFd = open(strFile.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(nFd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(nFd, F_OFD_SETLK, &lock), 0);

    CLogFile log(CString::FromUtf8(strFile));
    log.SetThreaded(false);
    log.Enable(true);
    TraceHook pfnOld = SetTraceHook(&KeepTrace);
    auto tStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(log.Write(u"lost"));
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, 390ms);  // five attempts, 100 ms apart
    SetTraceHook(pfnOld);
#ifndef NDEBUG
    EXPECT_EQ(g_strTrace, CString(u"CLogFile::_Write - FAILED TO OPEN FILE! Text: lost\r\n"));
#endif
    close(nFd);
    EXPECT_TRUE(log.Write(u"kept"));
    log.Close();
    EXPECT_EQ(ReadLogText(strFile), CString(u"kept"));

    // Two logs on one file: the second is kept out while the first holds it open.
    CLogFile first(CString::FromUtf8(strFile));
    CLogFile second(CString::FromUtf8(strFile));
    for (CLogFile* p : {&first, &second}) {
        p->SetThreaded(false);
        p->Enable(true);
    }
    EXPECT_TRUE(first.Write(u"A"));
    pfnOld = SetTraceHook(&KeepTrace);
    EXPECT_FALSE(second.Write(u"B"));
    SetTraceHook(pfnOld);
    first.Close();
    EXPECT_TRUE(second.Write(u"C"));
    second.Close();
    EXPECT_EQ(ReadLogText(strFile), CString(u"keptAC"));
}

TEST(LogFile, WriterThreadClosesTheFileWhenIdleEndsAndComesBack)
{
    CTempDir dir;
    CMemoryAppLog app(2);
    std::string strFile = dir.Utf8("Idle.log");
    CLogFile log(CString::FromUtf8(strFile));
    log.SetIdleTimes(50, 300);
    log.Enable(true);
    log.Write(u"1");
    ASSERT_TRUE(WaitFor([&] { return log.IsOpen(); }));
    EXPECT_TRUE(log.IsThreadRunning());
    ASSERT_TRUE(WaitFor([&] { return !log.IsOpen(); }));
    EXPECT_TRUE(log.IsThreadRunning());
    EXPECT_EQ(ReadLogText(strFile), CString(u"1"));  // closed, so complete on disk
    ASSERT_TRUE(WaitFor([&] { return !log.IsThreadRunning(); }));

    log.Write(u"2");
    EXPECT_TRUE(log.IsThreadRunning());
    log.Close();
    EXPECT_FALSE(log.IsThreadRunning());
    EXPECT_EQ(ReadLogText(strFile), CString(u"12"));
    // The writer thread named itself after the file, and cleared its name when it ended.
    // The first start comes before the file name is known.
    EXPECT_EQ(app.CountContaining(u"started: Logging thread "), 2u);
    EXPECT_EQ(app.CountContaining(u"started: Logging thread Idle"), 1u);
    EXPECT_EQ(app.CountContaining(u"stopped: Logging thread "), 2u);
    EXPECT_EQ(app.CountContaining(u"stopped: Logging thread Idle"), 1u);
}

// Flushes put off while texts are queued are made once the queue runs dry: everything is on disk
// while the file is still open.
TEST(LogFile, QueuedTextsReachTheDiskWhenTheQueueRunsDry)
{
    // Also with a queue so small that most texts go through the backup queue.
    for (UINT nCapacity : {10000u, 4u}) {
        CTempDir dir;
        std::string strFile = dir.Utf8("dry.log");
        CLogFile log(CString::FromUtf8(strFile));
        log.SetQueueCapacity(nCapacity);
        log.Enable(true);
        std::vector<std::thread> arrThreads;
        for (int t = 0; t < 4; ++t) {
            arrThreads.emplace_back([&log] {
                for (int i = 0; i < 5000; ++i)
                    log.Write(u"text\r\n");
            });
        }
        for (auto& th : arrThreads)
            th.join();
        EXPECT_TRUE(WaitFor([&] { return ReadBytes(strFile).size() == 2 + 20000 * 12; }, 2000ms)) << nCapacity;
        EXPECT_TRUE(log.IsOpen());
    }
}

// A full message queue sends texts to the backup queue; texts that reached the message queue just
// before (while the writer thread was about to go idle) are still written first.
TEST(LogFile, OnePosterKeepsItsOrderThroughTheBackupQueue)
{
    CTempDir dir;
    std::string strFile = dir.Utf8("order.log");
    constexpr int kLines = 20000;
    {
        CLogFile log(CString::FromUtf8(strFile));
        log.SetQueueCapacity(4);
        log.Enable(true);
        CString strLine;
        for (int i = 0; i < kLines; ++i) {
            strLine.Format(u"%d\r\n", i);
            log.Write(strLine);
        }
    }
    std::vector<CString> arrLines = SplitLines(ReadLogText(strFile));
    ASSERT_EQ(arrLines.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(arrLines[static_cast<size_t>(i)].ToUtf8(), std::to_string(i));
}

// Many threads at once, with a writer thread that keeps ending and coming back and a message queue
// that overflows: every line arrives once, each thread's lines in their order.
TEST(LogFile, NoLineLostUnderManyThreadsAndRestarts)
{
    CTempDir dir;
    std::string strFile = dir.Utf8("many.log");
    constexpr int kThreads = 8;
    constexpr int kLines = 6000;
    {
        CLogFile log(CString::FromUtf8(strFile));
        log.SetIdleTimes(1, 2);
        log.SetQueueCapacity(64);
        log.Enable(true);
        std::vector<std::thread> arrThreads;
        for (int t = 0; t < kThreads; ++t) {
            arrThreads.emplace_back([&log, t] {
                CString strLine;
                for (int i = 0; i < kLines; ++i) {
                    strLine.Format(u"%d %d\r\n", t, i);
                    log.Write(strLine);
                    if (i % 1500 == 0)
                        std::this_thread::sleep_for(10ms);  // lets the writer thread go idle and end
                }
            });
        }
        for (auto& th : arrThreads)
            th.join();
    }  // the destructor writes what is still queued
    std::vector<CString> arrLines = SplitLines(ReadLogText(strFile));
    ASSERT_EQ(arrLines.size(), static_cast<size_t>(kThreads * kLines));
    std::map<int, int> mapNext;
    for (const CString& strLine : arrLines) {
        int nSpace = strLine.Find(u' ');
        int t = std::stoi(strLine.Left(nSpace).ToUtf8());
        int i = std::stoi(strLine.Mid(nSpace + 1).ToUtf8());
        ASSERT_EQ(i, mapNext[t]) << "thread " << t;
        mapNext[t] = i + 1;
    }
}

// A log that is still writing when the process ends by exit() loses nothing: its destructor drains it.

TEST(LogFile, LinesQueuedAtProcessExitAreWritten)
{
    CTempDir dir;
    std::string strFile = dir.Utf8("exit.log");
    std::fflush(stdout);
    pid_t nPid = fork();
    ASSERT_GE(nPid, 0);
    if (nPid == 0) {
        static CLogFile log(CString::FromUtf8(strFile));
        log.Enable(true);
        for (int i = 0; i < 20000; ++i)
            log.Write(u"line\r\n");
        std::exit(0);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(nPid, &nStatus, 0), nPid);
    EXPECT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(SplitLines(ReadLogText(strFile)).size(), 20000u);
}
}  // namespace
