/*
 * Implements the script language's built-in functions and named constants, and finds them by name.
 * Each built-in has the same signature, taking the interpreter and its arguments, and sits in one
 * table with its name and argument limits. A caller turns a lower-case name into a table position
 * with VbFindBuiltin, then gets the entry with VbGetBuiltin. The handlers convert arguments
 * through the shared conversion routines and report failure by throwing a VbRuntimeError. The
 * table is built once on first use and never changes afterwards; random numbers, the clock, the
 * error object and the host are reached through the interpreter.
 */
#include "vbscript/vbbuiltins.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/textcase.h"
#include "vbscript/vbconvert.h"
#include "vbscript/vbinterp.h"
#include "vbscript/vboperators.h"

namespace {

// Being noreturn lets a handler end in a call to this without a return statement, as
// FnCreateObject does.
[[noreturn]] void Throw(LONG nNumber, const CString& strName = CString())
{
    throw VbRuntimeError(nNumber, strName);
}

CString Text(const CVbValue& v)
{
    return VbToString(v);
}

LONG Long(const CVbValue& v)
{
    return VbToLong(v);
}

// A compare argument: 0 binary, 1 text.
bool TextCompare(const SVbArgs& args, int n)
{
    if (!args.Has(n)) return false;
    const LONG nCompare = Long(args[n]);
    if (nCompare < 0 || nCompare > 1) Throw(VBE_INVALID_CALL);
    return nCompare == 1;
}

CVbValue MakeString(CString str)
{
    return CVbValue::String(std::move(str));
}

// Announces the size of a string about to be built, at two bytes per UTF-16 unit, and must
// therefore run before the string is allocated. The returned value carries nothing and both
// callers drop it.
CVbValue ReserveString(LONGLONG nChars)
{
    VbReserve(nChars * 2);
    return CVbValue();
}

// Position (0-based) of sub in str from nStart, or -1.
int Find(const CString& str, const CString& sub, int nStart, bool bText)
{
    if (!bText) {
        const size_t n = str.view().find(sub.view(), static_cast<size_t>(nStart));
        return n == std::u16string_view::npos ? -1 : static_cast<int>(n);
    }
    const int nLength = str.GetLength(), nSub = sub.GetLength();
    // Text mode tries each window of the same length as sub, so the cost grows with both lengths.
    // When sub is longer than what remains, the loop does not run and the result is -1.
    for (int i = nStart; i + nSub <= nLength; ++i) {
        if (CompareNoCase16(str.view().substr(static_cast<size_t>(i), static_cast<size_t>(nSub)), sub.view()) == 0) return i;
    }
    return -1;
}

// ----- strings -----

CVbValue FnLen(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    return CVbValue::Long(Text(args[0]).GetLength());
}

CVbValue FnLeft(CVbInterpreter&, const SVbArgs& args)
{
    // The count is checked before the Null test, so a negative count is an error even when the
    // string is Null. FnRight and FnMid keep the same order.
    const LONG n = Long(args[1]);
    if (n < 0) Throw(VBE_INVALID_CALL);
    if (args[0].IsNull()) return CVbValue::Null();
    return MakeString(Text(args[0]).Left(n));
}

CVbValue FnRight(CVbInterpreter&, const SVbArgs& args)
{
    const LONG n = Long(args[1]);
    if (n < 0) Throw(VBE_INVALID_CALL);
    if (args[0].IsNull()) return CVbValue::Null();
    return MakeString(Text(args[0]).Right(n));
}

// Script positions count from 1 while CString counts from 0, hence the nStart - 1. For "hello"
// with start 2 and length 3 the call is str.Mid(1, 3), which gives "ell".
CVbValue FnMid(CVbInterpreter&, const SVbArgs& args)
{
    const LONG nStart = Long(args[1]);
    if (nStart < 1) Throw(VBE_INVALID_CALL);
    // -1 marks a missing length, meaning the rest of the string. A length given by the script
    // cannot collide with it, since negative ones are rejected below.
    LONG nLength = -1;
    if (args.Has(2)) {
        nLength = Long(args[2]);
        if (nLength < 0) Throw(VBE_INVALID_CALL);
    }
    if (args[0].IsNull()) return CVbValue::Null();
    const CString str = Text(args[0]);
    // A start past the end is not an error; it gives an empty string.
    if (nStart > str.GetLength()) return MakeString(CString());
    return MakeString(nLength < 0 ? str.Mid(nStart - 1) : str.Mid(nStart - 1, nLength));
}

CVbValue FnLCase(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    CString str = Text(args[0]);
    return MakeString(str.MakeLower());
}

CVbValue FnUCase(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    CString str = Text(args[0]);
    return MakeString(str.MakeUpper());
}

// Only blanks are removed here and in the two functions that follow; tabs and line breaks stay.
CVbValue FnLTrim(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    CString str = Text(args[0]);
    return MakeString(str.TrimLeft(u' '));
}

CVbValue FnRTrim(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    CString str = Text(args[0]);
    return MakeString(str.TrimRight(u' '));
}

CVbValue FnTrim(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    CString str = Text(args[0]);
    return MakeString(str.Trim(u' '));
}

CVbValue FnSpace(CVbInterpreter&, const SVbArgs& args)
{
    const LONG n = Long(args[0]);
    if (n < 0) Throw(VBE_INVALID_CALL);
    // The size is announced before the constructor on the next line allocates the text, so a
    // refusal there comes before any memory is taken.
    ReserveString(n);
    return MakeString(CString(u' ', n));
}

CVbValue FnString(CVbInterpreter&, const SVbArgs& args)
{
    const LONG n = Long(args[0]);
    if (n < 0) Throw(VBE_INVALID_CALL);
    if (args[1].IsNull()) return CVbValue::Null();
    char16_t ch;
    // A string argument supplies its first character, even if it looks like a number: "65" repeats
    // "6", whereas the number 65 repeats "A". An empty string has no character to repeat and is an
    // error.
    if (args[1].IsString()) {
        if (args[1].GetString().IsEmpty()) Throw(VBE_INVALID_CALL);
        ch = args[1].GetString()[0];
    } else {
        // Only the low 16 bits of the code are kept, so larger or negative numbers wrap to a
        // UTF-16 unit instead of failing.
        ch = static_cast<char16_t>(Long(args[1]) & 0xFFFF);
    }
    ReserveString(n);
    return MakeString(CString(ch, n));
}

// The optional start comes first in the argument list, so the number of arguments decides what the
// first one means. With three or more it is the start and the strings move up by one; a compare
// mode can therefore be given only together with a start.
CVbValue FnInStr(CVbInterpreter&, const SVbArgs& args)
{
    int nFirst = 0;
    LONG nStart = 1;
    if (args.Count() >= 3) {
        nStart = Long(args[0]);
        if (nStart < 1) Throw(VBE_INVALID_CALL);
        nFirst = 1;
    }
    // This is index 2 without a start and 3 with one. In the first case there are just two
    // arguments, so the mode is binary.
    const bool bText = TextCompare(args, nFirst + 2);
    if (args[nFirst].IsNull() || args[nFirst + 1].IsNull()) return CVbValue::Null();
    const CString str = Text(args[nFirst]);
    const CString sub = Text(args[nFirst + 1]);
    // The order of these tests decides the edge cases: an empty string gives 0 even when sub is
    // empty too, and an empty sub gives back the start position before that position is compared
    // with the length.
    if (str.IsEmpty()) return CVbValue::Long(0);
    if (sub.IsEmpty()) return CVbValue::Long(nStart);
    if (nStart > str.GetLength()) return CVbValue::Long(0);
    // Find returns -1 when there is no match, so adding 1 gives both the 1-based position and the
    // 0 that means not found.
    return CVbValue::Long(Find(str, sub, nStart - 1, bText) + 1);
}

// The start is the last position a match may reach, not where it may begin. Searching "abcabc" for
// "abc" from 5 first tries offset 2 (5 - 3) and moves down to offset 0, so the result is 1; the
// second "abc" would end at 6.
CVbValue FnInStrRev(CVbInterpreter&, const SVbArgs& args)
{
    LONG nStart = -1;
    if (args.Has(2)) {
        nStart = Long(args[2]);
        if (nStart == 0 || nStart < -1) Throw(VBE_INVALID_CALL);
    }
    const bool bText = TextCompare(args, 3);
    if (args[0].IsNull() || args[1].IsNull()) return CVbValue::Null();
    const CString str = Text(args[0]);
    const CString sub = Text(args[1]);
    // -1, given or by default, means the end of the string. It has to be replaced before the range
    // test and the loop use nStart.
    if (nStart == -1) nStart = str.GetLength();
    if (nStart > str.GetLength()) return CVbValue::Long(0);
    if (sub.IsEmpty()) return CVbValue::Long(nStart);
    for (int i = nStart - sub.GetLength(); i >= 0; --i) {
        // Cutting the string right after the candidate window leaves Find only one place to match,
        // offset i, so each pass tests a single position.
        if (Find(str.Left(i + sub.GetLength()), sub, i, bText) == i) return CVbValue::Long(i + 1);
    }
    return CVbValue::Long(0);
}

// Null in any of the three strings is an error here, unlike in the functions above that answer
// Null with Null.
CVbValue FnReplace(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull() || args[1].IsNull() || args[2].IsNull()) Throw(VBE_INVALID_USE_OF_NULL);
    const CString str = Text(args[0]);
    const CString find = Text(args[1]);
    const CString with = Text(args[2]);
    const LONG nStart = args.Has(3) ? Long(args[3]) : 1;
    const LONG nCount = args.Has(4) ? Long(args[4]) : -1;
    if (nStart < 1 || nCount < -1) Throw(VBE_INVALID_CALL);
    const bool bText = TextCompare(args, 5);
    // The result starts at nStart, as the language defines it.
    const CString source = str.Mid(std::min<LONG>(nStart - 1, str.GetLength()));
    // The empty test is also what lets the loop end: an empty find string would match at nPos each
    // time without moving it forward.
    if (find.IsEmpty() || nCount == 0) return MakeString(source);
    CString result;
    int nPos = 0;
    LONG nDone = 0;
    for (;;) {
        // A count of -1 means no limit. The search runs over source and not over result, so
        // inserted text is never searched again, and matches do not overlap: "aaa" with "aa"
        // replaced by "b" becomes "ba".
        const int nFound = nCount >= 0 && nDone >= nCount ? -1 : Find(source, find, nPos, bText);
        if (nFound < 0) break;
        // The new size is announced before each growth, because a short source with a long
        // replacement can expand to many times its length.
        VbReserve(static_cast<LONGLONG>(result.GetLength() + (nFound - nPos) + with.GetLength()) * 2);
        result.Append(source.GetString() + nPos, nFound - nPos);
        result += with;
        nPos = nFound + find.GetLength();
        ++nDone;
    }
    // Whatever follows the last match, or the whole source if there was none, is copied unchanged.
    VbReserve(static_cast<LONGLONG>(result.GetLength() + source.GetLength() - nPos) * 2);
    result.Append(source.GetString() + nPos, source.GetLength() - nPos);
    return MakeString(std::move(result));
}

