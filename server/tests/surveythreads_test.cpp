// The survey's two worker threads on the test clock: the idle end and its setting, which messages stop
// the idle timer, the completion timer, the handlers' payloads on every path (run, survey gone, dropped),
// the set-ready slot, the completed flag, the CAPI quota request without the survey, and the search over
// several surveys answered once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "model/agents/agent.h"
#include "model/groups/outboundgroup.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "server/agents/serveragent.h"
#include "server/base/requesterlinks.h"
#include "server/groups/outboundgroupserver.h"
#include "server/base/serverservices.h"
#include "server/lists/apisocketdirectory.h"
#include "server/sockets/capiquotarequests.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreadmessages.h"
#include "server/surveys/surveythreads.h"
#include "server/tests/requesterpeers.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace surveythreadstest {

namespace {

constexpr LONG kSurveyId = 31;
constexpr UINT kUnusedSurveyMessage = 1026;  // in the survey thread's range, handled by no one
// The write thread's counterpart, which Drain sends purely to learn that earlier messages are
// done.
constexpr UINT kUnusedWriteMessage = 1029;

// Gives each test survey 31 with its state, on a clock that moves when the test advances it. The
// threads are not started here: a test calls StartThreads or posts through the state. Handlers run
// on real threads, so a test drains or waits for a thread before it looks at results or moves the
// clock.
class SurveyThreadsTest : public CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        // The general settings have to exist before a test changes the thread time-out in them.
        CSettings::CreateGeneralSettings();
        surveystate::InstallStateFactory();
        m_pState = AddSurvey(kSurveyId);
        ASSERT_NE(nullptr, m_pState);
    }
    void TearDown() override
    {
        // Threads end first, while their states and the server's registries still exist. The list
        // holds every state AddSurvey found, including those whose survey the test has erased.
        for (const auto& pState : m_arrStates) pState->StopThreads(true, true);
        m_arrStates.clear();
        m_pState.reset();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CSurveyTask::SetStateFactory(nullptr);
        CGeneralSetting::EraseAll();
        CAssertCounter::TearDown();
    }

    std::shared_ptr<CSurveyTaskState> AddSurvey(LONG nId)
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(CString(u"Survey ") + CString::FromUtf8(std::to_string(nId).c_str()));
        pSurvey->SetDatabaseConnectionConfigurationId(-1);
        // Null means the survey was refused or got no state; SetUp and the search test check for
        // it.
        if (!CSurveyTask::Add(pSurvey, true)) return nullptr;
        std::shared_ptr<CSurveyTaskState> pState = CSurveyTaskState::Find(nId);
        if (pState) m_arrStates.push_back(pState);
        return pState;
    }

    // The thread object is also asked for its running flag and timer ids after its thread has
    // ended.
    CSurveyThread& SurveyThread() { return *m_pState->GetSurveyThread(); }
    CSurveyWriteThread& WriteThread() { return *m_pState->GetSurveyWriteThread(); }
    // Returns once each thread has handled everything posted before (the message itself stops and
    // re-arms the idle timer).
    void Drain()
    {
        // A send returns after the message was handled, behind everything queued earlier. The
        // survey thread goes first, so whatever its handlers post to the write thread is covered
        // by the second send. In the other direction there is no such guarantee. A failed
        // assertion leaves Drain only, not the test.
        ASSERT_TRUE(SurveyThread().SendRangeMessage(kUnusedSurveyMessage, 0, 0));
        ASSERT_TRUE(WriteThread().SendRangeMessage(kUnusedWriteMessage, 0, 0));
    }
    // Advancing the clock while a thread is still working could pass a timer it has not armed yet.
    // Waiting until the thread blocks fixes the moment from which its timers count.
    void WaitForIdle(CWinThread& thread) { ASSERT_TRUE(m_clock.WaitUntilThreadWaits(thread.m_nThreadID)); }
    // There is no time limit, so a thread that fails to end shows up as a hanging test.
    static void WaitForEnd(CSyncHandle hThread) { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hThread, INFINITE)); }

    // The zone is declared before the clock, so it is set when the clock starts and outlives it.
    // The start lies in the night in which summer time ends in Berlin, before the change, so a
    // large advance takes the timers across a step of local time.
    CScopedTimeZone m_zone{"Europe/Berlin"};
    CTestClock m_clock{2026, 10, 25, 0, 30, 0};
    std::shared_ptr<CSurveyTaskState> m_pState;
    // These references keep a state usable after its survey was erased, which several tests rely
    // on when they post to it.
    std::vector<std::shared_ptr<CSurveyTaskState>> m_arrStates;
};

// Which of the survey's threads a case is about.
enum class EThread { Survey, Write };

