/*
 * Pins down how COleDateTime and COleDateTimeSpan map a double to calendar fields, text,
 * SYSTEMTIME, time_t and FILETIME and back. Much of it is tables whose rows run through one loop,
 * with ExpectFields comparing the date parts. A date's whole part counts days from 1899-12-30 and
 * its fraction is the time of day, added forward even when the number is negative, so raw doubles
 * before that day neither sort nor add like time. Status travels beside the number, and a null or
 * invalid operand decides the status of a result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

#include "platform/oledatetime.h"
#include "testsupport/timezone.h"

namespace {

constexpr double c_dSecond = 1.0 / 86400.0;

std::string Utf8(const CString& str) { return str.ToUtf8(); }

// Signed ints, so that a row can also hold values no date has, such as month 13 or hour -1.
struct Fields {
    int nYear, nMonth, nDay, nHour, nMin, nSec;
};

// Uses EXPECT rather than ASSERT, so one run shows each field that differs. The status comes
// first: on an invalid date GetYear gives -1, and the field failures that follow are only a
// consequence.
void ExpectFields(const COleDateTime& dt, const Fields& f, const std::string& strWhat)
{
    EXPECT_EQ(dt.GetStatus(), COleDateTime::valid) << strWhat;
    EXPECT_EQ(dt.GetYear(), f.nYear) << strWhat;
    EXPECT_EQ(dt.GetMonth(), f.nMonth) << strWhat;
    EXPECT_EQ(dt.GetDay(), f.nDay) << strWhat;
    EXPECT_EQ(dt.GetHour(), f.nHour) << strWhat;
    EXPECT_EQ(dt.GetMinute(), f.nMin) << strWhat;
    EXPECT_EQ(dt.GetSecond(), f.nSec) << strWhat;
}

TEST(COleDateTimeTest, KnownSerialValues)
{
    // For -1.25 the whole part -1 is 1899-12-29 and the fraction 0.25 is 06:00 on that day; -1.75
    // is 18:00 on the same day, not an earlier one. The first and last days of the range, -657434
    // and 2958465, are here too.
    struct Row {
        DATE dt;
        Fields f;
        int nDayOfWeek;  // 1 = Sunday
        int nDayOfYear;
    } const rows[] = {
        {0.0, {1899, 12, 30, 0, 0, 0}, 7, 364},
        {1.0, {1899, 12, 31, 0, 0, 0}, 1, 365},
        {2.5, {1900, 1, 1, 12, 0, 0}, 2, 1},
        {-1.25, {1899, 12, 29, 6, 0, 0}, 6, 363},
        {-1.75, {1899, 12, 29, 18, 0, 0}, 6, 363},
        {-0.5, {1899, 12, 30, 12, 0, 0}, 7, 364},  // -0.5 and 0.5 are the same instant
        {60.0, {1900, 2, 28, 0, 0, 0}, 4, 59},     // 1900 is not a leap year
        {61.0, {1900, 3, 1, 0, 0, 0}, 5, 60},
        {36526.0, {2000, 1, 1, 0, 0, 0}, 7, 1},
        {45413.75, {2024, 5, 1, 18, 0, 0}, 4, 122},
        {-657434.0, {100, 1, 1, 0, 0, 0}, 6, 1},
        {2958465.0, {9999, 12, 31, 0, 0, 0}, 6, 365},
    };
    for (const Row& row : rows) {
        COleDateTime dt(row.dt);
        std::string strWhat = std::to_string(row.dt);
        ExpectFields(dt, row.f, strWhat);
        EXPECT_EQ(dt.GetDayOfWeek(), row.nDayOfWeek) << strWhat;
        EXPECT_EQ(dt.GetDayOfYear(), row.nDayOfYear) << strWhat;
        COleDateTime built(row.f.nYear, row.f.nMonth, row.f.nDay, row.f.nHour, row.f.nMin, row.f.nSec);
        // The fields of -0.5 are also those of 0.5, and building from them gives the positive
        // form, so this row cannot match.
        if (row.dt != -0.5) {
            EXPECT_EQ(built.m_dt, row.dt) << strWhat;
        }
    }
}

TEST(COleDateTimeTest, RoundTripsThroughFieldsTextAndSystemTime)
{
    const Fields rows[] = {
        {100, 1, 1, 0, 0, 0},      {100, 2, 28, 23, 59, 59}, {1600, 2, 29, 12, 0, 0}, {1776, 7, 4, 12, 34, 56},
        {1899, 12, 29, 23, 59, 59}, {1899, 12, 30, 0, 0, 1}, {1900, 2, 28, 6, 7, 8},  {1900, 3, 1, 0, 0, 0},
        {2000, 2, 29, 13, 14, 15}, {2023, 12, 31, 23, 59, 59}, {2024, 2, 29, 0, 0, 0}, {2100, 2, 28, 1, 2, 3},
        {9999, 12, 31, 23, 59, 59},
    };
    for (const Fields& f : rows) {
        COleDateTime dt;
        ASSERT_EQ(dt.SetDateTime(f.nYear, f.nMonth, f.nDay, f.nHour, f.nMin, f.nSec), 0);
        std::string strWhat = Utf8(dt.Format(u"%Y-%m-%d %H:%M:%S"));
        ExpectFields(dt, f, strWhat);

        COleDateTime parsed;
        ASSERT_TRUE(parsed.ParseDateTime(dt.Format(u"%Y-%m-%dT%H:%M:%S"))) << strWhat;
        EXPECT_EQ(parsed, dt) << strWhat;
        ASSERT_TRUE(parsed.ParseDateTime(dt.Format(u"%m/%d/%Y %I:%M:%S %p"))) << strWhat;
        EXPECT_EQ(parsed, dt) << strWhat;

        SYSTEMTIME st;
        ASSERT_TRUE(dt.GetAsSystemTime(st));
        EXPECT_EQ(COleDateTime(st), dt) << strWhat;
        // SYSTEMTIME counts weekdays from Sunday = 0, GetDayOfWeek from Sunday = 1.
        EXPECT_EQ(st.wDayOfWeek, dt.GetDayOfWeek() - 1) << strWhat;
    }
}

TEST(COleDateTimeTest, InvalidFieldsAreRefused)
{
    const Fields rows[] = {
        {2023, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2024, 4, 31, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0},  {2024, 1, 0, 0, 0, 0},  {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60}, {2024, 1, 1, -1, 0, 0},
    };
    for (const Fields& f : rows) {
        // Starting from a valid date shows that the refusal itself sets the invalid status, and
        // that the old value does not survive as a readable date.
        COleDateTime dt(45000.0);
        EXPECT_EQ(dt.SetDateTime(f.nYear, f.nMonth, f.nDay, f.nHour, f.nMin, f.nSec), 1) << f.nYear << "-" << f.nMonth;
        EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(dt.GetYear(), -1);
    }
    COleDateTime dt;
    // SetDate and SetTime each replace the whole value: the date alone gives 45351.0, which is
    // midnight, and the time alone then gives 0.25, with the date gone.
    EXPECT_EQ(dt.SetDate(2024, 2, 29), 0);
    EXPECT_EQ(dt.m_dt, 45351.0);
    EXPECT_EQ(dt.SetTime(6, 0, 0), 0);
    EXPECT_EQ(dt.m_dt, 0.25);
    // The third member is the weekday, so this is 30 February.
    SYSTEMTIME st{2024, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_EQ(COleDateTime(st).GetStatus(), COleDateTime::invalid);
}

// A fraction of a second rounds to the nearest second, also across midnight and on the far side of the
// epoch, where the time of day counts away from zero. (An exact half second has no binary double.)
TEST(COleDateTimeTest, SubSecondFractionsRoundToNearestSecond)
{
    const double dNoon = 45413.5;  // 2024-05-01 12:00:00
    const double dDay = 45413.0;
    // Rounding can carry into the minute, the hour and the day. For -2.0 + 0.4 s the double is
    // about -1.9999954: day -1 is 1899-12-29, the fraction .9999954 is 23:59:59.6, and rounding
    // carries it to midnight of 1899-12-30. -0.9999999 is day 0 with almost a full day of time,
    // hence 1899-12-31.
    struct Row {
        DATE dt;
        Fields f;
    } const rows[] = {
        {dNoon + 0.4 * c_dSecond, {2024, 5, 1, 12, 0, 0}},
        {dNoon + 0.5 * c_dSecond, {2024, 5, 1, 12, 0, 1}},
        {dNoon - 0.4 * c_dSecond, {2024, 5, 1, 12, 0, 0}},
        {dNoon + 59.5 * c_dSecond, {2024, 5, 1, 12, 1, 0}},
        {dDay + 1.0 - 0.45 * c_dSecond, {2024, 5, 2, 0, 0, 0}},
        {dDay + 1.0 - 0.6 * c_dSecond, {2024, 5, 1, 23, 59, 59}},
        {dDay + 1.0 - 1.3 * c_dSecond, {2024, 5, 1, 23, 59, 59}},
        {-1.25 - 0.55 * c_dSecond, {1899, 12, 29, 6, 0, 1}},  // 06:00:00.55
        {-1.25 - 0.4 * c_dSecond, {1899, 12, 29, 6, 0, 0}},
        {-2.0 - 0.4 * c_dSecond, {1899, 12, 28, 0, 0, 0}},
        {-2.0 + 0.4 * c_dSecond, {1899, 12, 30, 0, 0, 0}},  // 1899-12-29 23:59:59.6
        {-0.9999999, {1899, 12, 31, 0, 0, 0}},              // 1899-12-30 23:59:59.99
    };
    for (const Row& row : rows) {
        COleDateTime dt(row.dt);
        ExpectFields(dt, row.f, std::to_string(row.dt));
    }
    // Format and GetDayOfWeek must see the same carry as the other getters: 45413 is a Wednesday,
    // but 23:59:59.55 on it reads as Thursday, which is 5.
    COleDateTime dt(dDay + 1.0 - 0.45 * c_dSecond);
    EXPECT_EQ(dt.Format(u"%Y-%m-%d %H:%M:%S"), u"2024-05-02 00:00:00");
    EXPECT_EQ(dt.GetDayOfWeek(), 5);
}

TEST(COleDateTimeTest, NullAndInvalidStatuses)
{
    COleDateTime dtNull;
    dtNull.SetStatus(COleDateTime::null);
    COleDateTime dtInvalid;
    dtInvalid.SetStatus(COleDateTime::invalid);
    COleDateTime dtValid(2024, 5, 1, 0, 0, 0);
    COleDateTimeSpan spanDay(1.0);
    COleDateTimeSpan spanNull;
    spanNull.SetStatus(COleDateTimeSpan::null);

    EXPECT_EQ(dtNull.GetYear(), -1);
    EXPECT_EQ(dtNull.GetDayOfWeek(), -1);
    EXPECT_EQ(dtNull.Format(u"%Y"), u"");
    EXPECT_EQ(dtInvalid.Format(u"%Y"), u"Invalid DateTime");
    EXPECT_EQ(COleDateTime(1e10).Format(u"%Y"), u"Invalid DateTime");  // valid status, value out of range
    SYSTEMTIME st;
    EXPECT_FALSE(dtNull.GetAsSystemTime(st));

    // Null outranks invalid: an invalid date plus a null span is null. With both operands valid
    // the result can still be invalid, when it leaves the years 100 to 9999.
    struct Row {
        COleDateTime result;
        COleDateTime::DateTimeStatus status;
    } const rows[] = {
        {dtNull + spanDay, COleDateTime::null},       {dtInvalid + spanDay, COleDateTime::invalid},
        {dtValid + spanNull, COleDateTime::null},     {dtInvalid + spanNull, COleDateTime::null},
        {dtValid - spanDay, COleDateTime::valid},
        {COleDateTime(9999, 12, 31, 0, 0, 0) + spanDay, COleDateTime::invalid},
        {COleDateTime(100, 1, 1, 0, 0, 0) - spanDay, COleDateTime::invalid},
    };
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].result.GetStatus(), rows[i].status) << i;
    EXPECT_EQ((dtValid - dtNull).GetStatus(), COleDateTimeSpan::null);
    EXPECT_EQ((dtInvalid - dtValid).GetStatus(), COleDateTimeSpan::invalid);

    // Two null dates are equal, but an invalid date is not even equal to itself, so == cannot be
    // used to look for one; GetStatus can.
    COleDateTime dtNull2;
    dtNull2.SetStatus(COleDateTime::null);
    EXPECT_TRUE(dtNull == dtNull2);
    EXPECT_FALSE(dtInvalid == dtInvalid);
    EXPECT_FALSE(dtValid == dtNull);
    EXPECT_TRUE(dtValid == COleDateTime(2024, 5, 1, 0, 0, 0));
    EXPECT_TRUE(dtValid != dtInvalid);
}

TEST(COleDateTimeTest, ArithmeticAndOrderAcrossTheEpoch)
{
    COleDateTime dt0629(1899, 12, 29, 6, 0, 0);  // -1.25
    COleDateTime dt1829(1899, 12, 29, 18, 0, 0);  // -1.75
    COleDateTime dtEpoch(0.0);
    EXPECT_TRUE(dt0629 < dt1829);  // the raw doubles order the other way
    EXPECT_TRUE(dt1829 < dtEpoch);
    EXPECT_TRUE(dtEpoch > dt0629);
    EXPECT_TRUE(dt1829 >= dt0629);
    // Differences are taken in elapsed time. Subtracting the raw doubles would give -0.5 here and
    // 3.75 on the next line.
    EXPECT_DOUBLE_EQ(static_cast<double>(dt1829 - dt0629), 0.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(COleDateTime(2.5) - dt0629), 3.25);

    // Each step goes through elapsed time and back to the signed form. 29 December 06:00 plus a
    // day is 30 December 06:00, 0.25; less 12 hours is 29 December 18:00, -1.75, where plain
    // subtraction would give -0.25; 36 hours more is 31 December 06:00, 1.25.
    COleDateTime dt = dt0629 + COleDateTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(dt.m_dt, 0.25);
    dt -= COleDateTimeSpan(0, 12, 0, 0);
    EXPECT_EQ(dt.m_dt, -1.75);
    dt += COleDateTimeSpan(0, 36, 0, 0);
    EXPECT_EQ(dt.m_dt, 1.25);

    COleDateTime dtLeap(2024, 2, 28, 23, 0, 0);
    dtLeap += COleDateTimeSpan(0, 2, 0, 0);
    EXPECT_EQ(dtLeap.Format(u"%Y-%m-%d %H:%M:%S"), u"2024-02-29 01:00:00");
    COleDateTime dtLater(2024, 3, 1, 1, 0, 0);
    EXPECT_EQ((dtLater - dtLeap).GetTotalSeconds(), 86400.0);
}

TEST(COleDateTimeTest, FormatFields)
{
    COleDateTime dt(2024, 5, 1, 13, 5, 9);  // a Wednesday
    // The # flag drops leading zeros, %% gives one percent sign, and an unknown code such as %Q or
    // a lone % at the end stays in the text as written.
    struct Row {
        const char16_t* pszFormat;
        const char16_t* pszText;
    } const rows[] = {
        {u"%Y-%m-%d %H:%M:%S", u"2024-05-01 13:05:09"},
        {u"%Y-%m-%dT%H:%M:%S.000", u"2024-05-01T13:05:09.000"},
        {u"%a %A %b %B", u"Wed Wednesday May May"},
        {u"%d|%m|%y|%j|%w", u"01|05|24|122|3"},
        {u"%I %p", u"01 PM"},
        {u"%#d/%#m/%Y %#H", u"1/5/2024 13"},
        {u"%c", u"05/01/24 13:05:09"},
        {u"%x %X", u"05/01/24 13:05:09"},
        {u"100%% %Q", u"100% %Q"},
        {u"%Y%m%d %H-%M-%S %Hh%M", u"20240501 13-05-09 13h05"},
        {u"", u""},
        {u"trailing %", u"trailing %"},
    };
    for (const Row& row : rows) EXPECT_EQ(dt.Format(row.pszFormat), row.pszText) << Utf8(row.pszFormat);

    EXPECT_EQ(COleDateTime(2024, 1, 1, 0, 30, 0).Format(u"%I:%M %p"), u"12:30 AM");
    EXPECT_EQ(COleDateTime(2024, 1, 1, 12, 0, 0).Format(u"%I %p"), u"12 PM");
    // Years are printed without padding, so year 100 has three digits; the round-trip test shows
    // that the parser takes this form as well as 0100.
    EXPECT_EQ(COleDateTime(100, 12, 31, 0, 0, 0).Format(u"%Y %y %j %A"), u"100 00 365 Friday");

    // Without a format the text leaves out what is empty: midnight drops the time and day zero
    // drops the date. 0.0 is both, and then the time is what remains.
    EXPECT_EQ(dt.Format(), u"5/1/2024 1:05:09 PM");
    EXPECT_EQ(dt.Format(VAR_DATEVALUEONLY), u"5/1/2024");
    EXPECT_EQ(dt.Format(VAR_TIMEVALUEONLY), u"1:05:09 PM");
    EXPECT_EQ(COleDateTime(2024, 5, 1, 0, 0, 0).Format(), u"5/1/2024");
    EXPECT_EQ(COleDateTime(0.5).Format(), u"12:00:00 PM");
    EXPECT_EQ(COleDateTime(0.0).Format(), u"12:00:00 AM");
}

TEST(COleDateTimeTest, ParseForms)
{
    const DATE dDay = 45413.0;  // 2024-05-01
    const DATE dTime = (13 * 3600 + 5 * 60 + 9) * c_dSecond;
    // Slash dates read month first. Of the two-digit years, 24 reads as 2024 and 99 as 1999 (36525
    // is the day before 2000-01-01). A time without a date gives a value on day zero.
    struct Row {
        const char16_t* pszText;
        DATE dt;
    } const rows[] = {
        {u"2024-05-01T13:05:09", dDay + dTime},
        {u"2024-05-01 13:05:09", dDay + dTime},
        {u"  2024-5-1   13:05:09  ", dDay + dTime},
        {u"2024-05-01", dDay},
        {u"2024-05-01T13:05", dDay + dTime - 9 * c_dSecond},
        {u"2024-05-01T13:05:09.000", dDay + dTime},
        {u"5/1/2024 1:05:09 PM", dDay + dTime},
        {u"05/01/2024 13:05:09", dDay + dTime},
        {u"5/1/24", dDay},
        {u"12/31/99", 36525.0},
        {u"13:05:09", dTime},
        {u"1:05:09 pm", dTime},
        {u"12:00 AM", 0.0},
        {u"0100-01-01T00:00:00", -657434.0},
        {u"9999-12-31T23:59:59", 2958465.0 + 86399 * c_dSecond},
    };
    for (const Row& row : rows) {
        COleDateTime dt;
        ASSERT_TRUE(dt.ParseDateTime(row.pszText)) << Utf8(row.pszText);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::valid);
        // The tolerance of 1e-9 days is about 0.09 milliseconds, which allows for rounding in the
        // sums but is far below a second.
        EXPECT_NEAR(dt.m_dt, row.dt, 1e-9) << Utf8(row.pszText);
    }

    COleDateTime dtMs;
    ASSERT_TRUE(dtMs.ParseDateTime(u"2024-05-01T13:05:09.250"));
    // The fraction of a second is kept in the double, even though the getters round to whole
    // seconds.
    EXPECT_NEAR((dtMs.m_dt - (dDay + dTime)) * 86400, 0.25, 1e-4);

    // Refused are, among others, an hour without minutes, a point with no digits after it, hour 0
    // with PM, a zone letter, a blank after T and a year below 100.
    const char16_t* const apszBad[] = {
        u"",           u"   ",           u"2021-13-04 05:06:07", u"2024-02-30",         u"2024-05-01T25:00:00",
        u"hello",      u"2024-05-01X",   u"2024-05-01T13",       u"13:05:09.",          u"0:00 PM",
        u"2024/05/01", u"20240501",      u"2024-05-01T13:05:09Z", u"0099-12-31",        u"13:61",
        u"2024-05-01T",  u"2024-05-01T 13:05",
    };
    for (const char16_t* psz : apszBad) {
        // Failure also clears the number: the 45000.0 from before must not remain.
        COleDateTime dt(45000.0);
        EXPECT_FALSE(dt.ParseDateTime(psz)) << Utf8(psz);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid) << Utf8(psz);
        EXPECT_EQ(dt.m_dt, 0.0);
    }
    COleDateTime dtNullText;
    EXPECT_FALSE(dtNullText.ParseDateTime(nullptr));

    // The flags choose which half of the full text is stored. The object is reused, so each parse
    // must replace the earlier result.
    COleDateTime dt;
    ASSERT_TRUE(dt.ParseDateTime(u"2024-05-01T13:05:09", VAR_DATEVALUEONLY));
    EXPECT_EQ(dt.m_dt, dDay);
    ASSERT_TRUE(dt.ParseDateTime(u"2024-05-01T13:05:09", VAR_TIMEVALUEONLY));
    EXPECT_NEAR(dt.m_dt, dTime, 1e-12);
}

TEST(COleDateTimeTest, TimeTAndFileTimeConversions)
{
    // -2209161600 would be midnight at the start of 1899-12-30, so the last two rows lie five
    // hours after and five hours before it, on both sides of the sign change.
    struct Row {
        std::time_t t;
        Fields f;
    } const rows[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {1714557609, {2024, 5, 1, 10, 0, 9}},
        {253402300799, {9999, 12, 31, 23, 59, 59}},
        {-2208988800, {1900, 1, 1, 0, 0, 0}},
        {-2209075200, {1899, 12, 31, 0, 0, 0}},
        {-2209143600, {1899, 12, 30, 5, 0, 0}},
        {-2209179600, {1899, 12, 29, 19, 0, 0}},
    };
    for (const Row& row : rows) {
        COleDateTime dt = COleDateTime::FromTimeTUtc(row.t);
        ExpectFields(dt, row.f, std::to_string(row.t));
        std::time_t tBack = 0;
        ASSERT_TRUE(dt.GetAsTimeTUtc(tBack));
        EXPECT_EQ(tBack, row.t);

        FILETIME ft;
        ASSERT_TRUE(dt.GetAsFileTimeUtc(ft));
        // A FILETIME counts 100 ns steps from the start of 1601; 11644473600 is the number of
        // seconds from then to 1970.
        EXPECT_EQ(FileTimeToUInt64(ft), static_cast<ULONGLONG>((row.t + 11644473600LL) * 10000000LL)) << row.t;
        EXPECT_EQ(COleDateTime::FromFileTimeUtc(ft), dt);
    }
    EXPECT_EQ(COleDateTime::FromTimeTUtc(253402300800).GetStatus(), COleDateTime::invalid);  // year 10000

    // Millisecond FILETIMEs survive the round trip through the double.
    SYSTEMTIME st{2024, 5, 3, 1, 10, 0, 9, 123};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    COleDateTime dt = COleDateTime::FromFileTimeUtc(ft);
    EXPECT_EQ(dt.Format(u"%Y-%m-%d %H:%M:%S"), u"2024-05-01 10:00:09");
    FILETIME ftBack;
    ASSERT_TRUE(dt.GetAsFileTimeUtc(ftBack));
    // Near 45413 neighbouring doubles lie 2^-37 day apart, about 0.6 microseconds, so single 100
    // ns steps cannot all be told apart, while a whole number of milliseconds such as .123 comes
    // back exactly.
    EXPECT_EQ(FileTimeToUInt64(ftBack), FileTimeToUInt64(ft));

    // SYSTEMTIME construction drops the milliseconds.
    EXPECT_EQ(COleDateTime(SYSTEMTIME{2024, 5, 3, 1, 10, 0, 9, 999}).GetSecond(), 9);

    // The time_t and FILETIME constructors give local time: 10:00:09 UTC is 12:00:09 summer time in Berlin.
    CScopedTimeZone zone("Europe/Berlin");
    std::time_t t = 1714557609;
    COleDateTime dtLocal(t);
    ExpectFields(dtLocal, Fields{2024, 5, 1, 12, 0, 9}, "local");
    EXPECT_EQ(COleDateTime(UInt64ToFileTime((t + 11644473600LL) * 10000000LL)), dtLocal);
    ExpectFields(COleDateTime(std::time_t{1704067200}), Fields{2024, 1, 1, 1, 0, 0}, "local in winter");
}

TEST(COleDateTimeSpanTest, TotalSecondsRuleAndParts)
{
    // Totals round to the nearest second with halves away from zero, so 1.5 gives 2 and -1.5 gives
    // -2.
    struct Row {
        double dSeconds;
        double dTotalSeconds;
    } const rows[] = {
        {0.0, 0}, {0.49, 0}, {0.5, 1}, {1.4, 1}, {1.5, 2}, {-1.4, -1}, {-1.5, -2}, {59.6, 60}, {86399.5, 86400},
    };
    for (const Row& row : rows) {
        COleDateTimeSpan span(row.dSeconds / 86400.0);
        EXPECT_EQ(span.GetTotalSeconds(), row.dTotalSeconds) << row.dSeconds;
    }

    COleDateTimeSpan span(0, 0, 90, 0);  // fields may overflow
    EXPECT_EQ(span.GetHours(), 1);
    EXPECT_EQ(span.GetMinutes(), 30);
    // GetHours and GetMinutes are the parts left after the larger units. The GetTotal calls count
    // the whole span in one unit and drop the rest, so 90 minutes are 1 whole hour.
    EXPECT_EQ(span.GetTotalMinutes(), 90.0);
    EXPECT_EQ(span.GetTotalHours(), 1.0);

    COleDateTimeSpan span2(1, 2, 3, 4);
    // Compared exactly, so the constructor's sum must round to the same double as this one. The
    // 93784 below is 86400 + 7200 + 180 + 4.
    EXPECT_EQ(span2.m_span, 1 + 2.0 / 24 + 3.0 / 1440 + 4.0 / 86400);
    EXPECT_EQ(span2.GetDays(), 1);
    EXPECT_EQ(span2.GetHours(), 2);
    EXPECT_EQ(span2.GetMinutes(), 3);
    EXPECT_EQ(span2.GetSeconds(), 4);
    EXPECT_EQ(span2.GetTotalSeconds(), 93784.0);
    EXPECT_EQ(span2.GetTotalDays(), 1.0);

    COleDateTimeSpan neg = -span2;
    EXPECT_EQ(neg.GetDays(), -1);
    EXPECT_EQ(neg.GetHours(), -2);
    EXPECT_EQ(neg.GetSeconds(), -4);
    EXPECT_EQ(neg.GetTotalSeconds(), -93784.0);

    COleDateTimeSpan almostMinute((59.6) / 86400.0);  // parts come from the rounded total
    EXPECT_EQ(almostMinute.GetMinutes(), 1);
    EXPECT_EQ(almostMinute.GetSeconds(), 0);

    // Whole minutes are counted after adding half a second: 4:59.6 is 5 minutes, 4:59.4 is 4.
    EXPECT_EQ(COleDateTimeSpan(299.6 / 86400.0).GetTotalMinutes(), 5.0);
    EXPECT_EQ(COleDateTimeSpan(299.4 / 86400.0).GetTotalMinutes(), 4.0);
    EXPECT_EQ(COleDateTimeSpan(-299.6 / 86400.0).GetTotalMinutes(), -5.0);
}

TEST(COleDateTimeSpanTest, FormatStatusAndArithmetic)
{
    // %D has no padding, while the time parts pad to two places. A negative span puts the sign on
    // each part, where it takes the place of the zero: -2:-3:-4. An unknown code disappears here,
    // whereas COleDateTime::Format keeps it.
    struct Row {
        COleDateTimeSpan span;
        const char16_t* pszFormat;
        const char16_t* pszText;
    } const rows[] = {
        {COleDateTimeSpan(1, 2, 3, 4), u"%D Day(s) %H:%M:%S", u"1 Day(s) 02:03:04"},
        {COleDateTimeSpan(0, 0, 5, 7), u"%M:%S", u"05:07"},
        {COleDateTimeSpan(12, 0, 0, 0), u"%D%%", u"12%"},
        {COleDateTimeSpan(0, 0, 0, 0), u"%H:%M:%S %Q.", u"00:00:00 ."},
        {-COleDateTimeSpan(0, 2, 3, 4), u"%H:%M:%S", u"-2:-3:-4"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.span.Format(row.pszFormat), row.pszText) << Utf8(row.pszText);

    COleDateTimeSpan spanNull;
    spanNull.SetStatus(COleDateTimeSpan::null);
    COleDateTimeSpan spanInvalid;
    spanInvalid.SetStatus(COleDateTimeSpan::invalid);
    EXPECT_EQ(spanNull.Format(u"%H"), u"");
    EXPECT_EQ(spanInvalid.Format(u"%H"), u"Invalid DateTimeSpan");

    COleDateTimeSpan a(0, 1, 0, 0);
    EXPECT_EQ((a + spanNull).GetStatus(), COleDateTimeSpan::null);
    EXPECT_EQ((a - spanInvalid).GetStatus(), COleDateTimeSpan::invalid);
    EXPECT_EQ((spanInvalid + spanNull).GetStatus(), COleDateTimeSpan::null);
    // Multiplying and dividing leave the operand at one hour, so adding 30 minutes gives 90, and
    // taking off two hours gives -30.
    EXPECT_EQ((a * 3).GetTotalSeconds(), 10800.0);
    EXPECT_EQ((a / 4).GetTotalSeconds(), 900.0);
    a += COleDateTimeSpan(0, 0, 30, 0);
    EXPECT_EQ(a.GetTotalMinutes(), 90.0);
    a -= COleDateTimeSpan(0, 2, 0, 0);
    EXPECT_EQ(a.GetTotalMinutes(), -30.0);
    EXPECT_TRUE(a < COleDateTimeSpan());

    COleDateTimeSpan spanNull2;
    spanNull2.SetStatus(COleDateTimeSpan::null);
    EXPECT_TRUE(spanNull == spanNull2);
    EXPECT_FALSE(spanInvalid == spanInvalid);
    EXPECT_TRUE(COleDateTimeSpan(0, 0, 0, 1) == COleDateTimeSpan(0, 0, 0, 1));
}

}  // namespace