CVbValue FnStrComp(CVbInterpreter&, const SVbArgs& args)
{
    const bool bText = TextCompare(args, 2);
    if (args[0].IsNull() || args[1].IsNull()) return CVbValue::Null();
    return CVbValue::Integer(static_cast<SHORT>(VbCompareStrings(Text(args[0]).view(), Text(args[1]).view(), bText)));
}

CVbValue FnStrReverse(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) Throw(VBE_INVALID_USE_OF_NULL);
    CString str = Text(args[0]);
    return MakeString(str.MakeReverse());
}

// Arrays are described by their upper bound, so three parts give bound 2 and an empty list gives
// bound -1, an array without elements.
CVbValue MakeStringArray(const std::vector<CString>& parts)
{
    VbReserve(static_cast<LONGLONG>(parts.size() * sizeof(CVbValue)));
    auto pArray = CVbArray::Make({static_cast<LONG>(parts.size()) - 1}, false);
    for (size_t i = 0; i < parts.size(); ++i) pArray->At(i) = CVbValue::String(parts[i]);
    return CVbValue::Array(std::move(pArray));
}

// Cuts the string at each delimiter from left to right. Two delimiters in a row give an empty part
// between them, and one at the end gives an empty last part.
CVbValue FnSplit(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) Throw(VBE_INVALID_USE_OF_NULL);
    const CString str = Text(args[0]);
    const CString delimiter = args.Has(1) ? Text(args[1]) : CString(u" ");
    const LONG nCount = args.Has(2) ? Long(args[2]) : -1;
    if (nCount < -1) Throw(VBE_INVALID_CALL);
    const bool bText = TextCompare(args, 3);
    std::vector<CString> parts;
    // An empty string or a count of 0 gives an array without elements, not an array holding one
    // empty string.
    if (str.IsEmpty() || nCount == 0) return MakeStringArray(parts);
    // Without this test an empty delimiter would be found at nPos each time and the loop would
    // never end.
    if (delimiter.IsEmpty()) return MakeStringArray({str});
    int nPos = 0;
    for (;;) {
        // The last part allowed by the count takes the rest uncut. Splitting "a,b,c" at "," with
        // count 2 stores "a", then parts.size() equals 1, so "b,c" is stored whole.
        const bool bLast = nCount > 0 && static_cast<LONG>(parts.size()) == nCount - 1;
        const int nFound = bLast ? -1 : Find(str, delimiter, nPos, bText);
        if (nFound < 0) {
            parts.push_back(str.Mid(nPos));
            break;
        }
        parts.push_back(str.Mid(nPos, nFound - nPos));
        nPos = nFound + delimiter.GetLength();
    }
    return MakeStringArray(parts);
}

