/*
 * Exercises CTimeTools: text formats, the UTC clock, conversion between UTC and local time, date
 * and time parts, the fixed numbering of zones, and the stretches of constant offset. What a
 * conversion should give depends on the CScopedTimeZone in scope, so tests that need a zone other
 * than the fixture's declare their own. Converted values and ranges are compared as df_transfer
 * text, which carries milliseconds and shows a readable difference on failure.
 */
#include "tevcmn/timetools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/timeutil.h"
#include "testsupport/timezone.h"
#include "tevcmn/tests/testdates.h"

#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

// Every case runs in a zone other than UTC, where a conversion that forgets the zone shows.
class TimeTools : public ::testing::Test {
private:
    // A new fixture object is built for each TEST_F, so the zone is set before the test body runs.
    // A plain TEST does not get it and has to set its own.
    CScopedTimeZone m_zone{"America/New_York"};
};

// Adds milliseconds, which the constructor with calendar fields does not take; 250 ms is 250 /
// 86400000, about 0.0000029 of a day.
COleDateTime PlusMs(const COleDateTime& odt, int nMs)
{
    // The sum is made on a straight scale of days, not on m_dt itself. Before 1899-12-30 the
    // fraction of an OLE date still counts forward from midnight: -1.25 is 06:00 on 1899-12-29,
    // which is -0.75 on the straight scale. Adding to the raw value would move such a time
    // backwards.
    return COleDateTime(COleDateTime::DateFromDouble(COleDateTime::DoubleFromDate(odt.m_dt) + nMs / 86400000.0));
}

TEST_F(TimeTools, Formats)
{
    // The 123 ms appear in df_transfer alone; the other formats have to drop them.
    const COleDateTime odt = PlusMs(COleDateTime(2026, 12, 17, 8, 36, 54), 123);
    // The cases include day zero, a negative date, and 999 ms before a new year, which must not
    // round up into 2027. A value whose status is null or invalid gives empty text in place of a
    // date.
    const struct {
        COleDateTime odt;
        DWORD dwFormat;
        const char16_t* psz;
    } s_cases[] = {
        {odt, CTimeTools::df_transfer, u"2026-12-17T08:36:54.123"},
        {odt, CTimeTools::df_default, u"2026-12-17 08:36:54"},
        {odt, CTimeTools::df_date, u"2026-12-17"},
        {odt, CTimeTools::df_time, u"08:36:54"},
        {COleDateTime(0.0), CTimeTools::df_transfer, u"1899-12-30T00:00:00.000"},
        {COleDateTime(-1.25), CTimeTools::df_transfer, u"1899-12-29T06:00:00.000"},
        {PlusMs(COleDateTime(2026, 12, 31, 23, 59, 59), 999), CTimeTools::df_transfer, u"2026-12-31T23:59:59.999"},
        {COleDateTime(9999, 12, 31, 23, 59, 59), CTimeTools::df_transfer, u"9999-12-31T23:59:59.000"},
        {WithStatus(COleDateTime::null), CTimeTools::df_transfer, u""},
        {WithStatus(COleDateTime::invalid), CTimeTools::df_default, u""},
    };
    for (const auto& c : s_cases)
        EXPECT_EQ(CString(c.psz), CTimeTools::Format(c.odt, c.dwFormat));
}

TEST_F(TimeTools, CurrentTimeIsUtc)
{
    CScopedTimeZone zone("Asia/Kolkata");  // local time is already 2024-07-10 02:10
    CTestClock clock(2024, 7, 9, 20, 40, 15);
    // The quarter second separates the two calls: GetCurrentTimeUTC has to equal the whole second,
    // while the SYSTEMTIME keeps the 250 ms.
    clock.Advance(250);
    EXPECT_EQ(CTimeTools::GetCurrentTimeUTC(), COleDateTime(2024, 7, 9, 20, 40, 15));
    SYSTEMTIME st = CTimeTools::GetCurrentSystemTimeUTC();
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 7);
    EXPECT_EQ(st.wDay, 9);
    EXPECT_EQ(st.wHour, 20);
    EXPECT_EQ(st.wMinute, 40);
    EXPECT_EQ(st.wSecond, 15);
    EXPECT_EQ(st.wMilliseconds, 250);
}

