#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "infra/threads/monitoringapi.h"
#include "infra/threads/winthreadex.h"
#include "platform/comerror.h"
#include "platform/file.h"
#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "platform/trace.h"
#include "platform/winapp.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace winthreadex_test {
using namespace std::chrono_literals;

constexpr UINT WM_TEST_RECORD = 1025;  // first id of the band
constexpr UINT WM_TEST_BLOCK = 1026;   // waits until the gate opens
constexpr UINT WM_TEST_THROW = 1027;   // wParam picks what is thrown
constexpr UINT WM_TEST_WAIT_STOP = 1028;  // waits in steps until a stop is requested
constexpr UINT WM_TEST_LAST = 1030;    // last id of the band: recorded too
constexpr UINT WM_TEST_OUTSIDE = 1031;

struct CReceived {
    UINT nMsg;
    WPARAM wParam;
    LPARAM lParam;
};

class CTestWorker : public CWinThreadEx {
public:
    explicit CTestWorker(UINT nInitialMsg = 0, UINT nQueueCapacity = DEFAULT_MESSAGE_QUEUE_CAPACITY)
        : CWinThreadEx(WM_TEST_RECORD, WM_TEST_LAST, nInitialMsg)
    {
        m_bAutoDelete = FALSE;
        m_nQueueCapacity = nQueueCapacity;
    }
    ~CTestWorker() override
    {
        OpenGate();
        Stop(true);
    }

    std::vector<CReceived> Received()
    {
        std::lock_guard lock(m_mtx);
        return m_arrReceived;
    }
    size_t CountReceived(UINT nMsg)
    {
        std::lock_guard lock(m_mtx);
        return CountLocked(nMsg);
    }
    // Until the handler has run nCount messages with that id (up to 10 s of real time).
    bool WaitReceived(UINT nMsg, size_t nCount)
    {
        std::unique_lock lock(m_mtx);
        return m_cv.wait_for(lock, 10s, [&] { return CountLocked(nMsg) >= nCount; });
    }
    std::vector<CReceived> Dropped()
    {
        std::lock_guard lock(m_mtx);
        return m_arrDropped;
    }
    void CloseGate() { ResetEvent(m_hGate); }
    void OpenGate() { SetEvent(m_hGate); }
    // Until a handler waits at the closed gate.
    bool WaitBlocked()
    {
        std::unique_lock lock(m_mtx);
        return m_cv.wait_for(lock, 10s, [&] { return m_bBlocked; });
    }
    DWORD GetWorkerThreadId() { return m_dwWorkerThreadId; }
    bool WasStopSeen() const { return m_bStopSeen; }

protected:
    void GetThreadName() override { m_strName = u"Test worker"; }

    BOOL InitInstance() override
    {
        m_dwWorkerThreadId = GetCurrentThreadId();
        return CWinThreadEx::InitInstance();
    }

    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        {
            std::lock_guard lock(m_mtx);
            m_arrReceived.push_back(CReceived{nMsg, wParam, lParam});
            m_bBlocked = nMsg == WM_TEST_BLOCK;
        }
        m_cv.notify_all();
        switch (nMsg) {
        case WM_TEST_BLOCK:
            WaitForSingleObject(m_hGate, INFINITE);
            {
                std::lock_guard lock(m_mtx);
                m_bBlocked = false;
            }
            break;
        case WM_TEST_THROW:
            Throw(static_cast<int>(wParam));
            break;
        case WM_TEST_WAIT_STOP:
            // Steps of a second until the stop, as a database that never answers is waited for.
            while (!WaitForStopRequest(1000)) {
            }
            m_bStopSeen = true;
            break;
        default:
            break;
        }
        return TRUE;
    }

    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard lock(m_mtx);
        m_arrDropped.push_back(CReceived{nMsg, wParam, lParam});
    }

private:
    size_t CountLocked(UINT nMsg) const
    {
        size_t n = 0;
        for (const auto& r : m_arrReceived)
            n += r.nMsg == nMsg ? 1 : 0;
        return n;
    }

    static void Throw(int nKind)
    {
        switch (nKind) {
        case 0:
            throw _com_error(E_FAIL, CString(u"Provider"), CString(u"Bad thing"));
        case 1:
            throw CDBExceptionBase(CString(u"no such table: t"));
        case 2:
            throw std::runtime_error("broken \xC3\xA9");
        case 3: {
            CTempDir dir;
            CFile file(dir.Path("missing.dat"), CFile::modeRead);  // throws: no such file
            break;
        }
        default:
            throw 42;
        }
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;  // a message was handled, or the gate closed on one
    std::vector<CReceived> m_arrReceived;
    std::vector<CReceived> m_arrDropped;
    CSyncHandle m_hGate = CreateEvent(TRUE, TRUE);
    bool m_bBlocked = false;
    std::atomic<DWORD> m_dwWorkerThreadId{0};
    std::atomic<bool> m_bStopSeen{false};
};

