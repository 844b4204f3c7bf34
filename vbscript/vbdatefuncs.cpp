// The date and time functions. Dates are days since 1899-12-30 with the time as the fraction; the
// calendar is the proleptic Gregorian one, years 100 to 9999, names in English.
#include <cmath>

#include "platform/civil.h"
#include "platform/textcase.h"
#include "vbscript/vbbuiltins.h"
#include "vbscript/vbconvert.h"
#include "vbscript/vbinterp.h"

namespace {

[[noreturn]] void Throw(LONG nNumber)
{
    throw VbRuntimeError(nNumber);
}

const char16_t* const kMonthNames[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                       u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kDayNames[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// VbToDate lets a value that is already a date through unchecked, so the split can still fail
// here.
SVbDateParts Parts(const CVbValue& v)
{
    SVbDateParts parts;
    if (!VbSplitDate(VbToDate(v), parts)) Throw(VBE_OVERFLOW);
    return parts;
}

// Whole seconds since 1899-12-30 00:00 on the linear time line.
LONGLONG LinearSeconds(double dDate)
{
    // Rounding absorbs the binary error of day fractions, so a time stored as a whole second comes
    // back as that second.
    return std::llround(VbLinearDate(dDate) * 86400.0);
}

// Floor division puts a time before day zero on its own day: 6:00 on day -1 is -64800 seconds and
// gives -1, where truncation would give 0.
LONGLONG DayNumber(double dDate)
{
    return civil::FloorDiv(LinearSeconds(dDate), 86400);
}

// The way back from linear seconds: -64800 splits into day -1 and 21600 seconds. VbMakeDate raises
// the error for results outside the calendar.
double DateOf(LONGLONG nSeconds)
{
    const LONGLONG nDays = civil::FloorDiv(nSeconds, 86400);
    return VbMakeDate(nDays, static_cast<double>(nSeconds - nDays * 86400));
}

// The first day of the week argument: 0 (system: Sunday) or 1 (Sunday) to 7 (Saturday).
int FirstDay(const SVbArgs& args, int n)
{
    if (!args.Has(n)) return 1;
    const LONG nDay = VbToLong(args[n]);
    if (nDay < 0 || nDay > 7) Throw(VBE_INVALID_CALL);
    return nDay == 0 ? 1 : static_cast<int>(nDay);
}

int FirstWeek(const SVbArgs& args, int n)
{
    if (!args.Has(n)) return 1;
    const LONG nWeek = VbToLong(args[n]);
    if (nWeek < 0 || nWeek > 3) Throw(VBE_INVALID_CALL);
    return nWeek == 0 ? 1 : static_cast<int>(nWeek);
}

// Weekday (1 to 7) counted from the first day of the week.
int RelativeWeekday(int nWeekday, int nFirstDay)
{
    // Adding 7 keeps the remainder from going negative: Sunday (1) in a week starting on Monday
    // (2) gives 6 + 1 = 7.
    return (nWeekday - nFirstDay + 7) % 7 + 1;
}

// Week of the year: the first week is the one holding 1 January (1), the first with four days of the
// new year (2), or the first full week (3).
int WeekOfYear(const SVbDateParts& parts, int nFirstDay, int nFirstWeek)
{
    const LONGLONG nDay = civil::DaysFromCivil(parts.nYear, static_cast<unsigned>(parts.nMonth), static_cast<unsigned>(parts.nDay));
    auto WeekStart = [&](LONGLONG nAnyDay) {
        const int nWeekday = static_cast<int>(civil::WeekdayFromDays(nAnyDay)) + 1;
        return nAnyDay - (RelativeWeekday(nWeekday, nFirstDay) - 1);
    };
    auto FirstWeekStart = [&](int nYear) {
        const LONGLONG nJan1 = civil::DaysFromCivil(nYear, 1, 1);
        LONGLONG nStart = WeekStart(nJan1);
        // Days of the week of 1 January that lie in the new year. For 2021 with Monday first, that
        // week starts on 28 December and leaves 3, so rules 2 and 3 move week 1 to 4 January.
        const LONGLONG nDaysInNewYear = nStart + 7 - nJan1;
        if ((nFirstWeek == 2 && nDaysInNewYear < 4) || (nFirstWeek == 3 && nDaysInNewYear < 7)) nStart += 7;
        return nStart;
    };
    // Days before week 1 belong to the last week of the year before, so the count starts there.
    // With Monday first and rule 2, 2021-01-01 counts from 2019-12-30: 368 / 7 + 1 = 53. Late
    // December can already be in week 1 of the next year, as 2024-12-30 is.
    LONGLONG nStart = FirstWeekStart(parts.nYear);
    if (nDay < nStart) nStart = FirstWeekStart(parts.nYear - 1);
    else if (FirstWeekStart(parts.nYear + 1) <= nDay) return 1;
    return static_cast<int>((nDay - nStart) / 7) + 1;
}

enum EInterval { iYear, iQuarter, iMonth, iDayOfYear, iDay, iWeekday, iWeek, iHour, iMinute, iSecond };

// "m" is month and "n" is minute. The match ignores case but not blanks, and a Null argument
// throws in VbToString.
EInterval Interval(const CVbValue& v)
{
    const CString str = VbToString(v);
    static const struct {
        const char16_t* psz;
        EInterval e;
    } kIntervals[] = {{u"yyyy", iYear}, {u"q", iQuarter}, {u"m", iMonth},  {u"y", iDayOfYear}, {u"d", iDay},
                      {u"w", iWeekday}, {u"ww", iWeek},   {u"h", iHour},   {u"n", iMinute},    {u"s", iSecond}};
    for (const auto& interval : kIntervals) {
        if (CompareNoCase16(str.view(), interval.psz) == 0) return interval.e;
    }
    Throw(VBE_INVALID_CALL);
}

// The clock's reading in whole seconds (Now has no fraction of a second).
LONGLONG NowSeconds(CVbInterpreter& vm)
{
    // Floor, not rounding, or the result could run up to half a second ahead of the clock.
    return static_cast<LONGLONG>(std::floor(VbLinearDate(vm.Now()) * 86400.0));
}

CVbValue FnNow(CVbInterpreter& vm, const SVbArgs&)
{
    return CVbValue::Date(DateOf(NowSeconds(vm)));
}

CVbValue FnDate(CVbInterpreter& vm, const SVbArgs&)
{
    return CVbValue::Date(VbMakeDate(civil::FloorDiv(NowSeconds(vm), 86400), 0));
}

// Day 0 with a time of day stands for a time without a date; VbFormatDate then prints the time
// alone.
CVbValue FnTime(CVbInterpreter& vm, const SVbArgs&)
{
    const LONGLONG nSeconds = NowSeconds(vm);
    return CVbValue::Date(VbMakeDate(0, static_cast<double>(nSeconds - civil::FloorDiv(nSeconds, 86400) * 86400)));
}

CVbValue FnTimer(CVbInterpreter& vm, const SVbArgs&)
{
    const double dLinear = VbLinearDate(vm.Now());
    const double dSeconds = (dLinear - std::floor(dLinear)) * 86400.0;
    return CVbValue::Single(static_cast<float>(std::floor(dSeconds * 100.0) / 100.0));
}

// One instance per field: the member pointer picks what to return from the split date. The cast to
// SHORT fits because the largest value is the year 9999.
template <int SVbDateParts::*Field>
CVbValue FnPart(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    return CVbValue::Integer(static_cast<SHORT>(Parts(args[0]).*Field));
}

CVbValue FnWeekday(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    return CVbValue::Integer(static_cast<SHORT>(RelativeWeekday(Parts(args[0]).nWeekday, FirstDay(args, 1))));
}

CVbValue FnWeekdayName(CVbInterpreter&, const SVbArgs& args)
{
    const LONG n = VbToLong(args[0]);
    if (n < 1 || n > 7) Throw(VBE_INVALID_CALL);
    const bool bShort = args.Has(1) && VbToBool(args[1]);
    // n counts from the given first day: 1 with Monday (2) first gives (1 - 1 + 2 - 1) % 7 = 1,
    // the index of Monday.
    const int nDay = (static_cast<int>(n) - 1 + FirstDay(args, 2) - 1) % 7;
    const CString name(kDayNames[nDay]);
    return CVbValue::String(bShort ? name.Left(3) : name);
}

CVbValue FnMonthName(CVbInterpreter&, const SVbArgs& args)
{
    const LONG n = VbToLong(args[0]);
    if (n < 1 || n > 12) Throw(VBE_INVALID_CALL);
    const bool bShort = args.Has(1) && VbToBool(args[1]);
    const CString name(kMonthNames[n - 1]);
    return CVbValue::String(bShort ? name.Left(3) : name);
}

CVbValue FnDateSerial(CVbInterpreter&, const SVbArgs& args)
{
    LONGLONG nYear = VbToLong(args[0]);
    // Years 0 to 99 mean 1900 to 1999 here, unlike in VbParseDate, where 00 to 29 are in the
    // 2000s. Month and day may overrun: 2024, 13, 0 gives 2024-12-31.
    if (nYear >= 0 && nYear <= 99) nYear += 1900;
    return CVbValue::Date(VbMakeDate(VbDayNumber(nYear, VbToLong(args[1]), VbToLong(args[2])), 0));
}

CVbValue FnTimeSerial(CVbInterpreter&, const SVbArgs& args)
{
    // Widened to 64 bits before multiplying, as the arguments have no limits of their own. Parts
    // may overrun: 25, 0, 0 is 90000 seconds, which is 1:00 on day 1, and 0, -1, 0 is 23:59 on day
    // -1.
    const LONGLONG nSeconds = static_cast<LONGLONG>(VbToLong(args[0])) * 3600 +
                              static_cast<LONGLONG>(VbToLong(args[1])) * 60 + VbToLong(args[2]);
    return CVbValue::Date(DateOf(nSeconds));
}

CVbValue FnDateValue(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    return CVbValue::Date(VbMakeDate(DayNumber(VbToDate(args[0])), 0));
}

CVbValue FnTimeValue(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    const LONGLONG nSeconds = LinearSeconds(VbToDate(args[0]));
    return CVbValue::Date(VbMakeDate(0, static_cast<double>(nSeconds - civil::FloorDiv(nSeconds, 86400) * 86400)));
}

CVbValue FnDateAdd(CVbInterpreter&, const SVbArgs& args)
{
    // The interval is read first, so an unknown one is an error even when another argument is
    // Null.
    const EInterval eInterval = Interval(args[0]);
    if (args[1].IsNull() || args[2].IsNull()) return CVbValue::Null();
    const double dNumber = std::trunc(VbToDouble(args[1]));
    // This bound keeps the products below well inside 64 bits: 4e9 weeks in seconds is about
    // 2.4e15.
    if (std::fabs(dNumber) > 4e9) Throw(VBE_INVALID_CALL);
    const LONGLONG n = static_cast<LONGLONG>(dNumber);
    const double dDate = VbToDate(args[2]);
    const LONGLONG nSeconds = LinearSeconds(dDate);
    switch (eInterval) {
    case iYear:
    case iQuarter:
    case iMonth: {
        const SVbDateParts parts = Parts(args[2]);
        const LONGLONG nMonths = eInterval == iYear ? n * 12 : eInterval == iQuarter ? n * 3 : n;
        // Counts months from year 0 so that a carry into the year comes out of one division.
        // 2024-01-31 plus 1 month: 24288 + 0 + 1 = 24289, giving year 2024 and month 2, and the
        // day is cut to 29.
        const LONGLONG nTotal = static_cast<LONGLONG>(parts.nYear) * 12 + (parts.nMonth - 1) + nMonths;
        const LONGLONG nYear = civil::FloorDiv(nTotal, 12);
        const unsigned nMonth = static_cast<unsigned>(nTotal - nYear * 12 + 1);
        if (nYear < 100 || nYear > 9999) Throw(VBE_INVALID_CALL);
        // The day stays, or becomes the last of a shorter month.
        const unsigned nDay = std::min(static_cast<unsigned>(parts.nDay), civil::DaysInMonth(nYear, nMonth));
        const LONGLONG nDays = civil::DaysFromCivil(nYear, nMonth, nDay) - civil::c_nDay1899;
        return CVbValue::Date(VbMakeDate(nDays, parts.nHour * 3600.0 + parts.nMinute * 60.0 + parts.nSecond));
    }
    // All three add calendar days; "w" does not skip weekends.
    case iDayOfYear:
    case iDay:
    case iWeekday: return CVbValue::Date(DateOf(nSeconds + n * 86400));
    case iWeek: return CVbValue::Date(DateOf(nSeconds + n * 7 * 86400));
    case iHour: return CVbValue::Date(DateOf(nSeconds + n * 3600));
    case iMinute: return CVbValue::Date(DateOf(nSeconds + n * 60));
    default: return CVbValue::Date(DateOf(nSeconds + n));
    }
}

// Except for "w", counts the unit boundaries crossed, not the full units elapsed: "yyyy" from
// 2023-12-31 to 2024-01-01 is 1. Swapping the two dates changes only the sign.
CVbValue FnDateDiff(CVbInterpreter&, const SVbArgs& args)
{
    const EInterval eInterval = Interval(args[0]);
    if (args[1].IsNull() || args[2].IsNull()) return CVbValue::Null();
    const int nFirstDay = FirstDay(args, 3);
    // Called for its check alone: a rule outside 0 to 3 is an error, and the count does not depend
    // on the value.
    FirstWeek(args, 4);
    const SVbDateParts a = Parts(args[1]), b = Parts(args[2]);
    const LONGLONG s1 = LinearSeconds(VbToDate(args[1])), s2 = LinearSeconds(VbToDate(args[2]));
    LONGLONG n;
    switch (eInterval) {
    case iYear: n = b.nYear - a.nYear; break;
    case iQuarter: n = (b.nYear * 4 + (b.nMonth - 1) / 3) - (a.nYear * 4 + (a.nMonth - 1) / 3); break;
    case iMonth: n = (b.nYear * 12 + b.nMonth) - (a.nYear * 12 + a.nMonth); break;
    case iDayOfYear:
    case iDay: n = civil::FloorDiv(s2, 86400) - civil::FloorDiv(s1, 86400); break;
    // Whole spans of seven days, cut towards zero: dates 13 days apart give 1.
    case iWeekday: n = (civil::FloorDiv(s2, 86400) - civil::FloorDiv(s1, 86400)) / 7; break;
    case iWeek: {
        // Boundaries crossed: the first days of the week between the two dates.
        // Day number k (since 1899-12-30, a Saturday) falls on weekday (k + 6) % 7 + 1: the first days of
        // the week are the k with k % 7 == nFirstDay % 7.
        const LONGLONG nOffset = nFirstDay % 7;
        // Saturday 2024-01-06 is day 45297 and the Sunday after it 45298. With Sunday first the
        // offset is 1, and the quotients 6470 and 6471 differ by 1.
        n = civil::FloorDiv(civil::FloorDiv(s2, 86400) - nOffset, 7) - civil::FloorDiv(civil::FloorDiv(s1, 86400) - nOffset, 7);
        break;
    }
    case iHour: n = civil::FloorDiv(s2, 3600) - civil::FloorDiv(s1, 3600); break;
    case iMinute: n = civil::FloorDiv(s2, 60) - civil::FloorDiv(s1, 60); break;
    default: n = s2 - s1; break;
    }
    // Seconds can exceed a Long: 100 years are about 3.16 billion.
    if (n < -2147483648LL || n > 2147483647LL) Throw(VBE_OVERFLOW);
    return CVbValue::Long(static_cast<LONG>(n));
}

// Splits the date once and reads the unit from its parts. Unless the date is Null, both week
// arguments are checked for every interval, though only "w" and "ww" use either.
CVbValue FnDatePart(CVbInterpreter&, const SVbArgs& args)
{
    const EInterval eInterval = Interval(args[0]);
    if (args[1].IsNull()) return CVbValue::Null();
    const int nFirstDay = FirstDay(args, 2);
    const int nFirstWeek = FirstWeek(args, 3);
    const SVbDateParts parts = Parts(args[1]);
    int n;
    switch (eInterval) {
    case iYear: n = parts.nYear; break;
    case iQuarter: n = (parts.nMonth - 1) / 3 + 1; break;
    case iMonth: n = parts.nMonth; break;
    case iDayOfYear: n = parts.nDayOfYear; break;
    case iDay: n = parts.nDay; break;
    case iWeekday: n = RelativeWeekday(parts.nWeekday, nFirstDay); break;
    case iWeek: n = WeekOfYear(parts, nFirstDay, nFirstWeek); break;
    case iHour: n = parts.nHour; break;
    case iMinute: n = parts.nMinute; break;
    default: n = parts.nSecond; break;
    }
    return CVbValue::Integer(static_cast<SHORT>(n));
}

// For 2024-01-05 15:07:09, format 1 gives "Friday, January 5, 2024", 3 gives "3:07:09 PM" and 4
// gives "15:07". Format 0 goes to VbFormatDate, which may drop a part; 2 and 3 print theirs in any
// case.
CVbValue FnFormatDateTime(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    const double dDate = VbToDate(args[0]);
    const LONG nFormat = args.Has(1) ? VbToLong(args[1]) : 0;
    if (nFormat < 0 || nFormat > 4) Throw(VBE_INVALID_CALL);
    const SVbDateParts parts = Parts(args[0]);
    CString str;
    const int nHour12 = parts.nHour % 12 == 0 ? 12 : parts.nHour % 12;
    const char16_t* pszMeridian = parts.nHour < 12 ? u"AM" : u"PM";
    switch (nFormat) {
    case 1:
        str.Format(u"%s, %s %d, %d", kDayNames[parts.nWeekday - 1], kMonthNames[parts.nMonth - 1], parts.nDay, parts.nYear);
        break;
    case 2: str.Format(u"%d/%d/%d", parts.nMonth, parts.nDay, parts.nYear); break;
    case 3: str.Format(u"%d:%02d:%02d %s", nHour12, parts.nMinute, parts.nSecond, pszMeridian); break;
    case 4: str.Format(u"%02d:%02d", parts.nHour, parts.nMinute); break;
    default: str = VbFormatDate(dDate); break;
    }
    return CVbValue::String(std::move(str));
}

}  // namespace

// The functions index their required arguments without a test, so a row's minimum must not be
// lowered without changing its function; optional ones are read through Has, which also covers a
// short list. Flags of 0 mean a plain function whose object arguments arrive reduced to their
// default value.
void VbAppendDateBuiltins(std::vector<SVbBuiltin>& table)
{
    const SVbBuiltin kDateBuiltins[] = {
        {u"Now", 0, 0, FnNow, 0},
        {u"Date", 0, 0, FnDate, 0},
        {u"Time", 0, 0, FnTime, 0},
        {u"Timer", 0, 0, FnTimer, 0},
        {u"Year", 1, 1, FnPart<&SVbDateParts::nYear>, 0},
        {u"Month", 1, 1, FnPart<&SVbDateParts::nMonth>, 0},
        {u"Day", 1, 1, FnPart<&SVbDateParts::nDay>, 0},
        {u"Hour", 1, 1, FnPart<&SVbDateParts::nHour>, 0},
        {u"Minute", 1, 1, FnPart<&SVbDateParts::nMinute>, 0},
        {u"Second", 1, 1, FnPart<&SVbDateParts::nSecond>, 0},
        {u"Weekday", 1, 2, FnWeekday, 0},
        {u"WeekdayName", 1, 3, FnWeekdayName, 0},
        {u"MonthName", 1, 2, FnMonthName, 0},
        {u"DateSerial", 3, 3, FnDateSerial, 0},
        {u"TimeSerial", 3, 3, FnTimeSerial, 0},
        {u"DateValue", 1, 1, FnDateValue, 0},
        {u"TimeValue", 1, 1, FnTimeValue, 0},
        {u"DateAdd", 3, 3, FnDateAdd, 0},
        {u"DateDiff", 3, 5, FnDateDiff, 0},
        {u"DatePart", 2, 4, FnDatePart, 0},
        {u"FormatDateTime", 1, 2, FnFormatDateTime, 0},
    };
    // The names point to string literals, so the copied rows stay valid after the local array is
    // gone.
    table.insert(table.end(), std::begin(kDateBuiltins), std::end(kDateBuiltins));
}
