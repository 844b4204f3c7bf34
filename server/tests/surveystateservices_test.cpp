// The survey state's services: its two worker threads started by the first post, the quota edit-lock
// timers of the survey thread on the test clock, the due time, the reset of the quota categories that
// interviewers hold, and the small state queries.
#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/quota/quotaqel.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "server/agents/agentsockets.h"
#include "server/agents/serveragent.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreads.h"
#include "server/tests/catilinesocket.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace surveystateservicestest {

namespace {

// Checks how the survey state and its two worker threads work together, with time under the test's
// control. Calls on the state post messages to the survey thread, which owns the quota timers, so
// a test first waits for the messages to be handled and then reads the timer ids, where 0 means
// that no timer runs. For a timer to fire, the test moves the clock and waits until the thread is
// waiting again. Other tests run code on the survey thread itself, where the same calls behave
// differently, or check members that need no thread.
constexpr LONG kSurveyId = 21;

// The clock starts an hour before Berlin's clocks go forward, so local time is neither UTC nor steady.
class SurveyStateServicesTest : public CAssertCounter {
protected:
    // The start tick is taken before a thread can start, since starting threads lets test time
    // pass and ElapsedSeconds has to include that. The factory comes before the survey is added,
    // so that the survey gets its state.
    void SetUp() override
    {
        CAssertCounter::SetUp();
        m_nStartTick = GetTickCount64();
        CSettings::CreateGeneralSettings();
        // The clock moves far here: the threads must not end by idleness in between.
        CSettings::SetInt(GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT, 0);
        surveystate::InstallStateFactory();
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kSurveyId);
        pSurvey->SetName(u"Survey 21");
        // With no connection configured, the survey thread's check of the numbers table fails at
        // once with a log line, which one of the tests counts.
        pSurvey->SetDatabaseConnectionConfigurationId(-1);
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        m_pState = CSurveyTaskState::Find(kSurveyId);
        ASSERT_NE(nullptr, m_pState);
    }
    // The threads are stopped while the state still exists and before the registries and settings
    // they use are emptied. The null check is for the test that gives up the state itself.
    void TearDown() override
    {
        if (m_pState) m_pState->StopThreads(true, true);
        m_pState.reset();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CSurveyTask::SetStateFactory(nullptr);
        CGeneralSetting::EraseAll();
        CAssertCounter::TearDown();
    }

    // Goes through m_pState, so it must not be called once a test has reset that pointer.
    CSurveyThread& SurveyThread() { return *m_pState->GetSurveyThread(); }
    // Returns once the survey thread has handled everything posted before.
    void Drain() { ASSERT_TRUE(SurveyThread().SendRangeMessage(WM_SURVEY_STOP_QUOTA_LOCK_PENDING_TIMER + 1, 0, 0)); }
    // Waits until the survey thread sits in its wait again. Drain covers posted messages; this
    // covers timers, which fire from the clock and leave no message to wait behind.
    void WaitForIdle() { ASSERT_TRUE(m_clock.WaitUntilThreadWaits(SurveyThread().m_nThreadID)); }
    // Whole seconds the test clock moved since the test began (the threads' starts let time pass), as the
    // current time gives them.
    LONG ElapsedSeconds() const { return static_cast<LONG>((GetTickCount64() - m_nStartTick) / 1000); }

    // Berlin goes from 02:00 to 03:00 local time at 01:00 UTC on this day.
    CScopedTimeZone m_zone{"Europe/Berlin"};
    // Midnight UTC, which is 01:00 in Berlin. A due time computed from local time would be off by
    // an hour or more.
    CTestClock m_clock{2026, 3, 29, 0, 0, 0};
    ULONGLONG m_nStartTick = 0;
    // The fixture's own reference: the tests that erase the survey go on using the state through
    // it.
    std::shared_ptr<CSurveyTaskState> m_pState;
};