LONG ShortSlowTime() { return 100; }

std::mutex g_mtxTrace;
std::vector<CString> g_arrTrace;
void KeepTrace(const char16_t* pszText)
{
    std::lock_guard lock(g_mtxTrace);
    g_arrTrace.emplace_back(pszText);
}

class WinThreadEx : public ::testing::Test {
protected:
    void SetUp() override
    {
        CWinThreadExSettings::SetSlowProcessingWarningTimeReader(&ShortSlowTime);
        CWinThreadExSettings::Reload();
        m_pfnOldTrace = SetTraceHook(&KeepTrace);
        std::lock_guard lock(g_mtxTrace);
        g_arrTrace.clear();
    }
    void TearDown() override
    {
        SetTraceHook(m_pfnOldTrace);
        CWinThreadExSettings::SetSlowProcessingWarningTimeReader(nullptr);
        CWinThreadExSettings::Reload();
    }

    // Blocks the worker in a handler until the gate opens.
    static void Block(CTestWorker& worker)
    {
        worker.CloseGate();
        ASSERT_TRUE(worker.PostRangeMessage(WM_TEST_BLOCK, 0, 0));
        ASSERT_TRUE(worker.WaitBlocked());
    }

    // Worker threads time their messages and waits on this clock; Start's settling pause passes on it.
    CTestClock m_clock;
    CMemoryAppLog m_log{5};
    TraceHook m_pfnOldTrace = nullptr;
};

TEST_F(WinThreadEx, BandMessagesArriveUnwrappedAndOthersUnchanged)
{
    CTestWorker worker(WM_TEST_LAST);
    ASSERT_TRUE(worker.Start(true));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_TRUE(worker.Start(true));  // running: at once

    EXPECT_TRUE(worker.PostRangeMessage(WM_TEST_RECORD, 11, -12));
    EXPECT_TRUE(worker.PostRangeMessage(WM_TEST_LAST, 21, 22));
    EXPECT_TRUE(worker.PostRangeMessage(WM_TEST_OUTSIDE, 31, 32));
    EXPECT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 41, 42));

    auto arr = worker.Received();
    ASSERT_EQ(arr.size(), 5u);
    const CReceived expected[] = {
        {WM_TEST_LAST, 0, 0},  // the initial message, queued by the worker before Start returned
        {WM_TEST_RECORD, 11, -12},
        {WM_TEST_LAST, 21, 22},
        {WM_TEST_OUTSIDE, 31, 32},
        {WM_TEST_RECORD, 41, 42},
    };
    for (size_t i = 0; i < arr.size(); ++i) {
        EXPECT_EQ(arr[i].nMsg, expected[i].nMsg) << i;
        EXPECT_EQ(arr[i].wParam, expected[i].wParam) << i;
        EXPECT_EQ(arr[i].lParam, expected[i].lParam) << i;
    }

    worker.Wake();  // running with an initial message: posts it again
    ASSERT_TRUE(worker.WaitReceived(WM_TEST_LAST, 3));
    EXPECT_TRUE(worker.Stop(true));
    EXPECT_FALSE(worker.IsRunning());

    worker.Wake();  // not running: started again, with its initial message
    EXPECT_TRUE(worker.IsRunning());
    ASSERT_TRUE(worker.WaitReceived(WM_TEST_LAST, 4));
}

