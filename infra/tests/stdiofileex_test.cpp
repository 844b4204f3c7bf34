#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "infra/util/stdiofileex.h"
#include "platform/codepage.h"

namespace {

class TempFile {
public:
    TempFile()
    {
        char szTemplate[] = "/tmp/qel_text_XXXXXX";
        int fd = mkstemp(szTemplate);
        close(fd);
        m_str = szTemplate;
    }
    ~TempFile() { unlink(m_str.c_str()); }
    CString Path() const { return CString::FromUtf8(m_str); }
    void Put(const std::string& strBytes) const { std::ofstream(m_str, std::ios::binary | std::ios::trunc) << strBytes; }
    std::string Get() const
    {
        std::ifstream in(m_str, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_str;
};

std::string Utf16Le(std::u16string_view sv)
{
    std::string str;
    for (char16_t ch : sv) {
        str.push_back(static_cast<char>(ch & 0xFF));
        str.push_back(static_cast<char>(ch >> 8));
    }
    return str;
}

std::vector<CString> ReadLines(CStdioFileEx& file)
{
    std::vector<CString> arr;
    CString strLine;
    while (file.ReadString(strLine))
        arr.push_back(strLine);
    EXPECT_TRUE(strLine.IsEmpty());
    EXPECT_FALSE(file.ReadString(strLine));
    return arr;
}

TEST(StdioFileEx, MarkDetectionTable)
{
    const std::string strLong(10000, 'L');
    struct {
        const char* pszName;
        std::string strBytes;
        int nCodePageBefore;  // set before Open
        bool bUtf16;
        int nCodePageAfter;
        std::vector<CString> arrLines;
    } const cases[] = {
        {"UTF-16 with mark, CR LF", "\xFF\xFE" + Utf16Le(u"ab\r\n\u20ACz\r\nlast"), -1, true, -1, {u"ab", u"\u20ACz", u"last"}},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "\xC3\xA9t\xC3\xA9\r\nz\n", -1, false, 65001, {u"\u00E9t\u00E9", u"z"}},
        {"UTF-8 without mark, page set", "\xC3\xA9t\xC3\xA9\nz", 65001, false, 65001, {u"\u00E9t\u00E9", u"z"}},
        {"8-bit, ANSI code page", "\xE9t\xE9\r\n\x80", -1, false, -1, {u"\u00E9t\u00E9", u"\u20AC"}},
        {"big-endian mark is no mark", "\xFE\xFF", -1, false, -1, {u"\u00FE\u00FF"}},
        {"one byte is not UTF-16", "\xFF", -1, false, -1, {u"\u00FF"}},
        {"empty file", "", -1, false, -1, {}},
        {"empty lines", "\n\r\n\n", -1, false, -1, {u"", u"", u""}},
        {"long line", strLong + "\nx", -1, false, -1, {CString::FromUtf8(strLong), u"x"}},
        {"long UTF-16 line", "\xFF\xFE" + Utf16Le(CString::FromUtf8(strLong).view()), -1, true, -1, {CString::FromUtf8(strLong)}},
        // Bad input: lone surrogates and malformed UTF-8 become U+FFFD, the rest of the line survives.
        {"UTF-16 lone high surrogate", "\xFF\xFE" + Utf16Le(u"a\xD83D" "b\n\xDE00"), -1, true, -1, {u"a\uFFFDb", u"\uFFFD"}},
        {"UTF-16 pair kept", "\xFF\xFE" + Utf16Le(u"\xD83D\xDE00"), -1, true, -1, {u"\xD83D\xDE00"}},
        {"UTF-16 odd byte at end", "\xFF\xFE" + Utf16Le(u"ab") + "c", -1, true, -1, {u"ab"}},
        {"UTF-8 encoded surrogate", "\xEF\xBB\xBF" "a\xED\xA0\x80" "b", -1, false, 65001, {u"a\uFFFD\uFFFD\uFFFDb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempFile tmp;
        tmp.Put(c.strBytes);
        CStdioFileEx file;
        file.SetCodePage(c.nCodePageBefore);
        ASSERT_TRUE(file.Open(tmp.Path(), CFile::modeRead | CFile::typeText));
        EXPECT_EQ(file.IsFileUnicodeText(), c.bUtf16);
        EXPECT_EQ(file.GetCodePage(), c.nCodePageAfter);
        EXPECT_EQ(CStdioFileEx::IsUtf16File(tmp.Path()), c.bUtf16);
        EXPECT_EQ(ReadLines(file), c.arrLines);
    }
}

TEST(StdioFileEx, SeekToStartSkipsTheMarkAgain)
{
    TempFile tmp;
    tmp.Put("\xFF\xFE" + Utf16Le(u"one\r\ntwo\r\n"));
    CStdioFileEx file;
    ASSERT_TRUE(file.Open(tmp.Path(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 22u);
    EXPECT_EQ(file.GetCharacterCount(), 10u);
    CString strLine;
    ASSERT_TRUE(file.ReadString(strLine));
    ASSERT_TRUE(file.ReadString(strLine));
    EXPECT_EQ(strLine, u"two");
    EXPECT_EQ(file.GetPosition(), 22u);
    EXPECT_EQ(file.Seek(0, CFile::begin), 0u);
    ASSERT_TRUE(file.ReadString(strLine));
    EXPECT_EQ(strLine, u"one");
    EXPECT_THROW(file.Seek(0x80000000LL, CFile::begin), CFileException);
    EXPECT_EQ(file.GetPosition(), 12u);  // a refused seek leaves the position alone
}

TEST(StdioFileEx, WritesMarksOnlyAtTheStart)
{
    TempFile tmp;
    const UINT nLogFlags = 0x2070A1;  // create without truncation, write, deny write, no inherit, text, UTF-16
    {
        CStdioFileEx file;
        ASSERT_TRUE(file.Open(tmp.Path(), nLogFlags));
        file.WriteString(u"a\u20AC\r\n");
    }
    {
        CStdioFileEx file;
        ASSERT_TRUE(file.Open(tmp.Path(), nLogFlags));
        file.SeekToEnd();
        file.WriteString(u"b\xD800\r\n");  // a lone surrogate is written as it stands in UTF-16
    }
    EXPECT_EQ(tmp.Get(), "\xFF\xFE" + Utf16Le(u"a\u20AC\r\nb\xD800\r\n"));

    struct {
        const char* pszName;
        int nCodePage;
        bool bMark;
        const char16_t* pszText;
        std::string strExpected;
    } const cases[] = {
        {"UTF-8 with mark", 65001, true, u"\u00E9\u6F22", "\xEF\xBB\xBF\xC3\xA9\xE6\xBC\xA2"},
        {"UTF-8 without mark", 65001, false, u"\u00E9", "\xC3\xA9"},
        {"UTF-8 lone surrogate", 65001, false, u"a\xDC00" "b", "a\xEF\xBF\xBD" "b"},
        {"ANSI unmappable", -1, true, u"\u00E9\u6F22!", "\xE9#!"},
        {"ANSI lone surrogate", -1, true, u"x\xD800", "x#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        TempFile out;
        CStdioFileEx file;
        file.SetCodePage(c.nCodePage);
        file.SetWriteByteOrderMark(c.bMark);
        ASSERT_TRUE(file.Open(out.Path(), CFile::modeCreate | CFile::modeWrite));
        file.WriteString(c.pszText);
        file.Close();
        EXPECT_EQ(out.Get(), c.strExpected);
    }
}

TEST(StdioFileEx, OpenFailuresAndTheThrowingConstructor)
{
    CStdioFileEx file;
    CFileException error;
    EXPECT_FALSE(file.Open(u"/no/such/folder/file.txt", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, 2);
    EXPECT_EQ(error.m_strFileName, u"/no/such/folder/file.txt");
    EXPECT_EQ(file.GetCharacterCount(), 0u);
    EXPECT_FALSE(CStdioFileEx::IsUtf16File(u"/no/such/file"));
    EXPECT_THROW(CStdioFileEx(u"/no/such/folder/file.txt", CFile::modeRead), CFileException);
    EXPECT_NE(CStdioFileEx::GetUserAnsiCodePage(), 0u);
}

}  // namespace
