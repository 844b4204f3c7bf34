// The archive count form: its three widths and a count cut short.
#include <gtest/gtest.h>

#include "platform/archive.h"
#include "platform/archivecount.h"
#include "platform/memfile.h"

TEST(ArchiveCount, WidthsAndRoundTrip)
{
    // Each width's highest value is the mark for the next: 0xFFFE still fits the word, 0xFFFF
    // becomes the word FFFF and a double word, and 0xFFFFFFFF takes both marks and then eight
    // bytes, 14 in all.
    const struct {
        uint64_t nCount;
        std::vector<BYTE> bytes;
    } s_cases[] = {
        {0, {0, 0}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {0xFFFFFFFE, {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    for (const auto& c : s_cases) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            WriteArchiveCount(ar, c.nCount);
        }
        EXPECT_EQ(c.bytes, file.GetData()) << c.nCount;
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(c.nCount, ReadArchiveCount(ar));
    }

    CMemFile cut;
    // The mark promises a four-byte count, but one byte follows, so the read must throw.
    cut.SetData({0xFF, 0xFF, 1});
    CArchive ar(&cut, CArchive::load);
    EXPECT_THROW(ReadArchiveCount(ar), CArchiveException);
}
