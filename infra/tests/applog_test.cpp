/*
 * Checks the application log by writing through CAppLog objects into real files in a temporary
 * folder and reading those back. A file test builds its logs, enables them, hands them over with
 * SetLogFiles, logs, and closes them before it reads. LevelAndText cuts off the time and thread
 * fields, which differ from run to run, so that the rest can be compared exactly. The failure
 * tests point the logs at a folder that does not exist and replace the trace hook meanwhile; the
 * last test records in memory instead.
 */
#include <gtest/gtest.h>

#include "infra/log/applog.h"
#include "infra/log/logfile.h"
#include "platform/msgloop.h"
#include "platform/trace.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/timezone.h"

#include <cstdio>
#include <filesystem>

namespace {
TEST(AppLog, LineFormatWithEveryLevelWord)
{
    // The third field of SYSTEMTIME is the day of the week, so 2, 5 means Tuesday the 5th, not day
    // 2.
    SYSTEMTIME st{2024, 3, 2, 5, 7, 8, 9, 10};
    struct {
        int nLevel;
        const char16_t* pszLine;
    } arrCases[] = {
        {0, u"2024-03-05 07:08:09.010\tThread 1234\tERROR  \ttext\r\n"},
        {1, u"2024-03-05 07:08:09.010\tThread 1234\tWARNING\ttext\r\n"},
        {2, u"2024-03-05 07:08:09.010\tThread 1234\tINFO   \ttext\r\n"},
        {3, u"2024-03-05 07:08:09.010\tThread 1234\tDEBUG1 \ttext\r\n"},
        {4, u"2024-03-05 07:08:09.010\tThread 1234\tDEBUG2 \ttext\r\n"},
        {5, u"2024-03-05 07:08:09.010\tThread 1234\tDEBUG3 \ttext\r\n"},
        {6, u"2024-03-05 07:08:09.010\tThread 1234\tDEBUG4 \ttext\r\n"},
        {7, u"2024-03-05 07:08:09.010\tThread 1234\tDEBUG5 \ttext\r\n"},
        {8, u"2024-03-05 07:08:09.010\tThread 1234\t\ttext\r\n"},
        {-1, u"2024-03-05 07:08:09.010\tThread 1234\t\ttext\r\n"},
    };
    // Level words are padded to seven characters to keep the columns aligned; 8 and -1 lie outside
    // the known levels and leave the field empty without dropping the line.
    for (const auto& c : arrCases)
        EXPECT_EQ(FormatLogLine(st, 1234, c.nLevel, u"text").ToUtf8(), CString(c.pszLine).ToUtf8()) << c.nLevel;
}

// Records the error notices the application would post to its main thread.
class CCountingAppLog : public CAppLog {
public:
    using CAppLog::CAppLog;
    int m_nErrorsNotified = 0;

protected:
    void OnErrorLogged() override { ++m_nErrorsNotified; }
};

// The folder is declared first: both paths are built from it, and members are destroyed in reverse
// order, so it outlives the logs.
struct CLogs {
    CTempDir dir;
    CLogFile main{dir.Path("main.log")};
    CLogFile debug{dir.Path("debug.log")};
    CLogs()
    {
        main.Enable(true);
        debug.Enable(true);
    }
    std::vector<CString> Lines(CLogFile& log, const char* pszName)
    {
        // Closed first so that the file is complete when it is read. This does not end the log's
        // use: a later line opens it again.
        log.Close();
        // A log that never wrote anything has no file, which counts as no lines.
        if (!FileExists(dir.Utf8(pszName)))
            return {};
        return SplitLines(ReadLogText(dir.Utf8(pszName)));
    }
};

// The text after the time and thread fields.
CString LevelAndText(const CString& strLine)
{
    // Cuts behind the second tab: a line ending in "Thread 1234", tab, "INFO   ", tab, "i" gives
    // "INFO   ", tab, "i".
    int nFirst = strLine.Find(u'\t');
    int nSecond = strLine.Find(u'\t', nFirst + 1);
    return strLine.Mid(nSecond + 1);
}

TEST(AppLog, LevelsGoToTheirLogsAndDebugLinesFollowTheDebugLevel)
{
    CLogs logs;
    CCountingAppLog app;
    app.SetLogFiles(&logs.main, &logs.debug);
    app.LogError(u"e %d", 1);
    app.LogWarning(u"w %s", u"x");
    app.LogInfo(u"i");
    // Level 3 is above the starting debug level of 2 and is dropped, level 2 passes; after
    // SetDebugLevel(5) a level 5 line passes too.
    app.LogDebug(3, u"not at level 2");
    app.LogDebug(2, u"d2");
    app.SetDebugLevel(5);
    app.LogDebug(5, u"d5 %ld", 7);
    app.ReportError(u"reported %d", 3);

    std::vector<CString> arrMain = logs.Lines(logs.main, "main.log");
    std::vector<CString> arrDebug = logs.Lines(logs.debug, "debug.log");
    std::vector<CString> arrExpectedMain = {u"ERROR  \te 1", u"WARNING\tw x", u"INFO   \ti", u"ERROR  \treported 3"};
    std::vector<CString> arrExpectedDebug = {u"ERROR  \te 1", u"WARNING\tw x", u"INFO   \ti", u"DEBUG2 \td2",
                                             u"DEBUG5 \td5 7", u"ERROR  \treported 3"};
    // The sizes are asserted first because the loop indexes both lists with the same counter.
    ASSERT_EQ(arrMain.size(), arrExpectedMain.size());
    for (size_t i = 0; i < arrMain.size(); ++i)
        EXPECT_EQ(LevelAndText(arrMain[i]).ToUtf8(), arrExpectedMain[i].ToUtf8());
    ASSERT_EQ(arrDebug.size(), arrExpectedDebug.size());
    for (size_t i = 0; i < arrDebug.size(); ++i)
        EXPECT_EQ(LevelAndText(arrDebug[i]).ToUtf8(), arrExpectedDebug[i].ToUtf8());

    CString strThread;
    strThread.Format(u"\tThread %u\t", GetCurrentThreadId());
    EXPECT_EQ(arrMain[0].Find(strThread), 23);  // after "YYYY-MM-DD hh:mm:ss.fff"
    // One notice for LogError and one for ReportError; the warning raises none.
    EXPECT_EQ(app.m_nErrorsNotified, 2);
}

TEST(AppLog, NothingInToolModeOrWithoutOpenLogs)
{
    CLogs logs;
    CCountingAppLog tool(RUN_MODE_TOOL);
    // Both logs are enabled and would take lines, so the empty result comes from the tool mode
    // alone.
    tool.SetLogFiles(&logs.main, &logs.debug);
    tool.LogError(u"error");
    tool.LogDebug(1, u"debug");
    EXPECT_TRUE(logs.Lines(logs.main, "main.log").empty());
    EXPECT_TRUE(logs.Lines(logs.debug, "debug.log").empty());
    EXPECT_EQ(tool.m_nErrorsNotified, 0);

    // Without SetLogFiles there is nowhere to write, and the notice stays out as well.
    CCountingAppLog closed;
    closed.LogError(u"error");
    EXPECT_EQ(closed.m_nErrorsNotified, 0);

    CCountingAppLog debugOnly;  // the main log is not open: the debug log still gets everything
    debugOnly.SetLogFiles(nullptr, &logs.debug);
    debugOnly.LogInfo(u"info");
    std::vector<CString> arrDebug = logs.Lines(logs.debug, "debug.log");
    ASSERT_EQ(arrDebug.size(), 1u);
    EXPECT_EQ(LevelAndText(arrDebug[0]), CString(u"INFO   \tinfo"));
}

// Has the layout of a log line's time field. Its zero-padded fields of fixed width make plain
// string comparison follow time: "09" sorts before "10", while "9" would not.
std::string UtcStamp()
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    return sz;
}