TEST_F(WinThreadEx, WaitedAndSlowMessagesAreLoggedPastTheSetting)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    ASSERT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 0, 0));
    EXPECT_EQ(m_log.CountContaining(u"ms passed since message"), 0u);
    EXPECT_EQ(m_log.CountContaining(u"Processing message"), 0u);

    // The blocked handler runs, and the messages behind it wait, for as long as the clock moves on.
    // Exactly the setting (100 ms) is not logged yet; one millisecond more is.
    for (DWORD dwMs : {300u, 100u, 101u}) {
        Block(worker);
        worker.PostRangeMessage(WM_TEST_RECORD, 1, 0);
        worker.PostRangeMessage(WM_TEST_OUTSIDE, 2, 0);  // not timed
        m_clock.Advance(dwMs);
        worker.OpenGate();
        ASSERT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 3, 0));
    }

    EXPECT_EQ(m_log.CountContaining(u"Thread 'Test worker': Processing message 1026 takes "), 2u);
    EXPECT_EQ(m_log.CountContaining(u"Thread 'Test worker': Processing message 1026 takes 300 ms"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"Thread 'Test worker': Processing message 1026 takes 101 ms"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"Thread 'Test worker': Processing message 1025"), 0u);
    EXPECT_EQ(m_log.CountContaining(u"ms passed since message 1025 was posted"), 2u);
    EXPECT_EQ(m_log.CountContaining(u"Thread 'Test worker': 300 ms passed since message 1025 was posted"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"Thread 'Test worker': 101 ms passed since message 1025 was posted"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"ms passed since message 1031"), 0u);
#ifndef NDEBUG
    {
        // The slow line also goes to the debugger's trace, ended by a line feed.
        std::lock_guard lock(g_mtxTrace);
        ASSERT_EQ(g_arrTrace.size(), 2u);
        EXPECT_EQ(g_arrTrace[0], CString(u"Thread 'Test worker': Processing message 1026 takes 300 ms\n"));
    }
#endif
    for (const auto& [nLevel, strLine] : m_log.Lines()) {
        if (strLine.Find(u"Processing message") >= 0) {
            EXPECT_EQ(nLevel, LOG_LEVEL_DEBUG1);
            EXPECT_TRUE(strLine.Find(u" ms") == strLine.GetLength() - 3) << strLine.ToUtf8();
        }
        if (strLine.Find(u"ms passed since") >= 0) {
            EXPECT_TRUE(strLine.Find(u" ms passed since") > 0) << strLine.ToUtf8();
            EXPECT_EQ(strLine.Find(u"Thread 'Test worker': "), 0) << strLine.ToUtf8();
        }
    }
}

TEST_F(WinThreadEx, DebugLinesNeedADebugLevel)
{
    m_log.SetDebugLevel(0);
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    Block(worker);
    worker.PostRangeMessage(WM_TEST_RECORD, 1, 0);
    m_clock.Advance(250);
    worker.OpenGate();
    ASSERT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 2, 0));
    EXPECT_EQ(m_log.CountContaining(u"ms passed since"), 0u);
    EXPECT_EQ(m_log.CountContaining(u"Processing message"), 0u);
}

TEST_F(WinThreadEx, HandlerExceptionsAreLoggedAndTheWorkerGoesOn)
{
    struct {
        int nKind;
        const char16_t* pszLine;
    } cases[] = {
        {0, u"Thread 'Test worker': Error when handling message 1027: Code 80004005 - [Provider] Bad thing"},
        {1, u"Thread 'Test worker': Error when handling message 1027: no such table: t"},
        {2, u"Thread 'Test worker': Error when handling message 1027:\r\n\tSource: std::runtime_error\r\n\tDetails: "
            u"broken \u00e9"},
        // A file exception names its cause and file.
        {3, u"Thread 'Test worker': Error when handling message 1027: File not found: "},
        {4, u"Thread 'Test worker': Error when handling message 1027"},
    };
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    for (const auto& c : cases) {
        size_t nBefore = m_log.Lines().size();
        // The sender is released after the exception was logged, with success.
        EXPECT_EQ(worker.SendRangeMessageTimeout(WM_TEST_THROW, static_cast<WPARAM>(c.nKind), 0, 5), 0u) << c.nKind;
        auto arrLines = m_log.Lines();
        ASSERT_EQ(arrLines.size(), nBefore + 1) << c.nKind;
        EXPECT_EQ(arrLines.back().first, LOG_LEVEL_ERROR);
        if (c.nKind == 3) {
            EXPECT_EQ(arrLines.back().second.Find(c.pszLine), 0) << arrLines.back().second.ToUtf8();
            EXPECT_EQ(arrLines.back().second.Right(12), CString(u"/missing.dat"));
        } else {
            EXPECT_EQ(arrLines.back().second, CString(c.pszLine));
        }
        EXPECT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 0, 0)) << c.nKind;
    }
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), 5u);
}

