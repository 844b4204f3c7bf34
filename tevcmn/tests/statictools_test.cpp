/*
 * Checks the static text helpers: conversions between text and numbers, booleans, dates and
 * variants, separated lists, case-blind search and replace, file names, and HTML to text. Most
 * tests run a table of inputs with expected results and name the failing input in the message. Two
 * families of number readers behave differently: the lenient ones take a leading number and clamp
 * it, while the strict ones accept only a whole text in range and otherwise leave the output
 * alone. Where a writer has a matching reader, the tests send values through both and expect them
 * back unchanged.
 */
#include "tevcmn/statictools.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/timeutil.h"
#include "testsupport/timezone.h"

namespace {

TEST(StaticTools, NumbersFromTextReadLikeAtolAndClamp)
{
    // The longest leading number counts after skipping blanks: "-17abc" gives -17 and "1 2" gives
    // 1. Text without a leading number and null give 0, and values out of range stop at the nearer
    // bound.
    const struct {
        const char16_t* psz;
        LONG nExpected;
    } s_cases[] = {
        {nullptr, 0},          {u"", 0},           {u" ", 0},           {u"abc", 0},
        {u"42", 42},           {u" \t42", 42},     {u"-17abc", -17},    {u"+5", 5},
        {u"1 2", 1},           {u"--1", 0},        {u"2147483647", INT32_MAX},
        {u"2147483648", INT32_MAX},                {u"-2147483648", INT32_MIN},
        {u"-2147483649", INT32_MIN},               {u"99999999999999999999999", INT32_MAX},
        {u"\U0001F600", 0},    {u"%d", 0},
    };
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.nExpected, CStaticTools::ToLong(c.psz)) << (c.psz ? CString(c.psz).ToUtf8() : "null");
        EXPECT_EQ(c.nExpected, CStaticTools::ToInt(c.psz));
    }
    // The value 5 shows that a refused text does not touch the output.
    LONG n = 5;
    EXPECT_FALSE(CStaticTools::IsLong(u"12x", n));
    // One above the largest value is refused here, while ToLong turns the same text into
    // INT32_MAX.
    EXPECT_FALSE(CStaticTools::IsLong(u"2147483648", n));
    EXPECT_FALSE(CStaticTools::IsLong(u"", n));
    EXPECT_EQ(5, n);
    // Blanks on both sides are allowed, so only other extra characters make a text fail.
    EXPECT_TRUE(CStaticTools::IsLong(u" -2147483648 ", n));
    EXPECT_EQ(INT32_MIN, n);

    // The braces name the exact type and so select the overload. The smallest values matter
    // because their positive counterpart does not fit the same type.
    EXPECT_EQ(CString(u"-2147483648"), CStaticTools::ToString(int32_t{INT32_MIN}));
    EXPECT_EQ(CString(u"-9223372036854775808"), CStaticTools::ToString(int64_t{INT64_MIN}));
    EXPECT_EQ(CString(u"4294967295"), CStaticTools::ToString(uint32_t{UINT32_MAX}));
    EXPECT_EQ(CString(u"18446744073709551615"), CStaticTools::ToString(uint64_t{UINT64_MAX}));
    for (int32_t v : {INT32_MIN, -1, 0, 1, INT32_MAX})
        EXPECT_EQ(v, CStaticTools::ToLong(CStaticTools::ToString(v)));
}

TEST(StaticTools, UnsignedValuesFromTextKeepTheirTopBitAndClamp)
{
    // 3000000000 lies above INT32_MAX, so reading it through a signed 32-bit value would lose it.
    // A negative number gives 0 and does not wrap round to 4294967295.
    const struct {
        const char16_t* psz;
        DWORD dwExpected;
    } s_cases[] = {
        {u"4294967295", UINT32_MAX}, {u"3000000000", 3000000000u}, {u"4294967296", UINT32_MAX},
        {u"-1", 0},                  {u"17x", 17},                 {u"", 0},
    };
    for (const auto& c : s_cases)
        EXPECT_EQ(c.dwExpected, CStaticTools::ToDWORD(c.psz)) << CString(c.psz).ToUtf8();
}

