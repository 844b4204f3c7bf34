// Expressions with their expected subtype and value: the language's operators, coercions and built-in
// functions, evaluated as the host's expression evaluation does.
#include <gtest/gtest.h>

#include "platform/variant.h"
#include "vbtestsite.h"

namespace {

// These helpers fix the subtype of an expected value as well as its number: I2(3) and I4(3) are
// different expectations, because CheckCases compares the subtype on its own.
_variant_t I2(SHORT n)
{
    return _variant_t(n);
}
_variant_t I4(LONG n)
{
    return _variant_t(static_cast<int32_t>(n));
}
_variant_t R8(double d)
{
    return _variant_t(d);
}
_variant_t Str(const char16_t* psz)
{
    return _variant_t(CString(psz));
}
_variant_t Bool(bool b)
{
    return _variant_t(b);
}

struct SCase {
    const char16_t* pszExpression;
    _variant_t expected;
};

// All cases of one call share an engine, so an expression that changed its state would be seen by
// those after it.
void CheckCases(std::initializer_list<SCase> cases)
{
    CTestEngine engine;
    for (const SCase& c : cases) {
        const std::optional<_variant_t> result = engine.Evaluate(c.pszExpression);
        const std::string label = CString(c.pszExpression).ToUtf8();
        // Without a value the checks below would have nothing to read, so this ends the whole call
        // and the remaining cases are skipped. The error text is read only when the assertion
        // fails.
        ASSERT_TRUE(result.has_value()) << label << ": " << engine.m_site.m_error->strDescription.ToUtf8();
        EXPECT_EQ(result->vt, c.expected.vt) << label;
        // Doubles are compared with a tolerance of a few units in the last place, since a computed
        // 2.68 need not match the literal bit for bit. Other subtypes must be equal.
        if (c.expected.vt == VT_R8) EXPECT_DOUBLE_EQ(result->dblVal, c.expected.dblVal) << label;
        else EXPECT_TRUE(*result == c.expected) << label << " gave " << (result->vt == VT_BSTR ? result->GetString().ToUtf8() : std::to_string(result->llVal));
    }
}

TEST(VbExpression, ArithmeticKeepsAndWidensSubtypes)
{
    // Powers group from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64, and bind tighter than the minus
    // sign, so -2 ^ 2 is -4. &HFFFF is read as a 16-bit pattern and gives -1; &H10000 needs a Long
    // and stays positive.
    CheckCases({
        {u"1 + 2", I2(3)},
        {u"32767 + 1", I4(32768)},
        {u"-32768 - 1", I4(-32769)},
        {u"2147483647 + 1", R8(2147483648.0)},
        {u"300 * 300", I4(90000)},
        {u"10 / 4", R8(2.5)},
        {u"10 \\ 4", I2(2)},
        {u"-7 \\ 2", I2(-3)},
        {u"7 Mod 3", I2(1)},
        {u"-7 Mod 3", I2(-1)},
        {u"7.5 Mod 2", I4(0)},  // 7.5 rounds to 8 (half to even)
        {u"2.5 \\ 1", I4(2)},
        {u"2 ^ 3 ^ 2", R8(64)},
        {u"-2 ^ 2", R8(-4)},
        {u"2 ^ -1", R8(0.5)},
        {u"1 + 2 * 3 - 4 / 2", R8(5)},
        {u"True + True", I2(-2)},
        {u"Empty + 5", I2(5)},
        {u"Empty + Empty", I2(0)},
        {u"-Empty", I2(0)},
        {u"&HFF + &H10", I2(271)},
        {u"&HFFFF", I2(-1)},
        {u"&H10000", I4(65536)},
        {u"&O17", I2(15)},
        {u"1.5E3 + .5", R8(1500.5)},
        {u"#1/5/2024# - #1/1/2024#", R8(4)},
    });
}

// "+" adds when one side is a number but joins two strings, while "&" joins in either case. CStr
// prints a Double with up to 15 significant digits, which hides the tail of 0.1 + 0.2, and a
// Single with 7.
TEST(VbExpression, StringsAndNumbersCoerce)
{
    // CInt rounds halves to even, so 2.5 gives 2 and 3.5 gives 4. Int goes down and Fix toward
    // zero: -3 and -2 for -2.5. Hex(-1) is FFFF because the literal is a 16-bit Integer. The 8204
    // of VarType is 8192 for an array plus 12 for Variant elements.
    CheckCases({
        {u"1 + \"2\"", R8(3)},
        {u"\"1\" + \"2\"", Str(u"12")},
        {u"\"a\" & 1 & True", Str(u"a1True")},
        {u"1 & 2", Str(u"12")},
        {u"\"3\" * \"4\"", R8(12)},
        {u"Null & \"x\"", Str(u"x")},
        {u"CStr(1 / 3)", Str(u"0.333333333333333")},
        {u"CStr(0.1 + 0.2)", Str(u"0.3")},
        {u"CStr(1E15)", Str(u"1E+15")},
        {u"CStr(123456789012345)", Str(u"123456789012345")},
        {u"CStr(CSng(0.01) + 0.01)", Str(u"1.99999997764826E-02")},
        {u"CStr(-1.5E-20)", Str(u"-1.5E-20")},
        {u"CStr(CSng(1 / 3))", Str(u"0.3333333")},
        {u"CStr(CCur(\"12.34567\"))", Str(u"12.3457")},
        {u"CStr(True)", Str(u"True")},
        {u"CBool(\"false\")", Bool(false)},
        {u"CBool(\" 2 \")", Bool(true)},
        {u"CInt(2.5)", I2(2)},
        {u"CInt(3.5)", I2(4)},
        {u"CInt(-2.5)", I2(-2)},
        {u"CLng(\"1,234\")", I4(1234)},
        {u"CDbl(\"&H10\")", R8(16)},
        {u"Int(-2.5)", R8(-3)},
        {u"Fix(-2.5)", R8(-2)},
        {u"Abs(-32768)", I4(32768)},
        {u"Round(2.5)", R8(2)},
        {u"Round(3.5)", R8(4)},
        {u"Round(2.675, 2)", R8(2.68)},
        {u"Sgn(-0.1)", I2(-1)},
        {u"Hex(255) & Hex(-1) & Oct(8)", Str(u"FFFFFF10")},
        {u"IsNumeric(\"1e3\") And Not IsNumeric(\"abc\") And IsNumeric(Empty)", Bool(true)},
        {u"TypeName(1) & TypeName(70000) & TypeName(1.5) & TypeName(\"\") & TypeName(Null) & TypeName(Nothing)",
         Str(u"IntegerLongDoubleStringNullNothing")},
        {u"VarType(Array(1, 2))", I2(8204)},
    });
}

// Two strings compare as text, so "10" sorts before "9"; Empty equals both 0 and "", and a
// comparison with Null gives Null rather than False. Comparisons group from the left: 1 < 2 = True
// means (1 < 2) = True, whereas 1 < (2 = True) would be False.
TEST(VbExpression, ComparisonsFollowTheMixedTypeRules)
{
    CheckCases({
        {u"1 = 1.0", Bool(true)},
        {u"\"10\" < \"9\"", Bool(true)},
        {u"10 < \"9\"", Bool(false)},  // two literals: the string becomes a number
        {u"\"abc\" = \"ABC\"", Bool(false)},
        {u"StrComp(\"abc\", \"ABC\", 1)", I2(0)},
        {u"StrComp(\"a\", \"b\")", I2(-1)},
        {u"Empty = 0", Bool(true)},
        {u"Empty = \"\"", Bool(true)},
        {u"IsNull(Null = 1)", Bool(true)},
        {u"True = -1", Bool(true)},
        {u"#1/5/2024# > #1/4/2024#", Bool(true)},
        {u"1 < 2 = True", Bool(true)},
        {u"Nothing Is Nothing", Bool(true)},
    });
}

// Numbers combine bit by bit: 5 And 3 is 101 And 011 = 001. Two Booleans give a Boolean. Null
// stays Null unless the other side settles the answer, as False does for And and True for Or. Not
// binds looser than "=", so Not 1 = 2 is Not (1 = 2).
TEST(VbExpression, LogicalOperatorsAreBooleanOrBitwise)
{
    CheckCases({
        {u"5 And 3", I2(1)},
        {u"5 Or 3", I2(7)},
        {u"5 Xor 3", I2(6)},
        {u"Not 0", I2(-1)},
        {u"Not True", Bool(false)},
        {u"True Xor False", Bool(true)},
        {u"False Imp False", Bool(true)},
        {u"True Eqv False", Bool(false)},
        {u"Null And False", Bool(false)},
        {u"Null Or True", Bool(true)},
        {u"IsNull(Null And True)", Bool(true)},
        {u"Not 1 = 2", Bool(true)},
        {u"1 = 1 And 2 = 2 Or 3 = 4", Bool(true)},
        {u"70000 And 65535", I4(4464)},
    });
}

// Positions count from 1, and from the start of the string even when InStr begins later. Replace
// differs: its result begins at the start position, so from 3 "abcabc" becomes "cabc" and then
// "cac". String repeats just the first character of "ab".
TEST(VbExpression, StringFunctions)
{
    CheckCases({
        {u"Len(12345)", I4(5)},
        {u"Left(\"Hello\", 2) & Right(\"Hello\", 2) & Mid(\"Hello\", 2, 3) & Mid(\"Hello\", 9)", Str(u"Heloell")},
        {u"InStr(\"Hello\", \"l\")", I4(3)},
        {u"InStr(4, \"Hello\", \"l\")", I4(4)},
        {u"InStr(1, \"Hello\", \"L\", 1)", I4(3)},
        {u"InStr(\"Hello\", \"\")", I4(1)},
        {u"InStr(\"\", \"a\")", I4(0)},
        {u"InStrRev(\"Hello\", \"l\")", I4(4)},
        {u"Replace(\"aXbXc\", \"x\", \"-\", 1, -1, 1)", Str(u"a-b-c")},
        {u"Replace(\"abcabc\", \"b\", \"\", 3)", Str(u"cac")},
        {u"Replace(\"aaa\", \"a\", \"b\", 1, 2)", Str(u"bba")},
        {u"Join(Split(\"a,b,,c\", \",\"), \"|\")", Str(u"a|b||c")},
        {u"Join(Split(\"a b c\", \" \", 2), \"|\")", Str(u"a|b c")},
        {u"UBound(Split(\"\"))", I4(-1)},
        {u"UCase(\"mIx\") & LCase(\"MiX\")", Str(u"MIXmix")},
        {u"\"[\" & Trim(\"  a b  \") & \"]\" & LTrim(\" x\") & RTrim(\"y \")", Str(u"[a b]xy")},
        {u"Space(2) & String(3, \"ab\") & String(2, 65)", Str(u"  aaaAA")},
        {u"StrReverse(\"abc\")", Str(u"cba")},
        {u"Asc(\"A\") + AscW(\"\u00e9\")", I2(298)},
        {u"Chr(65) & ChrW(233) & Chr(233)", Str(u"A\u00e9\u00e9")},
        {u"Join(Filter(Array(\"ab\", \"cd\", \"AB\"), \"a\", True, 1), \",\")", Str(u"ab,AB")},
        {u"FormatNumber(1234.5)", Str(u"1,234.50")},
        {u"FormatNumber(-0.456, 1, 0, -1)", Str(u"(.5)")},
        {u"FormatPercent(0.256)", Str(u"25.60%")},
        {u"FormatCurrency(-3)", Str(u"($3.00)")},
        {u"vbCrLf = Chr(13) & Chr(10)", Bool(true)},
    });
}

// Out-of-range parts carry over: February 30, 2024 becomes March 1, and day 0 of month 13 is
// December 31. DateAdd by months instead stops at the month's last day. DateDiff counts boundaries
// crossed, not full units, so December 31 to January 1 is one year.
TEST(VbExpression, DateFunctions)
{
    // The "1613" joins three results: week 1, day 61 of the year (31 + 29 + 1) and quarter 3.
    // December 31, 2024 falls in week 1 under vbFirstFourDays because its Monday-based week has
    // five days in 2025.
    CheckCases({
        {u"CStr(DateSerial(2024, 2, 30))", Str(u"3/1/2024")},
        {u"CStr(DateSerial(2024, 13, 0))", Str(u"12/31/2024")},
        {u"CStr(DateSerial(99, 1, 1))", Str(u"1/1/1999")},
        {u"CStr(TimeSerial(25, 0, 0))", Str(u"12/31/1899 1:00:00 AM")},
        {u"CStr(TimeSerial(13, 2, 3))", Str(u"1:02:03 PM")},
        {u"CStr(#1/5/2024 1:02:03 PM#)", Str(u"1/5/2024 1:02:03 PM")},
        {u"CStr(#12/30/1899#)", Str(u"12:00:00 AM")},
        {u"CStr(CDate(\"2024-01-05 10:30\"))", Str(u"1/5/2024 10:30:00 AM")},
        {u"CStr(CDate(\"January 5, 2024\"))", Str(u"1/5/2024")},
        {u"CStr(DateAdd(\"m\", 1, #1/31/2024#))", Str(u"2/29/2024")},
        {u"CStr(DateAdd(\"yyyy\", -1, #2/29/2024#))", Str(u"2/28/2023")},
        {u"CStr(DateAdd(\"h\", 36, #1/5/2024#))", Str(u"1/6/2024 12:00:00 PM")},
        {u"CStr(DateAdd(\"d\", -1, #1/1/2024 6:00:00 AM#))", Str(u"12/31/2023 6:00:00 AM")},
        {u"DateDiff(\"d\", #1/1/2024#, #3/1/2024#)", I4(60)},
        {u"DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#)", I4(1)},
        {u"DateDiff(\"m\", #1/31/2024#, #2/1/2024#)", I4(1)},
        {u"DateDiff(\"h\", #1/1/2024 11:59:59 PM#, #1/2/2024#)", I4(1)},
        {u"DateDiff(\"ww\", #1/6/2024#, #1/7/2024#)", I4(1)},  // Saturday to Sunday crosses a week
        {u"DateDiff(\"s\", #1/1/2024#, #1/1/2024 0:01:00#)", I4(60)},
        {u"Weekday(#1/5/2024#)", I2(6)},
        {u"Weekday(#1/5/2024#, vbMonday)", I2(5)},
        {u"WeekdayName(1) & MonthName(2, True)", Str(u"SundayFeb")},
        {u"DatePart(\"ww\", #1/5/2024#) & DatePart(\"y\", #3/1/2024#) & DatePart(\"q\", #8/1/2024#)", Str(u"1613")},
        {u"DatePart(\"ww\", #12/31/2024#, vbMonday, vbFirstFourDays)", I2(1)},
        {u"Year(#7/4/2024#) * 10000 + Month(#7/4/2024#) * 100 + Day(#7/4/2024#)", I4(20240704)},
        {u"Hour(#3:04:05 PM#) & Minute(#3:04:05 PM#) & Second(#3:04:05 PM#)", Str(u"1545")},
        {u"CStr(DateValue(#1/5/2024 3:00 PM#)) & \" \" & CStr(TimeValue(#1/5/2024 3:00 PM#))", Str(u"1/5/2024 3:00:00 PM")},
        {u"FormatDateTime(#1/5/2024 3:04:05 PM#, vbLongDate)", Str(u"Friday, January 5, 2024")},
        {u"FormatDateTime(#1/5/2024 3:04:05 PM#, vbShortTime)", Str(u"15:04")},
        {u"IsDate(\"2/29/2024\") And Not IsDate(\"2/30/2024\") And Not IsDate(\"1.5\")", Bool(true)},
        {u"CStr(Now)", Str(u"1/5/2024 12:00:00 PM")},  // the test clock
        {u"CStr(Date) & \"|\" & CStr(Time) & \"|\" & Timer", Str(u"1/5/2024|12:00:00 PM|43200")},
    });
}

struct SErrorCase {
    const char16_t* pszExpression;
    // The low 16 bits hold the script error number: 0x800A000B is error 11, 0x800A01C2 is 450.
    HRESULT hrCode;
    const char16_t* pszDescription;
};

TEST(VbExpression, RuntimeErrorsCarryTheirNumberAndText)
{
    // An unknown name is an error in an evaluated expression, whereas a script without Option
    // Explicit reads it as Empty. Called with arguments, an unknown name gives a type mismatch
    // instead.
    const SErrorCase cases[] = {
        {u"1 / 0", static_cast<HRESULT>(0x800A000B), u"Division by zero"},
        {u"0 / 0", static_cast<HRESULT>(0x800A0006), u"Overflow"},
        {u"5 Mod 0", static_cast<HRESULT>(0x800A000B), u"Division by zero"},
        {u"CInt(40000)", static_cast<HRESULT>(0x800A0006), u"Overflow"},
        {u"\"a\" * 2", static_cast<HRESULT>(0x800A000D), u"Type mismatch"},
        {u"CDate(\"soon\")", static_cast<HRESULT>(0x800A000D), u"Type mismatch"},
        {u"Mid(\"x\", 0)", static_cast<HRESULT>(0x800A0005), u"Invalid procedure call or argument"},
        {u"CStr(Null)", static_cast<HRESULT>(0x800A005E), u"Invalid use of Null"},
        {u"UBound(5)", static_cast<HRESULT>(0x800A000D), u"Type mismatch"},
        {u"Split(\"a\")(1)", static_cast<HRESULT>(0x800A0009), u"Subscript out of range"},
        {u"Left(\"a\")", static_cast<HRESULT>(0x800A01C2), u"Wrong number of arguments or invalid property assignment: 'Left'"},
        {u"[Field name] > 5", static_cast<HRESULT>(0x800A01F4), u"Variable is undefined: 'Field name'"},
        {u"NoSuchFunction(1)", static_cast<HRESULT>(0x800A000D), u"Type mismatch: 'NoSuchFunction'"},
        {u"CreateObject(\"Scripting.FileSystemObject\")", static_cast<HRESULT>(0x800A01AD),
         u"Cannot create object: 'Scripting.FileSystemObject'"},
        {u"MsgBox(\"hi\")", static_cast<HRESULT>(0x800A0046), u"Permission denied: 'MsgBox'"},
        {u"DateSerial(10000, 1, 1)", static_cast<HRESULT>(0x800A0005), u"Invalid procedure call or argument"},
        {u"Err.Foo", static_cast<HRESULT>(0x800A01B6), u"Object doesn't support this property or method: 'Foo'"},
    };
    CTestEngine engine;
    for (const SErrorCase& c : cases) {
        const std::string label = CString(c.pszExpression).ToUtf8();
        EXPECT_FALSE(engine.Evaluate(c.pszExpression).has_value()) << label;
        // An assertion rather than an expectation, because the lines below dereference the
        // recorded error.
        ASSERT_TRUE(engine.m_site.m_error.has_value()) << label;
        EXPECT_EQ(engine.m_site.m_error->hrCode, c.hrCode) << label;
        EXPECT_EQ(engine.m_site.m_error->strDescription, CString(c.pszDescription)) << label;
        EXPECT_EQ(engine.m_site.m_error->strSource, CString(u"VBScript runtime error")) << label;
    }
}

}  // namespace
