/*
 * Runs the housekeeping thread's chores against a test clock and checks when each falls due. A
 * subclass overrides the chores so that they note their calls instead of acting. Tests mostly call
 * RunChores directly on their own thread, moving the clock between calls and draining the noted
 * names after each pass. One test starts a real thread and drives it from deadline to deadline,
 * which is why the call list and tick counters sit behind a mutex. The last test runs against a
 * configuration database and follows its rows into alarms.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "model/alarms/alarm.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "server/app/daemonthread.h"
#include "server/configdb/qeldbodbc.h"
#include "server/tests/alarmtestcentre.h"
#include "server/tests/configtablestestenv.h"
#include "testsupport/alarmtestsupport.h"
#include "testsupport/timezone.h"

namespace {

// A housekeeping thread that records its chores and the statistics requests it would post.
class CTestDaemon : public CDaemonThread {
public:
    CTestDaemon(CAlarmCentre& centre, std::function<std::shared_ptr<IQelDb>()> fnOpenDb)
        : CDaemonThread(centre, std::move(fnOpenDb))
    {
        // CWinThread would otherwise delete itself when its thread ends. These objects live on the
        // stack or are deleted by the test.
        m_bAutoDelete = FALSE;
    }

    // Swaps the list out under the lock, so each call returns just the chores noted since the
    // previous one.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> arr;
        arr.swap(m_calls);
        return arr;
    }

    // Up to 10 s of real time for the thread to reach its nth tick.
    bool WaitForTicks(int nTicks, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is tested before any waiting, so a tick that came earlier still counts and
        // a timeout of 0 makes this a plain poll.
        return m_cvTicks.wait_for(lock, timeout, [&] { return m_nTicks >= nTicks; });
    }
    std::vector<int64_t> TickTimes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrTickTimes;
    }

    // These public members have no lock. The tests that change them call RunChores on their own
    // thread; the test with a running thread leaves them alone.
    bool m_bStop = false;
    bool m_bPostFails = false;
    int m_nHour = 3;
    int m_nDownloaderStarts = 0;
    std::vector<COleDateTime> m_arrRequests;
    std::vector<std::pair<LONG, std::array<LONG, 4>>> m_arrGroupValues;

protected:
    bool IsStopRequested() override { return m_bStop; }
    int GetCurrentLocalHour() override { return m_nHour; }
    // On success the request is consumed here and leaves two entries, from and to, in
    // m_arrRequests. On failure it is neither recorded nor deleted.
    bool PostStatisticsRequest(COutboundStatisticsRequest* pRequest) override
    {
        if (m_bPostFails) return false;
        m_arrRequests.push_back(pRequest->m_odtFrom);
        m_arrRequests.push_back(pRequest->m_odtTo);
        delete pRequest;
        return true;
    }
    CWinThread* StartUpdateDownloader() override
    {
        ++m_nDownloaderStarts;
        Record("update");
        // A member that is never started, so no download runs; the pointer stays valid as long as
        // the daemon does.
        return &m_downloader;
    }
    void DialBroadcastLists() override
    {
        // Record locks m_mutex itself and the mutex is not recursive, so this call has to finish
        // before the lock below is taken.
        Record("broadcast");
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nTicks;
        // Stored under the same lock as the count, so a waiter that sees n ticks also finds n
        // times.
        m_arrTickTimes.push_back(GetClockNs());
        m_cvTicks.notify_all();
    }
    void SendHeartbeats() override { Record("heartbeats"); }
    void CheckSpeechAnalyticsConnection() override { Record("speech"); }
    void CloseIdleSurveyDataStores() override { Record("surveydata"); }
    void TakeExpiredWebSurveysOffline() override { Record("webend"); }
    void SetOutboundStatistics(LONG nGroupId, LONG /*nLiveCalls*/, const std::array<LONG, 4>& arrValues) override
    {
        m_arrGroupValues.push_back({nGroupId, arrValues});
    }

private:
    void Record(const char* psz)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(psz);
    }

    std::mutex m_mutex;
    std::condition_variable m_cvTicks;
    int m_nTicks = 0;
    std::vector<int64_t> m_arrTickTimes;
    std::vector<std::string> m_calls;
    CWinThread m_downloader;
};

class DaemonThreadTest : public ::testing::Test {
protected:
    // Settings are static and would otherwise carry over into the next test.
    void TearDown() override { CGeneralSetting::EraseAll(); }

    alarmtest::CTestAlarmCentre m_centre;
    std::atomic<int> m_nOpened{0};
};

