// Kept as our own: OLE dates are days since 1899-12-30 in a double with a status, and their arithmetic
// and ranges follow COleDateTime, which no date library models.
#include "platform/oledatetime.h"

#include <cmath>
#include <string_view>

#include "platform/civil.h"

namespace {
// Half a second in days: 0.5 / 86400. RoundedTotal adds it before truncating.
constexpr double c_dHalfSecond = 1.0 / 172800.0;
constexpr int64_t c_nSecondsPerDay = 86400;
constexpr int64_t c_nMsPerDay = 86400000;
using civil::c_nDay1601;
using civil::c_nDay1899;
// 100-01-01 and 9999-12-31 relative to 1899-12-30.
constexpr double c_dMinDay = -657434.0;
constexpr double c_dMaxDay = 2958465.0;
// Ties the two literals to the calendar code, so a wrong limit or epoch constant fails to compile.
static_assert(civil::DaysFromCivil(100, 1, 1) - c_nDay1899 == -657434);
static_assert(civil::DaysFromCivil(9999, 12, 31) - c_nDay1899 == 2958465);

// Indexed by CParts::nDayOfWeek, so Sunday must stay first. The short forms %a and %b are the
// first three letters of these names.
const char16_t* const c_apszDayNames[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday",
                                           u"Thursday", u"Friday", u"Saturday"};
const char16_t* const c_apszMonthNames[] = {u"January", u"February", u"March",     u"April",
                                             u"May",     u"June",     u"July",      u"August",
                                             u"September", u"October", u"November", u"December"};

// Any value whose day lies in the years 100..9999 (the fraction may reach either way from it).
bool InRange(DATE dt) { return dt > c_dMinDay - 1.0 && dt < c_dMaxDay + 1.0; }

// The day (relative to 1899-12-30) and the time of day as a non-negative fraction, in the OLE form.
DATE OleFromDayAndTime(int64_t nDay, double dblTime)
{
    // The fraction must point away from zero on negative days. Day -1 at 06:00 is -1 - 0.25 =
    // -1.25; adding would give -0.75, which reads as 18:00 on day 0.
    return nDay >= 0 ? static_cast<double>(nDay) + dblTime : static_cast<double>(nDay) - dblTime;
}

struct CParts {
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
    int nDayOfWeek;  // 0 = Sunday
    int nDayOfYear;  // 1-based
};

// Broken-down time of the value rounded to the nearest second (a half second up).
bool Split(const COleDateTime& dt, CParts& parts)
{
    // On failure parts is left unset, so callers must test the result before reading it.
    if (dt.GetStatus() != COleDateTime::valid || !InRange(dt.m_dt)) return false;
    double dLinear = COleDateTime::DoubleFromDate(dt.m_dt);
    // Rounding to one whole number of seconds before splitting lets a carry reach the minute, hour
    // and date together. floor(x + 0.5) also rounds halves up for negative values, where a plain
    // cast would truncate toward zero.
    int64_t nSeconds = static_cast<int64_t>(std::floor(dLinear * c_nSecondsPerDay + 0.5));
    // Floor division keeps the second of day in 0..86399 before the epoch. Raw -1.25 is linear
    // -0.75, or -64800 seconds: that is day -1 with 21600 seconds left, 06:00.
    int64_t nDay = civil::FloorDiv(nSeconds, c_nSecondsPerDay) + c_nDay1899;
    int nSecOfDay = static_cast<int>(nSeconds - (nDay - c_nDay1899) * c_nSecondsPerDay);
    civil::CDate date = civil::CivilFromDays(nDay);
    parts.nYear = static_cast<int>(date.nYear);
    parts.nMonth = static_cast<int>(date.nMonth);
    parts.nDay = static_cast<int>(date.nDay);
    parts.nHour = nSecOfDay / 3600;
    parts.nMinute = nSecOfDay / 60 % 60;
    parts.nSecond = nSecOfDay % 60;
    parts.nDayOfWeek = static_cast<int>(civil::WeekdayFromDays(nDay));
    parts.nDayOfYear = static_cast<int>(nDay - civil::DaysFromCivil(date.nYear, 1, 1)) + 1;
    return true;
}

bool FieldsValid(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    // The month is tested before DaysInMonth is called, so that call only sees months 1 to 12.
    // Hour 24 and second 60 are refused.
    return nYear >= 100 && nYear <= 9999 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 &&
           nDay <= static_cast<int>(civil::DaysInMonth(nYear, static_cast<unsigned>(nMonth))) && nHour >= 0 &&
           nHour <= 23 && nMin >= 0 && nMin <= 59 && nSec >= 0 && nSec <= 59;
}

// The date fields must already have passed FieldsValid, as both callers ensure. The seconds may
// carry a fraction; 43200 gives a time part of 0.5.
DATE OleFromFields(int nYear, int nMonth, int nDay, double dSecondsOfDay)
{
    int64_t nDays =
        civil::DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay)) - c_nDay1899;
    return OleFromDayAndTime(nDays, dSecondsOfDay / 86400.);
}

