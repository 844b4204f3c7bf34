// The shared helper functions (internal): the date arithmetic with T-SQL's boundary semantics, used by the
// SQLite registrations and by the tests that compare them with the PostgreSQL definitions.
#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3;

enum class DbDatePart { Year, Quarter, Month, DayOfYear, Day, Week, Hour, Minute, Second, Millisecond, Invalid };

DbDatePart ParseDatePart(std::string_view svUnit);
// DATEDIFF: the number of unit boundaries crossed from a to b (milliseconds on the linear OLE scale).
int64_t DateDiffBoundaries(DbDatePart ePart, int64_t nMsA, int64_t nMsB);
// DATEADD: month-based units keep the day, clamped to the month's last day.
int64_t DateAddUnits(DbDatePart ePart, int64_t nNumber, int64_t nMs);

void RegisterSQLiteHelperFunctions(sqlite3* pDb);
