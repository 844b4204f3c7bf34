#include <gtest/gtest.h>

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/msgloop.h"

// A sender on another thread arms write interest on the owner's loop; the callback still runs on the
// owner, and only once per arming.
TEST(FdWatchTest, ForeignThreadArmsInterestOwnerRunsCallback)
{
    std::thread([] {
        int arrPipe[2];
        ASSERT_EQ(pipe(arrPipe), 0);
        CEventLoop* pLoop = GetCurrentEventLoop();
        DWORD dwOwner = GetCurrentThreadId();
        int nCalls = 0;
        ASSERT_TRUE(pLoop->RegisterFd(arrPipe[1], EPOLLIN, [&](int nFd, uint32_t dwEvents) {
            ++nCalls;
            EXPECT_EQ(GetCurrentThreadId(), dwOwner);
            EXPECT_TRUE(dwEvents & EPOLLOUT);
            pLoop->ModifyFd(nFd, EPOLLIN);  // write interest is one-shot for this user
        }));
        // Readiness is a level: what the loop sees now is all there is, so one look needs no waiting.
        auto PumpReady = [] {
            MSG msg;
            while (PeekMessage(&msg, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
        };
        PumpReady();
        EXPECT_EQ(nCalls, 0);  // the write end is never readable
        std::thread([&] { EXPECT_TRUE(pLoop->ModifyFd(arrPipe[1], EPOLLIN | EPOLLOUT)); }).join();
        pollfd pfd{pLoop->GetEpollFd(), POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 10000), 1);
        PumpReady();
        EXPECT_EQ(nCalls, 1);
        PumpReady();
        EXPECT_EQ(nCalls, 1);  // watched again with read interest only
        std::thread([&] { EXPECT_TRUE(pLoop->UnregisterFd(arrPipe[1])); }).join();
        EXPECT_FALSE(pLoop->ModifyFd(arrPipe[1], EPOLLOUT));
        close(arrPipe[0]);
        close(arrPipe[1]);
    }).join();
}