// Returns the common base class, so one loop can check both threads.
CSurveyWorkerThread& ThreadOf(CSurveyTaskState& state, EThread eThread)
{
    if (eThread == EThread::Survey) return *state.GetSurveyThread();
    return *state.GetSurveyWriteThread();
}

// Zero means that no idle timer is armed.
UINT_PTR IdleTimerOf(CSurveyTaskState& state, EThread eThread)
{
    return ThreadOf(state, eThread).GetIdleTimer();
}

}  // namespace

// Each pass checks both sides of the limit: with an idle time of 60000 the threads still run after
// 59999 and end one step later. The timer ids must then be back at zero, and a post must be enough
// to bring both threads up again.
TEST_F(SurveyThreadsTest, IdleThreadsEndAfterTheSettingsTimeAndTheNextPostStartsThemWithTheNumbersCheckFirst)
{
    CMemoryAppLog log;
    const char16_t* pszInitLine = u"[CDBData::VerifyCreateNumbersTable]";
    CSettings::SetInt(GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT, 60000);
    // The phases shift the starting point, so the result cannot hang on where in a second or a day
    // the timer was armed. The clock is not reset, so the advances add up over the passes.
    for (const DWORD dwPhase : {0u, 1u, 999u, 86399999u}) {
        SCOPED_TRACE(::testing::Message() << "phase " << dwPhase);
        m_clock.Advance(dwPhase);
        m_pState->StartThreads();
        Drain();
        // The handles are copied while the threads run, so the wait for the end below does not
        // need to read them from thread objects that are shutting down.
        std::vector<CSyncHandle> arrHandles;
        for (const EThread eThread : {EThread::Survey, EThread::Write}) {
            // The timer id is read once the thread waits, as the timer is armed on its way into
            // the idle state.
            WaitForIdle(ThreadOf(*m_pState, eThread));
            ASSERT_NE(0u, IdleTimerOf(*m_pState, eThread));
            arrHandles.push_back(ThreadOf(*m_pState, eThread).m_hThread);
        }
        EXPECT_EQ(60000u, SurveyThread().GetIdleTime());
        EXPECT_EQ(60000u, WriteThread().GetIdleTime());
        m_clock.Advance(59999);
        for (const EThread eThread : {EThread::Survey, EThread::Write}) {
            WaitForIdle(ThreadOf(*m_pState, eThread));
            EXPECT_TRUE(ThreadOf(*m_pState, eThread).IsRunning()) << "not before the idle time";
        }
        m_clock.Advance(1);
        // The clock step only makes the timers due; the threads still need real time to leave, so
        // their flags are checked after this wait.
        for (const CSyncHandle& hThread : arrHandles) WaitForEnd(hThread);
        for (const EThread eThread : {EThread::Survey, EThread::Write}) {
            EXPECT_FALSE(ThreadOf(*m_pState, eThread).IsRunning());
            EXPECT_EQ(0u, IdleTimerOf(*m_pState, eThread));
        }

        // A post through the state starts both again; the survey thread checks the numbers table first.
        const size_t nInitLines = log.CountContaining(pszInitLine);
        COleDateTime odtDue;
        m_pState->StartQuotaLockTimer(odtDue);
        Drain();
        EXPECT_TRUE(SurveyThread().IsRunning());
        EXPECT_TRUE(WriteThread().IsRunning());
        // The log collects lines over all passes, so the count is compared with the one taken just
        // before the post. Exactly one more line means one check for this start.
        EXPECT_EQ(nInitLines + 1, log.CountContaining(pszInitLine));
        EXPECT_NE(0u, SurveyThread().GetQuotaLockTimer());
        // The next pass has to begin with both threads stopped, or its StartThreads would not test
        // a fresh start.
        m_pState->StopThreads(true, true);
    }
}

// A setting of 0 switches the idle end off. This is checked twice because the timer could be armed
// in two places: when the thread starts and when it becomes idle after a message.
TEST_F(SurveyThreadsTest, WithoutAnIdleTimeNeitherThreadArmsTheIdleTimerAtItsStartOrWhenIdle)
{
    CSettings::SetInt(GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT, 0);
    m_pState->StartThreads();
    for (int nRound = 0; nRound < 2; ++nRound) {
        Drain();  // the second round goes through OnIdle after a message of each range
        for (const EThread eThread : {EThread::Survey, EThread::Write}) {
            WaitForIdle(ThreadOf(*m_pState, eThread));
            EXPECT_EQ(0u, IdleTimerOf(*m_pState, eThread)) << "round " << nRound;
        }
        // Far longer than the idle time used in the other tests, so a timer armed by mistake would
        // have ended the threads before the final checks.
        m_clock.Advance(7200000);
    }
    EXPECT_TRUE(SurveyThread().IsRunning());
    EXPECT_TRUE(WriteThread().IsRunning());
}

