// Exact fractions: reduction after arithmetic only, the sign on the numerator, comparisons that never
// divide, products beyond 64 bits that reduce back into range, and no zero divisor ever formed.
#include <gtest/gtest.h>

#include <cstdint>

#include "model/quota/fraction.h"
#include "testsupport/assertcount.h"

namespace {

// The expected parts are those stored in the object, so 2/4 and 1/2 are different expectations
// here.
struct SFractionCase {
    const char* pszName;
    CFraction result;
    LONGLONG nNumerator;
    LONGLONG nDenominator;
};

void ExpectStored(const SFractionCase& c)
{
    // The parts are compared one by one. The == operator multiplies crosswise and would accept 2/4
    // for 1/2, hiding a reduction that was left out or done too early.
    EXPECT_EQ(c.nNumerator, c.result.GetNumerator()) << c.pszName;
    EXPECT_EQ(c.nDenominator, c.result.GetDenominator()) << c.pszName;
}

}  // namespace

TEST(Fraction, ArithmeticReducesAndKeepsTheSignOnTheNumerator)
{
    const CFraction third(1, 3);
    // Changed while the table below is built: 2/3 plus 1/3 is stored as 1/1, both in the returned
    // value and in this variable.
    CFraction inPlace(2, 3);
    // For example, 1/6 + 1/10 is 16/60 over the product of the denominators, and the common
    // divisor 4 gives 4/15. A zero result becomes 0/1, and two negative parts cancel, as -3/-6 + 0
    // gives 1/2.
    const SFractionCase kCases[] = {
        {"1/6 + 1/10", CFraction(1, 6) + CFraction(1, 10), 4, 15},
        {"1/3 - 1/3", third - third, 0, 1},
        {"0/5 * 7/3", CFraction(0, 5) * CFraction(7, 3), 0, 1},
        {"3/-6 * 1/1", CFraction(3, -6) * CFraction(1, 1), -1, 2},
        {"-3/-6 + 0", CFraction(-3, -6) + CFraction(0), 1, 2},
        {"2/3 / -4/5", CFraction(2, 3) / CFraction(-4, 5), -5, 6},
        {"2/3 * 3 (integer)", CFraction(2, 3) * 3, 2, 1},
        {"3 * 2/3 (integer first)", 3 * CFraction(2, 3), 2, 1},
        {"2/3 / 2 (integer)", CFraction(2, 3) / 2, 1, 3},
        {"1 - 1/4 (integer first)", 1 - CFraction(1, 4), 3, 4},
        {"2 / 4/3 (integer first)", 2 / CFraction(4, 3), 3, 2},
        {"1/4 + 1 (integer)", CFraction(1, 4) + 1, 5, 4},
        {"+= returns the reduced value", inPlace += CFraction(1, 3), 1, 1},
        {"MultiplyBy(-1) of 2/4", CFraction(2, 4).MultiplyBy(-1), -1, 2},
        {"DivideBy(-2) of 1/3", CFraction(1, 3).DivideBy(-2), -1, 6},
        // Stored as given until arithmetic touches it.
        {"constructed 2/4", CFraction(2, 4), 2, 4},
        {"unary minus of 3/4", -CFraction(3, 4), -3, 4},
        {"unary minus does not reduce", -CFraction(2, 4), -2, 4},
        {"absolute value of -3/4", CFraction(-3, 4).Abs(), 3, 4},
        {"absolute value of 3/-4", CFraction(3, -4).Abs(), 3, 4},
        {"invert exchanges without reducing", CFraction(2, 4).Invert(), 4, 2},
    };
    for (const SFractionCase& c : kCases) ExpectStored(c);
    EXPECT_EQ(1, inPlace.GetNumerator()) << "the compound operator changes the left operand";
    // A binary operator that worked in place would have left 0/1 here after the subtraction of
    // third from itself.
    EXPECT_EQ(1, third.GetNumerator()) << "the binary operators leave their operands alone";
    EXPECT_EQ(3, third.GetDenominator());
}

