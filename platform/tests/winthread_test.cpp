/*
 * Drives CWinThread through small subclasses that log their steps, then compares the log with the
 * expected order. The usual path is InitInstance, then messages through OnThreadMessage with
 * OnIdle when the queue runs empty, then WM_QUIT and ExitInstance, whose result becomes the exit
 * code. Starting a thread suspended lets a test queue its posts, or copy the handle, before the
 * thread can run or delete its object. Events tell the test how far a thread has come, so it does
 * not have to sleep and hope.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/lasterror.h"
#include "platform/timeutil.h"
#include "platform/winthread.h"

namespace {
constexpr UINT WM_TEST = WM_USER + 10;

// Records what reaches it. The log is touched only on the thread and read once its handle is signalled.
class CRecordingThread : public CWinThread {
public:
    // The tests keep these objects on the stack and read them after the thread has ended, so the
    // thread must not delete its object.
    CRecordingThread() { m_bAutoDelete = FALSE; }

    BOOL InitInstance() override
    {
        m_arrLog.push_back("init");
        SetEvent(m_hInitDone);
        return m_bInitResult;
    }
    int ExitInstance() override
    {
        m_arrLog.push_back("exit");
        // The base result is the wParam of WM_QUIT, so a thread that is sent WM_QUIT with 5 ends
        // with exit code 5.
        return CWinThread::ExitInstance();
    }
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        // Maps message numbers to member functions. The table is static, so all instances share
        // one copy; a further message needs just another row. Derived classes that override this
        // method pass on what they do not handle themselves.
        static const CThreadMessageEntry<CRecordingThread> arrMap[] = {{WM_TEST, &CRecordingThread::OnTest}};
        return DispatchThreadMessageTable(this, arrMap, nMsg, wParam, lParam);
    }
    void OnTest(WPARAM wParam, LPARAM lParam)
    {
        m_arrLog.push_back("msg " + std::to_string(wParam) + " " + std::to_string(lParam));
    }

    BOOL m_bInitResult = TRUE;
    // Manual reset, so a test can look at it at any time after initialisation. Nothing resets it,
    // so on a second run of the same object it is still set from the first.
    CSyncHandle m_hInitDone = CreateEvent(TRUE, FALSE);
    std::vector<std::string> m_arrLog;
};

std::vector<std::string> Log(std::initializer_list<const char*> items) { return {items.begin(), items.end()}; }
}  // namespace

TEST(WinThreadTest, PostsFromEightThreadsKeepEachSendersOrder)
{
    constexpr int nSenders = 8;
    constexpr int nPerSender = 3000;
    CRecordingThread receiver;
    // Room for all posts and the WM_QUIT, 8 * 3,000 + 1 = 24,001, so that no post is refused even
    // if the receiver has not yet handled a single message.
    receiver.m_nQueueCapacity = nSenders * nPerSender + 1;
    ASSERT_TRUE(receiver.CreateThread());
    std::vector<std::thread> arrSenders;
    for (int s = 0; s < nSenders; ++s) {
        arrSenders.emplace_back([&receiver, s] {
            for (int i = 0; i < nPerSender; ++i)
                ASSERT_TRUE(receiver.PostThreadMessage(WM_TEST, static_cast<WPARAM>(s), i));
        });
    }
    for (auto& t : arrSenders)
        t.join();
    // Sent after the senders are joined, which puts it behind all their messages; anything queued
    // after WM_QUIT would not be handled.
    receiver.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(receiver.m_hThread, 10000), WAIT_OBJECT_0);

    // Holds the sequence number due next from each sender. Senders may interleave freely: "msg 2
    // 0", "msg 5 0", "msg 2 1" passes, while a skipped or repeated number fails.
    std::vector<int> arrNext(nSenders, 0);
    size_t nMessages = 0;
    for (const std::string& str : receiver.m_arrLog) {
        int nSender = 0, nSeq = 0;
        // Passes over "init" and "exit", which are in the log too.
        if (std::sscanf(str.c_str(), "msg %d %d", &nSender, &nSeq) != 2)
            continue;
        ++nMessages;
        EXPECT_EQ(nSeq, arrNext[nSender]) << "sender " << nSender;
        // Continues from the number seen, not the one expected, so a single gap is reported once:
        // after 3, 5, 6 only the 5 fails.
        arrNext[nSender] = nSeq + 1;
    }
    // Catches messages lost at the end of a sender's run, which leave no gap for the order check
    // to find.
    EXPECT_EQ(nMessages, size_t{nSenders} * nPerSender);
}

TEST(WinThreadTest, SuspendedThreadQueuesPostsAndQuitEndsItInTurnWithItsExitCode)
{
    CTestClock clock;
    CRecordingThread thread;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    ASSERT_NE(thread.m_nThreadID, 0u);
    ASSERT_TRUE(thread.PostThreadMessage(WM_TEST, 1, 10));
    ASSERT_TRUE(thread.PostThreadMessage(WM_TEST, 2, 20));
    ASSERT_TRUE(thread.PostThreadMessage(WM_QUIT, 5, 0));
    ASSERT_TRUE(thread.PostThreadMessage(WM_TEST, 3, 30));  // behind WM_QUIT: never handled
    ASSERT_TRUE(clock.WaitUntilThreadWaits(thread.m_nThreadID));  // parked until resumed
    // The posts were accepted although InitInstance has not run yet.
    EXPECT_EQ(WaitForSingleObject(thread.m_hInitDone, 0), WAIT_TIMEOUT);

    // The result is the suspend count before the call: 1 means that this call set the thread
    // going, 0 that it was not suspended any more.
    EXPECT_EQ(thread.ResumeThread(), 1u);
    EXPECT_EQ(thread.ResumeThread(), 0u);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread.m_hThread, &dwExitCode));
    EXPECT_EQ(dwExitCode, 5u);
    EXPECT_EQ(thread.m_arrLog, Log({"init", "msg 1 10", "msg 2 20", "exit"}));

    // Cleared so that the error checked below must come from this post and not from an earlier
    // call.
    SetLastError(0);
    EXPECT_FALSE(thread.PostThreadMessage(WM_TEST, 4, 40));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(WinThreadTest, ObjectThatIsNotAutoDeletedCanBeStartedAgain)
{
    CRecordingThread thread;
    for (WPARAM nRun = 1; nRun <= 2; ++nRun) {
        ASSERT_TRUE(thread.CreateThread());
        CSyncHandle hThread = thread.m_hThread;
        thread.PostThreadMessage(WM_TEST, nRun, 0);
        thread.PostThreadMessage(WM_QUIT, nRun, 0);
        ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
        DWORD dwExitCode = 0;
        GetExitCodeThread(hThread, &dwExitCode);
        // The code is 1 and then 2, so a value left over from the first run would be noticed in
        // the second.
        EXPECT_EQ(dwExitCode, nRun);
    }
    EXPECT_EQ(thread.m_arrLog, Log({"init", "msg 1 0", "exit", "init", "msg 2 0", "exit"}));
}

TEST(WinThreadTest, ThreadHandleWaitTimesOutWhileRunningAndCarriesTheExitCode)
{
    CSyncHandle hRelease = CreateEvent(TRUE, FALSE);
    // The thread function captures nothing, as it must convert to a plain function pointer, and
    // gets the event through pParam. hRelease is a local variable, so the test has to wait for the
    // thread before it returns.
    auto* pThread = AfxBeginThread(
        [](LPVOID pParam) -> UINT {
            WaitForSingleObject(*static_cast<CSyncHandle*>(pParam), INFINITE);
            return 42;
        },
        &hRelease, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    CSyncHandle hThread = pThread->m_hThread;  // the object deletes itself when the thread ends
    pThread->ResumeThread();

    {
        // The test clock covers just this timed wait, which the follower ends after exactly 20 ms.
        // It is gone again before the waits below, whose 10 seconds are real time.
        CTestClock clock;
        CTestClock::CAutoAdvance follow(clock, GetCurrentThreadId());
        const ULONGLONG nStart = GetTickCount64();
        EXPECT_EQ(WaitForSingleObject(hThread, 20), WAIT_TIMEOUT);
        EXPECT_EQ(GetTickCount64() - nStart, 20u);
    }
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
    // Asking a running thread for its exit code succeeds and gives STILL_ACTIVE, so the return
    // value alone does not show that the thread has ended.
    EXPECT_EQ(dwExitCode, STILL_ACTIVE);
    SetEvent(hRelease);
    ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
    EXPECT_EQ(dwExitCode, 42u);
}

TEST(WinThreadTest, FailedInitInstanceRunsExitInstanceAndAutoDeleteFreesTheObject)
{
    class CFailingThread : public CWinThread {
    public:
        explicit CFailingThread(std::atomic<bool>* pbDeleted) : m_pbDeleted(pbDeleted) {}
        ~CFailingThread() override { *m_pbDeleted = true; }
        BOOL InitInstance() override { return FALSE; }
        // Runs although InitInstance returned FALSE, and its 3 becomes the exit code.
        int ExitInstance() override { return 3; }
        // The flag belongs to the test, since the object that sets it no longer exists when the
        // test reads it.
        std::atomic<bool>* m_pbDeleted;
    };
    std::atomic<bool> bDeleted{false};
    // Auto-delete is left on, so the object must come from new and the test must not delete it.
    auto* pThread = new CFailingThread(&bDeleted);
    ASSERT_TRUE(pThread->CreateThread(CREATE_SUSPENDED));
    // Handle and id are copied while the thread is still suspended: after ResumeThread it may end
    // and delete the object at any moment.
    CSyncHandle hThread = pThread->m_hThread;
    DWORD dwThreadId = pThread->m_nThreadID;
    pThread->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
    // Relies on the object being deleted before the handle is signalled; in the other order this
    // check could come too early.
    EXPECT_TRUE(bDeleted);
    DWORD dwExitCode = 0;
    GetExitCodeThread(hThread, &dwExitCode);
    EXPECT_EQ(dwExitCode, 3u);
    EXPECT_FALSE(PostThreadMessage(dwThreadId, WM_TEST, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(WinThreadTest, OnIdleRunsWhileItAsksAndAMessageStartsItAgainFromZero)
{
    class CIdleThread : public CRecordingThread {
    public:
        BOOL OnIdle(LONG lCount) override
        {
            m_arrLog.push_back("idle " + std::to_string(lCount));
            // For counts 0 and 1 the TRUE asks for another call with the next count; at 2 the
            // FALSE lets the thread wait for a message.
            if (lCount < 2)
                return TRUE;
            SetEvent(m_hIdleDone);
            return FALSE;
        }
        // Auto reset, so each round of idle calls gives one signal and the second wait of the test
        // cannot be satisfied by the first round.
        CSyncHandle m_hIdleDone = CreateEvent(FALSE, FALSE);
    };
    CIdleThread thread;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_EQ(WaitForSingleObject(thread.m_hIdleDone, 10000), WAIT_OBJECT_0);
    thread.PostThreadMessage(WM_TEST, 1, 0);
    ASSERT_EQ(WaitForSingleObject(thread.m_hIdleDone, 10000), WAIT_OBJECT_0);
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
    // WM_TEST starts the count again at 0, while WM_QUIT leads straight to "exit" without another
    // idle round.
    EXPECT_EQ(thread.m_arrLog, Log({"init", "idle 0", "idle 1", "idle 2", "msg 1 0", "idle 0", "idle 1", "idle 2",
                                    "exit"}));
}

// A handler that waits for something only a later message brings keeps its thread's messages flowing
// by pumping them itself while it waits.
TEST(WinThreadTest, NestedPumpInsideAHandlerRunsLaterMessages)
{
    class CNestedThread : public CRecordingThread {
    public:
        BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
        {
            if (nMsg == WM_TEST && wParam == 1) {
                m_arrLog.push_back("wait begins");
                // The signal comes from message 2, which runs on this same thread, so waiting
                // without a limit would block forever. Each 10 ms timeout gives the queue a turn:
                // here the first one lets message 2 run, and the next wait succeeds.
                while (WaitForSingleObject(m_hSignal, 10) == WAIT_TIMEOUT) {
                    MSG msg;
                    // PM_NOREMOVE just looks, which leaves the message for AfxPumpMessage to fetch
                    // and dispatch. WM_QUIT stays in the queue for the outer loop, which needs it
                    // to end the thread.
                    while (PeekMessage(&msg, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT)
                        AfxPumpMessage();
                }
                m_arrLog.push_back("wait ends");
                return TRUE;
            }
            if (nMsg == WM_TEST && wParam == 2)
                SetEvent(m_hSignal);
            // Message 2 comes through here after setting the signal and is logged as "msg 2 0";
            // message 1 returned above, so the log has no "msg 1 0".
            return CRecordingThread::OnThreadMessage(nMsg, wParam, lParam);
        }
        CSyncHandle m_hSignal = CreateEvent(FALSE, FALSE);
    };
    CNestedThread thread;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    thread.PostThreadMessage(WM_TEST, 1, 0);
    thread.PostThreadMessage(WM_TEST, 2, 0);
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    thread.ResumeThread();
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(thread.m_arrLog, Log({"init", "wait begins", "msg 2 0", "wait ends", "exit"}));
}

// A worker that closes down after an idle time: OnIdle arms a timer when none is armed, a message of
// its own kills it, and the timer's expiry makes the worker quit itself.
TEST(WinThreadTest, IdleTimerArmedInOnIdleAndKilledByWorkEndsAnIdleWorker)
{
    class CIdleQuitThread : public CRecordingThread {
    public:
        BOOL OnIdle(LONG) override
        {
            // Zero stands for no timer. Without the check, each idle call would arm another one.
            if (m_nTimer == 0)
                m_nTimer = SetTimer(0, 40);
            return FALSE;
        }
        BOOL PreTranslateMessage(MSG& msg) override
        {
            // Comes before the message is dispatched. Setting m_nTimer back to zero lets the next
            // idle call arm a new timer with the full 40 ms.
            if (msg.message == WM_TEST && m_nTimer != 0) {
                KillTimer(m_nTimer);
                m_nTimer = 0;
            }
            return CWinThread::PreTranslateMessage(msg);
        }
        BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
        {
            // Comparing the id lets an expiry of a timer that has since been killed pass without
            // ending the worker.
            if (nMsg == WM_TIMER && wParam == m_nTimer) {
                m_arrLog.push_back("timer");
                ::PostThreadMessage(m_nThreadID, WM_QUIT, 9, 0);
                return TRUE;
            }
            return CRecordingThread::OnThreadMessage(nMsg, wParam, lParam);
        }
        UINT_PTR m_nTimer = 0;
    };
    CTestClock clock;
    CIdleQuitThread thread;
    ASSERT_TRUE(thread.CreateThread());
    thread.PostThreadMessage(WM_TEST, 1, 0);
    thread.PostThreadMessage(WM_TEST, 2, 0);
    // The posts hold the worker busy; once idle again it waits for its new timer, which the clock ends.
    const ULONGLONG nStart = GetTickCount64();
    // The clock has not moved since nStart, so whenever the worker arms its last timer the
    // deadline is nStart + 40.
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(thread.m_nThreadID));
    EXPECT_EQ(GetTickCount64() - nStart, 40u);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, INFINITE), WAIT_OBJECT_0);
    DWORD dwExitCode = 0;
    GetExitCodeThread(thread.m_hThread, &dwExitCode);
    EXPECT_EQ(dwExitCode, 9u);
    EXPECT_EQ(thread.m_arrLog, Log({"init", "msg 1 0", "msg 2 0", "timer", "exit"}));
}

TEST(WinThreadTest, DescriptorReadinessRunsOnTheOwnerThread)
{
    class CPipeThread : public CRecordingThread {
    public:
        BOOL InitInstance() override
        {
            // Registered before the base InitInstance sets m_hInitDone, so the callback is in
            // place when the test, which waits for that event, writes to the pipe.
            GetEventLoop()->RegisterFd(m_nReadFd, EPOLLIN, [this](int nFd, uint32_t) {
                char buf[8];
                ssize_t nRead = read(nFd, buf, sizeof buf);
                // A failed read returns -1 and is logged as empty text; cast to size_t it would
                // become an enormous length.
                m_arrLog.push_back("read " + std::string(buf, nRead > 0 ? static_cast<size_t>(nRead) : 0));
                m_dwCallbackThread = GetCurrentThreadId();
                SetEvent(m_hRead);
            });
            return CRecordingThread::InitInstance();
        }
        int ExitInstance() override
        {
            // The loop lets go of the descriptor here, and the test closes it after the thread has
            // ended.
            GetEventLoop()->UnregisterFd(m_nReadFd);
            return CRecordingThread::ExitInstance();
        }
        int m_nReadFd = -1;
        DWORD m_dwCallbackThread = 0;
        CSyncHandle m_hRead = CreateEvent(FALSE, FALSE);
    };
    int arrPipe[2];
    ASSERT_EQ(pipe(arrPipe), 0);
    CPipeThread thread;
    thread.m_nReadFd = arrPipe[0];
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_EQ(WaitForSingleObject(thread.m_hInitDone, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(write(arrPipe[1], "xy", 2), 2);  // wakes the thread blocked in its loop
    ASSERT_EQ(WaitForSingleObject(thread.m_hRead, 10000), WAIT_OBJECT_0);
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(thread.m_dwCallbackThread, thread.m_nThreadID);
    EXPECT_EQ(thread.m_arrLog, Log({"init", "read xy", "exit"}));
    close(arrPipe[0]);
    close(arrPipe[1]);
}

// Another main loop waits on the loop's epoll descriptor and lets DispatchReady handle what is ready;
// once everything is handled the descriptor is quiet until the next post or timer.
TEST(WinThreadTest, OutsideMainLoopDrivesTheThreadThroughItsEpollDescriptor)
{
    std::vector<std::string> arrLog;
    std::atomic<DWORD> dwLoopThread{0};
    CSyncHandle hReady = CreateEvent(TRUE, FALSE);
    CSyncHandle hGo = CreateEvent(TRUE, FALSE);
    std::thread mainLoop([&] {
        // The object is created on the thread that drives it and is not started with CreateThread.
        // Messages posted to this thread's id reach it through DispatchReady, and the log has
        // neither "init" nor "exit".
        class CDriven : public CRecordingThread {
        public:
            BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
            {
                if (nMsg == WM_TIMER) {
                    // Stops the timer at its first expiry, so that it cannot make the descriptor
                    // ready again.
                    KillTimer(wParam);
                    m_arrLog.push_back("timer");
                    return TRUE;
                }
                return CRecordingThread::OnThreadMessage(nMsg, wParam, lParam);
            }
        } driven;
        // The loop exists and the id is stored before hReady is set, so the test's posts have
        // somewhere to go.
        int nEpollFd = GetCurrentEventLoop()->GetEpollFd();
        dwLoopThread = GetCurrentThreadId();
        SetEvent(hReady);
        // Holds the loop back until both posts are queued. The timer is armed after that, which
        // fixes the order in the log.
        WaitForSingleObject(hGo, INFINITE);
        SetTimer(0, 20);
        pollfd pfd{nEpollFd, POLLIN, 0};
        int nWakeups = 0;
        for (;;) {
            ASSERT_EQ(poll(&pfd, 1, 5000), 1);
            ++nWakeups;
            // Ends the loop once WM_QUIT has been taken.
            if (!driven.DispatchReady())
                break;
            if (driven.m_arrLog.size() == 3) {  // both posts and the timer handled: nothing more is ready
                EXPECT_EQ(poll(&pfd, 1, 0), 0);
                PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 0, 0);
            }
        }
        // At most one wakeup each for the two posts, the timer and WM_QUIT; the posts may share
        // one.
        EXPECT_LE(nWakeups, 4);
        arrLog = driven.m_arrLog;
    });
    ASSERT_EQ(WaitForSingleObject(hReady, 10000), WAIT_OBJECT_0);
    PostThreadMessage(dwLoopThread, WM_TEST, 1, 0);
    PostThreadMessage(dwLoopThread, WM_TEST, 2, 0);
    SetEvent(hGo);
    mainLoop.join();
    EXPECT_EQ(arrLog, Log({"msg 1 0", "msg 2 0", "timer"}));
}

TEST(WinThreadTest, OsThreadNameIsCutToFifteenBytesOnACharacterBoundary)
{
    // Uses a thread of its own so that the test runner keeps its name. Linux stores 16 bytes
    // including the terminator, which leaves 15.
    std::thread([] {
        SetOsThreadName("Socket thread (supervisor data)");
        char szName[32] = {};
        pthread_getname_np(pthread_self(), szName, sizeof szName);
        EXPECT_STREQ(szName, "Socket thread (");
        SetOsThreadName("Survey \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x");  // 7 + 8 bytes of e-acute + x
        pthread_getname_np(pthread_self(), szName, sizeof szName);
        EXPECT_STREQ(szName, "Survey \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
        SetOsThreadName("Survey1 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // 8 + 8: the last one does not fit
        pthread_getname_np(pthread_self(), szName, sizeof szName);
        // Three two-byte characters bring the name to 8 + 6 = 14 bytes. The fifteenth could hold
        // just half of the next one, so it stays unused.
        EXPECT_STREQ(szName, "Survey1 \xC3\xA9\xC3\xA9\xC3\xA9");
    }).join();
}
