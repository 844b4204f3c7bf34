#include "vbscript/vboperators.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/textcase.h"
#include "vbscript/vbconvert.h"

namespace {

[[noreturn]] void Throw(LONG nNumber)
{
    throw VbRuntimeError(nNumber);
}

// Arithmetic subtypes in widening order; Currency and Date are handled apart.
enum ERank { rByte, rInteger, rLong, rSingle, rDouble, rCurrency, rDate };

ERank RankOf(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_UI1: return rByte;
    case VT_I2:
    case VT_BOOL:
    case VT_EMPTY: return rInteger;
    case VT_I4: return rLong;
    case VT_R4: return rSingle;
    case VT_CY: return rCurrency;
    case VT_DATE: return rDate;
    case VT_R8:
    case VT_BSTR: return rDouble;
    default: Throw(VBE_TYPE_MISMATCH);
    }
}

CVbValue DoubleResult(double d)
{
    if (!std::isfinite(d)) Throw(VBE_OVERFLOW);
    return CVbValue::Double(d);
}

CVbValue DateResult(double d)
{
    if (!std::isfinite(d)) Throw(VBE_OVERFLOW);
    SVbDateParts parts;
    if (!VbSplitDate(d, parts)) Throw(VBE_OVERFLOW);
    return CVbValue::Date(d);
}

// An integer result in the narrowest of Byte, Integer, Long at or above nRank; Double beyond Long.
CVbValue IntegerResult(LONGLONG n, ERank eRank)
{
    if (eRank == rByte && n >= 0 && n <= 255) return CVbValue::Byte(static_cast<BYTE>(n));
    if (eRank <= rInteger && n >= -32768 && n <= 32767) return CVbValue::Integer(static_cast<SHORT>(n));
    if (n >= std::numeric_limits<LONG>::min() && n <= std::numeric_limits<LONG>::max())
        return CVbValue::Long(static_cast<LONG>(n));
    return CVbValue::Double(static_cast<double>(n));
}

LONGLONG IntegerOf(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_UI1: return v.GetByte();
    case VT_I2: return v.GetInteger();
    case VT_I4: return v.GetLong();
    case VT_BOOL: return v.GetBool() ? -1 : 0;
    default: return 0;
    }
}

CVbValue CurrencyResult(long double d)
{
    if (!(std::fabs(static_cast<double>(d)) <= 9.2233720368547758e18)) Throw(VBE_OVERFLOW);
    return CVbValue::Currency(static_cast<LONGLONG>(d));
}

CVbValue Arithmetic(EVbOp eOp, const CVbValue& aIn, const CVbValue& bIn)
{
    if (aIn.IsNull() || bIn.IsNull()) return CVbValue::Null();
    if (eOp == EVbOp::Add) {
        if (aIn.IsString() && (bIn.IsString() || bIn.IsEmpty())) {
            VbReserve(static_cast<LONGLONG>(aIn.GetString().GetLength() + bIn.GetString().GetLength()) * 2);
            return CVbValue::String(aIn.GetString() + bIn.GetString());
        }
        if (aIn.IsEmpty() && bIn.IsString()) return bIn;
    }
    // Strings take part as Doubles.
    CVbValue aNumber, bNumber;
    if (aIn.IsString()) aNumber = CVbValue::Double(VbToDouble(aIn));
    if (bIn.IsString()) bNumber = CVbValue::Double(VbToDouble(bIn));
    const CVbValue& a = aIn.IsString() ? aNumber : aIn;
    const CVbValue& b = bIn.IsString() ? bNumber : bIn;
    if (eOp == EVbOp::Add) {
        if (a.IsEmpty() && !b.IsEmpty() && b.Type() != VT_BOOL) { RankOf(b); return b; }
        if (b.IsEmpty() && !a.IsEmpty() && a.Type() != VT_BOOL) { RankOf(a); return a; }
    }
    if (eOp == EVbOp::Sub && b.IsEmpty() && !a.IsEmpty() && a.Type() != VT_BOOL) {
        RankOf(a);
        return a;
    }
    const ERank ra = RankOf(a), rb = RankOf(b);
    if (ra == rDate || rb == rDate) {
        const double da = VbToDouble(a), db = VbToDouble(b);
        switch (eOp) {
        case EVbOp::Add: return DateResult(da + db);
        case EVbOp::Sub: return ra == rDate && rb == rDate ? DoubleResult(da - db) : DateResult(da - db);
        default: return DoubleResult(da * db);
        }
    }
    if (ra == rCurrency || rb == rCurrency) {
        if (ra == rSingle || ra == rDouble || rb == rSingle || rb == rDouble) {
            const double da = VbToDouble(a), db = VbToDouble(b);
            return DoubleResult(eOp == EVbOp::Add ? da + db : eOp == EVbOp::Sub ? da - db : da * db);
        }
        const long double ca = static_cast<long double>(VbToCurrency(a));
        const long double cb = static_cast<long double>(VbToCurrency(b));
        switch (eOp) {
        case EVbOp::Add: return CurrencyResult(ca + cb);
        case EVbOp::Sub: return CurrencyResult(ca - cb);
        default: return CurrencyResult(std::nearbyint(ca * cb / 10000.0L));
        }
    }
    const ERank r = std::max(ra, rb);
    if (r <= rLong) {
        const LONGLONG na = IntegerOf(a), nb = IntegerOf(b);
        const LONGLONG n = eOp == EVbOp::Add ? na + nb : eOp == EVbOp::Sub ? na - nb : na * nb;
        return IntegerResult(n, r);
    }
    const double da = VbToDouble(a), db = VbToDouble(b);
    const double d = eOp == EVbOp::Add ? da + db : eOp == EVbOp::Sub ? da - db : da * db;
    if (r == rSingle && std::fabs(d) <= FLT_MAX) return CVbValue::Single(static_cast<float>(d));
    return DoubleResult(d);
}