TEST_F(TimeTools, UtcAndLocalConvertBothWaysWithTheSystemZones)
{
    // Berlin is two hours ahead in July and one in January, where 23:30 passes midnight into the
    // 16th. New York steps back over the year's end, and Kathmandu's 5:45 shows an offset cut to
    // whole hours. The last case checks that milliseconds survive.
    const struct {
        const char* pszZone;
        COleDateTime odtUTC;
        COleDateTime odtLocal;
    } s_cases[] = {
        {"UTC", COleDateTime(2026, 7, 1, 12, 0, 0), COleDateTime(2026, 7, 1, 12, 0, 0)},
        {"Europe/Berlin", COleDateTime(2026, 7, 1, 12, 0, 0), COleDateTime(2026, 7, 1, 14, 0, 0)},
        {"Europe/Berlin", COleDateTime(2026, 1, 15, 23, 30, 0), COleDateTime(2026, 1, 16, 0, 30, 0)},
        {"America/New_York", COleDateTime(2026, 1, 1, 3, 0, 0), COleDateTime(2025, 12, 31, 22, 0, 0)},
        {"Asia/Kathmandu", COleDateTime(2026, 3, 1, 0, 0, 0), COleDateTime(2026, 3, 1, 5, 45, 0)},
        {"Europe/Berlin", PlusMs(COleDateTime(2026, 7, 1, 12, 0, 0), 250),
         PlusMs(COleDateTime(2026, 7, 1, 14, 0, 0), 250)},
    };
    for (const auto& c : s_cases) {
        // Takes the place of the fixture's zone for one turn of the loop.
        CScopedTimeZone zone(c.pszZone);
        COleDateTime odtLocal = CTimeTools::DateTimeUTCToLocal(c.odtUTC);
        // Text to the millisecond leaves out differences in the last bits of the day count, which
        // adding an offset to a double can cause.
        EXPECT_EQ(CTimeTools::Format(c.odtLocal, CTimeTools::df_transfer), CTimeTools::Format(odtLocal, CTimeTools::df_transfer))
            << c.pszZone;
        COleDateTime odtUTC = CTimeTools::DateTimeLocalToUTC(c.odtLocal);
        EXPECT_EQ(CTimeTools::Format(c.odtUTC, CTimeTools::df_transfer), CTimeTools::Format(odtUTC, CTimeTools::df_transfer))
            << c.pszZone;
        // Both ways to UTC must agree on each case, so neither can change alone.
        EXPECT_EQ(CTimeTools::Format(odtUTC, CTimeTools::df_transfer),
                  CTimeTools::Format(CTimeTools::DateTimeLocalToUTC_system(c.odtLocal), CTimeTools::df_transfer));
    }
    CScopedTimeZone zone("Europe/Berlin");
    // A value without a valid date keeps its status through both conversions: null stays null and
    // invalid stays invalid.
    for (const COleDateTime& odt : {WithStatus(COleDateTime::null), WithStatus(COleDateTime::invalid)}) {
        EXPECT_EQ(odt.GetStatus(), CTimeTools::DateTimeUTCToLocal(odt).GetStatus());
        EXPECT_EQ(odt.GetStatus(), CTimeTools::DateTimeLocalToUTC(odt).GetStatus());
    }
}

TEST_F(TimeTools, DateAndTimeParts)
{
    const COleDateTime odt(2026, 12, 17, 8, 36, 54);
    EXPECT_EQ(COleDateTime(2026, 12, 17, 0, 0, 0), CTimeTools::GetDatePart(odt));
    // A time alone is a fraction of day zero, so it carries the date 1899-12-30.
    EXPECT_EQ(COleDateTime(1899, 12, 30, 8, 36, 54), CTimeTools::GetTimePart(odt));
    EXPECT_EQ(odt, CTimeTools::CombineDateTimeParts(CTimeTools::GetDatePart(odt), CTimeTools::GetTimePart(odt)));
    // Before the epoch the time still counts forward from midnight.
    const COleDateTime odtOld(-1.25);
    // The value -1.25 splits into the date -1 and the time 0.25. Joining them must subtract the
    // time, -1 - 0.25 = -1.25; a plain sum gives -0.75, which is 18:00 on 1899-12-30.
    EXPECT_EQ(COleDateTime(1899, 12, 29, 0, 0, 0), CTimeTools::GetDatePart(odtOld));
    EXPECT_EQ(COleDateTime(1899, 12, 30, 6, 0, 0), CTimeTools::GetTimePart(odtOld));
    EXPECT_EQ(odtOld, CTimeTools::CombineDateTimeParts(CTimeTools::GetDatePart(odtOld), CTimeTools::GetTimePart(odtOld)));

    EXPECT_EQ(COleDateTime::null, CTimeTools::GetDatePart(WithStatus(COleDateTime::null)).GetStatus());
    // Taking a part of a null value gives null, but joining with a null on either side gives
    // invalid.
    EXPECT_EQ(COleDateTime::invalid, CTimeTools::CombineDateTimeParts(WithStatus(COleDateTime::null), odt).GetStatus());
    EXPECT_EQ(COleDateTime::invalid, CTimeTools::CombineDateTimeParts(odt, WithStatus(COleDateTime::null)).GetStatus());
}

}  // namespace

