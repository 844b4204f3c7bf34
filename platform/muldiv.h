// MulDiv: nNumber * nNumerator / nDenominator with a 64-bit intermediate, rounded to the nearest integer
// (halves away from zero); -1 when the denominator is 0 or the result does not fit 32 bits.
#pragma once

#include <cstdint>

#include "platform/types.h"

constexpr int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0) return -1;
    int64_t nProduct = static_cast<int64_t>(nNumber) * nNumerator;
    int64_t nDivisor = nDenominator;
    if (nDivisor < 0) {
        nProduct = -nProduct;
        nDivisor = -nDivisor;
    }
    const int64_t nHalf = nDivisor / 2;
    const int64_t nResult = nProduct >= 0 ? (nProduct + nHalf) / nDivisor : (nProduct - nHalf) / nDivisor;
    if (nResult > INT32_MAX || nResult < INT32_MIN) return -1;
    return static_cast<int>(nResult);
}