// An operand of \ and Mod: rounded to an integer, with its rank (Byte, Integer or Long).
LONGLONG RoundedOperand(const CVbValue& v, ERank& eRank)
{
    switch (v.Type()) {
    case VT_UI1: eRank = rByte; return v.GetByte();
    case VT_I2: eRank = rInteger; return v.GetInteger();
    case VT_BOOL: eRank = rInteger; return v.GetBool() ? -1 : 0;
    case VT_EMPTY: eRank = rInteger; return 0;
    default: eRank = rLong; return VbToLong(v);
    }
}

CVbValue IntegerDivision(EVbOp eOp, const CVbValue& a, const CVbValue& b)
{
    if (a.IsNull() || b.IsNull()) return CVbValue::Null();
    ERank ra, rb;
    const LONGLONG na = RoundedOperand(a, ra);
    const LONGLONG nb = RoundedOperand(b, rb);
    if (nb == 0) Throw(VBE_DIVISION_BY_ZERO);
    const ERank r = std::max(ra, rb);
    const LONGLONG n = eOp == EVbOp::IntDiv ? na / nb : na % nb;
    if (r == rLong && (n < std::numeric_limits<LONG>::min() || n > std::numeric_limits<LONG>::max())) Throw(VBE_OVERFLOW);
    return IntegerResult(n, r);
}

bool IsZeroBits(const CVbValue& v)
{
    return v.Type() == VT_BOOL ? !v.GetBool() : IntegerOf(v) == 0;
}

bool IsAllBits(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_BOOL: return v.GetBool();
    case VT_UI1: return v.GetByte() == 0xFF;
    default: return IntegerOf(v) == -1;
    }
}

// An operand of the logical operators: Boolean, Byte, Integer or Long.
CVbValue LogicalOperand(const CVbValue& v)
{
    switch (v.Type()) {
    case VT_BOOL:
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_NULL: return v;
    case VT_EMPTY: return CVbValue::Integer(0);
    case VT_BSTR: {
        const std::u16string_view sv = v.GetString().view();
        if (CompareNoCase16(sv, u"true") == 0) return CVbValue::Bool(true);
        if (CompareNoCase16(sv, u"false") == 0) return CVbValue::Bool(false);
        return CVbValue::Long(VbToLong(v));
    }
    default: return CVbValue::Long(VbToLong(v));
    }
}

