// The key derivation of the provider calls the system was written against, for its two ciphers:
// hash the key text with MD5 (its bytes, no terminator, no salt), then derive a 128-bit RC2 or RC4 key
// from the hash. With a key no longer than the digest the provider takes the first digest bytes, so a
// 128-bit key is the 16-byte MD5 digest itself.
#pragma once

#include <cstddef>

#include "platform/md5.h"
#include "platform/rc2.h"
#include "platform/rc4.h"

CMd5::CDigest DeriveKey128(const void* pKeyText, size_t nLength);

// A fresh RC4 stream keyed from the pass phrase. Both directions of a socket connection start one of
// these each, from the same pass phrase.
void InitRc4FromPassPhrase(CRc4& key, const void* pPassPhrase, size_t nLength);

// RC2 as used for stored passwords: 128-bit derived key, 128 effective key bits (set explicitly; the
// provider's own default is lower), CBC, eight zero bytes of IV, PKCS#5 padding.
void InitRc2CbcFromKeyText(CRc2Cbc& cipher, const void* pKeyText, size_t nLength);
