// A call result's road through a list with a callback script, on both backends: the call written with its
// history read back, the normal callback settings applied, the list's script run on the contact with the
// System object, and the contact written back with what the script changed.
#include <gtest/gtest.h>

#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "platform/timeutil.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace {

class CallbackScriptWriteBackTest : public CListDbTest {
protected:
    void SetUp() override
    {
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        auto pOptions = std::make_shared<CCallbackOptions>();
        pOptions->SetAttempts(4, 5);
        pOptions->SetDelay(4, 0, 1, 0);  // result 4: again an hour later
        pOptions->SetCallbackScript(
            U("' Busy in the evening, by the contact's clock: try again the next morning at 9.\n"
              "Dim dtLocal\n"
              "dtLocal = System.TimeToTimeZone([CallHistory.LastCallTime], [Contact.TimeZone], [Contact.TimeZone])\n"
              "If [CallHistory.LastCallResult] = 4 And Hour([Result.CallBackTime]) >= 18 Then\n"
              "    [Result.CallBackTime] = DateValue([Result.CallBackTime]) + 1 + TimeSerial(9, 0, 0)\n"
              "    [Contact.Priority] = [Contact.Priority] + 1\n"
              "    [ListFields.Name] = \"evening: \" & System.GetRegionForTimeZone([Contact.TimeZone])\n"
              "End If"));
        m_pList->SetCallbackOptions(pOptions);
    }
    CTestClock m_clock{2026, 3, 2, 17, 30, 0};
    CScopedTimeZone m_zone{"Asia/Tokyo"};
};

TEST_P(CallbackScriptWriteBackTest, TheScriptChangesTheContactThatIsWrittenBack)
{
    CTestListDB& db = Open();
    const LONG nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Name\",\"Phone\",\"TevPriority\",\"TevTimeZoneId\",\"TevInCall\") "
           "VALUES (1,1,'Ann','030 1',2,") +
         Num(nBerlin) + u",1)");
    CContact contact;
    ASSERT_TRUE(db.GetContact(1, contact)) << db.m_strErrors.ToUtf8();
    // Busy at 17:30 UTC, 18:30 in Berlin: the normal settings say 19:30 there.
    CCall call;
    call.SetCallId(70);
    call.SetTime(COleDateTime(2026, 3, 2, 17, 30, 0));
    call.SetResult(4);
    call.SetTelephone(U("030 1"));
    std::vector<CCall> history;
    ASSERT_TRUE(db.WriteCallGetHistory(false, contact, call, history)) << db.m_strErrors.ToUtf8();
    ASSERT_TRUE(m_pList->UpdateContactFromCallHistory(contact, history));
    EXPECT_EQ("2026-03-02 18:30:00", CTimeTools::Format(contact.GetTimeTelephonyAvailable()).ToUtf8());
    ASSERT_TRUE(m_pList->UpdateContactWithScript(contact, history));
    ASSERT_TRUE(db.UpdateContactAfterWriteCall(contact)) << db.m_strErrors.ToUtf8();

    // 9:00 on 3 March in Berlin is 8:00 UTC.
    EXPECT_EQ("2026-03-03 08:00:00", CTimeTools::Format(ToOleDateTime(Column(1, "TevTimeAvailableUTC").AsDateTime())).ToUtf8());
    EXPECT_EQ(3.0, Column(1, "TevPriority").AsDouble());
    EXPECT_EQ(CString(u"evening: Europe/Berlin"), CString(Column(1, "Name").AsText()));
    EXPECT_EQ(1, Column(1, "TevCallCount").AsInt64());
    EXPECT_EQ(0, Column(1, "TevInCall").AsInt64());
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(CallbackScriptWriteBackTest);