TEST(StaticTools, ToBool)
{
    // Any whole number other than 0 is true, as is the word in any case. "1x" is false because the
    // number must fill the text, unlike in ToLong.
    const struct {
        const char16_t* psz;
        bool b;
    } s_cases[] = {{u"1", true}, {u"0", false}, {u"", false},       {nullptr, false}, {u"2", true},
                   {u"-1", true}, {u" 1 ", true}, {u"TRUE", true}, {u"false", false}, {u"yes", false},
                   {u"1x", false}};
    for (const auto& c : s_cases)
        EXPECT_EQ(c.b, CStaticTools::ToBool(c.psz)) << (c.psz ? CString(c.psz).ToUtf8() : "null");
}

TEST(StaticTools, IsBoolTellsBooleansFromOtherTexts)
{
    const struct {
        const char16_t* psz;
        bool bIsBool;
        bool b;
    } s_cases[] = {{u"1", true, true},     {u"0", true, false},      {u" -3 ", true, true}, {u"True", true, true},
                   {u"FALSE", true, false}, {u"", false, false},      {nullptr, false, false}, {u"yes", false, false},
                   {u"1x", false, false},   {u"truex", false, false}};
    for (const auto& c : s_cases) {
        // Starts with the opposite of the expected value, so both a missing write and an unwanted
        // one are noticed.
        bool b = !c.b;
        EXPECT_EQ(c.bIsBool, CStaticTools::IsBool(c.psz, b)) << (c.psz ? CString(c.psz).ToUtf8() : "null");
        if (c.bIsBool)
            EXPECT_EQ(c.b, b);
        else
            EXPECT_EQ(!c.b, b) << "untouched";
        // Where a text is a boolean, both functions must agree. For other texts both sides are
        // false and the line checks nothing.
        EXPECT_EQ(c.bIsBool && c.b, CStaticTools::ToBool(c.psz) && c.bIsBool);
    }
    LONG n = 0;
    EXPECT_TRUE(CStaticTools::EstLong(u" 42", n));
    EXPECT_EQ(42, n);
}

TEST(StaticTools, DoubleTextOfWholeSecondsHasNoFraction)
{
    EXPECT_EQ(CString(u"90"), CStaticTools::ToString(90.0, true));
    EXPECT_EQ(CString(u"0"), CStaticTools::ToString(0.0, true));
    EXPECT_EQ(CString(u"-7"), CStaticTools::ToString(-7.0, true));
    // Compared exactly, without a tolerance, so the text must carry enough digits to give back the
    // same double.
    for (double d : {0.1, 1.0 / 3.0, 123456.789, -2.5e-9})
        EXPECT_EQ(d, CStaticTools::ToDouble(CStaticTools::ToString(d, true), true));
}

TEST(StaticTools, SixtyFourBitNumberListsSkipWhatIsNotANumber)
{
    CLongLongArray arr;
    // The reader empties the array first, so this 9 must not show up in the result.
    arr.Add(9);
    // Six pieces with three numbers among them: "x" and the two empty pieces are dropped, and both
    // 64-bit limits come through unclamped.
    CStaticTools::ReadStringSeparatorArrayLong(u"1;-9223372036854775808;x;;9223372036854775807;", u';', arr);
    ASSERT_EQ(3, arr.GetSize());
    EXPECT_EQ(1, arr[0]);
    EXPECT_EQ(INT64_MIN, arr[1]);
    EXPECT_EQ(INT64_MAX, arr[2]);
}

