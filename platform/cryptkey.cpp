/*
 * Hashes the key text once and gives the whole digest to the RC4 or RC2 cipher, so equal key bytes
 * always set equal keys.
 */
#include "platform/cryptkey.h"

CMd5::CDigest DeriveKey128(const void* pKeyText, size_t nLength) { return CMd5::Hash(pKeyText, nLength); }

void InitRc4FromPassPhrase(CRc4& key, const void* pPassPhrase, size_t nLength)
{
    CMd5::CDigest digest = DeriveKey128(pPassPhrase, nLength);
    key.SetKey(digest.data(), digest.size());
}

void InitRc2CbcFromKeyText(CRc2Cbc& cipher, const void* pKeyText, size_t nLength)
{
    CMd5::CDigest digest = DeriveKey128(pKeyText, nLength);
    cipher.SetKey(digest.data(), digest.size(), 128);
}