// Checks the array argument for FnJoin and FnFilter. The reference points into the argument's own
// array, so it must not be kept after the call.
const CVbArray& OneDimArray(const CVbValue& v)
{
    if (!v.IsArray()) Throw(VBE_TYPE_MISMATCH);
    if (v.GetArray()->GetDims() > 1) Throw(VBE_SUBSCRIPT);
    return *v.GetArray();
}

CVbValue FnJoin(CVbInterpreter&, const SVbArgs& args)
{
    const CVbArray& array = OneDimArray(args[0]);
    const CString delimiter = args.Has(1) ? Text(args[1]) : CString(u" ");
    CString result;
    for (size_t i = 0; i < array.GetCount(); ++i) {
        // A Null element contributes an empty text, but its delimiters are still written, so the
        // number of fields stays the same.
        const CString part = array.At(i).IsNull() ? CString() : Text(array.At(i));
        VbReserve(static_cast<LONGLONG>(result.GetLength() + part.GetLength() + delimiter.GetLength()) * 2);
        if (i > 0) result += delimiter;
        result += part;
    }
    return MakeString(std::move(result));
}

// Keeps the items that contain the value, or with a false third argument those that do not. An
// empty value is found in each item, so including returns them all and excluding returns none.
CVbValue FnFilter(CVbInterpreter&, const SVbArgs& args)
{
    const CVbArray& array = OneDimArray(args[0]);
    if (args[1].IsNull()) Throw(VBE_INVALID_USE_OF_NULL);
    const CString value = Text(args[1]);
    const bool bInclude = args.Has(2) ? VbToBool(args[2]) : true;
    const bool bText = TextCompare(args, 3);
    std::vector<CString> parts;
    for (size_t i = 0; i < array.GetCount(); ++i) {
        const CString item = Text(array.At(i));
        if ((Find(item, value, 0, bText) >= 0) == bInclude) parts.push_back(item);
    }
    return MakeStringArray(parts);
}

CVbValue FnAsc(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) Throw(VBE_INVALID_USE_OF_NULL);
    const CString str = Text(args[0]);
    if (str.IsEmpty()) Throw(VBE_INVALID_CALL);
    const char16_t ch = str[0];
    if (ch < 0x80) return CVbValue::Integer(static_cast<SHORT>(ch));
    // Characters from 0x80 up take their code from the ANSI conversion, using its first byte. The
    // cast to BYTE keeps that code in 128 to 255, where a signed char would turn it negative.
    const CStringA ansi = CString(ch).ToAnsi();
    return CVbValue::Integer(static_cast<SHORT>(ansi.IsEmpty() ? u'?' : static_cast<BYTE>(ansi.GetAt(0))));
}

CVbValue FnAscW(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) Throw(VBE_INVALID_USE_OF_NULL);
    const CString str = Text(args[0]);
    if (str.IsEmpty()) Throw(VBE_INVALID_CALL);
    // The cast makes units above 0x7FFF negative, since the result is a 16-bit Integer: U+FFFD
    // gives -3. FnChrW accepts such negative codes, so the pair converts back and forth.
    return CVbValue::Integer(static_cast<SHORT>(str[0]));
}

CVbValue FnChr(CVbInterpreter&, const SVbArgs& args)
{
    const LONG n = Long(args[0]);
    if (n < 0 || n > 255) Throw(VBE_INVALID_CALL);
    if (n < 0x80) return MakeString(CString(static_cast<char16_t>(n)));
    const char ch = static_cast<char>(n);
    // Codes 128 to 255 are read as one ANSI byte, so the resulting character depends on that code
    // page and need not have the same Unicode number.
    return MakeString(CString::FromAnsi(std::string_view(&ch, 1)));
}

CVbValue FnChrW(CVbInterpreter&, const SVbArgs& args)
{
    const LONG n = Long(args[0]);
    if (n < -32768 || n > 65535) Throw(VBE_INVALID_CALL);
    // The accepted range covers both signed and unsigned 16-bit codes, and the mask maps them
    // together: -3 and 65533 give the same character.
    return MakeString(CString(static_cast<char16_t>(n & 0xFFFF)));
}

CVbValue FnHexOct(const SVbArgs& args, int nBase)
{
    if (args[0].IsNull()) return CVbValue::Null();
    // The width of the argument's type decides how a negative number looks: -1 as an Integer gives
    // FFFF, as a Long FFFFFFFF. Types not listed here, such as Double and String, use the 32-bit
    // form.
    const bool bShort = args[0].Type() == VT_I2 || args[0].Type() == VT_UI1 || args[0].Type() == VT_BOOL ||
                        args[0].IsEmpty();
    const LONG n = Long(args[0]);
    const ULONG nBits = bShort ? static_cast<ULONG>(static_cast<USHORT>(n)) : static_cast<ULONG>(n);
    CString str;
    str.Format(nBase == 16 ? u"%X" : u"%o", static_cast<unsigned>(nBits));
    return MakeString(std::move(str));
}

CVbValue FnHex(CVbInterpreter&, const SVbArgs& args)
{
    return FnHexOct(args, 16);
}

