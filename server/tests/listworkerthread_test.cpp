// A list's worker thread over a real list database: what starts it and what its start-up message carries,
// its idle behaviour on the test clock (connections closed, the thread ended and started again, a web
// survey's list kept), its timers, the waits for a running worker, and the end of a released state while
// its worker is busy. The worker and the request thread are the server's own, made by a factory that also
// notes what they handle.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "model/lists/contactlist.h"
#include "model/lists/listcallresult.h"
#include "model/lists/listmessages.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "platform/timeutil.h"
#include "server/lists/listcallme.h"
#include "server/lists/listcontactactions.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/logcapture.h"

namespace listworkerthreadtest {
using namespace std::chrono_literals;

struct SHandled {
    bool bRequest;
    UINT nMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// What the threads handled, and the gate that holds a worker in a handler.
class CRecorder {
public:
    // WM_LIST_START with this wParam waits at the gate.
    static constexpr WPARAM BLOCK = 77;

    void Add(const SHandled& handled)
    {
        {
            std::lock_guard lock(m_mtx);
            m_arrHandled.push_back(handled);
        }
        m_cv.notify_all();
    }
    std::vector<SHandled> Handled(bool bRequest)
    {
        std::lock_guard lock(m_mtx);
        std::vector<SHandled> arr;
        for (const SHandled& h : m_arrHandled)
            if (h.bRequest == bRequest) arr.push_back(h);
        return arr;
    }
    size_t Count(bool bRequest, UINT nMsg)
    {
        size_t n = 0;
        for (const SHandled& h : Handled(bRequest)) n += h.nMsg == nMsg ? 1 : 0;
        return n;
    }
    // Up to 20 s of real time.
    bool WaitCount(bool bRequest, UINT nMsg, size_t nCount)
    {
        std::unique_lock lock(m_mtx);
        return m_cv.wait_for(lock, 20s, [&] {
            size_t n = 0;
            for (const SHandled& h : m_arrHandled) n += h.bRequest == bRequest && h.nMsg == nMsg ? 1 : 0;
            return n >= nCount;
        });
    }
    void NoteIdle(bool bConnectionOpen)
    {
        std::lock_guard lock(m_mtx);
        m_bLastIdleOpen = bConnectionOpen;
    }
    bool LastIdleConnectionOpen()
    {
        std::lock_guard lock(m_mtx);
        return m_bLastIdleOpen;
    }
    void SetWorkerThreadId(DWORD dw) { m_dwWorker.store(dw); }
    DWORD GetWorkerThreadId() const { return m_dwWorker.load(); }

    std::set<UINT> m_setSwallowed;  // set before the threads run
    CSyncHandle m_hGate = CreateEvent(TRUE, TRUE);
    std::atomic<bool> m_bInGate{false};

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<SHandled> m_arrHandled;
    bool m_bLastIdleOpen = false;
    std::atomic<DWORD> m_dwWorker{0};
};

CRecorder* g_pRecorder = nullptr;

class CNotingListThread : public CContactListThread {
public:
    using CContactListThread::CContactListThread;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        g_pRecorder->SetWorkerThreadId(GetCurrentThreadId());
        g_pRecorder->Add({false, nMsg, wParam, lParam});
        if (nMsg == listmessages::WM_LIST_START && wParam == CRecorder::BLOCK) {
            g_pRecorder->m_bInGate.store(true);
            WaitForSingleObject(g_pRecorder->m_hGate, INFINITE);
            g_pRecorder->m_bInGate.store(false);
        }
        if (g_pRecorder->m_setSwallowed.count(nMsg)) return TRUE;
        return CContactListThread::OnThreadMessage(nMsg, wParam, lParam);
    }
    BOOL OnIdle(LONG lCount) override
    {
        const BOOL bMore = CContactListThread::OnIdle(lCount);
        g_pRecorder->NoteIdle(m_db.GetListConnection().IsOpen());
        return bMore;
    }
};

class CNotingRequestThread : public CContactListRequestThread {
public:
    using CContactListRequestThread::CContactListRequestThread;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        g_pRecorder->Add({true, nMsg, wParam, lParam});
        return CContactListRequestThread::OnThreadMessage(nMsg, wParam, lParam);
    }
};

