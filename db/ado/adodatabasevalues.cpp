// The field value helpers of CADODatabase: single values between the program's types and ADO fields.
#include <cmath>
#include <cstring>

#include "db/ado/adodatabase.h"
#include "platform/debug.h"
#include "tevcmn/guid.h"
#include "tevcmn/statictools.h"

namespace {

// Looks at the raw bytes, so one test serves numbers and dates alike. A single different byte
// makes the value count as set. For a LONG the pattern is -2088533117, so that number cannot be
// written through PutFieldValue.
template <class T>
bool IsUnset(const T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes)
        if (b != 0x83) return false;
    return true;
}

// A conversion that does not take the type: a caller error in diagnostic builds, then the default.
template <class T>
T Fail(T def)
{
    // The negated literal is always false, so the assertion fires whenever this line is reached,
    // and its text shows up in the message.
    ASSERT(!"variant type not converted");
    return def;
}

void Put(ado::Recordset& rs, const CString& strField, const _variant_t& v)
{
    // Sets the field in the current row only; calling Update is left to the caller.
    rs.GetField(strField).PutValue(DbValueFromVariant(v));
}

_variant_t ValueAt(ado::Recordset& rs, SHORT nIndex) { return VariantFromDbValue(rs.GetField(nIndex).GetValue()); }

// The 96-bit magnitude of a decimal, divided by 10^scale and rounded half to even.
void DecimalMagnitude(const DECIMAL& dec, unsigned __int128& n)
{
    // The sign is not considered here; callers apply it. With scale 2, 12345 gives 123, 250 gives
    // 2 and 350 gives 4, because a tie goes to the even neighbour.
    n = (static_cast<unsigned __int128>(dec.Hi32) << 64) | dec.Lo64;
    unsigned __int128 div = 1;
    // 28 is the largest scale a DECIMAL may have, and the bound also keeps the divisor within 128
    // bits.
    for (int i = 0; i < dec.scale && i < 28; ++i) div *= 10;
    const unsigned __int128 q = n / div, r = n % div;
    n = q;
    // Doubling the remainder avoids a fraction and cannot overflow, as it stays below 2 * 10^28.
    // With scale 0 the remainder is 0 and nothing is rounded.
    if (2 * r > div || (2 * r == div && (q & 1))) ++n;
}

// Both limits are OLE dates, that is days counted from 1899-12-30 with the time of day as the
// fraction.
constexpr double kMinDate = -657434.0;   // 0100-01-01
constexpr double kMaxDate = 2958465.99999999;  // 9999-12-31 23:59:59

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Writing

void CADODatabase::PutFieldValue(ado::Recordset& rs, const CString& strField, LONG nValue)
{
    if (!IsUnset(nValue)) Put(rs, strField, _variant_t(nValue));
}

void CADODatabase::PutFieldValue(ado::Recordset& rs, const CString& strField, const COleDateTime& odtValue)
{
    // This test has to come before the status is read: an unset date has no valid status either
    // and would otherwise overwrite the field with an empty value.
    if (IsUnset(odtValue)) return;
    if (odtValue.GetStatus() == COleDateTime::valid)
        Put(rs, strField, _variant_t(static_cast<DATE>(odtValue), VT_DATE));
    else
        Put(rs, strField, _variant_t());
}

void CADODatabase::PutFieldValue(ado::Recordset& rs, const CString& strField, const CString& strValue)
{
    // Strings have no unset pattern, so an empty string is written like any other.
    Put(rs, strField, _variant_t(strValue));
}

void CADODatabase::PutFieldValue(ado::Recordset& rs, const CString& strField, const _variant_t& value)
{
    // A VT_NULL variant leaves the field as it is and so cannot be used to clear it; VT_EMPTY is
    // passed on.
    if (value.vt == VT_NULL) return;
    Put(rs, strField, value);
}