// Runs fn on the thread of the loop, as a descriptor's callback there, and waits for it.
template <class Fn>
void RunOnThread(DWORD dwThreadId, Fn&& fn)
{
    // The counter starts at 1, so the descriptor is readable from the beginning and the callback
    // runs as soon as the loop polls it.
    const int nFd = eventfd(1, EFD_NONBLOCK);
    ASSERT_GE(nFd, 0);
    // Manual reset and not signalled at first: the wait below ends only after fn has returned.
    CSyncHandle hDone = CreateEvent(TRUE, FALSE);
    const BOOL bCalled = CallWithThreadEventLoop(dwThreadId, [&](CEventLoop& loop) {
        // The loop's address is copied into the callback because the parameter is gone by the time
        // the callback runs. The other captures may be references, as this function waits for the
        // callback before it returns.
        loop.RegisterFd(nFd, EPOLLIN, [&, pLoop = &loop](int, uint32_t) {
            // Nothing reads the counter, so the descriptor stays readable and the callback would
            // run again on the next poll if it stayed registered.
            pLoop->UnregisterFd(nFd);
            fn();
            SetEvent(hDone);
        });
    });
    // Checked before the wait: if the thread has no loop, nothing will ever set the event and the
    // infinite wait would hang.
    ASSERT_TRUE(bCalled);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hDone, INFINITE));
    close(nFd);
}

}  // namespace

// A post to either thread starts both, and the message that caused the start must not be lost. The
// test ends with stopping one thread alone and with the names following the survey id.
TEST_F(SurveyStateServicesTest, APostToAStoppedThreadStartsBothThreadsFirstAndIsDelivered)
{
    EXPECT_EQ(CString(u"Survey thread (ID 21)"), SurveyThread().GetName());
    EXPECT_EQ(CString(u"Survey Write thread (ID 21)"), m_pState->GetSurveyWriteThread()->GetName());
    struct SCase {
        const char* pszTarget;
        bool bToWriteThread;
    } cases[] = {{"survey thread", false}, {"write thread", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszTarget);
        // Each case begins with both threads stopped, the second one after the first has started
        // them.
        m_pState->StopThreads(true, true);
        ASSERT_FALSE(SurveyThread().IsRunning());
        ASSERT_FALSE(m_pState->GetSurveyWriteThread()->IsRunning());
        const BOOL bPosted = c.bToWriteThread ? m_pState->PostToSurveyWriteThread(WM_SURVEY_FIRST, 0, 0)
                                              : m_pState->PostToSurveyThread(WM_SURVEY_START_QUOTA_LOCK_TIMER, 0, 0);
        EXPECT_TRUE(bPosted);
        EXPECT_TRUE(SurveyThread().IsRunning());
        EXPECT_TRUE(m_pState->GetSurveyWriteThread()->IsRunning());
        // Delivery can be seen on the survey thread, where the posted message arms the lock timer.
        // For the write thread the case checks the accepted post and the running threads.
        if (!c.bToWriteThread) {
            Drain();
            EXPECT_NE(0u, SurveyThread().GetQuotaLockTimer());
        }
    }
    // Only the survey thread, as when the survey keeps writing its interviews.
    m_pState->StopThreads(true, false);
    // The second argument of StopThreads was false, so the write thread must have been left
    // running.
    EXPECT_FALSE(SurveyThread().IsRunning());
    EXPECT_TRUE(m_pState->GetSurveyWriteThread()->IsRunning());
    // A new id renames both.
    SurveyThread().SetSurveyId(22);
    m_pState->GetSurveyWriteThread()->SetSurveyId(22);
    EXPECT_EQ(CString(u"Survey thread (ID 22)"), SurveyThread().GetName());
    EXPECT_EQ(CString(u"Survey Write thread (ID 22)"), m_pState->GetSurveyWriteThread()->GetName());
}

