#include "platform/rc2.h"

#include <cstring>

namespace {
// The permutation of RFC 2268 (from the digits of pi).
constexpr BYTE g_arrPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};
constexpr int g_arrRc2Rotate[4] = {1, 2, 3, 5};

inline uint16_t Rc2Rol(uint16_t n, int nBits) { return static_cast<uint16_t>((n << nBits) | (n >> (16 - nBits))); }
inline uint16_t Rc2Ror(uint16_t n, int nBits) { return static_cast<uint16_t>((n >> nBits) | (n << (16 - nBits))); }
}  // namespace

void CRc2::SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits)
{
    BYTE arrL[128];
    memcpy(arrL, pKey, nKeyLength);
    for (size_t i = nKeyLength; i < 128; ++i)
        arrL[i] = g_arrPiTable[static_cast<BYTE>(arrL[i - 1] + arrL[i - nKeyLength])];
    size_t nT8 = (nEffectiveBits + 7) / 8;
    BYTE nMask = static_cast<BYTE>(0xFFu >> (8 * nT8 - nEffectiveBits));
    arrL[128 - nT8] = g_arrPiTable[arrL[128 - nT8] & nMask];
    for (size_t i = 128 - nT8; i-- > 0;)
        arrL[i] = g_arrPiTable[arrL[i + 1] ^ arrL[i + nT8]];
    for (int i = 0; i < 64; ++i)
        m_arrKey[i] = static_cast<uint16_t>(arrL[2 * i] | arrL[2 * i + 1] << 8);
}

void CRc2::EncryptBlock(const BYTE* pIn, BYTE* pOut) const
{
    uint16_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<uint16_t>(pIn[2 * i] | pIn[2 * i + 1] << 8);
    int j = 0;
    auto Mix = [&] {
        for (int i = 0; i < 4; ++i) {
            uint16_t r1 = r[(i + 3) & 3], r2 = r[(i + 2) & 3], r3 = r[(i + 1) & 3];
            r[i] = static_cast<uint16_t>(r[i] + m_arrKey[j++] + (r1 & r2) + (~r1 & r3));
            r[i] = Rc2Rol(r[i], g_arrRc2Rotate[i]);
        }
    };
    auto Mash = [&] {
        for (int i = 0; i < 4; ++i)
            r[i] = static_cast<uint16_t>(r[i] + m_arrKey[r[(i + 3) & 3] & 63]);
    };
    for (int n = 0; n < 5; ++n)
        Mix();
    Mash();
    for (int n = 0; n < 6; ++n)
        Mix();
    Mash();
    for (int n = 0; n < 5; ++n)
        Mix();
    for (int i = 0; i < 4; ++i) {
        pOut[2 * i] = static_cast<BYTE>(r[i]);
        pOut[2 * i + 1] = static_cast<BYTE>(r[i] >> 8);
    }
}

void CRc2::DecryptBlock(const BYTE* pIn, BYTE* pOut) const
{
    uint16_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<uint16_t>(pIn[2 * i] | pIn[2 * i + 1] << 8);
    int j = 63;
    auto RMix = [&] {
        for (int i = 3; i >= 0; --i) {
            r[i] = Rc2Ror(r[i], g_arrRc2Rotate[i]);
            uint16_t r1 = r[(i + 3) & 3], r2 = r[(i + 2) & 3], r3 = r[(i + 1) & 3];
            r[i] = static_cast<uint16_t>(r[i] - m_arrKey[j--] - (r1 & r2) - (~r1 & r3));
        }
    };
    auto RMash = [&] {
        for (int i = 3; i >= 0; --i)
            r[i] = static_cast<uint16_t>(r[i] - m_arrKey[r[(i + 3) & 3] & 63]);
    };
    for (int n = 0; n < 5; ++n)
        RMix();
    RMash();
    for (int n = 0; n < 6; ++n)
        RMix();
    RMash();
    for (int n = 0; n < 5; ++n)
        RMix();
    for (int i = 0; i < 4; ++i) {
        pOut[2 * i] = static_cast<BYTE>(r[i]);
        pOut[2 * i + 1] = static_cast<BYTE>(r[i] >> 8);
    }
}

void CRc2Cbc::SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits, const BYTE* pIv)
{
    m_cipher.SetKey(pKey, nKeyLength, nEffectiveBits);
    if (pIv)
        memcpy(m_arrIv, pIv, sizeof m_arrIv);
    else
        memset(m_arrIv, 0, sizeof m_arrIv);
    memcpy(m_arrChain, m_arrIv, sizeof m_arrChain);
}

BOOL CRc2Cbc::Encrypt(const BYTE* pData, size_t nLength, BOOL bFinal, std::vector<BYTE>& out)
{
    constexpr size_t B = CRc2::BLOCK_SIZE;
    if (!bFinal && nLength % B != 0)
        return FALSE;
    size_t nBlocks = nLength / B + (bFinal ? 1 : 0);
    size_t nStart = out.size();
    out.resize(nStart + nBlocks * B);
    for (size_t n = 0; n < nBlocks; ++n) {
        BYTE arrBlock[B];
        size_t nOffset = n * B;
        if (nOffset + B <= nLength) {
            memcpy(arrBlock, pData + nOffset, B);
        } else {
            size_t nRest = nLength - nOffset;
            if (nRest > 0)
                memcpy(arrBlock, pData + nOffset, nRest);
            memset(arrBlock + nRest, static_cast<int>(B - nRest), B - nRest);
        }
        for (size_t i = 0; i < B; ++i)
            arrBlock[i] ^= m_arrChain[i];
        m_cipher.EncryptBlock(arrBlock, m_arrChain);
        memcpy(out.data() + nStart + nOffset, m_arrChain, B);
    }
    if (bFinal)
        memcpy(m_arrChain, m_arrIv, B);
    return TRUE;
}

BOOL CRc2Cbc::Decrypt(const BYTE* pData, size_t nLength, BOOL bFinal, std::vector<BYTE>& out)
{
    constexpr size_t B = CRc2::BLOCK_SIZE;
    if (nLength % B != 0 || (bFinal && nLength == 0))
        return FALSE;
    std::vector<BYTE> plain(nLength);
    BYTE arrChain[B];
    memcpy(arrChain, m_arrChain, B);
    for (size_t nOffset = 0; nOffset < nLength; nOffset += B) {
        m_cipher.DecryptBlock(pData + nOffset, plain.data() + nOffset);
        for (size_t i = 0; i < B; ++i)
            plain[nOffset + i] ^= arrChain[i];
        memcpy(arrChain, pData + nOffset, B);
    }
    if (bFinal) {
        BYTE nPad = plain.back();
        if (nPad < 1 || nPad > B)
            return FALSE;
        for (size_t i = 0; i < nPad; ++i) {
            if (plain[nLength - 1 - i] != nPad)
                return FALSE;
        }
        plain.resize(nLength - nPad);
        memcpy(m_arrChain, m_arrIv, B);
    } else {
        memcpy(m_arrChain, arrChain, B);
    }
    out.insert(out.end(), plain.begin(), plain.end());
    return TRUE;
}