void CADODatabase::PutFieldValue(ado::Recordset& rs, const CString& strField, double dValue)
{
    if (!IsUnset(dValue)) Put(rs, strField, _variant_t(dValue));
}

void CADODatabase::PutFieldValue(ado::Recordset& rs, const CString& strField, LONGLONG nValue)
{
    // The cast selects the 64-bit constructor, as LONGLONG and int64_t can be different types of
    // the same width.
    if (!IsUnset(nValue)) Put(rs, strField, _variant_t(static_cast<int64_t>(nValue)));
}

void CADODatabase::PutFieldValue(ado::Recordset& rs, const CString& strField, ULONGLONG nValue)
{
    // Stored as the signed number with the same bits: 18446744073709551615 becomes -1.
    // UInt64FromVariant reads a VT_I8 back through its unsigned member, which restores the value.
    if (!IsUnset(nValue)) Put(rs, strField, _variant_t(static_cast<int64_t>(nValue)));
}

void CADODatabase::PutFieldValueBool(ado::Recordset& rs, const CString& strField, BOOL bValue)
{
    // Any non-zero input is written as 1, not as the -1 that VARIANT_TRUE would give.
    if (!IsUnset(bValue)) Put(rs, strField, _variant_t(static_cast<SHORT>(bValue ? 1 : 0)));
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

SHORT CADODatabase::ShortFromVariant(const _variant_t& v, SHORT nDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nDefault;
    case VT_I2: return v.iVal;
    case VT_I4:
    // Keeps only the low 16 bits: 70000 becomes 4464. No default is used for values out of range.
    case VT_INT: return static_cast<SHORT>(v.lVal);
    // The fraction is cut towards zero, so -1.9 gives -1. The step through 64 bits matters because
    // converting a floating value straight to a type too small for it is undefined in C++.
    case VT_R4: return static_cast<SHORT>(static_cast<int64_t>(v.fltVal));
    case VT_R8: return static_cast<SHORT>(static_cast<int64_t>(v.dblVal));
    case VT_BOOL: return v.boolVal ? 1 : 0;
    // Of the integer conversions here, this is the only one that takes the one-byte types.
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    default: return Fail(nDefault);
    }
}

LONG CADODatabase::LongFromVariant(const _variant_t& v, LONG nDefault)
{
    if (v.vt == VT_DECIMAL) return static_cast<LONG>(static_cast<uint32_t>(v.decVal.Lo64));
    // Apart from decimals both conversions share their rules, so a change to IntFromVariant also
    // changes what GetFieldLong returns.
    return IntFromVariant(v, nDefault);
}

int CADODatabase::IntFromVariant(const _variant_t& v, int nDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nDefault;
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_R4: return static_cast<int>(static_cast<int64_t>(v.fltVal));
    case VT_R8: return static_cast<int>(static_cast<int64_t>(v.dblVal));
    case VT_BOOL: return v.boolVal ? 1 : 0;
    // VT_I8 and VT_UI8 end here as well and give the default; Int64FromVariant is the conversion
    // that takes them.
    default: return Fail(nDefault);
    }
}

LONGLONG CADODatabase::LongLongFromVariant(const _variant_t& v, LONGLONG nDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nDefault;
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_R4: return static_cast<LONGLONG>(v.fltVal);
    case VT_R8: return static_cast<LONGLONG>(v.dblVal);
    case VT_BOOL: return v.boolVal ? 1 : 0;
    case VT_DECIMAL: return static_cast<uint32_t>(v.decVal.Lo64);
    // Takes fewer types than Int64FromVariant: the unsigned and the 64-bit integers are refused
    // here.
    default: return Fail(nDefault);
    }
}

