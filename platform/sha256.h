// SHA-256 (FIPS 180-4), computed by libcrypto. Checks downloaded setups against digests from a trusted
// setting before they are handed on to be run, and keys the list hashes.
#pragma once

#include <array>
#include <cstddef>

#include "platform/libcrypto.h"
#include "platform/types.h"

class CSha256 {
public:
    static constexpr size_t DIGEST_LENGTH = 32;
    using CDigest = std::array<BYTE, DIGEST_LENGTH>;

    CSha256() : m_ctx(Sha256Digest()) {}
    void Init() { m_ctx.Init(); }
    void Update(const void* pData, size_t nLength) { m_ctx.Update(pData, nLength); }
    CDigest Final();  // the object starts over afterwards

    static CDigest Hash(const void* pData, size_t nLength);

private:
    CDigestContext m_ctx;
};
