// RC4 stream cipher: libcrypto's from its legacy provider. The system's socket layer needs it to speak
// to existing peers; it is not a cipher to choose for anything new. A copy goes on from the same point
// of the key stream.
#pragma once

#include <cstddef>

#include "platform/libcrypto.h"
#include "platform/types.h"

class CRc4 {
public:
    CRc4() = default;
    CRc4(const BYTE* pKey, size_t nKeyLength) { SetKey(pKey, nKeyLength); }
    // 1 to 256 key bytes; the key stream starts at its first byte.
    void SetKey(const BYTE* pKey, size_t nKeyLength);
    // XORs the next nLength key-stream bytes into the data; in place when pSource == pTarget.
    void Process(const BYTE* pSource, BYTE* pTarget, size_t nLength) { m_ctx.Update(pSource, pTarget, nLength); }
    void Process(BYTE* pData, size_t nLength) { Process(pData, pData, nLength); }

private:
    CCipherContext m_ctx;
};
