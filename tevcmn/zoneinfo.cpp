// The zone conversions of CTimeTools over cctz, which reads the system's compiled zone files with the
// POSIX rule of their footer for instants after the last listed transition. The process's own zone (TZ)
// is not touched, so conversions in different zones run side by side.
#include <cctz/civil_time.h>
#include <cctz/time_zone.h>
#include <cctz/zone_info_source.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tevcmn/timeshift.h"
#include "tevcmn/timetools.h"
#include "tevcmn/zoneinfo.h"

namespace {

// Instants further out are evaluated at this distance (some 34,000 years): the calendar arithmetic stays
// well within 64 bits.
constexpr int64_t c_nMaxInstant = int64_t{1} << 40;

using CSeconds = cctz::time_point<cctz::seconds>;

CSeconds Instant(int64_t t)
{
    return CSeconds(cctz::seconds(std::clamp(t, -c_nMaxInstant, c_nMaxInstant)));
}

std::optional<cctz::time_zone> LoadZone(const std::string& strName)
{
    cctz::time_zone zone;
    if (!cctz::load_time_zone(strName, &zone)) return std::nullopt;
    return zone;
}

// The zones by id; cctz keeps each zone it has read for the process's life, this map the look-up by id.
const cctz::time_zone* GetZone(int nTzId)
{
    static std::mutex s_cs;
    static std::map<int, cctz::time_zone> s_mapZones;
    if (!CTimeTools::IsValidTimeZone(nTzId)) return nullptr;
    std::lock_guard<std::mutex> lock(s_cs);
    auto it = s_mapZones.find(nTzId);
    if (it != s_mapZones.end()) return &it->second;
    // The names come from the fixed zone list, never from outside: none is a path or one of cctz's
    // special names ("localtime", "Fixed/...").
    const std::optional<cctz::time_zone> zone = LoadZone(CTimeTools::GetTimeZoneName(nTzId).ToUtf8());
    if (!zone) return nullptr;
    return &s_mapZones.emplace(nTzId, *zone).first->second;
}

int OffsetAt(const cctz::time_zone& zone, int64_t tUTC)
{
    return zone.lookup(Instant(tUTC)).offset;
}

using timeshift::Shifted;

// A zone file's bytes, handed to cctz once their counts are known to fit them: cctz sets aside what a
// header's counts ask before it reads, so a damaged or planted file could otherwise make it allocate
// gigabytes.
class CCheckedZoneSource : public cctz::ZoneInfoSource {
public:
    CCheckedZoneSource(std::string strBytes, std::string strVersion) : m_strBytes(std::move(strBytes)), m_strVersion(std::move(strVersion)) {}