namespace {

// One message and its expected effect on the idle timer. The parameter is made by a function, so a
// payload is allocated when its case is posted, and from then on it belongs to the thread.
struct SRangeCase {
    const char* pszName;
    EThread eThread;
    UINT nMsg;
    std::function<WPARAM()> makeWParam;
    bool bStopsIdleTimer;
};

}  // namespace

// The message arrives at 40000 of an idle time of 60000. If it is in the range, the count starts
// again and the thread lasts until 100000; if not, it ends at 60000 as though nothing had come.
// The cases sit at the edge of the range: 1052 is the last number inside, 1053 the first outside.
TEST_F(SurveyThreadsTest, OnlyMessagesOfTheThreadsRangeStopTheIdleTimer)
{
    CSettings::SetInt(GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT, 60000);
    const SRangeCase cases[] = {
        {"1052, the survey thread's last", EThread::Survey, WM_SURVEY_ANSWER_INTERVIEW_DATA_REQUEST,
         [] { return reinterpret_cast<WPARAM>(new CSurveyInterviewDataRequestPayload); }, true},
        {"1053, outside the range", EThread::Survey, WM_SURVEY_FIND_INTERVIEWS_FOR_API,
         [] { return reinterpret_cast<WPARAM>(new CSurveyApiSearchPayload); }, false},
        {"1054, outside the range", EThread::Survey, WM_SURVEY_REQUEST_INTERVIEW_FOR_WEB,
         [] { return reinterpret_cast<WPARAM>(new CSurveyWebInterviewPayload); }, false},
        {"1034, the write thread's last", EThread::Write, WM_SURVEYWRITE_UPDATE_ENCRYPTION, [] { return WPARAM(0); }, true},
    };
    for (const SRangeCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pState->StartThreads();
        // Both threads become idle from a known moment; the 60000 count from here.
        Drain();
        CSurveyWorkerThread& thread = ThreadOf(*m_pState, c.eThread);
        WaitForIdle(thread);
        const CSyncHandle hThread = thread.m_hThread;
        m_clock.Advance(40000);
        WaitForIdle(thread);
        const BOOL bPosted = c.eThread == EThread::Survey ? m_pState->PostToSurveyThread(c.nMsg, c.makeWParam(), 0)
                                                          : m_pState->PostToSurveyWriteThread(c.nMsg, c.makeWParam(), 0);
        ASSERT_TRUE(bPosted);
        // The message has to be handled before the clock moves on. Otherwise the old timer could
        // come due first and an in-range case would fail by chance.
        WaitForIdle(thread);
        m_clock.Advance(20000);  // the first idle period's end
        if (c.bStopsIdleTimer) {
            WaitForIdle(thread);
            EXPECT_TRUE(thread.IsRunning()) << "the idle time counts again from the message";
            // 20000 have passed since the message, so this completes its 60000.
            m_clock.Advance(40000);
        }
        WaitForEnd(hThread);
        EXPECT_FALSE(thread.IsRunning());
        m_pState->StopThreads(true, true);
    }
}

// The period travels in the first parameter: with 5000 nothing may change at 4999, and the counter
// must rise at 5000. A further 5000 without a change shows that the timer does not repeat.
TEST_F(SurveyThreadsTest, TheCompletionTimerFiresOnceAfterItsPeriodAndSignalsTheStateAtEveryPhase)
{
    // Without this the idle end could come into play while the clock is advanced.
    CSettings::SetInt(GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT, 0);
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(kSurveyId);
    ASSERT_NE(nullptr, pTask);
    for (const DWORD dwPhase : {0u, 1u, 499u, 999u, 86399999u}) {
        SCOPED_TRACE(::testing::Message() << "phase " << dwPhase);
        m_clock.Advance(dwPhase);
        // StartThreads is not called, since a post through the state starts the threads when
        // needed.
        ASSERT_TRUE(m_pState->PostToSurveyThread(WM_SURVEY_START_COMPLETION_TIMER, 5000, 0));
        Drain();
        ASSERT_NE(0u, SurveyThread().GetCompletionTimer());
        // Read after Drain, so changes made while the timer was being started are not mistaken for
        // its firing.
        const int nCounter = pTask->GetChangeCounter();
        WaitForIdle(SurveyThread());
        m_clock.Advance(4999);
        WaitForIdle(SurveyThread());
        EXPECT_EQ(nCounter, pTask->GetChangeCounter()) << "not before its period";
        m_clock.Advance(1);
        WaitForIdle(SurveyThread());
        EXPECT_EQ(0u, SurveyThread().GetCompletionTimer());
        // Only a rise is required, as one event may raise the counter more than once.
        EXPECT_LT(nCounter, pTask->GetChangeCounter());
        const int nAfter = pTask->GetChangeCounter();
        m_clock.Advance(5000);
        WaitForIdle(SurveyThread());
        EXPECT_EQ(nAfter, pTask->GetChangeCounter()) << "one-shot";
    }
}

