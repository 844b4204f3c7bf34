// RC2 block cipher (RFC 2268) with an effective key length, and the CBC mode with PKCS#5 padding in
// which stored passwords are enciphered: libcrypto's RC2 from its legacy provider. Kept for the existing
// stored texts, not for new uses. One object serves one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/libcrypto.h"
#include "platform/types.h"

class CRc2 {
public:
    static constexpr size_t BLOCK_SIZE = 8;

    // 1 to 128 key bytes; nEffectiveBits 1 to 1024.
    void SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits);
    void EncryptBlock(const BYTE* pIn, BYTE* pOut) const;
    void DecryptBlock(const BYTE* pIn, BYTE* pOut) const;

private:
    mutable CCipherContext m_encrypt;
    mutable CCipherContext m_decrypt;
};

// CBC with an IV, chained across calls like a key handle that is used chunk by chunk: every chunk but
// the last must be a whole number of blocks; the last (bFinal) is padded (PKCS#5, a whole block of 8s
// when it ends on a block boundary, so an empty input still gives one block).
class CRc2Cbc {
public:
    void SetKey(const BYTE* pKey, size_t nKeyLength, UINT nEffectiveBits, const BYTE* pIv = nullptr);
    // FALSE (nothing written) when a chunk that is not final is not whole blocks.
    BOOL Encrypt(const BYTE* pData, size_t nLength, BOOL bFinal, std::vector<BYTE>& out);
    // FALSE on a length that is not whole blocks, an empty final input, or a wrong padding (the pad byte
    // must be 1 to 8 and every pad byte equal to it). The chain starts over after a final chunk.
    BOOL Decrypt(const BYTE* pData, size_t nLength, BOOL bFinal, std::vector<BYTE>& out);
    // Starts the chain over from the IV, keeping the keyed contexts: for a new message after one that
    // was refused part-way.
    void Restart();

    CRc2Cbc() = default;
    CRc2Cbc(const CRc2Cbc&) = default;
    CRc2Cbc& operator=(const CRc2Cbc&) = default;
    ~CRc2Cbc();

private:
    // The direction's context, set to continue the chain; each direction is keyed at its first use, as a
    // stored password is only ever decrypted or encrypted.
    CCipherContext& Chained(CCipherContext& ctx, bool bEncrypt);

    CCipherContext m_encrypt;
    CCipherContext m_decrypt;
    BYTE m_arrKey[128] = {};
    size_t m_nKeyLength = 0;
    UINT m_nEffectiveBits = 0;
    BYTE m_arrIv[CRc2::BLOCK_SIZE] = {};
    BYTE m_arrChain[CRc2::BLOCK_SIZE] = {};
};