CVbValue Logical(EVbOp eOp, const CVbValue& aIn, const CVbValue& bIn)
{
    const CVbValue a = LogicalOperand(aIn);
    const CVbValue b = LogicalOperand(bIn);
    if (a.IsNull() || b.IsNull()) {
        const CVbValue& other = a.IsNull() ? b : a;
        if (other.IsNull()) return CVbValue::Null();
        switch (eOp) {
        case EVbOp::And: return IsZeroBits(other) ? other : CVbValue::Null();
        case EVbOp::Or: return IsAllBits(other) ? other : CVbValue::Null();
        case EVbOp::Imp:
            if (a.IsNull()) return IsAllBits(b) ? b : CVbValue::Null();
            if (!IsZeroBits(a)) return CVbValue::Null();
            return a.Type() == VT_BOOL ? CVbValue::Bool(true) : IntegerResult(-1, a.Type() == VT_I4 ? rLong : rInteger);
        default: return CVbValue::Null();
        }
    }
    if (a.Type() == VT_BOOL && b.Type() == VT_BOOL) {
        const bool x = a.GetBool(), y = b.GetBool();
        switch (eOp) {
        case EVbOp::And: return CVbValue::Bool(x && y);
        case EVbOp::Or: return CVbValue::Bool(x || y);
        case EVbOp::Xor: return CVbValue::Bool(x != y);
        case EVbOp::Eqv: return CVbValue::Bool(x == y);
        default: return CVbValue::Bool(!x || y);
        }
    }
    const LONG x = static_cast<LONG>(IntegerOf(a)), y = static_cast<LONG>(IntegerOf(b));
    LONG n;
    switch (eOp) {
    case EVbOp::And: n = x & y; break;
    case EVbOp::Or: n = x | y; break;
    case EVbOp::Xor: n = x ^ y; break;
    case EVbOp::Eqv: n = ~(x ^ y); break;
    default: n = ~x | y; break;
    }
    if (a.Type() == VT_UI1 && b.Type() == VT_UI1) return CVbValue::Byte(static_cast<BYTE>(n));
    if (a.Type() != VT_I4 && b.Type() != VT_I4) return CVbValue::Integer(static_cast<SHORT>(n));
    return CVbValue::Long(n);
}