TEST_F(WinThreadEx, FullQueueSwitchesToTheBackupQueueAndLosesNothing)
{
    CTestWorker worker(0, 4);
    ASSERT_TRUE(worker.Start(true));
    Block(worker);

    constexpr int kPosters = 4;
    constexpr int kPerPoster = 150;
    std::atomic<int> nRefused{0};
    std::vector<std::thread> arrPosters;
    for (int p = 0; p < kPosters; ++p) {
        arrPosters.emplace_back([&, p] {
            for (int i = 0; i < kPerPoster; ++i) {
                if (!worker.PostRangeMessage(WM_TEST_RECORD, static_cast<WPARAM>(p), i))
                    ++nRefused;
            }
        });
    }
    for (auto& t : arrPosters)
        t.join();
    EXPECT_EQ(nRefused, 0);
    EXPECT_EQ(m_log.CountContaining(u"Message queue full for thread 'Test worker'. Using backup queue."), 1u);
    EXPECT_EQ(m_log.CountContaining(u"Backup queue cleared"), 0u);

    worker.OpenGate();
    ASSERT_TRUE(worker.WaitReceived(WM_TEST_RECORD, kPosters * kPerPoster));
    // The worker goes to sleep only once its idle time has emptied the backup queue.
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(worker.GetWorkerThreadId()));
    EXPECT_EQ(m_log.CountContaining(u"Backup queue cleared for thread 'Test worker'."), 1u);

    // Each poster's messages in its order, none twice.
    std::vector<LPARAM> arrNext(kPosters, 0);
    for (const auto& r : worker.Received()) {
        if (r.nMsg != WM_TEST_RECORD)
            continue;
        EXPECT_EQ(r.lParam, arrNext[r.wParam]) << "poster " << r.wParam;
        arrNext[r.wParam] = r.lParam + 1;
    }

    // After the overflow the queue is used directly again; a second overflow is reported again.
    EXPECT_TRUE(worker.SendRangeMessage(WM_TEST_LAST, 0, 0));
    Block(worker);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(worker.PostRangeMessage(WM_TEST_RECORD, 0, kPerPoster + i));
    // Counted before the stop: its quit may find the queue full once more while the worker drains.
    EXPECT_EQ(m_log.CountContaining(u"Using backup queue."), 2u);
    worker.OpenGate();
    EXPECT_TRUE(worker.Stop(true));  // WM_QUIT waits behind the held messages
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), kPosters * kPerPoster + 10u);
}

TEST_F(WinThreadEx, SynchronousSendTimesOutAndTheMessageStillRuns)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    Block(worker);
    {
        CTestClock::CAutoAdvance follow(m_clock, GetCurrentThreadId());
        const ULONGLONG nStart = GetTickCount64();
        EXPECT_EQ(worker.SendRangeMessageTimeout(WM_TEST_RECORD, 7, 0, 2), ERROR_TIMEOUT);
        EXPECT_EQ(GetTickCount64() - nStart, 2000u);
    }
    EXPECT_EQ(m_log.CountContaining(
                  u"Timeout of 2000 ms expired while waiting for message 1025 to complete on thread 'Test worker'."),
              1u);
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), 0u);
    worker.OpenGate();
    ASSERT_TRUE(worker.WaitReceived(WM_TEST_RECORD, 1));
    EXPECT_EQ(worker.Received().back().wParam, 7u);
}

TEST_F(WinThreadEx, SendFromTheApplicationThreadKeepsItsMessagesFlowing)
{
    CWinApp app(u"test");
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    Block(worker);
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 5, 0, 0));
    {
        CTestClock::CAutoAdvance follow(m_clock, GetCurrentThreadId());
        EXPECT_EQ(worker.SendRangeMessageTimeout(WM_TEST_RECORD, 0, 0, 1), ERROR_TIMEOUT);
    }
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));  // handled during the wait
    worker.OpenGate();
    EXPECT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 1, 0));
}

TEST_F(WinThreadEx, SendToAPausedWorkerIsCancelledAndRunsAfterResume)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    EXPECT_FALSE(worker.IsSuspended());
    ASSERT_TRUE(worker.Suspend());
    EXPECT_TRUE(worker.IsSuspended());
    EXPECT_TRUE(worker.Suspend());  // already paused
    EXPECT_EQ(m_log.CountContaining(u"suspending: Test worker"), 1u);

    EXPECT_EQ(worker.SendRangeMessageTimeout(WM_TEST_RECORD, 1, 0, CWinThreadEx::NO_DEADLINE), ERROR_CANCELLED);
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(worker.GetWorkerThreadId()));  // parked, the message queued
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), 0u);

    ASSERT_TRUE(worker.Resume());
    EXPECT_FALSE(worker.IsSuspended());
    ASSERT_TRUE(worker.WaitReceived(WM_TEST_RECORD, 1));

    // Stop wakes a paused worker, which then ends.
    ASSERT_TRUE(worker.Suspend());
    EXPECT_TRUE(worker.Stop(true));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(worker.IsSuspended());
}

