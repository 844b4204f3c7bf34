/*
 * Compares formatted text with fixed expectations, with the C library's snprintf, and with the
 * results of formatting into a string that is also an argument. The table tests format into a wide
 * string and convert it to UTF-8, so that expectations can be written as narrow literals. The
 * comparison with snprintf works on narrow strings directly and needs no code page. The last tests
 * cover forwarding of packed arguments and the trace macro, whose behaviour depends on NDEBUG.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/cstring.h"
#include "platform/trace.h"

namespace {

// Each argument reaches Format with its own type, because the pack is passed by reference and not
// through C varargs. That is what lets a row pass string objects, views or an enum directly.
template <class... A>
std::string F(const char16_t* pszFormat, const A&... args)
{
    CString str;
    str.Format(pszFormat, args...);
    return str.ToUtf8();
}

// The formatted text is owned, since it comes from a temporary. The wanted text is only pointed
// to, which suits the string literals the rows use.
struct Row {
    std::string strGot;
    const char* pszWant;
    int nLine;
};

// Uses EXPECT and not ASSERT, so one wrong row doesn't hide the results of the rows after it.
void Check(const std::vector<Row>& rows)
{
    for (const Row& row : rows) EXPECT_EQ(row.strGot, row.pszWant) << "row at line " << row.nLine;
}

// A macro and not a function, because __LINE__ has to expand where the row is written. The wanted
// text comes first, as the format and its arguments take up the variable part.
#define ROW(want, ...) Row{F(__VA_ARGS__), want, __LINE__}

// The 16-bit signed underlying type makes the row for Red show sign extension: -2 has to come out
// as -2, not as 65534.
enum class EColour : int16_t { Red = -2 };

}  // namespace

TEST(FormatTest, ConformanceTable)
{
    // Needs more than 32 bits on purpose: %ld keeps only the low half, 0x23456789, which is
    // 591751049, while %lld and %I64d print all of 4886718345.
    const int64_t nBig = 0x123456789LL;
    const uint64_t nMax64 = std::numeric_limits<uint64_t>::max();
    const WORD wHour = 8;
    CString strWide(u"wide \u00e9\u20ac");
    CStringA strNarrow("narrow");
    std::string stdNarrow("std");
    // The view covers only the first four characters and no terminator follows them, so a
    // formatter that looked for a terminating zero would print "view-ignored".
    std::u16string_view svWide(u"view-ignored", 4);
    // Narrower lengths keep the low bits: 65535 under %hd is -1, and 257 under %hhu is 1.
    // Precision applies before width, so -42 under %6.3d becomes -042 and is then padded to six
    // characters. A negative '*' width means left alignment, and a negative '*' precision counts
    // as none given. %p prints no prefix and takes its digit count from the argument: sixteen for
    // a pointer, eight for a 32-bit integer.
    Check({
        // Integer widths follow the length modifier, not the argument's type.
        ROW("591751049", u"%ld", nBig),
        ROW("4886718345", u"%I64d", nBig),
        ROW("4886718345", u"%lld", nBig),
        ROW("-1", u"%ld", int64_t{-1}),
        ROW("4294967295", u"%u", -1),
        ROW("4294967295", u"%lu", -1),
        ROW("18446744073709551615", u"%llu", -1),
        ROW("18446744073709551615", u"%I64u", nMax64),
        ROW("ffffffff", u"%x", -1),
        ROW("FFFFFF01", u"%X", -255),
        ROW("ffffffffffffffff", u"%llx", int64_t{-1}),
        ROW("ffffffffffffffff", u"%I64x", int64_t{-1}),
        ROW("-1", u"%I32d", int64_t{0x1FFFFFFFF}),
        ROW("1234567890123", u"%Iu", size_t{1234567890123}),
        ROW("1234567890123", u"%zu", size_t{1234567890123}),
        ROW("-1", u"%hd", 65535),
        ROW("7", u"%hu", 65536 + 7),
        ROW("1", u"%hhu", 257),
        ROW("-2", u"%d", EColour::Red),
        ROW("1 0", u"%d %d", true, false),
        ROW("4294967295", u"%u", 4294967295u),
        ROW("17", u"%o", 15),
        // Flags, width, precision and '*'.
        ROW("   42|42   |00042|+42| 42", u"%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42),
        ROW("  -042|-00042", u"%6.3d|%06d", -42, -42),
        ROW("|", u"%.0d|", 0),
        ROW("0xff|0XFF|0|010", u"%#x|%#X|%#x|%#o", 255, 255, 0, 8),
        ROW("   42|42   |3.14", u"%*d|%*d|%.*f", 5, 42, -5, 42, 2, 3.14159),
        ROW("42|3.141590", u"%.*d|%.*f", -1, 42, -3, 3.14159),
        ROW("100%", u"%d%%", 100),
        // Strings: the argument's own type decides how it is read.
        ROW("wide \u00e9\u20ac|wide \u00e9\u20ac", u"%s|%ls", strWide, strWide),
        ROW("literal|view", u"%s|%ws", u"literal", svWide),
        ROW("narrow|narrow|std", u"%S|%hs|%S", strNarrow, "narrow", stdNarrow),
        ROW("\u00e9\u20ac", u"%S", "\xE9\x80"),
        ROW("  abc|abc  |ab|    a|00abc", u"%5s|%-5s|%.2s|%5.1s|%05s", u"abc", u"abc", u"abc", u"abc", u"abc"),
        ROW("(null)|(null)|(nu", u"%s|%S|%.3s", static_cast<const char16_t*>(nullptr),
            static_cast<const char*>(nullptr), nullptr),
        ROW("||", u"%s|%S|%s", std::u16string_view(), std::string_view(), CString()),
        ROW("x|A|y|z|\u20ac", u"%c|%c|%C|%hc|%C", u'x', 0x41, 'y', 'z', '\x80'),
        // Lines the system writes.
        ROW("+01:00|-05:30", u"%+03ld:%02ld|%+03ld:%02ld", 1, 0, -5, 30),
        ROW("00000000014294967295", u"%010lu%010lu", 1u, 4294967295u),
        ROW("2026-12-17 08:05:09.007", u"%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu", WORD{2026}, WORD{12}, WORD{17},
            wHour, WORD{5}, WORD{9}, WORD{7}),
        ROW("05", u"%02hu", WORD{5}),
        ROW("0x0000000000001234|00000000DEADBEEF", u"0x%p|%p", reinterpret_cast<void*>(0x1234), 0xDEADBEEFu),
        ROW("0000000000000000", u"%p", nullptr),
        ROW("80004005", u"%X", static_cast<HRESULT>(0x80004005u)),
        // Floating point.
        ROW("0.1|0.333333333333333|1e+20|1.23456789012346e+17", u"%.15g|%.15g|%.15g|%.15g", 0.1, 1.0 / 3, 1e20,
            123456789012345678.0),
        ROW("3.141590|  3.1|3.142e+00|+3.14|-003.142", u"%f|%5.1f|%.3e|%+.2f|%08.3f", 3.14159, 3.14159, 3.14159,
            3.14159, -3.14159),
        ROW("100000|1e+06|1E-10|0.0001|1.00000|3.|3.e+00", u"%g|%g|%G|%g|%#g|%#.0f|%#.0e", 100000.0, 1e6, 1e-10,
            0.0001, 1.0, 3.0, 3.0),
        // glibc prints "1.e+06" here; C asks for the trailing zeros '#' keeps.
        ROW("1.00000e+06", u"%#g", 999999.5),
        ROW("0x1p+0|0X1.8P+1|-0.000000", u"%a|%A|%f", 1.0, 3.0, -0.0),
        ROW("inf|-INF|  nan|NAN|nan|+inf", u"%f|%E|%5.1f|%G|%f|%+g", HUGE_VAL, -HUGE_VAL,
            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
            -std::numeric_limits<double>::quiet_NaN(), HUGE_VAL),
        ROW("1.5|2.5", u"%g|%g", 1.5f, 2.5L),
    });
}

// Faults in a call never read past the arguments: each has a defined output.
TEST(FormatTest, FaultsHaveDefinedOutput)
{
    // An argument of the wrong kind prints (?) and still uses up its place, so later conversions
    // stay in step. The same holds for the bad '*' width: the text is consumed, and 42 is what %d
    // prints. An integer 0 under %s reads as a null string, while 5 gives (?).
    Check({
        ROW("a=1 b= c=", u"a=%d b=%s c=%5.2f", 1),  // missing arguments print nothing
        ROW("(?)|(?)|(?)|(?)|(?)", u"%d|%s|%f|%c|%p", u"text", 5, 7, 2.5, 1.0),
        ROW("%n|%y|%", u"%n|%y|%", 1),  // %n and invalid conversions stay as text
        ROW("%5", u"%5", 1),
        ROW("1", u"%d", 1, 2, u"extra"),
        ROW("(null)", u"%s", 0),  // NULL
        ROW("42", u"%*d", u"bad width", 42),  // a width that is no integer counts as absent
        ROW("", u"", 1),
    });
    CString str;
    str.Format(nullptr, 1);
    EXPECT_TRUE(str.IsEmpty());
    // Widths are capped, not allocated without bound.
    str.Format(u"%2000000000d", 1);
    // The single digit is padded to exactly the cap, so an oversized width is cut down and not
    // rejected.
    EXPECT_EQ(str.GetLength(), kFormatMaxWidth);
}

#undef ROW

// Integers and floating point agree with the C library wherever the two share their rules.
TEST(FormatTest, NumbersMatchCPrintf)
{
    // Includes pairs in which both flags act at once, such as sign with zero padding, and prefix
    // with zero padding.
    const char* aFlags[] = {"", "-", "+", " ", "#", "0", "-+", "+0", "#0"};
    const char* aWidthPrec[] = {"", "8", "12.3", ".0", ".1", ".17", "20.10", "3.0", ".40", "70.60"};
    // Some values sit where rounding changes the layout. With six digits, 999999.5 rounds to 1e+06
    // and 9.9999999e-5 rounds to 0.0001, so %g has to choose its style from the rounded exponent.
    // 5e-324 is the smallest positive double.
    const double aDoubles[] = {0.0, 1.0, -1.5, 0.1, 123.456, 1e-5, 9.9999999e-5, 1e15, 123456789.0, 1e300, 5e-324,
                               -2.5e-308, 0.5, 999999.5, HUGE_VAL};
    // The smallest int is written as a subtraction because 2147483648 doesn't fit an int literal.
    const int aInts[] = {0, 1, -1, 42, -2147483647 - 1, 2147483647, 65535};
    const char aDoubleConv[] = "feEgGaA";
    const char aIntConv[] = "diuxXo";
    // Large enough for the longest case: 1e300 with sixty decimals takes 301 digits, a point and
    // the decimals, plus a sign.
    char buf[1024];
    int nChecked = 0;
    for (const char* pszFlags : aFlags) {
        for (const char* pszWp : aWidthPrec) {
            for (const char* pc = aDoubleConv; *pc; ++pc) {
                // Hex floats differ from the C library only in how short precision-less output is.
                if ((*pc == 'a' || *pc == 'A') && !std::strchr(pszWp, '.')) continue;
                std::string strFormat = std::string("%") + pszFlags + pszWp + *pc;
                for (double d : aDoubles) {
                    // Leaves out the one value where glibc drops the zeros that '#' keeps; the
                    // conformance table holds the wanted text for it.
                    if (d == 999999.5 && std::strchr(pszFlags, '#') && (*pc == 'g' || *pc == 'G')) continue;
                    std::snprintf(buf, sizeof(buf), strFormat.c_str(), d);
                    CStringA str;
                    str.Format(strFormat.c_str(), d);
                    EXPECT_EQ(str.str(), buf) << strFormat << " of " << d;
                    ++nChecked;
                }
            }
            for (const char* pc = aIntConv; *pc; ++pc) {
                std::string strFormat = std::string("%") + pszFlags + pszWp + *pc;
                for (int n : aInts) {
                    std::snprintf(buf, sizeof(buf), strFormat.c_str(), n);
                    CStringA str;
                    str.Format(strFormat.c_str(), n);
                    EXPECT_EQ(str.str(), buf) << strFormat << " of " << n;
                }
                // Uses ll because both sides read it as 64 bits. A plain %ld would differ where
                // the C library's long is 64 bits wide, as Format cuts it to 32.
                std::string strFormat64 = std::string("%") + pszFlags + pszWp + "ll" + *pc;
                for (long long n : {0LL, -1LL, 0x7FFFFFFFFFFFFFFFLL, -0x7FFFFFFFFFFFFFFFLL - 1}) {
                    std::snprintf(buf, sizeof(buf), strFormat64.c_str(), n);
                    CStringA str;
                    str.Format(strFormat64.c_str(), n);
                    EXPECT_EQ(str.str(), buf) << strFormat64 << " of " << n;
                }
            }
        }
    }
    // Only floating-point cases are counted, so this fails if the skips above ever leave too few
    // of them.
    EXPECT_GT(nChecked, 1000);
    // Precisions far beyond a double's digits.
    std::vector<char> vecBig(4096);
    // A double has a finite decimal expansion, so these precisions test both the exact digits and
    // the zeros that must follow them.
    const std::pair<const char*, double> aLong[] = {
        {"%#.2000g", 1.0 / 3}, {"%.1000f", 1e308}, {"%.1100e", 5e-324}, {"%#.800G", 1e-300}};
    for (const auto& [pszFormat, d] : aLong) {
        std::snprintf(vecBig.data(), vecBig.size(), pszFormat, d);
        CStringA str;
        str.Format(pszFormat, d);
        EXPECT_EQ(str.str(), vecBig.data()) << pszFormat;
    }
}

TEST(FormatTest, NarrowOutputConvertsWideArgumentsToAnsi)
{
    CStringA str;
    // Characters outside the code page become '?', as U+0100 does here, while the euro sign maps
    // to the byte 0x80. The integer 0x20AC under %lc is taken as a wide character and converted
    // the same way. %5.2S cuts to two characters before padding to five.
    str.Format("%s|%S|%ls|%c|%C|%lc|%5.2S", "abc", CString(u"\u20ac\u0100"), u"w", 'n', u'\u00e9', 0x20AC, u"xyz");
    EXPECT_EQ(str.str(), "abc|\x80?|w|n|\xE9|\x80|   xy");
    str.AppendFormat("+%03d", 7);
    EXPECT_EQ(str.str(), "abc|\x80?|w|n|\xE9|\x80|   xy+007");
}

// The result has to be complete before the destination changes, since the arguments or the format
// may point into the destination's own buffer.
TEST(FormatTest, FormatMayReadItsOwnString)
{
    CString str(u"abc");
    str.Format(u"[%s]", str);
    EXPECT_EQ(str, u"[abc]");
    // Both arguments must still read as "[abc]" while the text is being appended, which gives
    // three copies and not more.
    str.AppendFormat(u"%s%s", str, str);
    EXPECT_EQ(str, u"[abc][abc][abc]");
    CString strFormat(u"<%d>");
    strFormat.Format(strFormat, 5);
    EXPECT_EQ(strFormat, u"<5>");
    CStringA strA("x");
    strA.Format("%s%s", strA, strA.GetString());
    EXPECT_EQ(strA.str(), "xx");
}

TEST(FormatTest, ForwardingThroughFormatV)
{
    // Starts from "old" to show that FormatV replaces the content. The argument pack is built
    // inside the call, so the values it is made from are alive while FormatV runs.
    auto format = [](const char16_t* pszFormat, const auto&... args) {
        CString str(u"old");
        str.FormatV(pszFormat, MakeFormatArgs(args...));
        return str;
    };
    EXPECT_EQ(format(u"%s=%ld", u"n", 12), u"n=12");
    EXPECT_EQ(format(u"none"), u"none");
}

namespace {
// CaptureTrace is a plain function without state of its own, so the text it receives is collected
// in a global.
std::u16string g_strTraced;
void CaptureTrace(const char16_t* pszText) { g_strTraced += pszText; }
}  // namespace

TEST(FormatTest, TraceGoesToTheHookInDebugBuilds)
{
    TraceHook pfnOld = SetTraceHook(&CaptureTrace);
    int nEvaluated = 0;
    // The comma expression counts evaluations: with NDEBUG the macro must not evaluate its
    // arguments at all, otherwise exactly once.
    TRACE(u"Thread %u: %s\n", 12u, (++nEvaluated, u"hello"));
    // Put back before the checks, so a failing check can't leave the capture hook installed.
    SetTraceHook(pfnOld);
#ifdef NDEBUG
    EXPECT_TRUE(g_strTraced.empty());
    EXPECT_EQ(nEvaluated, 0);
#else
    EXPECT_EQ(g_strTraced, u"Thread 12: hello\n");
    EXPECT_EQ(nEvaluated, 1);
#endif
}