namespace {

TEST_F(TimeTools, ZoneIdsAreFixedAndFoundByNameOrOtherName)
{
    // Stored ids: these numbers must never change.
    const struct {
        int nId;
        const char16_t* pszName;
    } s_fixed[] = {{1, u"Africa/Abidjan"}, {151, u"America/New_York"}, {312, u"Etc/GMT"},
                   {339, u"Etc/UTC"},      {345, u"Europe/Berlin"}};
    for (const auto& c : s_fixed) {
        EXPECT_EQ(CString(c.pszName), CTimeTools::GetTimeZoneName(c.nId));
        EXPECT_EQ(c.nId, CTimeTools::FindTimeZone(c.pszName));
        EXPECT_TRUE(CTimeTools::IsValidTimeZone(c.nId, 0));
    }
    // Letter case does not matter, and another name leads to the id of the listed zone: UTC to
    // Etc/UTC, US/Eastern to America/New_York.
    EXPECT_EQ(345, CTimeTools::FindTimeZone(u"EUROPE/berlin"));
    EXPECT_EQ(339, CTimeTools::FindTimeZone(u"UTC"));
    EXPECT_EQ(151, CTimeTools::FindTimeZone(u"US/Eastern"));
    // Apart from case the match is exact: the trailing space is not trimmed.
    const char16_t* const s_unknown[] = {u"", u" ", u"Europe/Berlin ", u"Mars/Olympus", u"%", u"\U0001F600"};
    for (const char16_t* psz : s_unknown)
        EXPECT_EQ(CTimeTools::invalid_tz, CTimeTools::FindTimeZone(psz));
    EXPECT_EQ(CTimeTools::invalid_tz, CTimeTools::FindTimeZone(nullptr));
    // Valid ids run from 1 to 447, so 0 and 448 are the nearest outside. Adding a zone at the end
    // makes 448 valid, and this list has to move with it.
    for (int nId : {INT_MIN, -1, 0, 448, INT_MAX}) {
        EXPECT_FALSE(CTimeTools::IsValidTimeZone(nId));
        EXPECT_EQ(CString(), CTimeTools::GetTimeZoneName(nId));
    }
    // Every id reads back through its name.
    for (int nId = 1; CTimeTools::IsValidTimeZone(nId); ++nId)
        ASSERT_EQ(nId, CTimeTools::FindTimeZone(CTimeTools::GetTimeZoneName(nId)));
}

// The ids stored so far, from a snapshot of the list: a zone name moved or removed changes what stored
// ids mean, and fails here by id. New zones only go to the end.
TEST_F(TimeTools, ZoneIdsKeepEveryStoredName)
{
    // The environment variable names another data directory; when it is unset or empty, the
    // compiled-in one is used.
    const char* pszDir = std::getenv("QEL_TEST_DATA");
    std::ifstream in(std::string(pszDir && *pszDir ? pszDir : QEL_TEST_DATA_DIR) + "/tzids.txt");
    ASSERT_TRUE(in.good());
    std::string strLine;
    int nId = 0;
    while (std::getline(in, strLine)) {
        // Blank lines and # lines take no id, so the first name is 1 and the order of the names
        // alone sets the rest.
        if (strLine.empty() || strLine[0] == '#') continue;
        ++nId;
        // The loop goes on after a mismatch, so a name inserted in the middle reports each id it
        // shifted.
        EXPECT_EQ(strLine, CTimeTools::GetTimeZoneName(nId).ToUtf8()) << "id " << nId;
    }
    // Guards the snapshot itself: a file cut short would otherwise pass with fewer names.
    EXPECT_EQ(nId, 447);
}

TEST_F(TimeTools, CurrentZoneFromTheEnvironment)
{
    {
        CScopedTimeZone zone("Europe/Berlin");
        EXPECT_EQ(345, CTimeTools::GetCurrentTz());
    }
    {
        // A TZ value may also be a colon and a file path; the zone's name has to be found in it to
        // reach id 151.
        CScopedTimeZone zone(":/usr/share/zoneinfo/America/New_York");
        EXPECT_EQ(151, CTimeTools::GetCurrentTz());
    }
    {
        CScopedTimeZone zone("CET-1CEST");  // a rule, not a named zone
        EXPECT_EQ(CTimeTools::invalid_tz, CTimeTools::GetCurrentTz());
    }
}

}  // namespace

