// The zone conversions of CTimeTools: a reader of the system's compiled zone files (TZif, versions 1 to
// 4) with the POSIX rule of their footer for instants after the last listed transition. The process's
// own zone (TZ) is not touched, so conversions in different zones run side by side.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tevcmn/timetools.h"
#include "tevcmn/zoneinfo.h"

namespace {

using tevcmn::CZoneData;

constexpr int64_t c_nSecondsPerDay = 86400;
// Zone files are read from the system, but a damaged or planted one must not make the reader misbehave:
// offsets beyond a day and rule times beyond a week are refused (the format's own limits).
constexpr int c_nMaxOffset = 93599;
constexpr int c_nMinOffset = -89999;
constexpr int c_nMaxRuleHours = 167;
// Instants further out are evaluated at this distance: the rule's arithmetic stays within 64 bits.
constexpr int64_t c_nMaxRuleInstant = int64_t{1} << 40;

// "std offset [dst [offset] [,start[/time],end[/time]]]" of a zone file's footer.
struct CPosixRule {
    struct CDate {
        char chKind = 0;  // 'J' (1 to 365, no Feb 29), 'N' (0 to 365), 'M' (month, week, weekday)
        int nDay = 0;
        int nMonth = 0;
        int nWeek = 0;
        int nSeconds = 7200;  // local time of the change
    };
    bool bValid = false;
    int nStdOffset = 0;  // east positive
    bool bHasDst = false;
    int nDstOffset = 0;
    CDate start, end;
};

}  // namespace

struct tevcmn::CZoneData {
    std::vector<int64_t> arrTransitions;
    std::vector<uint8_t> arrTypeOfTransition;
    std::vector<int32_t> arrTypeOffsets;
    std::vector<bool> arrTypeIsDst;
    CPosixRule rule;
};

namespace {

class CReader {
public:
    explicit CReader(std::string_view str) : m_str(str) {}
    bool Has(uint64_t n) const { return n <= m_str.size() - m_nPos; }
    int64_t Read(size_t nBytes)
    {
        uint64_t n = 0;
        for (size_t i = 0; i < nBytes; ++i)
            n = (n << 8) | static_cast<unsigned char>(m_str[m_nPos + i]);
        m_nPos += nBytes;
        if (nBytes == 4)
            return static_cast<int32_t>(static_cast<uint32_t>(n));
        return static_cast<int64_t>(n);
    }
    void Skip(size_t n) { m_nPos += n; }
    size_t Pos() const { return m_nPos; }

private:
    std::string_view m_str;
    size_t m_nPos = 0;
};

// Up to nMaxDigits decimal digits; false when there are none or more.
bool ReadPosixNumber(const std::string& str, size_t& nPos, int nMaxDigits, int& n)
{
    if (nPos >= str.size() || str[nPos] < '0' || str[nPos] > '9')
        return false;
    n = 0;
    for (int nDigits = 0; nPos < str.size() && str[nPos] >= '0' && str[nPos] <= '9'; ++nDigits) {
        if (nDigits == nMaxDigits)
            return false;
        n = n * 10 + (str[nPos++] - '0');
    }
    return true;
}

// [+-]hh[:mm[:ss]], hours up to 167
bool ParsePosixTime(const std::string& str, size_t& nPos, int& nSeconds)
{
    int nSign = 1;
    if (nPos < str.size() && (str[nPos] == '+' || str[nPos] == '-'))
        nSign = str[nPos++] == '-' ? -1 : 1;
    int arrParts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!ReadPosixNumber(str, nPos, 3, arrParts[i]))
            return false;
        if (nPos >= str.size() || str[nPos] != ':')
            break;
        ++nPos;
    }
    if (arrParts[0] > c_nMaxRuleHours || arrParts[1] > 59 || arrParts[2] > 59)
        return false;
    nSeconds = nSign * (arrParts[0] * 3600 + arrParts[1] * 60 + arrParts[2]);
    return true;
}

bool SkipPosixName(const std::string& str, size_t& nPos)
{
    size_t nStart = nPos;
    if (nPos < str.size() && str[nPos] == '<') {
        size_t nClose = str.find('>', nPos);
        if (nClose == std::string::npos)
            return false;
        nPos = nClose + 1;
        return true;
    }
    while (nPos < str.size() && ((str[nPos] >= 'A' && str[nPos] <= 'Z') || (str[nPos] >= 'a' && str[nPos] <= 'z')))
        ++nPos;
    return nPos - nStart >= 3;
}