CContactListState::CThreadPtr MakeNotingThread(LONG nListId, bool bRequestThread)
{
    if (bRequestThread) return std::make_unique<CNotingRequestThread>(nListId);
    return std::make_unique<CNotingListThread>(nListId);
}

class ListWorkerThreadTest : public CListDbTest {
protected:
    void SetUp() override
    {
        g_pRecorder = &m_recorder;
        CContactListState::SetThreadFactory(&MakeNotingThread);
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        AddSurveyForRunningLists();
        // No periodic recount unless a test asks for one: its messages would mix with what a test looks for.
        Setting(GS_LISTS_UPDATE_STATUS_DELAY, 0);
    }
    void TearDown() override
    {
        SetEvent(m_recorder.m_hGate);
        m_clock.reset();
        if (m_pList) m_pList->StopThreads(true);
        CContactListState::DeleteEndedThreads(20000);
        CContactListState::SetThreadFactory(nullptr);
        CGeneralSetting::EraseAll();
        CListDbTest::TearDown();
        g_pRecorder = nullptr;
    }

    static void Setting(LONG nId, LONG nValue)
    {
        auto pSetting = std::make_shared<CGeneralSetting>(nId);
        pSetting->SetLongValue(nValue);
        const auto pOld = CGeneralSetting::GetObject(nId);
        ASSERT_TRUE(pOld ? CGeneralSetting::Replace(pOld, pSetting) : CGeneralSetting::Add(pSetting, true));
    }
    // The worker started and its start-up done, on the system clock; then the test clock from here on.
    void StartWorker()
    {
        ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
        ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
        m_clock.emplace();
        ASSERT_TRUE(WaitIdle());
    }
    bool WaitIdle() { return m_clock && m_clock->WaitUntilThreadWaits(m_recorder.GetWorkerThreadId()); }
    // Until the worker has ended (up to 20 s of real time).
    bool WaitEnded()
    {
        for (int i = 0; i < 2000 && m_pList->IsListThreadRunning(); ++i) std::this_thread::sleep_for(10ms);
        return !m_pList->IsListThreadRunning();
    }
    // The worker started and held in a handler until the gate opens.
    void BlockWorker()
    {
        ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
        ResetEvent(m_recorder.m_hGate);
        ASSERT_TRUE(m_pList->PostToListThread(listmessages::WM_LIST_START, CRecorder::BLOCK, 0));
        for (int i = 0; i < 2000 && !m_recorder.m_bInGate.load(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(m_recorder.m_bInGate.load());
    }
    // The worker has stayed idle through an advance.
    void AdvanceIdle(DWORD dwMs)
    {
        m_clock->Advance(dwMs);
        ASSERT_TRUE(WaitIdle());
    }

    CRecorder m_recorder;
    std::optional<CTestClock> m_clock;
};

TEST_P(ListWorkerThreadTest, APostToAStoppedWorkerStartsItAndItsStartUpRunsFirst)
{
    ASSERT_FALSE(m_pList->IsListThreadRunning());
    ASSERT_TRUE(m_pList->PostToListThread(listmessages::WM_LIST_START, 5, 6));
    ASSERT_TRUE(m_recorder.WaitCount(false, listmessages::WM_LIST_START, 1));
    const std::vector<SHandled> arr = m_recorder.Handled(false);
    ASSERT_GE(arr.size(), 2u);
    EXPECT_EQ(arr[0].nMsg, listmessages::WM_LIST_INITIALIZE);
    EXPECT_EQ(arr[0].wParam, 0u);
    EXPECT_EQ(arr[0].lParam, 0);
    EXPECT_TRUE(m_pList->EnsureListThreadStarted(true));
    EXPECT_EQ(CContactListState::TABLES_VERIFIED, m_pList->GetTableVerificationStatus());
}

// The start-up message carries the mask 1, 2, 4, 8 and the filtered flag alike whether the worker ran or
// was started by the call.
TEST_P(ListWorkerThreadTest, StartingTheThreadsPostsTheStartUpMaskOfTheFlags)
{
    struct SCase {
        bool b[5];
        WPARAM nMask;
        LPARAM nFiltered;
    };
    const SCase cases[] = {{{false, false, true, true, false}, 12, 0},
                           {{true, true, false, false, true}, 3, 1},
                           {{true, false, true, false, false}, 5, 0},
                           {{false, false, false, false, true}, 0, 1}};
    for (const bool bRunning : {true, false}) {
        for (const SCase& c : cases) {
            if (bRunning)
                ASSERT_TRUE(m_pList->EnsureListThreadStarted(false));
            else
                m_pList->StopThreads(true);
            const size_t nBefore = m_recorder.Count(false, listmessages::WM_LIST_INITIALIZE);
            ASSERT_TRUE(m_pList->ReinitializeThreads(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4]));
            ASSERT_TRUE(m_recorder.WaitCount(false, listmessages::WM_LIST_INITIALIZE, nBefore + 1)) << c.nMask;
            const std::vector<SHandled> arr = m_recorder.Handled(false);
            const SHandled* pLast = nullptr;
            for (const SHandled& h : arr)
                if (h.nMsg == listmessages::WM_LIST_INITIALIZE) pLast = &h;
            EXPECT_EQ(pLast->wParam, c.nMask) << bRunning;
            EXPECT_EQ(pLast->lParam, c.nFiltered) << bRunning;
            // Handled: the next message waits behind it.
            ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
        }
    }
}

TEST_P(ListWorkerThreadTest, StartingTheThreadsWithoutFlagsLeavesAStoppedWorkerStoppedAndRestartsTheRequestThread)
{
    // The tables verified once, so that the request thread's start-up does not start the worker.
    ASSERT_TRUE(m_pList->EnsureListThreadStarted(true));
    m_pList->StopThreads(true);
    ASSERT_TRUE(m_pList->EnsureRequestThreadStarted(true, 60));
    ASSERT_FALSE(m_pList->IsListThreadRunning());
    const size_t nRequestStarts = m_recorder.Count(true, CContactListState::WM_LISTREQUEST_INIT);
    m_pList->GetListState()->StartThreads(false, false, false, false, false);
    ASSERT_TRUE(m_recorder.WaitCount(true, CContactListState::WM_LISTREQUEST_INIT, nRequestStarts + 1));
    EXPECT_FALSE(m_pList->IsListThreadRunning());
    EXPECT_EQ(m_recorder.Count(false, listmessages::WM_LIST_INITIALIZE), 1u);
}

// The idle-exit period of setting 25 counts from the last message; 0 keeps the thread. Checked at several
// phases of the clock: the advance before the worker goes idle moves the timer's start.
TEST_P(ListWorkerThreadTest, AnIdleWorkerEndsAfterTheIdleExitPeriodAndALaterPostStartsItKeepingItsStartUpDone)
{
    Setting(GS_LISTS_LIST_THREAD_TIME_OUT, 1000);
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    for (const DWORD dwPhase : {0u, 250u, 999u}) {
        m_clock->Advance(dwPhase);
        ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
        ASSERT_TRUE(WaitIdle());
        AdvanceIdle(999);
        EXPECT_TRUE(m_pList->IsListThreadRunning()) << dwPhase;
        m_clock->Advance(1);
        EXPECT_TRUE(WaitEnded()) << dwPhase;
        // The start-up was done once: a waiting caller does not wait for the next one.
        EXPECT_TRUE(m_pList->EnsureListThreadStarted(true));
        EXPECT_FALSE(m_pList->IsListThreadRunning());
        const size_t nStarts = m_recorder.Count(false, listmessages::WM_LIST_INITIALIZE);
        ASSERT_TRUE(m_pList->PostToListThread(listmessages::WM_LIST_START, 0, 0));
        ASSERT_TRUE(m_recorder.WaitCount(false, listmessages::WM_LIST_INITIALIZE, nStarts + 1)) << dwPhase;
    }
}

TEST_P(ListWorkerThreadTest, WithoutAnIdleExitPeriodTheWorkerKeepsRunning)
{
    Setting(GS_LISTS_LIST_THREAD_TIME_OUT, 0);
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    AdvanceIdle(10 * 3600 * 1000);
    EXPECT_TRUE(m_pList->IsListThreadRunning());
}

TEST_P(ListWorkerThreadTest, TheListOfAWebSurveyKeepsItsThread)
{
    Setting(GS_LISTS_LIST_THREAD_TIME_OUT, 1000);
    ASSERT_TRUE(CSurveyTask::GetObject(12)->SetWebSurvey(true));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    AdvanceIdle(60000);
    EXPECT_TRUE(m_pList->IsListThreadRunning());
}

TEST_P(ListWorkerThreadTest, TheConnectionsOfAWorkerIdleFor15SecondsAreClosed)
{
    Setting(GS_LISTS_LIST_THREAD_TIME_OUT, 0);
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    for (const DWORD dwPhase : {0u, 7000u}) {
        m_clock->Advance(dwPhase);
        ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_UPDATE_TIME_ZONES, 0, 0, 60));
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(m_recorder.LastIdleConnectionOpen()) << dwPhase;
        AdvanceIdle(14999);
        EXPECT_TRUE(m_recorder.LastIdleConnectionOpen()) << dwPhase;
        AdvanceIdle(1);
        EXPECT_FALSE(m_recorder.LastIdleConnectionOpen()) << dwPhase;
        EXPECT_TRUE(m_pList->IsListThreadRunning());
    }
}

