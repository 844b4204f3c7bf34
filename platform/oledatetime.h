// COleDateTime: a date-time as a double of days since 1899-12-30 00:00, the fraction being the time of
// day, with a status. Before the epoch the fraction still counts forward from midnight, away from zero:
// -1.25 is 1899-12-29 06:00. Arithmetic and ordering therefore work on the linear value, not the raw one.
// Valid years are 100 to 9999. Times in the system are UTC unless a caller says local.
//
// Components (GetYear ... GetSecond, Format, GetAsSystemTime, time_t) come from the value rounded to the
// nearest second, a half second rounding up: 23:59:59.5 reads as 00:00:00 of the next day. The original
// rounded the same way.
//
// COleDateTimeSpan: a length in days as a double, with a status. Its whole-second views follow the
// total-seconds rule: half a second is added (subtracted from a negative span) and the result is
// truncated; GetDays/GetHours/GetMinutes/GetSeconds are the parts of those whole seconds (negative for a
// negative span).
#pragma once

#include <ctime>
#include <type_traits>

#include "platform/cstring.h"
#include "platform/timeutil.h"
#include "platform/types.h"

typedef double DATE;

// ParseDateTime and Format flags (the Windows values).
constexpr DWORD VAR_TIMEVALUEONLY = 0x00000001;
constexpr DWORD VAR_DATEVALUEONLY = 0x00000002;

class COleDateTimeSpan;

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE dtSrc) : m_dt(dtSrc) {}
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
    {
        SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
    }
    // Fields as they stand, no zone conversion; milliseconds are dropped as in the original.
    COleDateTime(const SYSTEMTIME& st);
    // As in the original, these two convert to LOCAL time: time_t and FILETIME are UTC instants. Use
    // FromTimeTUtc / FromFileTimeUtc for a UTC date-time.
    explicit COleDateTime(std::time_t timeSrc);
    explicit COleDateTime(const FILETIME& ftSrc);

    // Local time, whole seconds (the original's meaning).
    static COleDateTime GetCurrentTime();
    // UTC; the first drops the milliseconds like a SYSTEMTIME conversion, the second keeps them.
    static COleDateTime GetCurrentTimeUtc();
    static COleDateTime GetCurrentTimeUtcMs();

    static COleDateTime FromTimeTUtc(std::time_t timeSrc);
    static COleDateTime FromFileTimeUtc(const FILETIME& ftSrc);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    operator DATE() const { return m_dt; }
    COleDateTime& operator=(DATE dtSrc)
    {
        m_dt = dtSrc;
        m_status = valid;
        return *this;
    }

    // Return 0 (valid) or 1 (invalid: a field out of range; the value becomes 0).
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
    int SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }

    // -1 when the status is not valid. GetDayOfWeek: 1 = Sunday; GetDayOfYear: 1 = 1 January.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;
    int GetDayOfYear() const;

    bool GetAsSystemTime(SYSTEMTIME& st) const;  // wMilliseconds 0
    bool GetAsTimeTUtc(std::time_t& t) const;
    bool GetAsFileTimeUtc(FILETIME& ft) const;   // to the nearest millisecond

    // strftime fields in the C locale: %a %A %b %B %c %d %H %I %j %m %M %p %S %w %x %X %y %Y %%, with '#'
    // dropping leading zeros (%#d). A null value gives "", an invalid one "Invalid DateTime".
    CString Format(LPCTSTR pFormat) const;
    // The default text form: "M/D/YYYY h:mm:ss AM", without the time at midnight and without the date on
    // 1899-12-30 (0.0 is "12:00:00 AM"); VAR_DATEVALUEONLY or VAR_TIMEVALUEONLY keep one part.
    CString Format(DWORD dwFlags = 0) const;

    // Accepts "YYYY-MM-DD", "M/D/YYYY" (two-digit years: 00-29 are 20xx, 30-99 are 19xx), each optionally
    // followed by a blank or 'T' and a time, or a time alone ("H:MM", "H:MM:SS", "H:MM:SS.fff", optional
    // AM/PM), which falls on 1899-12-30. Failure leaves 0 with the invalid status and returns false.
    bool ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0);

    bool operator==(const COleDateTime& date) const;
    bool operator!=(const COleDateTime& date) const { return !(*this == date); }
    bool operator<(const COleDateTime& date) const;
    bool operator>(const COleDateTime& date) const { return date < *this; }
    bool operator<=(const COleDateTime& date) const { return !(date < *this); }
    bool operator>=(const COleDateTime& date) const { return !(*this < date); }

    // Null wins over invalid; a result outside the valid years is invalid.
    COleDateTime operator+(const COleDateTimeSpan& dateSpan) const;
    COleDateTime operator-(const COleDateTimeSpan& dateSpan) const;
    COleDateTime& operator+=(const COleDateTimeSpan& dateSpan) { return *this = *this + dateSpan; }
    COleDateTime& operator-=(const COleDateTimeSpan& dateSpan) { return *this = *this - dateSpan; }
    COleDateTimeSpan operator-(const COleDateTime& date) const;

    // Linear day count (negative before 1899-12-30) and back.
    static double DoubleFromDate(DATE dt);
    static DATE DateFromDouble(double dbl);

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
};

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
    COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) { SetDateTimeSpan(lDays, nHours, nMins, nSecs); }

    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }
    operator double() const { return m_span; }

    // Fields may exceed their usual range: 90 minutes is 1 hour 30 minutes.
    void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);

    // Whole units by the total-seconds rule, as doubles.
    double GetTotalDays() const;
    double GetTotalHours() const;
    double GetTotalMinutes() const;
    double GetTotalSeconds() const;
    LONG GetDays() const;
    LONG GetHours() const;
    LONG GetMinutes() const;
    LONG GetSeconds() const;

    // %D days, %H hours, %M minutes, %S seconds (two digits), %% a percent sign; other fields are dropped.
    // A null span gives "", an invalid one "Invalid DateTimeSpan".
    CString Format(LPCTSTR pFormat) const;

    bool operator==(const COleDateTimeSpan& span) const;
    bool operator!=(const COleDateTimeSpan& span) const { return !(*this == span); }
    bool operator<(const COleDateTimeSpan& span) const { return m_span < span.m_span; }
    bool operator>(const COleDateTimeSpan& span) const { return m_span > span.m_span; }
    bool operator<=(const COleDateTimeSpan& span) const { return m_span <= span.m_span; }
    bool operator>=(const COleDateTimeSpan& span) const { return m_span >= span.m_span; }

    COleDateTimeSpan operator+(const COleDateTimeSpan& span) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& span) const;
    COleDateTimeSpan& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTimeSpan& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    COleDateTimeSpan operator-() const;
    // Templates so that an int factor picks these over the built-in operators through operator double.
    template <class T>
        requires std::is_arithmetic_v<T>
    COleDateTimeSpan operator*(T factor) const { return Multiply(static_cast<double>(factor)); }
    template <class T>
        requires std::is_arithmetic_v<T>
    COleDateTimeSpan operator/(T divisor) const { return Multiply(1.0 / static_cast<double>(divisor)); }

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;

private:
    COleDateTimeSpan Multiply(double dFactor) const;
};