CVbValue FnOct(CVbInterpreter&, const SVbArgs& args)
{
    return FnHexOct(args, 8);
}

// FormatNumber and its kin, in the English (United States) forms: "1,234.50", "(1.00)".
CString FormatFixed(double d, const SVbArgs& args, int nFirst, int nDefaultDigits)
{
    auto Option = [&](int n, LONG nDefault) { return args.Has(n) ? Long(args[n]) : nDefault; };
    LONG nDigits = Option(nFirst, -1);
    if (nDigits == -1) nDigits = nDefaultDigits;
    if (nDigits < -1 || nDigits > 255) Throw(VBE_INVALID_CALL);
    const LONG nLead = Option(nFirst + 1, -2), nParens = Option(nFirst + 2, -2), nGroup = Option(nFirst + 3, -2);
    // -2 stands for the default, so it has to count as true for the leading zero and grouping but
    // as false for parentheses, which need an explicit -1.
    const bool bLead = nLead != 0, bParens = nParens == -1, bGroup = nGroup != 0;
    const double dScale = std::pow(10.0, nDigits);
    // Rounding is done here, before printing, so halves go to the even digit: 2.5 with no digits
    // becomes 2.
    const double dRounded = VbRoundHalfEven(std::fabs(d) * dScale) / dScale;
    char buf[400];
    std::snprintf(buf, sizeof(buf), "%.*f", static_cast<int>(nDigits), dRounded);
    std::string text(buf);
    const size_t nPoint = text.find('.');
    std::string integer = text.substr(0, nPoint);
    const std::string fraction = nPoint == std::string::npos ? std::string() : text.substr(nPoint);
    // The zero is dropped only when decimals follow, so 0.5 can become ".50" but a plain 0 never
    // turns into an empty text.
    if (integer == "0" && !bLead && !fraction.empty()) integer.clear();
    if (bGroup) {
        // Commas are inserted from the right, so the positions still to come are not shifted.
        // "1234567" gets one at 4 and then one at 1, giving "1,234,567".
        for (int i = static_cast<int>(integer.size()) - 3; i > 0; i -= 3) integer.insert(static_cast<size_t>(i), ",");
    }
    // The rounded value is tested as well, so -0.001 with two digits prints as "0.00" without a
    // sign.
    const bool bNegative = d < 0 && dRounded != 0;
    std::string result = integer + fraction;
    if (bNegative) result = bParens ? "(" + result + ")" : "-" + result;
    CString str;
    for (char ch : result) str += static_cast<char16_t>(ch);
    return str;
}

CVbValue FnFormatNumber(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    return MakeString(FormatFixed(VbToDouble(args[0]), args, 1, 2));
}

CVbValue FnFormatPercent(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    // The value is scaled before it is rounded, so the digit count applies to the percentage:
    // 0.256 becomes "25.60%".
    return MakeString(FormatFixed(VbToDouble(args[0]) * 100, args, 1, 2) + u"%");
}

CVbValue FnFormatCurrency(CVbInterpreter&, const SVbArgs& args)
{
    if (args[0].IsNull()) return CVbValue::Null();
    const double d = VbToDouble(args[0]);
    // The absolute value is passed so that FormatFixed adds no sign of its own; the sign must go
    // outside the dollar mark, as in "($1.50)".
    CString str = FormatFixed(std::fabs(d), args, 1, 2);
    str = CString(u"$") + str;
    // Parentheses are the default here: a missing option or -2 selects them and only 0 gives a
    // minus sign, whereas FormatFixed needs -1.
    const bool bParens = !args.Has(3) || Long(args[3]) != 0;
    if (d < 0 && str != u"$0.00") str = bParens ? CString(u"(") + str + u")" : CString(u"-") + str;
    return MakeString(std::move(str));
}

// ----- conversion and numbers -----

CVbValue FnCBool(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Bool(VbToBool(args[0]));
}

CVbValue FnCByte(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Byte(VbToByte(args[0]));
}

CVbValue FnCCur(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Currency(VbToCurrency(args[0]));
}

CVbValue FnCDate(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Date(VbToDate(args[0]));
}

CVbValue FnCDbl(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Double(VbToDouble(args[0]));
}

CVbValue FnCInt(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Integer(VbToInteger(args[0]));
}

CVbValue FnCLng(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Long(VbToLong(args[0]));
}

CVbValue FnCSng(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Single(VbToSingle(args[0]));
}

CVbValue FnCStr(CVbInterpreter&, const SVbArgs& args)
{
    return MakeString(VbToString(args[0]));
}

// Int and Fix keep the subtype of their argument.
CVbValue RoundToward(const CVbValue& v, double (*pfn)(double))
{
    switch (v.Type()) {
    case VT_NULL: return v;
    case VT_EMPTY: return CVbValue::Integer(0);
    case VT_BOOL: return CVbValue::Integer(v.GetBool() ? -1 : 0);
    case VT_UI1:
    case VT_I2:
    case VT_I4: return v;
    case VT_R4: return CVbValue::Single(static_cast<float>(pfn(v.GetSingle())));
    // Currency is stored as ten-thousandths, so it is scaled down, rounded and scaled up again:
    // -1.5 is held as -15000, and Int gives -2, held as -20000.
    case VT_CY: return CVbValue::Currency(static_cast<LONGLONG>(pfn(static_cast<double>(v.GetCurrency()) / 10000.0)) * 10000);
    case VT_DATE: return CVbValue::Date(pfn(v.GetDate()));
    default: return CVbValue::Double(pfn(VbToDouble(v)));
    }
}

CVbValue FnInt(CVbInterpreter&, const SVbArgs& args)
{
    return RoundToward(args[0], [](double d) { return std::floor(d); });
}

CVbValue FnFix(CVbInterpreter&, const SVbArgs& args)
{
    return RoundToward(args[0], [](double d) { return std::trunc(d); });
}