TEST_F(SurveyThreadsTest, SetCompletedStoresTheFlagAndRaisesTheChangeCounter)
{
    const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(kSurveyId);
    ASSERT_NE(nullptr, pTask);
    // The false pass follows the true one, so it has to clear a flag that is really set.
    for (const bool bCompleted : {true, false}) {
        const int nCounter = pTask->GetChangeCounter();
        ASSERT_TRUE(m_pState->PostToSurveyThread(WM_SURVEY_SET_COMPLETED, bCompleted ? 1 : 0, 0));
        Drain();
        EXPECT_EQ(bCompleted, pTask->IsCompleted());
        EXPECT_LT(nCounter, pTask->GetChangeCounter());
    }
}

// The first send goes to an existing survey and the second to an erased one. In both cases the
// slot is read straight after the send, without a Drain, because the storing has to be complete by
// then.
TEST_F(SurveyThreadsTest, ASetReadySentWithASlotHasItsResultStoredBeforeTheSendReturns)
{
    m_pState->StartThreads();
    // The sender's slot travels as a heap shared pointer, which the survey thread frees.
    const auto send = [this](const std::shared_ptr<CSurveySetReadySlot>& pSlot) {
        // Neither valid result is -1, so a value of 0 or 1 afterwards must have been written by
        // the thread. This also clears the result of the previous send.
        pSlot->nResult = -1;
        // Thread and sender each hold a reference, so the slot stays valid even if the sender
        // gives up waiting before the thread gets to it. A return value of 0 means that the
        // message was handled in time.
        return SurveyThread().SendRangeMessageTimeout(
            WM_SURVEY_SET_READY, 0, reinterpret_cast<LPARAM>(new std::shared_ptr<CSurveySetReadySlot>(pSlot)), 60);
    };
    const auto pSlot = std::make_shared<CSurveySetReadySlot>();
    ASSERT_EQ(0u, send(pSlot));
    // Whether the survey is ready does not matter here, only that an answer was stored.
    EXPECT_TRUE(pSlot->nResult == 0 || pSlot->nResult == 1);

    // The survey task is gone: the result is false.
    CSurveyTask::Erase(kSurveyId, true);
    // The state outlives the erased task through m_pState, so its thread still takes the message
    // and can answer.
    ASSERT_EQ(0u, send(pSlot));
    EXPECT_EQ(0, pSlot->nResult);
}

