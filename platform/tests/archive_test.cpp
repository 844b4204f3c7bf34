/*
 * Checks the byte layout that CArchive gives strings, integers, floats and time spans, and that
 * loading those bytes gives the values back. The tests store through an archive on a CMemFile,
 * compare the file's bytes with literal ones, then load from the same bytes through a second
 * archive. StoreString and LoadString make these two halves for strings; the number tests rewind
 * the one file instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "platform/oledatetime.h"

namespace {
std::vector<BYTE> StoreString(const CString& str)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << str;
    return file.GetData();
}
CString LoadString(const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CString str;
    ar >> str;
    return str;
}
}  // namespace

TEST(Archive, StringLengthPrefixes)
{
    // Unicode tag, then a byte, a word or a double word of length as the text grows.
    struct {
        int nLength;
        std::vector<BYTE> prefix;
    } const arrCases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    // The byte 0xFF and the word 0xFFFF mark the next wider length. So 254 fits the byte, 255 goes
    // out as FF then the word FF 00, and 0xFFFE already needs the double word, as FF FE FF would
    // read as the tag.
    for (const auto& c : arrCases) {
        CString str(std::u16string(static_cast<size_t>(c.nLength), u'\u00e9').c_str());
        std::vector<BYTE> bytes = StoreString(str);
        // Two bytes a character: 254 gives 4 + 508 = 512 bytes. A shorter result must end the test
        // here, since the next line reads a whole prefix from it.
        ASSERT_EQ(c.prefix.size() + 2 * static_cast<size_t>(c.nLength), bytes.size()) << c.nLength;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.nLength;
        EXPECT_EQ(str, LoadString(bytes)) << c.nLength;
    }
}

TEST(Archive, EightBitStringsAndFalseLengths)
{
    // MFC's 8-bit form: a length and ANSI bytes, no tag.
    EXPECT_EQ(CString(u"caf\u00e9"), LoadString({4, 'c', 'a', 'f', 0xE9}));
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteStringA(u"ab");
        CString strNotRead;
        EXPECT_THROW(ar >> strNotRead, CArchiveException);
    }
    EXPECT_EQ((std::vector<BYTE>{2, 'a', 'b'}), file.GetData());

    // A length far beyond the data ends in endOfFile, not in an allocation of that size.
    for (const std::vector<BYTE>& bytes : {std::vector<BYTE>{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'},
                                           std::vector<BYTE>{0xFF, 0xFE, 0xFF, 0x05, 'a', 0}, std::vector<BYTE>{}}) {
        try {
            // The first length is 0x7FFFFFFF characters with one byte behind it. Another exception
            // type would escape the catch and fail the test.
            LoadString(bytes);
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(CArchiveException::endOfFile, e.m_cause);
        }
    }
}

TEST(Archive, IntegersAreLittleEndian)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<int32_t>(-2) << static_cast<uint64_t>(0x0102030405060708ull);
    }
    EXPECT_EQ((std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}), file.GetData());
    // Storing left the position at the end, so loading needs the rewind.
    file.Seek(0, CFile::begin);
    CArchive ar(&file, CArchive::load);
    int32_t n = 0;
    uint64_t q = 0;
    ar >> n >> q;
    EXPECT_EQ(-2, n);
    EXPECT_EQ(0x0102030405060708ull, q);
}

TEST(Archive, FloatsAndSpansCarryTheirBytes)
{
    CMemFile file;
    COleDateTimeSpan odtsNull;
    odtsNull.SetStatus(COleDateTimeSpan::null);
    {
        CArchive ar(&file, CArchive::store);
        ar << 1.5f << COleDateTimeSpan(0.25) << odtsNull;
    }
    // The float's IEEE bytes; each span as its status (4 bytes) and its days as a double.
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
              file.GetData());
    file.Seek(0, CFile::begin);
    CArchive ar(&file, CArchive::load);
    float f = 0;
    COleDateTimeSpan a, b;
    ar >> f >> a >> b;
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(COleDateTimeSpan(0.25), a);
    EXPECT_EQ(COleDateTimeSpan::null, b.GetStatus());
}
