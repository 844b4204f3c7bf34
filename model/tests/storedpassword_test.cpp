#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/cryptcontext.h"
#include "model/core/storedpassword.h"
#include "platform/md5.h"
#include "platform/rc2.h"

namespace {

std::string HexOf(const BYTE* p, size_t n)
{
    static const char s_digits[] = "0123456789abcdef";
    std::string str;
    for (size_t i = 0; i < n; ++i) {
        str += s_digits[p[i] >> 4];
        str += s_digits[p[i] & 15];
    }
    return str;
}

// The letter form written out by hand from hex: 0-9 -> A-J, a-f -> K-P.
std::string LettersOfHex(const std::string& strHex)
{
    std::string str;
    for (char ch : strHex) str += static_cast<char>(ch <= '9' ? 'A' + (ch - '0') : 'K' + (ch - 'a'));
    return str;
}

// Expected stored text built step by step from the primitives: MD5 key, RC2 with 128 effective bits,
// CBC from a zero IV and PKCS#5 padding, done here rather than by the cipher classes under test.
std::string ExpectedLetters(const std::string& strKeyText, const std::u16string& strPlain)
{
    CMd5::CDigest key = CMd5::Hash(strKeyText.data(), strKeyText.size());
    CRc2 rc2;
    rc2.SetKey(key.data(), key.size(), 128);
    std::vector<BYTE> data;
    for (char16_t ch : strPlain) {
        data.push_back(static_cast<BYTE>(ch & 0xFF));
        data.push_back(static_cast<BYTE>(ch >> 8));
    }
    const BYTE nPad = static_cast<BYTE>(8 - data.size() % 8);
    data.insert(data.end(), nPad, nPad);
    BYTE arrChain[8] = {};
    std::string strHex;
    for (size_t i = 0; i < data.size(); i += 8) {
        BYTE arrIn[8], arrOut[8];
        for (int j = 0; j < 8; ++j) arrIn[j] = data[i + j] ^ arrChain[j];
        rc2.EncryptBlock(arrIn, arrOut);
        std::copy(arrOut, arrOut + 8, arrChain);
        strHex += HexOf(arrOut, 8);
    }
    return LettersOfHex(strHex);
}

CString U(const std::u16string& str) { return CString(str.c_str(), static_cast<int>(str.size())); }
std::string Narrow(const CString& str) { return CString(str).ToUtf8(); }

// Restores the default passphrase (and an unkeyed context) after each test.
class StoredPassword : public ::testing::Test {
protected:
    void TearDown() override { SetStoredPasswordPassphrase(STORED_PASSWORD_PASSPHRASE_DEFAULT); }
};

}  // namespace

// The primitives the expected values rest on, against their published test vectors.
TEST_F(StoredPassword, PrimitivesMatchPublishedVectors)
{
    const std::string strMsg = "message digest";
    CMd5::CDigest digest = CMd5::Hash(strMsg.data(), strMsg.size());
    EXPECT_EQ(HexOf(digest.data(), digest.size()), "f96b697d7cb7938d525a2f31aaf161d0");  // RFC 1321
    const BYTE arrKey[16] = {0x88, 0xbc, 0xa9, 0x0e, 0x90, 0x87, 0x5a, 0x7f, 0x0f, 0x79, 0xc3, 0x84, 0x62, 0x7b, 0xaf, 0xb2};
    CRc2 rc2;
    rc2.SetKey(arrKey, sizeof arrKey, 128);
    const BYTE arrZero[8] = {};
    BYTE arrOut[8];
    rc2.EncryptBlock(arrZero, arrOut);
    EXPECT_EQ(HexOf(arrOut, 8), "2269552ab0f85ca6");  // RFC 2268, 128 effective bits
}

