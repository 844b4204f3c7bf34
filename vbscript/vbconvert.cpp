/*
 * Converts script values between subtypes, and numbers, currency and dates to and from text. The
 * numeric conversions take direct paths for simple types and send the rest through VbToDouble,
 * rounding and checking the range afterwards. Text goes through VbParseNumber or VbParseDate,
 * which return false on failure, and the conversions turn that into a thrown error. Stored dates
 * before 1899-12-30 run their time away from zero, so date arithmetic goes to the linear form with
 * VbLinearDate and comes back with VbDateFromLinear.
 */
#include "vbscript/vbconvert.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/civil.h"
#include "platform/oledatetime.h"
#include "platform/textcase.h"

namespace {

// Day numbers (since 1899-12-30) of 100-01-01 and 9999-12-31, the range of a date.
constexpr LONGLONG kFirstDay = civil::DaysFromCivil(100, 1, 1) - civil::c_nDay1899;
constexpr LONGLONG kLastDay = civil::DaysFromCivil(9999, 12, 31) - civil::c_nDay1899;
constexpr double kMaxCurrency = 922337203685477.5807;

// Being noreturn, a call can end a switch case or a value-returning function with no break or
// return after it.
[[noreturn]] void Throw(LONG nNumber)
{
    throw VbRuntimeError(nNumber);
}

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t';
}

std::u16string_view TrimBlanks(std::u16string_view sv)
{
    while (!sv.empty() && IsBlank(sv.front())) sv.remove_prefix(1);
    while (!sv.empty() && IsBlank(sv.back())) sv.remove_suffix(1);
    return sv;
}

CString FromAscii(const char* psz)
{
    CString str;
    for (; *psz; ++psz) str += static_cast<char16_t>(*psz);
    return str;
}

}  // namespace

// A difference of exactly one half goes to the even neighbour: 2.5 has floor 2, which is even, and
// gives 2; 3.5 gives 4. This also holds for negatives: -2.5 has floor -3, which is odd, so the
// result is -2.
double VbRoundHalfEven(double d)
{
    const double dFloor = std::floor(d);
    const double dDiff = d - dFloor;
    if (dDiff > 0.5) return dFloor + 1;
    if (dDiff < 0.5) return dFloor;
    return std::fmod(dFloor, 2.0) == 0 ? dFloor : dFloor + 1;
}