CVbValue FnAbs(CVbInterpreter&, const SVbArgs& args)
{
    const CVbValue& v = args[0];
    switch (v.Type()) {
    case VT_NULL: return v;
    case VT_EMPTY: return CVbValue::Integer(0);
    case VT_BOOL: return CVbValue::Integer(v.GetBool() ? 1 : 0);
    case VT_UI1: return v;
    // Negation goes through the language's own operator because -32768 has no positive counterpart
    // in 16 bits; the lowest Long and Currency values have the same problem. The overflow rule of
    // that operator thus applies here too.
    case VT_I2: return v.GetInteger() < 0 ? VbUnaryOp(EVbOp::Neg, v) : v;
    case VT_I4: return v.GetLong() < 0 ? VbUnaryOp(EVbOp::Neg, v) : v;
    case VT_R4: return CVbValue::Single(std::fabs(v.GetSingle()));
    case VT_CY: return v.GetCurrency() < 0 ? VbUnaryOp(EVbOp::Neg, v) : v;
    case VT_DATE: return CVbValue::Date(std::fabs(v.GetDate()));
    default: return CVbValue::Double(std::fabs(VbToDouble(v)));
    }
}

CVbValue FnSgn(CVbInterpreter&, const SVbArgs& args)
{
    const double d = VbToDouble(args[0]);
    return CVbValue::Integer(static_cast<SHORT>(d < 0 ? -1 : d > 0 ? 1 : 0));
}

// Rounds halves to the even digit and, for numeric types, keeps the type of the argument. The
// digit count is checked first, so a negative one is an error even for Null or a whole number.
CVbValue FnRound(CVbInterpreter&, const SVbArgs& args)
{
    const CVbValue& v = args[0];
    const LONG nDigits = args.Has(1) ? Long(args[1]) : 0;
    if (nDigits < 0) Throw(VBE_INVALID_CALL);
    if (v.IsNull()) return v;
    if (v.Type() == VT_I2 || v.Type() == VT_I4 || v.Type() == VT_UI1) return v;
    if (v.Type() == VT_BOOL || v.IsEmpty()) return CVbValue::Integer(static_cast<SHORT>(VbToLong(v)));
    const double d = VbToDouble(v);
    // With more than 15 places the argument is returned as it is, with its own type. The
    // conversion above still runs first.
    if (nDigits > 15) return v;
    const double dScale = std::pow(10.0, nDigits);
    // Through the shortest decimal text so that 2.675 * 100 is 267.5, as written, and rounds to even.
    char buf[64];
    // Multiplying can land just below a half: 0.575 * 100 is 57.49999999999999, which would round
    // to 57. Fifteen digits print it as 57.5, which rounds to 58 and gives 0.58.
    std::snprintf(buf, sizeof(buf), "%.15g", d * dScale);
    const double dRounded = VbRoundHalfEven(std::strtod(buf, nullptr)) / dScale;
    switch (v.Type()) {
    case VT_R4: return CVbValue::Single(static_cast<float>(dRounded));
    // Rounded once more because the multiplication can leave a tiny binary error, and the cast
    // alone would cut the value down to the next lower unit.
    case VT_CY: return CVbValue::Currency(static_cast<LONGLONG>(VbRoundHalfEven(dRounded * 10000.0)));
    case VT_DATE: return CVbValue::Date(dRounded);
    default: return CVbValue::Double(dRounded);
    }
}

// The shared exit of the mathematical functions below. An infinite or undefined result becomes an
// overflow error, so Exp(1000) raises it and no infinity reaches the script.
CVbValue MathResult(double d)
{
    if (!std::isfinite(d)) Throw(VBE_OVERFLOW);
    return CVbValue::Double(d);
}

CVbValue FnSqr(CVbInterpreter&, const SVbArgs& args)
{
    const double d = VbToDouble(args[0]);
    if (d < 0) Throw(VBE_INVALID_CALL);
    return MathResult(std::sqrt(d));
}

CVbValue FnExp(CVbInterpreter&, const SVbArgs& args)
{
    return MathResult(std::exp(VbToDouble(args[0])));
}

CVbValue FnLog(CVbInterpreter&, const SVbArgs& args)
{
    const double d = VbToDouble(args[0]);
    // Zero is refused along with negatives because its logarithm is minus infinity; FnSqr accepts
    // zero.
    if (d <= 0) Throw(VBE_INVALID_CALL);
    return MathResult(std::log(d));
}

CVbValue FnSin(CVbInterpreter&, const SVbArgs& args)
{
    return MathResult(std::sin(VbToDouble(args[0])));
}

CVbValue FnCos(CVbInterpreter&, const SVbArgs& args)
{
    return MathResult(std::cos(VbToDouble(args[0])));
}

CVbValue FnTan(CVbInterpreter&, const SVbArgs& args)
{
    return MathResult(std::tan(VbToDouble(args[0])));
}

CVbValue FnAtn(CVbInterpreter&, const SVbArgs& args)
{
    return MathResult(std::atan(VbToDouble(args[0])));
}

CVbValue FnRnd(CVbInterpreter& vm, const SVbArgs& args)
{
    // A missing argument counts as 1. Zero is passed on as a separate flag, so the generator can
    // tell it apart from the other values.
    const float f = args.Has(0) ? VbToSingle(args[0]) : 1.0f;
    return CVbValue::Single(vm.NextRandom(f == 0, f));
}

CVbValue FnRandomize(CVbInterpreter& vm, const SVbArgs& args)
{
    if (args.Has(0)) {
        vm.Randomize(VbToDouble(args[0]));
    } else {
        const double dNow = vm.Now();
        // Without an argument the seed is the number of seconds since midnight, taken from the day
        // fraction of the interpreter's clock: at 18:00 the fraction is 0.75 and the seed 64800.
        vm.Randomize((dNow - std::floor(dNow)) * 86400.0);
    }
    return CVbValue();
}

CVbValue FnRGB(CVbInterpreter&, const SVbArgs& args)
{
    // Parts above 255 are clamped, which keeps each one within its own byte; without that, 300 for
    // red would spill into green. Negative parts are an error.
    auto Part = [&](int n) {
        const LONG v = Long(args[n]);
        if (v < 0) Throw(VBE_INVALID_CALL);
        return std::min<LONG>(v, 255);
    };
    // Red is the lowest byte, matching the colour constants in the table: RGB(255, 0, 0) equals
    // vbRed, and RGB(1, 2, 3) is 1 + 512 + 196608 = 197121.
    return CVbValue::Long(Part(0) | (Part(1) << 8) | (Part(2) << 16));
}

// ----- inspection -----

CVbValue FnIsArray(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Bool(args[0].IsArray());
}