namespace {

// A message with a heap payload: how to make one and how the poster frees it when the post fails.
struct SPayloadCase {
    const char* pszName;
    EThread eThread;
    UINT nMsg;
    // Returns both parameters, as some messages carry their payload in the first and others in the
    // second.
    std::function<std::pair<WPARAM, LPARAM>()> make;
    // The parameters are plain integers, so this function has to know the real type to delete it
    // properly.
    std::function<void(WPARAM, LPARAM)> free;
};

// Builds a case whose payload is the first parameter. Both functions come from the same T, so the
// type that is created is also the type that is deleted; T must match what the handler of nMsg
// expects.
template <class T>
SPayloadCase InWParam(const char* pszName, EThread eThread, UINT nMsg)
{
    return {pszName, eThread, nMsg, [] { return std::pair<WPARAM, LPARAM>(reinterpret_cast<WPARAM>(new T), 0); },
            [](WPARAM w, LPARAM) { delete reinterpret_cast<T*>(w); }};
}

// The same for a payload in the second parameter, with a fixed value in the first. That value is
// captured by copy, since the case outlives this call.
template <class T>
SPayloadCase InLParam(const char* pszName, EThread eThread, UINT nMsg, WPARAM wParam = 0)
{
    return {pszName, eThread, nMsg,
            [wParam] { return std::pair<WPARAM, LPARAM>(wParam, reinterpret_cast<LPARAM>(new T)); },
            [](WPARAM, LPARAM l) { delete reinterpret_cast<T*>(l); }};
}

// Calling this allocates no payload; that happens in make. The labels carry the message numbers,
// and "write" marks the second thread because the ranges overlap: 1027 is a contact for the survey
// thread but a result for the write thread.
std::vector<SPayloadCase> PayloadCases()
{
    return {
        InWParam<CSurveyContactPayload>("1027 contact", EThread::Survey, WM_SURVEY_ADD_CONTACT_IN_INTERVIEW),
        InLParam<std::shared_ptr<CSurveySetReadySlot>>("1036 set-ready slot", EThread::Survey, WM_SURVEY_SET_READY),
        InWParam<CSurveyEndKeyInPayload>("1029 end of key-in", EThread::Survey, WM_SURVEY_END_KEYIN),
        InWParam<CSurveyEndInterviewPayload>("1030 end of interview", EThread::Survey, WM_SURVEY_END_INTERVIEW),
        InWParam<CSurveyInterviewToAgentPayload>("1031 to agent", EThread::Survey, WM_SURVEY_SEND_INTERVIEW_TO_AGENT),
        InWParam<CSurveyInterviewToSupervisorPayload>("1033 to supervisor", EThread::Survey,
                                                      WM_SURVEY_SEND_INTERVIEW_TO_SUPERVISOR),
        InWParam<CSurveyFoundInterviewsPayload>("1034 found interviews", EThread::Survey, WM_SURVEY_SEND_FOUND_INTERVIEWS),
        InLParam<CInterviewHandOff>("1035 hand-off", EThread::Survey, WM_SURVEY_READ_INTERVIEW_FROM_CATI),
        InWParam<CQuotaCountUpdate>("1050 quota counts", EThread::Survey, WM_SURVEY_UPDATE_QUOTA_COUNTS),
        InWParam<CSurveyFoundInterviewIdsPayload>("1051 found ids", EThread::Survey, WM_SURVEY_SEND_FOUND_INTERVIEW_IDS),
        InWParam<CSurveyInterviewDataRequestPayload>("1052 data request", EThread::Survey,
                                                     WM_SURVEY_ANSWER_INTERVIEW_DATA_REQUEST),
        InWParam<CSurveyApiSearchPayload>("1053 search without request", EThread::Survey, WM_SURVEY_FIND_INTERVIEWS_FOR_API),
        InWParam<CSurveyWebInterviewPayload>("1054 web interview", EThread::Survey, WM_SURVEY_REQUEST_INTERVIEW_FOR_WEB),
        InLParam<CInterviewHandOff>("write 1025 hand-off", EThread::Write, WM_SURVEYWRITE_READ_INTERVIEW_FROM_CATI),
        InLParam<CSurveyMemoryInterviewPayload>("write 1026 memory interview", EThread::Write,
                                                WM_SURVEYWRITE_WRITE_INTERVIEW_FROM_MEMORY),
        InLParam<CSurveyInterviewResultPayload>("write 1027 result", EThread::Write, WM_SURVEYWRITE_WRITE_INTERVIEW_RESULT),
        InLParam<CSurveyContactPayload>("write 1028 contact", EThread::Write, WM_SURVEYWRITE_WRITE_CONTACT_INTERVIEW),
        InLParam<CSurveyInterviewIdsPayload>("write 1030 deletion", EThread::Write, WM_SURVEYWRITE_DELETE_INTERVIEWS, 4),
        InWParam<CSurveyListIdsPayload>("write 1032 recalculation", EThread::Write,
                                        WM_SURVEYWRITE_RECALCULATE_QUOTA_CATEGORIES),
    };
}

// Fills every payload with something of its own on the heap, so that a leak of it is seen.
void FillPayload(const SPayloadCase& c, std::pair<WPARAM, LPARAM> slots)
{
    // The number alone is ambiguous between the two threads, so the thread is compared too; a
    // wrong match would cast to a foreign type. The filling has to happen before the post, after
    // which the payload belongs to the thread. Just these two types get contents here.
    if (c.nMsg == WM_SURVEYWRITE_WRITE_INTERVIEW_FROM_MEMORY && c.eThread == EThread::Write)
        reinterpret_cast<CSurveyMemoryInterviewPayload*>(slots.second)->arrData.assign(4096, 7);
    if (c.nMsg == WM_SURVEYWRITE_DELETE_INTERVIEWS && c.eThread == EThread::Write)
        reinterpret_cast<CSurveyInterviewIdsPayload*>(slots.second)->arrInterviewIds.assign(100, 1);
}

}  // namespace

// The leak checker of the test build sees a payload that is not freed.
TEST_F(SurveyThreadsTest, EveryPayloadIsFreedWhenItRunsWhenTheSurveyIsGoneAndWhenItIsDroppedUnrun)
{
    // With the idle end off, the threads stop only where the test says so.
    CSettings::SetInt(GS_TASKS_SURVEYS_SURVEY_THREAD_TIME_OUT, 0);
    enum class EPath { Run, SurveyGone, Dropped };
    // The order matters, because the survey is erased in the second pass and not added again. The
    // dropped pass therefore runs without the survey task as well.
    for (const EPath ePath : {EPath::Run, EPath::SurveyGone, EPath::Dropped}) {
        if (ePath == EPath::SurveyGone) CSurveyTask::Erase(kSurveyId, true);
        m_pState->StartThreads();
        Drain();
        if (ePath == EPath::Dropped) {
            // Queued behind the end of both threads: they never run.
            SurveyThread().Stop(false);
            // Stop(false) does not wait, so the posts below may meet a thread that is still ending
            // or one that is already gone.
            WriteThread().Stop(false);
        }
        for (const SPayloadCase& c : PayloadCases()) {
            SCOPED_TRACE(c.pszName);
            const std::pair<WPARAM, LPARAM> slots = c.make();
            FillPayload(c, slots);
            CSurveyWorkerThread& thread = ThreadOf(*m_pState, c.eThread);
            // A successful post passes the payload to the thread, and a failed one leaves it with
            // the poster. Freeing it in both cases would delete it twice, in neither it would
            // leak.
            if (!thread.PostRangeMessage(c.nMsg, slots.first, slots.second)) c.free(slots.first, slots.second);
        }
        // Stopped threads can no longer answer a Drain, so this pass waits for their end. In the
        // other passes Drain makes sure every payload was handled before the survey is erased or
        // the threads are stopped.
        if (ePath == EPath::Dropped)
            m_pState->StopThreads(true, true);
        else
            Drain();
    }
}

