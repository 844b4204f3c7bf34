/*
 * Converts date-times between UTC and local time, splits and joins their parts, writes them as
 * text and maps time-zone names to ids. Date arithmetic runs on a linear day count in a double, so
 * fractions are rounded to the millisecond before they are split off. The conversions for the
 * system's zone turn a value into Unix seconds, get the offset from the C library and move the
 * original value by it through Shifted. The map of zone names is built on first use and only read
 * afterwards.
 */
#include "tevcmn/timetools.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/textcase.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timeshift.h"

namespace {

constexpr double c_dSecondsPerDay = 86400.0;

// Time of day of a linear day value, to the nearest millisecond, computed the way whole-second fields
// are (seconds / 86400), so that parts of field-built values compare equal to field-built parts.
double TimeOfDay(double dLinear)
{
    // Subtracting the floor keeps the fraction from 0 up to 1 before day zero as well: -0.25 gives
    // 0.75, which is 18:00.
    double dMs = std::floor((dLinear - std::floor(dLinear)) * 86400000.0 + 0.5);
    // Rounding can reach a full day: 23:59:59.9996 becomes 86400000 ms and wraps to midnight,
    // without a carry into the date.
    if (dMs >= 86400000.0)
        dMs -= 86400000.0;
    double dSeconds = dMs / 1000.0;
    return dSeconds == std::floor(dSeconds) ? dSeconds / c_dSecondsPerDay : dMs / 86400000.0;
}

const char16_t* const s_arrZones[] = {
#define TZ_ZONE(name) name,
#include "tevcmn/tzids.inc"
#undef TZ_ZONE
};

struct CZoneLink {
    const char16_t* pszName;
    const char16_t* pszZone;
};
const CZoneLink s_arrLinks[] = {
#define TZ_LINK(name, zone) {name, zone},
#include "tevcmn/tzlinks.inc"
#undef TZ_LINK
};

std::u16string Folded(std::u16string_view sv)
{
    std::u16string str(sv);
    for (char16_t& ch : str)
        ch = ToLower16(ch);
    return str;
}

// Lower-cased zone and link names -> id.
const std::unordered_map<std::u16string, int>& ZoneIds()
{
    static const std::unordered_map<std::u16string, int> s_map = [] {
        std::unordered_map<std::u16string, int> map;
        // The id is the position plus one, so names in tzids.inc must keep their places: inserting
        // one in the middle would change the meaning of the ids after it.
        for (size_t i = 0; i < _countof(s_arrZones); ++i)
            map.emplace(Folded(s_arrZones[i]), static_cast<int>(i + 1));
        // emplace keeps an existing key, so a link cannot displace a zone of the same name. A link
        // whose target is not in the map yet is left out.
        for (const CZoneLink& link : s_arrLinks) {
            auto it = map.find(Folded(link.pszZone));
            if (it != map.end())
                map.emplace(Folded(link.pszName), it->second);
        }
        return map;
    }();
    return s_map;
}

using timeshift::Shifted;

}  // namespace

int CTimeTools::FindTimeZone(LPCTSTR pszName)
{
    if (!pszName)
        return invalid_tz;
    const auto& map = ZoneIds();
    auto it = map.find(Folded(pszName));
    return it == map.end() ? invalid_tz : it->second;
}

CString CTimeTools::GetTimeZoneName(int nId)
{
    return IsValidTimeZone(nId) ? CString(s_arrZones[nId - 1]) : CString();
}

bool CTimeTools::IsValidTimeZone(int nId, int nFlag)
{
    (void)nFlag;
    return nId >= 1 && static_cast<size_t>(nId) <= _countof(s_arrZones);
}

int CTimeTools::GetCurrentTz()
{
    std::string strName;
    if (const char* pszTZ = std::getenv("TZ")) {
        strName = pszTZ[0] == ':' ? pszTZ + 1 : pszTZ;
    } else {
        char buf[4096];
        // readlink writes no terminating zero, so the length n has to go into the assign below.
        ssize_t n = readlink("/etc/localtime", buf, sizeof(buf) - 1);
        if (n <= 0)
            return FindTimeZone(u"Etc/UTC");  // no zone configured: the system runs on UTC
        strName.assign(buf, static_cast<size_t>(n));
    }
    // A path into the zone database names the zone by its path below "zoneinfo/".
    size_t nPos = strName.rfind("zoneinfo/");
    // The 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Europe/Berlin" becomes
    // "Europe/Berlin". A plain name has no match and stays whole.
    if (nPos != std::string::npos)
        strName.erase(0, nPos + 9);
    if (strName.empty())
        return FindTimeZone(u"Etc/UTC");
    // A TZ that holds a rule such as "CET-1CEST" instead of a listed name ends here as invalid_tz.
    return FindTimeZone(CString::FromUtf8(strName));
}

COleDateTime CTimeTools::GetCurrentTimeUTC()
{
    return COleDateTime::GetCurrentTimeUtc();
}

SYSTEMTIME CTimeTools::GetCurrentSystemTimeUTC()
{
    SYSTEMTIME st{};
    GetSystemTime(&st);
    return st;
}