TEST(StaticTools, NumberListsRoundTripWithEverySeparatorAndLastFlag)
{
    // No number, a single zero, both 32-bit limits, and repeated values, whose order and
    // duplicates must survive.
    const std::vector<std::vector<LONG>> s_lists = {{}, {0}, {INT32_MIN, INT32_MAX, -1}, {1, 2, 3, 1, 2, 3}};
    for (TCHAR chSep : {u',', u';', u' ', u':', u'-', u'\x0b', u'\u00A7'}) {
        for (bool bLast : {false, true}) {
            for (const auto& vec : s_lists) {
                CString strText = CStaticTools::WriteStringSeparatorVectorLong(vec, chSep, bLast);
                // With a minus as separator, a leading negative number could not be told from an
                // empty piece and a positive number. Looking at the first element is enough, as
                // the only list with negatives starts with one.
                if (chSep == u'-' && !vec.empty() && vec[0] < 0)
                    continue;  // a minus separator cannot carry negative numbers
                CLongArray arr;
                CStaticTools::ReadStringSeparatorArrayLong(strText, chSep, arr);
                // Stops the test on a wrong size, because the loop below indexes the array by the
                // expected count.
                ASSERT_EQ(static_cast<INT_PTR>(vec.size()), arr.GetSize()) << strText.ToUtf8();
                CLongList lst;
                CStaticTools::ReadStringSeparatorListLong(strText, chSep, lst);
                ASSERT_EQ(static_cast<INT_PTR>(vec.size()), lst.GetCount());
                POSITION pos = lst.GetHeadPosition();
                for (size_t i = 0; i < vec.size(); ++i) {
                    EXPECT_EQ(vec[i], arr[static_cast<INT_PTR>(i)]);
                    EXPECT_EQ(vec[i], lst.GetNext(pos));
                }
                // The array and list writers must give the same text as the vector writer, so the
                // three forms can be exchanged.
                EXPECT_EQ(strText, CStaticTools::WriteStringSeparatorArrayLong(arr, chSep, bLast));
                EXPECT_EQ(strText, CStaticTools::WriteStringSeparatorListLong(lst, chSep, bLast));
                std::vector<int32_t> vecTokens{99};  // emptied first
                CStaticTools::FindTokensInt(strText, chSep, vecTokens);
                EXPECT_EQ(vec, vecTokens);
                // This writer has no flag for a final separator, so its text can only match the
                // form without one.
                if (!bLast)
                    EXPECT_EQ(strText, CStaticTools::WriteTokensInt(vecTokens, chSep));
            }
        }
    }
    EXPECT_EQ(CString(u"1,2,3,"), CStaticTools::WriteStringSeparatorVectorLong({1, 2, 3}, u',', true));
    EXPECT_EQ(CString(u"1;2;3"), CStaticTools::WriteStringSeparatorVectorLong({1, 2, 3}, u';', false));
}

TEST(StaticTools, NumberReadersSkipWhatIsNotANumber)
{
    CLongArray arr;
    arr.Add(99);  // emptied first
    // Eleven pieces, five numbers. "99999999999" is skipped and not clamped, " 4 " counts despite
    // its blanks, and "-0" reads as 0.
    CStaticTools::LireChaineSeparateurLong(u"1,x,,3, 4 ,99999999999,-0,%,=,\U0001F600,5", u',', arr);
    ASSERT_EQ(5, arr.GetSize());
    EXPECT_EQ(1, arr[0]);
    EXPECT_EQ(3, arr[1]);
    EXPECT_EQ(4, arr[2]);
    EXPECT_EQ(0, arr[3]);
    EXPECT_EQ(5, arr[4]);
}