TEST(Fraction, ComparisonsCrossMultiplyInEveryForm)
{
    // 2/4 and 1/2 are compared as 2*2 and 1*4, so neither needs reducing first. The integer forms
    // work as if the integer had the divisor 1.
    EXPECT_TRUE(CFraction(2, 4) == CFraction(1, 2));
    EXPECT_TRUE(CFraction(2, 4) < CFraction(3, 4));
    EXPECT_TRUE(CFraction(3, 2) > 1);
    EXPECT_TRUE(1 < CFraction(3, 2));
    EXPECT_TRUE(CFraction(4, 2) == 2);
    EXPECT_TRUE(2 == CFraction(4, 2));
    EXPECT_TRUE(CFraction(1, 2) != 0);
    EXPECT_TRUE(CFraction(-1, 3) < 0);
    EXPECT_TRUE(CFraction(1, 3) <= CFraction(2, 6));
    EXPECT_TRUE(CFraction(1, 3) >= CFraction(2, 6));
    EXPECT_FALSE(CFraction(1, 3) != CFraction(2, 6));
    EXPECT_TRUE(0 <= CFraction(0, 7));
    EXPECT_TRUE(1 >= CFraction(7, 7));
    // 5/7 against 1 compares 5 with 7, so nothing is rounded.
    EXPECT_FALSE(CFraction(5, 7) >= 1);
}

TEST(Fraction, DoublesConvertTheFractionFirst)
{
    EXPECT_DOUBLE_EQ(1.0 / 3.0, static_cast<double>(CFraction(1, 3)));
    // With a double the result is a double. Were 0.5 turned into an integer to fit the fraction's
    // own operators, it would become 0 and the sum 0.25.
    EXPECT_DOUBLE_EQ(0.75, CFraction(1, 4) + 0.5);
    EXPECT_DOUBLE_EQ(0.75, 0.5 + CFraction(1, 4));
    EXPECT_DOUBLE_EQ(0.25, 0.5 * CFraction(1, 2));
    EXPECT_DOUBLE_EQ(2.0, 1.0 / CFraction(1, 2));
    EXPECT_DOUBLE_EQ(-0.5, CFraction(1, 2) - 1.0);
}

TEST(Fraction, GreatestCommonDivisorIsNeverNegative)
{
    // With one zero argument the result is the absolute value of the other. For 0 and 0 it is 0,
    // so code that divides by the result has to check it first.
    const struct {
        LONGLONG a, b, gcd;
    } kCases[] = {{12, 18, 6}, {-12, 18, 6}, {12, -18, 6}, {7, 0, 7}, {0, -7, 7}, {0, 0, 0}, {1, 1, 1}, {17, 5, 1}};
    for (const auto& c : kCases) EXPECT_EQ(c.gcd, CFraction::Gcd(c.a, c.b)) << c.a << ", " << c.b;
}

TEST(Fraction, ProductsBeyondSixtyFourBitsReduceBackIntoRange)
{
    // Each cross product exceeds 64 bits; the reduced results fit and the comparisons stay exact.
    const LONGLONG nBig = 3037000499LL * 4;  // its square is above INT64_MAX
    // Neighbouring integers have no common divisor, so neither fraction can be shortened before
    // the multiplication; both products really are formed beyond 64 bits and then reduce to 1/1.
    EXPECT_EQ(CFraction(1), CFraction(nBig, nBig + 1) * CFraction(nBig + 1, nBig));
    // With n for nBig, the cross products are n*n + 2n and n*n + 2n + 1. They differ by 1 at a
    // size where a double can no longer tell them apart.
    EXPECT_TRUE(CFraction(nBig, nBig + 1) < CFraction(nBig + 1, nBig + 2));
    EXPECT_TRUE(CFraction(nBig + 1, nBig + 2) > CFraction(nBig, nBig + 1));
    EXPECT_EQ(INT64_MAX / 2, (CFraction(INT64_MAX / 2, 3) * 3).GetNumerator());
    // (n - 1)/2n minus -1/2n is n/2n, which is 1/2. The product of the two denominators is beyond
    // 64 bits on the way.
    CFraction sum(nBig - 1, nBig * 2);
    sum -= CFraction(-1, nBig * 2);
    EXPECT_EQ(1, sum.GetNumerator());
    EXPECT_EQ(2, sum.GetDenominator());
}

TEST(Fraction, ZeroDivisorsAreAssertedAndNeverUsed)
{
    CScopedAssertCount asserts;
    CFraction value(2, 3);
    // 0/5 is a valid fraction, so the assert comes from the division and not from the
    // construction.
    value /= CFraction(0, 5);
    EXPECT_EQ(1, g_nAsserts) << "division by a zero fraction";
    value.DivideBy(0);
    EXPECT_EQ(2, g_nAsserts) << "division by the integer 0";
    EXPECT_EQ(2, value.GetNumerator()) << "the value stays as it was";
    EXPECT_EQ(3, value.GetDenominator());
    // 0/0 (a caller's fault, asserted at construction) reduces without dividing by its zero divisor.
    CFraction zero(0, 0);
    EXPECT_EQ(3, g_nAsserts);
    zero.MultiplyBy(1);
    EXPECT_EQ(0, zero.GetNumerator());
}