bool ParsePosixDate(const std::string& str, size_t& nPos, CPosixRule::CDate& date)
{
    auto readNumber = [&](int& n, int nMin, int nMax) { return ReadPosixNumber(str, nPos, 3, n) && n >= nMin && n <= nMax; };
    if (nPos < str.size() && str[nPos] == 'M') {
        ++nPos;
        date.chKind = 'M';
        if (!readNumber(date.nMonth, 1, 12) || nPos >= str.size() || str[nPos++] != '.' || !readNumber(date.nWeek, 1, 5) ||
            nPos >= str.size() || str[nPos++] != '.' || !readNumber(date.nDay, 0, 6))
            return false;
    } else if (nPos < str.size() && str[nPos] == 'J') {
        ++nPos;
        date.chKind = 'J';
        if (!readNumber(date.nDay, 1, 365))
            return false;
    } else {
        date.chKind = 'N';
        if (!readNumber(date.nDay, 0, 365))
            return false;
    }
    date.nSeconds = 7200;
    if (nPos < str.size() && str[nPos] == '/') {
        ++nPos;
        return ParsePosixTime(str, nPos, date.nSeconds);
    }
    return true;
}

CPosixRule ParsePosixRule(const std::string& str)
{
    CPosixRule rule;
    size_t nPos = 0;
    int nOffset = 0;
    if (!SkipPosixName(str, nPos) || !ParsePosixTime(str, nPos, nOffset) || -nOffset < c_nMinOffset ||
        -nOffset > c_nMaxOffset)
        return rule;
    rule.nStdOffset = -nOffset;
    if (nPos >= str.size()) {
        rule.bValid = true;
        return rule;
    }
    if (!SkipPosixName(str, nPos))
        return rule;
    rule.bHasDst = true;
    rule.nDstOffset = rule.nStdOffset + 3600;
    if (nPos < str.size() && str[nPos] != ',') {
        if (!ParsePosixTime(str, nPos, nOffset) || -nOffset < c_nMinOffset || -nOffset > c_nMaxOffset)
            return rule;
        rule.nDstOffset = -nOffset;
    }
    // Without dates the zone keeps the rules of the United States, as POSIX says.
    rule.start = {'M', 0, 3, 2, 7200};
    rule.end = {'M', 0, 11, 1, 7200};
    if (nPos < str.size()) {
        if (str[nPos++] != ',' || !ParsePosixDate(str, nPos, rule.start) || nPos >= str.size() || str[nPos++] != ',' ||
            !ParsePosixDate(str, nPos, rule.end))
            return rule;
    }
    rule.bValid = nPos == str.size();
    return rule;
}