// Copies the accepted characters into an ASCII buffer in the form strtod reads, dropping grouping
// commas and rewriting a D exponent as e. The whole text must be consumed, so "12 3" fails.
// dResult is written only on success.
bool VbParseNumber(std::u16string_view sv, double& dResult)
{
    sv = TrimBlanks(sv);
    if (sv.empty()) return false;
    if (sv[0] == u'&') {
        size_t i = 1;
        int nBase = 8;
        if (i < sv.size() && (sv[i] == u'H' || sv[i] == u'h')) nBase = 16, ++i;
        else if (i < sv.size() && (sv[i] == u'O' || sv[i] == u'o')) ++i;
        if (i >= sv.size()) return false;
        ULONGLONG n = 0;
        for (; i < sv.size(); ++i) {
            const char16_t ch = sv[i];
            int nDigit;
            if (ch >= u'0' && ch <= u'9') nDigit = ch - u'0';
            else if (ch >= u'a' && ch <= u'f') nDigit = ch - u'a' + 10;
            else if (ch >= u'A' && ch <= u'F') nDigit = ch - u'A' + 10;
            else return false;
            if (nDigit >= nBase) return false;
            n = n * static_cast<ULONGLONG>(nBase) + static_cast<ULONGLONG>(nDigit);
            // Checked after each digit, so n fits 32 bits before the next multiplication and
            // cannot wrap in 64 bits.
            if (n > 0xFFFFFFFFull) return false;
        }
        // The 32 bits are reread as a signed number: "&HFFFFFFFF" gives -1 and "&H7FFFFFFF" gives
        // 2147483647.
        dResult = static_cast<double>(static_cast<LONG>(static_cast<ULONG>(n)));
        return true;
    }
    std::string ascii;
    size_t i = 0;
    if (sv[i] == u'+' || sv[i] == u'-') ascii += static_cast<char>(sv[i++]);
    bool bDigits = false;
    for (; i < sv.size(); ++i) {
        if (sv[i] >= u'0' && sv[i] <= u'9') {
            ascii += static_cast<char>(sv[i]);
            bDigits = true;
        } else if (sv[i] == u',' && bDigits) {
            continue;  // grouping
        } else {
            break;
        }
    }
    if (i < sv.size() && sv[i] == u'.') {
        ascii += '.';
        for (++i; i < sv.size() && sv[i] >= u'0' && sv[i] <= u'9'; ++i) {
            ascii += static_cast<char>(sv[i]);
            bDigits = true;
        }
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." and "+" do not.
    if (!bDigits) return false;
    if (i < sv.size() && (sv[i] == u'e' || sv[i] == u'E' || sv[i] == u'd' || sv[i] == u'D')) {
        ascii += 'e';
        ++i;
        if (i < sv.size() && (sv[i] == u'+' || sv[i] == u'-')) ascii += static_cast<char>(sv[i++]);
        bool bExponent = false;
        for (; i < sv.size() && sv[i] >= u'0' && sv[i] <= u'9'; ++i) {
            ascii += static_cast<char>(sv[i]);
            bExponent = true;
        }
        if (!bExponent) return false;
    }
    if (i != sv.size()) return false;
    const double d = std::strtod(ascii.c_str(), nullptr);
    if (!std::isfinite(d)) return false;
    dResult = d;
    return true;
}

namespace {

// One piece of a date text. nValue and nDigits matter for Number, strWord for Word; the digit
// count is kept because "24" and "0024" have the same value but only the first is a short year.
struct SDateToken {
    enum EKind { Number, Word, Colon, Other };
    explicit SDateToken(EKind eKindIn) : eKind(eKindIn) {}
    EKind eKind;
    LONG nValue = 0;
    int nDigits = 0;
    std::u16string strWord;
};

// Expects lower case. Takes the full name, its first three letters or "sept", and returns 0 for no
// match, which lets the caller test the result as a condition.
int MonthFromWord(const std::u16string& strWord)
{
    static const char16_t* const kMonths[] = {u"january", u"february", u"march",     u"april",   u"may",      u"june",
                                              u"july",    u"august",   u"september", u"october", u"november", u"december"};
    for (int m = 0; m < 12; ++m) {
        const std::u16string_view month(kMonths[m]);
        if (strWord == month || (strWord.size() == 3 && month.substr(0, 3) == strWord) || (m == 8 && strWord == u"sept"))
            return m + 1;
    }
    return 0;
}

bool IsWeekdayWord(const std::u16string& strWord)
{
    static const char16_t* const kDays[] = {u"sunday",   u"monday", u"tuesday", u"wednesday",
                                            u"thursday", u"friday", u"saturday"};
    for (const char16_t* pszDay : kDays) {
        const std::u16string_view day(pszDay);
        if (strWord == day || (strWord.size() == 3 && day.substr(0, 3) == strWord)) return true;
    }
    return false;
}

}  // namespace

// Works in three passes: split the text into tokens, cut the first time of day out of the list,
// then read what is left as a date. The time has to go first, or its numbers would be counted with
// day, month and year.
bool VbParseDate(std::u16string_view sv, double& dResult)
{
    std::vector<SDateToken> tokens;
    for (size_t i = 0; i < sv.size();) {
        const char16_t ch = sv[i];
        if (ch >= u'0' && ch <= u'9') {
            SDateToken token{SDateToken::Number};
            for (; i < sv.size() && sv[i] >= u'0' && sv[i] <= u'9'; ++i) {
                if (++token.nDigits > 4) return false;
                token.nValue = token.nValue * 10 + (sv[i] - u'0');
            }
            tokens.push_back(token);
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')) {
            SDateToken token{SDateToken::Word};
            for (; i < sv.size() && ((sv[i] >= u'a' && sv[i] <= u'z') || (sv[i] >= u'A' && sv[i] <= u'Z')); ++i)
                token.strWord += ToLower16(sv[i]);
            tokens.push_back(token);
        } else if (ch == u':') {
            tokens.push_back(SDateToken{SDateToken::Colon});
            ++i;
        } else if (IsBlank(ch) || ch == u',') {
            ++i;
        } else if (ch == u'/' || ch == u'-' || ch == u'.') {
            tokens.push_back(SDateToken{SDateToken::Other});
            ++i;
        } else {
            return false;
        }
    }

    // The time: H:MM[:SS] [AM|PM] or H AM|PM, taken out of the token list.
    bool bTime = false;
    int nHour = 0, nMinute = 0, nSecond = 0;
    // A number is a time only if a colon and a number, or an AM/PM word, follow it. In "5 Jan 2024
    // 3 PM" the numbers 5 and 2024 are passed over and 3 becomes hour 15.
    for (size_t i = 0; i < tokens.size() && !bTime; ++i) {
        if (tokens[i].eKind != SDateToken::Number) continue;
        size_t nEnd = i + 1;
        bool bClock = false;
        if (nEnd + 1 < tokens.size() && tokens[nEnd].eKind == SDateToken::Colon &&
            tokens[nEnd + 1].eKind == SDateToken::Number) {
            nHour = tokens[i].nValue;
            nMinute = tokens[nEnd + 1].nValue;
            nEnd += 2;
            bClock = true;
            if (nEnd + 1 < tokens.size() && tokens[nEnd].eKind == SDateToken::Colon &&
                tokens[nEnd + 1].eKind == SDateToken::Number) {
                nSecond = tokens[nEnd + 1].nValue;
                nEnd += 2;
            }
        }
        const bool bMeridian = nEnd < tokens.size() && tokens[nEnd].eKind == SDateToken::Word &&
                               (tokens[nEnd].strWord == u"am" || tokens[nEnd].strWord == u"pm" ||
                                tokens[nEnd].strWord == u"a" || tokens[nEnd].strWord == u"p");
        if (!bClock && !bMeridian) continue;
        if (!bClock) nHour = tokens[i].nValue;
        if (bMeridian) {
            if (nHour < 1 || nHour > 12) return false;
            // The remainder makes 12 AM hour 0 and 12 PM hour 12.
            nHour = nHour % 12 + (tokens[nEnd].strWord[0] == u'p' ? 12 : 0);
            ++nEnd;
        }
        if (nHour > 23 || nMinute > 59 || nSecond > 59) return false;
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens.begin() + static_cast<std::ptrdiff_t>(nEnd));
        bTime = true;
    }

    std::vector<SDateToken> numbers;
    int nMonthWord = 0;
    bool bMonthFirst = false;
    // Tokens of kind Other are passed over, so "1/5/2024", "1-5-2024" and "1 5 2024" give the same
    // three numbers. A colon still present here belongs to no time and fails the text.
    for (const SDateToken& token : tokens) {
        if (token.eKind == SDateToken::Number) {
            numbers.push_back(token);
        } else if (token.eKind == SDateToken::Word) {
            if (const int nMonth = MonthFromWord(token.strWord)) {
                if (nMonthWord) return false;
                nMonthWord = nMonth;
                bMonthFirst = numbers.empty();
            } else if (!IsWeekdayWord(token.strWord)) {
                return false;
            }
        } else if (token.eKind == SDateToken::Colon) {
            return false;
        }
    }

    LONG nYear = 1899, nMonth = 12, nDay = 30;
    int nYearDigits = 4;
    if (nMonthWord) {
        if (numbers.size() != 2) return false;
        // Tells the year from the day. In "January 5, 2024" the month comes first, so the second
        // number is the year; in "2024 Jan 5" no test holds, and the first number is.
        const bool bSecondIsYear = numbers[1].nDigits >= 3 || numbers[1].nValue > 31 || bMonthFirst;
        const SDateToken& year = bSecondIsYear ? numbers[1] : numbers[0];
        const SDateToken& day = bSecondIsYear ? numbers[0] : numbers[1];
        nMonth = nMonthWord;
        nDay = day.nValue;
        nYear = year.nValue;
        nYearDigits = year.nDigits;
    } else if (numbers.size() == 3) {
        if (numbers[0].nDigits >= 3) {
            nYear = numbers[0].nValue, nYearDigits = numbers[0].nDigits;
            nMonth = numbers[1].nValue;
            nDay = numbers[2].nValue;
        } else {
            nMonth = numbers[0].nValue;
            nDay = numbers[1].nValue;
            nYear = numbers[2].nValue, nYearDigits = numbers[2].nDigits;
        }
    } else if (!numbers.empty() || !bTime) {
        // Without a month name, any count of numbers but three fails, except none at all beside a
        // time.
        return false;
    }
    // Short years 00 to 29 fall in 2000 to 2029 and 30 to 99 in 1930 to 1999. A year written as
    // "0024" is not shifted and fails the next check.
    if (nYearDigits <= 2) nYear += nYear < 30 ? 2000 : 1900;
    if (nYear < 100 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 ||
        nDay > static_cast<LONG>(civil::DaysInMonth(nYear, static_cast<unsigned>(nMonth))))
        return false;
    const LONGLONG nDays = civil::DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay)) -
                           civil::c_nDay1899;
    dResult = VbDateFromLinear(static_cast<double>(nDays) + (nHour * 3600 + nMinute * 60 + nSecond) / 86400.0);
    return true;
}

