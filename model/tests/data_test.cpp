// The byte-buffer holder of a task's cached content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/data.h"
#include "platform/memfile.h"

namespace {

TEST(ByteBufferHolder, LoadsCopiesAndClearsWithItsCrc)
{
    CData data;
    EXPECT_FALSE(data.HasData());
    EXPECT_EQ(data.GetCrc(), 0u);

    CMemFile file;
    const std::string strBytes = "123456789";
    file.SetData(std::vector<BYTE>(strBytes.begin(), strBytes.end()));
    data.LoadFromMemFile(file);
    EXPECT_TRUE(data.HasData());
    EXPECT_EQ(data.GetLength(), 9);
    EXPECT_EQ(data.GetCrc(), 0xCBF43926u) << "the check value of the standard CRC-32";
    EXPECT_TRUE(file.GetData().empty()) << "the memory file gave its bytes up";

    CData copy(data);
    EXPECT_EQ(copy.GetCrc(), 0xCBF43926u);
    CMemFile out;
    copy.WriteTo(out);
    EXPECT_EQ(std::string(out.GetData().begin(), out.GetData().end()), "123456789");

    // An empty holder copied into a full one leaves it empty; assigning a holder to itself changes nothing.
    CData empty;
    copy = empty;
    EXPECT_FALSE(copy.HasData());
    EXPECT_EQ(copy.GetLength(), 0);
    EXPECT_EQ(copy.GetCrc(), 0u);
    CData& self = data;
    data = self;
    EXPECT_EQ(data.GetLength(), 9);
    EXPECT_EQ(data.GetCrc(), 0xCBF43926u);
    data.Clear();
    EXPECT_FALSE(data.HasData());
}

}  // namespace
