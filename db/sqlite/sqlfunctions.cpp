/*
 * Supplies the SQL helper functions that a SQLite connection gets under names starting with qel_:
 * date arithmetic, text and data lengths, access to packed ids and comma-separated lists, and
 * integer conversion. RegisterSQLiteHelperFunctions ties each name to a callback, which reads its
 * SQL arguments and sets the result on the context. The date callbacks turn their arguments into
 * milliseconds counted from 1899-12-30, pass them to DateDiffBoundaries or DateAddUnits and, for a
 * date result, format the milliseconds as canonical text again. The calls share no state. A NULL
 * argument or a position out of range mostly yields NULL, while an unknown date part or an
 * unreadable date is an SQL error.
 */
#include "db/sqlite/sqlfunctions.h"
#include "db/dbtext.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "db/dbvalue.h"
#include "platform/timeutil.h"

namespace {



// A point on the linear millisecond scale split into calendar date and time of day, for the units
// whose length varies (month, quarter, year).
struct Civil {
    int64_t nDays;  // since 1899-12-30
    int nYear, nMonth, nDay;
    // From 0 up to one millisecond less than a day, also for dates before 1899-12-30, where nDays
    // is negative.
    int64_t nMsOfDay;
};

Civil ToCivil(int64_t nMs)
{
    Civil c;
    // Rounding down rather than toward zero keeps the time of day non-negative: -1 ms becomes day
    // -1 with 86399999 ms, not day 0 with -1 ms.
    c.nDays = DbFloorDiv(nMs, kDbMsPerDay);
    c.nMsOfDay = nMs - c.nDays * kDbMsPerDay;
    // Only whole days are converted, so the odd rule of negative OLE dates, whose fraction counts
    // away from zero, plays no part here.
    const DbDateParts p = OleDateToParts(static_cast<double>(c.nDays));
    c.nYear = p.nYear;
    c.nMonth = p.nMonth;
    c.nDay = p.nDay;
    return c;
}

// The month must be 1 to 12, as it indexes the table unchecked. The Gregorian century rule
// applies: February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int y, int m)
{
    static const int s_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return s_days[m - 1];
}

// A date-time argument: canonical text (or a date alone), or a number of OLE days.
bool ReadDate(sqlite3_value* v, int64_t& nMs)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: nMs = OleDateToMilliseconds(sqlite3_value_double(v)); return true;
    case SQLITE_TEXT: {
        // The text is fetched before its byte count is asked for, so that the count is that of the
        // UTF-8 form just produced.
        const char* psz = reinterpret_cast<const char*>(sqlite3_value_text(v));
        double dt = 0;
        if (!ParseDbDateTime(std::string_view(psz, static_cast<size_t>(sqlite3_value_bytes(v))), dt)) return false;
        nMs = OleDateToMilliseconds(dt);
        return true;
    }
    default: return false;
    }
}

// On false the error is already set on the context, so the caller must return without setting
// another result.
bool ReadPart(sqlite3_context* ctx, sqlite3_value* v, DbDatePart& ePart)
{
    const char* psz = reinterpret_cast<const char*>(sqlite3_value_text(v));
    ePart = ParseDatePart(psz ? std::string_view(psz) : std::string_view());
    if (ePart != DbDatePart::Invalid) return true;
    const std::string strMsg = std::string("unknown date part: ") + (psz ? psz : "NULL");
    sqlite3_result_error(ctx, strMsg.c_str(), -1);
    return false;
}

void ResultDate(sqlite3_context* ctx, int64_t nMs)
{
    const std::string s = FormatDbDateTime(MillisecondsToOleDate(nMs));
    // SQLITE_TRANSIENT makes SQLite copy the text at once; the local string is gone when this
    // function returns.
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

bool AnyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

// Arguments are the date part, the start and the end. The NULL test comes first, so a NULL date
// gives NULL even when the date part is unknown.
void FnDateDiff(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
    DbDatePart ePart;
    if (!ReadPart(ctx, argv[0], ePart)) return;
    int64_t a = 0, b = 0;
    if (!ReadDate(argv[1], a) || !ReadDate(argv[2], b))
        return sqlite3_result_error(ctx, "invalid date-time value for qel_datediff", -1);
    sqlite3_result_int64(ctx, DateDiffBoundaries(ePart, a, b));
}

// Arguments are the date part, the number of units and the date, so the date is argv[2] here, not
// argv[1].
void FnDateAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (AnyNull(argc, argv)) return sqlite3_result_null(ctx);
    DbDatePart ePart;
    if (!ReadPart(ctx, argv[0], ePart)) return;
    int64_t nMs = 0;
    if (!ReadDate(argv[2], nMs)) return sqlite3_result_error(ctx, "invalid date-time value for qel_dateadd", -1);
    ResultDate(ctx, DateAddUnits(ePart, sqlite3_value_int64(argv[1]), nMs));
}

void FnUtcNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    const int64_t nUnixMs = GetWallClockMs();
    // Day 25569 of the OLE scale is 1970-01-01, so adding it moves Unix milliseconds onto the
    // scale the date functions use.
    ResultDate(ctx, nUnixMs + 25569 * kDbMsPerDay);
}

// UTF-16 units of a text, as the original database counts characters.
int64_t Utf16Units(sqlite3_value* v) { return sqlite3_value_bytes16(v) / 2; }

// Works on the UTF-16 form: 'ab  ' gives 2, a text of blanks only gives 0, and a character outside
// the basic plane counts as 2. Numbers are measured as their text.
void FnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Trailing blanks do not count.
    const char16_t* p = static_cast<const char16_t*>(sqlite3_value_text16(v));
    int64_t n = Utf16Units(v);
    while (n > 0 && p[n - 1] == u' ') --n;
    sqlite3_result_int64(ctx, n);
}

// Counts bytes as if text were stored in UTF-16, whatever the file's encoding, and keeps trailing
// blanks: 'abc' gives 6 and 'a ' gives 4.
void FnDataLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_BLOB: return sqlite3_result_int64(ctx, sqlite3_value_bytes(v));
    case SQLITE_TEXT: return sqlite3_result_int64(ctx, 2 * Utf16Units(v));
    // Integers and floating-point numbers count as 8 bytes, however compactly SQLite stores them.
    default: return sqlite3_result_int64(ctx, 8);
    }
}

// The n-th (from 1) big-endian 32-bit integer of a packed id set; NULL past its end.
void FnIdAt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    const int64_t nBytes = sqlite3_value_bytes(argv[0]);
    const int64_t n = sqlite3_value_int64(argv[1]);
    // The division drops an incomplete last group: 10 bytes hold ids 1 and 2 only. It also rejects
    // an empty blob, whose pointer may be null, before any byte is read.
    if (n < 1 || n > nBytes / 4) return sqlite3_result_null(ctx);
    p += 4 * (n - 1);
    // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would
    // not fit a signed int. The cast below restores the sign: FF FF FF FF reads as -1.
    const uint32_t u = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    sqlite3_result_int(ctx, static_cast<int32_t>(u));
}

// Arguments are the packed set, the item width in bytes and the position from 1. With width 16 and
// position 2 the result is bytes 16 to 31 as a blob.
void FnBytesAt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Categories of no bytes are each the empty value, whatever the set holds.
    if (sqlite3_value_int64(argv[1]) == 0 && sqlite3_value_int64(argv[2]) >= 1) return sqlite3_result_zeroblob(ctx, 0);
    // Tested after the zero-width case, so that a width of 0 gives the empty value even when the
    // set is NULL.
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) return sqlite3_result_null(ctx);
    const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    const int64_t nBytes = sqlite3_value_bytes(argv[0]);
    const int64_t nLen = sqlite3_value_int64(argv[1]);
    const int64_t n = sqlite3_value_int64(argv[2]);
    // The width is checked before it divides, and comparing with the quotient avoids a product
    // that could overflow for a huge position or width.
    if (n < 1 || nLen < 1 || n > nBytes / nLen) return sqlite3_result_null(ctx);
    sqlite3_result_blob64(ctx, p + nLen * (n - 1), static_cast<sqlite3_uint64>(nLen), SQLITE_TRANSIENT);
}

// The prefix's bytes followed by the low-order bytes of the integer, big-endian, in the width (1 to 128;
// zeros in front beyond 8); NULL when an argument is NULL.
void FnAppendInt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const int64_t nWidth = sqlite3_value_int64(argv[2]);
    if (nWidth < 1 || nWidth > 128) return sqlite3_result_null(ctx);
    const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    const int nPrefix = sqlite3_value_bytes(argv[0]);
    // SQLite returns a null pointer for an empty blob, which std::string must not be given.
    std::string out(p ? reinterpret_cast<const char*>(p) : "", static_cast<size_t>(nPrefix));
    const uint64_t n = static_cast<uint64_t>(sqlite3_value_int64(argv[1]));
    // Width 2 turns 258 into 01 02 and 65537 into 00 01, as higher bytes are dropped. The test on
    // i also avoids shifts of 64 bits or more, which are undefined; so -1 in width 9 is a 00
    // followed by eight FF, not sign-extended.
    for (int64_t i = nWidth - 1; i >= 0; --i) out += static_cast<char>(i < 8 ? (n >> (8 * i)) & 0xFF : 0);
    sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
}