// Every message of the band, the last id too, counts as work: the idle-exit period starts again after it.
TEST_P(ListWorkerThreadTest, AMessageOfTheBandStopsTheIdleTimers)
{
    m_recorder.m_setSwallowed = {listmessages::WM_LIST_TELEPHONY_TO_WEB};
    Setting(GS_LISTS_LIST_THREAD_TIME_OUT, 1000);
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    AdvanceIdle(600);
    // Each message comes 600 ms after the last: without it the thread would end 400 ms later.
    for (const UINT nMsg : {listmessages::WM_LIST_START, listmessages::WM_LIST_TELEPHONY_TO_WEB}) {
        ASSERT_EQ(0u, m_pList->SendToListThread(nMsg, 0, 0, 60)) << nMsg;
        ASSERT_TRUE(WaitIdle());
        AdvanceIdle(600);
        EXPECT_TRUE(m_pList->IsListThreadRunning()) << nMsg;
    }
    m_clock->Advance(400);
    EXPECT_TRUE(WaitEnded());
}

TEST_P(ListWorkerThreadTest, AnUnknownTimerIsLoggedAndStopped)
{
    CMemoryAppLog log(1);
    Setting(GS_LISTS_LIST_THREAD_TIME_OUT, 0);
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    const size_t nBefore = m_recorder.Handled(false).size();
    ASSERT_TRUE(m_pList->PostToListThread(WM_TIMER, 4242, 0));
    ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    size_t nLines = 0;
    for (const auto& line : log.Lines())
        if (line.second.Find(u"Unknown timer 4242 triggered - timer will be stopped") >= 0) {
            ++nLines;
            EXPECT_EQ(line.first, LOG_LEVEL_DEBUG1);
        }
    EXPECT_EQ(nLines, 1u);
    EXPECT_EQ(m_recorder.Handled(false).size(), nBefore + 2) << "the timer and the start message, nothing else";
}

