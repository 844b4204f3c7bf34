/*
 * Converts dates between OLE day numbers, calendar parts and text, and reads a CDbValue as a type
 * other than the one it holds. Date conversions to and from parts pass through a count of
 * milliseconds since 1899-12-30, which runs evenly across that day while the OLE number does not.
 * A reading that the held type cannot give yields zero, an empty result or null instead of an
 * error.
 */
#include "db/dbvalue.h"
#include "db/dbtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/oledatetime.h"

namespace {

constexpr int64_t kOleEpochToUnixDays = 25569;  // 1899-12-30 to 1970-01-01


// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so that a leap day falls at the end of its year; January and
    // February belong to the year before. 1970-01-01 becomes year 1969 with doy 306, which gives
    // 719468 before the final subtraction and so day 0.
    y -= m <= 2;
    const int64_t era = DbFloorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    // Undoes DaysFromCivil step by step. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp
    // 10, hence 1970-01-01; January and February get their year back in the last line.
    z += 719468;
    const int64_t era = DbFloorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// Takes exactly nDigits digits, with no sign or blank, and removes them from sv only on success.
bool ReadInt(std::string_view& sv, size_t nDigits, int& n)
{
    if (sv.size() < nDigits) return false;
    n = 0;
    for (size_t i = 0; i < nDigits; ++i) {
        if (sv[i] < '0' || sv[i] > '9') return false;
        n = n * 10 + (sv[i] - '0');
    }
    sv.remove_prefix(nDigits);
    return true;
}

bool Expect(std::string_view& sv, char ch)
{
    if (sv.empty() || sv[0] != ch) return false;
    sv.remove_prefix(1);
    return true;
}

}  // namespace

int64_t OleDateToMilliseconds(double dt)
{
    // The OLE scale is not linear before 1899-12-30: -1.25 is 1899-12-29 06:00 (day and time apart).
    const double dDays = std::trunc(dt);
    // The fraction counts forward from midnight even when dt is negative: -1.25 gives -86400000 +
    // 21600000 = -64800000. A fraction that rounds up to a full day carries into the next day.
    const double dFrac = std::fabs(dt - dDays);
    return static_cast<int64_t>(dDays) * kDbMsPerDay + std::llround(dFrac * kDbMsPerDay);
}

double MillisecondsToOleDate(int64_t nMs)
{
    // Floor division keeps the time of day non-negative, and before the epoch it is subtracted:
    // -64800000 splits into day -1 and 0.25, giving -1.25 again.
    const int64_t nDays = DbFloorDiv(nMs, kDbMsPerDay);
    const double dFrac = static_cast<double>(nMs - nDays * kDbMsPerDay) / kDbMsPerDay;
    return nDays >= 0 ? static_cast<double>(nDays) + dFrac : static_cast<double>(nDays) - dFrac;
}

DbDateParts OleDateToParts(double dt)
{
    const int64_t nMs = OleDateToMilliseconds(dt);
    const int64_t nDays = DbFloorDiv(nMs, kDbMsPerDay);
    int64_t nRest = nMs - nDays * kDbMsPerDay;
    DbDateParts p;
    CivilFromDays(nDays - kOleEpochToUnixDays, p.nYear, p.nMonth, p.nDay);
    p.nHour = static_cast<int>(nRest / 3600000);
    nRest %= 3600000;
    p.nMinute = static_cast<int>(nRest / 60000);
    nRest %= 60000;
    p.nSecond = static_cast<int>(nRest / 1000);
    p.nMillisecond = static_cast<int>(nRest % 1000);
    return p;
}

double PartsToOleDate(const DbDateParts& p)
{
    // Parts are not checked here; a time part beyond its range simply carries over, which
    // ParseDbDateTime relies on for 1000 milliseconds.
    const int64_t nDays = DaysFromCivil(p.nYear, static_cast<unsigned>(p.nMonth), static_cast<unsigned>(p.nDay)) +
                          kOleEpochToUnixDays;
    const int64_t nMs = nDays * kDbMsPerDay + p.nHour * 3600000LL + p.nMinute * 60000LL + p.nSecond * 1000LL +
                        p.nMillisecond;
    return MillisecondsToOleDate(nMs);
}

CDbDateTime CDbDateTime::FromParts(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                   int nMillisecond)
{
    return CDbDateTime{PartsToOleDate({nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond}), false};
}

std::string FormatDbDateTime(double dt)
{
    const DbDateParts p = OleDateToParts(dt);
    char sz[40];
    std::snprintf(sz, sizeof(sz), "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.nYear, p.nMonth, p.nDay, p.nHour, p.nMinute,
                  p.nSecond, p.nMillisecond);
    return sz;
}