TEST_F(WinThreadEx, ASendRightAfterAResumeRuns)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    // The worker wakes from its pause some time after the resume returns; the sender must not see the pause.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(worker.Suspend());
        ASSERT_TRUE(worker.Resume());
        ASSERT_EQ(worker.SendRangeMessageTimeout(WM_TEST_RECORD, 0, 0, CWinThreadEx::NO_DEADLINE), 0u) << i;
    }
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), 50u);
}

TEST_F(WinThreadEx, PauseAskedBeforeStartHoldsTheFirstMessage)
{
    CTestWorker worker(WM_TEST_RECORD);
    ASSERT_TRUE(worker.Suspend());  // not running: parked at once
    EXPECT_TRUE(worker.IsSuspended());
    ASSERT_TRUE(worker.Start(true));
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(worker.GetWorkerThreadId()));  // parked at its first message
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), 0u);
    ASSERT_TRUE(worker.Resume());
    ASSERT_TRUE(worker.WaitReceived(WM_TEST_RECORD, 1));
}

TEST_F(WinThreadEx, StopEndsTheThreadAndLaterPostsFailWithoutLeaks)
{
    CTestWorker worker;
    EXPECT_TRUE(worker.Stop(true));  // not running
    ASSERT_TRUE(worker.Start(true));
    const DWORD dwFirstThread = worker.GetWorkerThreadId();
    EXPECT_TRUE(worker.Stop(true));
    EXPECT_FALSE(worker.IsRunning());

    EXPECT_FALSE(worker.PostRangeMessage(WM_TEST_RECORD, 0, 0));
    EXPECT_EQ(m_log.CountContaining(u"Failed to post message 1025 for thread 'Test worker'. Error: 1444."), 1u);
    EXPECT_EQ(worker.SendRangeMessageTimeout(WM_TEST_RECORD, 0, 0, 1), ERROR_UNIDENTIFIED_ERROR);

    // The object can be started again.
    ASSERT_TRUE(worker.Start(true));
    EXPECT_NE(worker.GetWorkerThreadId(), dwFirstThread);
    EXPECT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 5, 0));
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), 1u);
}

// An owner that frees its worker once the thread handle is signalled must not free it while the ending
// thread still calls into the object (its Delete), nor find the handle already closed.
class CSlowEndingWorker : public CTestWorker {
public:
    void Delete() override
    {
        std::this_thread::sleep_for(200ms);  // real time: widens the window between ExitInstance and the end
        CTestWorker::Delete();
        m_nDeleteCalls.fetch_add(1);
    }
    std::atomic<int> m_nDeleteCalls{0};
};

TEST_F(WinThreadEx, TheThreadHandleOfAKeptWorkerIsSignalledOnlyAfterTheThreadLetGoOfTheObject)
{
    CSlowEndingWorker worker;
    for (int nRun = 1; nRun <= 2; ++nRun) {
        ASSERT_TRUE(worker.Start(true)) << nRun;
        const CSyncHandle hThread = worker.m_hThread;
        EXPECT_TRUE(worker.Stop(false)) << nRun;
        EXPECT_EQ(WaitForSingleObject(worker.m_hThread, 10000), WAIT_OBJECT_0) << nRun;
        EXPECT_EQ(worker.m_nDeleteCalls.load(), nRun) << "signalled before the thread was done with the object";
        EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_OBJECT_0) << nRun;
        // The handle stays open until the next start replaces it.
        EXPECT_FALSE(worker.m_hThread.IsNull()) << nRun;
    }
}

