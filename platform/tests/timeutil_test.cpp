#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <future>
#include <thread>

#include "platform/lasterror.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/oledatetime.h"
#include "testsupport/timezone.h"
#include "platform/timeutil.h"

namespace {

TEST(TimeUtilTest, FileTimeSystemTimeConversions)
{
    struct Row {
        SYSTEMTIME st;
        ULONGLONG nFileTime;
    } const rows[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ULL},
        {{2024, 5, 3, 1, 10, 0, 9, 123}, 133590312091230000ULL},
    };
    for (const Row& row : rows) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&row.st, &ft));
        EXPECT_EQ(FileTimeToUInt64(ft), row.nFileTime) << row.st.wYear;
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(memcmp(&st, &row.st, sizeof(st)), 0) << row.st.wYear;  // wDayOfWeek filled in too
    }
    SYSTEMTIME stBad{2023, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&stBad, &ft));
    stBad = SYSTEMTIME{2024, 1, 0, 1, 0, 0, 0, 1000};
    EXPECT_FALSE(SystemTimeToFileTime(&stBad, &ft));
}

TEST(TimeUtilTest, ClocksAgree)
{
    CScopedTimeZone zone("Asia/Kathmandu");  // +05:45 all year
    ULONGLONG nStart = GetTickCount64();
    EXPECT_GE(GetTickCount64(), nStart);
    EXPECT_LE(GetCoarseClockMs(), GetTickCount64());

    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ftNow;
    GetSystemTimeAsFileTime(&ftNow);
    FILETIME ftFromSt;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ftFromSt));
    EXPECT_LT(FileTimeToUInt64(ftNow) - FileTimeToUInt64(ftFromSt), 20000000u);  // within 2 s

    COleDateTime dtMs = COleDateTime::GetCurrentTimeUtcMs();
    COleDateTime dtUtc = COleDateTime::GetCurrentTimeUtc();
    EXPECT_EQ(dtMs.GetStatus(), COleDateTime::valid);
    EXPECT_LT(std::abs((dtMs - dtUtc).GetTotalSeconds()), 3.0);
    EXPECT_EQ(dtUtc.m_dt, std::floor(dtUtc.m_dt * 86400 + 0.5) / 86400);  // whole seconds
    EXPECT_LT(std::abs((COleDateTime::FromFileTimeUtc(ftNow) - dtMs).GetTotalSeconds()), 3.0);

    SYSTEMTIME stLocal;
    GetLocalTime(&stLocal);
    GetSystemTime(&st);
    EXPECT_NEAR((COleDateTime(stLocal) - COleDateTime(st)).GetTotalMinutes(), 345.0, 0.1);
    EXPECT_LT(std::abs((COleDateTime(stLocal) - COleDateTime::GetCurrentTime()).GetTotalSeconds()), 3.0);
}

TEST(TimeUtilTest, TestClockStandsStillUntilAdvancedAndSleepLetsTimePass)
{
    const ULONGLONG nBefore = GetTickCount64();
    {
        CTestClock clock;
        const ULONGLONG nStart = GetTickCount64();
        EXPECT_GE(nStart, nBefore);  // it starts where the system clock stood
        EXPECT_EQ(GetTickCount64(), nStart);
        clock.Advance(250);
        EXPECT_EQ(GetTickCount64(), nStart + 250);
        EXPECT_EQ(GetCoarseClockMs(), nStart + 250);
        Sleep(40);
        EXPECT_EQ(GetTickCount64(), nStart + 290);
        Sleep(0);
        EXPECT_EQ(GetTickCount64(), nStart + 290);
        std::thread([] { Sleep(10); }).join();  // one clock for every thread
        EXPECT_EQ(GetTickCount64(), nStart + 300);
    }
    EXPECT_GE(GetTickCount64(), nBefore);  // the system clock again
}

// A test waits for another thread to block instead of sleeping, and ends its timed waits exactly.
TEST(TimeUtilTest, TestClockSeesWaitingThreadsAndEndsTheirTimedWaits)
{
    CTestClock clock;
    CSyncHandle hEvent = CreateEvent(TRUE, FALSE);
    std::atomic<DWORD> dwResult{0xFFFF};
    std::promise<DWORD> id;
    const ULONGLONG nStart = GetTickCount64();
    std::thread waiter([&] {
        id.set_value(GetCurrentThreadId());
        dwResult = WaitForSingleObject(hEvent, 150);
    });
    const DWORD dwWaiter = id.get_future().get();
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwWaiter));
    clock.Advance(149);
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwWaiter));  // looked at the clock again and waits on
    EXPECT_EQ(dwResult, 0xFFFFu);
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(dwWaiter));
    waiter.join();
    EXPECT_EQ(dwResult, WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount64() - nStart, 150u);

    // Released by its event before its deadline: the clock has not moved.
    std::promise<DWORD> id2;
    std::thread second([&] {
        id2.set_value(GetCurrentThreadId());
        dwResult = WaitForSingleObject(hEvent, 5000);
    });
    const DWORD dwSecond = id2.get_future().get();
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwSecond));
    SetEvent(hEvent);
    second.join();
    EXPECT_EQ(dwResult, WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount64() - nStart, 150u);

    // A follower ends each timed wait of one thread, however many it takes.
    ResetEvent(hEvent);
    {
        CTestClock::CAutoAdvance follow(clock, GetCurrentThreadId());
        for (DWORD dwMs : {10u, 20u, 30u})
            EXPECT_EQ(WaitForSingleObject(hEvent, dwMs), WAIT_TIMEOUT);
    }
    EXPECT_EQ(GetTickCount64() - nStart, 210u);
}

}  // namespace