// A line a log could not write is reported in that log, once it writes again, as an ERROR line of the
// application's format. Line times are UTC whatever the server's zone.
TEST(AppLog, LostLinesAreReportedAsAnErrorLineAndTimesAreUtc)
{
    CScopedTimeZone zone("America/St_Johns");  // UTC-03:30
    CTempDir dir;
    const std::string strFolder = dir.Utf8("logs");
    CLogFile main(CString::FromUtf8(strFolder + "/main.log"));
    main.Enable(true);
    CAppLog app;
    app.SetLogFiles(&main, nullptr);
    TraceHook pfnOld = SetTraceHook(&NoTrace);
    app.LogInfo(u"lost: the folder is missing");
    // Closed while the folder is still missing, so this line has to be lost; creating the folder
    // any earlier would let it through.
    main.Close();
    SetTraceHook(pfnOld);
    std::filesystem::create_directory(strFolder);
    const std::string strBefore = UtcStamp();
    app.LogInfo(u"kept");
    main.Close();
    const std::string strAfter = UtcStamp();

    std::vector<CString> arrLines = SplitLines(ReadLogText(strFolder + "/main.log"));
    // The report comes before the line that brought the log back, and counts the one lost line.
    ASSERT_EQ(arrLines.size(), 2u);
    EXPECT_EQ(LevelAndText(arrLines[0]), CString(u"ERROR  \tLines that could not be written to this log file: 1"));
    EXPECT_EQ(LevelAndText(arrLines[1]), CString(u"INFO   \tkept"));
    for (const CString& strLine : arrLines) {
        const std::string strTime = strLine.Left(23).ToUtf8();
        // The two stamps bracket both lines. A line stamped in the zone's local time would fall
        // hours outside them.
        EXPECT_TRUE(strBefore <= strTime && strTime <= strAfter) << strBefore << " " << strTime << " " << strAfter;
    }
}