void AppendNumber(std::u16string& str, int64_t n, int nMinDigits)
{
    if (n < 0) {  // the sign counts toward the width, as printf's "%02ld" does
        str += u'-';
        n = -n;
        --nMinDigits;
    }
    // Digits come out lowest first and are then copied backwards. An int64_t has at most 19
    // digits, so the buffer is large enough, and the do-while makes zero print as one digit.
    char16_t buf[24];
    int nLen = 0;
    do {
        buf[nLen++] = static_cast<char16_t>(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (int i = nLen; i < nMinDigits; ++i) str += u'0';
    while (nLen > 0) str += buf[--nLen];
}

void AppendDateTimeField(std::u16string& str, char16_t chField, bool bNoPad, const CParts& p)
{
    // The no-pad flag lowers the minimum width to one digit, so 5 prints as "5" and not "05".
    auto num = [&](int n, int nDigits) { AppendNumber(str, n, bNoPad ? 1 : nDigits); };
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int nHour12 = p.nHour % 12 == 0 ? 12 : p.nHour % 12;
    switch (chField) {
    case u'a': str.append(c_apszDayNames[p.nDayOfWeek], 3); break;
    case u'A': str += c_apszDayNames[p.nDayOfWeek]; break;
    case u'b': str.append(c_apszMonthNames[p.nMonth - 1], 3); break;
    case u'B': str += c_apszMonthNames[p.nMonth - 1]; break;
    // Built from the %x and %X cases by recursion, with the no-pad flag passed on, so the three
    // forms cannot drift apart.
    case u'c':
        AppendDateTimeField(str, u'x', bNoPad, p);
        str += u' ';
        AppendDateTimeField(str, u'X', bNoPad, p);
        break;
    case u'd': num(p.nDay, 2); break;
    case u'H': num(p.nHour, 2); break;
    case u'I': num(nHour12, 2); break;
    case u'j': num(p.nDayOfYear, 3); break;
    case u'm': num(p.nMonth, 2); break;
    case u'M': num(p.nMinute, 2); break;
    case u'p': str += p.nHour < 12 ? u"AM" : u"PM"; break;
    case u'S': num(p.nSecond, 2); break;
    case u'w': num(p.nDayOfWeek, 1); break;
    case u'x':
        num(p.nMonth, 2), str += u'/', num(p.nDay, 2), str += u'/', num(p.nYear % 100, 2);
        break;
    case u'X':
        num(p.nHour, 2), str += u':', num(p.nMinute, 2), str += u':', num(p.nSecond, 2);
        break;
    case u'y': num(p.nYear % 100, 2); break;
    case u'Y': num(p.nYear, 1); break;
    case u'%': str += u'%'; break;
    default:  // not a field: kept as written
        str += u'%';
        str += chField;
        break;
    }
}

// Small scanner over the text given to ParseDateTime.
struct CScanner {
    // A view only: the scanned text must outlive the scanner.
    std::u16string_view m_sv;
    size_t m_nPos = 0;

    bool AtEnd() const { return m_nPos >= m_sv.size(); }
    // The zero returned at the end matches no digit, blank or separator, so the scanning loops
    // stop there without a bounds test of their own.
    char16_t Peek() const { return AtEnd() ? u'\0' : m_sv[m_nPos]; }
    bool Accept(char16_t ch)
    {
        if (Peek() != ch) return false;
        ++m_nPos;
        return true;
    }
    void SkipBlanks()
    {
        while (Peek() == u' ' || Peek() == u'\t') ++m_nPos;
    }
    // 1..nMaxDigits digits; returns the digit count (0 when none).
    int Number(int& nValue, int nMaxDigits)
    {
        // Digits beyond nMaxDigits stay unread for the next step to reject: "20245-" read with a
        // limit of 4 leaves "5-", where a '-' is expected. The limits used here, 2 and 4, also
        // keep nValue from overflowing.
        int nDigits = 0;
        nValue = 0;
        while (nDigits < nMaxDigits && Peek() >= u'0' && Peek() <= u'9') {
            nValue = nValue * 10 + (Peek() - u'0');
            ++m_nPos;
            ++nDigits;
        }
        return nDigits;
    }
    // psz must be in upper case, since only the scanned text is folded. The position moves only on
    // a full match, so a failed try for "AM" leaves the text in place for "PM".
    bool AcceptNoCase(const char16_t* psz)
    {
        size_t n = 0;
        for (; psz[n]; ++n) {
            if (m_nPos + n >= m_sv.size()) return false;
            char16_t ch = m_sv[m_nPos + n];
            if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
            if (ch != psz[n]) return false;
        }
        m_nPos += n;
        return true;
    }
};

// Reads H:MM with optional seconds, fraction and AM/PM. It checks the hour only when a marker
// follows; the other ranges are left to FieldsValid in the caller. The outputs may be partly
// written when it returns false.
bool ScanTime(CScanner& scan, int& nHour, int& nMin, int& nSec, double& dFraction)
{
    nSec = 0;
    dFraction = 0;
    if (!scan.Number(nHour, 2) || !scan.Accept(u':') || !scan.Number(nMin, 2)) return false;
    if (scan.Accept(u':')) {
        if (!scan.Number(nSec, 2)) return false;
        if (scan.Accept(u'.')) {
            // Each digit is worth a tenth of the one before, so ".25" adds 0.2 and 0.05. The
            // number of digits is not limited.
            double dScale = 0.1;
            int nDigits = 0;
            while (scan.Peek() >= u'0' && scan.Peek() <= u'9') {
                dFraction += (scan.Peek() - u'0') * dScale;
                dScale /= 10;
                // Accepting the character just peeked at simply steps over it.
                scan.Accept(scan.Peek());
                ++nDigits;
            }
            // A dot needs at least one digit after it, so "10:00:00." is refused.
            if (nDigits == 0) return false;
        }
    }
    scan.SkipBlanks();
    bool bAm = scan.AcceptNoCase(u"AM");
    bool bPm = !bAm && scan.AcceptNoCase(u"PM");
    if (bAm || bPm) {
        // With a marker the hour must be on the 12-hour clock, so "0:30 AM" and "13:00 PM" both
        // fail.
        if (nHour < 1 || nHour > 12) return false;
        // The remainder turns 12 into 0 first, so 12 AM becomes 0, 12 PM becomes 12 and 1 PM
        // becomes 13.
        nHour = nHour % 12 + (bPm ? 12 : 0);
    }
    return true;
}
}  // namespace

double COleDateTime::DoubleFromDate(DATE dt)
{
    // Below zero the fraction is turned round to count forward from its day. For -1.25 the ceiling
    // is -1 and the rest -0.25, so the result is -1 + 0.25 = -0.75. From zero upward both forms
    // are the same.
    if (dt >= 0) return dt;
    double dTemp = std::ceil(dt);
    return dTemp - (dt - dTemp);
}

DATE COleDateTime::DateFromDouble(double dbl)
{
    if (dbl >= 0) return dbl;
    // The inverse of DoubleFromDate: -0.75 has floor -1, and -1 + (-1 + 0.75) gives back -1.25.
    // Floor is needed here because the linear fraction counts up from the earlier day.
    double dTemp = std::floor(dbl);
    return dTemp + (dTemp - dbl);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st)
{
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime::COleDateTime(std::time_t timeSrc)
{
    tm t{};
    if (!localtime_r(&timeSrc, &t)) {
        m_status = invalid;
        return;
    }
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// FILETIME counts 100 ns ticks from 1601. Dividing by 10,000,000 gives whole seconds, dropping any
// fraction, and the day offset moves them to the 1970 base that the time_t constructor expects.
COleDateTime::COleDateTime(const FILETIME& ftSrc)
    : COleDateTime(static_cast<std::time_t>(FileTimeToUInt64(ftSrc) / 10000000) + c_nDay1601 * c_nSecondsPerDay)
{
}

COleDateTime COleDateTime::GetCurrentTime()
{
    return COleDateTime(static_cast<std::time_t>(GetWallClockSeconds()));
}

COleDateTime COleDateTime::GetCurrentTimeUtc()
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    return COleDateTime(st);
}

COleDateTime COleDateTime::GetCurrentTimeUtcMs()
{
    int64_t nMs = GetWallClockMs();
    // Floor division keeps the rest of the day non-negative even for a clock set before 1970, as
    // OleFromDayAndTime requires.
    int64_t nDay = civil::FloorDiv(nMs, c_nMsPerDay);
    return COleDateTime(
        OleFromDayAndTime(nDay - c_nDay1899, static_cast<double>(nMs - nDay * c_nMsPerDay) / c_nMsPerDay));
}

COleDateTime COleDateTime::FromTimeTUtc(std::time_t timeSrc)
{
    // For -1 second this gives day -1 and 86399 seconds, that is 23:59:59 on 1969-12-31.
    int64_t nDay = civil::FloorDiv(timeSrc, c_nSecondsPerDay);
    COleDateTime dt(OleFromDayAndTime(nDay - c_nDay1899,
                                      static_cast<double>(timeSrc - nDay * c_nSecondsPerDay) / 86400.));
    // The DATE constructor always sets the valid status, so the range has to be checked
    // afterwards. The computed value stays in m_dt.
    if (!InRange(dt.m_dt)) dt.m_status = invalid;
    return dt;
}

COleDateTime COleDateTime::FromFileTimeUtc(const FILETIME& ftSrc)
{
    ULONGLONG nTicks = FileTimeToUInt64(ftSrc);
    // Days and ticks within the day are split as integers first. A present-day tick count is
    // beyond the 53 bits a double holds exactly, while the remainder of one day fits easily.
    int64_t nDay = static_cast<int64_t>(nTicks / civil::c_nFileTimeTicksPerDay);
    constexpr double dTicksPerDay = static_cast<double>(civil::c_nFileTimeTicksPerDay);
    double dTime = static_cast<double>(nTicks % civil::c_nFileTimeTicksPerDay) / dTicksPerDay;
    COleDateTime dt(OleFromDayAndTime(nDay + c_nDay1601 - c_nDay1899, dTime));
    if (!InRange(dt.m_dt)) dt.m_status = invalid;
    return dt;
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    if (!FieldsValid(nYear, nMonth, nDay, nHour, nMin, nSec)) {
        // The old value is cleared as well, so a failed call does not leave the previous date
        // behind.
        m_dt = 0;
        m_status = invalid;
        return invalid;
    }
    m_dt = OleFromFields(nYear, nMonth, nDay, (nHour * 3600) + (nMin * 60) + nSec);
    m_status = valid;
    return valid;
}

// Each getter splits the value again and returns -1 when Split fails, which covers a value outside
// the valid years as well as a status other than valid.
int COleDateTime::GetYear() const { CParts p; return Split(*this, p) ? p.nYear : -1; }
int COleDateTime::GetMonth() const { CParts p; return Split(*this, p) ? p.nMonth : -1; }
int COleDateTime::GetDay() const { CParts p; return Split(*this, p) ? p.nDay : -1; }
int COleDateTime::GetHour() const { CParts p; return Split(*this, p) ? p.nHour : -1; }
int COleDateTime::GetMinute() const { CParts p; return Split(*this, p) ? p.nMinute : -1; }
int COleDateTime::GetSecond() const { CParts p; return Split(*this, p) ? p.nSecond : -1; }
// Split counts Sunday as 0 and this interface counts it as 1.
int COleDateTime::GetDayOfWeek() const { CParts p; return Split(*this, p) ? p.nDayOfWeek + 1 : -1; }
int COleDateTime::GetDayOfYear() const { CParts p; return Split(*this, p) ? p.nDayOfYear : -1; }

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    CParts p;
    if (!Split(*this, p)) return false;
    st = SYSTEMTIME{static_cast<WORD>(p.nYear),   static_cast<WORD>(p.nMonth),  static_cast<WORD>(p.nDayOfWeek),
                    static_cast<WORD>(p.nDay),    static_cast<WORD>(p.nHour),   static_cast<WORD>(p.nMinute),
                    static_cast<WORD>(p.nSecond), 0};
    return true;
}

bool COleDateTime::GetAsTimeTUtc(std::time_t& t) const
{
    CParts p;
    if (!Split(*this, p)) return false;
    // The fields are taken as UTC, with no zone conversion. Going through Split means the result
    // is the rounded second, so it agrees with GetSecond and Format.
    int64_t nDay = civil::DaysFromCivil(p.nYear, static_cast<unsigned>(p.nMonth), static_cast<unsigned>(p.nDay));
    t = static_cast<std::time_t>(nDay * c_nSecondsPerDay + p.nHour * 3600 + p.nMinute * 60 + p.nSecond);
    return true;
}

bool COleDateTime::GetAsFileTimeUtc(FILETIME& ft) const
{
    if (m_status != valid || !InRange(m_dt)) return false;
    // Works from the raw value and not from Split, which would round to whole seconds. The linear
    // form is needed because the raw fraction runs backwards before the epoch.
    int64_t nMs = static_cast<int64_t>(std::floor(DoubleFromDate(m_dt) * c_nMsPerDay + 0.5));
    nMs += (c_nDay1899 - c_nDay1601) * c_nMsPerDay;
    // A FILETIME cannot express a moment before 1601, although such dates are valid here.
    if (nMs < 0) return false;
    // One millisecond is 10,000 ticks of 100 ns.
    ft = UInt64ToFileTime(static_cast<ULONGLONG>(nMs) * 10000);
    return true;
}

CString COleDateTime::Format(LPCTSTR pFormat) const
{
    // Null must be tested before Split, which fails for any status but valid and would give the
    // invalid text instead.
    if (m_status == null) return CString();
    CParts p;
    if (!Split(*this, p)) return CString(u"Invalid DateTime");
    std::u16string str;
    for (; pFormat && *pFormat; ++pFormat) {
        // A lone '%' at the end of the format has no field letter and is copied as it stands.
        if (*pFormat != u'%' || !pFormat[1]) {
            str += *pFormat;
            continue;
        }
        // '#' is a flag only when a field letter follows it. In a format ending in "%#" it is
        // taken as the field itself and comes out unchanged. The pointer is left on the field
        // letter, and the loop steps past it.
        bool bNoPad = pFormat[1] == u'#' && pFormat[2];
        pFormat += bNoPad ? 2 : 1;
        AppendDateTimeField(str, *pFormat, bNoPad, p);
    }
    return CString(std::move(str));
}

CString COleDateTime::Format(DWORD dwFlags) const
{
    if (m_status == null) return CString();
    CParts p;
    if (!Split(*this, p)) return CString(u"Invalid DateTime");
    // Day 0 is taken to mean a time without a date. So 0.5 prints "12:00:00 PM", 2.0 prints
    // "1/1/1900", and 0.0 still prints its time so that the text is not empty.
    bool bHasDate = !(p.nYear == 1899 && p.nMonth == 12 && p.nDay == 30);
    bool bHasTime = p.nHour != 0 || p.nMinute != 0 || p.nSecond != 0;
    // A flag forces its own part on and suppresses the other, even where the default would differ:
    // with VAR_DATEVALUEONLY, 0.5 prints "12/30/1899". With both flags set, both parts appear.
    bool bDate = (dwFlags & VAR_DATEVALUEONLY) || (!(dwFlags & VAR_TIMEVALUEONLY) && bHasDate);
    bool bTime = (dwFlags & VAR_TIMEVALUEONLY) || (!(dwFlags & VAR_DATEVALUEONLY) && (bHasTime || !bHasDate));
    std::u16string str;
    if (bDate) {
        AppendNumber(str, p.nMonth, 1), str += u'/', AppendNumber(str, p.nDay, 1), str += u'/';
        AppendNumber(str, p.nYear, 1);
    }
    if (bTime) {
        if (bDate) str += u' ';
        AppendNumber(str, p.nHour % 12 == 0 ? 12 : p.nHour % 12, 1), str += u':';
        AppendNumber(str, p.nMinute, 2), str += u':', AppendNumber(str, p.nSecond, 2);
        str += p.nHour < 12 ? u" AM" : u" PM";
    }
    return CString(std::move(str));
}

bool COleDateTime::ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags)
{
    // Failure is set up first, so every early return below leaves zero and the invalid status
    // without further work.
    m_dt = 0;
    m_status = invalid;
    CScanner scan{lpszDate ? std::u16string_view(lpszDate) : std::u16string_view()};
    scan.SkipBlanks();
    int nYear = 1899, nMonth = 12, nDay = 30, nHour = 0, nMin = 0, nSec = 0;
    double dFraction = 0;
    bool bTime = false;

    // Remembered because the first number may turn out to be an hour, which ScanTime must read
    // again.
    size_t nStart = scan.m_nPos;
    int nFirst = 0;
    int nFirstDigits = scan.Number(nFirst, 4);
    // The digit count and the separator choose the form: three or four digits and '-' start a
    // year, one or two and '/' start a month, one or two and ':' start a time.
    if (nFirstDigits >= 3 && scan.Accept(u'-')) {
        nYear = nFirst;
        if (!scan.Number(nMonth, 2) || !scan.Accept(u'-') || !scan.Number(nDay, 2)) return false;
    } else if (nFirstDigits >= 1 && nFirstDigits <= 2 && scan.Accept(u'/')) {
        nMonth = nFirst;
        int nYearDigits = 0;
        if (!scan.Number(nDay, 2) || !scan.Accept(u'/') || !(nYearDigits = scan.Number(nYear, 4))) return false;
        // The number of digits decides, not the value: "5" becomes 2005 and "75" becomes 1975,
        // while "0075" stays 75 and is refused by FieldsValid.
        if (nYearDigits <= 2) nYear += nYear < 30 ? 2000 : 1900;
    } else if (nFirstDigits >= 1 && nFirstDigits <= 2 && scan.Peek() == u':') {
        scan.m_nPos = nStart;  // a time alone
        if (!ScanTime(scan, nHour, nMin, nSec, dFraction)) return false;
        bTime = true;
    } else {
        return false;
    }
    if (!bTime && !scan.AtEnd()) {
        bool bT = scan.Accept(u'T');
        if (!bT) {
            if (scan.Peek() != u' ' && scan.Peek() != u'\t') return false;
            scan.SkipBlanks();
        }
        // After 'T' a time is required, so "2024-03-05T" fails. After blanks it is optional, so a
        // date with trailing blanks is accepted.
        if ((bT || !scan.AtEnd()) && !ScanTime(scan, nHour, nMin, nSec, dFraction)) return false;
    }
    scan.SkipBlanks();
    // Leftover text is an error. The fields are checked before the flags discard any of them, so a
    // bad time fails the parse even when only the date is wanted.
    if (!scan.AtEnd() || !FieldsValid(nYear, nMonth, nDay, nHour, nMin, nSec)) return false;
    if (dwFlags & VAR_DATEVALUEONLY) nHour = nMin = nSec = 0, dFraction = 0;
    if (dwFlags & VAR_TIMEVALUEONLY) nYear = 1899, nMonth = 12, nDay = 30;
    m_dt = OleFromFields(nYear, nMonth, nDay, (nHour * 3600) + (nMin * 60) + nSec + dFraction);
    m_status = valid;
    return true;
}

