// The object monitor thread: observers per object, calls no more often than each observer's interval,
// values held in between delivered together by the flush, and removal by object and by context.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/timeutil.h"
#include "server/app/qelobjectmonitor.h"
#include "testsupport/timezone.h"

namespace {

// What one observer was called with, as "object:v1,v2".
struct CObserver {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_vecCalls;
    std::vector<int64_t> m_vecTimes;  // the date and time of each call, in 100-ns units

    static void Callback(void* pContext, const LONG* pObjectId, const std::set<LONG>* pValues)
    {
        auto* pObserver = static_cast<CObserver*>(pContext);
        std::string strCall = std::to_string(*pObjectId) + ":";
        for (LONG nValue : *pValues) strCall += std::to_string(nValue) + ",";
        strCall.pop_back();
        std::lock_guard<std::mutex> lock(pObserver->m_mutex);
        pObserver->m_vecCalls.push_back(strCall);
        pObserver->m_vecTimes.push_back(GetWallClockTicks());
        pObserver->m_cv.notify_all();
    }
    // The calls once there are n of them (waits up to 10 s of real time for the monitor thread).
    std::vector<std::string> Calls(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_vecCalls.size() >= n; });
        return m_vecCalls;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecCalls.size();
    }
    // Whole seconds between two calls.
    int64_t SecondsBetween(size_t nFirst, size_t nSecond)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return (m_vecTimes.at(nSecond) - m_vecTimes.at(nFirst)) / 10000000;
    }
};

class QelObjectMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_monitor.Start(true)); }
    void TearDown() override { m_monitor.Stop(true); }

    CScopedTimeZone m_zone{"Europe/Berlin"};
    CTestClock m_clock;
    CQelObjectMonitor m_monitor;
    CObserver m_slow;  // interval 5 s
    CObserver m_fast;  // interval 0
};

TEST_F(QelObjectMonitorTest, ObserversAreKeptOncePerContextAndObject)
{
    EXPECT_EQ(0, m_monitor.CountObject(7));
    m_monitor.Add(7, &m_slow, &CObserver::Callback, 5);
    m_monitor.Add(7, &m_slow, &CObserver::Callback, 0);  // registered already: the first stays
    m_monitor.Add(7, &m_fast, &CObserver::Callback, 0);
    m_monitor.Add(8, &m_slow, &CObserver::Callback, 5);
    EXPECT_EQ(2, m_monitor.CountObject(7));
    EXPECT_EQ(3, m_monitor.CountAll());
    EXPECT_TRUE(m_monitor.Observes(&m_fast, 7));
    EXPECT_FALSE(m_monitor.Observes(&m_fast, 8));

    m_monitor.Remove(7, &m_slow);
    EXPECT_EQ(1, m_monitor.CountObject(7));
    EXPECT_TRUE(m_monitor.Observes(&m_slow, 8));
    m_monitor.RemoveAll(&m_slow);
    EXPECT_EQ(0, m_monitor.CountObject(8));
    m_monitor.Remove(7, &m_fast);
    EXPECT_EQ(0, m_monitor.CountAll());
}

TEST_F(QelObjectMonitorTest, ReportsInsideTheIntervalArriveTogetherOnceItHasPassed)
{
    m_monitor.Add(7, &m_slow, &CObserver::Callback, 5);
    m_monitor.Add(7, &m_fast, &CObserver::Callback, 0);
    m_monitor.Changed(7, 40);
    m_monitor.Changed(9, 1);  // nobody observes 9
    EXPECT_EQ(std::vector<std::string>{"7:40"}, m_slow.Calls(1));  // the first report at once

    m_clock.Advance(2000);
    m_monitor.Changed(7, 42);
    m_monitor.Changed(7, 41);
    m_monitor.Changed(7, 42);
    EXPECT_EQ(2, m_monitor.CountObject(7));  // every report above has been handled
    EXPECT_EQ(std::vector<std::string>{"7:40"}, m_slow.Calls(1));
    EXPECT_EQ((std::vector<std::string>{"7:40", "7:42", "7:41", "7:42"}), m_fast.Calls(4));

    // The flush runs every second; the values go out once 5 s have passed since the first call. The clock
    // moves a second at a time, each step after the monitor has gone back to waiting.
    for (int i = 0; i < 10 && m_slow.Count() < 2; ++i) {
        m_clock.Advance(1000);
        EXPECT_TRUE(m_clock.WaitUntilThreadWaits(m_monitor.m_nThreadID));
    }
    EXPECT_EQ((std::vector<std::string>{"7:40", "7:41,42"}), m_slow.Calls(2));
    EXPECT_GE(m_slow.SecondsBetween(0, 1), 5);
}

TEST_F(QelObjectMonitorTest, ARemovedObserverLosesItsHeldValues)
{
    m_monitor.Add(7, &m_slow, &CObserver::Callback, 5);
    m_monitor.Add(7, &m_fast, &CObserver::Callback, 0);
    m_monitor.Changed(7, 1);
    m_monitor.Changed(7, 2);  // held for the slow observer
    m_monitor.Remove(7, &m_slow);
    EXPECT_EQ(1, m_monitor.CountObject(7));
    for (int i = 0; i < 6; ++i) {
        m_clock.Advance(1000);
        EXPECT_TRUE(m_clock.WaitUntilThreadWaits(m_monitor.m_nThreadID));
    }
    m_monitor.Changed(7, 3);
    EXPECT_EQ((std::vector<std::string>{"7:1", "7:2", "7:3"}), m_fast.Calls(3));
    EXPECT_EQ(std::vector<std::string>{"7:1"}, m_slow.Calls(1));
}

}  // namespace