CVbValue FnIsDate(CVbInterpreter&, const SVbArgs& args)
{
    double d;
    // Only a date value or a string that parses as one counts. A plain number gives False, and the
    // parsed date itself is thrown away.
    return CVbValue::Bool(args[0].Type() == VT_DATE || (args[0].IsString() && VbParseDate(args[0].GetString().view(), d)));
}

CVbValue FnIsEmpty(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Bool(args[0].IsEmpty());
}

CVbValue FnIsNull(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Bool(args[0].IsNull());
}

CVbValue FnIsNumeric(CVbInterpreter&, const SVbArgs& args)
{
    const CVbValue& v = args[0];
    double d;
    // Empty counts as numeric, and a string does when the whole test of VbParseNumber accepts it.
    // The number it yields is not used.
    return CVbValue::Bool(v.IsNumericType() || v.IsEmpty() || (v.IsString() && VbParseNumber(v.GetString().view(), d)));
}

CVbValue FnIsObject(CVbInterpreter&, const SVbArgs& args)
{
    return CVbValue::Bool(args[0].IsObject());
}

CVbValue FnTypeName(CVbInterpreter&, const SVbArgs& args)
{
    const CVbValue& v = args[0];
    const char16_t* psz;
    switch (v.Type()) {
    case VT_EMPTY: psz = u"Empty"; break;
    case VT_NULL: psz = u"Null"; break;
    case VT_I2: psz = u"Integer"; break;
    case VT_I4: psz = u"Long"; break;
    case VT_R4: psz = u"Single"; break;
    case VT_R8: psz = u"Double"; break;
    case VT_CY: psz = u"Currency"; break;
    case VT_DATE: psz = u"Date"; break;
    case VT_BSTR: psz = u"String"; break;
    case VT_DISPATCH: psz = v.GetObject() ? u"Object" : u"Nothing"; break;
    case VT_ERROR: psz = u"Error"; break;
    case VT_BOOL: psz = u"Boolean"; break;
    case VT_UI1: psz = u"Byte"; break;
    // Types without a case of their own, arrays among them, end here and report the array name.
    default: psz = u"Variant()"; break;
    }
    return MakeString(psz);
}

CVbValue FnVarType(CVbInterpreter&, const SVbArgs& args)
{
    // The type code is returned directly, which works because the constants vbInteger (2), vbLong
    // (3), vbString (8) and the like have the same numbers as the VT_ codes.
    return CVbValue::Integer(static_cast<SHORT>(args[0].Type()));
}

// Dimensions count from 1 in scripts and from 0 in GetUpper. LBound goes through the same checks,
// so a wrong type or dimension fails there too, although its answer is otherwise always 0.
CVbValue Bound(const SVbArgs& args, bool bUpper)
{
    if (!args[0].IsArray()) Throw(VBE_TYPE_MISMATCH);
    const CVbArray& array = *args[0].GetArray();
    const LONG nDim = args.Has(1) ? Long(args[1]) : 1;
    if (nDim < 1 || nDim > array.GetDims()) Throw(VBE_SUBSCRIPT);
    return CVbValue::Long(bUpper ? array.GetUpper(nDim - 1) : 0);
}

CVbValue FnUBound(CVbInterpreter&, const SVbArgs& args)
{
    return Bound(args, true);
}

CVbValue FnLBound(CVbInterpreter&, const SVbArgs& args)
{
    return Bound(args, false);
}

CVbValue FnArray(CVbInterpreter&, const SVbArgs& args)
{
    VbReserve(static_cast<LONGLONG>(args.Count()) * static_cast<LONGLONG>(sizeof(CVbValue)));
    // The bound is one less than the count, so a call without arguments gives bound -1 and an
    // array without elements.
    auto pArray = CVbArray::Make({args.Count() - 1}, false);
    for (int i = 0; i < args.Count(); ++i) pArray->At(static_cast<size_t>(i)) = args[i];
    return CVbValue::Array(std::move(pArray));
}

CVbValue FnErr(CVbInterpreter& vm, const SVbArgs&)
{
    return vm.ErrObject();
}

// Scripts reach nothing outside the host's objects: no other object can be created or fetched.
CVbValue FnCreateObject(CVbInterpreter&, const SVbArgs& args)
{
    Throw(VBE_CANNOT_CREATE_OBJECT, args.Has(0) && args[0].IsString() ? args[0].GetString() : CString());
}

// There is nobody to show a box to on a server. With a site window (a check run from the
// administration dialog) the box counts as answered with its default button; without one a script
// may not wait for an answer.
CVbValue FnMsgBox(CVbInterpreter& vm, const SVbArgs& args)
{
    if (!vm.Host().HasSiteWindow()) Throw(VBE_PERMISSION_DENIED, u"MsgBox");
    // The low four bits hold the button set and the icon bits lie above them. vbYesNo + vbQuestion
    // is 4 + 32 = 36, which masks to 4 and answers 6, vbYes.
    const LONG nButtons = args.Has(1) ? Long(args[1]) & 0xF : 0;
    // Indexed by button set 0 to 5, with the answers in the numbering of vbOK to vbNo. Sets above
    // 5 have no entry and answer 1, vbOK.
    static const SHORT kFirstButton[] = {1, 1, 3, 6, 6, 4};
    return CVbValue::Integer(nButtons < 6 ? kFirstButton[nButtons] : 1);
}

CVbValue FnInputBox(CVbInterpreter& vm, const SVbArgs& args)
{
    if (!vm.Host().HasSiteWindow()) Throw(VBE_PERMISSION_DENIED, u"InputBox");
    // The third argument is the box's default text, which stands in for what a user would have
    // typed; without it the answer is an empty string.
    return MakeString(args.Has(2) ? Text(args[2]) : CString());
}

// ----- constants -----

template <LONG N>
CVbValue LongConst(CVbInterpreter&, const SVbArgs&)
{
    return N >= -32768 && N <= 32767 ? CVbValue::Integer(static_cast<SHORT>(N)) : CVbValue::Long(N);
}

template <char16_t... Chars>
CVbValue TextConst(CVbInterpreter&, const SVbArgs&)
{
    // Each combination of characters gets its own static array; the added 0 ends the text for the
    // CString constructor.
    static const char16_t kText[] = {Chars..., 0};
    return CVbValue::String(CString(kText));
}