TEST(StaticTools, TextListsKeepInnerEmptyPiecesButNoFinalOne)
{
    // A separator ends a piece, so "a;" and "a" both give one piece and ";" gives one empty piece.
    // Blanks and line ends belong to the piece and are not trimmed.
    const struct {
        const char16_t* psz;
        std::vector<std::u16string> pieces;
    } s_cases[] = {
        {u"", {}},
        {nullptr, {}},
        {u"a", {u"a"}},
        {u"a;", {u"a"}},
        {u";", {u""}},
        {u"a;;b", {u"a", u"", u"b"}},
        {u";a", {u"", u"a"}},
        {u" ; \r;\n;=;%;\U0001F600", {u" ", u" \r", u"\n", u"=", u"%", u"\U0001F600"}},
    };
    for (const auto& c : s_cases) {
        CStringArray arr;
        CStaticTools::LireChaineSeparateurString(c.psz, u';', arr);
        CStringList lst;
        CStaticTools::ReadStringSeparatorListString(c.psz, u';', lst);
        ASSERT_EQ(static_cast<INT_PTR>(c.pieces.size()), arr.GetSize());
        ASSERT_EQ(static_cast<INT_PTR>(c.pieces.size()), lst.GetCount());
        POSITION pos = lst.GetHeadPosition();
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(CString(c.pieces[i]), arr[static_cast<INT_PTR>(i)]);
            EXPECT_EQ(CString(c.pieces[i]), lst.GetNext(pos));
        }
    }
    // The writer's text reads back piece for piece, in both trailing forms.
    CStringArray arrAddresses;
    // The empty text in the middle shows that a gap between two separators is kept as a piece.
    for (const char16_t* psz : {u"a@x.org", u"", u"b c@y.org"})
        arrAddresses.Add(CString(psz));
    for (bool bLast : {false, true}) {
        const CString strJoined = CStaticTools::WriteStringSeparatorString(arrAddresses, u'\u00A7', bLast);
        // With the final separator the text ends in one more sign, which the reader does not take
        // for a fourth piece.
        EXPECT_EQ(CString(bLast ? u"a@x.org\u00A7\u00A7b c@y.org\u00A7" : u"a@x.org\u00A7\u00A7b c@y.org"), strJoined);
        CStringArray arrBack;
        CStaticTools::ReadStringSeparatorString(strJoined, u'\u00A7', arrBack);
        ASSERT_EQ(3, arrBack.GetSize());
        for (INT_PTR i = 0; i < 3; ++i)
            EXPECT_EQ(arrAddresses[i], arrBack[i]);
    }
    // No elements means no text, even with the final separator asked for. A lone separator would
    // read back as one empty piece.
    EXPECT_EQ(CString(), CStaticTools::WriteStringSeparatorString(CStringArray(), u';', true));
    // Arguments split at blanks: an empty parameter text gives no argument.
    CStringArray arrArgs;
    // Only the given separator splits: the backspace character between the two blanks is a piece
    // of its own.
    CStaticTools::LireChaineSeparateurString(u"12 \b abc", u' ', arrArgs);
    ASSERT_EQ(3, arrArgs.GetSize());
    EXPECT_EQ(CString(u"\b"), arrArgs[1]);
}

TEST(StaticTools, FindAndReplaceIgnoringCase)
{
    EXPECT_EQ(6, CStaticTools::FindCaseInsensitive(u"Hello World", u"WORLD"));
    EXPECT_EQ(0, CStaticTools::FindCaseInsensitive(u"%Name%", u"%name%"));
    EXPECT_EQ(-1, CStaticTools::FindCaseInsensitive(u"Hello", u"WORLD"));
    // An empty search text is never found, which differs from the usual string search that reports
    // position 0.
    EXPECT_EQ(-1, CStaticTools::FindCaseInsensitive(u"Hello", u""));
    EXPECT_EQ(-1, CStaticTools::FindCaseInsensitive(nullptr, u"a"));
    // The first match at 1 lies before the start position 2, so the second one at 4 is returned,
    // counted from the beginning of the text.
    EXPECT_EQ(4, CStaticTools::FindCaseInsensitive(u"abcABC", u"bc", 2));
    // A start position beyond the end gives -1 and reads nothing.
    EXPECT_EQ(-1, CStaticTools::FindCaseInsensitive(u"abc", u"a", 9));

    // The count tells how many places were replaced. An empty search text changes nothing, and a
    // null replacement removes the match: "abc" without "B" becomes "ac".
    const struct {
        const char16_t* pszText;
        const char16_t* pszOld;
        const char16_t* pszNew;
        const char16_t* pszResult;
        int nCount;
    } s_cases[] = {
        {u"%Name% and %NAME%", u"%name%", u"X", u"X and X", 2},
        {u"aaa", u"A", u"aa", u"aaaaaa", 3},  // the replacement is not searched again
        {u"abc", u"", u"x", u"abc", 0},
        {u"abc", u"B", nullptr, u"ac", 1},
        {u"abc", u"x", u"y", u"abc", 0},
        {u"\U0001F600a\U0001F600", u"A", u"\r\n", u"\U0001F600\r\n\U0001F600", 1},
    };
    for (const auto& c : s_cases) {
        CString str(c.pszText);
        EXPECT_EQ(c.nCount, CStaticTools::ReplaceCaseInsensitive(str, c.pszOld, c.pszNew));
        EXPECT_EQ(CString(c.pszResult), str);
    }
}

