#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infra/log/logfile.h"
#include "infra/util/utilities.h"
#include "platform/file.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/trace.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/timezone.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace logfiletest {

namespace {
using namespace std::chrono_literals;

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

// The line a log writes for texts it lost, in its default format.
CString Notice(UINT nLost) { return CLogFile::FormatLostLines(nLost) + u"\r\n"; }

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
        // As an older install left it: readable by all, which the next open takes back.
        ASSERT_EQ(chmod(strFile.c_str(), 0644), 0);
        {
            CLogFile log(CString::FromUtf8(strFile));  // appends, no second mark
            log.SetThreaded(bThreaded);
            log.Enable(true);
            log.Write(u"third");
        }
        EXPECT_EQ(FileMode(strFile), 0600) << bThreaded;
        EXPECT_EQ(ReadBytes(strFile),
                  kBom + Utf16(u"a\u00e9\u20ac\r\n") + Utf16(u"second\tline\n") + Utf16(u"third"));
    }
}

// Whatever is called, a log that is switched off (";"), not enabled or without a name creates no
// file: not in its folder, and not " [<date>].txt" in the working directory for the empty name.
TEST(LogFile, InactiveLogsAcceptAndDropEverythingAndCreateNoFile)
{
    CTempDir dir;
    CTempDir cwd;
    CScopedWorkingDirectory inCwd(cwd.Dir());
    struct {
        const char16_t* pszPrefix;
        const char* pszName;
        bool bEnable;
    } arrCases[] = {{u";", "off.log", true}, {u"", "off.log", false}, {u"", nullptr, true}};
    for (const auto& c : arrCases) {
        for (bool bThreaded : {false, true}) {
            for (int nPeriod : {0, 60, 1440}) {
                SCOPED_TRACE(testing::Message() << (c.pszName ? c.pszName : "(none)") << " threaded " << bThreaded
                                                << " period " << nPeriod);
                {
                    CLogFile log(c.pszName ? c.pszPrefix + dir.Path(c.pszName) : CString());
                    log.SetThreaded(bThreaded);
                    log.Enable(c.bEnable);
                    log.SetFilePeriod(nPeriod);
                    log.SetHeader(u"Banner", false);
                    log.SetHeader(u"Header", true);
                    EXPECT_TRUE(log.Open());
                    EXPECT_TRUE(log.Write(u"text"));
                    EXPECT_TRUE(log.Flush());
                    EXPECT_TRUE(log.Close());
                    EXPECT_TRUE(log.Write(u"after close"));
                    EXPECT_TRUE(log.Flush());
                }
                EXPECT_EQ(ListFolder(dir.Dir()), std::vector<std::string>{});
                EXPECT_EQ(ListFolder(cwd.Dir()), std::vector<std::string>{});
            }
        }
    }
}

