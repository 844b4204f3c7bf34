// Quota impacts: a token never holds zero, absent tokens read as 0/1, adding and subtracting another
// impact's shares (negative ones only when asked), turning an impact into its removal, and the log texts.
#include <gtest/gtest.h>

#include "model/quota/quotaimpact.h"
#include "testsupport/utf8.h"

namespace {

// Exercises the token-to-fraction vector by itself and then the impact that holds such vectors
// beside a list of fraction items, without any quota tree. Vectors are built here through Set, so
// an entry given as zero is not stored and a later Get reads it as the shared 0/1. Arithmetic
// behaves differently, as a sum that reaches zero stays in the vector, which is why results are
// compared by value and not by which tokens are present.
CQuotaImpact::Vector ImpactVector(std::initializer_list<std::pair<int, CFraction>> entries)
{
    CQuotaImpact::Vector vector;
    for (const auto& [nToken, fraction] : entries) vector.Set(nToken, fraction);
    return vector;
}

}  // namespace

// Setting 0/7 erases the entry, and the read that follows gives denominator 1, so the 7 is not
// kept anywhere.
TEST(QuotaImpactVector, ZeroRemovesATokenAndAbsentTokensReadZero)
{
    CQuotaImpact::Vector vector = ImpactVector({{1, CFraction(1, 2)}, {4, CFraction(1, 3)}});
    EXPECT_EQ(2, vector.GetCount());
    vector.Set(4, CFraction(0, 7));
    EXPECT_FALSE(vector.Has(4));
    EXPECT_EQ(0, vector.Get(4).GetNumerator());
    EXPECT_EQ(1, vector.Get(4).GetDenominator());
    EXPECT_EQ(&vector.Get(99), &vector.Get(98)) << "one shared zero";
    vector.RemoveAll();
    EXPECT_TRUE(vector.IsEmpty());
}

// The flag decides whether negative shares of the other vector take part. With it off, subtracting
// leaves token 2 at 1/6; with it on, taking away -1/3 would raise it to 1/2.
TEST(QuotaImpactVector, AddSubtractAndMultiplyFollowTheSelectionOfShares)
{
    const CQuotaImpact::Vector other = ImpactVector({{1, CFraction(1, 2)}, {2, CFraction(-1, 3)}});
    const struct {
        const char* pszName;
        CQuotaImpact::Vector start;
        void (*pfnApply)(CQuotaImpact::Vector&, const CQuotaImpact::Vector&);
        CQuotaImpact::Vector expected;
    } kCases[] = {
        {"add without negative shares takes token 1 only", ImpactVector({{1, CFraction(1, 4)}}),
         [](CQuotaImpact::Vector& v, const CQuotaImpact::Vector& o) { v.Add(o, false); }, ImpactVector({{1, CFraction(3, 4)}})},
        {"add with negative shares inserts the missing token", ImpactVector({{1, CFraction(1, 4)}}),
         [](CQuotaImpact::Vector& v, const CQuotaImpact::Vector& o) { v.Add(o, true); },
         ImpactVector({{1, CFraction(3, 4)}, {2, CFraction(-1, 3)}})},
        {"subtract inserts a missing token negated", ImpactVector({}),
         [](CQuotaImpact::Vector& v, const CQuotaImpact::Vector& o) { v.Subtract(o, true); },
         ImpactVector({{1, CFraction(-1, 2)}, {2, CFraction(1, 3)}})},
        {"subtract without negative shares", ImpactVector({{1, CFraction(1, 2)}, {2, CFraction(1, 6)}}),
         [](CQuotaImpact::Vector& v, const CQuotaImpact::Vector& o) { v.Subtract(o, false); },
         ImpactVector({{1, CFraction(0)}, {2, CFraction(1, 6)}})},
    };
    for (const auto& c : kCases) {
        CQuotaImpact::Vector vector = c.start;
        c.pfnApply(vector, other);
        // The two loops complement each other: this one finds expected tokens that are missing or
        // wrong, the next one finds surplus tokens, since an unexpected one is compared with zero.
        // A stored zero passes both, as in the last case, where 1/2 - 1/2 leaves token 1 at 0.
        for (const auto& [nToken, fraction] : c.expected) EXPECT_EQ(fraction, vector.Get(nToken)) << c.pszName << " token " << nToken;
        for (const auto& [nToken, fraction] : vector) EXPECT_EQ(c.expected.Get(nToken), fraction) << c.pszName << " token " << nToken;
    }

    // A zero share counts as not negative; adding it keeps the entry (only Set removes).
    CQuotaImpact::Vector zeroShare = ImpactVector({{3, CFraction(1, 4)}});
    CQuotaImpact::Vector minus = ImpactVector({{3, CFraction(-1, 4)}});
    // The flag must be true here, or the share of -1/4 would be skipped and token 3 would stay at
    // 1/4.
    zeroShare.Add(minus, true);
    EXPECT_TRUE(zeroShare.Has(3));
    EXPECT_EQ(0, zeroShare.Get(3));

    CQuotaImpact::Vector removal;
    removal.Add(ImpactVector({{1, CFraction(2, 4)}}), false);
    removal.MultiplyBy(-1);
    // The fraction is reduced and carries its sign in the numerator: 2/4 becomes 1/2, and
    // multiplying by -1 gives -1/2.
    EXPECT_EQ(-1, removal.Get(1).GetNumerator());
    EXPECT_EQ(2, removal.Get(1).GetDenominator());
}

// Changing the original after the copy shows that neither the vector nor the item list is shared
// between them.
TEST(QuotaImpact, CopiesAreDeepAndTheDumpsListEveryEntry)
{
    CQuotaImpact impact;
    impact.m_VisibleValue.Set(7, CFraction(1, 1));
    impact.m_VisibleValue.Set(3, CFraction(1, 2));
    // The fields are token, parent token, type and fraction, while the dump prints the type first.
    // Items are listed in the order they were added.
    impact.m_FractionValue.push_back({5, 0, 1, CFraction(1, 1)});
    impact.m_FractionValue.push_back({7, 5, 2, CFraction(1, 2)});
    CQuotaImpact copy(impact);
    impact.m_VisibleValue.Set(3, CFraction(0));
    impact.m_FractionValue.clear();
    EXPECT_EQ(CFraction(1, 2), copy.m_VisibleValue.Get(3));
    ASSERT_EQ(2u, copy.m_FractionValue.size());

    EXPECT_EQ("\r\n\t-> token 3: impact 1/2\r\n\t-> token 7: impact 1/1", testsupport::U8(copy.m_VisibleValue.Dump()))
        << "in ascending token";
    EXPECT_EQ("\r\n\t-> type: 1, token 5, parent token: 0, fraction: 1/1"
              "\r\n\t-> type: 2, token 7, parent token: 5, fraction: 1/2",
              testsupport::U8(copy.DumpFractions()));
    EXPECT_EQ("", testsupport::U8(CQuotaImpact().m_InternalValue.Dump()));
    const CQuotaImpact::FractionItem item;
    // The default of -1 keeps an unset item apart from token 0, which stands for the root in a
    // quota tree.
    EXPECT_EQ(-1, item.nToken);
    EXPECT_EQ(-1, item.nParentToken);
    EXPECT_EQ(0, item.nType);
    EXPECT_EQ(CFraction(0, 1), item.fraction);
}
