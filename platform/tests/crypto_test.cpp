/*
 * Compares the hash, cipher and key derivation classes with published vectors and fixed reference
 * texts. Binary data passes through the two hex helpers, so expected values stay readable and a
 * failure prints both sides. Beyond the one-shot results, the tests feed the same data in pieces,
 * since Update, Process and chunked Encrypt carry state between calls. The later tests combine the
 * parts: a key text or pass phrase is hashed with MD5, and the digest keys RC2 in CBC mode or RC4.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cryptkey.h"
#include "platform/md5.h"
#include "platform/rc2.h"
#include "platform/rc4.h"
#include "platform/sha256.h"
#include "platform/siphash.h"

namespace {
// Turns pairs of hex digits into bytes, the first digit being the high one. A single digit left at
// the end is ignored, and std::stoi throws if a pair does not start with a hex digit.
std::vector<BYTE> CryptoFromHex(std::string_view svHex)
{
    std::vector<BYTE> bytes;
    // Comparing i + 1 with the size, instead of i with size - 1, keeps the unsigned arithmetic
    // from wrapping on an empty string.
    for (size_t i = 0; i + 1 < svHex.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(std::stoi(std::string(svHex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::string CryptoToHex(const BYTE* p, size_t n)
{
    static const char* s_pszDigits = "0123456789abcdef";
    std::string str;
    for (size_t i = 0; i < n; ++i) {
        // High half first, so 0x2c becomes "2c". BYTE is unsigned, which keeps both indices within
        // 0 to 15.
        str += s_pszDigits[p[i] >> 4];
        str += s_pszDigits[p[i] & 15];
    }
    return str;
}

std::string CryptoToHex(const std::vector<BYTE>& bytes) { return CryptoToHex(bytes.data(), bytes.size()); }
}  // namespace

TEST(Md5, Rfc1321Suite)
{
    // MD5 works on 64-byte blocks and ends with padding and an 8-byte length. The 62-byte input
    // leaves no room for these in its first block, and the 80-byte input fills one block and
    // starts another.
    struct {
        const char* pszInput;
        const char* pszDigest;
    } const arrCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : arrCases) {
        std::string strInput = c.pszInput;
        CMd5::CDigest digest = CMd5::Hash(strInput.data(), strInput.size());
        EXPECT_EQ(CryptoToHex(digest.data(), digest.size()), c.pszDigest) << strInput;
        // The same bytes fed one at a time cross every block boundary.
        CMd5 md5;
        // For the empty input this loop makes no call at all, so Final must also work on an object
        // that was never updated.
        for (char ch : strInput)
            md5.Update(&ch, 1);
        digest = md5.Final();
        EXPECT_EQ(CryptoToHex(digest.data(), digest.size()), c.pszDigest) << strInput;
    }
}

TEST(Sha256, Fips180Examples)
{
    // The input is a std::string here because one case is built at run time from 1000 letters. The
    // 56-byte message is the shortest whose padding and length no longer fit into its own 64-byte
    // block.
    struct {
        std::string strInput;
        const char* pszDigest;
    } const arrCases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : arrCases) {
        CSha256::CDigest digest = CSha256::Hash(c.strInput.data(), c.strInput.size());
        EXPECT_EQ(CryptoToHex(digest.data(), digest.size()), c.pszDigest) << c.strInput.size();
        // Uneven pieces cross the block boundaries and the padding edge at 56 bytes.
        CSha256 sha;
        // 64 is not a multiple of 7, so pieces straddle the blocks. The min cuts the last piece:
        // 1000 bytes are 142 pieces of 7 and one of 6.
        for (size_t i = 0; i < c.strInput.size(); i += 7)
            sha.Update(c.strInput.data() + i, std::min<size_t>(7, c.strInput.size() - i));
        digest = sha.Final();
        EXPECT_EQ(CryptoToHex(digest.data(), digest.size()), c.pszDigest) << c.strInput.size();
    }
}

// The published reference vectors: key 00 01 .. 0f, message 00 01 .. n-1; the paper's example is n = 15.
TEST(SipHash, ReferenceVectors)
{
    uint8_t key[16];
    // Holds one byte more than the longest case, 63, needs.
    uint8_t message[64];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 64; ++i) message[i] = static_cast<uint8_t>(i);
    // SipHash reads 8-byte words and puts the remaining bytes with the length into a last word.
    // Length 8 leaves no remaining bytes, 15 leaves seven after one word, and 63 leaves seven
    // after seven words.
    struct {
        size_t nLength;
        uint64_t nHash;
    } const arrCases[] = {
        {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {2, 0x0d6c8009d9a94f5aULL}, {3, 0x85676696d7fb7e2dULL},
        {8, 0x93f5f5799a932462ULL}, {15, 0xa129ca6149be45e5ULL}, {63, 0x958a324ceb064572ULL},
    };
    for (const auto& c : arrCases) EXPECT_EQ(c.nHash, SipHash24(key, message, c.nLength)) << c.nLength;
    // The two-integer overload takes the key as little-endian halves: bytes 00 to 07 read as
    // 0x0706050403020100. Both overloads must agree.
    EXPECT_EQ(SipHash24(key, message, 15), SipHash24(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, message, 15));
}

TEST(Rc2, Rfc2268Vectors)
{
    // The key length and the effective bits vary independently, from 1 to 33 bytes and from 63 to
    // 129 bits. The same 16-byte key appears with 64 and with 128 bits and gives different cipher
    // texts, so the bit count must reach the key expansion.
    struct {
        const char* pszKey;
        UINT nEffectiveBits;
        const char* pszPlain;
        const char* pszCipher;
    } const arrCases[] = {
        {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        {"88", 64, "0000000000000000", "61a8a244adacccf0"},
        {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
        {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129, "0000000000000000",
         "5b78d3a43dfff1f1"},
    };
    for (const auto& c : arrCases) {
        std::vector<BYTE> key = CryptoFromHex(c.pszKey), plain = CryptoFromHex(c.pszPlain);
        CRc2 rc2;
        // The key schedule serves both directions, so one SetKey covers the encryption and the
        // decryption below.
        rc2.SetKey(key.data(), key.size(), c.nEffectiveBits);
        BYTE arrOut[8], arrBack[8];
        rc2.EncryptBlock(plain.data(), arrOut);
        EXPECT_EQ(CryptoToHex(arrOut, 8), c.pszCipher) << c.pszKey << " / " << c.nEffectiveBits;
        rc2.DecryptBlock(arrOut, arrBack);
        EXPECT_EQ(CryptoToHex(arrBack, 8), c.pszPlain);
    }
}

TEST(Rc4, Rfc6229Vectors)
{
    // Each case gives 16 bytes of key stream starting nOffset bytes into the stream.
    struct {
        const char* pszKey;
        size_t nOffset;
        const char* pszStream;
    } const arrCases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
        {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
        {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
        {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const auto& c : arrCases) {
        std::vector<BYTE> key = CryptoFromHex(c.pszKey);
        // The stream runs on across calls: reach the offset in uneven pieces.
        CRc4 rc4(key.data(), key.size());
        // What is in this buffer does not matter; processing it moves the cipher forward by
        // nOffset bytes.
        std::vector<BYTE> skip(c.nOffset);
        size_t nDone = 0;
        // Pieces grow by one byte: for offset 16 they are 1, 2, 3, 4, 5 and a last one cut to 1.
        // Offset 0 skips the loop and reads from the start of the stream.
        for (size_t nPiece = 1; nDone < skip.size(); ++nPiece) {
            size_t n = std::min(nPiece, skip.size() - nDone);
            rc4.Process(skip.data() + nDone, n);
            nDone += n;
        }
        // RC4 XORs the stream into the buffer, so a zero-filled buffer ends up holding the stream
        // itself.
        std::vector<BYTE> stream(16);
        rc4.Process(stream.data(), stream.size());
        EXPECT_EQ(CryptoToHex(stream), c.pszStream) << c.pszKey << " @" << c.nOffset;
    }
}

// Reference cipher texts from an independent RC2-CBC implementation (zero IV, PKCS#5) with the key
// MD5("0123456789ABCDEFGHIJKLMNOPQRSTUV") = 6a46269dbaddec9ffea3ebe1d44c2801.
TEST(CryptKey, StoredPasswordCipherMatchesReference)
{
    const std::string strKeyText = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    // The derived key is the plain MD5 digest of the text, without salt or repetition. Changing
    // this derivation would make existing cipher texts unreadable.
    CMd5::CDigest key = DeriveKey128(strKeyText.data(), strKeyText.size());
    EXPECT_EQ(CryptoToHex(key.data(), key.size()), "6a46269dbaddec9ffea3ebe1d44c2801");

    // PKCS#5 adds 1 to 8 bytes: the empty text becomes one block of padding, 7 bytes stay within
    // one block, 8 bytes grow to 16 and 25 bytes grow to 32. The last text contains zero bytes, so
    // its length is passed explicitly.
    struct {
        std::string strPlain;
        const char* pszCipher;
    } const arrCases[] = {
        {"", "ebbe3e5d924f36e9"},
        {"Secret1", "a92ff16610c5c6f1"},
        {"Password", "1df17dcd7541de87d3bd7cb0c32eab4b"},
        {"The quick brown fox jumps", "8531d75c7d926a4289198ef05c096bc163dd67b51e1a37c4bf1169805e10df42"},
        {std::string("p\0w\0", 4), "8dafbe42eb07127f"},  // UTF-16LE "pw"
    };
    for (const auto& c : arrCases) {
        CRc2Cbc cipher;
        InitRc2CbcFromKeyText(cipher, strKeyText.data(), strKeyText.size());
        std::vector<BYTE> out;
        // TRUE marks the last chunk, which adds the padding and ends the chain.
        ASSERT_TRUE(cipher.Encrypt(reinterpret_cast<const BYTE*>(c.strPlain.data()), c.strPlain.size(), TRUE, out));
        EXPECT_EQ(CryptoToHex(out), c.pszCipher);
        // The same object serves the next text from a fresh chain, and decrypts what it made.
        std::vector<BYTE> again, back;
        ASSERT_TRUE(cipher.Encrypt(reinterpret_cast<const BYTE*>(c.strPlain.data()), c.strPlain.size(), TRUE, again));
        // Equal output means that the final chunk put the chain back to its starting value. If the
        // last cipher block carried over, the second result would differ.
        EXPECT_EQ(again, out);
        ASSERT_TRUE(cipher.Decrypt(out.data(), out.size(), TRUE, back));
        EXPECT_EQ(std::string(back.begin(), back.end()), c.strPlain);
    }
}

TEST(CryptKey, ChunkedCbcEqualsWholeAndBadInputFails)
{
    const std::string strKeyText = "key text";
    std::vector<BYTE> plain(2500);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<BYTE>(i * 7 + 3);
    // Two objects with the same key, because chunked encryption keeps its chain value between
    // calls and must not mix with the one-shot run.
    CRc2Cbc whole, chunked;
    InitRc2CbcFromKeyText(whole, strKeyText.data(), strKeyText.size());
    InitRc2CbcFromKeyText(chunked, strKeyText.data(), strKeyText.size());
    std::vector<BYTE> outWhole, outChunked;
    ASSERT_TRUE(whole.Encrypt(plain.data(), plain.size(), TRUE, outWhole));
    for (size_t nDone = 0; nDone < plain.size(); nDone += 1000) {
        size_t n = std::min<size_t>(1000, plain.size() - nDone);
        // The chunks are 1000, 1000 and 500 bytes. Only the last may have an odd length, and it
        // alone gets TRUE. The output is appended to outChunked, so the vector must not be cleared
        // between calls.
        ASSERT_TRUE(chunked.Encrypt(plain.data() + nDone, n, nDone + n == plain.size(), outChunked));
    }
    EXPECT_EQ(outChunked, outWhole);
    // 2500 bytes are 312 blocks and 4 bytes, so 4 padding bytes bring the total to 2504.
    EXPECT_EQ(outWhole.size(), 2504u);
    EXPECT_FALSE(chunked.Encrypt(plain.data(), 7, FALSE, outChunked));  // a middle chunk must be whole blocks

    std::vector<BYTE> back;
    // Decryption is chunked too: 1000 bytes are 125 whole blocks, and the chain value carries over
    // to the remaining 1504, where TRUE has the padding checked and removed. Both calls append to
    // back.
    ASSERT_TRUE(whole.Decrypt(outWhole.data(), 1000, FALSE, back));
    ASSERT_TRUE(whole.Decrypt(outWhole.data() + 1000, outWhole.size() - 1000, TRUE, back));
    EXPECT_EQ(back, plain);

    // Wrong length, empty input, wrong padding (last byte out of range; inner pad byte wrong).
    CRc2 raw;
    CMd5::CDigest key = DeriveKey128(strKeyText.data(), strKeyText.size());
    raw.SetKey(key.data(), key.size(), 128);
    // With a zero IV the first CBC block equals the bare block cipher, so this builds a cipher
    // text that decrypts to exactly the bytes given, including a padding of choice.
    auto EncryptBlockCbc0 = [&](std::vector<BYTE> block) {
        std::vector<BYTE> out(8);
        raw.EncryptBlock(block.data(), out.data());
        return out;
    };
    // In order: 7 bytes are no whole block; no input has no padding to read; a last byte of 0 or 9
    // lies outside 1 to 8; and a last byte of 3 requires 3, 3, 3 at the end, where 2, 3, 3 stands.
    std::vector<std::vector<BYTE>> arrBad = {
        std::vector<BYTE>(outWhole.begin(), outWhole.begin() + 7),
        {},
        EncryptBlockCbc0({1, 2, 3, 4, 5, 6, 7, 0}),
        EncryptBlockCbc0({1, 2, 3, 4, 5, 6, 7, 9}),
        EncryptBlockCbc0({1, 2, 3, 4, 5, 2, 3, 3}),
    };
    for (const auto& bad : arrBad) {
        // A new object for each input keeps a failed decryption from influencing the next one.
        CRc2Cbc cipher;
        InitRc2CbcFromKeyText(cipher, strKeyText.data(), strKeyText.size());
        std::vector<BYTE> out;
        EXPECT_FALSE(cipher.Decrypt(bad.data(), bad.size(), TRUE, out)) << CryptoToHex(bad);
    }
}

TEST(CryptKey, SocketKeysShareOneStreamPerDirection)
{
    const std::string strPass = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    CMd5::CDigest digest = CMd5::Hash(strPass.data(), strPass.size());
    // Each direction needs its own object, because an RC4 object holds the position in its stream.
    // The reference is keyed with the MD5 digest directly, which fixes what InitRc4FromPassPhrase
    // has to do.
    CRc4 sendKey, receiveKey, reference(digest.data(), digest.size());
    InitRc4FromPassPhrase(sendKey, strPass.data(), strPass.size());
    InitRc4FromPassPhrase(receiveKey, strPass.data(), strPass.size());
    std::string strLine1 = "CNPROP 2024-05-01T10:00:00+02:00\r", strLine2 = "CURTIM x\r";
    std::vector<BYTE> wire(strLine1.begin(), strLine1.end());
    wire.insert(wire.end(), strLine2.begin(), strLine2.end());
    std::vector<BYTE> expected = wire;
    // One pass over both lines gives the bytes that two separate sends must reproduce.
    reference.Process(expected.data(), expected.size());
    // Two sends continue one key stream; the peer's receive key undoes them read by read.
    sendKey.Process(wire.data(), strLine1.size());
    sendKey.Process(wire.data() + strLine1.size(), strLine2.size());
    EXPECT_EQ(wire, expected);
    // The reads split at byte 5, inside the first line, since a receiver does not see the sender's
    // boundaries. Applying the same stream again restores the text.
    receiveKey.Process(wire.data(), 5);
    receiveKey.Process(wire.data() + 5, wire.size() - 5);
    EXPECT_EQ(std::string(wire.begin(), wire.end()), strLine1 + strLine2);
}

// RC2 and RC4 come from the legacy provider in a library context of the program's own: the process's
// default context, which the TLS connections use, still offers neither.
TEST(Rc4, LegacyCiphersStayOutOfTheDefaultContext)
{
    for (const char* pszName : {"RC4", "RC2-CBC"}) {
        // A null library context means the default one. The fetch returns null when no loaded
        // provider there offers the cipher, and freeing null does nothing.
        EVP_CIPHER* pCipher = EVP_CIPHER_fetch(nullptr, pszName, nullptr);
        EXPECT_EQ(nullptr, pCipher) << pszName;
        EVP_CIPHER_free(pCipher);
    }
    // A copy of a key stream goes on from the same point as the original.
    const std::vector<BYTE> key = CryptoFromHex("0102030405");
    CRc4 rc4(key.data(), key.size());
    std::vector<BYTE> head(5), tail(11), tailOfCopy(11);
    rc4.Process(head.data(), head.size());
    // Copied after 5 bytes. If the copy shared its state with the original, the second tail would
    // continue after the first instead of equalling it.
    CRc4 copy = rc4;
    rc4.Process(tail.data(), tail.size());
    copy.Process(tailOfCopy.data(), tailOfCopy.size());
    // 5 and 11 bytes together are the first 16 bytes of the published stream for this key, so
    // copying has not disturbed the original.
    EXPECT_EQ(CryptoToHex(head) + CryptoToHex(tail), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(tail, tailOfCopy);
}