TEST(StaticTools, FileNamesNeverEscapeTheirFolder)
{
    // Path separators, reserved characters and control characters each become one underscore.
    // Blanks and dots at the end are dropped, so "x. " gives "x", and a name with nothing left
    // becomes "_". In "../etc" the dots stay, since without the slash they are only part of a
    // name.
    const struct {
        const char16_t* pszIn;
        const char16_t* pszOut;
    } s_cases[] = {
        {u"", u""},          {u"Survey 1", u"Survey 1"}, {u"a/b\\c", u"a_b_c"}, {u"..", u"_"},
        {u".", u"_"},        {u" . ", u"_"},             {u"x. ", u"x"},        {u"con:1?", u"con_1_"},
        {u"\r\n\t", u"___"}, {u"<a>|\"*", u"_a____"},    {u"../etc", u".._etc"}, {u"\U0001F600", u"\U0001F600"},
    };
    for (const auto& c : s_cases)
        EXPECT_EQ(CString(c.pszOut), CStaticTools::GetValidFileName(c.pszIn)) << CString(c.pszIn).ToUtf8();
}

TEST(StaticTools, HtmlCompatibleTextDecodesOnlyWellFormedReferences)
{
    // Decoding runs once, so "&amp;amp;" gives "&amp;" and not "&". References to a lone surrogate
    // (D800) or to a number above 10FFFF name no character and stay as written, as do unknown
    // names.
    EXPECT_EQ(CString(u"<b> &amp; A\U0001F600 &bogus; &#xD800; & &#; &#x110000;"),
              CStaticTools::CStringFromHTMLCompatibleText(
                  u"&lt;b&gt; &amp;amp; &#65;&#x1F600; &bogus; &#xD800; & &#; &#x110000;"));
    EXPECT_EQ(CString(u"\"'"), CStaticTools::CStringFromHTMLCompatibleText(u"&quot;&apos;"));
    EXPECT_EQ(CString(), CStaticTools::CStringFromHTMLCompatibleText(nullptr));
}

TEST(StaticTools, HtmlBodiesBecomeTheTextAReaderSees)
{
    // Runs of white space shrink to one blank, and the end of a paragraph or list item gives a
    // single line break, with none left at the end of the text. Title, style and script contents
    // vanish together with their tags, and a tag cut off at the end is dropped.
    const struct {
        const char16_t* pszHtml;
        const char16_t* pszText;
    } cases[] = {
        {u"<p>Dear  <b>Ann</b>,</p><p>thank\r\n you.</p>", u"Dear Ann,\nthank you."},
        {u"a<br>b<br/><br />c", u"a\nb\n\nc"},
        {u"<html><head><title>T</title><style>p{x:1}</style></head><body>x &amp; y&nbsp;z</body></html>",
         u"x & y z"},
        {u"<script>if (a < b) {}</script>kept", u"kept"},
        {u"<ul><li>one</li><li>two</li></ul>", u"one\ntwo"},
        {u"&amp;nbsp; stays", u"&nbsp; stays"},
        {u"plain text", u"plain text"},
        {u"cut <b", u"cut"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.pszText), CStaticTools::ConvertHTMLToPlainText(c.pszHtml)) << CString(c.pszHtml).ToUtf8();
    EXPECT_EQ(CString(), CStaticTools::ConvertHTMLToPlainText(nullptr));
}

