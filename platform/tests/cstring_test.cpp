#include <gtest/gtest.h>

#include "platform/cstring.h"

TEST(CStringTest, TokenizeSkipsRunsOfDelimiters)
{
    CString str(u";a;;b;");
    int i = 0;
    EXPECT_EQ(str.Tokenize(u";", i), u"a");
    EXPECT_EQ(str.Tokenize(u";", i), u"b");
    EXPECT_TRUE(str.Tokenize(u";", i).IsEmpty());
    EXPECT_EQ(i, -1);
}

TEST(CStringTest, Utf8RoundTripKeepsNonBmpAsSurrogatePair)
{
    CString str = CString::FromUtf8("a\xF0\x9F\x98\x80z");
    EXPECT_EQ(str.GetLength(), 4);
    EXPECT_EQ(str.ToUtf8(), "a\xF0\x9F\x98\x80z");
}