// Accepts a date alone, or a date and time with optional seconds and fraction, separated by a
// blank or T. Anything left over, such as a zone suffix, is refused, and dt is written only on
// success.
bool ParseDbDateTime(std::string_view sv, double& dt)
{
    DbDateParts p;
    if (!ReadInt(sv, 4, p.nYear) || !Expect(sv, '-') || !ReadInt(sv, 2, p.nMonth) || !Expect(sv, '-') ||
        !ReadInt(sv, 2, p.nDay))
        return false;
    if (!sv.empty()) {
        if (sv[0] != ' ' && sv[0] != 'T') return false;
        sv.remove_prefix(1);
        if (!ReadInt(sv, 2, p.nHour) || !Expect(sv, ':') || !ReadInt(sv, 2, p.nMinute)) return false;
        if (!sv.empty() && Expect(sv, ':')) {
            if (!ReadInt(sv, 2, p.nSecond)) return false;
            if (!sv.empty() && Expect(sv, '.')) {
                // Any number of fraction digits; rounded to the millisecond.
                double dScale = 100.0, dMs = 0.0;
                size_t nDigits = 0;
                while (!sv.empty() && sv[0] >= '0' && sv[0] <= '9') {
                    dMs += (sv[0] - '0') * dScale;
                    dScale /= 10.0;
                    sv.remove_prefix(1);
                    ++nDigits;
                }
                if (nDigits == 0) return false;
                // The fraction .5 gives 500 and .1234 gives 123, while .9996 rounds to 1000; the
                // range check lets that through and PartsToOleDate turns it into the next second.
                p.nMillisecond = static_cast<int>(std::lround(dMs));
            }
        }
    }
    if (!sv.empty()) return false;
    if (p.nMonth < 1 || p.nMonth > 12 || p.nDay < 1 || p.nDay > 31 || p.nHour > 23 || p.nMinute > 59 ||
        p.nSecond > 59 || p.nMillisecond > 1000)
        return false;
    int y, m, d;
    // A day missing from its month runs over into the next one with a smaller day number:
    // 2023-02-30 comes back as March 2. As nDay is at most 31 here, comparing the day alone is
    // enough.
    CivilFromDays(DaysFromCivil(p.nYear, static_cast<unsigned>(p.nMonth), static_cast<unsigned>(p.nDay)), y, m, d);
    if (d != p.nDay) return false;  // 2023-02-30 and the like
    dt = PartsToOleDate(p);
    return true;
}

CDbDateTime ToDbDateTime(const COleDateTime& dt)
{
    // An invalid date becomes null as well, so the two states cannot be told apart afterwards.
    if (dt.GetStatus() != COleDateTime::valid) return CDbDateTime::Null();
    return CDbDateTime{dt.m_dt, false};
}

COleDateTime ToOleDateTime(const CDbDateTime& dt)
{
    COleDateTime out;
    if (dt.m_bNull) {
        out.SetStatus(COleDateTime::null);
        return out;
    }
    out = dt.m_dt;
    return out;
}

int64_t CDbValue::AsInt64() const
{
    switch (GetType()) {
    case DbType::Int: return std::get<int64_t>(m_v);
    // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
    case DbType::Double: return static_cast<int64_t>(std::get<double>(m_v));
    case DbType::Text: {
        const std::string s = Utf16ToUtf8(std::get<std::u16string>(m_v));
        int64_t n = 0;
        // Reads the leading number and ignores what follows: "12abc" gives 12. Text that does not
        // start with a number, or one too large for 64 bits, leaves n at 0.
        std::from_chars(s.data(), s.data() + s.size(), n);
        return n;
    }
    default: return 0;
    }
}

double CDbValue::AsDouble() const
{
    switch (GetType()) {
    case DbType::Int: return static_cast<double>(std::get<int64_t>(m_v));
    case DbType::Double: return std::get<double>(m_v);
    // A date reads as its OLE day number here, whereas AsInt64 gives 0 for it.
    case DbType::DateTime: return std::get<CDbDateTime>(m_v).m_dt;
    case DbType::Text: {
        const std::string s = Utf16ToUtf8(std::get<std::u16string>(m_v));
        double d = 0;
        std::from_chars(s.data(), s.data() + s.size(), d);
        return d;
    }
    default: return 0.0;
    }
}

std::u16string CDbValue::AsText() const
{
    switch (GetType()) {
    case DbType::Int: return Utf8ToUtf16(std::to_string(std::get<int64_t>(m_v)));
    case DbType::Double: {
        char sz[32];
        // Seventeen significant digits are enough to get the same double back, at the price of 0.1
        // appearing as 0.10000000000000001.
        std::snprintf(sz, sizeof(sz), "%.17g", std::get<double>(m_v));
        return Utf8ToUtf16(sz);
    }
    case DbType::Text: return std::get<std::u16string>(m_v);
    case DbType::DateTime: return Utf8ToUtf16(FormatDbDateTime(std::get<CDbDateTime>(m_v).m_dt));
    default: return std::u16string();
    }
}

CDbDateTime CDbValue::AsDateTime() const
{
    switch (GetType()) {
    case DbType::DateTime: return std::get<CDbDateTime>(m_v);
    // Numbers are taken as OLE day numbers: 1.5 is 1899-12-31 12:00.
    case DbType::Double: return CDbDateTime{std::get<double>(m_v), false};
    case DbType::Int: return CDbDateTime{static_cast<double>(std::get<int64_t>(m_v)), false};
    case DbType::Text: {
        double dt = 0;
        if (ParseDbDateTime(Utf16ToUtf8(std::get<std::u16string>(m_v)), dt)) return CDbDateTime{dt, false};
        return CDbDateTime::Null();
    }
    default: return CDbDateTime::Null();
    }
}

const std::vector<BYTE>& CDbValue::AsBlob() const
{
    // Other types share this one empty vector, so a reference can be returned in every case. For a
    // blob it points into the value itself and must not be used after the value changes or is
    // destroyed.
    static const std::vector<BYTE> s_empty;
    return GetType() == DbType::Blob ? std::get<std::vector<BYTE>>(m_v) : s_empty;
}