namespace {

// Records the calls in order, with a flag that tells sends from count-downs. Calls arrive on the
// write thread or from the test itself, hence the lock. The counter is not changed here, only
// noted.
class CRecordingCapiQuota : public ICapiQuotaRequests {
public:
    void SendCapiSurveyQuota(LONG nSurveyId, LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrCalls.push_back({true, nSurveyId, nAgentId, pCounter.get()});
    }
    void CountDownCapiQuotaRequest(LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A count-down names no survey, so 0 is recorded in its place.
        m_arrCalls.push_back({false, 0, nAgentId, pCounter.get()});
    }
    struct SCall {
        bool bSend;
        LONG nSurveyId;
        LONG nAgentId;
        // Kept for comparing identity only; it does not keep the counter alive.
        const void* pCounter;
    };
    // Returns a copy made under the lock, so the test can look through it while threads go on
    // recording.
    std::vector<SCall> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrCalls;
    }

private:
    std::mutex m_mutex;
    std::vector<SCall> m_arrCalls;
};

// Puts the stand-in into the server's services for the test's time.
template <class T>
class CScopedService {
public:
    // The exchange installs the new service and fetches the old one in a single step. Declare this
    // object after the service it installs: it is then destroyed first, and the slot never points
    // to a dead service.
    CScopedService(std::atomic<T*>& slot, T* pService) : m_slot(slot), m_pOld(slot.exchange(pService)) {}
    ~CScopedService() { m_slot.store(m_pOld); }

private:
    std::atomic<T*>& m_slot;
    T* m_pOld;
};

}  // namespace

// Two requests share one counter. The one for agent 7 must be sent although the survey was erased
// before the threads started. The one for agent 8 comes behind the stop and must be counted down
// instead, so that whoever waits on the counter is not left waiting.
TEST_F(SurveyThreadsTest, TheCapiQuotaRequestRunsWithoutTheSurveyTaskAndADroppedOneIsCountedDown)
{
    CRecordingCapiQuota quota;
    const CScopedService<ICapiQuotaRequests> service(ServerServices().pCapiQuota, &quota);
    const auto pCounter = std::make_shared<std::atomic<LONG>>(2);
    CSurveyTask::Erase(kSurveyId, true);
    m_pState->StartThreads();
    auto* pPayload = new CSurveyCapiQuotaPayload{kSurveyId, 7, pCounter};
    ASSERT_TRUE(m_pState->PostToSurveyWriteThread(WM_SURVEYWRITE_SEND_CAPI_QUOTA, reinterpret_cast<WPARAM>(pPayload), 0));
    // The first request must be finished before the stop, or it might be dropped as well.
    Drain();
    WriteThread().Stop(false);
    pPayload = new CSurveyCapiQuotaPayload{kSurveyId, 8, pCounter};
    // Depending on how far the thread has got, the post fails, or the message is queued and
    // dropped at its end. Both ways must lead to the same single count-down.
    if (!WriteThread().PostRangeMessage(WM_SURVEYWRITE_SEND_CAPI_QUOTA, reinterpret_cast<WPARAM>(pPayload), 0)) {
        // Ended before the post: the poster counts down itself.
        quota.CountDownCapiQuotaRequest(pPayload->nAgentId, pPayload->pCounter);
        delete pPayload;
    }
    // This waits for the write thread, so the recording is complete and no thread can reach the
    // local recorder after the test returns.
    m_pState->StopThreads(true, true);
    const auto calls = quota.Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_TRUE(calls[0].bSend);
    EXPECT_EQ(kSurveyId, calls[0].nSurveyId);
    EXPECT_EQ(7, calls[0].nAgentId);
    EXPECT_EQ(pCounter.get(), calls[0].pCounter);
    EXPECT_FALSE(calls[1].bSend);
    EXPECT_EQ(8, calls[1].nAgentId);
}