// The n-th (from 1) comma-separated item of the text, blanks in front removed; NULL past the last.
void FnListItem(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view sv(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    const int64_t n = sqlite3_value_int64(argv[1]);
    // An empty text has no items at all, so even item 1 is NULL.
    if (n < 1 || sv.empty()) return sqlite3_result_null(ctx);
    size_t nStart = 0;
    // Skips n - 1 commas. An item between or after commas may be empty and is then an empty text,
    // not NULL: item 2 of 'a,' is ''. Item 2 of 'a, b' is 'b'; blanks behind an item stay.
    for (int64_t k = 1; k < n; ++k) {
        const size_t nComma = sv.find(',', nStart);
        if (nComma == std::string_view::npos) return sqlite3_result_null(ctx);
        nStart = nComma + 1;
    }
    size_t nEnd = sv.find(',', nStart);
    if (nEnd == std::string_view::npos) nEnd = sv.size();
    while (nStart < nEnd && sv[nStart] == ' ') ++nStart;
    sqlite3_result_text64(ctx, sv.data() + nStart, nEnd - nStart, SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A 32-bit integer written in decimal (blanks around, a sign in front allowed); NULL for anything else.
void FnIntOrNull(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        const int64_t n = sqlite3_value_int64(v);
        if (n >= INT32_MIN && n <= INT32_MAX) return sqlite3_result_int64(ctx, n);
        return sqlite3_result_null(ctx);
    }
    // Floating-point values are refused even when whole: 3.0 gives NULL.
    if (sqlite3_value_type(v) != SQLITE_TEXT) return sqlite3_result_null(ctx);
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    std::string_view sv(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    while (!sv.empty() && sv.front() == ' ') sv.remove_prefix(1);
    while (!sv.empty() && sv.back() == ' ') sv.remove_suffix(1);
    bool bNegative = false;
    if (!sv.empty() && (sv.front() == '-' || sv.front() == '+')) {
        bNegative = sv.front() == '-';
        sv.remove_prefix(1);
    }
    // Ten digits are enough for the 32-bit range and keep the sum far inside 64 bits. Leading
    // zeros count too, so eleven digits give NULL whatever their value.
    if (sv.empty() || sv.size() > 10) return sqlite3_result_null(ctx);
    int64_t n = 0;
    for (char ch : sv) {
        if (ch < '0' || ch > '9') return sqlite3_result_null(ctx);
        n = n * 10 + (ch - '0');
    }
    // The sign is applied before the range test, so '-2147483648' is accepted while '2147483648'
    // gives NULL.
    if (bNegative) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, n);
}

}  // namespace

// Lowers ASCII letters only, so the result does not depend on the locale, then looks for an exact
// match. Anything else, the empty text included, is Invalid.
DbDatePart ParseDatePart(std::string_view sv)
{
    std::string s(sv);
    for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    struct Entry {
        const char* psz;
        DbDatePart ePart;
    };
    // Some short forms are easily confused: m is month while mi and n are minute, and y is day of
    // year while yy is year.
    static const Entry s_names[] = {
        {"year", DbDatePart::Year},        {"yy", DbDatePart::Year},         {"yyyy", DbDatePart::Year},
        {"quarter", DbDatePart::Quarter},  {"qq", DbDatePart::Quarter},      {"q", DbDatePart::Quarter},
        {"month", DbDatePart::Month},      {"mm", DbDatePart::Month},        {"m", DbDatePart::Month},
        {"dayofyear", DbDatePart::DayOfYear}, {"dy", DbDatePart::DayOfYear}, {"y", DbDatePart::DayOfYear},
        {"day", DbDatePart::Day},          {"dd", DbDatePart::Day},          {"d", DbDatePart::Day},
        {"week", DbDatePart::Week},        {"wk", DbDatePart::Week},         {"ww", DbDatePart::Week},
        {"hour", DbDatePart::Hour},        {"hh", DbDatePart::Hour},         {"minute", DbDatePart::Minute},
        {"mi", DbDatePart::Minute},        {"n", DbDatePart::Minute},        {"second", DbDatePart::Second},
        {"ss", DbDatePart::Second},        {"s", DbDatePart::Second},        {"millisecond", DbDatePart::Millisecond},
        {"ms", DbDatePart::Millisecond},
    };
    for (const Entry& e : s_names)
        if (s == e.psz) return e.ePart;
    return DbDatePart::Invalid;
}

int64_t DateDiffBoundaries(DbDatePart ePart, int64_t a, int64_t b)
{
    switch (ePart) {
    case DbDatePart::Millisecond: return b - a;
    case DbDatePart::Second: return DbFloorDiv(b, 1000) - DbFloorDiv(a, 1000);
    case DbDatePart::Minute: return DbFloorDiv(b, 60000) - DbFloorDiv(a, 60000);
    case DbDatePart::Hour: return DbFloorDiv(b, 3600000) - DbFloorDiv(a, 3600000);
    case DbDatePart::Day:
    case DbDatePart::DayOfYear: return DbFloorDiv(b, kDbMsPerDay) - DbFloorDiv(a, kDbMsPerDay);
    // Saturday 1900-01-06 is day 7 and falls in week (7 - 1) / 7 = 0; Sunday, day 8, falls in week
    // 1, so one boundary lies between them.
    case DbDatePart::Week:
        // Weeks start on Sunday whatever the session's first day; day 1 (1899-12-31) was a Sunday.
        return DbFloorDiv(DbFloorDiv(b, kDbMsPerDay) - 1, 7) - DbFloorDiv(DbFloorDiv(a, kDbMsPerDay) - 1, 7);
    default: break;
    }
    const Civil ca = ToCivil(a), cb = ToCivil(b);
    switch (ePart) {
    case DbDatePart::Year: return cb.nYear - ca.nYear;
    // Quarters are numbered through the years: December 2023 is 2023 * 4 + 3 = 8095 and January
    // 2024 is 8096, a difference of 1.
    case DbDatePart::Quarter: return (cb.nYear * 4LL + (cb.nMonth - 1) / 3) - (ca.nYear * 4LL + (ca.nMonth - 1) / 3);
    case DbDatePart::Month: return (cb.nYear * 12LL + cb.nMonth) - (ca.nYear * 12LL + ca.nMonth);
    default: return 0;
    }
}

// Units of fixed length are added directly on the linear scale; only month, quarter and year go
// through the calendar.
int64_t DateAddUnits(DbDatePart ePart, int64_t n, int64_t nMs)
{
    switch (ePart) {
    case DbDatePart::Millisecond: return nMs + n;
    case DbDatePart::Second: return nMs + n * 1000;
    case DbDatePart::Minute: return nMs + n * 60000;
    case DbDatePart::Hour: return nMs + n * 3600000;
    case DbDatePart::Day:
    case DbDatePart::DayOfYear: return nMs + n * kDbMsPerDay;
    case DbDatePart::Week: return nMs + n * 7 * kDbMsPerDay;
    default: break;
    }
    const int64_t nMonths = ePart == DbDatePart::Year ? n * 12 : ePart == DbDatePart::Quarter ? n * 3 : n;
    const Civil c = ToCivil(nMs);
    // Months are counted from zero across years, so that year changes need no special case.
    // January 2024 minus 1 month is 24287, which divides into year 2023 and remainder 11, that is
    // December; rounding down keeps the remainder in 0 to 11.
    const int64_t nTotal = c.nYear * 12LL + (c.nMonth - 1) + nMonths;
    const int nYear = static_cast<int>(DbFloorDiv(nTotal, 12));
    const int nMonth = static_cast<int>(nTotal - nYear * 12LL) + 1;
    // January 31, 2024 plus 1 month gives February 29. The lost days do not come back: subtracting
    // the month again gives January 29.
    const int nDay = std::min(c.nDay, DaysInMonth(nYear, nMonth));
    const double dDay = PartsToOleDate({nYear, nMonth, nDay, 0, 0, 0, 0});
    // The calendar step yields midnight of the new day; the time of day is added back unchanged.
    return OleDateToMilliseconds(dDay) + c.nMsOfDay;
}

// Functions belong to one connection, so this must run for each one opened. The declared argument
// counts let the callbacks index argv without checking argc, as SQLite rejects calls with another
// count.
void RegisterSQLiteHelperFunctions(sqlite3* pDb)
{
    // SQLITE_DETERMINISTIC promises equal results for equal arguments, which lets SQLite reuse a
    // result and accept the function in index expressions; a callback that breaks the promise must
    // not use these flags.
    constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(pDb, "qel_datediff", 3, kPure, nullptr, FnDateDiff, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_dateadd", 3, kPure, nullptr, FnDateAdd, nullptr, nullptr, nullptr);
    // Registered without SQLITE_DETERMINISTIC because its result follows the clock.
    sqlite3_create_function_v2(pDb, "qel_utcnow", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, FnUtcNow, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_len", 1, kPure, nullptr, FnLen, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_datalength", 1, kPure, nullptr, FnDataLength, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_id_at", 2, kPure, nullptr, FnIdAt, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_bytes_at", 3, kPure, nullptr, FnBytesAt, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_append_int", 3, kPure, nullptr, FnAppendInt, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_list_item", 2, kPure, nullptr, FnListItem, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(pDb, "qel_int_or_null", 1, kPure, nullptr, FnIntOrNull, nullptr, nullptr, nullptr);
}
