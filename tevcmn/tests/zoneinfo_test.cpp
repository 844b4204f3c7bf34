#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ctime>
#include <string>

#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"
#include "tevcmn/zoneinfo.h"

namespace {

COleDateTime At(const char* psz)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    EXPECT_EQ(5, std::sscanf(psz, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi)) << psz;
    return COleDateTime(y, mo, d, h, mi, 0);
}

std::string Text(const COleDateTime& odt)
{
    return CTimeTools::Format(odt).ToUtf8();
}

int Zone(const char16_t* pszName)
{
    int nId = CTimeTools::FindTimeZone(pszName);
    EXPECT_TRUE(CTimeTools::IsValidTimeZone(nId));
    return nId;
}

// The server's own zone is none of the zones converted to: a conversion must not depend on it.
class ZoneInfo : public ::testing::Test {
private:
    CScopedTimeZone m_zone{"Asia/Kolkata"};
};

TEST_F(ZoneInfo, LocalTimesAcrossClockChanges)
{
    const struct {
        const char16_t* pszZone;
        const char* pszUTC;
        const char* pszLocal;
    } s_cases[] = {
        {u"Europe/Berlin", "2026-03-29 00:59", "2026-03-29 01:59"},
        {u"Europe/Berlin", "2026-03-29 01:00", "2026-03-29 03:00"},
        {u"Europe/Berlin", "2026-10-25 00:30", "2026-10-25 02:30"},  // first 02:30, summer time
        {u"Europe/Berlin", "2026-10-25 01:30", "2026-10-25 02:30"},  // second 02:30, winter time
        {u"America/New_York", "2026-03-08 07:30", "2026-03-08 03:30"},
        {u"America/New_York", "2026-11-01 05:30", "2026-11-01 01:30"},
        {u"America/New_York", "2026-11-01 06:30", "2026-11-01 01:30"},
        {u"Australia/Sydney", "2026-04-04 15:30", "2026-04-05 02:30"},
        {u"Australia/Sydney", "2026-04-04 16:30", "2026-04-05 02:30"},
        {u"Australia/Sydney", "2026-10-03 16:30", "2026-10-04 03:30"},
        {u"Asia/Kathmandu", "2026-03-01 00:00", "2026-03-01 05:45"},
        // Past the listed transitions the zone's rule takes over.
        {u"Europe/Berlin", "2100-03-28 01:00", "2100-03-28 03:00"},
        {u"Europe/Berlin", "2100-07-01 12:00", "2100-07-01 14:00"},
        {u"Europe/Berlin", "2100-12-01 12:00", "2100-12-01 13:00"},
    };
    for (const auto& c : s_cases) {
        COleDateTime odtLocal;
        ASSERT_TRUE(CTimeTools::DateTimeUTCToZone(At(c.pszUTC), Zone(c.pszZone), odtLocal)) << c.pszUTC;
        EXPECT_EQ(Text(At(c.pszLocal)), Text(odtLocal)) << c.pszUTC;
    }
}

TEST_F(ZoneInfo, SkippedAndRepeatedLocalTimes)
{
    const struct {
        const char16_t* pszZone;
        const char* pszLocal;
        const char* pszUTC;
    } s_cases[] = {
        // Skipped: read with the offset before the change, so it lands after the change.
        {u"Europe/Berlin", "2026-03-29 02:30", "2026-03-29 01:30"},
        {u"America/New_York", "2026-03-08 02:30", "2026-03-08 07:30"},
        {u"Australia/Sydney", "2026-10-04 02:30", "2026-10-03 16:30"},
        // Repeated: the first occurrence.
        {u"Europe/Berlin", "2026-10-25 02:30", "2026-10-25 00:30"},
        {u"America/New_York", "2026-11-01 01:30", "2026-11-01 05:30"},
        {u"Australia/Sydney", "2026-04-05 02:30", "2026-04-04 15:30"},
        // Ordinary times either side.
        {u"Europe/Berlin", "2026-03-29 01:59", "2026-03-29 00:59"},
        {u"Europe/Berlin", "2026-03-29 03:00", "2026-03-29 01:00"},
        {u"Europe/Berlin", "2026-10-25 03:00", "2026-10-25 02:00"},
        {u"Europe/Berlin", "2100-03-28 02:30", "2100-03-28 01:30"},
    };
    for (const auto& c : s_cases) {
        COleDateTime odtUTC;
        ASSERT_TRUE(CTimeTools::DateTimeZoneToUTC(At(c.pszLocal), Zone(c.pszZone), odtUTC)) << c.pszLocal;
        EXPECT_EQ(Text(At(c.pszUTC)), Text(odtUTC)) << c.pszLocal;
    }

    COleDateTime odtOut = At("2000-01-01 00:00");
    EXPECT_FALSE(CTimeTools::DateTimeZoneToUTC(At("2026-01-01 00:00"), 0, odtOut));
    EXPECT_FALSE(CTimeTools::DateTimeUTCToZone(At("2026-01-01 00:00"), 100000, odtOut));
    COleDateTime odtNull;
    odtNull.SetStatus(COleDateTime::null);
    EXPECT_FALSE(CTimeTools::DateTimeUTCToZone(odtNull, Zone(u"Europe/Berlin"), odtOut));
    EXPECT_EQ("2000-01-01 00:00:00", Text(odtOut));
}

