// MD5 (RFC 1321). Used where the system derives cipher keys from a pass phrase; not for new security.
#pragma once

#include <array>
#include <cstddef>

#include "platform/types.h"

class CMd5 {
public:
    static constexpr size_t DIGEST_LENGTH = 16;
    using CDigest = std::array<BYTE, DIGEST_LENGTH>;

    CMd5() { Init(); }
    void Init();
    void Update(const void* pData, size_t nLength);
    CDigest Final();  // the object starts over afterwards

    static CDigest Hash(const void* pData, size_t nLength);

private:
    void Transform(const BYTE* pBlock);

    uint32_t m_arrState[4];
    uint64_t m_nBitCount = 0;
    BYTE m_arrBuffer[64];
};