bool COleDateTime::operator==(const COleDateTime& date) const
{
    // Two null values are equal whatever m_dt holds. Two invalid ones are not, so an invalid value
    // compares unequal even to itself.
    if (m_status != date.m_status) return false;
    if (m_status == valid) return m_dt == date.m_dt;
    return m_status == null;
}

bool COleDateTime::operator<(const COleDateTime& date) const
{
    // Raw values would order times within a day backwards before the epoch: -1.75 is 18:00 and
    // -1.25 is 06:00 of the same day. The status takes no part in the ordering.
    return DoubleFromDate(m_dt) < DoubleFromDate(date.m_dt);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& dateSpan) const
{
    COleDateTime result;
    if (m_status == null || dateSpan.m_status == COleDateTimeSpan::null) {
        result.m_status = null;
    } else if (m_status != valid || dateSpan.m_status != COleDateTimeSpan::valid) {
        result.m_status = invalid;
    } else {
        // Added in linear form and converted back. For -1.25 plus half a day, -0.75 + 0.5 = -0.25,
        // which converts to -1.75: 18:00 on the same day. Raw addition would give -0.75, a day
        // later.
        result.m_dt = DateFromDouble(DoubleFromDate(m_dt) + dateSpan.m_span);
        if (!InRange(result.m_dt)) result.m_status = invalid;
    }
    return result;
}

