#include "platform/rc2.h"

#include <cstring>

namespace {

void KeyRc2(CCipherContext& ctx, const char* pszMode, const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits, bool bEncrypt)
{
    ctx.Init(LegacyCipher(pszMode), pKey, nKeyLength, bEncrypt, nEffectiveBits);
}

}  // namespace

void CRc2::SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits)
{
    KeyRc2(m_encrypt, "RC2-ECB", pKey, nKeyLength, nEffectiveBits, true);
    KeyRc2(m_decrypt, "RC2-ECB", pKey, nKeyLength, nEffectiveBits, false);
}

void CRc2::EncryptBlock(const BYTE* pIn, BYTE* pOut) const
{
    m_encrypt.Update(pIn, pOut, BLOCK_SIZE);
}

void CRc2::DecryptBlock(const BYTE* pIn, BYTE* pOut) const
{
    m_decrypt.Update(pIn, pOut, BLOCK_SIZE);
}

void CRc2Cbc::SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits, const BYTE* pIv)
{
    KeyRc2(m_encrypt, "RC2-CBC", pKey, nKeyLength, nEffectiveBits, true);
    KeyRc2(m_decrypt, "RC2-CBC", pKey, nKeyLength, nEffectiveBits, false);
    if (pIv)
        memcpy(m_arrIv, pIv, sizeof m_arrIv);
    else
        memset(m_arrIv, 0, sizeof m_arrIv);
    memcpy(m_arrChain, m_arrIv, sizeof m_arrChain);
}

// The chain is kept here rather than in the contexts, so that encryption and decryption share it and a
// refused chunk leaves it where it was.
BOOL CRc2Cbc::Encrypt(const BYTE* pData, size_t nLength, BOOL bFinal, std::vector<BYTE>& out)
{
    constexpr size_t B = CRc2::BLOCK_SIZE;
    if (!bFinal && nLength % B != 0)
        return FALSE;
    const size_t nStart = out.size();
    const size_t nWhole = nLength - nLength % B;
    out.resize(nStart + nWhole + (bFinal ? B : 0));
    BYTE* pOut = out.data() + nStart;
    m_encrypt.SetIv(m_arrChain);
    m_encrypt.Update(pData, pOut, nWhole);
    if (bFinal) {
        BYTE arrLast[B];
        const size_t nRest = nLength - nWhole;
        if (nRest > 0)
            memcpy(arrLast, pData + nWhole, nRest);
        memset(arrLast + nRest, static_cast<int>(B - nRest), B - nRest);
        m_encrypt.Update(arrLast, pOut + nWhole, B);
        memcpy(m_arrChain, m_arrIv, B);
    } else if (nWhole > 0) {
        memcpy(m_arrChain, pOut + nWhole - B, B);
    }
    return TRUE;
}

BOOL CRc2Cbc::Decrypt(const BYTE* pData, size_t nLength, BOOL bFinal, std::vector<BYTE>& out)
{
    constexpr size_t B = CRc2::BLOCK_SIZE;
    if (nLength % B != 0 || (bFinal && nLength == 0))
        return FALSE;
    std::vector<BYTE> plain(nLength);
    m_decrypt.SetIv(m_arrChain);
    m_decrypt.Update(pData, plain.data(), nLength);
    if (bFinal) {
        const BYTE nPad = plain.back();
        if (nPad < 1 || nPad > B)
            return FALSE;
        for (size_t i = 0; i < nPad; ++i) {
            if (plain[nLength - 1 - i] != nPad)
                return FALSE;
        }
        plain.resize(nLength - nPad);
        memcpy(m_arrChain, m_arrIv, B);
    } else if (nLength > 0) {
        memcpy(m_arrChain, pData + nLength - B, B);
    }
    out.insert(out.end(), plain.begin(), plain.end());
    return TRUE;
}