int CompareNumbers(const CVbValue& a, const CVbValue& b)
{
    if (a.Type() == VT_CY && b.Type() == VT_CY) {
        const LONGLONG x = a.GetCurrency(), y = b.GetCurrency();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = VbToDouble(a), y = VbToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

bool IsComparableNumber(const CVbValue& v)
{
    return v.IsNumericType() || v.Type() == VT_DATE;
}

}  // namespace

int VbCompareStrings(std::u16string_view a, std::u16string_view b, bool bText)
{
    if (bText) return CompareNoCase16(a, b);
    const int n = a.compare(b);
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

int VbCompare(const CVbValue& a, const CVbValue& b, bool bHardA, bool bHardB, bool bText, bool& bNull)
{
    bNull = false;
    if (a.IsNull() || b.IsNull()) {
        bNull = true;
        return 0;
    }
    const bool bOkA = a.IsEmpty() || a.IsString() || IsComparableNumber(a);
    const bool bOkB = b.IsEmpty() || b.IsString() || IsComparableNumber(b);
    if (!bOkA || !bOkB) Throw(VBE_TYPE_MISMATCH);
    if (a.IsEmpty() && b.IsEmpty()) return 0;
    if (a.IsString() && b.IsString()) return VbCompareStrings(a.GetString().view(), b.GetString().view(), bText);
    // Empty compares as "" with a string and as 0 with a number.
    if (a.IsEmpty())
        return b.IsString() ? VbCompareStrings(u"", b.GetString().view(), bText) : CompareNumbers(CVbValue::Integer(0), b);
    if (b.IsEmpty())
        return a.IsString() ? VbCompareStrings(a.GetString().view(), u"", bText) : CompareNumbers(a, CVbValue::Integer(0));
    if (!a.IsString() && !b.IsString()) return CompareNumbers(a, b);
    // A string and a number.
    const CVbValue& str = a.IsString() ? a : b;
    const CVbValue& num = a.IsString() ? b : a;
    const bool bHardStr = a.IsString() ? bHardA : bHardB;
    const bool bHardNum = a.IsString() ? bHardB : bHardA;
    int n;
    if (bHardNum) {
        // The other side takes the literal's type.
        CVbValue converted;
        if (num.Type() == VT_DATE) converted = CVbValue::Date(VbToDate(str));
        else if (num.Type() == VT_BOOL) converted = CVbValue::Bool(VbToBool(str));
        else converted = CVbValue::Double(VbToDouble(str));
        n = CompareNumbers(converted, num);
    } else if (bHardStr) {
        n = VbCompareStrings(str.GetString().view(), VbToString(num).view(), bText);
    } else {
        n = 1;  // a number is less than a string
    }
    return a.IsString() ? n : -n;
}

CVbValue VbBinaryOp(EVbOp eOp, const CVbValue& a, const CVbValue& b, bool bHardA, bool bHardB)
{
    switch (eOp) {
    case EVbOp::Add:
    case EVbOp::Sub:
    case EVbOp::Mul: return Arithmetic(eOp, a, b);
    case EVbOp::Div: {
        if (a.IsNull() || b.IsNull()) return CVbValue::Null();
        const double x = VbToDouble(a), y = VbToDouble(b);
        if (y == 0) Throw(x == 0 ? VBE_OVERFLOW : VBE_DIVISION_BY_ZERO);
        return DoubleResult(x / y);
    }
    case EVbOp::IntDiv:
    case EVbOp::Mod: return IntegerDivision(eOp, a, b);
    case EVbOp::Pow: {
        if (a.IsNull() || b.IsNull()) return CVbValue::Null();
        const double x = VbToDouble(a), y = VbToDouble(b);
        if (x < 0 && y != std::floor(y)) Throw(VBE_INVALID_CALL);
        return DoubleResult(std::pow(x, y));
    }
    case EVbOp::Concat: {
        if (a.IsNull() && b.IsNull()) return CVbValue::Null();
        const bool bStrA = a.IsString(), bStrB = b.IsString();
        if (bStrA && bStrB) {
            VbReserve(static_cast<LONGLONG>(a.GetString().GetLength() + b.GetString().GetLength()) * 2);
            return CVbValue::String(a.GetString() + b.GetString());
        }
        const CString x = a.IsNull() ? CString() : bStrA ? a.GetString() : VbToString(a);
        const CString y = b.IsNull() ? CString() : bStrB ? b.GetString() : VbToString(b);
        VbReserve(static_cast<LONGLONG>(x.GetLength() + y.GetLength()) * 2);
        return CVbValue::String(x + y);
    }
    case EVbOp::Eq:
    case EVbOp::Ne:
    case EVbOp::Lt:
    case EVbOp::Gt:
    case EVbOp::Le:
    case EVbOp::Ge: {
        bool bNull;
        const int n = VbCompare(a, b, bHardA, bHardB, false, bNull);
        if (bNull) return CVbValue::Null();
        switch (eOp) {
        case EVbOp::Eq: return CVbValue::Bool(n == 0);
        case EVbOp::Ne: return CVbValue::Bool(n != 0);
        case EVbOp::Lt: return CVbValue::Bool(n < 0);
        case EVbOp::Gt: return CVbValue::Bool(n > 0);
        case EVbOp::Le: return CVbValue::Bool(n <= 0);
        default: return CVbValue::Bool(n >= 0);
        }
    }
    case EVbOp::Is:
        if (!a.IsObject() || !b.IsObject()) Throw(VBE_OBJECT_REQUIRED);
        return CVbValue::Bool(a.GetObject() == b.GetObject());
    case EVbOp::And:
    case EVbOp::Or:
    case EVbOp::Xor:
    case EVbOp::Eqv:
    case EVbOp::Imp: return Logical(eOp, a, b);
    default: Throw(VBE_SYNTAX);
    }
}

CVbValue VbUnaryOp(EVbOp eOp, const CVbValue& a)
{
    if (a.IsNull()) return a;
    if (eOp == EVbOp::Plus) {
        if (!a.IsEmpty() && !a.IsString()) RankOf(a);
        return a;
    }
    if (eOp == EVbOp::Not) {
        const CVbValue v = LogicalOperand(a);
        switch (v.Type()) {
        case VT_BOOL: return CVbValue::Bool(!v.GetBool());
        case VT_UI1: return CVbValue::Byte(static_cast<BYTE>(~v.GetByte()));
        case VT_I2: return CVbValue::Integer(static_cast<SHORT>(~v.GetInteger()));
        default: return CVbValue::Long(~v.GetLong());
        }
    }
    switch (a.Type()) {
    case VT_EMPTY: return CVbValue::Integer(0);
    case VT_BOOL: return CVbValue::Integer(a.GetBool() ? 1 : 0);
    case VT_UI1: return CVbValue::Integer(static_cast<SHORT>(-a.GetByte()));
    case VT_I2: return IntegerResult(-static_cast<LONGLONG>(a.GetInteger()), rInteger);
    case VT_I4: return IntegerResult(-static_cast<LONGLONG>(a.GetLong()), rLong);
    case VT_R4: return CVbValue::Single(-a.GetSingle());
    case VT_R8: return CVbValue::Double(-a.GetDouble());
    case VT_CY:
        if (a.GetCurrency() == std::numeric_limits<LONGLONG>::min()) Throw(VBE_OVERFLOW);
        return CVbValue::Currency(-a.GetCurrency());
    case VT_DATE: return DateResult(-a.GetDate());
    case VT_BSTR: return CVbValue::Double(-VbToDouble(a));
    default: Throw(VBE_TYPE_MISMATCH);
    }
}