// Yields the Integer -1, the same number FnInt gives for a true Boolean.
CVbValue TrueConst(CVbInterpreter&, const SVbArgs&)
{
    return CVbValue::Integer(-1);
}

CVbValue EmptyTextConst(CVbInterpreter&, const SVbArgs&)
{
    return CVbValue::String(CString());
}

// Short names for the flags in the last table column. C marks the named constants, which take no
// arguments; O marks the functions that examine the type of a value or, like Array, store it as it
// is.
constexpr BYTE C = SVbBuiltin::kConstant;
constexpr BYTE O = SVbBuiltin::kObjectArgs;

// Each row holds the name as scripts know it, the fewest and most arguments, the handler and the
// flags. Handlers read their required arguments without testing for them, so the minimum must
// match what the handler uses.
std::vector<SVbBuiltin> BuildTable()
{
    std::vector<SVbBuiltin> table = {
        {u"Len", 1, 1, FnLen, 0},
        {u"Left", 2, 2, FnLeft, 0},
        {u"Right", 2, 2, FnRight, 0},
        {u"Mid", 2, 3, FnMid, 0},
        {u"LCase", 1, 1, FnLCase, 0},
        {u"UCase", 1, 1, FnUCase, 0},
        {u"LTrim", 1, 1, FnLTrim, 0},
        {u"RTrim", 1, 1, FnRTrim, 0},
        {u"Trim", 1, 1, FnTrim, 0},
        {u"Space", 1, 1, FnSpace, 0},
        {u"String", 2, 2, FnString, 0},
        {u"InStr", 2, 4, FnInStr, 0},
        {u"InStrRev", 2, 4, FnInStrRev, 0},
        {u"Replace", 3, 6, FnReplace, 0},
        {u"StrComp", 2, 3, FnStrComp, 0},
        {u"StrReverse", 1, 1, FnStrReverse, 0},
        {u"Split", 1, 4, FnSplit, 0},
        {u"Join", 1, 2, FnJoin, 0},
        {u"Filter", 2, 4, FnFilter, 0},
        {u"Asc", 1, 1, FnAsc, 0},
        {u"AscW", 1, 1, FnAscW, 0},
        {u"Chr", 1, 1, FnChr, 0},
        {u"ChrW", 1, 1, FnChrW, 0},
        {u"Hex", 1, 1, FnHex, 0},
        {u"Oct", 1, 1, FnOct, 0},
        {u"FormatNumber", 1, 5, FnFormatNumber, 0},
        {u"FormatPercent", 1, 5, FnFormatPercent, 0},
        {u"FormatCurrency", 1, 5, FnFormatCurrency, 0},
        {u"CBool", 1, 1, FnCBool, 0},
        {u"CByte", 1, 1, FnCByte, 0},
        {u"CCur", 1, 1, FnCCur, 0},
        {u"CDate", 1, 1, FnCDate, 0},
        {u"CDbl", 1, 1, FnCDbl, 0},
        {u"CInt", 1, 1, FnCInt, 0},
        {u"CLng", 1, 1, FnCLng, 0},
        {u"CSng", 1, 1, FnCSng, 0},
        {u"CStr", 1, 1, FnCStr, 0},
        {u"Int", 1, 1, FnInt, 0},
        {u"Fix", 1, 1, FnFix, 0},
        {u"Abs", 1, 1, FnAbs, 0},
        {u"Sgn", 1, 1, FnSgn, 0},
        {u"Round", 1, 2, FnRound, 0},
        {u"Sqr", 1, 1, FnSqr, 0},
        {u"Exp", 1, 1, FnExp, 0},
        {u"Log", 1, 1, FnLog, 0},
        {u"Sin", 1, 1, FnSin, 0},
        {u"Cos", 1, 1, FnCos, 0},
        {u"Tan", 1, 1, FnTan, 0},
        {u"Atn", 1, 1, FnAtn, 0},
        {u"Rnd", 0, 1, FnRnd, 0},
        {u"Randomize", 0, 1, FnRandomize, 0},
        {u"RGB", 3, 3, FnRGB, 0},
        {u"IsArray", 1, 1, FnIsArray, O},
        {u"IsDate", 1, 1, FnIsDate, 0},
        {u"IsEmpty", 1, 1, FnIsEmpty, O},
        {u"IsNull", 1, 1, FnIsNull, O},
        {u"IsNumeric", 1, 1, FnIsNumeric, 0},
        {u"IsObject", 1, 1, FnIsObject, O},
        {u"TypeName", 1, 1, FnTypeName, O},
        {u"VarType", 1, 1, FnVarType, O},
        {u"UBound", 1, 2, FnUBound, 0},
        {u"LBound", 1, 2, FnLBound, 0},
        {u"Array", 0, VB_ANY_ARGS, FnArray, O},
        {u"Err", 0, 0, FnErr, 0},
        {u"CreateObject", 1, 2, FnCreateObject, 0},
        {u"GetObject", 0, 2, FnCreateObject, 0},
        {u"MsgBox", 1, 5, FnMsgBox, 0},
        {u"InputBox", 1, 7, FnInputBox, 0},

        {u"vbCr", 0, 0, TextConst<u'\r'>, C},
        {u"vbLf", 0, 0, TextConst<u'\n'>, C},
        {u"vbCrLf", 0, 0, TextConst<u'\r', u'\n'>, C},
        {u"vbNewLine", 0, 0, TextConst<u'\r', u'\n'>, C},
        {u"vbTab", 0, 0, TextConst<u'\t'>, C},
        {u"vbFormFeed", 0, 0, TextConst<u'\f'>, C},
        {u"vbVerticalTab", 0, 0, TextConst<u'\v'>, C},
        {u"vbNullChar", 0, 0, TextConst<u'\0'>, C},
        {u"vbNullString", 0, 0, EmptyTextConst, C},
        {u"vbTrue", 0, 0, TrueConst, C},
        {u"vbFalse", 0, 0, LongConst<0>, C},
        {u"vbUseDefault", 0, 0, LongConst<-2>, C},
        {u"vbBinaryCompare", 0, 0, LongConst<0>, C},
        {u"vbTextCompare", 0, 0, LongConst<1>, C},
        {u"vbDatabaseCompare", 0, 0, LongConst<2>, C},
        {u"vbUseSystemDayOfWeek", 0, 0, LongConst<0>, C},
        {u"vbSunday", 0, 0, LongConst<1>, C},
        {u"vbMonday", 0, 0, LongConst<2>, C},
        {u"vbTuesday", 0, 0, LongConst<3>, C},
        {u"vbWednesday", 0, 0, LongConst<4>, C},
        {u"vbThursday", 0, 0, LongConst<5>, C},
        {u"vbFriday", 0, 0, LongConst<6>, C},
        {u"vbSaturday", 0, 0, LongConst<7>, C},
        {u"vbUseSystem", 0, 0, LongConst<0>, C},
        {u"vbFirstJan1", 0, 0, LongConst<1>, C},
        {u"vbFirstFourDays", 0, 0, LongConst<2>, C},
        {u"vbFirstFullWeek", 0, 0, LongConst<3>, C},
        {u"vbGeneralDate", 0, 0, LongConst<0>, C},
        {u"vbLongDate", 0, 0, LongConst<1>, C},
        {u"vbShortDate", 0, 0, LongConst<2>, C},
        {u"vbLongTime", 0, 0, LongConst<3>, C},
        {u"vbShortTime", 0, 0, LongConst<4>, C},
        {u"vbObjectError", 0, 0, LongConst<static_cast<LONG>(0x80040000u)>, C},
        {u"vbOKOnly", 0, 0, LongConst<0>, C},
        {u"vbOKCancel", 0, 0, LongConst<1>, C},
        {u"vbAbortRetryIgnore", 0, 0, LongConst<2>, C},
        {u"vbYesNoCancel", 0, 0, LongConst<3>, C},
        {u"vbYesNo", 0, 0, LongConst<4>, C},
        {u"vbRetryCancel", 0, 0, LongConst<5>, C},
        {u"vbCritical", 0, 0, LongConst<16>, C},
        {u"vbQuestion", 0, 0, LongConst<32>, C},
        {u"vbExclamation", 0, 0, LongConst<48>, C},
        {u"vbInformation", 0, 0, LongConst<64>, C},
        {u"vbDefaultButton1", 0, 0, LongConst<0>, C},
        {u"vbDefaultButton2", 0, 0, LongConst<256>, C},
        {u"vbDefaultButton3", 0, 0, LongConst<512>, C},
        {u"vbDefaultButton4", 0, 0, LongConst<768>, C},
        {u"vbApplicationModal", 0, 0, LongConst<0>, C},
        {u"vbSystemModal", 0, 0, LongConst<4096>, C},
        {u"vbOK", 0, 0, LongConst<1>, C},
        {u"vbCancel", 0, 0, LongConst<2>, C},
        {u"vbAbort", 0, 0, LongConst<3>, C},
        {u"vbRetry", 0, 0, LongConst<4>, C},
        {u"vbIgnore", 0, 0, LongConst<5>, C},
        {u"vbYes", 0, 0, LongConst<6>, C},
        {u"vbNo", 0, 0, LongConst<7>, C},
        {u"vbEmpty", 0, 0, LongConst<0>, C},
        {u"vbNull", 0, 0, LongConst<1>, C},
        {u"vbInteger", 0, 0, LongConst<2>, C},
        {u"vbLong", 0, 0, LongConst<3>, C},
        {u"vbSingle", 0, 0, LongConst<4>, C},
        {u"vbDouble", 0, 0, LongConst<5>, C},
        {u"vbCurrency", 0, 0, LongConst<6>, C},
        {u"vbDate", 0, 0, LongConst<7>, C},
        {u"vbString", 0, 0, LongConst<8>, C},
        {u"vbObject", 0, 0, LongConst<9>, C},
        {u"vbError", 0, 0, LongConst<10>, C},
        {u"vbBoolean", 0, 0, LongConst<11>, C},
        {u"vbVariant", 0, 0, LongConst<12>, C},
        {u"vbDataObject", 0, 0, LongConst<13>, C},
        {u"vbByte", 0, 0, LongConst<17>, C},
        {u"vbArray", 0, 0, LongConst<8192>, C},
        {u"vbBlack", 0, 0, LongConst<0x000000>, C},
        {u"vbRed", 0, 0, LongConst<0x0000FF>, C},
        {u"vbGreen", 0, 0, LongConst<0x00FF00>, C},
        {u"vbYellow", 0, 0, LongConst<0x00FFFF>, C},
        {u"vbBlue", 0, 0, LongConst<0xFF0000>, C},
        {u"vbMagenta", 0, 0, LongConst<0xFF00FF>, C},
        {u"vbCyan", 0, 0, LongConst<0xFFFF00>, C},
        {u"vbWhite", 0, 0, LongConst<0xFFFFFF>, C},
    };
    // The date functions are added to the same list before it is returned, so they are indexed
    // with the rest.
    VbAppendDateBuiltins(table);
    return table;
}

