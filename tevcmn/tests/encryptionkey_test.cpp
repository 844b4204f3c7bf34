// The stored form of the data keys of encrypted list fields: made and opened with the master key, refused
// with another key or when a byte was changed, kept as stored.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(EncryptionKey, ValuesRoundTripOnlyUnderTheirOwnKeyAndUnchanged)
{
    CEncryptionKey key, other;
    ASSERT_TRUE(CEncryptionKey::GenerateKey(key, kMaster));
    ASSERT_TRUE(CEncryptionKey::GenerateKey(other, kMaster));
    // Empty, shorter and longer than one stream block, and across several blocks.
    for (size_t nSize : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(200)}) {
        std::vector<BYTE> vecPlain(nSize);
        for (size_t i = 0; i < nSize; ++i) vecPlain[i] = static_cast<BYTE>(i * 7 + 1);
        std::vector<BYTE> vecSealed, vecAgain, vecOpened;
        ASSERT_TRUE(key.Encrypt(vecPlain.data(), nSize, vecSealed)) << nSize;
        ASSERT_TRUE(key.Encrypt(vecPlain.data(), nSize, vecAgain));
        EXPECT_NE(vecSealed, vecAgain) << "a fresh nonce per value";
        ASSERT_TRUE(key.Decrypt(vecSealed.data(), vecSealed.size(), vecOpened));
        EXPECT_EQ(vecPlain, vecOpened);
        if (nSize > 4) {
            EXPECT_EQ(vecSealed.end(), std::search(vecSealed.begin(), vecSealed.end(), vecPlain.begin(), vecPlain.begin() + 4));
        }
        EXPECT_FALSE(other.Decrypt(vecSealed.data(), vecSealed.size(), vecOpened)) << "another field's key";
        for (size_t i = 0; i < vecSealed.size(); i += 5) {
            std::vector<BYTE> vecChanged = vecSealed;
            vecChanged[i] ^= 0x20;
            vecOpened = {9};
            EXPECT_FALSE(key.Decrypt(vecChanged.data(), vecChanged.size(), vecOpened)) << nSize << " " << i;
            EXPECT_EQ(std::vector<BYTE>{9}, vecOpened);
        }
        EXPECT_FALSE(key.Decrypt(vecSealed.data(), vecSealed.size() - 1, vecOpened));
    }
    // A key that is not open neither encrypts nor decrypts.
    CEncryptionKey closed(key.GetKeyData(), key.GetKeySize(), kMaster);
    std::vector<BYTE> vecOut;
    const BYTE b = 1;
    EXPECT_FALSE(closed.Encrypt(&b, 1, vecOut));
    ASSERT_TRUE(closed.Open());
    ASSERT_TRUE(closed.Encrypt(&b, 1, vecOut));
    std::vector<BYTE> vecBack;
    ASSERT_TRUE(key.Decrypt(vecOut.data(), vecOut.size(), vecBack));
    EXPECT_EQ(std::vector<BYTE>{1}, vecBack);
}

}  // namespace