namespace {

// Puts a range on one line, its offset in minutes: 60 for Berlin's winter, 120 for its summer. The
// temporaries behind GetString() live until the Format call ends.
CString RangeText(const CTimeTools::TIME_OFFSET_RANGE& r)
{
    CString str;
    str.Format(u"%s..%s %ld", CTimeTools::Format(r.odtStart, CTimeTools::df_transfer).GetString(),
               CTimeTools::Format(r.odtEnd, CTimeTools::df_transfer).GetString(), r.nOffset);
    return str;
}

// Stretches of constant offset in Berlin: one in winter alone, the spring gap lying in neither
// neighbour, the repeated autumn hour lying in both.
TEST(TimeOffsetRanges, SplitAtTheChangesOfTheClocks)
{
    CScopedTimeZone zone("Europe/Berlin");
    // In spring 02:00 becomes 03:00, so one range ends at 01:59:59.999 and the next starts at
    // 03:00. In autumn 03:00 becomes 02:00, so the first ends at 02:59:59.999 and the next starts
    // earlier, at 02:00. The ends of the asked period are kept as given.
    struct Case {
        COleDateTime odtFrom, odtTo;
        std::vector<const char*> ranges;
    } cases[] = {
        {COleDateTime(2024, 1, 5, 8, 0, 0), COleDateTime(2024, 2, 1, 9, 30, 0),
         {"2024-01-05T08:00:00.000..2024-02-01T09:30:00.000 60"}},
        {COleDateTime(2024, 3, 30, 12, 0, 0), COleDateTime(2024, 4, 2, 0, 0, 0),
         {"2024-03-30T12:00:00.000..2024-03-31T01:59:59.999 60", "2024-03-31T03:00:00.000..2024-04-02T00:00:00.000 120"}},
        {COleDateTime(2024, 10, 27, 0, 0, 0), COleDateTime(2024, 10, 27, 5, 0, 0),
         {"2024-10-27T00:00:00.000..2024-10-27T02:59:59.999 120", "2024-10-27T02:00:00.000..2024-10-27T05:00:00.000 60"}},
        {COleDateTime(2023, 12, 1, 0, 0, 0), COleDateTime(2024, 12, 1, 0, 0, 0),
         {"2023-12-01T00:00:00.000..2024-03-31T01:59:59.999 60", "2024-03-31T03:00:00.000..2024-10-27T02:59:59.999 120",
          "2024-10-27T02:00:00.000..2024-12-01T00:00:00.000 60"}},
    };
    for (const Case& c : cases) {
        std::vector<CTimeTools::TIME_OFFSET_RANGE> arr;
        ASSERT_TRUE(CTimeTools::GetUTCOffsetRanges(c.odtFrom, c.odtTo, arr));
        // Stops on a different count, since the loop below indexes the expected list by the
        // position in arr.
        ASSERT_EQ(c.ranges.size(), arr.size()) << c.ranges.front();
        for (size_t i = 0; i < arr.size(); ++i) EXPECT_EQ(CString::FromUtf8(c.ranges[i]), RangeText(arr[i]));
    }
    std::vector<CTimeTools::TIME_OFFSET_RANGE> arr;
    // A period that ends before it starts, or has a null end, returns false and adds no range.
    EXPECT_FALSE(CTimeTools::GetUTCOffsetRanges(COleDateTime(2024, 2, 1, 0, 0, 0), COleDateTime(2024, 1, 1, 0, 0, 0), arr));
    COleDateTime odtNull;
    odtNull.SetStatus(COleDateTime::null);
    EXPECT_FALSE(CTimeTools::GetUTCOffsetRanges(odtNull, COleDateTime(2024, 1, 1, 0, 0, 0), arr));
    EXPECT_TRUE(arr.empty());
}

}  // namespace