// Before day zero a stored date keeps its day in the whole part and adds the time away from zero:
// 6:00 on day -1 is -1.25, and its linear value is -0.75. From day zero on both forms are equal.
double VbLinearDate(double dDate)
{
    return COleDateTime::DoubleFromDate(dDate);
}

double VbDateFromLinear(double dLinear)
{
    return COleDateTime::DateFromDouble(dLinear);
}

// Turns the month overrun into years, then adds the day as an offset from the first of that month.
// Month 0 of 2024 becomes December 2023, and 2024, 3, 0 gives 2024-02-29. The calendar limits are
// left to VbMakeDate.
LONGLONG VbDayNumber(LONGLONG nYear, LONGLONG nMonth, LONGLONG nDay)
{
    // Month and day may run over; keep the arithmetic well inside 64 bits.
    if (nYear < -1000000 || nYear > 1000000 || nMonth < -12000000 || nMonth > 12000000 || nDay < -400000000 ||
        nDay > 400000000)
        Throw(VBE_INVALID_CALL);
    // Floor division keeps the month in 1 to 12 for zero and negatives too. The year must be
    // adjusted before nMonth is overwritten.
    nYear += civil::FloorDiv(nMonth - 1, 12);
    nMonth = nMonth - 1 - civil::FloorDiv(nMonth - 1, 12) * 12 + 1;
    return civil::DaysFromCivil(nYear, static_cast<unsigned>(nMonth), 1) - civil::c_nDay1899 + (nDay - 1);
}