// An error line that no log could take is still seen, on standard error with the count of lines lost;
// other lines are not, and the debug log, which repeats the main log's errors, says nothing of its own.
TEST(AppLog, ErrorLinesALogCannotTakeGoToStandardErrorWithTheCount)
{
    CTempDir dir;
    const std::string strFolder = dir.Utf8("logs");  // missing: nothing can be written
    CLogFile main(CString::FromUtf8(strFolder + "/main.log"));
    CLogFile debug(CString::FromUtf8(strFolder + "/debug.log"));
    main.Enable(true);
    debug.Enable(true);
    CAppLog app;
    TraceHook pfnOld = SetTraceHook(&NoTrace);
    // First both logs fail, then the debug log stands alone; in either round the error must show
    // up exactly once.
    for (bool bMain : {true, false}) {
        SCOPED_TRACE(bMain);
        app.SetLogFiles(bMain ? &main : nullptr, &debug);
        testing::internal::CaptureStderr();
        app.LogInfo(u"an information");
        app.LogError(u"the disk is full");
        main.Close();
        debug.Close();
        const std::string strErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(strErr.find("an information"), std::string::npos) << strErr;
        const size_t nAt = strErr.find("\tERROR  \tthe disk is full (lines that could not be written to the log file: ");
        ASSERT_NE(nAt, std::string::npos) << strErr;
        // The match starts with nine characters of tabs and level word, so the text begins at nAt
        // + 9. Searching from nAt + 20 starts inside it and can find just a second copy.
        EXPECT_EQ(strErr.find("the disk is full", nAt + 20), std::string::npos) << "once, not per log: " << strErr;
    }
    SetTraceHook(pfnOld);
}

TEST(AppLog, CaughtErrorsAndSoftLockBreaksAreDebugOneLines)
{
    CMemoryAppLog app(0);
    app.ReportCaughtError("qel.cpp", 12);
    app.ReportSoftLockBreak(u"Agents", u"agent.cpp", 7, u"Update");
    // At debug level 0 both reports are dropped; at level 1 the same two calls leave one line
    // each.
    EXPECT_TRUE(app.Lines().empty());
    app.SetDebugLevel(1);
    app.ReportCaughtError("qel.cpp", 12);
    app.ReportSoftLockBreak(u"Agents", u"agent.cpp", 7, u"Update");
    auto lines = app.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(int(LOG_LEVEL_DEBUG1), CString(u"Error Catched on src: qel.cpp line: 12")));
    EXPECT_EQ(lines[1].second, CString(u"Critical lock (Agents) soft broken in src: agent.cpp line: 7 (function Update)"));
    // The memory log has become the application's current log just by being created.
    EXPECT_EQ(GetAppLog(), &app);
}
}  // namespace