TEST(StaticTools, ByteCountsAndEnglishDoubles)
{
    // Three significant digits from 1024 on, whole bytes below: 1536 / 1024 gives 1.50 and 10240
    // gives 10.0. The largest value is just under 16 * 2^60 and rounds up to 16.0.
    const struct {
        ULONGLONG n;
        const char16_t* psz;
    } s_cases[] = {{0, u"0 bytes"},           {1023, u"1023 bytes"},   {1024, u"1.00 KB"},
                   {1536, u"1.50 KB"},        {10 * 1024, u"10.0 KB"}, {1048576, u"1.00 MB"},
                   {UINT64_MAX, u"16.0 EB"}};
    for (const auto& c : s_cases)
        EXPECT_EQ(CString(c.psz), CStaticTools::FormatBytes(c.n));
    EXPECT_EQ(CString(u"0.1"), CStaticTools::FormatDoubleAsEnglish(u"%.15g", 0.1));
    EXPECT_EQ(CString(u"-1234.50"), CStaticTools::FormatDoubleAsEnglish(u"%.2f", -1234.5));
}

// atof rules with a point: the longest leading number counts, anything else reads 0.
TEST(StaticTools, DoublesReadWithAPoint)
{
    // "1e" gives 1 because an exponent without digits is not part of the number, and a comma ends
    // the number, so "7,5" gives 7.
    const struct {
        const char16_t* psz;
        double d;
    } s_cases[] = {{u"2.5", 2.5},   {u"  -0.125xyz", -0.125}, {u"+3", 3.0}, {u"1e3", 1000.0}, {u"1e", 1.0},
                   {u"7,5", 7.0},   {u"", 0.0},              {u"abc", 0.0}, {u".5", 0.5}};
    for (const auto& c : s_cases)
        EXPECT_EQ(c.d, CStaticTools::ToDouble(c.psz, true)) << CString(c.psz).ToUtf8();
    EXPECT_EQ(0.0, CStaticTools::ToDouble(nullptr, true));
}

TEST(StaticTools, EstDoubleTakesOnlyAWholeFiniteNumber)
{
    // Refuses several forms that the C library's strtod would take: inf, nan and hexadecimal.
    // "1e999" is too large for a double, and the last row is a digit outside ASCII.
    const struct {
        const char16_t* psz;
        bool bNumber;
        double d;
    } s_cases[] = {
        {u"12.5", true, 12.5},       {u" -999999.99 ", true, -999999.99}, {u"+3", true, 3.0},   {u"1e3", true, 1000.0},
        {u".5", true, 0.5},          {u"43905.604166666664", true, 43905.604166666664},
        {u"12.5x", false, 0},        {u"7,5", false, 0},   {u"", false, 0},      {u" ", false, 0},
        {u"1e", false, 0},           {u"inf", false, 0},   {u"nan", false, 0},   {u"1e999", false, 0},
        {u"0x10", false, 0},         {u"+-1", false, 0},   {u"++1", false, 0},   {u"1 2", false, 0},
        {u"\u0661", false, 0},
    };
    for (const auto& c : s_cases) {
        // None of the accepted rows expects -1, so finding it afterwards means the output was not
        // written.
        double d = -1;
        EXPECT_EQ(c.bNumber, CStaticTools::EstDouble(c.psz, d, true)) << CString(c.psz).ToUtf8();
        EXPECT_EQ(c.bNumber ? c.d : -1.0, d) << CString(c.psz).ToUtf8();
    }
    double d = -1;
    EXPECT_FALSE(CStaticTools::EstDouble(nullptr, d, true));
}

TEST(StaticTools, DateTimesAsText)
{
    EXPECT_EQ(CString(u"2026-05-06T07:08:09"), CStaticTools::ToString(COleDateTime(2026, 5, 6, 7, 8, 9), false));
    COleDateTime odtNull;
    // A null date has its own text, and ToDateTime turns that text back into the null status.
    odtNull.SetStatus(COleDateTime::null);
    EXPECT_EQ(CString(u"null"), CStaticTools::ToString(odtNull, false));
}