double VbMakeDate(LONGLONG nDays, double dSecondsOfDay)
{
    const double dLinear = static_cast<double>(nDays) + dSecondsOfDay / 86400.0;
    // Written as negated comparisons so that a NaN, for which both are false, is also an error.
    if (!(dLinear >= static_cast<double>(kFirstDay)) || !(dLinear < static_cast<double>(kLastDay + 1)))
        Throw(VBE_INVALID_CALL);
    return VbDateFromLinear(dLinear);
}

bool VbSplitDate(double dDate, SVbDateParts& parts)
{
    const double dLinear = VbLinearDate(dDate);
    // The half day of slack lets a value just short of the first midnight through, since rounding
    // may carry it into range; the year check below settles the rest.
    if (!(dLinear >= static_cast<double>(kFirstDay) - 0.5) || !(dLinear < static_cast<double>(kLastDay + 1)))
        return false;
    // Rounding to seconds before splitting lets a carry reach the date: 23:59:59.7 becomes 0:00:00
    // of the next day, not second 60.
    const LONGLONG nSeconds = std::llround(dLinear * 86400.0);
    const LONGLONG nDays = civil::FloorDiv(nSeconds, 86400);
    const LONGLONG nSecondsOfDay = nSeconds - nDays * 86400;
    const LONGLONG nCivilDay = nDays + civil::c_nDay1899;
    const civil::CDate date = civil::CivilFromDays(nCivilDay);
    if (date.nYear < 100 || date.nYear > 9999) return false;
    parts.nYear = static_cast<int>(date.nYear);
    parts.nMonth = static_cast<int>(date.nMonth);
    parts.nDay = static_cast<int>(date.nDay);
    parts.nHour = static_cast<int>(nSecondsOfDay / 3600);
    parts.nMinute = static_cast<int>(nSecondsOfDay / 60 % 60);
    parts.nSecond = static_cast<int>(nSecondsOfDay % 60);
    parts.nWeekday = static_cast<int>(civil::WeekdayFromDays(nCivilDay)) + 1;
    parts.nDayOfYear = static_cast<int>(nCivilDay - civil::DaysFromCivil(date.nYear, 1, 1)) + 1;
    return true;
}

