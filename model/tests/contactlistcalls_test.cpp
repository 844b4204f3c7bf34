// A contact's telephony state from its calls: the counts that use up its calls, a completed interview, the
// next telephone number, the next shift in the contact's own time zone, and the delays.
#include <gtest/gtest.h>

#include "model/contacts/appointmentsettings.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"

namespace {

CCall Call(int nHour, SHORT nResult, LONG nDerivation = 0)
{
    CCall call;
    call.SetTime(COleDateTime(2026, 3, 2, nHour, 0, 0));
    call.SetResult(nResult);
    call.SetDerivation(nDerivation);
    return call;
}

class ContactListCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CContactListField phone, mobile;
        phone.SetName(u"Phone");
        phone.SetType(10);
        phone.AddRole(2, 0);
        mobile.SetName(u"Mobile");
        mobile.SetType(10);
        mobile.AddRole(5, 0);
        m_list.SetFields({phone, mobile}, false);
        m_pOptions->SetAttempts(4, 3);
        m_pOptions->SetDelay(4, 0, 2, 0);
        m_pOptions->SetAttempts(6, 1);
        m_pOptions->SetDelay(7, 1, 0, 0);
        m_pOptions->SetNextAttemptType(7, 1);  // the delay waits out the suspended time too
        m_pOptions->SetNextAttemptType(8, 2);  // in the next shift
        m_pOptions->SetAttempts(7, 5);
        m_pOptions->SetAttempts(8, 5);
        m_pOptions->SetAttempts(CCallbackOptions::RESULT_COUNT, 10);
        CShift shift;
        shift.SetShiftNumber(1);
        shift.AddShiftNode(CShiftNode(1, 0, 13 * 60, 15 * 60));  // Mondays 13:00 to 15:00, local time
        CShiftArray shifts;
        shifts.Add(shift);
        m_pOptions->SetShifts(shifts);
        m_list.SetCallbackOptions(m_pOptions);
        m_contact.SetFieldValue(0, _variant_t(CString(u"030")));
        m_contact.SetFieldValue(1, _variant_t(CString(u"0170")));
    }
    std::string Available() const
    {
        const COleDateTime& odt = m_contact.GetTimeTelephonyAvailable();
        return odt.GetStatus() == COleDateTime::valid ? CString(odt.Format(u"%d %H:%M")).ToUtf8() : "-";
    }

    CTestClock m_clock{2026, 3, 2, 10, 0, 0};  // a Monday, UTC
    CContactList m_list{7};
    std::shared_ptr<CCallbackOptions> m_pOptions = std::make_shared<CCallbackOptions>();
    CContact m_contact;
};

TEST_F(ContactListCallsTest, CountsDelaysAndCompletedInterviews)
{
    const struct {
        const char* pszName;
        std::vector<CCall> calls;
        bool bOver;
        const char* pszAvailable;
    } cases[] = {
        {"below the result's maximum: its delay", {Call(8, 4), Call(9, 4)}, false, "02 11:00"},
        {"the result's maximum reached", {Call(7, 4), Call(8, 4), Call(9, 4)}, true, "-"},
        {"a maximum of 1 is reached with the first call", {Call(9, 6)}, true, "-"},
        {"an earlier completed interview ends the calls", {Call(8, 0), Call(9, 4)}, true, "-"},
        {"the last call completed it", {Call(8, 4), Call(9, 0)}, false, "-"},
        {"calls of another number do not count", {Call(6, 4, 1), Call(7, 4, 1), Call(9, 4)}, false, "02 11:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_contact = CContact();
        EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, c.calls));
        EXPECT_EQ(c.bOver, m_contact.IsOverCallBack());
        EXPECT_EQ(c.pszAvailable, Available());
        EXPECT_EQ(static_cast<LONG>(c.calls.size()), m_contact.GetCallCount());
        EXPECT_EQ(c.calls.back().GetResult(), m_contact.GetLastTelephonyResult());
    }
    // Suspended call-backs lengthen a delay marked for it.
    m_contact = CContact();
    m_contact.SetCallbackSuspended(COleDateTimeSpan(0, 0, 90, 0));
    m_list.UpdateContactFromCallHistory(m_contact, {Call(9, 7)});
    EXPECT_EQ("03 10:30", Available());
    // No calls: the state is reset and the answer is false.
    m_contact.SetCallCount(4);
    EXPECT_FALSE(m_list.UpdateContactFromCallHistory(m_contact, {}));
    EXPECT_EQ(0, m_contact.GetCallCount());
    EXPECT_EQ("-", Available());
}