namespace {
// Fills the buffer from the last digit back, so short values get leading zeros: 7 in 2 places
// gives "07". Higher digits that do not fit are dropped, and nDigits must not exceed the 10 places
// of buf.
void AppendDigits(std::u16string& str, unsigned nValue, int nDigits)
{
    char16_t buf[10];
    for (int i = nDigits - 1; i >= 0; --i, nValue /= 10)
        buf[i] = static_cast<char16_t>(u'0' + nValue % 10);
    str.append(buf, static_cast<size_t>(nDigits));
}
}  // namespace

bool CTimeTools::AppendTransferText(std::u16string& str, const COleDateTime& odt)
{
    if (odt.GetStatus() != COleDateTime::valid)
        return false;
    // Round to the millisecond on the linear value, then split off whole seconds.
    double dLinear = COleDateTime::DoubleFromDate(odt.m_dt);
    // Rounding comes before the split so that a carry reaches the seconds: 12:00:59.9996 becomes
    // 12:01:00.000, where rounding the fraction alone would give 1000 ms.
    double dMs = std::floor(dLinear * c_dSecondsPerDay * 1000.0 + 0.5);
    double dSeconds = std::floor(dMs / 1000.0);
    int nMs = static_cast<int>(dMs - dSeconds * 1000.0);
    // Only whole seconds go into the conversion. With the fraction left in, its rounding to the
    // nearest second could add a second for the part that nMs already holds.
    COleDateTime odtSeconds(COleDateTime::DateFromDouble(dSeconds / c_dSecondsPerDay));
    SYSTEMTIME st{};
    if (!odtSeconds.GetAsSystemTime(st))
        return false;
    // "%04u-%02u-%02uT%02u:%02u:%02u.%03d", spelled out: object XML writes dates on its hot path.
    str.reserve(str.size() + 23);
    AppendDigits(str, st.wYear, 4);
    str += u'-';
    AppendDigits(str, st.wMonth, 2);
    str += u'-';
    AppendDigits(str, st.wDay, 2);
    str += u'T';
    AppendDigits(str, st.wHour, 2);
    str += u':';
    AppendDigits(str, st.wMinute, 2);
    str += u':';
    AppendDigits(str, st.wSecond, 2);
    str += u'.';
    AppendDigits(str, static_cast<unsigned>(nMs), 3);
    return true;
}

