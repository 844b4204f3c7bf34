/*
 * Checks that MulDiv rounds a * b / c to the nearest integer, and returns -1 for a zero divisor or
 * an oversized result.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/muldiv.h"

TEST(MulDiv, RoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit)
{
    // 5 * -3 / 2 is -7.5 and gives -8. INT32_MAX * 2 / 2 must succeed although the product alone
    // exceeds 32 bits.
    struct {
        int a, b, c, nExpected;
    } const arrCases[] = {
        {500, 10000, 1000, 5000}, {1, 1, 2, 1},   {-1, 1, 2, -1},       {1, 1, 3, 0},          {2, 1, 3, 1},
        {7, 10000, 0, -1},        {5, -3, 2, -8}, {-5, 3, -2, 8},       {INT32_MAX, 2, 1, -1}, {INT32_MAX, 2, 2, INT32_MAX},
        {800, 10000, 1600, 5000}, {0, 5, 7, 0},   {INT32_MIN, 1, 1, INT32_MIN},
    };
    for (const auto& c : arrCases) EXPECT_EQ(c.nExpected, MulDiv(c.a, c.b, c.c)) << c.a << "*" << c.b << "/" << c.c;
}