    std::size_t Read(void* p, std::size_t n) override
    {
        n = std::min(n, m_strBytes.size() - m_nPos);
        std::memcpy(p, m_strBytes.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    int Skip(std::size_t n) override
    {
        if (n > m_strBytes.size() - m_nPos) return -1;
        m_nPos += n;
        return 0;
    }
    std::string Version() const override { return m_strVersion; }

    // Each header's data block (4-byte times after the first header, 8-byte ones after the second of a
    // version 2 file or later) lies within the bytes.
    bool CountsFit() const
    {
        size_t nPos = 0;
        for (uint64_t nTimeSize : {4, 8}) {
            constexpr size_t c_nHeader = 44;
            if (m_strBytes.size() - nPos < c_nHeader || m_strBytes.compare(nPos, 4, "TZif") != 0) return false;
            const char chVersion = m_strBytes[nPos + 4];
            uint64_t arrCounts[6];  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
            for (size_t i = 0; i < 6; ++i) {
                arrCounts[i] = 0;
                for (size_t j = 0; j < 4; ++j) arrCounts[i] = (arrCounts[i] << 8) | static_cast<unsigned char>(m_strBytes[nPos + 20 + 4 * i + j]);
            }
            // At most 2^32 each: the sum cannot wrap.
            const uint64_t nData = arrCounts[3] * (nTimeSize + 1) + arrCounts[4] * 6 + arrCounts[5] +
                                   arrCounts[2] * (nTimeSize + 4) + arrCounts[1] + arrCounts[0];
            if (nData > m_strBytes.size() - nPos - c_nHeader) return false;
            if (chVersion == '\0') return true;
            nPos += c_nHeader + static_cast<size_t>(nData);
        }
        return true;
    }

private:
    std::string m_strBytes;
    std::string m_strVersion;
    size_t m_nPos = 0;
};

// Compiled zone files are a few kilobytes; anything far larger is no zone file.
constexpr size_t c_nMaxZoneFile = 1 << 20;

std::unique_ptr<cctz::ZoneInfoSource> Checked(std::unique_ptr<cctz::ZoneInfoSource> pFile)
{
    if (!pFile) return nullptr;
    std::string strBytes(c_nMaxZoneFile + 1, '\0');
    size_t nRead = 0;
    while (nRead < strBytes.size()) {
        const size_t n = pFile->Read(strBytes.data() + nRead, strBytes.size() - nRead);
        if (n == 0) break;
        nRead += n;
    }
    if (nRead > c_nMaxZoneFile) return nullptr;
    strBytes.resize(nRead);
    auto pChecked = std::make_unique<CCheckedZoneSource>(std::move(strBytes), pFile->Version());
    if (!pChecked->CountsFit()) return nullptr;
    return pChecked;
}

// Bytes handed in as the file of one name, for this thread's load only.
struct CHandedZone {
    std::string strName;
    std::string_view bytes;
};
thread_local const CHandedZone* t_pHanded = nullptr;

std::unique_ptr<cctz::ZoneInfoSource> CheckedZoneSource(
    const std::string& strName, const std::function<std::unique_ptr<cctz::ZoneInfoSource>(const std::string&)>& fnDefault)
{
    if (t_pHanded && strName == t_pHanded->strName)
        return Checked(std::make_unique<CCheckedZoneSource>(std::string(t_pHanded->bytes), std::string()));
    return Checked(fnDefault(strName));
}

}  // namespace

// cctz's documented hook for where zone data comes from: the files it would read, checked first.
namespace cctz_extension {
ZoneInfoSourceFactory zone_info_source_factory = CheckedZoneSource;
}  // namespace cctz_extension

bool tevcmn::ZoneFileOffsetAt(const std::string& strPath, int64_t tUTC, int& nOffset)
{
    if (strPath.empty() || strPath[0] != '/') return false;
    const std::optional<cctz::time_zone> zone = LoadZone(strPath);
    if (!zone) return false;
    nOffset = OffsetAt(*zone, tUTC);
    return true;
}

bool tevcmn::ZoneBytesOffsetsAt(std::string_view bytes, const std::vector<int64_t>& arrInstants, std::vector<int>& arrOffsets)
{
    // A name of its own per call, since cctz keeps every zone by name; none of cctz's special names
    // ("UTC", "localtime", "Fixed/...") looks like it.
    static std::atomic<uint64_t> s_nHanded{0};
    const CHandedZone handed{"handed-zone:" + std::to_string(++s_nHanded), bytes};
    t_pHanded = &handed;
    const std::optional<cctz::time_zone> zone = LoadZone(handed.strName);
    t_pHanded = nullptr;
    if (!zone) return false;
    arrOffsets.clear();
    for (int64_t t : arrInstants) arrOffsets.push_back(OffsetAt(*zone, t));
    return true;
}

bool CTimeTools::GetZoneOffset(int nTzId, std::time_t tUTC, int& nOffsetSeconds)
{
    const cctz::time_zone* pZone = GetZone(nTzId);
    if (!pZone) return false;
    nOffsetSeconds = OffsetAt(*pZone, tUTC);
    return true;
}

bool CTimeTools::DateTimeUTCToZone(const COleDateTime& odtUTC, int nTzId, COleDateTime& odtLocal)
{
    std::time_t t = 0;
    if (odtUTC.GetStatus() != COleDateTime::valid || !odtUTC.GetAsTimeTUtc(t)) return false;
    int nOffset = 0;
    if (!GetZoneOffset(nTzId, t, nOffset)) return false;
    odtLocal = Shifted(odtUTC, nOffset);
    return true;
}

bool CTimeTools::DateTimeZoneToUTC(const COleDateTime& odtLocal, int nTzId, COleDateTime& odtUTC)
{
    std::time_t tLocal = 0;
    if (odtLocal.GetStatus() != COleDateTime::valid || !odtLocal.GetAsTimeTUtc(tLocal)) return false;
    const cctz::time_zone* pZone = GetZone(nTzId);
    if (!pZone) return false;
    const cctz::civil_second local = cctz::convert(Instant(tLocal), cctz::utc_time_zone());
    // A local time that the clocks skip is read with the offset in force before the change, one that
    // occurs twice is its first occurrence: both are cctz's "pre" reading.
    const int64_t tUTC = pZone->lookup(local).pre.time_since_epoch().count();
    odtUTC = Shifted(odtLocal, tUTC - std::clamp<int64_t>(tLocal, -c_nMaxInstant, c_nMaxInstant));
    return true;
}