// Two ways out of suspension: StartThreads on threads that exist but are suspended, and
// ResumeThreads. Both must clear the state on both threads.
TEST_F(SurveyStateServicesTest, SuspendedThreadsRunOnWhenStartedAgain)
{
    m_pState->StartThreads();
    m_pState->SuspendThreads();
    EXPECT_TRUE(SurveyThread().IsSuspended());
    EXPECT_TRUE(m_pState->GetSurveyWriteThread()->IsSuspended());
    m_pState->StartThreads();
    EXPECT_FALSE(SurveyThread().IsSuspended());
    EXPECT_FALSE(m_pState->GetSurveyWriteThread()->IsSuspended());
    m_pState->SuspendThreads();
    m_pState->ResumeThreads();
    EXPECT_FALSE(SurveyThread().IsSuspended());
    EXPECT_FALSE(m_pState->GetSurveyWriteThread()->IsSuspended());
    // The flags alone do not show that the thread works again; a message that gets handled does.
    Drain();
}

// The check belongs to the start of the thread and not to the life of the state, so stopping and
// starting again repeats it.
TEST_F(SurveyStateServicesTest, EveryStartOfTheSurveyThreadChecksTheNumbersTable)
{
    CMemoryAppLog log;
    // Follows from the connection id -1 set in SetUp; the log line stands in for the check itself.
    const char16_t* pszLine = u"[CDBData::VerifyCreateNumbersTable] Failed to connect to surveys database. No database connection configured.";
    m_pState->StartThreads();
    // The count may be read only once the thread has got as far as handling messages.
    Drain();
    EXPECT_EQ(1u, log.CountContaining(pszLine));
    m_pState->StopThreads(true, true);
    // Posted to the write thread, yet the count rises from 1 to 2, because this post starts the
    // survey thread too.
    m_pState->PostToSurveyWriteThread(WM_SURVEY_FIRST, 0, 0);
    Drain();
    EXPECT_EQ(2u, log.CountContaining(pszLine));
}

// Runs both timers from several clock offsets to catch rounding to whole seconds or a dependence
// on the time of day. The checks fall one millisecond before the period, at its end, and one more
// period later.
TEST_F(SurveyStateServicesTest, TheQuotaTimersRunTheirSettingsPeriodOnceAtEveryPhaseOfTheClock)
{
    // The settings are in seconds while the table below has milliseconds: 45 becomes 45000 and 7
    // becomes 7000.
    CSettings::SetInt(GS_TASKS_SURVEYS_QUOTA_LOCK_TIMEOUT, 45);
    CSettings::SetInt(GS_TASKS_SURVEYS_QUOTA_LOCK_REQUEST_TIMEOUT, 7);
    m_pState->StartThreads();
    struct STimer {
        const char* pszName;
        DWORD dwPeriodMs;
        // Null for the lock timer, whose start takes an argument and so does not fit this pointer
        // type; the loop calls startLock for it.
        void (CSurveyTaskState::*pfnStart)();
        UINT_PTR (CSurveyThread::*pfnTimer)() const;
    };
    // The lock timer's start has a due time to fill.
    static constexpr auto startLock = [](CSurveyTaskState& state) {
        COleDateTime odtDue;
        state.StartQuotaLockTimer(odtDue);
    };
    const STimer timers[] = {
        {"lock", 45000, nullptr, &CSurveyThread::GetQuotaLockTimer},
        {"pending", 7000, &CSurveyTaskState::StartQuotaPendingLockTimer, &CSurveyThread::GetQuotaPendingLockTimer},
    };
    for (const STimer& timer : timers) {
        // From no offset up to one millisecond short of a day. The clock is not put back between
        // rounds, so the offsets add up and the run also passes the change to summer time.
        for (DWORD dwPhase : {0u, 1u, 499u, 999u, 86399999u}) {
            SCOPED_TRACE(::testing::Message() << timer.pszName << " timer, phase " << dwPhase);
            m_clock.Advance(dwPhase);
            if (timer.pfnStart)
                (m_pState.get()->*timer.pfnStart)();
            else
                startLock(*m_pState);
            // The start call merely posts, so the timer id is valid only after the thread has
            // handled the message.
            Drain();
            ASSERT_NE(0u, (SurveyThread().*timer.pfnTimer)());
            // The thread must be waiting on the new timer before the clock moves, otherwise the
            // step could pass before the timer counts.
            WaitForIdle();
            // For the pending timer this is 6999 ms, at which it must still run; the single
            // millisecond added below completes the 7000 and ends it.
            m_clock.Advance(timer.dwPeriodMs - 1);
            WaitForIdle();
            EXPECT_NE(0u, (SurveyThread().*timer.pfnTimer)()) << "not before its period";
            m_clock.Advance(1);
            WaitForIdle();
            EXPECT_EQ(0u, (SurveyThread().*timer.pfnTimer)()) << "fired and stopped";
            // One-shot: nothing further comes of it.
            m_clock.Advance(timer.dwPeriodMs);
            WaitForIdle();
            EXPECT_EQ(0u, (SurveyThread().*timer.pfnTimer)());
        }
    }
}

