/*
 * Runs RC2 on single blocks in ECB mode and on data given in chunks in CBC mode, both through
 * cipher contexts. The CBC class only stores the key and IV when they are set; Chained keys a
 * context at its first use. Both directions share one chain block, so a message must be finished
 * or Restart called before the other direction begins. A final chunk adds or checks the padding
 * and returns the chain to the IV.
 */
#include "platform/rc2.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

const evp_cipher_st* Rc2Cipher(bool bCbc)
{
    static const evp_cipher_st* s_pEcb = LegacyCipher("RC2-ECB");
    static const evp_cipher_st* s_pCbc = LegacyCipher("RC2-CBC");
    return bCbc ? s_pCbc : s_pEcb;
}

}  // namespace

void CRc2::SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits)
{
    m_encrypt.Init(Rc2Cipher(false), pKey, nKeyLength, true, nEffectiveBits);
    m_decrypt.Init(Rc2Cipher(false), pKey, nKeyLength, false, nEffectiveBits);
}

void CRc2::EncryptBlock(const BYTE* pIn, BYTE* pOut) const
{
    m_encrypt.Update(pIn, pOut, BLOCK_SIZE);
}

void CRc2::DecryptBlock(const BYTE* pIn, BYTE* pOut) const
{
    m_decrypt.Update(pIn, pOut, BLOCK_SIZE);
}

CRc2Cbc::~CRc2Cbc()
{
    // Unlike a plain memset, this is not dropped by the optimizer as a write to dying memory.
    OPENSSL_cleanse(m_arrKey, sizeof m_arrKey);
}

void CRc2Cbc::SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits, const BYTE* pIv)
{
    if (nKeyLength < 1 || nKeyLength > sizeof m_arrKey)
        CryptoFailure("an RC2 key of 1 to 128 bytes");
    // Without fresh contexts, Chained would find them keyed and set only the IV, keeping the old
    // key.
    m_encrypt = m_decrypt = CCipherContext();
    memcpy(m_arrKey, pKey, nKeyLength);
    m_nKeyLength = nKeyLength;
    m_nEffectiveBits = nEffectiveBits;
    if (pIv)
        memcpy(m_arrIv, pIv, sizeof m_arrIv);
    else
        memset(m_arrIv, 0, sizeof m_arrIv);
    memcpy(m_arrChain, m_arrIv, sizeof m_arrChain);
}

void CRc2Cbc::Restart()
{
    memcpy(m_arrChain, m_arrIv, sizeof m_arrChain);
}

// A context already keyed needs only the current chain block.
CCipherContext& CRc2Cbc::Chained(CCipherContext& ctx, bool bEncrypt)
{
    if (ctx.IsKeyed())
        ctx.SetIv(m_arrChain);
    else
        ctx.Init(Rc2Cipher(true), m_arrKey, m_nKeyLength, bEncrypt, m_nEffectiveBits, m_arrChain);
    return ctx;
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
    // For 20 final bytes, nWhole is 16 and the output 24: the last block holds 4 data bytes and
    // four bytes of 04. A length of 16 gains a whole block of 08.
    out.resize(nStart + nWhole + (bFinal ? B : 0));
    BYTE* pOut = out.data() + nStart;
    CCipherContext& ctx = Chained(m_encrypt, true);
    ctx.Update(pData, pOut, nWhole);
    if (bFinal) {
        BYTE arrLast[B];
        const size_t nRest = nLength - nWhole;
        if (nRest > 0)
            memcpy(arrLast, pData + nWhole, nRest);
        memset(arrLast + nRest, static_cast<int>(B - nRest), B - nRest);
        ctx.Update(arrLast, pOut + nWhole, B);
        memcpy(m_arrChain, m_arrIv, B);
    } else if (nWhole > 0) {
        // The next chunk chains from the last ciphertext block, which is output here but input in
        // Decrypt.
        memcpy(m_arrChain, pOut + nWhole - B, B);
    }
    return TRUE;
}

BOOL CRc2Cbc::Decrypt(const BYTE* pData, size_t nLength, BOOL bFinal, std::vector<BYTE>& out)
{
    constexpr size_t B = CRc2::BLOCK_SIZE;
    if (nLength % B != 0 || (bFinal && nLength == 0))
        return FALSE;
    // Decrypted aside, so bad padding leaves out and the chain unchanged.
    std::vector<BYTE> plain(nLength);
    CCipherContext& ctx = Chained(m_decrypt, false);
    ctx.Update(pData, plain.data(), nLength);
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