// Lets snprintf round to nDigits digits in scientific form, then lays out the digits and exponent
// anew. 1234.5 yields digits 12345 and exponent 3, so the point goes after the fourth digit.
CString VbFormatNumber(double d, int nDigits)
{
    if (std::isnan(d)) return u"-1.#IND";
    if (std::isinf(d)) return d > 0 ? CString(u"1.#INF") : CString(u"-1.#INF");
    if (d == 0) return u"0";
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*e", nDigits - 1, d);
    std::string text(buf);
    const bool bNegative = text[0] == '-';
    if (bNegative) text.erase(0, 1);
    const size_t nE = text.find('e');
    const int nExponent = std::atoi(text.c_str() + nE + 1);
    std::string digits;
    for (size_t i = 0; i < nE; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int nSignificant = static_cast<int>(digits.size());

    std::string result = bNegative ? "-" : "";
    if (nExponent >= 0 && nExponent + 1 <= nDigits) {
        if (nSignificant <= nExponent + 1) {
            result += digits + std::string(static_cast<size_t>(nExponent + 1 - nSignificant), '0');
        } else {
            result += digits.substr(0, static_cast<size_t>(nExponent + 1)) + "." +
                      digits.substr(static_cast<size_t>(nExponent + 1));
        }
    } else if (nExponent < 0 && -nExponent - 1 + nSignificant <= nDigits) {
        // Zeros after the point count towards nDigits: with 15, one third has none and prints as
        // 0.333333333333333, while one thirtieth would need 1 + 15 = 16 places and goes to
        // exponent form.
        result += "0." + std::string(static_cast<size_t>(-nExponent - 1), '0') + digits;
    } else {
        result += digits.substr(0, 1);
        if (nSignificant > 1) result += "." + digits.substr(1);
        char exponent[16];
        std::snprintf(exponent, sizeof(exponent), "E%c%02d", nExponent < 0 ? '-' : '+', std::abs(nExponent));
        result += exponent;
    }
    return FromAscii(result.c_str());
}

CString VbFormatCurrency(LONGLONG nScaled)
{
    const bool bNegative = nScaled < 0;
    // Negating in unsigned arithmetic also covers the most negative LONGLONG, which has no
    // positive counterpart.
    const ULONGLONG nAbs = bNegative ? 0 - static_cast<ULONGLONG>(nScaled) : static_cast<ULONGLONG>(nScaled);
    char buf[48];
    // The sign is printed apart from the number, or -0.5 (scaled -5000) would lose it with a whole
    // part of 0.
    std::snprintf(buf, sizeof(buf), "%s%llu", bNegative ? "-" : "", static_cast<unsigned long long>(nAbs / 10000));
    std::string result(buf);
    ULONGLONG nFraction = nAbs % 10000;
    if (nFraction) {
        // Four places keep the leading zeros: 10500 has fraction 500, printed as 0500 and trimmed
        // to 05, giving 1.05.
        std::snprintf(buf, sizeof(buf), "%04llu", static_cast<unsigned long long>(nFraction));
        std::string fraction(buf);
        while (fraction.back() == '0') fraction.pop_back();
        result += "." + fraction;
    }
    return FromAscii(result.c_str());
}

// Midnight drops the time, and day zero drops the date. When both hold, for the value 0, the time
// is still printed, as 12:00:00 AM, so the text is not empty.
CString VbFormatDate(double dDate)
{
    SVbDateParts parts;
    if (!VbSplitDate(dDate, parts)) Throw(VBE_OVERFLOW);
    CString str;
    const bool bDateOnly = parts.nHour == 0 && parts.nMinute == 0 && parts.nSecond == 0;
    const bool bTimeOnly = parts.nYear == 1899 && parts.nMonth == 12 && parts.nDay == 30;
    if (!bTimeOnly || bDateOnly) {
        if (!bTimeOnly) str.Format(u"%d/%d/%d", parts.nMonth, parts.nDay, parts.nYear);
    }
    if (!bDateOnly || bTimeOnly) {
        if (!str.IsEmpty()) str += u' ';
        const int nHour12 = parts.nHour % 12 == 0 ? 12 : parts.nHour % 12;
        str.AppendFormat(u"%d:%02d:%02d %s", nHour12, parts.nMinute, parts.nSecond, parts.nHour < 12 ? u"AM" : u"PM");
    }
    return str;
}

// Empty gives 0, but an empty text is a type mismatch, as VbParseNumber needs a digit. A date
// gives its stored value, not the linear one.
double VbToDouble(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_EMPTY: return 0;
    case VT_NULL: Throw(VBE_INVALID_USE_OF_NULL);
    case VT_I2: return v.GetInteger();
    case VT_I4: return v.GetLong();
    case VT_UI1: return v.GetByte();
    case VT_R4: return v.GetSingle();
    case VT_R8: return v.GetDouble();
    case VT_CY: return static_cast<double>(v.GetCurrency()) / 10000.0;
    case VT_DATE: return v.GetDate();
    case VT_BOOL: return v.GetBool() ? -1 : 0;
    case VT_BSTR: {
        double d;
        if (!VbParseNumber(v.GetString().view(), d)) Throw(VBE_TYPE_MISMATCH);
        return d;
    }
    default: Throw(VBE_TYPE_MISMATCH);
    }
}