ULONG CADODatabase::ULongFromVariant(const _variant_t& v, ULONG nDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nDefault;
    // Reinterprets the bits, so -1 reads as 4294967295.
    case VT_I4: return static_cast<ULONG>(v.lVal);
    case VT_UINT: return v.uintVal;
    case VT_UI2: return v.uiVal;
    // Going through a signed 64-bit integer lets 3000000000.0 arrive whole and makes -1.0 wrap to
    // 4294967295; a direct conversion of a negative value to an unsigned type would be undefined.
    case VT_R4: return static_cast<ULONG>(static_cast<int64_t>(v.fltVal));
    case VT_R8: return static_cast<ULONG>(static_cast<int64_t>(v.dblVal));
    case VT_BOOL: return v.boolVal ? 1 : 0;
    case VT_DECIMAL: return static_cast<uint32_t>(v.decVal.Lo64);
    default: return Fail(nDefault);
    }
}

LONGLONG CADODatabase::Int64FromVariant(const _variant_t& v, LONGLONG nDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nDefault;
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_UINT:
    case VT_UI4: return v.ulVal;
    case VT_UI2: return v.uiVal;
    case VT_R4: return static_cast<LONGLONG>(v.fltVal);
    case VT_R8: return static_cast<LONGLONG>(v.dblVal);
    case VT_BOOL: return v.boolVal ? 1 : 0;
    case VT_I8:
    // Both types are read as signed, so a VT_UI8 of 2^63 or more comes out negative.
    case VT_UI8: return v.llVal;
    case VT_DECIMAL: {
        unsigned __int128 n = 0;
        DecimalMagnitude(v.decVal, n);
        const bool bNegative = (v.decVal.sign & 0x80) != 0;
        // The negative range reaches one further than the positive: 9223372036854775808 is
        // accepted with a minus sign and refused without. A decimal out of range gives the default
        // without the assertion, as its type is a supported one.
        if (n > (static_cast<unsigned __int128>(1) << 63) - (bNegative ? 0 : 1)) return nDefault;
        // The negation is done unsigned because 2^63 has no positive signed counterpart; the
        // result then has exactly the bits of the smallest LONGLONG.
        return bNegative ? static_cast<LONGLONG>(0 - static_cast<uint64_t>(n)) : static_cast<LONGLONG>(n);
    }
    default: return Fail(nDefault);
    }
}

ULONGLONG CADODatabase::UInt64FromVariant(const _variant_t& v, ULONGLONG nDefault)
{
    auto fromDouble = [](double d) -> ULONGLONG {
        // Values from 2^63 up do not fit a LONGLONG and are converted directly. Smaller ones take
        // the signed route, so that -1.0 wraps to 18446744073709551615, the same result as an
        // integer -1.
        if (d >= 9223372036854775808.0) return static_cast<ULONGLONG>(d);
        return static_cast<ULONGLONG>(static_cast<LONGLONG>(d));
    };
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nDefault;
    // Widened as signed first, which fills the upper bits: -1 becomes 18446744073709551615, not
    // 65535.
    case VT_I2: return static_cast<ULONGLONG>(static_cast<LONGLONG>(v.iVal));
    case VT_I4:
    case VT_INT: return static_cast<ULONGLONG>(static_cast<LONGLONG>(v.lVal));
    case VT_UINT:
    case VT_UI4: return v.ulVal;
    case VT_UI2: return v.uiVal;
    case VT_R4: return fromDouble(v.fltVal);
    case VT_R8: return fromDouble(v.dblVal);
    case VT_BOOL: return v.boolVal ? 1 : 0;
    case VT_I8:
    case VT_UI8: return v.ullVal;
    case VT_DECIMAL: {
        unsigned __int128 n = 0;
        DecimalMagnitude(v.decVal, n);
        // The sign is tested after rounding: -0.4 rounds to 0 and is accepted, -1 gives the
        // default. The second test refuses magnitudes that need more than 64 bits.
        if (((v.decVal.sign & 0x80) && n != 0) || (n >> 64) != 0) return nDefault;
        return static_cast<ULONGLONG>(n);
    }
    default: return Fail(nDefault);
    }
}

