/*
 * Checks the alarm thread: how it paces its rounds, how it stops, and how it works through its
 * queue of alarm requests. The two tests of pace and stopping run a real thread whose waits are
 * replaced by permits, so they do not depend on real time. The others call RunRound on the test's
 * own thread and so step through the rounds one by one. Results are read from the alarms given to
 * the writer, the queue count and the centre's hooks, which fire at the start of a round and when
 * an alarm is added.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "server/alarms/alarmthread.h"
#include "server/tests/alarmtestcentre.h"
#include "server/tests/servertestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace alarmthreadtest {

namespace {

using namespace alarmtest;

// Its waits end when the test lets time pass, never by the clock: each permit is one interval over.
class CSteppedAlarmThread : public CAlarmThread {
public:
    using CAlarmThread::CAlarmThread;

    // Lets nRounds intervals pass and returns once the thread waits again after them (Elapse(0): once
    // it waits for the first time).
    void Elapse(int nRounds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // m_nGranted is the total over the thread's life and does not go down, while m_nPermits
        // falls as the thread uses them up. Both change under the lock, before the thread is
        // woken.
        m_nGranted += static_cast<size_t>(nRounds);
        m_nPermits += nRounds;
        m_cv.notify_all();
        // The thread records a wait before it takes a permit, so after n permits in total it is
        // waiting again when n + 1 waits are recorded. Elapse(0) thus returns at the first wait,
        // and Elapse(1) after it at the second, when the round between them is complete.
        m_cv.wait(lock, [&] { return m_arrWaits.size() > m_nGranted && m_nPermits == 0; });
    }
    // Lets one interval pass without waiting for the round.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted as in Elapse, so that a later Elapse still compares the recorded waits with the
        // right total.
        ++m_nGranted;
        ++m_nPermits;
        m_cv.notify_all();
    }
    void StopAndJoin()
    {
        {
            // The flag has to be set before Stop, because the thread sleeps on m_cv and would not
            // notice Stop by itself. The inner block gives the mutex back, which the thread needs
            // to leave its wait.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopping = true;
            m_cv.notify_all();
        }
        // The wait below uses its own copy of the handle, so it does not depend on the member
        // after the thread has been told to stop.
        CSyncHandle hThread = m_hThread;
        Stop();
        WaitForSingleObject(hThread, INFINITE);
    }
    std::vector<DWORD> Waits()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrWaits;
    }

protected:
    bool WaitForStop(DWORD dwMilliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrWaits.push_back(dwMilliseconds);
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_nPermits > 0 || m_bStopping; });
        // Permits come before the stop, so an interval already released still gets its round. With
        // one permit left and the stop set, this call returns false, and the next one goes on to
        // the base class.
        if (m_nPermits > 0) {
            --m_nPermits;
            m_cv.notify_all();
            return false;
        }
        // The base class waits without a time limit, so the mutex must be free by then; otherwise
        // Waits() and the other methods could block behind it.
        lock.unlock();
        return CAlarmThread::WaitForStop(INFINITE);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<DWORD> m_arrWaits;
    int m_nPermits = 0;
    size_t m_nGranted = 0;
    bool m_bStopping = false;
};

class AlarmThread : public CAlarmEngineTest {
public:
    void SetUp() override
    {
        CAlarmEngineTest::SetUp();
        // The settings are shared by the whole process. They are cleared before and after each
        // test so that an interval set in one does not reach another.
        CGeneralSetting::EraseAll();
    }
    void TearDown() override
    {
        CGeneralSetting::EraseAll();
        CAlarmEngineTest::TearDown();
    }
    // Lists the codes in the order in which the writer received the alarms, which is what the
    // tests of the queue order compare.
    std::vector<LONG> InsertedCodes()
    {
        std::vector<LONG> arr;
        for (const CAlarm& alarm : m_writer.Inserted())
            arr.push_back(alarm.GetCode());
        return arr;
    }

    CCaptureLog m_log;
};

TEST_F(AlarmThread, RunsARoundEveryIntervalOfTheSettingThenItsQueue)
{
    CSettings::SetInt(10, 2);
    auto pThread = new CSteppedAlarmThread(m_centre);
    // The test reads the object after the thread has ended, so it must not delete itself; the test
    // deletes it at the end.
    pThread->m_bAutoDelete = FALSE;
    std::vector<std::string> arrEvents;
    m_centre.m_fnOnRound = [&] { arrEvents.push_back("round"); };
    m_centre.m_fnOnAdd = [&](const CAlarm& alarm) { arrEvents.push_back(std::to_string(alarm.GetCode())); };
    ASSERT_TRUE(pThread->CreateThread());
    pThread->Elapse(0);
    // Setting 10 counts in seconds and the wait in milliseconds, so 2 becomes 2000. The thread
    // waits before its first round, so no event has been recorded yet.
    EXPECT_EQ(pThread->Waits(), std::vector<DWORD>{2000});
    EXPECT_TRUE(arrEvents.empty());

    pThread->AddAlarm(90, u"", 0, 0, 0);
    pThread->Elapse(1);
    // The hook's entry precedes the alarm's: the live objects are checked first, and the queue is
    // worked after them in the same round.
    EXPECT_EQ(arrEvents, (std::vector<std::string>{"round", "90"}));
    EXPECT_EQ(pThread->GetQueuedCount(), 0u);

    // A changed interval is read again every 60 rounds, the first round included.
    CSettings::SetInt(10, 10);
    // These are rounds 2 to 60. The interval was read in round 1, before the change, so all of
    // their waits still last 2000.
    pThread->Elapse(59);
    EXPECT_EQ(pThread->Waits().back(), 2000u);
    pThread->Elapse(1);
    const std::vector<DWORD> arrWaits = pThread->Waits();
    // 61 rounds make 62 waits, as one precedes each round and one follows the last. Entry 60 is
    // the wait before round 61 and still has the old interval; round 61 reads the setting again,
    // so entry 61 is the first with 10000.
    ASSERT_EQ(arrWaits.size(), 62u);
    EXPECT_EQ(arrWaits[60], 2000u);
    EXPECT_EQ(arrWaits[61], 10000u);

    // An interval of 0 runs the rounds back to back.
    CSettings::SetInt(10, 0);
    // Rounds 62 to 121: the next reading falls in round 121, so the wait after it is the first one
    // of 0.
    pThread->Elapse(60);
    EXPECT_EQ(pThread->Waits().back(), 0u);
    pThread->StopAndJoin();
    delete pThread;
}

TEST_F(AlarmThread, StopReturnsOnlyAfterTheRoundUnderWay)
{
    auto pThread = new CSteppedAlarmThread(m_centre);
    pThread->m_bAutoDelete = FALSE;
    std::promise<void> inRound;
    std::promise<void> proceed;
    std::shared_future<void> proceeding = proceed.get_future().share();
    std::atomic<bool> bRoundDone{false};
    // A promise can be set once only, so a second round would throw here. The single Release below
    // makes sure there is just one.
    m_centre.m_fnOnRound = [&] {
        inRound.set_value();
        proceeding.wait();
    };
    m_centre.m_fnOnAdd = [&](const CAlarm&) { bRoundDone = true; };
    // Queued before the thread exists, so the round is sure to find it. The alarm is added after
    // the round's start hook, which makes it the sign that the round got past the point where it
    // was held.
    pThread->AddAlarm(93, u"", 0, 0, 0);
    ASSERT_TRUE(pThread->CreateThread());
    pThread->Release();
    // The stop must be asked for in the middle of a round, so the test goes on only when the hook
    // has been entered.
    inRound.get_future().wait();

    std::atomic<bool> bDoneAtReturn{false};
    std::thread stopper([&] {
        pThread->StopAndJoin();
        // Read directly after the join returns: a stop that did not wait for the round could leave
        // false here. Whether the stop or the proceed comes first is left open, and the result has
        // to be true either way.
        bDoneAtReturn = bRoundDone.load();
    });
    proceed.set_value();
    stopper.join();
    EXPECT_TRUE(bDoneAtReturn);
    EXPECT_EQ(InsertedCodes(), std::vector<LONG>{93});
    delete pThread;
}

TEST_F(AlarmThread, AnUnknownRequestIsRetriedEveryRoundWithoutHoldingUpTheOthers)
{
    CAlarmThread thread(m_centre);
    thread.AddAlarm(999, u"", 0, 0, 0);
    thread.AddAlarm(90, u"", 0, 0, 0);
    thread.AddAlarm(93, u"", 0, 0, 0);
    thread.RunRound();
    // The unknown request is the first in the queue. It ends the queue work of this round and goes
    // behind the other two, which is why nothing is written yet and the count stays 3. The second
    // round then handles 90 and 93 before it meets 999 again.
    EXPECT_TRUE(m_writer.Inserted().empty());
    EXPECT_EQ(thread.GetQueuedCount(), 3u);
    thread.RunRound();
    EXPECT_EQ(InsertedCodes(), (std::vector<LONG>{90, 93}));
    EXPECT_EQ(thread.GetQueuedCount(), 1u);
    thread.RunRound();
    EXPECT_EQ(thread.GetQueuedCount(), 1u);
    // Three rounds each tried 999 once, hence the 3.
    EXPECT_EQ(g_nAsserts, AssertsInDebug(3));
}

TEST_F(AlarmThread, ServiceReportsAreSplitIntoTitleAndDetails)
{
    CAlarmThread thread(m_centre);
    CString strText(u"Export job 4");
    // The text before the separator becomes the alarm's source and the text after it the name.
    // Without a separator, as in the second request, the whole text is the name and the source
    // reads Unknown.
    strText += CAlarmThread::DETAILS_SEPARATOR;
    strText += u"disk full";
    thread.AddAlarm(750, strText, 0, 0, 0);
    thread.AddAlarm(701, u"no separator", 0, 0, 0);
    thread.AddAlarm(55, u"Disk D: 2% free", 0, 2, 5);
    thread.RunRound();
    const std::vector<CAlarm> arr = m_writer.Inserted();
    ASSERT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr[0].GetCode(), 750);
    EXPECT_EQ(U8(arr[0].GetSource()), "Export job 4");
    EXPECT_EQ(U8(arr[0].GetName()), "disk full");
    EXPECT_EQ(arr[1].GetCode(), 701);
    EXPECT_EQ(U8(arr[1].GetSource()), "Unknown");
    EXPECT_EQ(U8(arr[1].GetName()), "no separator");
    EXPECT_EQ(arr[2].GetValue(), 2);
    EXPECT_EQ(arr[2].GetThreshold(), 5);
}

TEST_F(AlarmThread, RequestsThatCannotBeHandledKeepTheirOrder)
{
    auto pAgent = m_centre.Add(m_centre.m_mapAgents, 3, u"Ann Agent");
    CAlarmThread thread(m_centre);

    // Without alarm options nothing is handled; everything waits.
    m_centre.m_bOption = false;
    thread.AddAlarm(803, u"cpu", 3, 95, 0);
    // The empty text makes this the end report for the same agent and code; the request before it,
    // with a text, raises the alarm.
    thread.AddAlarm(803, u"", 3, 0, 0);
    thread.RunRound();
    EXPECT_EQ(thread.GetQueuedCount(), 2u);
    m_centre.m_bOption = true;

    // The raise cannot be recorded: it goes back with its end report behind it, so the end cannot
    // overtake it and leave the alarm running for good.
    m_writer.FailInsert(true);
    thread.AddAlarm(90, u"", 0, 0, 0);
    thread.RunRound();
    EXPECT_EQ(thread.GetQueuedCount(), 3u);
    m_writer.FailInsert(false);
    thread.RunRound();
    EXPECT_EQ(thread.GetQueuedCount(), 0u);
    // The order changed: 90 was queued last, but the failed raise went back behind it together
    // with its end. There is no second 803, since the end stops the alarm that was raised.
    EXPECT_EQ(InsertedCodes(), (std::vector<LONG>{90, 803}));
    const LONG nCpuAlarm = m_writer.Inserted()[1].GetId();
    EXPECT_EQ(pAgent->RunningAlarmId(803), 0);
    EXPECT_FALSE(Stored(nCpuAlarm)->GetRunning().IsRunning());
    // One posted write for the alarm, which is its end.
    EXPECT_EQ(m_writer.PostedOf(nCpuAlarm).size(), 1u);
}

TEST_F(AlarmThread, RequestsAddedDuringTheQueueWorkWaitForTheNextRound)
{
    CAlarmThread thread(m_centre);
    m_centre.m_fnOnAdd = [&](const CAlarm& alarm) {
        // The condition keeps alarm 93 from queueing yet another one when it is added in its turn.
        if (alarm.GetCode() == 90)
            thread.AddAlarm(93, u"", 0, 0, 0);
    };
    thread.AddAlarm(90, u"", 0, 0, 0);
    thread.RunRound();
    EXPECT_EQ(InsertedCodes(), std::vector<LONG>{90});
    EXPECT_EQ(thread.GetQueuedCount(), 1u);
    thread.RunRound();
    EXPECT_EQ(InsertedCodes(), (std::vector<LONG>{90, 93}));
}

TEST_F(AlarmThread, AStormKeepsTheQueueBoundedAndLosesNoEnd)
{
    constexpr LONG kAgents = 50;
    constexpr int kStorm = 10000;
    constexpr int kPosters = 4;
    std::vector<std::shared_ptr<CTestAgent>> arrAgents;
    for (LONG nId = 1; nId <= kAgents; ++nId)
        arrAgents.push_back(m_centre.Add(m_centre.m_mapAgents, nId, u"Agent"));
    CAlarmThread thread(m_centre);

    // Within one second of the clock: the agents' high-CPU reports, the storm from several threads,
    // then every agent's end report while the queue is full.
    for (LONG nId = 1; nId <= kAgents; ++nId)
        thread.AddAlarm(803, u"cpu", nId, 90, 0);
    std::vector<std::thread> arrPosters;
    for (int p = 0; p < kPosters; ++p) {
        arrPosters.emplace_back([&thread, p] {
            // The ids are distinct: each thread uses 2500 of them, so thread 0 has 0 to 2499 and
            // thread 1 starts at 100000. No request can therefore be taken for a repetition of
            // another.
            for (int i = 0; i < kStorm / kPosters; ++i)
                thread.AddAlarm(58, u"blocked caller", p * 100000 + i, 0, 0);
        });
    }
    for (std::thread& poster : arrPosters)
        poster.join();
    EXPECT_EQ(thread.GetQueuedCount(), CAlarmRequestQueue::MAX_REQUESTS);
    for (LONG nId = 1; nId <= kAgents; ++nId) {
        thread.AddAlarm(803, u"", nId, 0, 0);
        thread.AddAlarm(803, u"", nId, 0, 0);  // repeated: nothing more to end
    }
    // End reports are accepted beyond the limit, one for each agent; the repeated ones add
    // nothing. The queue thus exceeds its limit by 50 at most here.
    EXPECT_EQ(thread.GetQueuedCount(), CAlarmRequestQueue::MAX_REQUESTS + kAgents);

    thread.RunRound();
    EXPECT_EQ(thread.GetQueuedCount(), 0u);
    // The agents' 50 reports came first and hold 50 places, so the storm gets the limit less 50.
    // The rest of the 10000 requests are dropped.
    const LONG nDropped = kStorm - (static_cast<LONG>(CAlarmRequestQueue::MAX_REQUESTS) - kAgents);
    CString strDropped;
    strDropped.Format(u"Alarm request queue full: %ld alarm requests dropped", nDropped);
    EXPECT_TRUE(m_log.Contains(strDropped));
    // 50 agent alarms and the accepted part of the storm add up to the limit; the end reports make
    // no new alarms.
    EXPECT_EQ(CAlarm::GetRegistry().GetCount(), static_cast<INT_PTR>(CAlarmRequestQueue::MAX_REQUESTS));

    // Every agent's alarm ended: stopped in the registry and written with its running time.
    for (const auto& pAgent : arrAgents)
        EXPECT_EQ(pAgent->RunningAlarmId(803), 0) << pAgent->GetId();
    LONG nEnded = 0;
    for (const CAlarm& alarm : m_writer.Inserted()) {
        if (alarm.GetCode() != 803)
            continue;
        EXPECT_FALSE(Stored(alarm.GetId())->GetRunning().IsRunning());
        // Adds up the later writes of all the agents' alarms, so a missing end or an extra write
        // changes the total of 50.
        nEnded += static_cast<LONG>(m_writer.PostedOf(alarm.GetId()).size());
    }
    EXPECT_EQ(nEnded, kAgents);
}

}  // namespace

}  // namespace alarmthreadtest