TEST_F(ContactListCallsTest, TheNextNumberAndTheNextShiftInTheContactsZone)
{
    // Calls used up on the main number: with derivation allowed the additional number comes next.
    m_list.SetDerivationAllowed(true);
    m_list.SetDerivationDelay(COleDateTimeSpan(0, 0, 30, 0));
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(7, 4), Call(8, 4), Call(9, 4)}));
    EXPECT_FALSE(m_contact.IsOverCallBack());
    EXPECT_EQ(1, m_contact.GetDerivation());
    EXPECT_EQ("02 09:30", Available());
    // On the last number there is nothing further.
    m_contact = CContact();
    m_contact.SetFieldValue(0, _variant_t(CString(u"030")));
    m_contact.SetFieldValue(1, _variant_t(CString(u"0170")));
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(7, 4, 1), Call(8, 4, 1), Call(9, 4, 1)}));
    EXPECT_TRUE(m_contact.IsOverCallBack());

    // The next shift: 13:00 in Berlin (UTC+1 in March) is 12:00 UTC, and half of its two hours on.
    m_contact = CContact();
    m_contact.SetTimeZoneId(CTimeTools::FindTimeZone(u"Europe/Berlin"));
    m_contact.SetLastTelephonyShiftPercentage(50);
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(9, 8)}));
    EXPECT_EQ(1, m_contact.GetShiftAvailable());
    EXPECT_EQ("02 13:00", Available());
    // Without any shift the contact is over call-back.
    m_pOptions->SetShifts(CShiftArray());
    m_contact = CContact();
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(9, 8)}));
    EXPECT_TRUE(m_contact.IsOverCallBack());
}

TEST_F(ContactListCallsTest, WhatTheCallsOfTheCurrentNumberLeaveOpen)
{
    // Results outside 0 to 28 have no settings and count towards no limit.
    m_pOptions->SetAttempts(CCallbackOptions::RESULT_COUNT, 2);
    m_contact = CContact();
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(7, -1), Call(8, 30), Call(9, 4)}));
    EXPECT_FALSE(m_contact.IsOverCallBack());
    EXPECT_EQ("02 11:00", Available());
    EXPECT_EQ(3, m_contact.GetCallCount());

    // An appointment result, or a manual appointment, is called at its time.
    for (const bool bManual : {false, true}) {
        m_contact = CContact();
        m_contact.SetAppointmentTime(COleDateTime(2026, 3, 4, 16, 30, 0));
        m_contact.SetAppointmentManual(bManual);
        EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(9, bManual ? 4 : 9)}));
        EXPECT_EQ("04 16:30", Available());
        EXPECT_EQ(0, m_contact.GetShiftAvailable());
    }

    // An appointment shortens the wait by the appointment settings' percentage: half of two hours.
    auto pAppointments = std::make_shared<CAppointmentSettings>();
    pAppointments->SetCallbackDecrease(50);
    m_list.SetAppointmentSettings(pAppointments);
    m_contact = CContact();
    m_contact.SetAppointmentImportance(0);
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(9, 4)}));
    EXPECT_EQ("02 10:00", Available());

    // A call-now contact is available now whatever its calls.
    m_contact = CContact();
    m_contact.SetCallNow(true);
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(7, 4), Call(8, 4), Call(9, 4)}));
    EXPECT_FALSE(m_contact.IsOverCallBack());
    EXPECT_EQ("02 10:00", Available());
}

TEST_F(ContactListCallsTest, AnEmptyNextNumberEndsTheCallsAndNoOptionsKeepTheLastCallsFacts)
{
    // The additional number is empty: nothing is left to dial.
    m_list.SetDerivationAllowed(true);
    m_contact.SetFieldValue(1, _variant_t(CString()));
    EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(7, 4), Call(8, 4), Call(9, 4)}));
    EXPECT_TRUE(m_contact.IsOverCallBack());
    EXPECT_EQ("-", Available());

    // Without options in force only the last call's facts are taken; the next call stays as planned, in
    // its shift too.
    CContactList bare{8};
    bare.SetCallbackOptions(nullptr);
    m_contact = CContact();
    m_contact.SetTimeTelephonyAvailable(COleDateTime(2026, 3, 9, 8, 0, 0));
    m_contact.SetShiftAvailable(2);
    EXPECT_FALSE(bare.UpdateContactFromCallHistory(m_contact, {Call(9, 4)}));
    EXPECT_EQ(4, m_contact.GetLastTelephonyResult());
    EXPECT_EQ(1, m_contact.GetCallCount());
    EXPECT_EQ("09 08:00", Available());
    EXPECT_EQ(2, m_contact.GetShiftAvailable());
}

// The limit of all calls of a number together, by its value: one of 0 or less is reached even by a history
// whose calls count towards no result (here only results without settings), one of 1 is not.
TEST_F(ContactListCallsTest, TheLimitOfAllCallsOfANumberHoldsAtZeroAndBelow)
{
    const struct {
        SHORT nLimit;
        bool bOver;
    } cases[] = {{0, true}, {-1, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nLimit);
        m_pOptions->SetAttempts(CCallbackOptions::RESULT_COUNT, c.nLimit);
        m_contact = CContact();
        m_contact.SetShiftAvailable(3);
        EXPECT_TRUE(m_list.UpdateContactFromCallHistory(m_contact, {Call(8, 30), Call(9, -1)}));
        EXPECT_EQ(c.bOver, m_contact.IsOverCallBack());
        EXPECT_EQ(0, m_contact.GetShiftAvailable()) << "the options in force plan the next call anew";
        if (c.bOver) {
            EXPECT_EQ("-", Available());
        }
    }
}

}  // namespace