// Arming a running timer replaces its end and does not keep the earlier one. Armed at 0 s and
// again at 200 s with 300 s each, it must survive 300 s and end at 500 s.
TEST_F(SurveyStateServicesTest, ArmingAgainGivesTheFullPeriodAndStoppingEndsTheTimer)
{
    COleDateTime odtDue;
    m_pState->StartQuotaLockTimer(odtDue);  // the default 300 s
    Drain();
    WaitForIdle();
    m_clock.Advance(200000);
    m_pState->StartQuotaLockTimer(odtDue);
    Drain();
    WaitForIdle();
    m_clock.Advance(100000);  // the first period's end
    WaitForIdle();
    EXPECT_NE(0u, SurveyThread().GetQuotaLockTimer());
    // Now 500 s after the first start and 300 s after the second.
    m_clock.Advance(200000);
    WaitForIdle();
    EXPECT_EQ(0u, SurveyThread().GetQuotaLockTimer());

    m_pState->StartQuotaLockTimer(odtDue);
    m_pState->StartQuotaPendingLockTimer();
    // All four requests are posted before the thread is waited for. Messages are handled in order,
    // so each stop finds the timer its start has armed.
    m_pState->StopQuotaLockTimer();
    m_pState->StopQuotaPendingLockTimer();
    Drain();
    EXPECT_EQ(0u, SurveyThread().GetQuotaLockTimer());
    EXPECT_EQ(0u, SurveyThread().GetQuotaPendingLockTimer());
    // A stop while none runs changes nothing.
    m_pState->StopQuotaLockTimer();
    Drain();
    EXPECT_EQ(0u, SurveyThread().GetQuotaLockTimer());
    // The timers end with the thread.
    m_pState->StartQuotaPendingLockTimer();
    Drain();
    m_pState->StopThreads(true, true);
    // The id has to be cleared when the thread stops, since a stopped thread can no longer fire
    // the timer and a stale id would look like a running one.
    EXPECT_EQ(0u, SurveyThread().GetQuotaPendingLockTimer());
}

