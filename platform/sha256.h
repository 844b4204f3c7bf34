// SHA-256 (FIPS 180-4). Checks downloaded setups against digests from a trusted setting before they are
// handed on to be run.
#pragma once

#include <array>
#include <cstddef>

#include "platform/types.h"

class CSha256 {
public:
    static constexpr size_t DIGEST_LENGTH = 32;
    using CDigest = std::array<BYTE, DIGEST_LENGTH>;

    CSha256() { Init(); }
    void Init();
    void Update(const void* pData, size_t nLength);
    CDigest Final();  // the object starts over afterwards

    static CDigest Hash(const void* pData, size_t nLength);

private:
    void Transform(const BYTE* pBlock);

    uint32_t m_arrState[8];
    uint64_t m_nBitCount = 0;
    BYTE m_arrBuffer[64];
};
