#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/oledatetime.h"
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
    ULONGLONG nStart = GetTickCount64();
    Sleep(20);
    EXPECT_GE(GetTickCount64() - nStart, 20u);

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
    EXPECT_LT(std::abs((COleDateTime(stLocal) - COleDateTime::GetCurrentTime()).GetTotalSeconds()), 3.0);
}

}  // namespace