// The caller gets the due time at once, before the posted message is handled. On the survey thread
// the due time is still filled in, but neither starting nor stopping touches a timer.
TEST_F(SurveyStateServicesTest, TheDueTimeIsUtcPlusTheSettingAndOnTheSurveyThreadNothingIsArmed)
{
    CSettings::SetInt(GS_TASKS_SURVEYS_QUOTA_LOCK_TIMEOUT, 45);
    // The same moment as the test clock's start, so the expected value does not depend on the code
    // that computes the due time.
    const COleDateTime odtStart(2026, 3, 29, 0, 0, 0);
    COleDateTime odtDue;
    m_pState->StartQuotaLockTimer(odtDue);
    // A date counts in days, so the tolerance is one millisecond. The elapsed seconds are added
    // because this call starts the threads, which may move the clock before the due time is taken.
    EXPECT_NEAR((odtStart + COleDateTimeSpan(0, 0, 0, 45 + ElapsedSeconds())).m_dt, odtDue.m_dt, 1.0 / 86400000.0);
    Drain();
    EXPECT_NE(0u, SurveyThread().GetQuotaLockTimer());
    m_pState->StopQuotaLockTimer();
    Drain();

    COleDateTime odtOnThread;
    RunOnThread(SurveyThread().m_nThreadID, [&] {
        m_pState->StartQuotaLockTimer(odtOnThread);
        m_pState->StartQuotaPendingLockTimer();
    });
    // Had one of the calls posted a start after all, it would be handled by now and the ids below
    // would not be 0.
    Drain();
    EXPECT_EQ(odtOnThread.GetStatus(), COleDateTime::valid);
    EXPECT_NEAR((CTimeTools::GetCurrentTimeUTC() + COleDateTimeSpan(0, 0, 0, 45)).m_dt, odtOnThread.m_dt, 1.0 / 86400000.0);
    EXPECT_EQ(0u, SurveyThread().GetQuotaLockTimer());
    EXPECT_EQ(0u, SurveyThread().GetQuotaPendingLockTimer());
    // Nor stopped from there: a running timer stays.
    m_pState->StartQuotaLockTimer(odtDue);
    Drain();
    RunOnThread(SurveyThread().m_nThreadID, [&] { m_pState->StopQuotaLockTimer(); });
    Drain();
    EXPECT_NE(0u, SurveyThread().GetQuotaLockTimer());
}