TEST(StaticTools, TimeShiftFollowsTheZone)
{
    // Zones without summer time, so the result does not depend on the day the test runs.
    // Kathmandu's 345 minutes rule out rounding to half hours.
    const struct {
        const char* pszZone;
        LONG nMinutes;
    } s_zones[] = {{"UTC", 0}, {"Asia/Kolkata", 330}, {"Asia/Kathmandu", 345}, {"Pacific/Honolulu", -600}};
    for (const auto& z : s_zones) {
        CScopedTimeZone zone(z.pszZone);
        EXPECT_EQ(z.nMinutes, CStaticTools::GetTimeShiftUTC()) << z.pszZone;
    }
    // The shift of the present moment, which the test clock sets: summer time begins 2024-03-31 01:00 UTC.
    CScopedTimeZone zone("Europe/Berlin");
    // One second before the change Berlin is 60 minutes ahead of UTC, and after the clock moves on
    // it is 120.
    CTestClock clock(2024, 3, 31, 0, 59, 59);
    EXPECT_EQ(CStaticTools::GetTimeShiftUTC(), 60);
    clock.Advance(1000);
    EXPECT_EQ(CStaticTools::GetTimeShiftUTC(), 120);
}

TEST(StaticTools, IsDateTime)
{
    COleDateTime odt(5.0);
    EXPECT_FALSE(CStaticTools::IsDateTime(u"no date", odt));
    EXPECT_FALSE(CStaticTools::IsDateTime(nullptr, odt));
    // Both failed calls must leave the date passed in as it was.
    EXPECT_EQ(5.0, odt.m_dt);
    EXPECT_TRUE(CStaticTools::IsDateTime(u"2026-12-17 08:36:54", odt));
    EXPECT_EQ(COleDateTime(2026, 12, 17, 8, 36, 54), odt);
}

TEST(StaticTools, VariantToStringGivesEachKindItsText)
{
    // The value is the integer divided by ten to the power of scale: 123456 with scale 4 is
    // 12.3456, and 0x80 marks it negative. Fields not set here have to be zero.
    DECIMAL dec;
    dec.Lo64 = 123456;
    dec.scale = 4;
    dec.sign = 0x80;
    // The integer 5 has fewer digits than its scale of 3, so the text has to be padded with zeros
    // to 0.005.
    DECIMAL small;
    small.Lo64 = 5;
    small.scale = 3;
    DECIMAL big;
    // The high part counts in units of 2^64, so this number does not fit a 64-bit integer and has
    // to be converted across both parts.
    big.Hi32 = 1;  // 2^64
    // The plain and display texts differ only for booleans: 1 and 0 against True and False.
    const struct {
        _variant_t value;
        const char16_t* pszPlain;
        const char16_t* pszDisplay;
    } s_cases[] = {
        {_variant_t(), u"", u""},
        {_variant_t::Null(), u"", u""},
        {_variant_t(u"a b"), u"a b", u"a b"},
        {_variant_t(static_cast<SHORT>(-7)), u"-7", u"-7"},
        {_variant_t(static_cast<LONG>(2147483647)), u"2147483647", u"2147483647"},
        {_variant_t(static_cast<uint32_t>(4000000000u)), u"4000000000", u"4000000000"},
        {_variant_t(static_cast<int64_t>(-9000000000)), u"-9000000000", u"-9000000000"},
        {_variant_t(2.5), u"2.5", u"2.5"},
        {_variant_t(0.25f), u"0.25", u"0.25"},
        {_variant_t(true), u"1", u"True"},
        {_variant_t(false), u"0", u"False"},
        {_variant_t(COleDateTime(2024, 2, 29, 13, 5, 9)), u"2024-02-29 13:05:09", u"2024-02-29 13:05:09"},
        {_variant_t(dec), u"-12.3456", u"-12.3456"},
        {_variant_t(small), u"0.005", u"0.005"},
        {_variant_t(big), u"18446744073709551616", u"18446744073709551616"},
        {_variant_t(std::vector<BYTE>{1, 2}), u"0x0102", u"0x0102"},
    };
    for (const auto& c : s_cases) {
        // Adds the variant's type to a failure message, which would otherwise not tell which row
        // failed.
        SCOPED_TRACE(c.value.vt);
        EXPECT_EQ(CStaticTools::VariantToString(c.value, false), CString(c.pszPlain));
        EXPECT_EQ(CStaticTools::VariantToString(c.value, true), CString(c.pszDisplay));
    }
}

}  // namespace