TEST_F(DaemonThreadTest, FirstTickRunsEveryChoreThenEachOnItsPeriod)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    CSettings::SetInt(806, 30);
    CTestDaemon daemon(m_centre, [this] {
        ++m_nOpened;
        // The null pointer gives the daemon no database to work on; what counts here is that it
        // asked for one.
        return std::shared_ptr<IQelDb>();
    });
    daemon.RunChores();
    EXPECT_EQ(daemon.Take(), (std::vector<std::string>{"broadcast", "heartbeats", "speech", "surveydata", "webend"}));
    EXPECT_EQ(m_nOpened, 1) << "external notifications are checked on the first tick";

    clock.Advance(250);
    daemon.RunChores();
    EXPECT_EQ(daemon.Take(), std::vector<std::string>{"broadcast"});
    // 250 + 4750 ms makes 5 s since the first tick: the 5 s chores are due again, heartbeats
    // (setting 806 = 30) are not.
    clock.Advance(4750);
    daemon.RunChores();
    EXPECT_EQ(daemon.Take(), (std::vector<std::string>{"broadcast", "speech", "surveydata", "webend"}));
    // Now 30 s after the first tick, so the heartbeats join in.
    clock.Advance(25000);
    daemon.RunChores();
    EXPECT_EQ(daemon.Take(), (std::vector<std::string>{"broadcast", "heartbeats", "speech", "surveydata", "webend"}));
    // 30 s + 270 s reaches the 300 s mark for the notifications.
    clock.Advance(270000);
    daemon.RunChores();
    daemon.Take();
    EXPECT_EQ(m_nOpened, 2) << "and again 300 s later";

    daemon.m_bStop = true;
    // Long enough for every chore to be due again, so an empty list can only come from the stop
    // flag.
    clock.Advance(300000);
    daemon.RunChores();
    EXPECT_TRUE(daemon.Take().empty()) << "nothing runs once the application is asked to stop";

    // Heartbeats off with setting 806 at 0.
    daemon.m_bStop = false;
    CSettings::SetInt(806, 0);
    clock.Advance(60000);
    daemon.RunChores();
    for (const std::string& str : daemon.Take()) EXPECT_NE(str, "heartbeats");
}

TEST_F(DaemonThreadTest, SelfUpdateStartsOnceInTheConfiguredHour)
{
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    CSettings::SetInt(782, 1);
    CSettings::SetInt(783, 4);
    CTestDaemon daemon(m_centre, nullptr);
    daemon.RunChores();
    EXPECT_EQ(daemon.m_nDownloaderStarts, 0);
    // The hour comes from the override, not from the test clock, which moves on by just five
    // minutes a step.
    daemon.m_nHour = 4;
    clock.Advance(300000);
    daemon.RunChores();
    clock.Advance(300000);
    daemon.RunChores();
    EXPECT_EQ(daemon.m_nDownloaderStarts, 1);
    // The next day's matching hour: the thread started once is kept, so never again.
    daemon.m_nHour = 5;
    clock.Advance(300000);
    daemon.RunChores();
    daemon.m_nHour = 4;
    clock.Advance(300000);
    daemon.RunChores();
    EXPECT_EQ(daemon.m_nDownloaderStarts, 1);
}

TEST_F(DaemonThreadTest, OutboundStatisticsCycleFollowsItsSwitchAndAnswers)
{
    CScopedTimeZone zone("Europe/Berlin");  // the request's hour is UTC whatever the server's zone
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    CTestDaemon daemon(m_centre, nullptr);
    daemon.RunChores();
    EXPECT_TRUE(daemon.m_arrRequests.empty()) << "off until a supervisor watches";

    daemon.OnThreadMessage(CDaemonThread::WM_DAEMON_OUTBOUND_STATISTICS_SWITCH, 0, 2);
    clock.Advance(250);
    daemon.RunChores();
    ASSERT_EQ(daemon.m_arrRequests.size(), 2u);
    // Berlin is at UTC+1 on this date, so a request built from local time would read 10:00 to
    // 11:00 instead.
    EXPECT_EQ(daemon.m_arrRequests[0], COleDateTime(2024, 3, 1, 9, 0, 0));
    EXPECT_EQ(daemon.m_arrRequests[1], COleDateTime(2024, 3, 1, 10, 0, 0));
    // -1 stands for no next request planned while an answer is awaited.
    EXPECT_EQ(daemon.GetNextStatisticsRequest(), -1);
    clock.Advance(20000);
    daemon.RunChores();
    EXPECT_EQ(daemon.m_arrRequests.size(), 2u) << "one request outstanding at a time";

    // An answer without a map (statistics without outbound figures): the next request in 60 s.
    daemon.OnThreadMessage(CDaemonThread::WM_DAEMON_OUTBOUND_STATISTICS, 0, 0);
    EXPECT_EQ(daemon.GetNextStatisticsRequest(), static_cast<LONG>(GetWallClockSeconds()) + 60);
    // With a map: 15 s.
    daemon.OnThreadMessage(CDaemonThread::WM_DAEMON_OUTBOUND_STATISTICS, 0,
                           reinterpret_cast<LPARAM>(new COutboundStatisticsMap{{4, {1, 2, 3, 4}}}));
    // The clock has not moved since the previous answer, so this shows the new 15 s replacing the
    // planned 60 s. The test does not delete the map: the pointer is handed over with the message.
    EXPECT_EQ(daemon.GetNextStatisticsRequest(), static_cast<LONG>(GetWallClockSeconds()) + 15);

    // A post that fails waits 300 s.
    daemon.m_bPostFails = true;
    // Exactly the 15 s planned above, so the request is due and the post is tried.
    clock.Advance(15000);
    daemon.RunChores();
    EXPECT_EQ(daemon.GetNextStatisticsRequest(), static_cast<LONG>(GetWallClockSeconds()) + 300);

    daemon.OnThreadMessage(CDaemonThread::WM_DAEMON_OUTBOUND_STATISTICS_SWITCH, 0, 0);
    EXPECT_FALSE(daemon.IsOutboundStatisticsOn());
}