// The offsets agree with the C library's reading of the same database, far past the listed changes too.
TEST_F(ZoneInfo, OffsetsAgreeWithTheSystemLibrary)
{
    const char* s_arrZones[] = {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Australia/Lord_Howe",
                                "America/Sao_Paulo", "Africa/Casablanca", "Pacific/Chatham", "Europe/Dublin"};
    for (const char* pszZone : s_arrZones) {
        CScopedTimeZone zone(pszZone);
        int nId = CTimeTools::FindTimeZone(CString::FromUtf8(pszZone));
        ASSERT_TRUE(CTimeTools::IsValidTimeZone(nId)) << pszZone;
        int nMismatches = 0;
        // 2024 to 2040 from the listed changes, 2096 to 2101 from the zone's rule.
        for (std::time_t t = 1704067200; t < 4133980800; t += 3 * 3600 + 17 * 60) {
            if (t >= 2208988800 && t < 3976214400)
                t = 3976214400;
            std::tm tm{};
            localtime_r(&t, &tm);
            int nOffset = 0;
            ASSERT_TRUE(CTimeTools::GetZoneOffset(nId, t, nOffset));
            if (nOffset != tm.tm_gmtoff && ++nMismatches < 4)
                ADD_FAILURE() << pszZone << " at " << t << ": " << nOffset << " vs " << tm.tm_gmtoff;
        }
    }
}

std::string ZoneFileBytes(const char* pszName)
{
    const char* pszDir = std::getenv("TZDIR");
    std::ifstream in(std::string(pszDir && *pszDir ? pszDir : "/usr/share/zoneinfo") + "/" + pszName, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put32(std::string& str, size_t nPos, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        str[nPos + static_cast<size_t>(i)] = static_cast<char>(n >> (24 - 8 * i));
}

// The second header of a version 2 file: after the first header and its data block of 4-byte times.
size_t SecondHeader(const std::string& str)
{
    auto count = [&](size_t i) {
        return static_cast<size_t>(static_cast<unsigned char>(str[20 + 4 * i]) << 24 | static_cast<unsigned char>(str[21 + 4 * i]) << 16 |
                                   static_cast<unsigned char>(str[22 + 4 * i]) << 8 | static_cast<unsigned char>(str[23 + 4 * i]));
    };
    return 44 + count(3) * 5 + count(4) * 6 + count(5) + count(2) * 8 + count(1) + count(0);
}

// Zone files come from the system, where a damaged or planted one must be refused or read within its
// bytes and the format's limits: counts that overrun the file, offsets beyond a day, footer rules
// with impossible dates.
TEST_F(ZoneInfo, DamagedZoneFilesAreRefusedOrReadWithinTheirLimits)
{
    const std::string strBerlin = ZoneFileBytes("Europe/Berlin");
    ASSERT_GT(strBerlin.size(), 1000u);
    const int64_t tSummer2100 = 4118119200;  // 2100-07-01 12:00 UTC
    auto pGood = tevcmn::ReadZoneFile(strBerlin);
    ASSERT_NE(nullptr, pGood);
    EXPECT_EQ(7200, tevcmn::ZoneOffsetAt(*pGood, tSummer2100));

    const size_t nSecond = SecondHeader(strBerlin);
    ASSERT_EQ(0, strBerlin.compare(nSecond, 4, "TZif"));
    const struct {
        const char* pszWhat;
        size_t nPos;
        uint32_t nValue;
    } s_refused[] = {
        {"first type count negative", 36, 0xFFFFFFFF},
        {"first transition count beyond the file", 32, 0x7FFFFFFF},
        {"type count negative", nSecond + 36, 0xFFFFFFFF},
        {"type count beyond one byte", nSecond + 36, 257},
        {"transition count beyond the file", nSecond + 32, 0x10000000},
        {"leap count beyond the file", nSecond + 28, 0x40000000},
    };
    for (const auto& c : s_refused) {
        std::string str = strBerlin;
        Put32(str, c.nPos, c.nValue);
        EXPECT_EQ(nullptr, tevcmn::ReadZoneFile(str)) << c.pszWhat;
    }
    for (size_t nCut : {size_t{0}, size_t{43}, nSecond + 50, strBerlin.size() - 40})
        EXPECT_EQ(nullptr, tevcmn::ReadZoneFile(std::string_view(strBerlin).substr(0, nCut))) << nCut;

    // A footer rule with a month beyond the year is ignored: the last listed transition holds.
    const size_t nFooter = strBerlin.rfind('\n', strBerlin.size() - 2);
    std::string strBadRule = strBerlin.substr(0, nFooter + 1) + "CET-1CEST,M13.5.0,M10.5.0/3\n";
    auto pBadRule = tevcmn::ReadZoneFile(strBadRule);
    ASSERT_NE(nullptr, pBadRule);
    EXPECT_EQ(3600, tevcmn::ZoneOffsetAt(*pBadRule, tSummer2100));
    for (const char* pszRule : {"CET-1CEST,M3.5.0/999999999999,M10.5.0/3", "CET-200CEST", "CET-1CEST,J0,J400"}) {
        auto pZone = tevcmn::ReadZoneFile(strBerlin.substr(0, nFooter + 1) + pszRule + "\n");
        ASSERT_NE(nullptr, pZone) << pszRule;
        EXPECT_EQ(3600, tevcmn::ZoneOffsetAt(*pZone, tSummer2100)) << pszRule;
    }
    // Instants at the ends of the range answer without overflow.
    for (int64_t t : {INT64_MAX - 1, INT64_MAX}) {
        const int nOffset = tevcmn::ZoneOffsetAt(*pGood, t);
        EXPECT_TRUE(nOffset == 3600 || nOffset == 7200) << nOffset;
    }
}

}  // namespace