// Negating a span keeps its status, so the null and invalid rules of operator+ apply here too.
COleDateTime COleDateTime::operator-(const COleDateTimeSpan& dateSpan) const { return *this + -dateSpan; }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const
{
    COleDateTimeSpan span;
    if (m_status == null || date.m_status == null) span.m_status = COleDateTimeSpan::null;
    else if (m_status != valid || date.m_status != valid) span.m_status = COleDateTimeSpan::invalid;
    else span.m_span = DoubleFromDate(m_dt) - DoubleFromDate(date.m_dt);
    return span;
}

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
{
    // The casts keep the divisions from truncating: 90 minutes is 0.0625 of a day, where integer
    // division would give 0. Fields may be negative as well.
    m_span = lDays + static_cast<double>(nHours) / 24 + static_cast<double>(nMins) / (24 * 60) +
             static_cast<double>(nSecs) / (24 * 60 * 60);
    m_status = valid;
}

namespace {
double RoundedTotal(double dSpan, double dUnitsPerDay)
{
    // The margin is half a second whatever the unit, so this is not rounding to the nearest unit.
    // A span of 59:59.6 counts as 1 hour, but 59:30 counts as 0. It also absorbs binary error that
    // leaves a whole hour slightly short.
    return std::trunc((dSpan + (dSpan < 0 ? -c_dHalfSecond : c_dHalfSecond)) * dUnitsPerDay);
}

// The four part getters all start from this one number, so days, hours, minutes and seconds add up
// to the same total.
int64_t WholeSeconds(const COleDateTimeSpan& span) { return static_cast<int64_t>(span.GetTotalSeconds()); }
}  // namespace