TEST_F(StoredPassword, EncryptsToTheKnownLetters)
{
    // Cipher texts of an independent RC2-CBC implementation for MD5("0123456789ABCDEFGHIJKLMNOPQRSTUV").
    SetStoredPasswordPassphrase("0123456789ABCDEFGHIJKLMNOPQRSTUV");
    CString strOut;
    ASSERT_TRUE(EncryptString(u"pw", strOut));
    EXPECT_EQ(Narrow(strOut), LettersOfHex("8dafbe42eb07127f"));
    EXPECT_EQ(Narrow(strOut), "INKPLOECOLAHBCHP");
    ASSERT_TRUE(EncryptString(u"", strOut));
    EXPECT_EQ(Narrow(strOut), LettersOfHex("ebbe3e5d924f36e9"));

    // With the default passphrase, across sizes, non-ASCII text and the 1000-byte chunk boundary.
    SetStoredPasswordPassphrase(STORED_PASSWORD_PASSPHRASE_DEFAULT);
    const std::u16string arrPlain[] = {u"", u"abc", u"abcd", u"Secret#1", u"P\u00e4ss\u20ac\U0001F600", std::u16string(501, u'x'),
                                       std::u16string(1200, u'\u00e9')};
    for (const auto& strPlain : arrPlain) {
        CString strStored, strBack;
        ASSERT_TRUE(EncryptString(U(strPlain), strStored));
        EXPECT_EQ(Narrow(strStored), ExpectedLetters(STORED_PASSWORD_PASSPHRASE_DEFAULT, strPlain)) << strPlain.size();
        EXPECT_EQ(strStored.GetLength(), static_cast<int>(16 * (2 * strPlain.size() / 8 + 1)));
        CString strAgain;
        ASSERT_TRUE(EncryptString(U(strPlain), strAgain));
        EXPECT_EQ(strAgain, strStored);  // no salt, zero IV: the same text every time
        ASSERT_TRUE(DecryptString(strStored, strBack));
        EXPECT_EQ(strBack, U(strPlain));
    }
    CString strEmpty, str3, str4;
    ASSERT_TRUE(EncryptString(u"", strEmpty));
    ASSERT_TRUE(EncryptString(u"abc", str3));
    ASSERT_TRUE(EncryptString(u"abcd", str4));
    EXPECT_EQ(strEmpty.GetLength(), 16);
    EXPECT_EQ(str3.GetLength(), 16);
    EXPECT_EQ(str4.GetLength(), 32);
}

TEST_F(StoredPassword, PassphraseIsASetting)
{
    CString strDefault, strOther;
    ASSERT_TRUE(EncryptString(u"Secret#1", strDefault));
    SetStoredPasswordPassphrase("Zx9Mqw2Lrt5Ny8Bvc1Hjk4Fgd7Sp3Wea");
    EXPECT_EQ(GetStoredPasswordPassphrase(), CStringA("Zx9Mqw2Lrt5Ny8Bvc1Hjk4Fgd7Sp3Wea"));
    ASSERT_TRUE(EncryptString(u"Secret#1", strOther));
    EXPECT_NE(strOther, strDefault);
    EXPECT_EQ(Narrow(strOther), ExpectedLetters("Zx9Mqw2Lrt5Ny8Bvc1Hjk4Fgd7Sp3Wea", u"Secret#1"));
    // A text stored under the other passphrase fails its padding check here, out unchanged.
    SetStoredPasswordPassphrase(STORED_PASSWORD_PASSPHRASE_DEFAULT);
    CString strLong;
    ASSERT_TRUE(EncryptString(u"a longer password of several blocks", strLong));
    SetStoredPasswordPassphrase("Zx9Mqw2Lrt5Ny8Bvc1Hjk4Fgd7Sp3Wea");
    CString strDecoded = u"unchanged";
    EXPECT_FALSE(DecryptString(strLong, strDecoded));
    EXPECT_EQ(strDecoded, CString(u"unchanged"));
}

