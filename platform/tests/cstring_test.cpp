/*
 * Pins down the edge behaviour of CString: tokenizing, replacing, searching, cutting, trimming and
 * comparing. Empty, null and out-of-range arguments are expected to give defined results, not
 * errors. Several tests change one string step by step, so each expected value depends on the
 * calls before it. Case tables are used where one loop can check many inputs, and the text is
 * UTF-16, so positions and lengths count code units.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/cstring.h"


TEST(CStringTest, TokenizeSkipsRunsOfDelimiters)
{
    CString str(u";a;;b;");
    // The index is the whole state of the walk. It goes from 0 to 3 after "a" and to 6 after "b";
    // the third call finds nothing, returns an empty string and sets it to -1.
    int i = 0;
    EXPECT_EQ(str.Tokenize(u";", i), u"a");
    EXPECT_EQ(str.Tokenize(u";", i), u"b");
    EXPECT_TRUE(str.Tokenize(u";", i).IsEmpty());
    EXPECT_EQ(i, -1);
}

TEST(CStringTest, TokenizeEnds)
{
    struct Case {
        const char16_t* pszText;
        const char16_t* pszTokens;
        std::vector<std::u16string> tokens;
    };
    const Case cases[] = {
        {u"", u";", {}},
        {u";;;", u";", {}},
        {u"abc", u";", {u"abc"}},
        {u"a;b", u";", {u"a", u"b"}},
        {u"a, b;c", u", ;", {u"a", u"b", u"c"}},
        {u"a;b", u"", {u"a;b"}},  // no delimiters: the rest is one token, and the loop ends
        {u"a;b", nullptr, {u"a;b"}},
    };
    for (const Case& c : cases) {
        CString str(c.pszText);
        std::vector<std::u16string> got;
        int i = 0;
        // The bound ends the loop even if Tokenize never reports -1, so a failure shows up as a
        // mismatch and not as a hang.
        for (int nGuard = 0; nGuard < 10; ++nGuard) {
            CString strToken = str.Tokenize(c.pszTokens, i);
            // The end is known only after the call, and the string returned with -1 is no token.
            // The last real token still leaves a non-negative index, so it is collected.
            if (i == -1) {
                EXPECT_TRUE(strToken.IsEmpty());
                break;
            }
            got.push_back(strToken.str());
        }
        EXPECT_EQ(i, -1) << str.ToUtf8();
        EXPECT_EQ(got, c.tokens) << str.ToUtf8();
    }
    CString str(u"a;b");
    int i = 2;
    EXPECT_EQ(str.Tokenize(u";", i), u"b");
    EXPECT_EQ(i, 4);  // one past the delimiter that would follow, as MFC
    // A start beyond the text is treated as the end of the tokens.
    i = 7;
    EXPECT_TRUE(str.Tokenize(u";", i).IsEmpty());
    EXPECT_EQ(i, -1);
}

TEST(CStringTest, ReplaceIsLeftToRightWithoutOverlap)
{
    struct Case {
        const char16_t* pszText;
        const char16_t* pszOld;
        const char16_t* pszNew;
        int nCount;
        const char16_t* pszWant;
    };
    // The search resumes after the text it has replaced and does not look into the new text:
    // "aaaa" with "aa" to "a" gives "aa", not "a", and "a" to "aa" comes to an end. An empty or
    // null search text matches nothing, and a null replacement deletes.
    const Case cases[] = {
        {u"aaa", u"aa", u"b", 1, u"ba"},
        {u"aaaa", u"aa", u"a", 2, u"aa"},
        {u"aaa", u"a", u"aa", 3, u"aaaaaa"},
        {u"abc", u"", u"x", 0, u"abc"},
        {u"abc", nullptr, u"x", 0, u"abc"},
        {u"abc", u"x", u"y", 0, u"abc"},
        {u"", u"a", u"b", 0, u""},
        {u"a.b.c", u".", nullptr, 2, u"abc"},
        {u"a.b.c", u".", u"::", 2, u"a::b::c"},
    };
    for (const Case& c : cases) {
        CString str(c.pszText);
        EXPECT_EQ(str.Replace(c.pszOld, c.pszNew), c.nCount) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(str, c.pszWant);
    }
    CString str(u"banana");
    // Replacing a character by itself counts as no replacement, although "banana" contains three.
    EXPECT_EQ(str.Replace(u'a', u'a'), 0);
    EXPECT_EQ(str.Replace(u'a', u'o'), 3);
    EXPECT_EQ(str, u"bonono");
    EXPECT_EQ(str.Remove(u'o'), 3);
    EXPECT_EQ(str, u"bnn");
}

TEST(CStringTest, SearchEdges)
{
    CString str(u"abcab");
    EXPECT_EQ(str.Find(u'b'), 1);
    EXPECT_EQ(str.Find(u'b', 2), 4);
    EXPECT_EQ(str.Find(u'b', 5), -1);
    // A negative start is rejected, not taken as 0.
    EXPECT_EQ(str.Find(u'b', -1), -1);
    EXPECT_EQ(str.Find(u"ab", 1), 3);
    // An empty text is found at the start position itself, up to and including the length 5; a
    // start of 6 lies outside.
    EXPECT_EQ(str.Find(u"", 5), 5);
    EXPECT_EQ(str.Find(u"", 6), -1);
    EXPECT_EQ(str.Find(u"x"), -1);
    EXPECT_EQ(str.Find(static_cast<const char16_t*>(nullptr)), -1);
    EXPECT_EQ(CString().Find(u""), 0);
    EXPECT_EQ(str.ReverseFind(u'a'), 3);
    EXPECT_EQ(str.ReverseFind(u'x'), -1);
    // The result is the first position in the string that holds any of the characters: 'x' is
    // absent, and 'c' is at 2.
    EXPECT_EQ(str.FindOneOf(u"xc"), 2);
    EXPECT_EQ(str.FindOneOf(u""), -1);
    EXPECT_EQ(CString(u"123abc").SpanIncluding(u"0123456789"), u"123");
    // The span must begin at the first character, so a string starting outside the set gives an
    // empty result.
    EXPECT_EQ(CString(u"abc").SpanIncluding(u"0123456789"), u"");
    EXPECT_EQ(CString(u"ab;c").SpanExcluding(u",;"), u"ab");
    EXPECT_EQ(CString(u"abc").SpanExcluding(u",;"), u"abc");
}

TEST(CStringTest, OutOfRangeCountsClamp)
{
    CString str(u"abc");
    EXPECT_EQ(str.Left(-1), u"");
    EXPECT_EQ(str.Left(10), u"abc");
    EXPECT_EQ(str.Mid(-2), u"abc");
    EXPECT_EQ(str.Mid(5), u"");
    EXPECT_EQ(str.Mid(1, 10), u"bc");
    // A negative count means nothing, not "up to the end".
    EXPECT_EQ(str.Mid(1, -1), u"");
    EXPECT_EQ(str.Right(-1), u"");
    EXPECT_EQ(str.Right(10), u"abc");
    // Insert and Delete return the new length. The position -5 is moved to the front and 100 to
    // the end, giving "xabcyz".
    EXPECT_EQ(str.Insert(-5, u'x'), 4);
    EXPECT_EQ(str.Insert(100, u"yz"), 6);
    EXPECT_EQ(str, u"xabcyz");
    EXPECT_EQ(str.Delete(5, 0), 6);
    EXPECT_EQ(str.Delete(0, -1), 6);
    EXPECT_EQ(str.Delete(9, 1), 6);
    // The start -1 becomes 0 and the count stays 2, so "xa" goes and "bcyz" remains.
    EXPECT_EQ(str.Delete(-1, 2), 4);
    EXPECT_EQ(str.Delete(1, 100), 1);
    EXPECT_EQ(str, u"b");
    str.Append(u"bc", -1);
    str.Append(nullptr, 3);
    EXPECT_EQ(str, u"b");
    EXPECT_EQ(CString(nullptr, 3), u"");
}

TEST(CStringTest, TrimCaseAndCompare)
{
    // The blanks include the no-break space and the ideographic space, so trimming goes beyond
    // ASCII; the space between x and y stays.
    CString str(u" \t\r\n\u00a0x y\u3000 ");
    EXPECT_EQ(str.Trim(), u"x y");
    // The argument is a set of characters, not a prefix; stripping stops at the first character
    // outside it, here 'c'.
    EXPECT_EQ(CString(u"abcab").TrimLeft(u"ab"), u"cab");
    EXPECT_EQ(CString(u"abcab").TrimRight(u'b'), u"abca");
    EXPECT_EQ(CString(u"xxaxx").Trim(u'x'), u"a");
    // Case mapping works unit by unit and keeps the length: the sharp s does not become "SS", and
    // surrogate pairs stay as they are.
    EXPECT_EQ(CString(u"Stra\u00dfe \u00e4\u03a9\xD83D\xDE00").MakeUpper(), u"STRA\u00dfE \u00c4\u03a9\xD83D\xDE00");
    EXPECT_EQ(CString(u"\u00c0\u03a9I").MakeLower(), u"\u00e0\u03c9i");
    EXPECT_EQ(CString(u"a").Compare(u"b"), -1);
    EXPECT_EQ(CString(u"b").Compare(u"a"), 1);
    EXPECT_EQ(CString().Compare(nullptr), 0);
    EXPECT_EQ(CString(u"\xE000").Compare(u"\xD800"), 1);  // code-unit order, as the wide C library
    EXPECT_EQ(CString(u"\u00c4BC").CompareNoCase(u"\u00e4bc"), 0);
    // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61), so upper-casing both sides would reverse the
    // result.
    EXPECT_EQ(CString(u"_").CompareNoCase(u"A"), -1);  // compared lower-cased: '_' < 'a'
    EXPECT_TRUE(CString(u"a") < u"b");
    EXPECT_TRUE(u"a" == CString(u"a"));
}
