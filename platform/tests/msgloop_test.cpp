/*
 * Exercises a per-thread message queue with Windows semantics: posting, filtered peeking,
 * quitting, capacity, timers and descriptor readiness. Most bodies run on a thread of their own,
 * post to that thread and read the messages back. Timer tests use a manually advanced clock where
 * exact times matter, and one uses real time to cover the blocking wait. Descriptor events arrive
 * as queued messages, and their callbacks run only when such a message is dispatched.
 */
#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"

namespace {
// Each test body runs on a fresh thread, so it starts with an empty queue and no timers.
template <class F>
void OnNewThread(F fn)
{
    // Joining before returning keeps the caller's locals alive for the callable. A failed ASSERT
    // inside leaves only the callable, not the test that started it.
    std::thread(fn).join();
}

// Removes messages until a peek finds none, and returns their numbers in order of arrival. It
// never blocks, and a timer that is due would show up in the result too.
std::vector<UINT> DrainQueue()
{
    std::vector<UINT> arrMsgs;
    MSG msg;
    while (PeekMessage(&msg, 0, 0, PM_REMOVE))
        arrMsgs.push_back(msg.message);
    return arrMsgs;
}
}  // namespace

TEST(MsgLoopTest, PostToUnknownThreadFails)
{
    // Cleared first, so the code read below can only come from the failed post.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MsgLoopTest, QuitWaitsItsTurnAndPeekWithoutRemovalSeesIt)
{
    OnNewThread([] {
        DWORD dwSelf = GetCurrentThreadId();
        ASSERT_TRUE(PostThreadMessage(dwSelf, WM_USER + 1, 0, 0));
        ASSERT_TRUE(PostThreadMessage(dwSelf, WM_QUIT, 7, 0));
        ASSERT_TRUE(PostThreadMessage(dwSelf, WM_USER + 2, 0, 0));
        MSG msg;
        // The filter finds WM_QUIT behind an earlier message without taking it or moving it
        // forward.
        ASSERT_TRUE(PeekMessage(&msg, WM_QUIT, WM_QUIT, PM_NOREMOVE));
        EXPECT_EQ(msg.message, WM_QUIT);
        ASSERT_TRUE(PeekMessage(&msg, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // still there
        EXPECT_TRUE(GetMessage(&msg, 0, 0));
        EXPECT_EQ(msg.message, WM_USER + 1);
        // GetMessage returns false for WM_QUIT but still fills in the message, including the exit
        // code in wParam.
        EXPECT_FALSE(GetMessage(&msg, 0, 0));
        EXPECT_EQ(msg.message, WM_QUIT);
        EXPECT_EQ(msg.wParam, 7u);
        // Taking WM_QUIT does not discard what was posted after it.
        EXPECT_EQ(DrainQueue(), std::vector<UINT>{WM_USER + 2});
    });
}

TEST(MsgLoopTest, FilteredRemovalKeepsTheOrderOfTheRest)
{
    OnNewThread([] {
        DWORD dwSelf = GetCurrentThreadId();
        std::vector<UINT> arrExpected;
        UINT nNext = 0;
        // Numbering continues across calls, so each message is unique: the first batch uses
        // offsets 0 to 59 and the second 60 to 159.
        auto Post = [&](int nCount) {
            for (int i = 0; i < nCount; ++i, ++nNext) {
                PostThreadMessage(dwSelf, WM_USER + nNext, 0, 0);
                arrExpected.push_back(WM_USER + nNext);
            }
        };
        // Storage reused from the middle, so the later posts wrap around its end and then make it grow.
        Post(60);
        MSG msg;
        for (UINT nMsg : arrExpected) {
            ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.message, nMsg);
        }
        arrExpected.clear();
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        Post(100);
        // Takes the first, a middle and the last message of the batch, so removal is tried at both
        // ends and in between.
        for (UINT nPick : {WM_USER + 60, WM_USER + 100, WM_USER + 159}) {
            ASSERT_TRUE(PeekMessage(&msg, nPick, nPick, PM_REMOVE));
            EXPECT_EQ(msg.message, nPick);
            std::erase(arrExpected, nPick);
        }
        EXPECT_FALSE(PeekMessage(&msg, WM_USER + 100, WM_USER + 100, PM_NOREMOVE));
        EXPECT_EQ(DrainQueue(), arrExpected);
    });
}

TEST(MsgLoopTest, FullQueueRefusesWithQuotaErrorAndKeepsWhatItHolds)
{
    OnNewThread([] {
        SetMessageQueueCapacity(5);
        DWORD dwSelf = GetCurrentThreadId();
        // Distinct wParam values and negative lParam values show below that both parameters
        // survive the queue, sign included.
        for (WPARAM i = 0; i < 5; ++i)
            ASSERT_TRUE(PostThreadMessage(dwSelf, WM_USER, i, -static_cast<LPARAM>(i)));
        SetLastError(0);
        // The last error belongs to a thread, so the posting thread has to read its own code. The
        // owner's attempt is checked separately afterwards.
        std::thread other([dwSelf] {
            EXPECT_FALSE(PostThreadMessage(dwSelf, WM_USER, 99, 0));
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
        });
        other.join();
        EXPECT_FALSE(PostThreadMessage(dwSelf, WM_USER, 99, 0));
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
        MSG msg;
        // Reads back exactly the five accepted messages; neither refused post, marked 99, may
        // appear among them.
        for (WPARAM i = 0; i < 5; ++i) {
            ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.wParam, i);
            EXPECT_EQ(msg.lParam, -static_cast<LPARAM>(i));
        }
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        EXPECT_TRUE(PostThreadMessage(dwSelf, WM_USER, 5, 0));  // room again
    });
}

TEST(MsgLoopTest, LateTimerYieldsOneMessageAndOnlyWhenNothingIsPosted)
{
    OnNewThread([] {
        // Time stands still until Advance is called, which makes the checks one millisecond before
        // a deadline exact.
        CTestClock clock;
        constexpr UINT nPeriod = 30;
        UINT_PTR nId = SetTimer(0, nPeriod);
        ASSERT_NE(nId, 0u);
        // Its period of 3000 ms is far beyond the time this test advances, so this timer never
        // adds a message.
        EXPECT_NE(SetTimer(0, nPeriod * 100), nId);  // a second system-chosen id differs

        MSG msg;
        clock.Advance(nPeriod - 1);
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        clock.Advance(1);
        ASSERT_TRUE(GetMessage(&msg, 0, 0));
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.wParam, nId);

        // A handler busy for more than three periods, with a post waiting behind it: the post first,
        // then one WM_TIMER, and the next only a full period later.
        clock.Advance(nPeriod * 3 + nPeriod / 2);
        // At this point 105 ms have passed and three periods of 30 ms were missed, yet they add up
        // to a single WM_TIMER.
        PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0);
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_USER);
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        // The next period counts from when the late message was taken. A fixed 30 ms grid would
        // already fire 15 ms after that point, so silence after 29 ms rules it out.
        clock.Advance(nPeriod - 1);
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        clock.Advance(1);
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_TIMER);

        EXPECT_TRUE(KillTimer(nId));
        EXPECT_FALSE(KillTimer(nId));
        clock.Advance(nPeriod * 2);
        EXPECT_TRUE(DrainQueue().empty());
    });
}