float VbToSingle(const CVbValue& v)
{
    if (v.Type() == VT_R4) return v.GetSingle();
    const double d = VbToDouble(v);
    if (std::fabs(d) > FLT_MAX) Throw(VBE_OVERFLOW);
    return static_cast<float>(d);
}

LONG VbToLong(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_I2: return v.GetInteger();
    case VT_I4: return v.GetLong();
    case VT_UI1: return v.GetByte();
    case VT_BOOL: return v.GetBool() ? -1 : 0;
    case VT_EMPTY: return 0;
    default: break;
    }
    const double d = VbRoundHalfEven(VbToDouble(v));
    // The check follows the rounding: 2147483647.4 passes, while 2147483647.5 becomes 2147483648
    // and overflows. A NaN fails the comparison as well.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) Throw(VBE_OVERFLOW);
    return static_cast<LONG>(d);
}

SHORT VbToInteger(const CVbValue& v)
{
    const LONG n = VbToLong(v);
    if (n < -32768 || n > 32767) Throw(VBE_OVERFLOW);
    return static_cast<SHORT>(n);
}

// Goes through VbToLong, so 254.5 gives 254, 255.5 rounds to 256 and overflows, and True overflows
// as -1.
BYTE VbToByte(const CVbValue& v)
{
    const LONG n = VbToLong(v);
    if (n < 0 || n > 255) Throw(VBE_OVERFLOW);
    return static_cast<BYTE>(n);
}