double CADODatabase::DoubleFromVariant(const _variant_t& v, double dDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return dDefault;
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    // True is 1.0 here, although VARIANT_TRUE itself is -1.
    case VT_BOOL: return v.boolVal ? 1.0 : 0.0;
    default: return Fail(dDefault);
    }
}

bool CADODatabase::BoolFromVariant(const _variant_t& v, bool bDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return bDefault;
    case VT_I2: return v.iVal != 0;
    case VT_I4:
    case VT_INT: return v.lVal != 0;
    // Tiny remainders of a calculation count as false: 0.000001 is false, 0.5 and -1 are true. NaN
    // fails the comparison and is false too.
    case VT_R4: return std::fabs(v.fltVal) >= 0.00001;
    case VT_R8: return std::fabs(v.dblVal) >= 0.00001;
    case VT_BOOL: return v.boolVal != 0;
    default: return Fail(bDefault);
    }
}

CString CADODatabase::StringFromVariant(const _variant_t& v, const CString& strDefault)
{
    CString str;
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return strDefault;
    case VT_I2: str.Format(u"%d", static_cast<int>(v.iVal)); return str;
    case VT_I4: str.Format(u"%ld", v.lVal); return str;
    // Fifteen significant digits hide the binary error of a double, so 0.1 prints as 0.1. A float
    // is widened first and shows its own error: 0.1 prints as 0.100000001490116.
    case VT_R4: return CStaticTools::FormatDoubleAsEnglish(u"%.15g", static_cast<double>(v.fltVal));
    case VT_R8:
    // A date is written as its day number, not as a calendar date: noon on 1900-01-01 gives 2.5.
    // It shares the storage of the double member, so one read serves both types.
    case VT_DATE: return CStaticTools::FormatDoubleAsEnglish(u"%.15g", v.dblVal);
    case VT_BSTR: return v.GetString();
    case VT_BYREF | VT_UI1:
        // Text by reference: 8-bit text in the ANSI code page, up to its terminating zero.
        if (!v.pbVal) return strDefault;
        return CString::FromAnsi(reinterpret_cast<const char*>(v.pbVal));
    default: return Fail(strDefault);
    }
}

COleDateTime CADODatabase::DateTimeFromVariant(const _variant_t& v, const COleDateTime& odtDefault)
{
    switch (v.vt) {
    case VT_EMPTY:
    // Empty and NULL stay recognisable as a null date. odtDefault is meant for text that does not
    // parse and for types not taken.
    case VT_NULL: return DateTimeFromVariant(v);
    case VT_R4: return COleDateTime(static_cast<DATE>(v.fltVal));
    case VT_R8:
    case VT_DATE: return COleDateTime(v.dblVal);
    case VT_BSTR: {
        CString strText = v.GetString();
        // Position 10 follows a date such as "2024-01-31", so "2024-01-31 12:00:00" becomes
        // "2024-01-31T12:00:00" before parsing. The length test keeps the index in range and
        // leaves a bare date alone.
        if (strText.GetLength() > 10 && strText[10] == u' ') strText.SetAt(10, u'T');
        COleDateTime odt;
        if (CStaticTools::IsDateTime(strText, odt)) return odt;
        return odtDefault;
    }
    default: return Fail(odtDefault);
    }
}

COleDateTime CADODatabase::DateTimeFromVariant(const _variant_t&)
{
    COleDateTime odt;
    // The status, not the day number, marks the value as null, so callers have to check GetStatus
    // before using the date.
    odt.SetStatus(COleDateTime::null);
    return odt;
}