// 501 at 0 arms no periodic recount even while the list dials; a period has the recount posted at its end.
TEST_P(ListWorkerThreadTest, TheAvailableCountsTimerFollowsItsSetting)
{
    Setting(GS_LISTS_LIST_THREAD_TIME_OUT, 0);
    m_pList->SetTelephonyState(CContactListSharedState::TELEPHONY_RUNNING);
    for (const LONG nPeriod : {0L, 2000L}) {
        Setting(GS_LISTS_UPDATE_STATUS_DELAY, nPeriod);
        if (!m_clock) ASSERT_NO_FATAL_FAILURE(StartWorker());
        ASSERT_TRUE(m_pList->GetListState()->ReloadTimerSettings());
        ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
        ASSERT_TRUE(WaitIdle());
        const size_t nBefore = m_recorder.Count(false, listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS);
        AdvanceIdle(1999);
        EXPECT_EQ(m_recorder.Count(false, listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS), nBefore) << nPeriod;
        m_clock->Advance(1);
        if (nPeriod) {
            EXPECT_TRUE(m_recorder.WaitCount(false, listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS, nBefore + 1));
        } else {
            AdvanceIdle(3600 * 1000);
            EXPECT_EQ(m_recorder.Count(false, listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS), nBefore);
        }
    }
}

