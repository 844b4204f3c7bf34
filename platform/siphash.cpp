// Kept as our own: SipHash-2-4 is a few lines with published vectors, while libcrypto offers it only as a
// MAC whose context would be set up anew for every one of millions of hashed values.
#include "platform/siphash.h"

#include <bit>

namespace {

uint64_t ReadLe64(const uint8_t* p)
{
    uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | p[i];
    return n;
}

struct SState {
    uint64_t v0, v1, v2, v3;
    void Round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void Compress(uint64_t m)
    {
        v3 ^= m;
        Round();
        Round();
        v0 ^= m;
    }
};

}  // namespace

uint64_t SipHash24(uint64_t k0, uint64_t k1, const void* pData, size_t nLength)
{
    SState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
    const auto* p = static_cast<const uint8_t*>(pData);
    const size_t nWhole = nLength - nLength % 8;
    for (size_t i = 0; i < nWhole; i += 8) s.Compress(ReadLe64(p + i));
    // The last word: the remaining bytes and the length modulo 256 in its top byte.
    uint64_t last = static_cast<uint64_t>(nLength & 0xff) << 56;
    for (size_t i = 0; i < nLength % 8; ++i) last |= static_cast<uint64_t>(p[nWhole + i]) << (8 * i);
    s.Compress(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t SipHash24(const uint8_t (&key)[16], const void* pData, size_t nLength)
{
    return SipHash24(ReadLe64(key), ReadLe64(key + 8), pData, nLength);
}