// Another thread moves the clock: the loop, blocked in GetMessage, looks at its timer again each time,
// and goes on when its deadline is reached.
TEST(MsgLoopTest, AdvancingTheTestClockWakesALoopWaitingForItsTimer)
{
    // Created before the thread starts, so the timer set there already runs on test time.
    CTestClock clock;
    std::promise<DWORD> id;
    std::atomic<UINT> nGot{0};
    std::thread loop([&] {
        SetTimer(7, 500);
        // Announced only after SetTimer, so the main thread reads the start time with the timer in
        // place.
        id.set_value(GetCurrentThreadId());
        MSG msg;
        ASSERT_TRUE(GetMessage(&msg, 0, 0));
        nGot = msg.message;
        EXPECT_EQ(msg.wParam, 7u);
    });
    const DWORD dwLoop = id.get_future().get();
    const ULONGLONG nStart = GetTickCount64();
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwLoop));
    clock.Advance(499);
    // Waiting again proves that the loop woke, looked at its timer and blocked once more. Without
    // this, the zero checked next could merely mean that the thread had not run yet.
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwLoop));
    EXPECT_EQ(nGot, 0u);
    // Only the last millisecond is left, so the total checked below is exactly 500.
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(dwLoop));
    loop.join();
    EXPECT_EQ(nGot, WM_TIMER);
    EXPECT_EQ(GetTickCount64() - nStart, 500u);
}