namespace {

// Keeps what each search answer said, in order of arrival. Answers come from whichever survey
// thread finishes last, so the list is locked.
class CRecordingApiSocket : public requesterpeers::CTestApiSocket {
public:
    CRecordingApiSocket() : requesterpeers::CTestApiSocket(m_lines) {}
    void SendFASINR(int nSourceId, LONG nRequestId, int nResult,
                    const std::map<LONG, std::shared_ptr<std::vector<CSurveyDataInterview>>>& mapResults) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the number of surveys in the result is noted, not the interviews themselves.
        m_arrAnswers.push_back({nSourceId, nRequestId, nResult, mapResults.size()});
    }
    struct SAnswer {
        int nSourceId;
        LONG nRequestId;
        int nResult;
        size_t nSurveys;
    };
    std::vector<SAnswer> Answers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrAnswers;
    }

private:
    std::vector<std::string> m_lines;
    std::mutex m_mutex;
    std::vector<SAnswer> m_arrAnswers;
};

// A directory with a single socket under identity 77, the same identity the test registers for its
// action source. Any other identity finds nothing.
class CApiSocketsOfTest : public IApiSocketDirectory {
public:
    explicit CApiSocketsOfTest(std::shared_ptr<IApiSocket> pSocket) : m_pSocket(std::move(pSocket)) {}
    std::shared_ptr<IApiSocket> FindApiSocket(LONGLONG nIdentity) override { return nIdentity == 77 ? m_pSocket : nullptr; }
    void AnnounceSurveyFeedback(const CSurveyFeedback&) override {}

private:
    std::shared_ptr<IApiSocket> m_pSocket;
};

}  // namespace

// All three messages point to one request whose nRemaining starts at 3. Each survey's thread
// counts it down, and the one that reaches 0 answers. The second pass shows that a survey that is
// gone must count down too, as otherwise the answer would never come.
TEST_F(SurveyThreadsTest, ASearchOverThreeSurveysIsAnsweredOnceByTheThreadOfTheLastCountDown)
{
    auto pSocket = std::make_shared<CRecordingApiSocket>();
    CApiSocketsOfTest sockets(pSocket);
    const CScopedService<IApiSocketDirectory> service(ServerServices().pApiSockets, &sockets);
    const int nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_API, 77, 0, 3, 1);
    // The states are held here, so survey 32 can still be posted to after its task has been
    // erased.
    const std::vector<std::shared_ptr<CSurveyTaskState>> arrSurveys = {m_pState, AddSurvey(32), AddSurvey(33)};
    for (const bool bOneGone : {false, true}) {
        SCOPED_TRACE(bOneGone ? "one survey gone" : "all three there");
        if (bOneGone) CSurveyTask::Erase(32, true);
        // The test neither deletes the request nor touches it after the posts, because the threads
        // work on it from then on.
        auto* pRequest = new CSurveyApiSearchRequest;
        pRequest->nRemaining = 3;
        pRequest->strText = u"5551";
        // A different id for each pass, so an answer left from the first cannot pass for one of
        // the second.
        const LONG nRequestId = bOneGone ? 12 : 11;
        for (const auto& pState : arrSurveys) {
            ASSERT_NE(nullptr, pState);
            auto* pPayload = new CSurveyApiSearchPayload{nSource, nRequestId, pRequest};
            ASSERT_TRUE(pState->PostToSurveyThread(WM_SURVEY_FIND_INTERVIEWS_FOR_API, reinterpret_cast<WPARAM>(pPayload), 0));
        }
        // The last count-down may happen on any of the three threads, so all of them have to be
        // through before the answers are read.
        for (const auto& pState : arrSurveys)
            ASSERT_TRUE(pState->GetSurveyThread()->SendRangeMessage(kUnusedSurveyMessage, 0, 0));
        const auto answers = pSocket->Answers();
        // Answers add up over the passes: one after the first and two after the second means
        // exactly one for each search.
        ASSERT_EQ(bOneGone ? 2u : 1u, answers.size());
        EXPECT_EQ(nSource, answers.back().nSourceId);
        EXPECT_EQ(nRequestId, answers.back().nRequestId);
        EXPECT_EQ(0, answers.back().nResult);
    }
    RemoveSupervisorActionSource(nSource);
}

