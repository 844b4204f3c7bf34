// The stored form of the data keys of encrypted list fields: made and opened with the master key, refused
// with another key or when a byte was changed, kept as stored.
#include <gtest/gtest.h>

#include <vector>

#include "tevcmn/encryptionkey.h"

namespace {

const CString kMaster(u"master key text");

TEST(EncryptionKey, OpensOnlyWithTheMasterKeyThatMadeIt)
{
    CEncryptionKey key;
    ASSERT_TRUE(CEncryptionKey::GenerateKey(key, kMaster));
    ASSERT_EQ(key.GetKeySize(), 81u);
    EXPECT_EQ(key.GetKeyData()[0], 1);

    CEncryptionKey same(key.GetKeyData(), key.GetKeySize(), kMaster);
    EXPECT_TRUE(same.Open());
    EXPECT_TRUE(same == key);
    CEncryptionKey other(key.GetKeyData(), key.GetKeySize(), CString(u"another master key"));
    EXPECT_FALSE(other.Open());
    CEncryptionKey none(key.GetKeyData(), key.GetKeySize(), CString());
    EXPECT_FALSE(none.Open());

    // Every byte counts: nonce, wrapped key and tag.
    for (size_t i : {size_t(0), size_t(5), size_t(30), size_t(80)}) {
        std::vector<BYTE> vecBytes(key.GetKeyData(), key.GetKeyData() + key.GetKeySize());
        vecBytes[i] ^= 0x01;
        CEncryptionKey changed(vecBytes.data(), vecBytes.size(), kMaster);
        EXPECT_FALSE(changed.Open()) << i;
        EXPECT_EQ(changed.GetKeySize(), key.GetKeySize());
    }
    std::vector<BYTE> vecShort(key.GetKeyData(), key.GetKeyData() + 48);
    CEncryptionKey cut(vecShort.data(), vecShort.size(), kMaster);
    EXPECT_FALSE(cut.Open());
    EXPECT_EQ(cut.GetKeySize(), 48u);
}

TEST(EncryptionKey, EveryKeyIsNewAndNoneWithoutAMasterKey)
{
    CEncryptionKey a, b;
    ASSERT_TRUE(CEncryptionKey::GenerateKey(a, kMaster));
    ASSERT_TRUE(CEncryptionKey::GenerateKey(b, kMaster));
    EXPECT_FALSE(a == b);
    CEncryptionKey unchanged = a;
    EXPECT_FALSE(CEncryptionKey::GenerateKey(unchanged, CString()));
    EXPECT_TRUE(unchanged == a);
}

}  // namespace