TEST_P(ListWorkerThreadTest, WaitingForTheWorkerEndsWithItsStartUpOrAfterAnHour)
{
    // A start-up that never completes.
    m_recorder.m_setSwallowed = {listmessages::WM_LIST_INITIALIZE};
    ASSERT_TRUE(m_pList->PostToListThread(listmessages::WM_LIST_START, 0, 0));
    CTestClock clock;
    {
        CTestClock::CAutoAdvance advance(clock, GetCurrentThreadId());
        const ULONGLONG nStart = GetTickCount64();
        EXPECT_FALSE(m_pList->EnsureListThreadStarted(true));
        const ULONGLONG nWaited = GetTickCount64() - nStart;
        EXPECT_GE(nWaited, 3600000u);
        EXPECT_LT(nWaited, 3600000u + 1000u);
    }
    m_pList->StopThreads(true);
    m_recorder.m_setSwallowed.clear();
    ASSERT_EQ(0u, m_pList->SendToListThread(listmessages::WM_LIST_START, 0, 0, 60));
    // Once initialised the answer comes at once, without a message.
    const size_t nHandled = m_recorder.Handled(false).size();
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_TRUE(m_pList->EnsureListThreadStarted(true));
    EXPECT_EQ(GetTickCount64(), nStart);
    EXPECT_EQ(m_recorder.Handled(false).size(), nHandled);
}

// A released state does not wait for a busy worker; the worker ends on its own and is deleted later.
TEST_P(ListWorkerThreadTest, ReleasingTheStateOfABusyWorkerDoesNotWaitForIt)
{
    ASSERT_NO_FATAL_FAILURE(BlockWorker());
    m_pList.reset();
    CContactList::EraseAll();  // the last version of list 7 goes, and its state with it
    EXPECT_TRUE(m_recorder.m_bInGate.load()) << "the release waited for the handler";
    SetEvent(m_recorder.m_hGate);
    CContactListState::DeleteEndedThreads(20000);
    EXPECT_FALSE(m_recorder.m_bInGate.load());
}