COleDateTime CADODatabase::NumericDateTimeFromVariant(const _variant_t& v)
{
    double d = 0;
    switch (v.vt) {
    case VT_R4: d = v.fltVal; break;
    case VT_R8:
    case VT_DATE: d = v.dblVal; break;
    // Only floating and date values are taken. Text, integers, empty and NULL all give a null
    // date, without an assertion.
    default: return DateTimeFromVariant(v);
    }
    COleDateTime odt(d);
    // Written as a negated range test so that NaN, which fails both comparisons, is marked invalid
    // as well. It follows the construction because it has the last word on the status.
    if (!(d >= kMinDate && d <= kMaxDate)) odt.SetStatus(COleDateTime::invalid);
    return odt;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

_variant_t CADODatabase::GetFieldVariant(ado::Recordset& rs, SHORT nIndex) { return ValueAt(rs, nIndex); }
// The typed readers join ValueAt to one conversion each, and the default covers the value only: an
// error in reaching the field is not caught here.
SHORT CADODatabase::GetFieldShort(ado::Recordset& rs, SHORT nIndex, SHORT nDefault) { return ShortFromVariant(ValueAt(rs, nIndex), nDefault); }
int CADODatabase::GetFieldInt(ado::Recordset& rs, SHORT nIndex, int nDefault) { return IntFromVariant(ValueAt(rs, nIndex), nDefault); }
LONG CADODatabase::GetFieldLong(ado::Recordset& rs, SHORT nIndex, LONG nDefault) { return LongFromVariant(ValueAt(rs, nIndex), nDefault); }
bool CADODatabase::GetFieldBool(ado::Recordset& rs, SHORT nIndex, bool bDefault) { return BoolFromVariant(ValueAt(rs, nIndex), bDefault); }
CString CADODatabase::GetFieldString(ado::Recordset& rs, SHORT nIndex, const CString& strDefault) { return StringFromVariant(ValueAt(rs, nIndex), strDefault); }
double CADODatabase::GetFieldDouble(ado::Recordset& rs, SHORT nIndex, double dDefault) { return DoubleFromVariant(ValueAt(rs, nIndex), dDefault); }
COleDateTime CADODatabase::GetFieldDateTime(ado::Recordset& rs, SHORT nIndex, const COleDateTime& odtDefault) { return DateTimeFromVariant(ValueAt(rs, nIndex), odtDefault); }
// The default passed is itself a null date, so unreadable text cannot be told from NULL by this
// overload.
COleDateTime CADODatabase::GetFieldDateTime(ado::Recordset& rs, SHORT nIndex) { return DateTimeFromVariant(ValueAt(rs, nIndex), DateTimeFromVariant(_variant_t())); }
COleDateTime CADODatabase::GetFieldNumericDateTime(ado::Recordset& rs, SHORT nIndex) { return NumericDateTimeFromVariant(ValueAt(rs, nIndex)); }
ULONG CADODatabase::GetFieldULong(ado::Recordset& rs, SHORT nIndex, ULONG nDefault) { return ULongFromVariant(ValueAt(rs, nIndex), nDefault); }
LONGLONG CADODatabase::GetFieldInt64(ado::Recordset& rs, SHORT nIndex, LONGLONG nDefault) { return Int64FromVariant(ValueAt(rs, nIndex), nDefault); }
ULONGLONG CADODatabase::GetFieldUInt64(ado::Recordset& rs, SHORT nIndex, ULONGLONG nDefault) { return UInt64FromVariant(ValueAt(rs, nIndex), nDefault); }

GUID CADODatabase::GetFieldGuid(ado::Recordset& rs, SHORT nIndex)
{
    // A file database keeps the 16 bytes it was given; other columns hold the text.
    const _variant_t value = ValueAt(rs, nIndex);
    if ((value.vt & VT_ARRAY) != 0) {
        GUID guid = GUID_NULL;
        // The bytes are copied in the order they were stored. An array of another length is not
        // cut or padded but gives GUID_NULL.
        if (value.GetBytes().size() == sizeof(GUID)) std::memcpy(&guid, value.GetBytes().data(), sizeof guid);
        return guid;
    }
    // The field is read a second time, now as text; a NULL arrives as the empty string. The
    // temporary string lives until the GUID has been built from it.
    return CGuid(GetFieldString(rs, nIndex, CString()).GetString());
}
