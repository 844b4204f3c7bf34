#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ctime>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/tempdir.h"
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

// Each zone file is read once per process: every variant gets a file of its own.
class CZoneFiles {
public:
    // The offset at tUTC of the bytes as a zone file; nullopt when they do not read as one.
    std::optional<int> OffsetAt(const std::string& strBytes, int64_t tUTC)
    {
        const std::string strPath = m_dir.Utf8("zone" + std::to_string(++m_nFiles));
        std::ofstream(strPath, std::ios::binary) << strBytes;
        int nOffset = 0;
        if (!tevcmn::ZoneFileOffsetAt(strPath, tUTC, nOffset)) return std::nullopt;
        return nOffset;
    }

private:
    CTempDir m_dir;
    int m_nFiles = 0;
};

// Zone files come from the system, where a damaged or planted one must be refused or read within its
// bytes and the format's limits: counts that overrun the file, offsets beyond a day, footer rules
// with impossible dates.
TEST_F(ZoneInfo, DamagedZoneFilesAreRefusedOrReadWithinTheirLimits)
{
    CZoneFiles files;
    const std::string strBerlin = ZoneFileBytes("Europe/Berlin");
    ASSERT_GT(strBerlin.size(), 1000u);
    const int64_t tSummer2100 = 4118119200;  // 2100-07-01 12:00 UTC
    EXPECT_EQ(7200, files.OffsetAt(strBerlin, tSummer2100));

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
        EXPECT_EQ(std::nullopt, files.OffsetAt(str, tSummer2100)) << c.pszWhat;
    }
    for (size_t nCut : {size_t{0}, size_t{43}, nSecond + 50, strBerlin.size() - 40})
        EXPECT_EQ(std::nullopt, files.OffsetAt(strBerlin.substr(0, nCut), tSummer2100)) << nCut;

    // A footer rule that cannot hold (a month beyond the year, a change time or an offset beyond the
    // format's limits, days outside the year) is ignored: the last listed transition holds.
    const size_t nFooter = strBerlin.rfind('\n', strBerlin.size() - 2);
    for (const char* pszRule : {"CET-1CEST,M13.5.0,M10.5.0/3", "CET-1CEST,M3.5.0/999999999999,M10.5.0/3", "CET-200CEST",
                                "CET-1CEST,J0,J400"}) {
        EXPECT_EQ(3600, files.OffsetAt(strBerlin.substr(0, nFooter + 1) + pszRule + "\n", tSummer2100)) << pszRule;
    }
    // Instants at the ends of the range answer without overflow.
    for (int64_t t : {INT64_MIN, INT64_MAX - 1, INT64_MAX}) {
        const std::optional<int> nOffset = files.OffsetAt(strBerlin, t);
        EXPECT_TRUE(nOffset == 3600 || nOffset == 7200 || (t < 0 && nOffset == 3208)) << t;
    }
}

// Zone files as the system gives them, damaged ones included: one that reads answers, at any instant,
// an offset within a day.
TEST_F(ZoneInfo, SampleZoneFilesAnswerWithinADay)
{
    const char* pszDir = std::getenv("QEL_TEST_DATA");
    const std::string strDir = std::string(pszDir && *pszDir ? pszDir : QEL_TEST_DATA_DIR) + "/zoneinfo/";
    const int64_t s_arrInstants[] = {std::numeric_limits<int64_t>::min(), -(int64_t{1} << 40), -2208988800, -1, 0,
                                     1774746000, 1793926800, 4102444800, 253402300799, int64_t{1} << 40,
                                     std::numeric_limits<int64_t>::max()};
    const struct {
        const char* pszFile;
        bool bReads;
    } s_files[] = {{"berlin", true},    {"berlin_bad_month", true}, {"berlin_cut", false},
                   {"kathmandu", true}, {"lord_howe", true},         {"utc", true}};
    for (const auto& f : s_files) {
        int nOffset = 0;
        ASSERT_EQ(f.bReads, tevcmn::ZoneFileOffsetAt(strDir + f.pszFile, 0, nOffset)) << f.pszFile;
        if (!f.bReads) continue;
        std::vector<int64_t> arrInstants(std::begin(s_arrInstants), std::end(s_arrInstants));
        // Every half day of a few years around each rule change the footer may describe.
        for (int64_t t = 4102444800; t < 4102444800 + 3 * 366 * 86400; t += 86400 / 2) arrInstants.push_back(t);
        for (int64_t t : arrInstants) {
            ASSERT_TRUE(tevcmn::ZoneFileOffsetAt(strDir + f.pszFile, t, nOffset));
            EXPECT_TRUE(nOffset > -86400 && nOffset < 86400) << f.pszFile << " at " << t << ": " << nOffset;
        }
    }
}

// The fuzz target hands its bytes in instead of a file: they must read exactly as the same file would,
// or the fuzzing proves nothing.
TEST_F(ZoneInfo, HandedBytesReadAsTheirFile)
{
    const char* pszDir = std::getenv("QEL_TEST_DATA");
    const std::string strDir = std::string(pszDir && *pszDir ? pszDir : QEL_TEST_DATA_DIR) + "/zoneinfo/";
    const std::vector<int64_t> arrInstants = {-2208988800, 0, 1774746000, 1793926800, 4118119200};
    for (const char* pszFile : {"berlin", "berlin_bad_month", "berlin_cut", "kathmandu", "lord_howe", "utc"}) {
        std::ifstream in(strDir + pszFile, std::ios::binary);
        const std::string strBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int> arrOffsets;
        const bool bReads = tevcmn::ZoneBytesOffsetsAt(strBytes, arrInstants, arrOffsets);
        int nOffset = 0;
        ASSERT_EQ(tevcmn::ZoneFileOffsetAt(strDir + pszFile, 0, nOffset), bReads) << pszFile;
        if (!bReads) continue;
        ASSERT_EQ(arrInstants.size(), arrOffsets.size());
        for (size_t i = 0; i < arrInstants.size(); ++i) {
            ASSERT_TRUE(tevcmn::ZoneFileOffsetAt(strDir + pszFile, arrInstants[i], nOffset));
            EXPECT_EQ(nOffset, arrOffsets[i]) << pszFile << " at " << arrInstants[i];
        }
    }
    // A file that reads, but with trailing bytes: refused only once it exceeds the size cap of a megabyte.
    std::ifstream in(strDir + "berlin", std::ios::binary);
    const std::string strBerlin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> arrOffsets;
    EXPECT_TRUE(tevcmn::ZoneBytesOffsetsAt(strBerlin + std::string((1u << 20) - strBerlin.size(), '\0'), arrInstants, arrOffsets));
    EXPECT_FALSE(tevcmn::ZoneBytesOffsetsAt(strBerlin + std::string((1u << 20) - strBerlin.size() + 1, '\0'), arrInstants, arrOffsets));
    EXPECT_FALSE(tevcmn::ZoneBytesOffsetsAt("", arrInstants, arrOffsets));
}

}  // namespace
