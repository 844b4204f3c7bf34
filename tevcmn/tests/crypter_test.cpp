// Coded numbers of links: round trips over the whole range, and texts that no coding gives.
#include <gtest/gtest.h>

#include <climits>

#include "tevcmn/crypter.h"

namespace {

TEST(Crypter, CodeNumber16RoundTrips)
{
    for (int nKey : {0, 1, 77})
        for (LONG nNumber : {LONG(0), LONG(1), LONG(-1), LONG(42), LONG(INT_MAX), LONG(INT_MIN)}) {
            // The negative and extreme numbers show that the sign survives and that the text stays
            // 16 characters long for them too.
            const CString strText = CCrypter::CodeNumber16(nNumber, nKey);
            EXPECT_EQ(16, strText.GetLength());
            LONG nRead = 12345;
            EXPECT_TRUE(CCrypter::DecodeNumber16(strText, nKey, nRead)) << strText.ToUtf8();
            EXPECT_EQ(nNumber, nRead);
        }
    EXPECT_NE(CCrypter::CodeNumber16(1, 0), CCrypter::CodeNumber16(2, 0));
    EXPECT_NE(CCrypter::CodeNumber16(1, 0), CCrypter::CodeNumber16(1, 1));
}

TEST(Crypter, DecodeNumber16RejectsForeignTexts)
{
    const CString strText = CCrypter::CodeNumber16(5, 0);
    CString strTampered = strText;
    // Picks whichever of two digits is not already there, so the text really changes whatever the
    // coding put at this place.
    strTampered.SetAt(3, strTampered[3] == u'0' ? u'1' : u'0');
    CString strLower = strText;
    strLower.MakeLower();
    LONG nRead = 99;
    CString strLonger = strText;
    strLonger += u"0";
    for (const CString& strBad : {strTampered, strText.Left(15), strLonger, CString(u"GGGGGGGGGGGGGGGG"), CString()})
        EXPECT_FALSE(CCrypter::DecodeNumber16(strBad, 0, nRead)) << strBad.ToUtf8();
    EXPECT_FALSE(CCrypter::DecodeNumber16(strText, 1, nRead));
    // After six refused calls the 99 still stands: a failed decode leaves the caller's number
    // alone.
    EXPECT_EQ(99, nRead);
    // A code without letters has no other lower-case form and would rightly decode, so the case
    // check runs just when lowering changed something.
    if (strLower != strText) {
        EXPECT_FALSE(CCrypter::DecodeNumber16(strLower, 0, nRead));
    }
}

}  // namespace
