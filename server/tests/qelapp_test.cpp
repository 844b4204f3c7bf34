/*
 * Exercises the application object from its construction to the end of its main thread: run modes,
 * registration with the service set, dispatch through the message map, timing of slow messages,
 * stop requests, timers, the lock on the data folder and log output. CTestApp swaps start-up, map
 * and log for recording ones, and its RunWith queues all messages before the thread may run, which
 * makes their order certain. Calls and log lines are written on the main thread and read by the
 * test, so one mutex guards both. The last two tests need no application: they check natural name
 * order and the brace patterns of CRegExpHolder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "model/core/naturalorder.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "testsupport/tempdir.h"
#include "server/app/namedmutex.h"
#include "server/app/qelapp.h"
#include "server/app/qelmessagemap.h"
#include "server/app/regexpholder.h"
#include "server/base/serverservices.h"
#include "server/base/statisticssink.h"
#include "server/base/stopsignal.h"

namespace {

// An application whose main thread starts nothing, with a map of its own, slow messages that move the
// test clock and a log that keeps its lines.
class CTestApp : public CQelApp {
public:
    explicit CTestApp(RunMode nMode = RunMode::Debug) : CQelApp(nMode) {}

    // Returns TRUE so that the message loop is entered. Leaving the start-up incomplete is how a
    // test reaches the state in which messages are not timed.
    BOOL InitInstance() override
    {
        if (m_bCompleteStartup) SetStartupCompleted();
        return TRUE;
    }
    // The loop alone: the server's shut-down has tests of its own.
    int ExitInstance() override { return CQxSharedApp::ExitInstance(); }
    // Makes the base class search the test's map, so the message numbers here need not exist in
    // the real one.
    const CQelMessageMapEntry* GetMessageMap() const override { return s_map; }
    // Takes the place of standard output and the log files. It keeps whatever reaches it, so a
    // line missing from Lines() was dropped before this call.
    void WriteLogLine(const CString& strText, int nLevel) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({nLevel, strText.ToUtf8()});
    }

    void OnFirst(WPARAM wParam, LPARAM lParam) { Record("first", wParam, lParam); }
    void OnSecond(WPARAM wParam, LPARAM lParam) { Record("second", wParam, lParam); }
    void OnShadow(WPARAM wParam, LPARAM lParam) { Record("shadow", wParam, lParam); }
    void OnTimerEntry(WPARAM wParam, LPARAM lParam) { Record("timer", wParam, lParam); }
    // Needs m_pClock to be set. The clock moves while the handler runs, so the caller measures
    // exactly wParam milliseconds: a message with 501 seems to take 501 ms, without any real
    // waiting.
    void OnSlow(WPARAM wParam, LPARAM lParam)
    {
        m_pClock->Advance(static_cast<DWORD>(wParam));  // the message takes wParam ms
        Record("slow", wParam, lParam);
    }

    struct CLine {
        int nLevel;
        std::string strText;
    };
    // Hands out a copy made under the lock, so the caller can look through it while other threads
    // go on logging.
    std::vector<CLine> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    // Starts the main thread, posts the messages, ends it and waits.
    void RunWith(const std::vector<MSG>& messages)
    {
        m_nThreadID = 0;
        // The thread is created suspended so that every message, and WM_QUIT behind them, is in
        // its queue before the loop takes the first. A fatal assertion in here ends only this
        // method and not the test that called it.
        ASSERT_TRUE(CreateThread(CREATE_SUSPENDED));
        for (const MSG& msg : messages) ASSERT_TRUE(PostThreadMessage(msg.message, msg.wParam, msg.lParam));
        ASSERT_TRUE(PostThreadMessage(WM_QUIT, 0, 0));
        // Copied while the thread still stands, so the wait below does not depend on a member of
        // an object whose thread is already running.
        CSyncHandle hThread = m_hThread;
        ResumeThread();
        // The slow messages move the test clock, which would end a timed wait here before the thread.
        ASSERT_EQ(WaitForSingleObject(hThread, m_pClock ? INFINITE : 10000), WAIT_OBJECT_0);
    }

    // Has to be set before RunWith, because InitInstance reads it on the new thread.
    bool m_bCompleteStartup = true;
    CTestClock* m_pClock = nullptr;  // for the slow messages

private:
    // Writes one line such as "first 3 4": the name, wParam, then lParam as a signed number, so -1
    // stays "-1".
    void Record(const char* pszName, WPARAM wParam, LPARAM lParam)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::string(pszName) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    }
    using H = void (CQelApp::*)(WPARAM, LPARAM);
    static const CQelMessageMapEntry s_map[];

    std::mutex m_mutex;
    std::vector<CLine> m_lines;
    std::vector<std::string> m_calls;
};

// The casts turn handlers of CTestApp into pointers to members of CQelApp, the type the map holds.
// That is valid only because the object they are called on really is a CTestApp. The entry with
// MessageMapEnd closes the table and has to stay last.
const CQelMessageMapEntry CTestApp::s_map[] = {
    {1131, 0, 0, 0, MessageMapThread, static_cast<H>(&CTestApp::OnFirst)},
    {1132, 0, 0, 0, MessageMapThread, static_cast<H>(&CTestApp::OnSecond)},
    {1131, 0, 0, 0, MessageMapThread, static_cast<H>(&CTestApp::OnShadow)},  // never reached: first wins
    {1140, 0, 0, 0, MessageMapThread, static_cast<H>(&CTestApp::OnSlow)},
    {WM_TIMER, 0, 0, 0, MessageMapTimer, static_cast<H>(&CTestApp::OnTimerEntry)},
    {0, 0, 0, 0, MessageMapEnd, nullptr},
};

// Only these three fields matter, as RunWith passes nothing else to PostThreadMessage.
MSG Msg(UINT nMessage, WPARAM wParam = 0, LPARAM lParam = 0)
{
    MSG msg;
    msg.message = nMessage;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

class QelAppTest : public ::testing::Test {
protected:
    // Settings belong to the process and not to a test: the threshold in setting 23, for one,
    // would otherwise reach the tests that follow.
    void TearDown() override { CGeneralSetting::EraseAll(); }
};

TEST_F(QelAppTest, RunModePredicates)
{
    // The GUI row tells the predicates apart: it is a server, but not an unattended one. Settings
    // and CommandLine are neither.
    const struct {
        RunMode nMode;
        bool bGui, bServer, bUnattended;
    } cases[] = {
        {RunMode::Service, false, true, true},   {RunMode::Debug, false, true, true},
        {RunMode::Gui, true, true, false},       {RunMode::Settings, false, false, false},
        {RunMode::CommandLine, false, false, false},
    };
    for (const auto& c : cases) {
        // Each round builds and destroys its own application, so the global pointers checked below
        // have to follow the newest one, and they are null after the last round.
        CQelApp app(c.nMode);
        const int n = static_cast<int>(c.nMode);
        EXPECT_EQ(app.GetRunMode(), n);
        EXPECT_EQ(app.IsGuiMode(), c.bGui) << n;
        EXPECT_EQ(app.IsServerMode(), c.bServer) << n;
        EXPECT_EQ(app.IsUnattendedServerMode(), c.bUnattended) << n;
        // The shared base's server flag is the unattended one.
        EXPECT_EQ(static_cast<CQxSharedApp&>(app).IsServerMode(), c.bUnattended) << n;
        // Shared code (tasks, survey files) sees the application's own mode.
        EXPECT_EQ(static_cast<const CQxSharedApp&>(app).GetRunMode(), n);
        EXPECT_EQ(GetQelApp(), &app);
        EXPECT_EQ(GetAppLog(), &app);
        // Construction starts nothing and sets the built-in identities and flags.
        EXPECT_EQ(app.GetCurrentSupervisorId(), -3);
        EXPECT_FALSE(app.IsStopRequested() || app.IsExitRequested() || app.IsStartupCompleted());
        EXPECT_EQ(app.GetDebugLevel(), 2);
        EXPECT_EQ(app.GetLocationId(), -1);
        EXPECT_EQ(app.GetErrorAlarmInterval(), 5);
        // A null time stands for "no alarm so far", which differs from any real time.
        EXPECT_EQ(app.GetLastErrorAlarmTime().GetStatus(), COleDateTime::null);
    }
    EXPECT_EQ(GetQelApp(), nullptr);
    EXPECT_EQ(GetAppLog(), nullptr);
}

// The areas reach the application through the service set: filled while it lives, and on its way out it
// takes back only its own entries, not a stand-in put over one of them.
TEST_F(QelAppTest, TheServiceSetIsTheApplicationsFromConstructionToDestruction)
{
    // Replaces one entry of the service set later on; its address is what the destructor of the
    // application must leave alone.
    class CStatisticsStandIn : public IStatisticsSink {
    public:
        BOOL PostToStatDbThread(UINT, WPARAM, LPARAM) override { return TRUE; }
    } standIn;
    CServerServices& services = ServerServices();
    {
        CQelApp app(RunMode::Debug);
        EXPECT_EQ(services.pStopSignal.load(), static_cast<IStopSignal*>(&app));
        EXPECT_EQ(services.pStatistics.load(), static_cast<IStatisticsSink*>(&app));
        // Lists the interfaces nobody has filled in. A name from the loop below that turns up here
        // means the constructor forgot to register it.
        const std::vector<CString> arrUnserved = app.GetUnservedInterfaces();
        for (const char16_t* pszOwn : {u"IStopSignal", u"IStatisticsSink", u"IRuntimeLinks", u"ISupervisorActionLog",
                                       u"IMessageIdSource", u"IApiSocketDirectory", u"IClientUpdates",
                                       u"ICapiQuotaRequests", u"IAgentStateSettings", u"IClientRequests",
                                       u"IConfigDbSource", u"IListGlobalPosts", u"ILiveCallHost", u"IOutboundGroupHost",
                                       u"IAgentMembershipHost", u"IActionExchangeHost", u"IDataFolderSource",
                                       u"IStatisticsSwitches", u"IStatisticsAnswers"})
            EXPECT_EQ(std::find(arrUnserved.begin(), arrUnserved.end(), CString(pszOwn)), arrUnserved.end())
                << CString(pszOwn).ToUtf8();
        // The stop is requested on the object and read through the service pointer, which shows
        // that both lead to the same state.
        app.RequestStop();
        EXPECT_TRUE(services.pStopSignal.load()->IsStopRequested());
        // Put in while the application still lives, so its destructor finds a foreign pointer in a
        // place it once filled.
        services.pStatistics = &standIn;
    }
    EXPECT_EQ(services.pStopSignal.load(), nullptr);
    EXPECT_EQ(services.pRuntimeLinks.load(), nullptr);
    EXPECT_EQ(services.pClientRequests.load(), nullptr);
    EXPECT_EQ(services.pAgentMemberships.load(), nullptr);
    EXPECT_EQ(services.pActionExchange.load(), nullptr);
    EXPECT_EQ(services.pDataFolder.load(), nullptr);
    // The statistics switches are registered in a place of their own, outside the service set, and
    // must be withdrawn as well.
    EXPECT_EQ(statdb::GetSwitches(), nullptr);
    EXPECT_EQ(services.pStatistics.load(), &standIn);
    services.pStatistics = nullptr;
}

TEST_F(QelAppTest, PostedMessagesRunInOrderThroughTheOneMap)
{
    CTestApp app;
    // The first entry that fits decides: 1131 runs "first" although a later entry names "shadow".
    // The timer message is found in the same map by its own kind of entry, with the timer's id 9
    // in wParam.
    app.RunWith({Msg(1132, 1, 2), Msg(1131, 3, 4), Msg(1141, 5, 6), Msg(1132, 7, 8), Msg(WM_TIMER, 9, 0)});
    const std::vector<std::string> expected{"second 1 2", "first 3 4", "second 7 8", "timer 9 0"};
    EXPECT_EQ(app.Calls(), expected) << "1141 has no entry and is not dispatched";
    // The loop passes over the unknown 1141 in silence; calling ProcessMessage directly with it
    // writes an error instead, as the next test shows.
    EXPECT_TRUE(app.Lines().empty());
}

TEST_F(QelAppTest, ProcessMessageRunsThreadEntriesOnlyAndLogsMissingOnes)
{
    CTestApp app;
    // Called on the test's own thread, with no message loop running, so the result is there when
    // the call returns.
    app.ProcessMessage(1131, 10, -1);
    app.ProcessMessage(1141, 0, 0);
    app.ProcessMessage(WM_TIMER, 0, 0);  // a timer entry is no thread-message entry
    const std::vector<std::string> expected{"first 10 -1"};
    EXPECT_EQ(app.Calls(), expected);
    const auto lines = app.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].nLevel, LOG_LEVEL_ERROR);
    EXPECT_EQ(lines[0].strText, "CQelApp::ProcessMessage: No handler found for message 1141");
    // 275 is the number of WM_TIMER. Its entry in the map is of the timer kind, so this search
    // does not count it as a handler.
    EXPECT_EQ(lines[1].strText, "CQelApp::ProcessMessage: No handler found for message 275");
}

TEST_F(QelAppTest, MessagesSlowerThanTheSettingAreLoggedOnceStartupCompleted)
{
    // The threshold in milliseconds. It is exceeded only by a longer time: 500 stays silent and
    // 501 is logged.
    CSettings::SetInt(23, 500);
    // Both blocks use this one clock, which only the slow messages move, so nothing but their
    // wParam enters the measured times.
    CTestClock clock;
    {
        CTestApp app;
        app.m_pClock = &clock;
        app.m_bCompleteStartup = false;
        // The 100000 ms are far above the threshold, so only the unfinished start-up can keep the
        // log empty.
        app.RunWith({Msg(1140, 100000)});
        EXPECT_TRUE(app.Lines().empty()) << "nothing is timed during start-up";
    }
    {
        CTestApp app;
        app.m_pClock = &clock;
        // The 0 at the end shows that each message is timed from its own start: had the 501 ms
        // been carried over, a second line would appear.
        app.RunWith({Msg(1140, 500), Msg(1140, 501), Msg(1140, 0)});
        const auto lines = app.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].nLevel, LOG_LEVEL_DEBUG1);
        EXPECT_EQ(lines[0].strText, "Main thread: Processing message 1140 takes 501 ms");
    }
    // Debug level 0: the line is not written.
    CSettings::SetInt(23, 0);
    CTestApp quiet;
    quiet.m_pClock = &clock;
    // Set before the thread starts, so the level already holds for the first message.
    quiet.SetDebugLevel(0);
    quiet.RunWith({Msg(1140, 1)});
    EXPECT_TRUE(quiet.Lines().empty());
}

TEST_F(QelAppTest, StopRequestEndsTheMainThreadOnce)
{
    CTestApp app;
    app.m_nThreadID = 0;
    ASSERT_TRUE(app.CreateThread(CREATE_SUSPENDED));
    CSyncHandle hThread = app.m_hThread;
    // Asked twice while the thread is still suspended: the second request has to be harmless, and
    // both flags are up before the loop has run at all.
    app.RequestStop();
    app.RequestStop();
    EXPECT_TRUE(app.IsStopRequested());
    EXPECT_TRUE(app.IsExitRequested());
    // Posted after the stop: the loop ended before it.
    ASSERT_TRUE(app.PostThreadMessage(1131, 1, 1));
    // The loop now meets the quit message first and ends. 1131 stays behind in the queue, so no
    // call is recorded.
    app.ResumeThread();
    ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(app.Calls().empty());
    // Starts at 99 so that a 0 read afterwards is known to come from the thread.
    DWORD dwExitCode = 99;
    ASSERT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
    EXPECT_EQ(dwExitCode, 0u);
}

TEST_F(QelAppTest, MainTimerIdIsTheSystemsWithoutAMainWindow)
{
    CTestApp app(RunMode::Service);
    // A timer without a window gets an id chosen by the system, and the wanted 103 is ignored.
    // Callers therefore have to keep the returned id, for KillTimer and for recognising the
    // timer's messages.
    const UINT_PTR nId = app.SetMainTimer(103, 15000);
    EXPECT_NE(nId, 0u);
    EXPECT_NE(nId, 103u);
    EXPECT_NE(app.SetMainTimer(101, 1000), nId);
    EXPECT_TRUE(KillTimer(nId));
}

TEST_F(QelAppTest, SecondInstanceOnOneDataFolderIsRefused)
{
    CTempDir dir;
    const std::string& strDir = dir.Dir();
    {
        CTestApp app(RunMode::Settings);
        app.SetDataFolder(CString::FromUtf8(strDir));
        {
            // Plays the first instance: it holds the lock on qel.lock in the same data folder
            // while the application asks for it.
            CNamedMutex other(CString::FromUtf8(strDir + "/qel.lock").GetString());
            ASSERT_FALSE(other.AlreadyExists());
            EXPECT_FALSE(app.CheckSingleInstance());
            const auto lines = app.Lines();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].strText, "QEL is already running on this computer");
        }
        // The block above has ended and released the lock, so the same application can ask again.
        // It keeps the lock from here on, which is why a third holder finds it taken.
        EXPECT_TRUE(app.CheckSingleInstance()) << "free again once the other ended";
        CNamedMutex third(CString::FromUtf8(strDir + "/qel.lock").GetString());
        EXPECT_TRUE(third.AlreadyExists());
        // 183 is the Windows code ERROR_ALREADY_EXISTS, kept so that callers can treat the file
        // lock like a named mutex.
        EXPECT_EQ(third.GetLastErrorCode(), 183u);
    }
    // The superuser may open a file whatever its mode, so taking all rights away would prove
    // nothing there.
    if (geteuid() != 0) {
        // A lock file this account may not open belongs to another account's instance.
        chmod((strDir + "/qel.lock").c_str(), 0);
        CNamedMutex denied(CString::FromUtf8(strDir + "/qel.lock").GetString());
        EXPECT_TRUE(denied.AlreadyExists());
        // 5 is ERROR_ACCESS_DENIED. A refused file counts as a running instance, just as a held
        // lock does.
        EXPECT_EQ(denied.GetLastErrorCode(), 5u);
    }
    // A folder that does not exist is a different case from a refused file: no lock can be made
    // there, but this must not be reported as another instance.
    CNamedMutex nowhere(u"/nonexistent-folder/qel.lock");
    EXPECT_FALSE(nowhere.AlreadyExists());
}

TEST_F(QelAppTest, LogLinesGoToStandardOutputUntilTheLogsOpenAndNowhereForATool)
{
    {
        CQelApp app(RunMode::Debug);
        testing::internal::CaptureStdout();
        app.LogWarning(u"%s", CString(u"a line"));
        // Level 3 lies above the debug level of 2 that a new application has, so this line is
        // filtered out.
        app.LogDebug(3, u"%s", CString(u"too deep"));
        const std::string strOut = testing::internal::GetCapturedStdout();
        // Only the end of the line is searched for, since other text may stand before the level.
        // The fields are divided by tabs and the line ends with CR and LF.
        EXPECT_NE(strOut.find("\tWARNING\ta line\r\n"), std::string::npos) << strOut;
        EXPECT_EQ(strOut.find("too deep"), std::string::npos);
    }
    // A tool's standard output carries just its own message, so in this mode neither log lines nor
    // reported errors may be mixed into it.
    CQelApp tool(RunMode::CommandLine);
    testing::internal::CaptureStdout();
    tool.LogError(u"%s", CString(u"a line"));
    tool.ReportErrorText(u"reported");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(NaturalOrder, NamesCompareAsPeopleCount)
{
    // Runs of digits are compared as whole numbers, so "x1.5" comes before "x1.10" because 5 is
    // less than 10; the point makes no decimal. Leading zeros do not count, but a lone zero does:
    // "a0" follows "a". Spaces at the end are ignored, which makes "   " equal to an empty name.
    // With case respected, "i" comes after "I".
    const struct {
        const char16_t* pszA;
        const char16_t* pszB;
        bool bIgnoreCase;
        int nSign;
    } cases[] = {
        {u"Item 2", u"Item 10", true, -1},
        {u"item 2", u"Item 2", true, 0},
        {u"item 2", u"Item 2", false, 1},
        {u"x007", u"x7", true, 0},
        {u"x1.5", u"x1.10", true, -1},
        {u"a0", u"a", true, 1},
        {u"a ", u"a", true, 0},
        {u"x19", u"x21", true, -1},
        {u"", u"b", true, -1},
        {u"   ", u"", true, 0},
        {u"Agent 007", u"Agent 7", true, 0},
        {u"Group 10", u"Group 9", true, 1},
        {u"abc", u"abd", true, -1},
    };
    for (const auto& c : cases) {
        const int nResult = CompareNatural(c.pszA, c.pszB, c.bIgnoreCase);
        const int nSign = nResult < 0 ? -1 : (nResult > 0 ? 1 : 0);
        EXPECT_EQ(nSign, c.nSign) << CString(c.pszA).ToUtf8() << " / " << CString(c.pszB).ToUtf8();
        // The swapped call must give the opposite sign, and 0 must stay 0; sorting with an order
        // that contradicts itself has no defined result.
        const int nBack = CompareNatural(c.pszB, c.pszA, c.bIgnoreCase);
        EXPECT_EQ(nBack < 0 ? -1 : (nBack > 0 ? 1 : 0), -c.nSign) << CString(c.pszA).ToUtf8();
    }
    EXPECT_LT(CompareDigitRuns(u"19", u"21"), 0);
    // The comparison stops at the first character that is no digit, so the letters behind the 5 do
    // not matter.
    EXPECT_EQ(CompareDigitRuns(u"5x", u"5y"), 0);
    // The longer run is the greater number even though its first digit is smaller, so 10 comes
    // after 5.
    EXPECT_EQ(CompareDigitRuns(u"5", u"10"), -1);
    EXPECT_EQ(CompareDigitRuns(u"10", u"5"), 1);
}

TEST(RegExpHolder, BracesMarkTheGroupsOfTheCallersPatterns)
{
    // Braces mark what is captured, while the square brackets are escaped and stand for
    // themselves. The pattern may match anywhere in the text, so "log " and " end" do no harm.
    CRegExpHolder date(u"\\[{.*}-{.*}-{.*} {.*}h{.*}\\]", true);
    ASSERT_TRUE(date.IsParsed());
    std::vector<CString> groups;
    ASSERT_TRUE(date.Match(u"log [2024-05-06 13h45] end", &groups));
    const std::vector<CString> expected{u"2024", u"05", u"06", u"13", u"45"};
    EXPECT_EQ(groups, expected);
    EXPECT_FALSE(date.Match(u"no date here"));

    CRegExpHolder folder(u".*/{.*}/.*$", true);
    ASSERT_TRUE(folder.Match(u"/srv/recordings/file.wav", &groups));
    // The vector still held the five parts of the date; a size of 1 shows that Match replaces its
    // contents and does not add to them.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], CString(u"recordings"));

    // The pattern is read from the left: \z takes the digits "42", (ab)+ takes "ABab" because case
    // is ignored here, \b takes the tab and \w the word.
    CRegExpHolder abbreviations(u"^{\\z}(ab)+\\b{\\w}$", false);
    ASSERT_TRUE(abbreviations.Match(u"42ABab\tword", &groups));
    const std::vector<CString> parts{u"42", u"word"};
    EXPECT_EQ(groups, parts) << "(...) does not capture";
    CRegExpHolder caseSensitive(u"^ab$", true);
    EXPECT_FALSE(caseSensitive.Match(u"AB"));

    // Each pattern breaks off or nests wrongly: a brace or bracket left open, a closing brace
    // without a start, a backslash with nothing or an unknown letter after it, and a round bracket
    // that crosses a brace. Such a holder stays usable and simply matches nothing.
    for (const char16_t* pszBad : {u"{a", u"a}", u"[a", u"\\", u"\\k", u"a{(}"}) {
        CRegExpHolder bad(pszBad, true);
        EXPECT_FALSE(bad.IsParsed()) << CString(pszBad).ToUtf8();
        EXPECT_FALSE(bad.Match(u"a"));
    }
}

}  // namespace
