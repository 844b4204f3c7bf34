// Web interviews: defaults, the property-list form with its masked address, hits and last entries.
#include <gtest/gtest.h>

#include "model/groups/webinterview.h"
#include "platform/timeutil.h"
#include "tevcmn/propertylist.h"

namespace {

// Checks the record of one web interview: its start values, its property-list form and its hit
// counter. The list carries only part of the fields, and reading it leaves the others in the
// target untouched. ToPropertyList writes into a text supplied by the caller and also returns it,
// with the address masked on request. The times of hits follow the clock, which the last test
// replaces with one it moves by hand.
TEST(WebInterview, Defaults)
{
    const CWebInterview interview;
    EXPECT_EQ(0, interview.GetSeed());
    EXPECT_TRUE(interview.GetGuid().IsNull());
    EXPECT_EQ(-1, interview.GetSurveyId());
    EXPECT_EQ(0, interview.GetPanelId());
    EXPECT_EQ(0, interview.GetListId());
    EXPECT_EQ(-1, interview.GetPosition());
    EXPECT_EQ(-1, interview.GetCodeQuestionPosition());
    EXPECT_EQ(0, interview.GetUTCOffset());
    EXPECT_EQ(0, interview.GetLastState());
    EXPECT_EQ(0, interview.GetHitCount());
    EXPECT_FALSE(interview.IsTest());
    EXPECT_TRUE(interview.GetIPAddress().IsEmpty() && interview.GetBroker().IsEmpty() && interview.GetWebFarm().IsEmpty() &&
                interview.GetWebServer().IsEmpty() && interview.GetCodeQuestionName().IsEmpty() &&
                interview.GetBrokerPanelId().IsEmpty());
    EXPECT_EQ(COleDateTime::null, interview.GetStart().GetStatus());
    EXPECT_EQ(COleDateTime::null, interview.GetLastEntry().GetStatus());
    EXPECT_EQ(COleDateTime::null, interview.GetEnd().GetStatus());
}

TEST(WebInterview, PropertyListRoundTripKeepsWhatItDoesNotCarry)
{
    CWebInterview interview;
    interview.SetSeed(4711);
    interview.SetGuid(CGuid::Create());
    interview.SetIPAddress(CString(u"192.0.2.7"));
    interview.SetSurveyId(12);
    interview.SetPanelId(88);
    interview.SetListId(3);
    // The ampersand separates properties in the list's text, so this name comes back whole only if
    // it is escaped.
    interview.SetBroker(CString(u"Panel & Co"));
    interview.SetBrokerPanelId(CString(u"x 9"));
    interview.SetPosition(14);
    interview.SetCodeQuestionPosition(2);
    interview.SetTest(true);
    interview.SetStart(COleDateTime(2026, 3, 1, 8, 0, 0));
    interview.SetLastEntry(COleDateTime(2026, 3, 1, 8, 5, 30));
    interview.SetUTCOffset(-120);
    CString strText;
    // The second argument asks for the masked address. It is false here because the real address
    // has to be read back below.
    EXPECT_EQ(interview.ToPropertyList(strText, false), strText);

    CWebInterview read;
    // The list has no keys for the six fields set here. They get values other than their defaults,
    // so a read that reset them would be noticed.
    read.SetEnd(COleDateTime(2026, 1, 1, 0, 0, 0));
    read.SetWebFarm(CString(u"farm"));
    read.SetWebServer(CString(u"srv"));
    read.SetHitCount(5);
    read.SetLastState(3);
    read.SetCodeQuestionName(CString(u"Q1"));
    read.FromPropertyList(strText);
    EXPECT_EQ(4711, read.GetSeed());
    EXPECT_TRUE(read.GetGuid() == interview.GetGuid());
    EXPECT_EQ(CString(u"192.0.2.7"), read.GetIPAddress());
    EXPECT_EQ(12, read.GetSurveyId());
    EXPECT_EQ(88, read.GetPanelId());
    EXPECT_EQ(3, read.GetListId());
    EXPECT_EQ(CString(u"Panel & Co"), read.GetBroker());
    EXPECT_EQ(CString(u"x 9"), read.GetBrokerPanelId());
    EXPECT_EQ(14, read.GetPosition());
    EXPECT_EQ(2, read.GetCodeQuestionPosition());
    EXPECT_TRUE(read.IsTest());
    EXPECT_EQ(interview.GetStart(), read.GetStart());
    EXPECT_EQ(interview.GetLastEntry(), read.GetLastEntry());
    EXPECT_EQ(-120, read.GetUTCOffset());
    EXPECT_EQ(COleDateTime(2026, 1, 1, 0, 0, 0), read.GetEnd());
    EXPECT_EQ(CString(u"farm"), read.GetWebFarm());
    EXPECT_EQ(CString(u"srv"), read.GetWebServer());
    EXPECT_EQ(5, read.GetHitCount());
    EXPECT_EQ(3, read.GetLastState());
    EXPECT_EQ(CString(u"Q1"), read.GetCodeQuestionName());

    // Null times travel as null.
    CWebInterview fresh;
    CWebInterview target;
    target.SetStart(COleDateTime(2026, 1, 1, 0, 0, 0));
    // The target already has a start time. It must end up null, so a null time in the list
    // overwrites a set one instead of being skipped.
    target.FromPropertyList(fresh.ToPropertyList(strText, false));
    EXPECT_EQ(COleDateTime::null, target.GetStart().GetStatus());
}

TEST(WebInterview, MaskedAddress)
{
    for (const char16_t* pszAddress : {u"192.0.2.7", u""}) {
        CWebInterview interview;
        interview.SetIPAddress(CString(pszAddress));
        CString strText;
        // The mask is the same five stars for an address and for none, so a masked list does not
        // even reveal whether an address is known.
        EXPECT_EQ(CString(u"*****"), CPropertyList(interview.ToPropertyList(strText, true), false).GetPropertyString(u"IPAddress"));
        EXPECT_EQ(CString(pszAddress), CPropertyList(interview.ToPropertyList(strText, false), false).GetPropertyString(u"IPAddress"));
    }
}

TEST(WebInterview, HitsMoveTheLastEntry)
{
    CTestClock clock(2026, 3, 1, 8, 0, 0);
    CWebInterview interview;
    interview.RegisterHit();
    // The clock moves only when told to, in milliseconds: 90000 are 90 seconds, which takes
    // 8:00:00 to the 8:01:30 expected after the second hit.
    clock.Advance(90000);
    interview.RegisterHit();
    EXPECT_EQ(2, interview.GetHitCount());
    EXPECT_EQ(COleDateTime(2026, 3, 1, 8, 1, 30), interview.GetLastEntry());
    clock.Advance(1000);
    // Moves the last entry on by the further second, to 8:01:31, but is not a hit, so the counter
    // stays at 2.
    interview.UpdateLastEntry();
    EXPECT_EQ(2, interview.GetHitCount());
    EXPECT_EQ(COleDateTime(2026, 3, 1, 8, 1, 31), interview.GetLastEntry());
}

}  // namespace