TEST(StaticToolsVariantTest, TextsAndValuesRoundTripByType)
{
    // One text converted to the type vt and back. A null pszBack leaves the returned text
    // unchecked, as in the row for the valid date.
    struct Case {
        const char16_t* pszText;
        VARTYPE vt;
        VARTYPE vtResult;  // VT_EMPTY: no value
        const char16_t* pszBack;
    };
    // Values outside the target type give an empty variant and are not clamped: 300 exceeds one
    // byte and 40000 exceeds VT_I2. 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // the 64-bit path must not go through one. Currency text comes back as a double.
    const Case cases[] = {
        {u"1", VT_BOOL, VT_BOOL, u"True"},
        {u"true", VT_BOOL, VT_BOOL, u"True"},
        {u"0", VT_BOOL, VT_BOOL, u"False"},
        {u"200", VT_UI1, VT_UI1, u"200"},
        {u"300", VT_UI1, VT_EMPTY, u""},
        {u"-32768", VT_I2, VT_I2, u"-32768"},
        {u"40000", VT_I2, VT_EMPTY, u""},
        {u"-2147483648", VT_I4, VT_I4, u"-2147483648"},
        {u"12a", VT_I4, VT_EMPTY, u""},
        {u"9007199254740993", VT_I8, VT_I8, u"9007199254740993"},
        {u"2.5", VT_R8, VT_R8, u"2.5"},
        {u"19.99", VT_CY, VT_R8, u"19.99"},
        {u"2026-03-02T12:30:00", VT_DATE, VT_DATE, nullptr},
        {u"not a date", VT_DATE, VT_EMPTY, u""},
        {u"Zürich", VT_BSTR, VT_BSTR, u"Zürich"},
        {u"", VT_BSTR, VT_EMPTY, u""},
    };
    for (const Case& c : cases) {
        const _variant_t value = CStaticTools::StringToVariant(c.pszText, c.vt, true);
        EXPECT_EQ(c.vtResult, value.vt) << CString(c.pszText).ToUtf8();
        const CString strBack = CStaticTools::VariantToString(value, true);
        if (c.pszBack) {
            EXPECT_EQ(CString(c.pszBack), strBack) << CString(c.pszText).ToUtf8();
        }
    }
    // A date-time reads back as the same date-time.
    const _variant_t date = CStaticTools::StringToVariant(CStaticTools::ToString(COleDateTime(2026, 3, 2, 12, 30, 0), true), VT_DATE, true);
    // The date member is meaningful only for this type, so the test stops here if the conversion
    // gave another.
    ASSERT_EQ(VT_DATE, date.vt);
    EXPECT_EQ(COleDateTime(2026, 3, 2, 12, 30, 0), COleDateTime(date.date));
    EXPECT_EQ(CString(u"0x00FF"), CStaticTools::VariantToString(_variant_t(std::vector<BYTE>{0x00, 0xFF}), true));
    EXPECT_TRUE(CStaticTools::VariantToString(_variant_t::Null(), true).IsEmpty());
}

TEST(StaticTools, DateTimesReadBackWhatToStringWritesAndParseDateTimeForms)
{
    const COleDateTime odt(2026, 12, 19, 10, 5, 30);
    // Compared as plain doubles, so the value itself has to match exactly.
    EXPECT_EQ(static_cast<double>(CStaticTools::ToDateTime(CStaticTools::ToString(odt, false))), static_cast<double>(odt));
    EXPECT_EQ(static_cast<double>(CStaticTools::ToDateTime(u"2026-12-19 10:05:30")), static_cast<double>(odt));
    EXPECT_EQ(CStaticTools::ToDateTime(u"null").GetStatus(), COleDateTime::null);
    // The last text has the shape of a date-time but a month 13, a day 40 and an hour 99, so the
    // ranges are checked too. Failed reads are marked invalid, which keeps them apart from the
    // null that the word "null" gives, and their value is 0.
    for (const char16_t* pszText : {u"", u"soon", u"2026-13-40T99:00:00"}) {
        const COleDateTime odtRead = CStaticTools::ToDateTime(pszText);
        EXPECT_EQ(odtRead.GetStatus(), COleDateTime::invalid) << CString(pszText).ToUtf8();
        EXPECT_EQ(static_cast<double>(odtRead), 0.0);
    }
}