// SetFileName("") switches the log off alike whether the writer thread runs or not.
TEST(LogFile, EmptyNameSwitchesTheLogOffWithOrWithoutTheWriterThread)
{
    CTempDir cwd;
    CScopedWorkingDirectory inCwd(cwd.Dir());
    enum { direct, threadedIdle, threadedRunning };
    for (int nMode : {direct, threadedIdle, threadedRunning}) {
        SCOPED_TRACE(nMode);
        CTempDir dir;
        CLogFile log(dir.Path("named.log"));
        log.SetThreaded(nMode != direct);
        log.Enable(true);
        log.SetFilePeriod(1440);
        if (nMode == threadedRunning) {
            log.Write(u"before");
            ASSERT_TRUE(WaitFor([&] { return log.IsOpen(); }));
        }
        log.SetFileName(u"");
        EXPECT_TRUE(log.Write(u"dropped"));
        EXPECT_TRUE(log.Flush());
        EXPECT_TRUE(log.Close());
        EXPECT_EQ(log.GetCurrentFileName(), CString());
        std::vector<std::string> arrFiles = ListFolder(dir.Dir());
        if (nMode == threadedRunning) {
            ASSERT_EQ(arrFiles.size(), 1u);
            EXPECT_EQ(ReadLogText(dir.Utf8(arrFiles[0].c_str())), CString(u"before"));
        } else {
            EXPECT_TRUE(arrFiles.empty());
        }
        EXPECT_EQ(ListFolder(cwd.Dir()), std::vector<std::string>{});
    }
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
    CScopedTimeZone zone("Asia/Kathmandu");  // boundaries are UTC whatever the server's zone
    struct {
        int nHour, nMin, nSec, nPeriod;
        int nDayOut, nHourOut, nMinOut;
    } arrCases[] = {
        {14, 37, 12, 60, 31, 15, 0},   {14, 0, 0, 60, 31, 15, 0},   {23, 59, 59, 60, 1, 0, 0},
        {0, 0, 30, 1, 31, 0, 1},       {23, 10, 5, 45, 31, 23, 15}, {23, 20, 0, 45, 1, 0, 0},
        {22, 29, 0, 45, 31, 22, 30},   {9, 59, 58, 1440, 1, 0, 0},  {12, 5, 0, 7, 31, 12, 8},
        // 1435 is the last multiple of 7 in the day: that period is cut at midnight.
        {23, 54, 0, 7, 31, 23, 55},    {23, 58, 0, 7, 1, 0, 0},     {0, 3, 0, 7, 31, 0, 7},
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

// A period file is named after the start of its period: midnight or a multiple of the period after it.
TEST(LogFile, PeriodFileNames)
{
    CScopedTimeZone zone("America/St_Johns");  // names are UTC whatever the server's zone
    CTempDir dir;
    struct {
        int nHour, nMin, nPeriod;
        const char* pszExpected;
    } arrCases[] = {{14, 37, 60, "Debug [2024-01-31 14h00].txt"}, {14, 37, 1440, "Debug [2024-01-31].txt"},
                    {14, 37, 5000, "Debug [2024-01-31].txt"},     {14, 37, 15, "Debug [2024-01-31 14h30].txt"},
                    {14, 37, 0, "Debug.log"},                     {14, 37, -1, "Debug.log"},
                    {23, 58, 7, "Debug [2024-01-31 23h55].txt"},  {23, 54, 7, "Debug [2024-01-31 23h48].txt"},
                    {0, 6, 7, "Debug [2024-01-31 00h00].txt"},    {23, 59, 45, "Debug [2024-01-31 23h15].txt"}};
    for (const auto& c : arrCases) {
        CTestClock clock(2024, 1, 31, static_cast<WORD>(c.nHour), static_cast<WORD>(c.nMin), 30);
        CLogFile log(dir.Path("Debug.log"));
        log.SetThreaded(false);
        log.Enable(true);
        log.SetFilePeriod(c.nPeriod);
        log.Write(u"x");
        log.Close();
        EXPECT_EQ(log.GetCurrentFileName(), dir.Path(c.pszExpected)) << c.nPeriod;
        EXPECT_TRUE(FileExists(dir.Utf8(c.pszExpected))) << c.pszExpected;
    }

    // The cut period at the end of the day hands over to the first one of the next day at midnight.
    CTestClock clock(2024, 1, 31, 23, 59, 59);
    CLogFile log(dir.Path("cut.log"));
    log.SetThreaded(false);
    log.Enable(true);
    log.SetFilePeriod(7);
    log.Write(u"a");
    clock.Advance(2000);  // 2024-02-01 00:00:01
    log.Write(u"b");  // the flush after it moves on
    log.Write(u"c");
    log.Close();
    EXPECT_EQ(ReadLogText(dir.Utf8("cut [2024-01-31 23h55].txt")), CString(u"ab"));
    EXPECT_EQ(ReadLogText(dir.Utf8("cut [2024-02-01 00h00].txt")), CString(u"c"));
}

// The period is taken from UTC, not from the server's local time.
TEST(LogFile, PeriodFilesFollowUtcInAnyZone)
{
    CScopedTimeZone zone("Asia/Kathmandu");  // UTC+05:45: local time is already 2024-02-01 02:15
    CTestClock clock(2024, 1, 31, 20, 30, 0);
    CTempDir dir;
    {
        CLogFile log(dir.Path("utc.log"));
        log.SetThreaded(false);
        log.Enable(true);
        log.SetFilePeriod(60);
        EXPECT_TRUE(log.Write(u"x"));
    }
    EXPECT_EQ(ListFolder(dir.Dir()), std::vector<std::string>{"utc [2024-01-31 20h00].txt"});
}

TEST(LogFile, PeriodChangesAtTheFlushAfterTheBoundary)
{
    CTempDir dir;
    CTestClock clock(2024, 3, 5, 9, 59, 58);
    CLogFile log(dir.Path("app.log"));
    log.Enable(true);
    log.SetHeader(u"Header", true);
    log.SetFilePeriod(60);
    log.Write(u"a\r\n");
    log.Flush();
    // The clock may move only once "a" is on disk: written later, it would itself cross the boundary.
    const std::string strFirst = dir.Utf8("app [2024-03-05 09h00].txt");
    const auto nFirstBytes = 2 + 2 * std::char_traits<char16_t>::length(u"Header\r\n\r\na\r\n");
    ASSERT_TRUE(WaitFor([&] {
        std::error_code ec;
        return std::filesystem::file_size(strFirst, ec) == nFirstBytes;
    }));
    clock.Advance(3000);  // 10:00:01
    log.Write(u"b\r\n");  // still the open 09h00 file, whose flush then closes it
    log.Write(u"c\r\n");
    log.Close();
    EXPECT_EQ(ReadLogText(dir.Utf8("app [2024-03-05 09h00].txt")), CString(u"Header\r\n\r\na\r\nb\r\n"));
    EXPECT_EQ(ReadLogText(dir.Utf8("app [2024-03-05 10h00].txt")), CString(u"Header\r\n\r\nc\r\n"));

    // With a flush interval above 1 the period is looked at only at flushes.
    CLogFile batched(dir.Path("batch.log"));
    batched.SetThreaded(false);
    batched.Enable(true);
    batched.SetFlushLines(3);
    batched.SetFilePeriod(60);
    clock.Advance((58 * 60 + 59) * 1000);  // 10:59:00
    batched.Write(u"1");
    clock.Advance(65 * 1000);  // 11:00:05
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
    CTestClock clock(2024, 3, 5, 8, 15, 0);
    CLogFile log(dir.Path("run.log"));
    log.Enable(true);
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

TEST(LogFile, FileHeldByAnotherWriterIsRetriedThenTheTextCountedAsLost)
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
    EXPECT_EQ(ReadLogText(strFile), Notice(1) + u"kept");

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
    EXPECT_EQ(ReadLogText(strFile), Notice(1) + u"keptA" + Notice(1) + u"C");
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

// ---- a bad day at the file layer ----------------------------------------------------------------------

// System calls that fail or stall on demand. Only the logs given these calls see it.
struct CFaultyStorage {
    static inline std::atomic<int> s_nFailOpens{0};     // the next n opens fail (EACCES)
    static inline std::atomic<int> s_nFailWrites{0};    // the next n writes fail (ENOSPC)
    static inline std::atomic<bool> s_bFull{false};     // every write fails (ENOSPC)
    static inline std::atomic<long> s_nShortWrite{-1};  // the next write stores this many bytes only
    static inline std::atomic<bool> s_bFailTruncate{false};
    static inline std::atomic<bool> s_bStallWrites{false};
    static inline std::atomic<bool> s_bStallCloses{false};
    static inline std::atomic<int> s_nStalled{0};  // calls waiting in a stall now
    static inline std::mutex s_mtxStall;  // orders the stall flags with the waits on them
    static inline std::condition_variable s_cvStall;  // a stall began, ended or was lifted
    static inline std::atomic<int> s_nCloses{0};

    static void Reset()
    {
        s_nFailOpens = 0;
        s_nFailWrites = 0;
        s_bFull = false;
        s_nShortWrite = -1;
        s_bFailTruncate = false;
        SetStall(s_bStallWrites, false);
        SetStall(s_bStallCloses, false);
        s_nCloses = 0;
    }
    static void SetStall(std::atomic<bool>& bStall, bool bOn)
    {
        {
            std::lock_guard lock(s_mtxStall);
            bStall = bOn;
        }
        s_cvStall.notify_all();
    }
    static void Stall(const std::atomic<bool>& bStall)
    {
        std::unique_lock lock(s_mtxStall);
        if (!bStall)
            return;
        ++s_nStalled;
        s_cvStall.notify_all();
        s_cvStall.wait(lock, [&] { return !bStall; });
        --s_nStalled;
        s_cvStall.notify_all();
    }
    // Until nCalls calls wait in a stall; false after 10 s.
    static bool WaitUntilStalled(int nCalls)
    {
        std::unique_lock lock(s_mtxStall);
        return s_cvStall.wait_for(lock, 10s, [&] { return s_nStalled == nCalls; });
    }
    static int Open(const char* pszPath, int nFlags, mode_t nMode)
    {
        if (s_nFailOpens > 0 && s_nFailOpens-- > 0) {
            errno = EACCES;
            return -1;
        }
        return open(pszPath, nFlags, nMode);
    }
    static ssize_t Write(int nFd, const void* pData, size_t nBytes)
    {
        Stall(s_bStallWrites);
        if (s_bFull || (s_nFailWrites > 0 && s_nFailWrites-- > 0)) {
            errno = ENOSPC;
            return -1;
        }
        long nShort = s_nShortWrite.exchange(-1);
        if (nShort >= 0) {
            ssize_t nWritten = write(nFd, pData, std::min(nBytes, static_cast<size_t>(nShort)));
            s_nFailWrites = 1;  // the rest then finds the storage full
            return nWritten;
        }
        return write(nFd, pData, nBytes);
    }
    static int Truncate(int nFd, off_t nLength)
    {
        if (s_bFailTruncate) {
            errno = EIO;
            return -1;
        }
        return ftruncate(nFd, nLength);
    }
    static int Close(int nFd)
    {
        Stall(s_bStallCloses);
        ++s_nCloses;
        return close(nFd);
    }
    static const CLogFileCalls* Calls()
    {
        static const CLogFileCalls calls{&Open, &Write, &Truncate, &Close};
        return &calls;
    }
};

class LogFileFaults : public testing::Test {
protected:
    void SetUp() override { CFaultyStorage::Reset(); }
    void TearDown() override
    {
        CFaultyStorage::Reset();
        // A writer thread left behind by a test must be out of the faulty calls before the next test.
        EXPECT_TRUE(CFaultyStorage::WaitUntilStalled(0));
    }
    CLogFile& Make(const char* pszName, bool bThreaded)
    {
        m_pLog = std::make_unique<CLogFile>(m_dir.Path(pszName));
        m_pLog->SetFileCalls(CFaultyStorage::Calls());
        m_pLog->SetThreaded(bThreaded);
        m_pLog->Enable(true);
        return *m_pLog;
    }

    CTempDir m_dir;
    std::unique_ptr<CLogFile> m_pLog;
};

// Texts that cannot be written are counted; the count goes into the log before the next text that
// reaches it. A direct write reports its failure.
TEST_F(LogFileFaults, LostTextsAreCountedAndReportedOnceTheLogWritesAgain)
{
    TraceHook pfnOld = SetTraceHook(&KeepTrace);  // the failed opens
    for (bool bThreaded : {false, true}) {
        SCOPED_TRACE(bThreaded);
        const char* pszName = bThreaded ? "threaded.log" : "direct.log";
        CLogFile& log = Make(pszName, bThreaded);
        EXPECT_TRUE(log.Write(u"1\r\n"));
        ASSERT_TRUE(WaitFor([&] { return ReadBytes(m_dir.Utf8(pszName)).size() == 8; }));
        CFaultyStorage::s_bFull = true;
        EXPECT_EQ(log.Write(u"2\r\n"), bThreaded);
        EXPECT_EQ(log.Write(u"3\r\n"), bThreaded);  // the file is opened again, the report fails
        log.Close();
        CFaultyStorage::s_bFull = false;
        // The next text opens the file, and that fails too (a new writer thread opens it first).
        CFaultyStorage::s_nFailOpens = bThreaded ? 2 : 1;
        EXPECT_EQ(log.Write(u"4\r\n"), bThreaded);
        EXPECT_TRUE(log.Write(u"5\r\n"));
        EXPECT_TRUE(log.Write(u"6\r\n"));
        log.Close();
        EXPECT_EQ(ReadLogText(m_dir.Utf8(pszName)), u"1\r\n" + Notice(3) + u"5\r\n6\r\n");
    }
    SetTraceHook(pfnOld);
}

// Each text that never reaches the file is handed to the owner with the count so far, so that it can
// show it elsewhere; the notice of lost lines itself is none of them.
TEST_F(LogFileFaults, EachLostTextReachesTheHandlerWithTheCount)
{
    TraceHook pfnOld = SetTraceHook(&KeepTrace);
    for (bool bThreaded : {false, true}) {
        SCOPED_TRACE(bThreaded);
        const char* pszName = bThreaded ? "threaded.log" : "direct.log";
        CLogFile& log = Make(pszName, bThreaded);
        std::mutex mtx;
        std::vector<std::pair<std::u16string, UINT>> arrLost;
        log.SetLostTextHandler([&](std::u16string_view sv, UINT nLost) {
            std::lock_guard lock(mtx);
            arrLost.emplace_back(std::u16string(sv), nLost);
        });
        EXPECT_TRUE(log.Write(u"1\r\n"));
        ASSERT_TRUE(WaitFor([&] { return ReadBytes(m_dir.Utf8(pszName)).size() == 8; }));
        CFaultyStorage::s_bFull = true;
        log.Write(u"2\r\n");
        log.Write(u"3\r\n");
        log.Close();
        CFaultyStorage::s_bFull = false;
        CFaultyStorage::s_nFailOpens = bThreaded ? 2 : 1;
        log.Write(u"4\r\n");
        EXPECT_TRUE(log.Write(u"5\r\n"));
        log.Close();
        const std::vector<std::pair<std::u16string, UINT>> expected{{u"2\r\n", 1}, {u"3\r\n", 2}, {u"4\r\n", 3}};
        std::lock_guard lock(mtx);
        EXPECT_EQ(arrLost, expected);
        EXPECT_EQ(ReadLogText(m_dir.Utf8(pszName)), u"1\r\n" + Notice(3) + u"5\r\n");
    }
    SetTraceHook(pfnOld);
}

// A write that stops part-way leaves no part of a text behind for the next one to continue: the file
// is cut back to the last whole text; where it cannot be cut, the next text starts on a new line.
TEST_F(LogFileFaults, AFailedWriteLeavesNoTornTextInTheMiddleOfTheFile)
{
    // Three texts of 6 code units each behind the byte-order mark, written out together.
    struct {
        long nStored;  // bytes the failing write stores
        bool bTruncateFails;
        const char16_t* pszExpected;
        UINT nLost;
    } arrCases[] = {
        {20, false, u"aaaa\r\n", 2},         // the mark, "aaaa\r\n" and half of "bbbb\r\n"
        {14, false, u"aaaa\r\n", 2},         // exactly two texts' end
        {1, false, u"", 3},                  // half the mark
        {20, true, u"aaaa\r\nbbb\r\n", 2},   // the torn text ends on a line of its own
        {21, true, u"aaaa\r\nbbbb\r\n", 2},  // half a code unit is completed first
    };
    int nCase = 0;
    for (const auto& c : arrCases) {
        SCOPED_TRACE(nCase);
        std::string strName = "torn" + std::to_string(nCase++) + ".log";
        CLogFile& log = Make(strName.c_str(), false);
        log.SetFlushLines(3);
        CFaultyStorage::s_bFailTruncate = c.bTruncateFails;
        CFaultyStorage::s_nShortWrite = c.nStored;
        EXPECT_TRUE(log.Write(u"aaaa\r\n"));
        EXPECT_TRUE(log.Write(u"bbbb\r\n"));
        EXPECT_FALSE(log.Write(u"cccc\r\n"));  // the flush
        EXPECT_TRUE(log.Write(u"dddd\r\n"));
        log.Close();
        EXPECT_EQ(ReadLogText(m_dir.Utf8(strName.c_str())), c.pszExpected + Notice(c.nLost) + u"dddd\r\n");
    }
}

// Storage that does not answer: Close and the destructor give up after the stop time-out; texts for a
// writer thread stuck while ending are lost, not waited for without end. Once the storage answers
// again, the thread finishes and lets go of the log.
TEST_F(LogFileFaults, CloseAndDestructorGiveUpOnStorageThatDoesNotAnswer)
{
    for (std::atomic<bool>* pStall : {&CFaultyStorage::s_bStallWrites, &CFaultyStorage::s_bStallCloses}) {
        SCOPED_TRACE(pStall == &CFaultyStorage::s_bStallWrites ? "write" : "close");
        CFaultyStorage::Reset();
        CLogFile& log = Make("stall.log", true);
        log.SetStopTimeout(50);
        log.SetIdleTimes(1, 60000);
        CFaultyStorage::SetStall(*pStall, true);
        log.Write(u"a");  // written, then the idle close stalls; or the write itself stalls
        ASSERT_TRUE(CFaultyStorage::WaitUntilStalled(1));
        EXPECT_FALSE(log.Close());
        EXPECT_TRUE(log.Write(u"lost"));
        EXPECT_FALSE(log.Close());
        m_pLog.reset();  // returns although the thread still stalls
        CFaultyStorage::SetStall(*pStall, false);
        ASSERT_TRUE(WaitFor([] { return CFaultyStorage::s_nCloses == 1; }));
        EXPECT_EQ(ReadLogText(m_dir.Utf8("stall.log")), CString(u"a"));
        std::filesystem::remove(m_dir.Utf8("stall.log"));
    }

    // The writer thread stalls while it ends after its idle time; posts give up after one time-out.
    CFaultyStorage::Reset();
    CLogFile& log = Make("ending.log", true);
    log.SetStopTimeout(50);
    log.SetIdleTimes(60000, 1);
    CFaultyStorage::SetStall(CFaultyStorage::s_bStallCloses, true);  // only the ending thread closes the file
    log.Write(u"a");
    ASSERT_TRUE(CFaultyStorage::WaitUntilStalled(1));
    EXPECT_TRUE(log.Write(u"b"));  // waits for the ending thread once, up to the time-out
    EXPECT_TRUE(log.Write(u"c"));
    CFaultyStorage::SetStall(CFaultyStorage::s_bStallCloses, false);
    ASSERT_TRUE(WaitFor([&] { return !log.IsThreadRunning(); }));
    log.Write(u"d");
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(ReadLogText(m_dir.Utf8("ending.log")), u"a" + Notice(2) + u"d");
}

// Real storage: a full device, and the process's file-size limit, which also must not end the process
// by its signal. Either way no torn line is left behind.
TEST_F(LogFileFaults, FullDeviceAndFileSizeLimitAreWriteErrors)
{
    {
        CLogFile full(u"/dev/full");
        full.SetThreaded(false);
        full.Enable(true);
        EXPECT_FALSE(full.Write(u"line\r\n"));
    }

    std::string strFile = m_dir.Utf8("limit.log");
    std::fflush(stdout);
    pid_t nPid = fork();
    ASSERT_GE(nPid, 0);
    if (nPid == 0) {
        signal(SIGXFSZ, SIG_DFL);  // as in a fresh process
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        rlim_t nHard = limit.rlim_max;
        limit.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        CLogFile log(CString::FromUtf8(strFile));
        log.SetThreaded(false);
        log.Enable(true);
        int nFailed = 0;
        CString strLine;
        for (int i = 0; i < 40; ++i) {
            strLine.Format(u"line %02d ...............\r\n", i);  // 25 units, 50 bytes
            nFailed += log.Write(strLine) ? 0 : 1;
        }
        limit.rlim_cur = nHard;
        setrlimit(RLIMIT_FSIZE, &limit);
        bool bAfter = log.Write(u"after\r\n");
        std::_Exit(nFailed == 21 && bAfter ? 0 : 1);  // 2 + 19 * 52 bytes fit under 1000
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(nPid, &nStatus, 0), nPid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << "signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    CString strExpected;
    for (int i = 0; i < 19; ++i)
        strExpected.AppendFormat(u"line %02d ...............\r\n", i);
    EXPECT_EQ(ReadLogText(strFile), strExpected + Notice(21) + u"after\r\n");
}

// The signal is ignored for the server's own writes; programs it starts get the default back.
TEST(LogFileSignal, ProgramsStartedLaterGetTheDefaultFileSizeSignal)
{
    IgnoreFileSizeLimitSignal();
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    CString strOutput;
    ASSERT_EQ(CUtilities::RunProgram(u"grep SigIgn /proc/self/status", CString(), strOutput, 10000), 0);
    const std::string strLine = strOutput.ToUtf8();  // "SigIgn:\t<mask in hex>"
    const unsigned long long nMask = std::stoull(strLine.substr(strLine.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(nMask & (1ull << (SIGXFSZ - 1)), 0u) << strLine;
}
}  // namespace

}  // namespace logfiletest
