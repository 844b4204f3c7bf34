// MD5 (RFC 1321), computed by libcrypto. Used where the system derives cipher keys from a pass phrase;
// not for new security.
#pragma once

#include <array>
#include <cstddef>

#include "platform/libcrypto.h"
#include "platform/types.h"

class CMd5 {
public:
    static constexpr size_t DIGEST_LENGTH = 16;
    using CDigest = std::array<BYTE, DIGEST_LENGTH>;

    CMd5() : m_ctx(Md5Digest()) {}
    void Init() { m_ctx.Init(); }
    void Update(const void* pData, size_t nLength) { m_ctx.Update(pData, nLength); }
    CDigest Final();  // the object starts over afterwards

    static CDigest Hash(const void* pData, size_t nLength);

private:
    CDigestContext m_ctx;
};
