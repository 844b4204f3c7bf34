// Values that travel between the program and a database: the driver-level variant and the date-time form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/types.h"

// A date and time as the system keeps it: days since 1899-12-30 (the OLE date), UTC, stored to the
// millisecond. m_bNull stands for the null status of the date classes built on top.
struct CDbDateTime {
    double m_dt = 0.0;
    bool m_bNull = false;

    static CDbDateTime Null() { return CDbDateTime{0.0, true}; }
    static CDbDateTime FromParts(int nYear, int nMonth, int nDay, int nHour = 0, int nMinute = 0, int nSecond = 0,
                                 int nMillisecond = 0);
    friend bool operator==(const CDbDateTime&, const CDbDateTime&) = default;
};

// Broken-down form, and the conversions the backends use. The OLE value is rounded to the millisecond.
struct DbDateParts {
    int nYear = 1899, nMonth = 12, nDay = 30, nHour = 0, nMinute = 0, nSecond = 0, nMillisecond = 0;
};
DbDateParts OleDateToParts(double dt);
double PartsToOleDate(const DbDateParts& parts);
int64_t OleDateToMilliseconds(double dt);  // since 1899-12-30 00:00, on a linear scale
double MillisecondsToOleDate(int64_t nMs);
// "YYYY-MM-DD HH:MM:SS.mmm", the stored form in SQLite (it sorts as text).
std::string FormatDbDateTime(double dt);
// Accepts "YYYY-MM-DD", optionally followed by blank or 'T' and "HH:MM[:SS[.fff]]". False on anything else.
bool ParseDbDateTime(std::string_view sv, double& dt);

class COleDateTime;

// The date class of the platform layer and the driver's form: a null or invalid status is NULL.
CDbDateTime ToDbDateTime(const COleDateTime& dt);
COleDateTime ToOleDateTime(const CDbDateTime& dt);

enum class DbType { Null, Int, Double, Text, DateTime, Blob };

// The driver-level variant: NULL, a 64-bit integer, a double, UTF-16 text, a date-time or bytes.
class CDbValue {
public:
    CDbValue() = default;
    CDbValue(int32_t n) : m_v(static_cast<int64_t>(n)) {}
    CDbValue(int64_t n) : m_v(n) {}
    CDbValue(double d) : m_v(d) {}
    CDbValue(std::u16string s) : m_v(std::move(s)) {}
    CDbValue(const char16_t* psz) : m_v(std::u16string(psz)) {}
    CDbValue(CDbDateTime dt) { if (!dt.m_bNull) m_v = dt; }
    CDbValue(std::vector<BYTE> bytes) : m_v(std::move(bytes)) {}

    DbType GetType() const { return static_cast<DbType>(m_v.index()); }
    bool IsNull() const { return m_v.index() == 0; }

    // Conversions a reader expects: numbers from each other and from numeric text, text from anything.
    int64_t AsInt64() const;
    double AsDouble() const;
    std::u16string AsText() const;
    CDbDateTime AsDateTime() const;  // null status for NULL or text that is no date
    const std::vector<BYTE>& AsBlob() const;  // empty for anything but a blob

    friend bool operator==(const CDbValue&, const CDbValue&) = default;

private:
    std::variant<std::monostate, int64_t, double, std::u16string, CDbDateTime, std::vector<BYTE>> m_v;
};