// On the system clock the timers wake the loop through its timerfd.
TEST(MsgLoopTest, TimerWakesABlockedLoopOnTheSystemClock)
{
    OnNewThread([] {
        UINT_PTR nId = SetTimer(0, 20);
        MSG msg;
        ASSERT_TRUE(GetMessage(&msg, 0, 0));
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.wParam, nId);
        KillTimer(nId);
    });
}

TEST(MsgLoopTest, DescriptorReadinessIsQueuedInOrderOncePerDescriptor)
{
    OnNewThread([] {
        int arrPipe[2];
        ASSERT_EQ(pipe(arrPipe), 0);
        CEventLoop* pLoop = GetCurrentEventLoop();
        DWORD dwSelf = GetCurrentThreadId();
        int nCalls = 0;
        // While this is false, the callback leaves the bytes in the pipe, which keeps the
        // descriptor readable.
        bool bRead = false;
        ASSERT_TRUE(pLoop->RegisterFd(arrPipe[0], EPOLLIN, [&](int nFd, uint32_t dwEvents) {
            ++nCalls;
            EXPECT_EQ(nFd, arrPipe[0]);
            EXPECT_TRUE(dwEvents & EPOLLIN);
            if (bRead) {
                char buf[16];
                EXPECT_GT(read(nFd, buf, sizeof buf), 0);
            }
        }));

        PostThreadMessage(dwSelf, WM_USER + 1, 0, 0);
        ASSERT_EQ(write(arrPipe[1], "ab", 2), 2);
        PostThreadMessage(dwSelf, WM_USER + 2, 0, 0);
        // Readiness takes its place behind what was posted before it was seen, and repeated looks
        // while it waits do not queue it again.
        MSG msg;
        for (int i = 0; i < 3; ++i)
            PeekMessage(&msg, 0, 0, PM_NOREMOVE);
        std::vector<UINT> arrSeen;
        while (PeekMessage(&msg, 0, 0, PM_REMOVE)) {
            arrSeen.push_back(msg.message);
            DispatchMessage(&msg);
            // Stops at the first notification: the pipe is still unread, so the descriptor would
            // be reported again and the loop would not end.
            if (msg.message == WM_FD_NOTIFY)
                break;
        }
        EXPECT_EQ(arrSeen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_FD_NOTIFY}));
        EXPECT_EQ(nCalls, 1);

        // Not read: level-triggered, so it comes again; read: quiet.
        bRead = true;
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_FD_NOTIFY);
        DispatchMessage(&msg);
        EXPECT_EQ(nCalls, 2);
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, PM_REMOVE));

        // A notification still queued when the descriptor is unregistered is dropped.
        ASSERT_EQ(write(arrPipe[1], "c", 1), 1);
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_NOREMOVE));
        EXPECT_TRUE(pLoop->UnregisterFd(arrPipe[0]));
        // The queued message can still be retrieved, but dispatching it no longer reaches the
        // callback, so the count stays at two.
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, PM_REMOVE));
        DispatchMessage(&msg);
        EXPECT_EQ(nCalls, 2);
        close(arrPipe[0]);
        close(arrPipe[1]);
    });
}