int64_t DaysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t YearOf(int64_t nDays)
{
    nDays += 719468;
    const int64_t era = (nDays >= 0 ? nDays : nDays - 146096) / 146097;
    const int64_t doe = nDays - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return yoe + era * 400 + (m <= 2);
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The local seconds (since the epoch, in the offset in force before the change) of a rule date.
int64_t LocalChange(const CPosixRule::CDate& date, int64_t nYear)
{
    int64_t nDays = DaysFromCivil(nYear, 1, 1);
    if (date.chKind == 'J') {
        nDays += date.nDay - 1;
        if (IsLeap(nYear) && date.nDay >= 60)
            ++nDays;
    } else if (date.chKind == 'N') {
        nDays += date.nDay;
    } else {
        int64_t nFirst = DaysFromCivil(nYear, date.nMonth, 1);
        int nWeekdayOfFirst = static_cast<int>(((nFirst % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
        int nDay = 1 + (date.nDay - nWeekdayOfFirst + 7) % 7;
        static const int s_arrMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int nMonthDays = s_arrMonthDays[date.nMonth - 1] + (date.nMonth == 2 && IsLeap(nYear) ? 1 : 0);
        nDay += (date.nWeek - 1) * 7;
        if (date.nWeek == 5)
            while (nDay > nMonthDays)
                nDay -= 7;
        nDays = nFirst + nDay - 1;
    }
    return nDays * c_nSecondsPerDay + date.nSeconds;
}

int RuleOffset(const CPosixRule& rule, int64_t tUTC)
{
    if (!rule.bHasDst)
        return rule.nStdOffset;
    tUTC = std::clamp(tUTC, -c_nMaxRuleInstant, c_nMaxRuleInstant);
    int64_t nYear = YearOf(FloorDiv(tUTC + rule.nStdOffset, c_nSecondsPerDay));
    const int64_t tStart = LocalChange(rule.start, nYear) - rule.nStdOffset;
    const int64_t tEnd = LocalChange(rule.end, nYear) - rule.nDstOffset;
    bool bDst = tStart < tEnd ? (tUTC >= tStart && tUTC < tEnd) : !(tUTC >= tEnd && tUTC < tStart);
    return bDst ? rule.nDstOffset : rule.nStdOffset;
}

std::shared_ptr<const CZoneData> LoadZone(const std::string& strName)
{
    const char* pszDir = std::getenv("TZDIR");
    std::string strPath = std::string(pszDir && *pszDir ? pszDir : "/usr/share/zoneinfo") + "/" + strName;
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
        return nullptr;
    std::string str((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return tevcmn::ReadZoneFile(str);
}

std::shared_ptr<const CZoneData> GetZone(int nTzId)
{
    static std::mutex s_cs;
    static std::map<int, std::shared_ptr<const CZoneData>> s_mapZones;
    if (!CTimeTools::IsValidTimeZone(nTzId))
        return nullptr;
    std::lock_guard<std::mutex> lock(s_cs);
    auto it = s_mapZones.find(nTzId);
    if (it != s_mapZones.end())
        return it->second;
    std::shared_ptr<const CZoneData> pZone = LoadZone(CTimeTools::GetTimeZoneName(nTzId).ToUtf8());
    if (pZone)
        s_mapZones.emplace(nTzId, pZone);
    return pZone;
}

int OffsetAt(const CZoneData& zone, int64_t tUTC)
{
    const auto& arrTimes = zone.arrTransitions;
    if (arrTimes.empty() || tUTC < arrTimes.front()) {
        if (arrTimes.empty() && zone.rule.bValid)
            return RuleOffset(zone.rule, tUTC);
        for (size_t i = 0; i < zone.arrTypeIsDst.size(); ++i) {
            if (!zone.arrTypeIsDst[i])
                return zone.arrTypeOffsets[i];
        }
        return zone.arrTypeOffsets.front();
    }
    if (tUTC >= arrTimes.back() && zone.rule.bValid)
        return RuleOffset(zone.rule, tUTC);
    size_t nLow = 0, nHigh = arrTimes.size();
    while (nHigh - nLow > 1) {
        size_t nMid = (nLow + nHigh) / 2;
        if (arrTimes[nMid] <= tUTC)
            nLow = nMid;
        else
            nHigh = nMid;
    }
    return zone.arrTypeOffsets[zone.arrTypeOfTransition[nLow]];
}

COleDateTime Shifted(const COleDateTime& odt, int64_t nSeconds)
{
    return odt + COleDateTimeSpan(static_cast<double>(nSeconds) / static_cast<double>(c_nSecondsPerDay));
}

}  // namespace

std::shared_ptr<const CZoneData> tevcmn::ReadZoneFile(std::string_view svBytes)
{
    CReader reader(svBytes);
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt: unsigned, as the format has them.
    uint64_t arrCounts[6] = {};
    int nVersion = 1;
    auto readHeader = [&] {
        if (!reader.Has(44) || svBytes.compare(reader.Pos(), 4, "TZif") != 0)
            return false;
        reader.Skip(4);
        const char chVersion = svBytes[reader.Pos()];
        nVersion = chVersion == 0 ? 1 : chVersion - '0';
        reader.Skip(16);
        for (uint64_t& nCount : arrCounts)
            nCount = static_cast<uint32_t>(reader.Read(4));
        return true;
    };
    // The data block after a header, every count checked against the bytes present before use.
    auto blockSize = [&](uint64_t nTimeSize) {
        return arrCounts[3] * (nTimeSize + 1) + arrCounts[4] * 6 + arrCounts[5] + arrCounts[2] * (nTimeSize + 4) +
               arrCounts[1] + arrCounts[0];
    };
    if (!readHeader())
        return nullptr;
    uint64_t nTimeSize = 4;
    if (nVersion >= 2) {
        if (!reader.Has(blockSize(4)))
            return nullptr;
        reader.Skip(static_cast<size_t>(blockSize(4)));
        if (!readHeader())
            return nullptr;
        nTimeSize = 8;
    }
    // A type is named by one byte; the counts are at most 2^32 each, so the sum cannot wrap.
    if (arrCounts[4] < 1 || arrCounts[4] > 256 || !reader.Has(blockSize(nTimeSize)))
        return nullptr;
    auto pZone = std::make_shared<CZoneData>();
    pZone->arrTransitions.reserve(static_cast<size_t>(arrCounts[3]));
    for (uint64_t i = 0; i < arrCounts[3]; ++i)
        pZone->arrTransitions.push_back(reader.Read(static_cast<size_t>(nTimeSize)));
    for (uint64_t i = 0; i < arrCounts[3]; ++i) {
        const uint8_t nType = static_cast<uint8_t>(reader.Read(1));
        if (nType >= arrCounts[4])
            return nullptr;
        pZone->arrTypeOfTransition.push_back(nType);
    }
    for (uint64_t i = 0; i < arrCounts[4]; ++i) {
        const int32_t nOffset = static_cast<int32_t>(reader.Read(4));
        if (nOffset < c_nMinOffset || nOffset > c_nMaxOffset)
            return nullptr;
        pZone->arrTypeOffsets.push_back(nOffset);
        pZone->arrTypeIsDst.push_back(reader.Read(1) != 0);
        reader.Skip(1);
    }
    reader.Skip(static_cast<size_t>(arrCounts[5] + arrCounts[2] * (nTimeSize + 4) + arrCounts[1] + arrCounts[0]));
    if (nVersion >= 2 && reader.Has(2) && svBytes[reader.Pos()] == '\n') {
        const size_t nEnd = svBytes.find('\n', reader.Pos() + 1);
        if (nEnd != std::string_view::npos)
            pZone->rule = ParsePosixRule(std::string(svBytes.substr(reader.Pos() + 1, nEnd - reader.Pos() - 1)));
    }
    return pZone;
}

int tevcmn::ZoneOffsetAt(const CZoneData& zone, int64_t tUTC)
{
    return OffsetAt(zone, tUTC);
}

bool CTimeTools::GetZoneOffset(int nTzId, std::time_t tUTC, int& nOffsetSeconds)
{
    std::shared_ptr<const CZoneData> pZone = GetZone(nTzId);
    if (!pZone)
        return false;
    nOffsetSeconds = OffsetAt(*pZone, tUTC);
    return true;
}

bool CTimeTools::DateTimeUTCToZone(const COleDateTime& odtUTC, int nTzId, COleDateTime& odtLocal)
{
    std::time_t t = 0;
    if (odtUTC.GetStatus() != COleDateTime::valid || !odtUTC.GetAsTimeTUtc(t))
        return false;
    int nOffset = 0;
    if (!GetZoneOffset(nTzId, t, nOffset))
        return false;
    odtLocal = Shifted(odtUTC, nOffset);
    return true;
}

bool CTimeTools::DateTimeZoneToUTC(const COleDateTime& odtLocal, int nTzId, COleDateTime& odtUTC)
{
    std::time_t tLocal = 0;
    if (odtLocal.GetStatus() != COleDateTime::valid || !odtLocal.GetAsTimeTUtc(tLocal))
        return false;
    std::shared_ptr<const CZoneData> pZone = GetZone(nTzId);
    if (!pZone)
        return false;
    // Changes of offset lie more than a day apart: the offsets a day before and a day after are the
    // only candidates.
    const int nBefore = OffsetAt(*pZone, tLocal - c_nSecondsPerDay);
    const int nAfter = OffsetAt(*pZone, tLocal + c_nSecondsPerDay);
    const int64_t tWithBefore = tLocal - nBefore;
    const int64_t tWithAfter = tLocal - nAfter;
    const bool bBeforeFits = OffsetAt(*pZone, tWithBefore) == nBefore;
    const bool bAfterFits = OffsetAt(*pZone, tWithAfter) == nAfter;
    int nOffset = nBefore;  // also for a skipped local time
    if (bBeforeFits && bAfterFits)
        nOffset = tWithBefore <= tWithAfter ? nBefore : nAfter;
    else if (bAfterFits)
        nOffset = nAfter;
    odtUTC = Shifted(odtLocal, -static_cast<int64_t>(nOffset));
    return true;
}