TEST_F(StoredPassword, TextNotInLetterFormFailsCleanly)
{
    CString strStored;
    ASSERT_TRUE(EncryptString(u"Secret#1", strStored));
    const CString arrBad[] = {
        u"",                                    // no final block
        u"ABC",                                 // odd length
        u"ABCDEFGHIJKLMN",                      // 7 bytes: not whole blocks
        u"ABCDEFGHIJKLMNOQ",                    // a letter past P
        u"ABCDEFGH IJKLMNO",                    // a blank
        u"0123456789abcdef",                    // hex is not the letter form
        u"ABCD\u00c4FGHIJKLMNOP",               // non-ASCII
        CString(u"AAAAAAAAAAAAAAAA"),           // letters, but the padding is wrong
        strStored.Left(strStored.GetLength() - 16) + u"AAAAAAAAAAAAAAAA",
    };
    for (const CString& strBad : arrBad) {
        CString strOut = u"unchanged";
        EXPECT_FALSE(DecryptString(strBad, strOut)) << Narrow(strBad);
        EXPECT_EQ(strOut, CString(u"unchanged"));
    }
    // Small letters a-p are the same letters.
    CString strLower = strStored, strOut;
    strLower.MakeLower();
    ASSERT_TRUE(DecryptString(strLower, strOut));
    EXPECT_EQ(strOut, CString(u"Secret#1"));

    CByteArray bytes;
    bytes.Add(0x00);
    bytes.Add(0x9F);
    bytes.Add(0xFF);
    CString strLetters;
    ASSERT_TRUE(BytesToLetters(bytes, strLetters));
    EXPECT_EQ(strLetters, CString(u"AAJPPP"));
    CByteArray back;
    ASSERT_TRUE(LettersToBytes(u"aaJpPp", back));
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back[1], 0x9F);
    EXPECT_FALSE(LettersToBytes(u"AAZ", back));
    EXPECT_EQ(back.GetSize(), 3);  // unchanged on failure
}

TEST_F(StoredPassword, DecryptedTextStopsAtTheFirstZeroUnit)
{
    CCryptContext& context = GetStoredPasswordContext();
    const BYTE arrPlain[] = {'a', 0, 'b', 0, 0, 0, 'c', 0, 'd'};
    CByteArray cipher;
    ASSERT_TRUE(context.EncryptBytes(arrPlain, 4, cipher));
    CString strLetters, strOut;
    BytesToLetters(cipher, strLetters);
    ASSERT_TRUE(DecryptString(strLetters, strOut));
    EXPECT_EQ(strOut, CString(u"ab"));
    ASSERT_TRUE(context.EncryptBytes(arrPlain, sizeof arrPlain, cipher));
    BytesToLetters(cipher, strLetters);
    ASSERT_TRUE(DecryptString(strLetters, strOut));
    EXPECT_EQ(strOut, CString(u"ab"));
    ASSERT_TRUE(context.EncryptBytes(arrPlain + 6, 3, cipher));  // odd length: the last unit's high byte is 0
    BytesToLetters(cipher, strLetters);
    ASSERT_TRUE(DecryptString(strLetters, strOut));
    EXPECT_EQ(strOut, CString(u"cd"));
}