// The state outlives its survey here through the fixture's reference. Both starts then give up
// before posting, so no thread is started.
TEST_F(SurveyStateServicesTest, WithoutItsSurveyTaskTheTimersAreLeftAndTheDueTimeUnwritten)
{
    CSurveyTask::EraseAll(false);
    COleDateTime odtDue;
    // A marker: the status would change if the call wrote a due time.
    odtDue.SetStatus(COleDateTime::null);
    m_pState->StartQuotaLockTimer(odtDue);
    m_pState->StartQuotaPendingLockTimer();
    EXPECT_EQ(COleDateTime::null, odtDue.GetStatus());
    EXPECT_FALSE(SurveyThread().IsRunning());
    // One assert for each of the two start calls.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

// A survey state that goes with its last reference on its own survey thread cannot wait for that thread:
// the thread ends and takes its object with it.
TEST_F(SurveyStateServicesTest, TheStateMayGoOnItsOwnSurveyThread)
{
    // The loop of the survey thread has to exist, as the last reference is dropped in a callback
    // there.
    m_pState->StartThreads();
    // Copied now, because the thread object cannot be reached through the state after the reset.
    const DWORD dwSurveyThread = SurveyThread().m_nThreadID;
    // Shows that the reset really dropped the last reference; one held elsewhere would keep the
    // state alive and the test would prove nothing.
    std::weak_ptr<CSurveyTaskState> pWeak = m_pState;
    CSurveyTask::EraseAll(false);
    CTasks::EraseAll();
    // Returning at all is part of the check: a destructor that waited for its own thread would
    // never let the callback finish.
    RunOnThread(dwSurveyThread, [&] { m_pState.reset(); });
    EXPECT_TRUE(pWeak.expired());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The thread ends some time after the callback, so its loop is asked for until it is gone. The
    // limit uses the steady clock of the standard library, so a thread that never ends fails the
    // test after ten seconds.
    while (CallWithThreadEventLoop(dwSurveyThread, [](CEventLoop&) {}) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(CallWithThreadEventLoop(dwSurveyThread, [](CEventLoop&) {})) << "the survey thread ended";
}

// The reset goes through the agents' interviewer connections to the contacts these hold. It must
// clear the one contact of survey 21, leave the others alone and pass over an agent without a
// connection.
TEST_F(SurveyStateServicesTest, TheResetClearsOnlyThisSurveysCategoriesThatInterviewersHold)
{
    // Has to come before the agents are added, since their sockets come from the companion this
    // factory supplies.
    serveragent::InstallCompanionFactory();
    CContactCategory category;
    category.SetBytes({0x81, 0x02});
    const auto contact = [&](LONG nCallId, LONG nTaskId) {
        auto pContact = std::make_shared<CContact>();
        pContact->SetVocatraCallId(nCallId);
        if (nTaskId > 0) pContact->SetTaskId(nTaskId);
        pContact->SetQuotaCategory(category);
        return pContact;
    };
    // One contact of this survey, one of survey 22 and one without a task, all on the same
    // connection, so that the task id alone decides.
    auto pThis = contact(1, kSurveyId), pOther = contact(2, 22), pNoTask = contact(3, 0);
    auto pSocket = std::make_shared<CLineSocket>();
    for (const auto& p : {pThis, pOther, pNoTask}) pSocket->AddContact(p);
    // Agent 8 has no interviewer connection.
    for (LONG nAgentId : {7, 8}) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nAgentId);
        pAgent->SetUserName(nAgentId == 7 ? CString(u"ann") : CString(u"bob"));
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    CAgent::GetObject(7, false)->GetSockets()->SetCatiConnection(pSocket, 7);

    m_pState->ResetAgentContactQuotaCategories();

    EXPECT_FALSE(pThis->GetQuotaCategory().HasValue());
    EXPECT_EQ(category, pOther->GetQuotaCategory());
    EXPECT_EQ(category, pNoTask->GetQuotaCategory());
    // The connection is taken off before the agents are erased, and the factory is removed last,
    // so nothing of this stays for other tests.
    CAgent::GetObject(7, false)->GetSockets()->ResetCatiConnection();
    CAgent::EraseAll();
    CAgent::SetCompanionFactory(nullptr);
}

// Covers members that need no running thread, then the call for the next best categories in a
// state without quota.
TEST_F(SurveyStateServicesTest, TheSmallQueriesAnswerFromTheirMembers)
{
    // The argument is added as it is and the new total returned: 0 - 1 gives -1 and -1 + 2 gives
    // 1. The count is not held at zero.
    EXPECT_EQ(-1, m_pState->AddInterviewsCompletedCount(-1));
    EXPECT_EQ(-1, m_pState->GetInterviewsCompletedCount());
    EXPECT_EQ(1, m_pState->AddInterviewsCompletedCount(2));

    EXPECT_TRUE(m_pState->GetSemiOpenResponseText().IsEmpty());
    m_pState->SetSemiOpenResponseText(u"Other: bicycle");
    EXPECT_EQ(CString(u"Other: bicycle"), m_pState->GetSemiOpenResponseText());
    m_pState->SetSemiOpenResponseText(CString());
    EXPECT_TRUE(m_pState->GetSemiOpenResponseText().IsEmpty());

    // One lock under two names: whoever holds the questionnaire lock holds the survey lock too,
    // and must not treat them as two.
    EXPECT_EQ(&m_pState->GetSurveyLock(), &m_pState->GetQuestionnaireLock());

    // Without quota the next-best choice has nothing to pass through.
    std::vector<CContactCategory> arrCategories;
    double dDistance = 0;
    bool bListFirst = false;
    CQuotaCategoryTable mapData;
    std::list<CContactCategory> lstReached;
    // Both read locks are taken before the call, questionnaire first and quota second, and are
    // held to the end of the test.
    CReadLockGuard questionnaire(m_pState->GetQuestionnaireLock());
    CReadLockGuard quota(m_pState->GetQuotaLock());
    EXPECT_EQ(104, m_pState->GetNextBestCategories(arrCategories, dDistance, bListFirst, mapData, {}, lstReached, nullptr, 0,
                                                   nullptr, false, -1));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

}  // namespace surveystateservicestest