TEST_F(DaemonThreadTest, TicksComeAtOnceAndThenEveryQuarterSecond)
{
    CTestClock clock;
    CSettings::SetInt(806, 0);
    auto pDaemon = new CTestDaemon(m_centre, nullptr);
    ASSERT_TRUE(pDaemon->CreateThread());
    const int64_t nStart = GetClockNs();
    // Each round first polls without waiting and moves the clock in small steps, at most 100.
    // WaitForTicks then gives the thread real time to finish a tick whose deadline has already
    // been reached.
    for (int i = 1; i <= 4; ++i) {
        // To the thread's next deadline, again and again, until the tick comes.
        for (int nSteps = 0; nSteps < 100 && !pDaemon->WaitForTicks(i, std::chrono::milliseconds(0)); ++nSteps)
            ASSERT_TRUE(clock.AdvanceToDeadlineOf(pDaemon->m_nThreadID));
        ASSERT_TRUE(pDaemon->WaitForTicks(i));
    }
    const std::vector<int64_t> arrTicks = pDaemon->TickTimes();
    // The first as soon as a thread timer can come (its 10 ms minimum).
    EXPECT_EQ(arrTicks[0] - nStart, 10 * 1000000LL);
    for (size_t i = 1; i < arrTicks.size(); ++i)
        EXPECT_EQ(arrTicks[i] - arrTicks[i - 1], CDaemonThread::TICK_MS * 1000000LL) << "tick " << i;
    CSyncHandle hThread = pDaemon->m_hThread;
    ASSERT_TRUE(pDaemon->PostThreadMessage(WM_QUIT, 0, 0));
    // The thread uses the daemon's mutex and members until it ends, so the object may be deleted
    // only after this wait.
    ASSERT_EQ(WaitForSingleObject(hThread, INFINITE), WAIT_OBJECT_0);
    delete pDaemon;
}

// External notifications become alarms of code 601, one by one, from the configuration database.
class DaemonNotificationsTest : public CConfigTablesTest {
protected:
    alarmtest::CTestAlarmCentre m_centre;
    alarmtest::CTestStatisticsWriter m_writer;
};

TEST_P(DaemonNotificationsTest, ExternalNotificationsBecomeAlarms)
{
    // The writer is held statically while m_writer belongs to the fixture, so it is detached again
    // at the end of the test.
    CAlarm::SetStatisticsWriter(&m_writer);
    Exec(CString(u"INSERT INTO [ExternalNotifications] ([Source], [Type], [Message], [Time]) VALUES "
                 u"('backup', 2, 'disk full', '2024-03-01 09:00:00');"
                 u"INSERT INTO [ExternalNotifications] ([Source], [Type], [Message], [Time]) VALUES "
                 u"('backup', 3, 'done', '2024-03-01 09:30:00')"));
    CTestClock clock(2024, 3, 1, 10, 0, 0);
    CTestDaemon daemon(m_centre, [this] { return std::static_pointer_cast<IQelDb>(m_pDb); });
    // One pass is enough, as the notifications are checked on the first tick.
    daemon.RunChores();
    const std::vector<CAlarm> arrInserted = m_writer.Inserted();
    ASSERT_EQ(arrInserted.size(), 2u);
    EXPECT_EQ(arrInserted[0].GetCode(), 601);
    EXPECT_EQ(arrInserted[0].GetName(), CString(u"disk full"));
    EXPECT_EQ(arrInserted[0].GetSource(), CString(u"backup"));
    EXPECT_EQ(arrInserted[1].GetName(), CString(u"done"));
    // Rows are removed once they have become alarms; left in place, they could be raised again at
    // the next check.
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [ExternalNotifications]")), 0);
    EXPECT_EQ(m_centre.Updates().size(), 2u);
    CAlarm::SetStatisticsWriter(nullptr);
    CAlarm::EraseAll();
}

QEL_INSTANTIATE_BACKENDS(DaemonNotificationsTest);

}  // namespace
