#include "platform/rc4.h"

void CRc4::SetKey(const BYTE* pKey, size_t nKeyLength)
{
    static const evp_cipher_st* s_pCipher = LegacyCipher("RC4");
    m_ctx.Init(s_pCipher, pKey, nKeyLength, true);
}
