/*
 * Pins down how a CGuid is stored and parsed and what the file checksum returns. One fixed GUID
 * goes through a CMemFile and back, 200 fresh ones go through text and back, and malformed texts
 * must give the null GUID. The checksum test works on a real file in the temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/crc32.h"
#include "tevcmn/guid.h"

namespace {

TEST(Guid, ArchiveFormIsTheLittleEndianLayoutAndEndsShortReads)
{
    const CGuid guid(u"01234567-89AB-CDEF-0123-456789ABCDEF");
    CMemFile file;
    {
        // The inner scope ends the storing archive before the bytes are compared, since an archive
        // may hold written data in its buffer until then.
        CArchive ar(&file, CArchive::store);
        ar << guid;
    }
    // Data1 to Data3 are stored low byte first, so 89AB becomes AB 89, while the eight Data4 bytes
    // keep their text order.
    const std::vector<BYTE> expected{0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                     0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(expected, file.GetData());
    file.Seek(0, CFile::begin);
    CGuid read;
    CArchive ar(&file, CArchive::load);
    ar >> read;
    EXPECT_EQ(guid, read);

    // One byte short of the 16 a GUID takes.
    CMemFile shortFile(expected.data(), 15);
    CArchive arShort(&shortFile, CArchive::load);
    EXPECT_THROW(arShort >> read, CArchiveException);
}

TEST(Guid, TextFormRoundTripsAndCreatedGuidsAreVersion4)
{
    std::set<std::u16string> setSeen;
    for (int i = 0; i < 200; ++i) {
        CGuid guid = CGuid::Create();
        CString str = guid.ToString();
        ASSERT_EQ(36, str.GetLength());
        // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), which holds the version.
        EXPECT_EQ(u'4', str[14]);
        EXPECT_TRUE(setSeen.insert(str.str()).second);
        EXPECT_EQ(guid, CGuid(str));
        CString strBraced = u"{" + str + u"}";
        strBraced.MakeLower();
        EXPECT_EQ(guid, CGuid(strBraced));
    }
    GUID g = CGuid(u"01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(0x01234567u, g.Data1);
    EXPECT_EQ(0x89ABu, g.Data2);
    EXPECT_EQ(0xCDEFu, g.Data3);
    EXPECT_EQ(0x01, g.Data4[0]);
    EXPECT_EQ(0xEF, g.Data4[7]);
}

TEST(Guid, MalformedTextsGiveTheNullGuid)
{
    // The last text has 36 UTF-16 units, as the emoji takes two, so its length alone does not rule
    // it out.
    const char16_t* const s_bad[] = {u"",
                                     u"01234567-89AB-CDEF-0123-456789ABCDE",
                                     u"01234567-89AB-CDEF-0123-456789ABCDEFA",
                                     u"01234567+89AB-CDEF-0123-456789ABCDEF",
                                     u"0123456G-89AB-CDEF-0123-456789ABCDEF",
                                     u"{01234567-89AB-CDEF-0123-456789ABCDEF",
                                     u" 01234567-89AB-CDEF-0123-456789ABCDEF",
                                     u"01234567-89AB-CDEF-0123-456789ABCD\U0001F600"};
    for (const char16_t* psz : s_bad) {
        EXPECT_TRUE(CGuid(psz).IsNull()) << CString(psz).ToUtf8();
        // A random start value shows that a failed Parse leaves its output untouched.
        GUID g = CGuid::Create();
        GUID gBefore = g;
        EXPECT_FALSE(CGuid::Parse(psz, g));
        EXPECT_EQ(gBefore, g);
    }
    EXPECT_TRUE(CGuid(static_cast<LPCTSTR>(nullptr)).IsNull());
}

TEST(Crc32, KnownAnswerAndFailureCountsAsZero)
{
    std::string strPath = ::testing::TempDir() + "crc32_check.bin";
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    ASSERT_NE(nullptr, pFile);
    std::fputs("123456789", pFile);
    std::fclose(pFile);
    // CBF43926 is the standard CRC-32 check value for this nine-digit text.
    EXPECT_EQ(0xCBF43926u, CCrc32::FileCrc32Win32(CString::FromUtf8(strPath)));
    std::remove(strPath.c_str());
    EXPECT_EQ(0u, CCrc32::FileCrc32Win32(CString::FromUtf8(strPath)));
    EXPECT_EQ(0u, CCrc32::FileCrc32Win32(CString::FromUtf8(::testing::TempDir())));
    EXPECT_EQ(0u, CCrc32::FileCrc32Win32(nullptr));
}

}  // namespace
