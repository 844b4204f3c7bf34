/*
 * Checks the order of texts that contain numbers: digit runs count by value, so "Item 2" comes
 * before "Item 10", while leading zeros and trailing blanks make no difference.
 */
#include <gtest/gtest.h>

#include "model/core/naturalorder.h"

TEST(NaturalOrder, CompareTable)
{
    struct {
        const char16_t* pszA;
        const char16_t* pszB;
        bool bIgnoreCase;
        int nSign;
    } const arrCases[] = {
        {u"Item 2", u"Item 10", true, -1},   {u"item 2", u"Item 2", true, 0},    {u"item 2", u"Item 2", false, 1},
        {u"x007", u"x7", true, 0},           {u"x1.5", u"x1.10", true, -1},      {u"a0", u"a", true, 1},
        {u"a ", u"a", true, 0},              {u"x19", u"x21", true, -1},         {u"", u"b", true, -1},
        {u"   ", u"", true, 0},              {u"file10", u"file9", true, 1},     {u"Group 10", u"Group 9", true, 1},
    };
    for (const auto& c : arrCases) {
        int n = CompareNatural(c.pszA, c.pszB, c.bIgnoreCase);
        // Reduces the result to -1, 0 or 1, since the table fixes its sign and not its size.
        EXPECT_EQ(c.nSign, (n > 0) - (n < 0)) << CString(c.pszA).ToUtf8() << " / " << CString(c.pszB).ToUtf8();
    }
    EXPECT_LT(CompareDigitRuns(u"19", u"21"), 0);
    // The longer run wins although 9 is greater than 1.
    EXPECT_EQ(-1, CompareDigitRuns(u"9", u"10"));
}