// What a message carries is freed when the worker ends before handling it (the leak check sees the rest).
TEST_P(ListWorkerThreadTest, APayloadQueuedBehindTheStopIsFreed)
{
    ASSERT_NO_FATAL_FAILURE(BlockWorker());
    ASSERT_TRUE(m_pList->StopThreads(false));
    auto Cell = [] { return reinterpret_cast<WPARAM>(new CContactCell(new CContact())); };
    // The sender's share is not taken here: only the thread's is left.
    auto OneOwner = [](listoperations::SCountMailedRequest* p) {
        p->nOwners.store(1);
        return p;
    };
    struct SCase {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };
    const SCase cases[] = {
        {listmessages::WM_LIST_UPDATE_CONTACT, Cell(), 0},
        {listmessages::WM_LIST_EXPORT_CONTACT, Cell(), 0},
        {listmessages::WM_LIST_UPDATE_DYNAMIC_FIELDS, Cell(), 0},
        {listmessages::WM_LIST_SET_CONTACT_IN_CALL, Cell(), 1},
        {listmessages::WM_LIST_RUN_CONTACT_EVENT, Cell(), 0},
        {listmessages::WM_LIST_RUN_CALL_EVENT, Cell(), reinterpret_cast<LPARAM>(new COleDateTime())},
        {listmessages::WM_LIST_WRITE_CALL, reinterpret_cast<WPARAM>(new CListWriteCallRecord()), 0},
        {listmessages::WM_LIST_INTERVIEW_RESULT, 3, reinterpret_cast<LPARAM>(new CListInterviewResultRecord())},
        {listmessages::WM_LIST_RUN_EVENT, reinterpret_cast<WPARAM>(new CContactList::ListEventRecord()), 0},
        {listmessages::WM_LIST_INSERT_CONTACT, reinterpret_cast<WPARAM>(new CCallMeRequest()), 0},
        {listmessages::WM_LIST_SET_CATEGORY_TIME_AVAILABLE, reinterpret_cast<WPARAM>(new CategoryTimeUpdate()), 0},
        {listmessages::WM_LIST_QUOTA_CATEGORY_REACHED, reinterpret_cast<WPARAM>(new CContactCategory()), 1},
        {listmessages::WM_LIST_EXPORT, reinterpret_cast<WPARAM>(new listoperations::SExportRequest()), 0},
        {listmessages::WM_LIST_WEB_TO_TELEPHONY, reinterpret_cast<WPARAM>(new listoperations::SWebToTelephony()),
         reinterpret_cast<LPARAM>(new listoperations::SJobRequest())},
        {listmessages::WM_LIST_TELEPHONY_TO_WEB, reinterpret_cast<WPARAM>(new listoperations::STelephonyToWeb()),
         reinterpret_cast<LPARAM>(new listoperations::SJobRequest())},
        {listmessages::WM_LIST_UPDATE_DATA, reinterpret_cast<WPARAM>(new listoperations::SExternalUpdate()), 0},
        {listmessages::WM_LIST_MAIL_SENT, reinterpret_cast<WPARAM>(new listoperations::SMailResult()), 0},
        {listmessages::WM_LIST_MAIL_BOUNCED, reinterpret_cast<WPARAM>(new listoperations::SMailBounce()), 0},
        {listmessages::WM_LIST_ADD_UNSUBSCRIBE_CONTACT, reinterpret_cast<WPARAM>(new listoperations::SUnsubscribedContact()), 0},
        {listmessages::WM_LIST_COUNT_CONTACTS_MAILED, reinterpret_cast<WPARAM>(OneOwner(new listoperations::SCountMailedRequest())), 0},
        {listmessages::WM_LIST_FIND_CONTACTS, reinterpret_cast<WPARAM>(new FindContactRequest()),
         reinterpret_cast<LPARAM>(new std::vector<LONG>{7})},
        {listmessages::WM_LIST_SET_CALL_NOW, reinterpret_cast<WPARAM>(new listcontactactions::SRequestSource()),
         reinterpret_cast<LPARAM>(new listcontactactions::SCallNow())},
        {listmessages::WM_LIST_SET_PRIORITY, reinterpret_cast<WPARAM>(new listcontactactions::SRequestSource()),
         reinterpret_cast<LPARAM>(new listcontactactions::SSetPriority())},
        {listmessages::WM_LIST_SET_TIME_ZONE, reinterpret_cast<WPARAM>(new listcontactactions::SRequestSource()),
         reinterpret_cast<LPARAM>(new listcontactactions::SSetTimeZone())},
        {listmessages::WM_LIST_SET_CONTACTS_FIELD, reinterpret_cast<WPARAM>(new listcontactactions::SRequestSource()),
         reinterpret_cast<LPARAM>(new listcontactactions::SSetField())},
        {listmessages::WM_LIST_CHANGE_CONTACTS_MODE, reinterpret_cast<WPARAM>(new std::vector<LONG>{1}),
         reinterpret_cast<LPARAM>(new listcontactactions::SChangeMode())},
        {listmessages::WM_LIST_RECOVER_CONTACTS, reinterpret_cast<WPARAM>(new std::vector<LONG>{1}), 0},
        {listmessages::WM_LIST_RESET_CONTACTS_INTERVIEW, reinterpret_cast<WPARAM>(new std::vector<LONG>{1}), 0},
        {listmessages::WM_LIST_SET_APPOINTMENT_AGENT, reinterpret_cast<WPARAM>(new std::vector<LONG>{1}), 5},
        {listmessages::WM_LIST_CHECK_DNC, reinterpret_cast<WPARAM>(new std::vector<LONG>{1}), 0},
    };
    // Queued behind the stop: the thread drops them as it ends.
    for (const SCase& c : cases) EXPECT_TRUE(m_pList->PostToListThread(c.nMsg, c.wParam, c.lParam)) << c.nMsg;
    SetEvent(m_recorder.m_hGate);
    EXPECT_TRUE(WaitEnded());
    for (const SCase& c : cases) EXPECT_EQ(m_recorder.Count(false, c.nMsg), 0u) << c.nMsg;
}

QEL_INSTANTIATE_BACKENDS(ListWorkerThreadTest);

}  // namespace listworkerthreadtest