LONGLONG VbToCurrency(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_CY: return v.GetCurrency();
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_BOOL:
    // Whole numbers are scaled as 64-bit integers, which is exact and cannot overflow from 32
    // bits.
    case VT_EMPTY: return static_cast<LONGLONG>(VbToLong(v)) * 10000;
    default: break;
    }
    const double d = VbToDouble(v);
    if (!(std::fabs(d) <= kMaxCurrency)) Throw(VBE_OVERFLOW);
    return static_cast<LONGLONG>(VbRoundHalfEven(d * 10000.0));
}

// Text has to read as a date; numeric text such as "1.5" is not tried as a number. Other types
// give their number as the stored date after a range check, while a value that is already a date
// returns unchecked.
double VbToDate(const CVbValue& v)
{
    double d;
    switch (v.Type()) {
    case VT_DATE: return v.GetDate();
    case VT_BSTR:
        if (!VbParseDate(v.GetString().view(), d)) Throw(VBE_TYPE_MISMATCH);
        return d;
    default: d = VbToDouble(v); break;
    }
    // The limits are linear day counts, so the comparison uses the linear value, but the stored
    // form is returned.
    const double dLinear = VbLinearDate(d);
    if (!(dLinear >= static_cast<double>(kFirstDay)) || !(dLinear < static_cast<double>(kLastDay + 1)))
        Throw(VBE_OVERFLOW);
    return d;
}

bool VbToBool(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_BOOL: return v.GetBool();
    case VT_EMPTY: return false;
    case VT_BSTR: {
        const std::u16string_view sv = TrimBlanks(v.GetString().view());
        if (CompareNoCase16(sv, u"true") == 0) return true;
        if (CompareNoCase16(sv, u"false") == 0) return false;
        double d;
        if (!VbParseNumber(sv, d)) Throw(VBE_TYPE_MISMATCH);
        return d != 0;
    }
    default: return VbToDouble(v) != 0;
    }
}

CString VbToString(const CVbValue& v)
{
    CString str;
    switch (v.Type()) {
    case VT_EMPTY: return str;
    case VT_NULL: Throw(VBE_INVALID_USE_OF_NULL);
    case VT_BSTR: return v.GetString();
    case VT_I2: str.Format(u"%d", static_cast<int>(v.GetInteger())); return str;
    case VT_I4: str.Format(u"%d", static_cast<int>(v.GetLong())); return str;
    case VT_UI1: str.Format(u"%d", static_cast<int>(v.GetByte())); return str;
    case VT_R4: return VbFormatNumber(v.GetSingle(), 7);
    case VT_R8: return VbFormatNumber(v.GetDouble(), 15);
    case VT_CY: return VbFormatCurrency(v.GetCurrency());
    case VT_DATE: return VbFormatDate(v.GetDate());
    case VT_BOOL: return v.GetBool() ? CString(u"True") : CString(u"False");
    case VT_ERROR: str.Format(u"Error %d", static_cast<int>(VbHResultToError(v.GetError()))); return str;
    default: Throw(VBE_TYPE_MISMATCH);
    }
}

// Types without a case of their own end in VbToDouble, so text that is no number, objects and
// error values throw a type mismatch from there.
CVbValue VbToNumber(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_EMPTY: return CVbValue::Integer(0);
    case VT_NULL: return CVbValue::Null();
    case VT_BOOL: return CVbValue::Integer(v.GetBool() ? -1 : 0);
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_R4:
    case VT_R8:
    case VT_CY: return v;
    default: return CVbValue::Double(VbToDouble(v));
    }
}
