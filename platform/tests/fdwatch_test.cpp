#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/msgloop.h"
#include "platform/timeutil.h"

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
        auto Pump = [&](DWORD dwMs) {
            ULONGLONG nEnd = GetTickCount64() + dwMs;
            MSG msg;
            while (GetTickCount64() < nEnd) {
                while (PeekMessage(&msg, 0, 0, PM_REMOVE))
                    DispatchMessage(&msg);
                Sleep(5);
            }
        };
        Pump(50);
        EXPECT_EQ(nCalls, 0);  // the write end is never readable
        std::thread([&] { EXPECT_TRUE(pLoop->ModifyFd(arrPipe[1], EPOLLIN | EPOLLOUT)); }).join();
        Pump(100);
        EXPECT_EQ(nCalls, 1);
        std::thread([&] { EXPECT_TRUE(pLoop->UnregisterFd(arrPipe[1])); }).join();
        EXPECT_FALSE(pLoop->ModifyFd(arrPipe[1], EPOLLOUT));
        close(arrPipe[0]);
        close(arrPipe[1]);
    }).join();
}
