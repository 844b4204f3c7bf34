// Proleptic Gregorian calendar arithmetic on day numbers (days since 1970-01-01), free of time_t limits.
#pragma once

#include <cstdint>

namespace civil {

// Counts years from March, so that a leap day is the last day of its year, in eras of 400 years or
// 146097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 +
// 135080 - 719468 = 0.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first: -1 gives era -1 and
    // yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct CDate {
    int64_t nYear;
    unsigned nMonth;
    unsigned nDay;
};

constexpr CDate CivilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 145999 and so year 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    return CDate{static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr bool IsLeapYear(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr unsigned DaysInMonth(int64_t y, unsigned m)
{
    constexpr unsigned c_anDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table directly.
    return m == 2 && IsLeapYear(y) ? 29 : c_anDays[m - 1];
}

// 0 = Sunday.
constexpr unsigned WeekdayFromDays(int64_t z) { return static_cast<unsigned>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6); }

// Rounds down where plain division rounds towards zero: FloorDiv(-1, 10) is -1, not 0. The divisor
// must not be zero.
constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Day numbers of the OLE date epoch (1899-12-30) and the FILETIME epoch (1601-01-01).
constexpr int64_t c_nDay1899 = DaysFromCivil(1899, 12, 30);
constexpr int64_t c_nDay1601 = DaysFromCivil(1601, 1, 1);
constexpr int64_t c_nFileTimeTicksPerSecond = 10000000;
constexpr int64_t c_nFileTimeTicksPerDay = c_nFileTimeTicksPerSecond * 86400;

}  // namespace civil
