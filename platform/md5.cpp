/*
 * Computes MD5 over data that arrives in pieces of any size. Update passes full 64-byte blocks to
 * Transform, which folds them into the four state words, and keeps the remainder in m_arrBuffer;
 * the fill level is not stored but derived from m_nBitCount. Final pads through Update, writes out
 * the state and calls Init, so the object can be used again.
 */
#include "platform/md5.h"

#include <cstring>

namespace {
constexpr uint32_t g_arrMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int g_arrMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// nBits must be 1 to 31, since a shift by 32 is undefined; the shift table holds 4 to 23.
inline uint32_t Md5RotateLeft(uint32_t n, int nBits) { return (n << nBits) | (n >> (32 - nBits)); }
}  // namespace

void CMd5::Init()
{
    m_arrState[0] = 0x67452301;
    m_arrState[1] = 0xefcdab89;
    m_arrState[2] = 0x98badcfe;
    m_arrState[3] = 0x10325476;
    m_nBitCount = 0;
}

void CMd5::Transform(const BYTE* pBlock)
{
    uint32_t arrWords[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte, so the words are little-endian on any host and pBlock needs no
        // alignment.
        arrWords[i] = static_cast<uint32_t>(pBlock[i * 4]) | static_cast<uint32_t>(pBlock[i * 4 + 1]) << 8 |
                      static_cast<uint32_t>(pBlock[i * 4 + 2]) << 16 | static_cast<uint32_t>(pBlock[i * 4 + 3]) << 24;
    }
    uint32_t a = m_arrState[0], b = m_arrState[1], c = m_arrState[2], d = m_arrState[3];
    for (int i = 0; i < 64; ++i) {
        int nRound = i / 16;
        uint32_t f;
        int g;
        switch (nRound) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            // Each round reads all 16 words in its own order; here steps 16, 17 and 18 take words
            // 1, 6 and 11.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        uint32_t nTemp = d;
        d = c;
        c = b;
        b = b + Md5RotateLeft(a + f + g_arrMd5Sine[i] + arrWords[g], g_arrMd5Shift[nRound][i % 4]);
        a = nTemp;
    }
    m_arrState[0] += a;
    m_arrState[1] += b;
    m_arrState[2] += c;
    m_arrState[3] += d;
}

void CMd5::Update(const void* pData, size_t nLength)
{
    const BYTE* p = static_cast<const BYTE*>(pData);
    size_t nFill = static_cast<size_t>((m_nBitCount / 8) % 64);
    m_nBitCount += static_cast<uint64_t>(nLength) * 8;
    if (nFill > 0) {
        size_t nTake = std::min(nLength, 64 - nFill);
        memcpy(m_arrBuffer + nFill, p, nTake);
        p += nTake;
        nLength -= nTake;
        if (nFill + nTake < 64)
            return;
        Transform(m_arrBuffer);
    }
    // The buffer is empty by now, so whole blocks are hashed straight from the input and the rest
    // goes to the buffer's start.
    for (; nLength >= 64; p += 64, nLength -= 64)
        Transform(p);
    if (nLength > 0)
        memcpy(m_arrBuffer, p, nLength);
}

CMd5::CDigest CMd5::Final()
{
    // Saved first, because the Update below also counts the padding.
    uint64_t nBits = m_nBitCount;
    BYTE arrPad[72] = {0x80};
    size_t nFill = static_cast<size_t>((nBits / 8) % 64);
    // Padding runs up to byte 56 of a block, leaving 8 for the length. With 3 bytes filled nPad is
    // 53; with 56 it is 64, reaching into a further block, and 64 + 8 just fits arrPad.
    size_t nPad = nFill < 56 ? 56 - nFill : 120 - nFill;
    for (int i = 0; i < 8; ++i)
        arrPad[nPad + static_cast<size_t>(i)] = static_cast<BYTE>(nBits >> (8 * i));
    Update(arrPad, nPad + 8);
    CDigest digest;
    for (int i = 0; i < 16; ++i)
        digest[static_cast<size_t>(i)] = static_cast<BYTE>(m_arrState[i / 4] >> (8 * (i % 4)));
    Init();
    return digest;
}

CMd5::CDigest CMd5::Hash(const void* pData, size_t nLength)
{
    CMd5 md5;
    md5.Update(pData, nLength);
    return md5.Final();
}