TEST_F(StoredPassword, SetKeyCombinesTextWithThePassphrase)
{
    const std::string strPass = STORED_PASSWORD_PASSPHRASE_DEFAULT;
    const BYTE arrData[] = {1, 2, 3, 4, 5};
    auto CipherOf = [&](CCryptContext& context) {
        CByteArray out;
        EXPECT_TRUE(context.EncryptBytes(arrData, sizeof arrData, out));
        return HexOf(out.GetData(), static_cast<size_t>(out.GetSize()));
    };
    auto CipherOfKeyText = [&](const std::string& strKeyText) {
        CRc2Cbc cipher;
        CMd5::CDigest key = CMd5::Hash(strKeyText.data(), strKeyText.size());
        cipher.SetKey(key.data(), key.size(), 128);
        std::vector<BYTE> out;
        EXPECT_TRUE(cipher.Encrypt(arrData, sizeof arrData, TRUE, out));
        return HexOf(out.data(), out.size());
    };
    CCryptContext plain, same, four, longer, empty;
    EXPECT_EQ(CipherOf(plain), CipherOfKeyText(strPass));  // keyed on first use
    ASSERT_TRUE(same.SetKey(CString::FromUtf8(strPass)));
    EXPECT_EQ(CipherOf(same), CipherOf(plain));
    ASSERT_TRUE(four.SetKey(u"w\u00e9b1"));  // ANSI: one byte for the e-acute
    EXPECT_EQ(CipherOf(four), CipherOfKeyText(strPass.substr(4) + "w\xe9" "b1"));
    const std::string strLong = "a key text longer than the thirty-two characters";
    ASSERT_TRUE(longer.SetKey(CString::FromUtf8(strLong)));
    EXPECT_EQ(CipherOf(longer), CipherOfKeyText(strLong));
    ASSERT_TRUE(empty.SetKey(u""));
    EXPECT_EQ(CipherOf(empty), CipherOf(plain));
    // Rekeying replaces the key; a released context keys again on its next use.
    ASSERT_TRUE(longer.SetKey(u"w\u00e9b1"));
    EXPECT_EQ(CipherOf(longer), CipherOf(four));
    longer.Release();
    EXPECT_FALSE(longer.IsKeyed());
    EXPECT_EQ(CipherOf(longer), CipherOf(plain));

    CByteArray out;
    EXPECT_FALSE(plain.DecryptBytes(nullptr, 0, out));
    EXPECT_FALSE(plain.DecryptBytes(arrData, sizeof arrData, out));
}

// The context keeps its keyed cipher across calls: each call must still start its own chain, also after
// a call that was refused part-way through a message of several chunks.
TEST_F(StoredPassword, EachCallStartsItsOwnChain)
{
    CCryptContext context;
    std::vector<BYTE> arrLong(2500);
    for (size_t i = 0; i < arrLong.size(); ++i) arrLong[i] = static_cast<BYTE>(i * 7 + 3);
    const BYTE arrShort[] = {'p', 0, 'w', 0};
    CByteArray longCipher, shortCipher, again;
    ASSERT_TRUE(context.EncryptBytes(arrLong.data(), static_cast<DWORD>(arrLong.size()), longCipher));
    ASSERT_TRUE(context.EncryptBytes(arrShort, sizeof arrShort, shortCipher));
    ASSERT_TRUE(context.EncryptBytes(arrShort, sizeof arrShort, again));
    EXPECT_EQ(HexOf(again.GetData(), static_cast<size_t>(again.GetSize())), HexOf(shortCipher.GetData(), static_cast<size_t>(shortCipher.GetSize())));

    // Two whole chunks go through before the last is refused: for its length, or for a last block that
    // is no padding (its plain byte is 60).
    for (DWORD dwCut : {DWORD{2003}, static_cast<DWORD>(longCipher.GetSize() - 8)}) {
        CByteArray out;
        EXPECT_FALSE(context.DecryptBytes(longCipher.GetData(), dwCut, out)) << dwCut;
        CByteArray plain;
        ASSERT_TRUE(context.DecryptBytes(shortCipher.GetData(), static_cast<DWORD>(shortCipher.GetSize()), plain)) << dwCut;
        EXPECT_EQ(HexOf(plain.GetData(), static_cast<size_t>(plain.GetSize())), HexOf(arrShort, sizeof arrShort));
    }
    CByteArray plain;
    ASSERT_TRUE(context.DecryptBytes(longCipher.GetData(), static_cast<DWORD>(longCipher.GetSize()), plain));
    EXPECT_EQ(HexOf(plain.GetData(), static_cast<size_t>(plain.GetSize())), HexOf(arrLong.data(), arrLong.size()));
}
