/*
 * Drives CQelApp's timer work and the listening-socket threads by a clock that the tests move by
 * hand. CTimerApp replaces the hooks of the one-second tick with recorders, so a test calls a
 * handler and then compares m_calls, m_compressions or the kept log lines. CLoopApp runs the same
 * application on a thread of its own, with real timer messages. The log-file tests work on files
 * in a temporary folder, and the last fixture connects real sockets to the listener threads.
 * Settings are shared by the process, so TearDown erases them after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "infra/sockets/socketsettings.h"
#include "infra/util/utilities.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "server/app/delayedmessage.h"
#include "server/app/listensocketthread.h"
#include "server/app/qelapp.h"
#include "server/tests/handshakeclient.h"
#include "server/tests/servertestenv.h"
#include "testsupport/tempdir.h"
#include "testsupport/timezone.h"

namespace fs = std::filesystem;

namespace {

// An application that records the tick's work, the commands it would send and the compression runs it
// would start, and keeps its log lines.
class CTimerApp : public CQelApp {
public:
    CTimerApp() : CQelApp(RunMode::Debug)
    {
        // The tests keep the application on the stack, so the thread object must not delete itself
        // when its loop ends.
        m_bAutoDelete = FALSE;
        // The tests look up debug lines of levels 1 and 3, so level 3 has to be let through.
        SetDebugLevel(3);
    }
    ~CTimerApp() override
    {
        // The timers belong to the test's thread, which outlives the application; one left running
        // would post WM_TIMER into the next test. An id of 0 stands for a timer that is not set.
        for (UINT_PTR nId : {GetOneSecondTimerId(), GetLogMaintenanceTimerId(), GetQueueStatusTimerId()})
            if (nId) KillTimer(nId);
    }

    void WriteLogLine(const CString& strText, int nLevel) override
    {
        // In the CLoopApp test the application's thread writes here, so m_lines has a lock that
        // LinesAt takes too. m_calls and m_compressions have none: read them only from the thread
        // that runs the tick, or after that thread has ended.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({nLevel, strText.ToUtf8()});
    }
    void SendDelayedMessage(const CDelayedMessage& message) override
    {
        CString strCommand;
        message.FormatCommand(strCommand);
        // The formatted command ends in one character that the expected texts leave out, so the
        // last one is cut: the entry for kind 0 and id 7 reads "send RELAGE 7".
        m_calls.push_back("send " + strCommand.Left(strCommand.GetLength() - 1).ToUtf8());
    }
    bool HasCallsInProgress() override { return m_bCallsInProgress; }
    void PushStatesToSupervisors() override { m_calls.push_back("supervisors"); }
    void PushStatesToApiClients() override { m_calls.push_back("api"); }
    void ReevaluateAgents() override { m_calls.push_back("agents"); }
    void CheckOutboundGroupThreads() override { m_calls.push_back("outbound"); }
    void PushInboundGroupStates() override { m_calls.push_back("inbound"); }
    void CheckWebConnections() override { m_calls.push_back("web"); }
    void EndTimedOutApiSessions() override { m_calls.push_back("sessions"); }
    void DistributeQuotaUpdates() override { m_calls.push_back("quotas"); }
    void CheckScheduledJobEvents() override { m_calls.push_back("jobs"); }
    bool StartCompression(const CString& strCommandLine) override
    {
        // No process is started here; the kept command line is what the tests compare or run
        // themselves.
        m_compressions.push_back(strCommandLine.ToUtf8());
        return true;
    }

    // Puts a message straight into the queue with a due time on 1 March 2024, past the link check
    // and the delay setting that QueueDelayedMessage goes by. The clock of a test that uses it
    // must stand on that day.
    void AddDelayed(LONG nKind, LONG nId, int nHour, int nMinute, int nSecond)
    {
        auto pMessage = std::make_unique<CDelayedMessage>();
        pMessage->SetKind(nKind);
        pMessage->SetObjectId(nId);
        pMessage->SetDueTime(COleDateTime(2024, 3, 1, nHour, nMinute, nSecond));
        AddDelayedMessage(std::move(pMessage));
    }
    // The debug lines of that level that begin with the text.
    std::vector<std::string> LinesAt(int nDebugLevel, const std::string& strStart)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> arr;
        // WriteLogLine receives debug level n as n + 2, so a search for level 1 matches lines
        // stored with 3. Searching backwards from position 0 can match at the start alone, which
        // makes rfind a prefix test.
        for (const auto& line : m_lines)
            if (line.first == nDebugLevel + 2 && line.second.rfind(strStart, 0) == 0) arr.push_back(line.second);
        return arr;
    }

    // While a test holds this at true, a requested exit does not yet end the loop.
    bool m_bCallsInProgress = false;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_compressions;

private:
    std::mutex m_mutex;
    // The level as WriteLogLine got it, and the text in UTF-8.
    std::vector<std::pair<int, std::string>> m_lines;
};

// The recorders' entries in the order in which one tick calls them. Tests compare whole vectors,
// so a hook moved, left out or called twice fails them.
const std::vector<std::string> TICK_WORK = {"supervisors", "api",      "agents", "outbound", "inbound",
                                            "web",         "sessions", "quotas", "jobs"};

class QelAppTimersTest : public ::testing::Test {
protected:
    // What earlier tests left in this thread's queue is no business of these.
    void SetUp() override
    {
        MSG msg;
        // A WM_QUIT left over here would be taken for the one that the exit test looks for.
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override { CGeneralSetting::EraseAll(); }
};

TEST_F(QelAppTimersTest, TickWorksInOrderAndTheWatchdogLogsAStalledMainThread)
{
    // The clock is made before the application in order that the application is destroyed while
    // the clock still exists. At 10:00:01 the two messages due at 10:00:00 are ready and the one
    // for 10:00:05 is not.
    CTestClock clock(2024, 3, 1, 10, 0, 1);
    CTimerApp app;
    app.AddDelayed(0, 7, 10, 0, 0);
    app.AddDelayed(6, 8, 10, 0, 0);
    app.AddDelayed(2, 9, 10, 0, 5);

    app.OnOneSecondTimer();
    std::vector<std::string> arrExpected = {"send RELAGE 7", "send RELROU 8"};
    arrExpected.insert(arrExpected.end(), TICK_WORK.begin(), TICK_WORK.end());
    EXPECT_EQ(app.m_calls, arrExpected) << "due commands first, in queue order; the later one stays";
    ASSERT_EQ(app.GetDelayedMessageCount(), 1u);
    EXPECT_TRUE(app.LinesAt(1, "QEL unresponsive").empty()) << "no watchdog line on the first tick";

    // The default threshold is 10000 ms, and the tick has 2000 ms of grace.
    app.m_calls.clear();
    // 12000 ms less the grace of 2000 gives 10000, which does not exceed the threshold, so no line
    // is written. The clock now shows 10:00:13, past the due time of the third message.
    clock.Advance(12000);
    app.OnOneSecondTimer();
    EXPECT_TRUE(app.LinesAt(1, "QEL unresponsive").empty());
    EXPECT_EQ(app.m_calls.front(), "send REOUGR 9");
    // 12500 less 2000 is 10500, over the threshold; the line reports this reduced figure and not
    // the whole gap.
    clock.Advance(12500);
    app.OnOneSecondTimer();
    EXPECT_EQ(app.LinesAt(1, "QEL unresponsive"), std::vector<std::string>{"QEL unresponsive for 10500 ms"});
    // A tick at the normal distance must not report the old stall again, so the count stays at 1.
    clock.Advance(1000);
    app.OnOneSecondTimer();
    EXPECT_EQ(app.LinesAt(1, "QEL unresponsive").size(), 1u) << "measured from the last tick";
}

// The application thread itself: its timers armed as start-up arms them, a message that keeps the thread
// busy for a while, and the tick counted.
class CLoopApp : public CTimerApp {
public:
    static constexpr UINT WM_TEST_BUSY = 1140;  // wParam: milliseconds the handler takes

    // Keeps a reference, so the clock must outlive the application and its thread.
    explicit CLoopApp(CTestClock& clock) : m_clock(clock) {}

    BOOL InitInstance() override
    {
        // A timer without a window posts to the queue of the thread that sets it, so this has to
        // run here, on the new thread, and not in the constructor.
        SetTimers();
        return TRUE;
    }
    int ExitInstance() override
    {
        // They ended with the thread's loop.
        ForgetTimers();
        // The qualified call goes straight to CQxSharedApp, so no ExitInstance of a class between
        // it and this one runs.
        return CQxSharedApp::ExitInstance();
    }
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (nMsg != WM_TEST_BUSY) return CTimerApp::OnThreadMessage(nMsg, wParam, lParam);
        // Moves the test clock instead of sleeping: to the watchdog the thread was away for wParam
        // milliseconds, though the test loses no real time.
        m_clock.Advance(static_cast<DWORD>(wParam));
        return TRUE;
    }
    // Counts in place of the recorder, so "supervisors" is missing from m_calls here. It is the
    // first push of a tick, so a waiter is woken while the rest of that tick may still be running.
    void PushStatesToSupervisors() override
    {
        std::lock_guard<std::mutex> lock(m_tickMutex);
        ++m_nTicks;
        m_cvTicks.notify_all();
    }
    bool WaitForTicks(int nTicks)
    {
        std::unique_lock<std::mutex> lock(m_tickMutex);
        // The limit of 10 seconds is real time, not the test clock's. The count is compared with
        // >=, so a tick that came before the call is not missed.
        return m_cvTicks.wait_for(lock, std::chrono::seconds(10), [&] { return m_nTicks >= nTicks; });
    }

private:
    CTestClock& m_clock;
    std::mutex m_tickMutex;
    std::condition_variable m_cvTicks;
    int m_nTicks = 0;
};

TEST_F(QelAppTimersTest, ABlockedMainThreadIsReportedByTheNextTick)
{
    CTestClock clock;
    CLoopApp app(clock);
    app.m_nThreadID = 0;
    // Started suspended so that the handle is taken before the thread can run, let alone end.
    ASSERT_TRUE(app.CreateThread(CREATE_SUSPENDED));
    CSyncHandle hThread = app.m_hThread;
    app.ResumeThread();
    // Moves the clock to the thread's next timer, which brings the first tick without a real wait.
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(app.m_nThreadID));
    ASSERT_TRUE(app.WaitForTicks(1));
    // The first tick must be over before the clock jumps, since the stall is measured from it:
    // 12500 less 2000 of grace makes the 10500 expected below.
    ASSERT_TRUE(clock.WaitUntilThreadWaits(app.m_nThreadID));
    // Busy for 12.5 s: the tick that was due meanwhile comes right after and reports the stall.
    ASSERT_TRUE(app.PostThreadMessage(CLoopApp::WM_TEST_BUSY, 12500, 0));
    ASSERT_TRUE(app.WaitForTicks(2));
    ASSERT_TRUE(app.PostThreadMessage(WM_QUIT, 0, 0));
    // WaitForTicks returns in the middle of the second tick. Once the thread has ended, its log
    // lines are complete and the application can be destroyed.
    ASSERT_EQ(WaitForSingleObject(hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(app.LinesAt(1, "QEL unresponsive"), std::vector<std::string>{"QEL unresponsive for 10500 ms"});
}

TEST_F(QelAppTimersTest, RequestedExitStopsThePushesAndEndsTheLoopOnceNoCallIsInProgress)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    CTimerApp app;
    // Makes this test's thread the application's own, so that the WM_QUIT posted by the tick lands
    // in the queue that PeekMessage reads below.
    app.m_nThreadID = GetCurrentThreadId();
    app.SetExitRequested();
    app.m_bCallsInProgress = true;
    app.OnOneSecondTimer();
    // An exit that is asked for holds back the whole tick work, not just the pushes, even while a
    // call keeps the loop alive.
    EXPECT_TRUE(app.m_calls.empty());
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE) && msg.message == WM_QUIT);

    // The exit request is remembered: the next tick after the last call has ended posts WM_QUIT,
    // with no second SetExitRequested.
    app.m_bCallsInProgress = false;
    app.OnOneSecondTimer();
    EXPECT_TRUE(app.m_calls.empty());
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(QelAppTimersTest, DelayedMessagesDueTogetherGoOutInPostingOrder)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    CTimerApp app;
    // Setting 104 is the delay in seconds: a message queued at 10:00:00 falls due at 10:00:05.
    CSettings::SetInt(104, 5);
    EXPECT_FALSE(app.QueueDelayedMessage(0, 1)) << "nothing is queued without the telephony link";
    // Never started; its address alone tells the application that there is a link.
    CWinThread link;
    app.SetVocatraSocketThread(&link);
    // Kind 12 is posted before kind 0 with the same due time, so sorting by kind would show up
    // below. The third message comes a second later and is due at 10:00:06.
    ASSERT_TRUE(app.QueueDelayedMessage(12, 1));
    ASSERT_TRUE(app.QueueDelayedMessage(0, 2));
    clock.Advance(1000);
    ASSERT_TRUE(app.QueueDelayedMessage(5, 3));
    // The link is destroyed before the application, so its address is taken back first. Messages
    // already queued stay in the queue.
    app.SetVocatraSocketThread(nullptr);
    ASSERT_EQ(app.GetDelayedMessageCount(), 3u);
    EXPECT_EQ(app.GetDelayedMessageDueTime(0), COleDateTime(2024, 3, 1, 10, 0, 5)) << "UTC";

    // Brings the clock to 10:00:05, the very due time of the first two messages: due means
    // reached, not passed.
    clock.Advance(4000);
    app.OnOneSecondTimer();
    EXPECT_EQ(std::vector<std::string>(app.m_calls.begin(), app.m_calls.begin() + 2),
              (std::vector<std::string>{"send RELWEB 1", "send RELAGE 2"}));
    app.m_calls.clear();
    clock.Advance(1000);
    app.OnOneSecondTimer();
    EXPECT_EQ(app.m_calls.front(), "send RELSKI 3");
    EXPECT_TRUE(app.GetDelayedMessageCount() == 0);
}

TEST_F(QelAppTimersTest, TimersReachTheirHandlersByTheirStoredIds)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    CTimerApp app;
    CSettings::SetInt(155, 0);
    app.SetTimers();
    EXPECT_NE(app.GetOneSecondTimerId(), 0u);
    EXPECT_NE(app.GetLogMaintenanceTimerId(), 0u);
    EXPECT_EQ(app.GetQueueStatusTimerId(), 0u) << "a queue-status period of 0 switches the timer off";
    app.SetQueueStatusTimer(15000);
    EXPECT_NE(app.GetQueueStatusTimerId(), 0u);

    // The sum of the three ids plus 1 is greater than each of them, so it cannot be the id of a
    // timer of this application.
    app.OnTimer(app.GetOneSecondTimerId() + app.GetLogMaintenanceTimerId() + app.GetQueueStatusTimerId() + 1, 0);
    EXPECT_TRUE(app.m_calls.empty()) << "an id of no timer does nothing";
    app.OnTimer(app.GetOneSecondTimerId(), 0);
    EXPECT_EQ(app.m_calls, TICK_WORK);

    // The first log maintenance comes a second after start-up, through the thread's timer message.
    clock.Advance(1000);
    MSG msg;
    bool bLogTimer = false;
    // The messages are read but not dispatched, so no handler runs; the loop looks for the log
    // timer among the ticks that fell due in the same second.
    while (PeekMessage(&msg, 0, 0, PM_REMOVE))
        if (msg.message == WM_TIMER && msg.wParam == app.GetLogMaintenanceTimerId()) bLogTimer = true;
    EXPECT_TRUE(bLogTimer);
}

TEST_F(QelAppTimersTest, LogMaintenanceIsArmedForFiveMinutesAfterTheNextUtcMidnight)
{
    struct CCase {
        WORD wHour, wMinute, wSecond, wMilliseconds;
        ULONGLONG nDelay;
    };
    // The delay is the whole seconds left to midnight plus 300. At 23:59:59.500 half a second is
    // left, cut to 0, which gives 300000 ms. At 00:05:00 there are 86100 s left, and with 300 more
    // the next run is exactly a day away. At midnight itself the next one counts, 86400 s off.
    const CCase cases[] = {
        {23, 59, 59, 500, 300000},
        {0, 5, 0, 0, 86400000},
        {0, 0, 0, 0, 86700000},
        {13, 59, 59, 300, 36300000},  // 36000.7 s to midnight, cut to 36000
    };
    for (const CCase& c : cases) {
        // The third field is the day of the week, left at 0 because the delay does not depend on
        // it.
        SYSTEMTIME st{2024, 3, 0, 11, c.wHour, c.wMinute, c.wSecond, c.wMilliseconds};
        EXPECT_EQ(CQelApp::GetLogMaintenanceDelay(st), c.nDelay) << c.wHour << ":" << c.wMinute;
    }

    // In a zone east of UTC, where the local day has already changed.
    CScopedTimeZone zone("Asia/Tokyo");
    // In Tokyo it is already 08:59:59 on 12 March. Reckoned from local midnight the next run would
    // be hours away instead of five minutes.
    CTestClock clock(2024, 3, 11, 23, 59, 59);
    clock.Advance(500);
    CTimerApp app;
    // A one-second timer stands in for the one armed at start-up. Were it not killed by the run,
    // it would fire many times in the 299999 ms below.
    app.SetLogMaintenanceTimerId(SetTimer(0, 1000));
    // Kept because RunLogMaintenance stores a new id in its place.
    const UINT_PTR nFirst = app.GetLogMaintenanceTimerId();
    app.RunLogMaintenance();
    EXPECT_EQ(app.LinesAt(3, "Checking log files to be deleted/zipped completed"),
              std::vector<std::string>{"Checking log files to be deleted/zipped completed. Next check will be done at "
                                       "2024-03-12 00:04:59."})
        << "now in whole seconds plus the delay";
    ASSERT_NE(app.GetLogMaintenanceTimerId(), 0u);
    MSG msg;
    // Stops one millisecond short of the delay of 300000 ms. The timer is due at 00:04:59.500,
    // while the log line gives 00:04:59 because it starts from the whole second.
    clock.Advance(299999);
    bool bFired = false;
    while (PeekMessage(&msg, 0, 0, PM_REMOVE))
        bFired |= msg.message == WM_TIMER && (msg.wParam == nFirst || msg.wParam == app.GetLogMaintenanceTimerId());
    EXPECT_FALSE(bFired) << "the first arming was killed and the new one is not due yet";
    clock.Advance(1);
    while (PeekMessage(&msg, 0, 0, PM_REMOVE))
        bFired |= msg.message == WM_TIMER && msg.wParam == app.GetLogMaintenanceTimerId();
    EXPECT_TRUE(bFired);
}

class LogFilesTest : public QelAppTimersTest {
protected:
    // The files are written at the moment of the test, whatever date their names carry, so the
    // ages expected below can come from the names alone. Parent folders are made as needed.
    void Touch(const std::string& strName)
    {
        fs::create_directories(fs::path(m_dir.Dir() + "/" + strName).parent_path());
        std::ofstream(m_dir.Dir() + "/" + strName) << "x";
    }
    bool Exists(const std::string& strName) { return fs::exists(m_dir.Dir() + "/" + strName); }
    CString Path(const std::string& strName) { return CString::FromUtf8(m_dir.Dir() + "/" + strName); }

    CTempDir m_dir;
};

TEST_F(LogFilesTest, DatedTraceFilesAreDeletedAfterTheirDaysAndCompressedAfterTheirDay)
{
    CTestClock clock(2024, 3, 11, 10, 0, 0);
    // New York set its clocks forward on 10 March 2024, so from local midnight on 1 March to that
    // on 11 March it is an hour short of ten full days. The file of 1 March must still count as
    // ten days old.
    CScopedTimeZone zone("America/New_York");
    for (const char* psz : {"Cati [2024-03-01].txt", "Cati [2024-03-01].zip", "Cati [2024-03-02].txt",
                            "Cati [2024-03-10].txt", "Cati [2024-03-11].txt", "Cati.txt", "Other [2024-03-01].txt"})
        Touch(psz);
    CTimerApp app;
    CSettings::SetString(152, Path("Cati.txt"));
    // Ten days are kept: on 11 March the files of 1 March are 10 days old and go, that of 2 March
    // is 9 days old and stays.
    CSettings::SetInt(16, 10);
    CSettings::SetBool(46, true);
    CSettings::SetInt(35, 0);
    CSettings::SetBool(47, true);
    app.RunLogMaintenance();

    EXPECT_FALSE(Exists("Cati [2024-03-01].txt"));
    EXPECT_FALSE(Exists("Cati [2024-03-01].zip"));
    EXPECT_TRUE(Exists("Cati [2024-03-02].txt")) << "10 days are not over yet";
    EXPECT_TRUE(Exists("Cati.txt"));
    EXPECT_TRUE(Exists("Other [2024-03-01].txt"));
    // The list is compared whole, so it also shows that files go by date, the text file before the
    // archive of the same day, and that a deleted file is not compressed as well.
    EXPECT_EQ(app.LinesAt(1, "Cati socket input log file"),
              (std::vector<std::string>{
                  "Cati socket input log file '" + Path("Cati [2024-03-01].txt").ToUtf8() + "' deleted",
                  "Cati socket input log file '" + Path("Cati [2024-03-01].zip").ToUtf8() + "' deleted",
                  "Cati socket input log file '" + Path("Cati [2024-03-02].txt").ToUtf8() + "' will be compressed",
                  "Cati socket input log file '" + Path("Cati [2024-03-10].txt").ToUtf8() + "' will be compressed",
              }))
        << "today's file is never compressed";
    const std::string str7Zip = app.Get7ZipPath().ToUtf8();
    ASSERT_EQ(app.m_compressions.size(), 2u);
    // The paths contain blanks, so each stands in quotes. The archive keeps the dated name with
    // the extension changed, and -sdel makes 7-Zip remove the source after packing it.
    EXPECT_EQ(app.m_compressions[0], "\"" + str7Zip + "\" a -tzip \"" + Path("Cati [2024-03-02].zip").ToUtf8() + "\" \"" +
                                         Path("Cati [2024-03-02].txt").ToUtf8() + "\" -sdel");
}

TEST_F(LogFilesTest, TheCompressionCommandMakesTheZipAndRemovesTheFile)
{
    Touch("Cati [2024-03-02].txt");
    CTimerApp app;
    if (!fs::exists(app.Get7ZipPath().ToUtf8())) GTEST_SKIP() << "no 7-Zip program on this machine";
    CSettings::SetString(152, Path("Cati.txt"));
    CSettings::SetInt(16, 0);
    CSettings::SetBool(46, true);
    {
        // The test clock ends with this block, so that the limit of 60000 ms given to RunProgram
        // below is measured in real time.
        CTestClock clock(2024, 3, 11, 10, 0, 0);
        app.RunLogMaintenance();
    }
    ASSERT_EQ(app.m_compressions.size(), 1u);
    // The server does not wait for it; the test does, on the system clock, to see what the command line
    // makes.
    CString strOutput;
    EXPECT_EQ(CUtilities::RunProgram(CString::FromUtf8(app.m_compressions[0]), CString(), strOutput, 60000), 0)
        << strOutput.ToUtf8();
    EXPECT_TRUE(Exists("Cati [2024-03-02].zip"));
    EXPECT_FALSE(Exists("Cati [2024-03-02].txt"));
}

TEST_F(LogFilesTest, RetentionSettingsOfZeroKeepTheirFiles)
{
    CTestClock clock(2024, 3, 11, 10, 0, 0);
    // Agent 5 has one file from yesterday and one from today, agent 6 a single old one; so one
    // folder must survive the run and the other must go.
    for (const char* psz : {"Cati [2024-01-01].txt", "Debug [2024-01-01].txt", "Softphone/Agent 5/Norvale_KIVO [2024-03-10 09h30].txt",
                            "Softphone/Agent 5/Norvale_KIVO [2024-03-11 08h00].txt",
                            "Softphone/Agent 6/Norvale_KIVO [2024-03-01 08h00].txt"})
        Touch(psz);
    CTimerApp app;
    CSettings::SetString(152, Path("Cati.txt"));
    CSettings::SetString(30, Path("Debug.txt"));
    CSettings::SetString(804, Path("Softphone"));
    CSettings::SetInt(16, 0);
    CSettings::SetBool(46, true);
    CSettings::SetInt(35, 0);
    CSettings::SetBool(47, true);

    EXPECT_TRUE(app.HasAgentLogFiles(6));
    // The newest file is found by the date and time in its name; agent 7, who has no folder, gets
    // an empty string at the end.
    EXPECT_EQ(app.GetNewestAgentLogFile(-3, 5), Path("Softphone/Agent 5/Norvale_KIVO [2024-03-11 08h00].txt"));
    app.RunLogMaintenance();

    EXPECT_TRUE(Exists("Cati [2024-01-01].txt")) << "compressed, never deleted";
    // The one run is for the Cati file; a second would mean that the debug or agent files had been
    // compressed too.
    EXPECT_EQ(app.m_compressions.size(), 1u);
    EXPECT_TRUE(Exists("Debug [2024-01-01].txt")) << "setting 35 at 0: neither deleted nor compressed";
    EXPECT_FALSE(Exists("Softphone/Agent 5/Norvale_KIVO [2024-03-10 09h30].txt")) << "dated before today";
    EXPECT_TRUE(Exists("Softphone/Agent 5/Norvale_KIVO [2024-03-11 08h00].txt"));
    EXPECT_FALSE(Exists("Softphone/Agent 6")) << "an emptied agent folder goes";
    EXPECT_FALSE(app.HasAgentLogFiles(6));
    EXPECT_EQ(app.GetNewestAgentLogFile(-3, 7), CString());
}

// ---- Listening-socket threads ----

class ListenSocketThreadTest : public QelAppTimersTest {
protected:
    void SetUp() override
    {
        QelAppTimersTest::SetUp();
        // With each port at 0 nothing listens, so a test opens just the listeners whose ports it
        // sets, and must set them before Start.
        for (const auto& info : CListenSocketThread::GetListeners()) CSettings::SetInt(info.nPortSetting, 0);
    }
    // Starts the kind's thread; stops it at the end of the test.
    void Start(int nKind)
    {
        auto pThread = new CListenSocketThread(nKind);
        ASSERT_NE(pThread->m_nThreadID, 0u);
        // Recorded after the id is checked and before the wait: TearDown then stops a thread that
        // never settles, but posts to none that failed to start.
        m_threads.push_back(pThread);
        // Its listeners are open once it waits in its loop.
        ASSERT_TRUE(m_clock.WaitUntilThreadWaits(pThread->m_nThreadID));
    }
    void TearDown() override
    {
        for (CListenSocketThread* pThread : m_threads) {
            // Taken before WM_QUIT is posted, because a CWinThread by default deletes itself when
            // it ends; after the post nothing is read through pThread.
            CSyncHandle hThread = pThread->m_hThread;
            ASSERT_TRUE(pThread->PostThreadMessage(WM_QUIT, 0, 0));
            ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        }
        QelAppTimersTest::TearDown();
    }
    // Passes when the handshake succeeds and the first text after it begins with "TTSYNC". On each
    // way out with false, strError names the step that failed.
    static bool ConnectAndHandshake(int nPort, std::string& strError, bool bWide = false)
    {
        CHandshakeClient client(GetSocketSettings()->m_strPassPhrase.GetString(), bWide);
        if (!client.Connect(nPort)) {
            strError = "no listener";
            return false;
        }
        std::string strAfter;
        if (!client.Handshake(strAfter, strError)) return false;
        if (strAfter.rfind("TTSYNC", 0) != 0) {
            strError = "after the handshake: " + strAfter;
            return false;
        }
        return true;
    }

    // The clock and the log are members, so they still exist while TearDown ends the threads that
    // use them.
    CTestClock m_clock;
    CCaptureLog m_log;
    std::vector<CListenSocketThread*> m_threads;
};

TEST_F(ListenSocketThreadTest, EveryKindListensOnItsPortsAndCompletesTheHandshake)
{
    std::vector<std::pair<std::string, int>> arrListeners;
    for (const auto& info : CListenSocketThread::GetListeners()) {
        const int nPort = FindFreePort();
        ASSERT_NE(nPort, 0);
        CSettings::SetInt(info.nPortSetting, nPort);
        // The name is kept with its port, so that a failed connection below can be put down to its
        // listener.
        arrListeners.push_back({CString(info.pszName).ToUtf8(), nPort});
    }
    for (int nKind = 1; nKind <= 8; ++nKind) Start(nKind);
    for (const auto& [strName, nPort] : arrListeners) {
        // The interviewer clients and the agent-monitoring service speak 16-bit text only.
        const bool bWide = strName.rfind("CATI", 0) == 0 || strName == "AGENTMONITORING SERVICE";
        std::string strError;
        EXPECT_TRUE(ConnectAndHandshake(nPort, strError, bWide)) << strName << ": " << strError;
    }
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(ListenSocketThreadTest, APortOfZeroSwitchesAListenerOffAndABusyPortIsReported)
{
    const int nPort = FindFreePort();
    // The kind's other listener keeps the port 0 that SetUp gave it.
    CSettings::SetInt(170, nPort);
    Start(CListenSocketThread::KIND_WEB);
    std::string strError;
    EXPECT_TRUE(ConnectAndHandshake(nPort, strError)) << strError;
    EXPECT_TRUE(m_log.Errors().empty()) << "a second port of 0 is no error";

    // Both API listeners on one port: the later one fails, the first keeps working.
    const int nApiPort = FindFreePort();
    CSettings::SetInt(180, nApiPort);
    CSettings::SetInt(181, nApiPort);
    Start(CListenSocketThread::KIND_API);
    EXPECT_TRUE(ConnectAndHandshake(nApiPort, strError)) << strError;
    CString strExpected;
    strExpected.Format(u"API 2 socket on port %d is blocked. Please, reboot your computer!", nApiPort);
    // Exactly one error, naming the second listener: the first one opened the port without
    // complaint.
    EXPECT_EQ(m_log.Errors(), std::vector<CString>{strExpected});
}

}  // namespace
