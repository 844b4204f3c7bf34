/*
 * Checks the conversions between UTF-8, UTF-16 and the ANSI code page with fixed tables, round
 * trips and input that has no exact counterpart. Malformed UTF-8 and lone surrogates become
 * U+FFFD, while characters the ANSI page lacks become a question mark or the caller's substitute.
 * The ANSI page is a setting that outlasts a call, so the tests rely on finding 1252 and on it
 * being put back.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"

TEST(CodePageTest, Utf8ToUtf16)
{
    struct Case {
        const char* pszUtf8;
        std::u16string strWant;
    };
    // E2 82 is a good start of a three-byte character, so it counts as one error and the A after
    // it survives. E0 cannot be followed by 80, so E0 80 80 counts as three.
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", u"a\u00e9\u20ac"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"\xEF\xBB\xBF", u"\xFEFF"},
        // Each maximal ill-formed subsequence is one U+FFFD.
        {"\xC0\x80", u"\xFFFD\xFFFD"},
        {"\xE0\x80\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"\xE2\x82", u"\xFFFD"},
        {"\xE2\x82" "A", u"\xFFFD" "A"},
        {"\xF0\x9F\x98" "x", u"\xFFFD" "x"},
        {"\x80\xBF", u"\xFFFD\xFFFD"},
        {"\xF8\x88\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"\xFF", u"\xFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.pszUtf8), c.strWant) << c.pszUtf8;
}

TEST(CodePageTest, Utf16ToUtf8)
{
    struct Case {
        std::u16string str;
        std::string strWant;
    };
    const Case cases[] = {
        {u"a\u00e9\u20ac", "a\xC3\xA9\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xDC00x", "\xEF\xBF\xBDx"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.str), c.strWant);
    // Valid text survives the round trip.
    std::u16string str;
    // Takes the values on both sides of each change in UTF-8 length and of the surrogate gap.
    for (char32_t cp : {0x1, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF}) {
        if (cp < 0x10000) {
            str += static_cast<char16_t>(cp);
        } else {
            // 0x10FFFF leaves 0xFFFFF, which splits into 0x3FF and 0x3FF and gives DBFF DFFF.
            str += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            str += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(str)), str);
}

TEST(CodePageTest, Ansi1252)
{
    ASSERT_EQ(GetAnsiCodePage(), 1252u);
    std::string strAll;
    for (int b = 0; b < 256; ++b) strAll += static_cast<char>(b);
    std::u16string str = AnsiToUtf16(strAll);
    ASSERT_EQ(str.size(), 256u);
    EXPECT_EQ(str[0x80], u'\u20AC');
    EXPECT_EQ(str[0x81], u'\u0081');
    EXPECT_EQ(str[0x8A], u'\u0160');
    EXPECT_EQ(str[0x9F], u'\u0178');
    EXPECT_EQ(str[0xA0], u'\u00A0');
    EXPECT_EQ(str[0xFF], u'\u00FF');
    EXPECT_EQ(Utf16ToAnsi(str), strAll);  // every byte survives
    // One mark each for U+0100, the whole pair and the lone surrogate.
    EXPECT_EQ(Utf16ToAnsi(u"a\u0100\xD83D\xDE00\xD800z"), "a???z");
    EXPECT_EQ(Utf16ToAnsi(u"\u0100", '#'), "#");
}

TEST(CodePageTest, OnlySingleByteCodePagesAreAccepted)
{
    EXPECT_FALSE(SetAnsiCodePage(65001));
    EXPECT_FALSE(SetAnsiCodePage(932));
    EXPECT_FALSE(SetAnsiCodePage(949));
    EXPECT_FALSE(SetAnsiCodePage(37));  // EBCDIC: single-byte, but not ASCII
    EXPECT_FALSE(SetAnsiCodePage(99999));
    EXPECT_EQ(GetAnsiCodePage(), 1252u);
    ASSERT_TRUE(SetAnsiCodePage(28591));
    EXPECT_EQ(AnsiToUtf16("\x80\xE9"), u"\u0080\u00e9");
    EXPECT_EQ(Utf16ToAnsi(u"\u20AC\u0080"), "?\x80");
    ASSERT_TRUE(SetAnsiCodePage(1251));
    EXPECT_EQ(AnsiToUtf16("\xC0\x88\x98"), u"\u0410\u20AC\uFFFD");  // 0x98 is unassigned
    // U+FFFD does not turn back into 0x98, so an unassigned byte is lost on the round trip.
    EXPECT_EQ(Utf16ToAnsi(u"\u044F\u00E9\uFFFD"), "\xFF??");
    ASSERT_TRUE(SetAnsiCodePage(1252));
    EXPECT_EQ(AnsiToUtf16("\x80"), u"\u20AC");
}
