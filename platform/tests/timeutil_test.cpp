/*
 * Checks time conversions, the system clocks and the test clock that replaces them. While a
 * CTestClock exists, tick counts, dates, sleeps, timed waits, PollUntil and timer descriptors go
 * by it, and the system clock returns when it leaves scope. Tests that time another thread's wait
 * get its id through a promise, wait until it is blocked and then move the clock, because
 * advancing earlier would shift the start of that wait. Times under the test clock can thus be
 * compared exactly, while system clock checks allow a margin.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <future>
#include <string>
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
        // SYSTEMTIME starts with year, month, day of week and day, so {1970, 1, 4, 1} is Thursday,
        // 1 January 1970. FILETIME counts units of 100 ns from 1601: 134,774 days of
        // 864,000,000,000 units make 116,444,736,000,000,000.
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
        // The structure is eight WORDs without padding, so memcmp compares nothing but real
        // values.
        EXPECT_EQ(memcmp(&st, &row.st, sizeof(st)), 0) << row.st.wYear;  // wDayOfWeek filled in too
    }
    // 29 February 2023 does not exist, and 1000 below is one past the highest millisecond; both
    // must be refused, not rolled over into the next day or second.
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
    // The later reading comes first because the subtraction is unsigned: a negative result would
    // wrap to a huge number and fail. 20,000,000 units of 100 ns are the 2 s.
    EXPECT_LT(FileTimeToUInt64(ftNow) - FileTimeToUInt64(ftFromSt), 20000000u);  // within 2 s

    COleDateTime dtMs = COleDateTime::GetCurrentTimeUtcMs();
    COleDateTime dtUtc = COleDateTime::GetCurrentTimeUtc();
    EXPECT_EQ(dtMs.GetStatus(), COleDateTime::valid);
    EXPECT_LT(std::abs((dtMs - dtUtc).GetTotalSeconds()), 3.0);
    // Rounds the day number to the nearest 1/86400 of a day and expects the same double back,
    // which a leftover fraction of a second would prevent.
    EXPECT_EQ(dtUtc.m_dt, std::floor(dtUtc.m_dt * 86400 + 0.5) / 86400);  // whole seconds
    EXPECT_LT(std::abs((COleDateTime::FromFileTimeUtc(ftNow) - dtMs).GetTotalSeconds()), 3.0);

    SYSTEMTIME stLocal;
    GetLocalTime(&stLocal);
    GetSystemTime(&st);
    // 5 * 60 + 45 = 345 minutes. The tolerance of 0.1 minute, 6 s, covers the time between the two
    // readings.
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
        // Nobody else advances the clock here, so Sleep itself must move it: 250 + 40 = 290,
        // Sleep(0) adds nothing, and the other thread's 10 ms make 300.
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
    // Differs from both WAIT_TIMEOUT and WAIT_OBJECT_0, so the check below can tell a wait that is
    // still running from one that has ended.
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
    // Moves the clock by the missing millisecond, 149 + 1 = 150, and no further, as the tick count
    // below confirms.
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
        // This thread cannot move the clock while it is blocked itself, so the follower does it.
        // The waits add up to 150 + 10 + 20 + 30 = 210 ms since nStart.
        CTestClock::CAutoAdvance follow(clock, GetCurrentThreadId());
        for (DWORD dwMs : {10u, 20u, 30u})
            EXPECT_EQ(WaitForSingleObject(hEvent, dwMs), WAIT_TIMEOUT);
    }
    EXPECT_EQ(GetTickCount64() - nStart, 210u);
}

// Leaves out wDayOfWeek, which has to be checked separately. A four-digit year gives 23
// characters, well within the buffer.
std::string Text(const SYSTEMTIME& st)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond, st.wMilliseconds);
    return sz;
}

// The date and time follow the test clock: a fixed start, moved only by the test, in UTC and local time.
TEST(TimeUtilTest, WallClockFollowsTheTestClock)
{
    CScopedTimeZone zone("Europe/Berlin");  // summer time begins 2024-03-31 01:00 UTC
    {
        // One second before the change, Berlin is still an hour ahead of UTC, hence 01:59:59 local
        // time.
        CTestClock clock(2024, 3, 31, 0, 59, 59);
        SYSTEMTIME st;
        GetSystemTime(&st);
        EXPECT_EQ(Text(st), "2024-03-31 00:59:59.000");
        EXPECT_EQ(st.wDayOfWeek, 0);
        GetLocalTime(&st);
        EXPECT_EQ(Text(st), "2024-03-31 01:59:59.000");
        EXPECT_EQ(COleDateTime::GetCurrentTimeUtc(), COleDateTime(2024, 3, 31, 0, 59, 59));
        EXPECT_EQ(COleDateTime::GetCurrentTime(), COleDateTime(2024, 3, 31, 1, 59, 59));
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        SYSTEMTIME stStart{2024, 3, 0, 31, 0, 59, 59, 0};
        FILETIME ftStart;
        ASSERT_TRUE(SystemTimeToFileTime(&stStart, &ftStart));
        EXPECT_EQ(FileTimeToUInt64(ft), FileTimeToUInt64(ftStart));

        // 00:59:59 plus 1,250 ms is 01:00:00.250 UTC. The offset is now two hours, so local time
        // jumps from 01:59:59 to 03:00:00.250 and the hour from 2 to 3 is skipped.
        clock.Advance(1250);  // across the change
        GetSystemTime(&st);
        EXPECT_EQ(Text(st), "2024-03-31 01:00:00.250");
        GetLocalTime(&st);
        EXPECT_EQ(Text(st), "2024-03-31 03:00:00.250");
        // m_dt counts days, so the factor 86,400,000 turns the difference into milliseconds; the
        // tolerance absorbs the rounding of the doubles.
        EXPECT_NEAR((COleDateTime::GetCurrentTimeUtcMs().m_dt - COleDateTime(2024, 3, 31, 1, 0, 0).m_dt) * 86400000.0, 250.0, 0.01);
        GetSystemTimeAsFileTime(&ft);
        // 1,250 ms of 10,000 units each are 12,500,000.
        EXPECT_EQ(FileTimeToUInt64(ft) - FileTimeToUInt64(ftStart), 12500000u);
    }
    // The system's date again.
    EXPECT_GT(COleDateTime::GetCurrentTimeUtc(), COleDateTime(2025, 1, 1, 0, 0, 0));
}

// Dates outside the years that nanoseconds since 1970 can hold (1678 to 2261) read as they are, in every
// form, and the clock moves on from them.
TEST(TimeUtilTest, WallClockHoldsEveryYearADateTimeCan)
{
    struct CCase {
        WORD wYear, wMonth, wDay, wHour, wMinute, wSecond;
        const char* pszAfter;  // 1,500 ms later
    };
    // Signed 64-bit nanoseconds around 1970 run from 1677-09-21 00:12:43.145 to 2262-04-11
    // 23:47:16.854. The second case therefore starts just below that range and enters it with the
    // advance, and the third starts inside and leaves it. The last one ends half a second before
    // the year 10000.
    const CCase cases[] = {
        {1601, 1, 1, 0, 0, 0, "1601-01-01 00:00:01.500"},   {1677, 9, 21, 0, 12, 43, "1677-09-21 00:12:44.500"},
        {2262, 4, 11, 23, 47, 16, "2262-04-11 23:47:17.500"}, {2300, 6, 15, 12, 0, 0, "2300-06-15 12:00:01.500"},
        {9999, 12, 31, 23, 59, 58, "9999-12-31 23:59:59.500"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszAfter);
        CTestClock clock(c.wYear, c.wMonth, c.wDay, c.wHour, c.wMinute, c.wSecond);
        const COleDateTime odtStart(c.wYear, c.wMonth, c.wDay, c.wHour, c.wMinute, c.wSecond);
        EXPECT_EQ(COleDateTime::GetCurrentTimeUtc(), odtStart);
        SYSTEMTIME stStart{c.wYear, c.wMonth, 0, c.wDay, c.wHour, c.wMinute, c.wSecond, 0};
        FILETIME ftStart;
        ASSERT_TRUE(SystemTimeToFileTime(&stStart, &ftStart));
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        EXPECT_EQ(FileTimeToUInt64(ft), FileTimeToUInt64(ftStart));

        clock.Advance(1500);
        SYSTEMTIME st;
        GetSystemTime(&st);
        EXPECT_EQ(Text(st), c.pszAfter);
        // 1,500 ms count as one second here: the fraction is dropped, not rounded up to two.
        EXPECT_EQ(COleDateTime::GetCurrentTimeUtc(), odtStart + COleDateTimeSpan(0, 0, 0, 1));
        // Day numbers near the year 9999 approach 3 million, where neighbouring doubles lie about
        // 0.04 ms apart, so the tolerance is wider than in the test above.
        EXPECT_NEAR(static_cast<double>(COleDateTime::GetCurrentTimeUtcMs() - odtStart) * 86400000.0, 1500.0, 0.5);
        GetSystemTimeAsFileTime(&ft);
        EXPECT_EQ(FileTimeToUInt64(ft) - FileTimeToUInt64(ftStart), 15000000u);
        // Where the count is negative this needs seconds rounded down: -1,500 ms must give -2 s,
        // since -1 s would leave -500.
        EXPECT_EQ(GetWallClockMs() - GetWallClockSeconds() * 1000, 500);
    }
}

// A poll with a deadline and a clock timer descriptor end when the test clock reaches their time, not
// before; the descriptors still end the poll on their own.
TEST(TimeUtilTest, PollsAndTimerDescriptorsFollowTheTestClock)
{
    CTestClock clock;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // poll reports -1, 0 or a number of ready descriptors, so -2 means that the call has not
    // returned yet.
    std::atomic<int> nResult{-2};
    std::promise<DWORD> id;
    const int64_t nStart = GetClockNs();
    std::thread waiter([&] {
        id.set_value(GetCurrentThreadId());
        pollfd pfd{fds[0], POLLIN, 0};
        nResult = PollUntil(&pfd, 1, GetClockNs() + 100000000);
    });
    const DWORD dwWaiter = id.get_future().get();
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwWaiter));
    // Advance takes milliseconds while the deadline is in nanoseconds: 99 ms leave 1 ms of the
    // 100,000,000 ns.
    clock.Advance(99);
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwWaiter));
    EXPECT_EQ(nResult, -2);
    ASSERT_TRUE(clock.AdvanceToDeadlineOf(dwWaiter));
    waiter.join();
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(GetClockNs() - nStart, 100000000);

    // Data before the deadline: ready at once, the clock unmoved.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    pollfd pfd{fds[0], POLLIN, 0};
    EXPECT_EQ(PollUntil(&pfd, 1, GetClockNs() + 5000000000), 1);
    EXPECT_EQ(pfd.revents, POLLIN);
    EXPECT_EQ(GetClockNs() - nStart, 100000000);
    close(fds[0]);
    close(fds[1]);

    CClockTimerFd timer;
    ASSERT_GE(timer.GetFd(), 0);
    // A poll with zero timeout looks at the descriptor without reading from it, so the check
    // itself does not use up the readiness.
    auto Ready = [&] {
        pollfd p{timer.GetFd(), POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    };
    timer.SetDeadline(GetClockNs() + 50000000);
    EXPECT_FALSE(Ready());
    clock.Advance(49);
    EXPECT_FALSE(Ready());
    clock.Advance(1);
    EXPECT_TRUE(Ready());
    EXPECT_TRUE(Ready());  // until disarmed or set again
    // A new deadline also clears the readiness left by the old one, as the next check shows.
    timer.SetDeadline(GetClockNs() + 10000000);
    EXPECT_FALSE(Ready());
    clock.Advance(10);
    EXPECT_TRUE(Ready());
    timer.Disarm();
    EXPECT_FALSE(Ready());
}

}  // namespace