CString CTimeTools::Format(const COleDateTime& odt, DWORD dwFormat)
{
    CString str;
    if (odt.GetStatus() != COleDateTime::valid)
        return str;
    // df_transfer wins over the date and time bits.
    if (dwFormat & df_transfer) {
        AppendTransferText(str.str(), odt);
        return str;
    }
    SYSTEMTIME st{};
    if (!odt.GetAsSystemTime(st))
        return str;
    if (dwFormat & df_date)
        str.Format(u"%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    if (dwFormat & df_time) {
        if (!str.IsEmpty())
            str += u' ';
        str.AppendFormat(u"%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
    }
    return str;
}

COleDateTime CTimeTools::DateTimeUTCToLocal(const COleDateTime& odtUTC)
{
    std::time_t t = 0;
    if (odtUTC.GetStatus() != COleDateTime::valid || !odtUTC.GetAsTimeTUtc(t))
        return odtUTC;
    std::tm tmLocal{};
    if (!localtime_r(&t, &tmLocal))
        return odtUTC;
    // The offset is added to the original value, since the fields of tmLocal have no fraction of a
    // second to rebuild it from.
    return Shifted(odtUTC, tmLocal.tm_gmtoff);
}

COleDateTime CTimeTools::DateTimeUTCToLocal_offset(const COleDateTime& odtUTC, LONG nOffsetMinutes)
{
    if (odtUTC.GetStatus() != COleDateTime::valid)
        return odtUTC;
    return Shifted(odtUTC, static_cast<int64_t>(nOffsetMinutes) * 60);
}

LONG CTimeTools::GetCurrentUTCOffsetLocal_system()
{
    return CStaticTools::GetTimeShiftUTC();
}

COleDateTime CTimeTools::DateTimeLocalToUTC(const COleDateTime& odtLocal)
{
    // The local fields are first read as if they were UTC, then mktime reads the same fields as
    // local time; the difference is the offset. At UTC+2, 12:00 local gives a tUTC of 10:00, so
    // the value moves by -7200 seconds.
    std::time_t tFields = 0;
    if (odtLocal.GetStatus() != COleDateTime::valid || !odtLocal.GetAsTimeTUtc(tFields))
        return odtLocal;
    std::tm tmFields{};
    if (!gmtime_r(&tFields, &tmFields))
        return odtLocal;
    // -1 lets mktime find out whether summer time applies. The 0 left by gmtime_r would declare
    // standard time and put summer dates off by the clock change.
    tmFields.tm_isdst = -1;
    std::time_t tUTC = mktime(&tmFields);  // -1 is also 1969-12-31 23:59:59 UTC; years 100 to 9999 fit
    return Shifted(odtLocal, -static_cast<int64_t>(tFields - tUTC));
}

const COleDateTime CTimeTools::m_odtNull = [] {
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    return odt;
}();

namespace {

long LocalOffsetAt(std::time_t tUTC)
{
    std::tm tmLocal{};
    return localtime_r(&tUTC, &tmLocal) ? tmLocal.tm_gmtoff : 0;
}

}  // namespace

// Walks through UTC from one offset change to the next, turns each stretch into local time with
// its own offset and clips it to the interval. Results are appended to what arrRanges already
// holds.
bool CTimeTools::GetUTCOffsetRanges(const COleDateTime& odtLocalFrom, const COleDateTime& odtLocalTo,
                                    std::vector<TIME_OFFSET_RANGE>& arrRanges)
{
    std::time_t tFrom = 0, tTo = 0;  // the local fields read as if UTC
    if (odtLocalFrom.GetStatus() != COleDateTime::valid || odtLocalTo.GetStatus() != COleDateTime::valid ||
        !odtLocalFrom.GetAsTimeTUtc(tFrom) || !odtLocalTo.GetAsTimeTUtc(tTo) || tTo < tFrom)
        return false;
    // Offsets lie within 26 hours of UTC: scanning UTC that much wider covers every local time asked for.
    constexpr std::time_t kMargin = 26 * 3600, kStep = 86400;
    const std::time_t tEnd = tTo + kMargin;
    std::time_t tRangeStart = tFrom - kMargin;
    long nOffset = LocalOffsetAt(tRangeStart);
    const COleDateTimeSpan odtsMillisecond(1.0 / 86400000.0);
    for (;;) {
        // The next change of offset: day steps, then halving down to the second.
        std::time_t tChange = 0, tScan = tRangeStart;
        while (tScan < tEnd) {
            std::time_t tNext = std::min(tScan + kStep, tEnd);
            if (LocalOffsetAt(tNext) != nOffset) {
                std::time_t tLow = tScan, tHigh = tNext;
                // tLow keeps the old offset and tHigh has a different one, so tHigh ends as the
                // first second after the change. One day takes at most 17 halvings.
                while (tHigh - tLow > 1) {
                    const std::time_t tMid = tLow + (tHigh - tLow) / 2;
                    (LocalOffsetAt(tMid) == nOffset ? tLow : tHigh) = tMid;
                }
                tChange = tHigh;
                break;
            }
            tScan = tNext;
        }
        const COleDateTime odtStart =
            tRangeStart + nOffset <= tFrom ? odtLocalFrom : COleDateTime::FromTimeTUtc(tRangeStart + nOffset);
        // The end uses the old offset, the next start the new one. Going from +1 h to +2 h at
        // 01:00 UTC, one range ends at 01:59:59.999 and the next starts at 03:00; going back, they
        // are 02:59:59.999 and 02:00, which overlap.
        const COleDateTime odtEnd = tChange != 0 && tChange + nOffset <= tTo
                                  ? COleDateTime::FromTimeTUtc(tChange + nOffset) - odtsMillisecond
                                  : odtLocalTo;
        // Drops stretches that lie wholly in the margin: those that start after the interval, and
        // those whose end falls before the clipped start.
        if (tRangeStart + nOffset <= tTo && odtStart <= odtEnd)
            arrRanges.push_back({odtStart, odtEnd, static_cast<LONG>(nOffset / 60)});
        if (tChange == 0) break;
        tRangeStart = tChange;
        nOffset = LocalOffsetAt(tChange);
    }
    return true;
}

COleDateTime CTimeTools::GetDatePart(const COleDateTime& odt)
{
    if (odt.GetStatus() != COleDateTime::valid)
        return odt;
    // A DATE before day zero counts its fraction away from zero, so the floor is taken on the
    // linear value: DATE -1.25 is linear -0.75, whose floor is -1, the right day.
    return COleDateTime(COleDateTime::DateFromDouble(std::floor(COleDateTime::DoubleFromDate(odt.m_dt))));
}

COleDateTime CTimeTools::GetTimePart(const COleDateTime& odt)
{
    if (odt.GetStatus() != COleDateTime::valid)
        return odt;
    // The result lies from 0 up to 1, where DATE and linear value are the same, so no conversion
    // back is needed.
    return COleDateTime(TimeOfDay(COleDateTime::DoubleFromDate(odt.m_dt)));
}

COleDateTime CTimeTools::CombineDateTimeParts(const COleDateTime& odtDate, const COleDateTime& odtTime)
{
    if (odtDate.GetStatus() != COleDateTime::valid || odtTime.GetStatus() != COleDateTime::valid) {
        COleDateTime odt;
        odt.SetStatus(COleDateTime::invalid);
        return odt;
    }
    // The sum is made on the linear scale and converted once: day -1 with 06:00 is -0.75, which is
    // DATE -1.25. Both arguments may be full date-times, as the unwanted part of each is cut off.
    double dDay = std::floor(COleDateTime::DoubleFromDate(odtDate.m_dt));
    return COleDateTime(COleDateTime::DateFromDouble(dDay + TimeOfDay(COleDateTime::DoubleFromDate(odtTime.m_dt))));
}