TEST_F(WinThreadEx, MessagesBehindWMQuitAreDroppedThroughTheHookAndTheirSenderReleased)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    Block(worker);
    EXPECT_TRUE(worker.Stop(false));
    std::atomic<DWORD> dwResult{0xFFFF};
    std::promise<DWORD> senderId;
    std::thread sender([&] {
        senderId.set_value(GetCurrentThreadId());
        dwResult = worker.SendRangeMessageTimeout(WM_TEST_RECORD, 0, 0, CWinThreadEx::NO_DEADLINE);
    });
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(senderId.get_future().get()));  // its message is queued
    EXPECT_TRUE(worker.PostRangeMessage(WM_TEST_LAST, 8, 9));
    EXPECT_TRUE(worker.PostRangeMessage(WM_TEST_OUTSIDE, 10, 11));
    worker.OpenGate();
    sender.join();
    EXPECT_EQ(dwResult, ERROR_CANCELLED);
    EXPECT_EQ(worker.CountReceived(WM_TEST_RECORD), 0u);
    EXPECT_EQ(worker.CountReceived(WM_TEST_LAST), 0u);
    EXPECT_FALSE(worker.IsRunning());

    // Each dropped message reaches the hook with the poster's parameters, a failed post too.
    EXPECT_FALSE(worker.PostRangeMessage(WM_TEST_RECORD, 12, 13));
    auto arr = worker.Dropped();
    ASSERT_EQ(arr.size(), 4u);
    const CReceived expected[] = {
        {WM_TEST_RECORD, 0, 0}, {WM_TEST_LAST, 8, 9}, {WM_TEST_OUTSIDE, 10, 11}, {WM_TEST_RECORD, 12, 13}};
    for (size_t i = 0; i < arr.size(); ++i) {
        EXPECT_EQ(arr[i].nMsg, expected[i].nMsg) << i;
        EXPECT_EQ(arr[i].wParam, expected[i].wParam) << i;
        EXPECT_EQ(arr[i].lParam, expected[i].lParam) << i;
    }
}

// A handler that waits for something outside (a database that does not answer) in steps ends its wait
// with the stop; without it the steps would run on for ever. (On this clock each step passes at once.)
TEST_F(WinThreadEx, AWaitForTheStopRequestEndsWithTheStop)
{
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    EXPECT_FALSE(worker.IsStopRequested());
    ASSERT_TRUE(worker.PostRangeMessage(WM_TEST_WAIT_STOP, 0, 0));
    ASSERT_TRUE(worker.WaitReceived(WM_TEST_WAIT_STOP, 1));
    EXPECT_TRUE(worker.Stop(true)) << "the steps did not see the stop";
    EXPECT_TRUE(worker.WasStopSeen());
    EXPECT_TRUE(worker.IsStopRequested());

    // A new start has no stop asked for.
    ASSERT_TRUE(worker.Start(true));
    EXPECT_FALSE(worker.IsStopRequested());
    // Outside a worker the wait only passes its time.
    EXPECT_FALSE(CWinThreadEx::WaitForStopRequest(500));
}

TEST_F(WinThreadEx, StopWhileStartingIsNotLost)
{
    for (int i = 0; i < 20; ++i) {
        CTestWorker worker(WM_TEST_RECORD);
        ASSERT_TRUE(worker.Start(false));
        EXPECT_TRUE(worker.Start(false));  // still starting: no second thread
        EXPECT_TRUE(worker.Stop(true));
        EXPECT_FALSE(worker.IsRunning());
    }
}

TEST_F(WinThreadEx, RunningWorkerShowsInTheMonitoringRegistry)
{
    auto Find = [](DWORD dwThreadId) {
        for (const auto& info : GetMonitoringApi().GetThreads()) {
            if (info.m_dwThreadId == dwThreadId)
                return info;
        }
        return CMonitoringApi::ThreadInfo{};
    };
    CTestWorker worker;
    ASSERT_TRUE(worker.Start(true));
    const DWORD dwThreadId = worker.GetWorkerThreadId();
    ASSERT_TRUE(worker.SendRangeMessage(WM_TEST_RECORD, 0, 0));
    ASSERT_TRUE(m_clock.WaitUntilThreadWaits(dwThreadId));  // idle in its loop
    EXPECT_EQ(Find(dwThreadId).m_nStatus, CMonitoringApi::ThreadStatusIdle);
    EXPECT_EQ(Find(dwThreadId).m_strName, CString(u"Test worker"));

    Block(worker);
    EXPECT_EQ(Find(dwThreadId).m_nStatus, CMonitoringApi::ThreadStatusActive);
    worker.OpenGate();

    ASSERT_TRUE(worker.Suspend());
    EXPECT_EQ(Find(dwThreadId).m_nStatus, CMonitoringApi::ThreadStatusSuspended);
    ASSERT_TRUE(worker.Resume());

    ASSERT_TRUE(worker.Stop(true));
    EXPECT_EQ(Find(dwThreadId).m_dwThreadId, 0u);
}

}  // namespace winthreadex_test