// Pairs the entries with a map from lower-case name to position. The order of the members matters:
// they are initialised as declared, and the index is built by reading entries.
struct STable {
    std::vector<SVbBuiltin> entries = BuildTable();
    std::unordered_map<std::u16string, int> index = [this] {
        std::unordered_map<std::u16string, int> map;
        for (size_t i = 0; i < entries.size(); ++i) {
            std::u16string key(entries[i].pszName);
            for (char16_t& ch : key) ch = ToLower16(ch);
            // If two entries share a name, the later one wins, so a row added by
            // VbAppendDateBuiltins would hide an earlier one of the same name.
            map[key] = static_cast<int>(i);
        }
        return map;
    }();
};

const STable& Table()
{
    // A local static is built on the first call, once even if several threads arrive together. It
    // is const from then on, so lookups need no lock.
    static const STable kTable;
    return kTable;
}

}  // namespace

// The key must already be in lower case, because it is compared as given: "len" is found, "Len" is
// not. The result is a position for VbGetBuiltin, or -1 for an unknown name.
int VbFindBuiltin(const std::u16string& strKey)
{
    const auto it = Table().index.find(strKey);
    return it == Table().index.end() ? -1 : it->second;
}

// n must be a position returned by VbFindBuiltin; the caller has to rule out -1 first, as the
// index is not checked here. The reference stays valid while the program runs, because the table
// is neither changed nor rebuilt.
const SVbBuiltin& VbGetBuiltin(int n)
{
    return Table().entries[static_cast<size_t>(n)];
}