double COleDateTimeSpan::GetTotalDays() const { return RoundedTotal(m_span, 1); }
double COleDateTimeSpan::GetTotalHours() const { return RoundedTotal(m_span, 24); }
double COleDateTimeSpan::GetTotalMinutes() const { return RoundedTotal(m_span, 24 * 60); }
double COleDateTimeSpan::GetTotalSeconds() const { return RoundedTotal(m_span, 24 * 60 * 60); }
// Integer division and remainder truncate toward zero, so every non-zero part carries the sign of
// the span: -90061 seconds gives -1 day, -1 hour, -1 minute and -1 second.
LONG COleDateTimeSpan::GetDays() const { return static_cast<LONG>(WholeSeconds(*this) / 86400); }
LONG COleDateTimeSpan::GetHours() const { return static_cast<LONG>(WholeSeconds(*this) / 3600 % 24); }
LONG COleDateTimeSpan::GetMinutes() const { return static_cast<LONG>(WholeSeconds(*this) / 60 % 60); }
LONG COleDateTimeSpan::GetSeconds() const { return static_cast<LONG>(WholeSeconds(*this) % 60); }

CString COleDateTimeSpan::Format(LPCTSTR pFormat) const
{
    if (m_status == null) return CString();
    if (m_status != valid) return CString(u"Invalid DateTimeSpan");
    std::u16string str;
    for (; pFormat && *pFormat; ++pFormat) {
        if (*pFormat != u'%') {
            str += *pFormat;
            continue;
        }
        // A '%' at the end of the format is dropped, unlike in COleDateTime::Format, which copies
        // it. The test also keeps the loop from stepping past the terminator.
        if (!*++pFormat) break;
        switch (*pFormat) {
        case u'D': AppendNumber(str, GetDays(), 1); break;
        case u'H': AppendNumber(str, GetHours(), 2); break;
        case u'M': AppendNumber(str, GetMinutes(), 2); break;
        case u'S': AppendNumber(str, GetSeconds(), 2); break;
        case u'%': str += u'%'; break;
        default: break;
        }
    }
    return CString(std::move(str));
}

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& span) const
{
    if (m_status != span.m_status) return false;
    if (m_status == valid) return m_span == span.m_span;
    // The same rule as for date-times: null equals null, while invalid equals nothing.
    return m_status == null;
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& span) const
{
    COleDateTimeSpan result;
    // Null is tested first, so null plus invalid is null. The result starts as valid, so the last
    // branch only has to set the length.
    if (m_status == null || span.m_status == null) result.m_status = null;
    else if (m_status != valid || span.m_status != valid) result.m_status = invalid;
    else result.m_span = m_span + span.m_span;
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& span) const { return *this + -span; }

COleDateTimeSpan COleDateTimeSpan::operator-() const
{
    COleDateTimeSpan result(-m_span);
    // The constructor from double sets the valid status, so the status has to be copied or a null
    // span would turn valid.
    result.m_status = m_status;
    return result;
}

COleDateTimeSpan COleDateTimeSpan::Multiply(double dFactor) const
{
    // Serves both operator* and operator/, which passes the reciprocal. Only the length is scaled;
    // the status is carried over as in negation.
    COleDateTimeSpan result(m_span * dFactor);
    result.m_status = m_status;
    return result;
}
