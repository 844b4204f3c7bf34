// The stored form of the data keys of encrypted list fields: made and opened with the master key, refused
// with another key or when a byte was changed, kept as stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "tevcmn/encryptionkey.h"

namespace {

const CString kMaster(u"master key text");

TEST(EncryptionKey, OpensOnlyWithTheMasterKeyThatMadeIt)
{
    CEncryptionKey key;
    ASSERT_TRUE(CEncryptionKey::GenerateKey(key, kMaster));
    ASSERT_EQ(key.GetKeySize(), 61u);
    EXPECT_EQ(key.GetKeyData()[0], 2);

    CEncryptionKey same(key.GetKeyData(), key.GetKeySize(), kMaster);
    EXPECT_TRUE(same.Open());
    EXPECT_TRUE(same == key);
    CEncryptionKey other(key.GetKeyData(), key.GetKeySize(), CString(u"another master key"));
    EXPECT_FALSE(other.Open());
    CEncryptionKey none(key.GetKeyData(), key.GetKeySize(), CString());
    EXPECT_FALSE(none.Open());

    // Every byte counts: nonce, wrapped key and tag.
    for (size_t i : {size_t(0), size_t(5), size_t(30), size_t(60)}) {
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
        EXPECT_EQ(vecSealed.size(), nSize + 29);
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

std::vector<BYTE> FromHex(const char* psz)
{
    std::vector<BYTE> vec;
    for (size_t i = 0; psz[i] && psz[i + 1]; i += 2) vec.push_back(static_cast<BYTE>(std::stoi(std::string(psz + i, 2), nullptr, 16)));
    return vec;
}

const char kFirstFormKey[] =
    "01101112131415161718191a1b1c1d1e1f141cba06be987bc1598cd716c690774a941f6150bd7f171150fa180df6b7649af1eb"
    "b316a3810a35d58c479edf1f772857b3c474f329d0c76a9c150e049a16bb";
const char kCurrentFormKey[] =
    "02303132333435363738393a3bbef3b6b92b2f4e92570a265551ee5c7087b548c1b7455ed9047c2a777759d831d41a521e26f0"
    "9fdc583d3d766e9f2e30";

struct SSealedValue {
    const char* pszPlain;
    const char* pszSealed;
};

// The stored key opens with the master key that made it, and only with it, and keeps its stored bytes.
CEncryptionKey OpenedKey(const char* pszStored)
{
    const std::vector<BYTE> vecKey = FromHex(pszStored);
    CEncryptionKey key(vecKey.data(), vecKey.size(), kMaster);
    EXPECT_TRUE(key.Open());
    EXPECT_EQ(std::vector<BYTE>(key.GetKeyData(), key.GetKeyData() + key.GetKeySize()), vecKey);
    EXPECT_FALSE(CEncryptionKey(vecKey.data(), vecKey.size(), CString(u"another master key")).Open());
    return key;
}

// Each value decrypts to its plain text, and not with its last byte changed.
void ExpectValuesOpen(const CEncryptionKey& key, std::initializer_list<SSealedValue> values)
{
    for (const SSealedValue& v : values) {
        const std::vector<BYTE> vecSealed = FromHex(v.pszSealed);
        std::vector<BYTE> vecOpened;
        ASSERT_TRUE(key.Decrypt(vecSealed.data(), vecSealed.size(), vecOpened)) << v.pszPlain;
        EXPECT_EQ(std::string(vecOpened.begin(), vecOpened.end()), v.pszPlain);
        std::vector<BYTE> vecChanged = vecSealed;
        vecChanged.back() ^= 1;
        EXPECT_FALSE(key.Decrypt(vecChanged.data(), vecChanged.size(), vecOpened)) << v.pszPlain;
    }
}

// Keys and values written by the first stored form (HMAC-SHA-256 key stream with a tag) still open, so
// that no list stored before is lost. Made with the data key 05 12 1f .. (i * 13 + 5) and fixed nonces.
TEST(EncryptionKey, KeysAndValuesOfTheFirstFormStillOpen)
{
    const CEncryptionKey key = OpenedKey(kFirstFormKey);
    ExpectValuesOpen(key, {
        {"", "01a0a1a2a3a4a5a6a7a8a9aaabacadaeaf98f7148425b376e81b222647ebd32cfd"},
        {"Anna", "01a0a1a2a3a4a5a6a7a8a9aaabacadaeaf9d154c5bc3dade70e04376e63114203638fb6aa8"},
        {"M\xc3\xbc" "ller-L\xc3\xbc" "denscheidt, Stra\xc3\x9f" "e 12 und noch viel mehr Text",
         "01a0a1a2a3a4a5a6a7a8a9aaabacadaeaf91b89e56da5fb432ce60292bf926751a95b0fb822f0f464c97c125766a82a64d498d5a"
         "d9c7d31ba6a3e20f75afb82e614e92abc4f31793af02b93cba429289ee7b2dbd3456b26b3cae"},
    });
}

// The form written now, as an independent AES-256-GCM and HKDF-SHA-256 implementation made it from the
// same data key and fixed nonces: version 2, nonce, cipher text, tag, the version byte as associated data.
TEST(EncryptionKey, CurrentFormMatchesAnIndependentImplementation)
{
    const CEncryptionKey key = OpenedKey(kCurrentFormKey);
    const char* pszAnna = "02c0c1c2c3c4c5c6c7c8c9cacb7e1014c5a87294abc99554c55a760c2b2e3ac5ab";
    ExpectValuesOpen(key, {{"", "02c0c1c2c3c4c5c6c7c8c9cacb58f4e8c837383d3453f286ce7aec9fa0"}, {"Anna", pszAnna}});
    // The same data key in the first form opens values of either form; the first form is never written.
    const CEncryptionKey first = OpenedKey(kFirstFormKey);
    const std::vector<BYTE> vecAnna = FromHex(pszAnna);
    std::vector<BYTE> vecOpened, vecSealed;
    ASSERT_TRUE(first.Decrypt(vecAnna.data(), vecAnna.size(), vecOpened));
    EXPECT_EQ(std::string(vecOpened.begin(), vecOpened.end()), "Anna");
    ASSERT_TRUE(first.Encrypt(vecOpened.data(), vecOpened.size(), vecSealed));
    EXPECT_EQ(vecSealed[0], 2);
    EXPECT_EQ(vecSealed.size(), 4u + 29u);
    ASSERT_TRUE(key.Decrypt(vecSealed.data(), vecSealed.size(), vecOpened));
    EXPECT_EQ(std::string(vecOpened.begin(), vecOpened.end()), "Anna");
    // A first-form value does not open under a key of the current form, even with the same data key.
    const std::vector<BYTE> vecFirstAnna = FromHex("01a0a1a2a3a4a5a6a7a8a9aaabacadaeaf9d154c5bc3dade70e04376e63114203638fb6aa8");
    EXPECT_FALSE(key.Decrypt(vecFirstAnna.data(), vecFirstAnna.size(), vecOpened));
}

}  // namespace