namespace {

// Counts the refreshes the agents ask of the main thread, by agent, with their refill flag.
class CCountingOutbound : public IAgentOutboundServices {
public:
    // The object registers itself for all agents and withdraws in its destructor. The survey's
    // threads therefore have to be stopped before it goes out of scope.
    CCountingOutbound() { serveragent::SetOutboundServices(this); }
    ~CCountingOutbound() override { serveragent::SetOutboundServices(nullptr); }
    // Answering no makes the callers go through PostToMainThread, where the requests can be
    // recorded.
    bool IsMainThread() override { return false; }
    bool PostToMainThread(UINT, WPARAM, LPARAM lParam) override
    {
        // The request arrives as a raw pointer that the receiver must free, so it is taken over at
        // once.
        const std::unique_ptr<CAgentQuotaCategoriesRequest> pRequest(reinterpret_cast<CAgentQuotaCategoriesRequest*>(lParam));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrRefreshes.push_back({static_cast<LONG>(pRequest->nAgentId), pRequest->nRefill != 0});
        return true;
    }
    // The remaining methods give fixed answers and record nothing.
    bool IsTaskLoaded(LONG) override { return true; }
    bool IsTaskImporting(LONG) override { return false; }
    bool SetTaskReady(LONG, UINT, LPARAM) override { return false; }
    void GetSurveySkillCategories(LONG, const CAgent&, CContactCategoryArray&) override {}
    bool IsSurveyTargetReached(LONG) override { return false; }
    CString GetSurveyQuotaStatus(LONG, const CAgent&) override { return CString(); }
    void GetOutboundGroupReasonsNoCall(LONG, const CAgent&, CList<CReasonNoCall>&) override {}
    std::vector<std::pair<LONG, bool>> Refreshes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrRefreshes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<LONG, bool>> m_arrRefreshes;
};

}  // namespace

// Follows one skill update from the survey through its groups to the agents logged on there. The
// order and the repetition are checked too: an agent in two of the survey's groups is refreshed
// once for each.
TEST_F(SurveyThreadsTest, TheSkillUpdateRefreshesEveryAgentOfTheSurveysGroupsOncePerGroup)
{
    // Installed before the groups are added, because the logged-on agents are entered in them
    // below.
    outboundgroup::InstallStateFactory();
    CCountingOutbound outbound;
    // Groups 1 and 2 dial for the survey, group 3 for another task; agent 7 works in groups 1 and 2.
    const std::pair<LONG, LONG> groups[] = {{1, kSurveyId}, {2, kSurveyId}, {3, 99}};
    for (const auto& [nGroupId, nTaskId] : groups) {
        auto pGroup = std::make_shared<COutboundGroup>(nGroupId);
        pGroup->SetName(CString(u"Group ") + CString::FromUtf8(std::to_string(nGroupId).c_str()));
        pGroup->SetTaskId(nTaskId);
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    for (const LONG nAgentId : {7L, 8L, 9L}) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nAgentId);
        pAgent->SetName(CString(u"agent") + CString::FromUtf8(std::to_string(nAgentId).c_str()));
        // All three agents name group 1 here, yet agent 9 is logged on to group 3 only and must
        // not be refreshed. What counts is the list of logged-on agents.
        pAgent->SetOutboundGroupId(1);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    // Pairs of group and agent: group 1 has 7 and 8, group 2 has 7, and group 3 has 9.
    const std::pair<LONG, LONG> loggedOn[] = {{1, 7}, {1, 8}, {2, 7}, {3, 9}};
    for (const auto& [nGroupId, nAgentId] : loggedOn)
        outboundgroup::AddLoggedOnAgent(*COutboundGroup::GetObject(nGroupId, false), nAgentId);

    ASSERT_TRUE(m_pState->PostToSurveyThread(WM_SURVEY_UPDATE_AGENT_SKILLS, kSurveyId, 1));
    Drain();
    // Group 1 yields 7 and 8, then group 2 yields 7 again. The true stands for the second
    // parameter of the message, 1, which asks for a refill.
    const std::vector<std::pair<LONG, bool>> expected = {{7, true}, {8, true}, {7, true}};
    EXPECT_EQ(expected, outbound.Refreshes()) << "group by group, agent 7 twice";

    // Flag 0 clears without refilling; a survey no group dials for refreshes nobody.
    ASSERT_TRUE(m_pState->PostToSurveyThread(WM_SURVEY_UPDATE_AGENT_SKILLS, kSurveyId, 0));
    // The survey id comes from the message, not from the thread that handles it, so 98 can be sent
    // through survey 31.
    ASSERT_TRUE(m_pState->PostToSurveyThread(WM_SURVEY_UPDATE_AGENT_SKILLS, 98, 1));
    Drain();
    const auto refreshes = outbound.Refreshes();
    // Three refreshes from the first message and three from the one with flag 0 make six; survey
    // 98 adds none.
    ASSERT_EQ(6u, refreshes.size());
    for (size_t i = 3; i < 6; ++i) EXPECT_FALSE(refreshes[i].second);
    // The threads must be gone before the agents and groups are erased and before the local
    // outbound object is destroyed at the end of the test.
    m_pState->StopThreads(true, true);
    CAgent::EraseAll();
    COutboundGroup::EraseAll();
}

}  // namespace surveythreadstest
