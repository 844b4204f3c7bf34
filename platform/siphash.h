// SipHash-2-4 (Aumasson and Bernstein): a keyed 64-bit hash. The 128-bit key is the two little-endian
// 64-bit words k0 and k1 of its 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t SipHash24(uint64_t k0, uint64_t k1, const void* pData, size_t nLength);
// The key as its 16 bytes.
uint64_t SipHash24(const uint8_t (&key)[16], const void* pData, size_t nLength);
