// Contacts' telephony state rebuilt from their calls on both backends: which calls count, which contacts are
// left, the recovered and the never-called ones, the restriction to given contacts, a list's callback
// script on the rebuilt contacts and on one whose call result is written back; the moves to the next
// shift, and the working priorities recomputed after the appointment settings changed.
#include <gtest/gtest.h>

#include "model/contacts/appointmentsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "platform/timeutil.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace {

class ContactRebuildTest : public CListDbTest {
protected:
    void SetUp() override
    {
        CListDbTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        auto pOptions = std::make_shared<CCallbackOptions>();
        pOptions->SetAttempts(4, 5);
        pOptions->SetDelay(4, 0, 1, 0);  // result 4: again an hour later
        pOptions->SetAttempts(5, 5);
        pOptions->SetDelay(5, 0, 0, 30);
        pOptions->SetAttempts(6, 2);  // result 6: two calls at most
        pOptions->SetAttempts(CCallbackOptions::RESULT_COUNT, 10);
        m_pList->SetCallbackOptions(pOptions);
    }
    static CString Time(int nHour, int nMinute) { return U("'2026-03-01 ") + Two(nHour) + u":" + Two(nMinute) + u":00.000'"; }
    static CString Two(int n) { return CString::FromUtf8((n < 10 ? "0" : "") + std::to_string(n)); }
    // A contact's row as the list kept it before the rebuild.
    void Row(int nId, const char* pszResult, const char* pszCount, const CString& strRecover = U("NULL"))
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"TevLastTelephonyResult\",\"TevCallCount\",\"TevLastRecoverUTC\","
               "\"TevTimeAvailableUTC\") VALUES (") +
             Num(nId) + u"," + Num(nId) + u"," + U(pszResult) + u"," + U(pszCount) + u"," + strRecover + u"," + Time(23, 0) + u")");
    }
    void Call(int nId, int nHour, int nMinute, int nResult, const CString& strRecover = U("NULL"))
    {
        Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevState\",\"TevSubState\",\"AgentID\",\"CallID\","
               "\"TevDerivation\",\"TevLastRecoverUTC\",\"TevUTCOffsetAgent\",\"TevUTCOffsetRespondent\",\"TevShift\") VALUES (") +
             Num(nId) + u"," + Time(nHour, nMinute) + u"," + Num(nResult) + u",0,3,0,0," + strRecover + u",3600,7200,0)");
    }
    // "result/count/over/available" of a contact, NULL as "-".
    std::string State(int nId)
    {
        std::string str;
        for (const char* psz : {"TevLastTelephonyResult", "TevCallCount", "TevIsOverCallback", "TevTimeAvailableUTC"}) {
            const CDbValue v = Column(nId, psz);
            std::string strValue = v.IsNull() ? "-" : CString(v.AsText()).ToUtf8();
            if (!v.IsNull() && std::string(psz) == "TevTimeAvailableUTC")
                strValue = CString(ToOleDateTime(v.AsDateTime()).Format(u"%H:%M")).ToUtf8();
            str += (str.empty() ? "" : "/") + strValue;
        }
        return str;
    }
};

TEST_P(ContactRebuildTest, StateComesFromTheCallsOfTheCurrentCycle)
{
    CTestListDB& db = Open();
    const CString strRecover = Time(8, 0);
    Row(1, "4", "2");
    Call(1, 9, 0, 4);
    Call(1, 9, 10, 4);  // two calls without a recovery time are one cycle
    Row(2, "0", "7");
    Call(2, 9, 0, 4);
    Call(2, 9, 5, 0);  // the last call completed: left as it is
    Row(3, "4", "1", Time(10, 0));
    Call(3, 9, 0, 4);  // recovered after its last call
    Row(4, "5", "3", strRecover);
    Call(4, 7, 0, 4);
    Call(4, 7, 30, 4);
    Call(4, 9, 0, 5, strRecover);  // only this call is of the current cycle
    Row(5, "6", "2");
    Call(5, 9, 0, 6);
    Call(5, 9, 20, 6);  // result 6 has used up its calls
    Row(6, "NULL", "NULL");
    Call(6, 9, 40, 5);  // the row does not show the call: read on its own
    Call(7, 9, 0, 4);   // a contact whose row is gone
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevAppManual\",\"TevAppTimeUTC\",\"TevIsOverCallback\") VALUES (8,1,") +
         Time(15, 0) + u",1)");
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevIsOverCallback\",\"TevTimeAvailableUTC\") VALUES (9,1,") + Time(15, 0) + u")");

    ASSERT_TRUE(db.UpdateListFromCalls());
    const struct {
        int nId;
        const char* pszState;
    } expected[] = {
        {1, "4/2/0/10:10"}, {2, "0/7/-/23:00"}, {3, "-/0/0/-"}, {4, "5/1/0/09:30"},
        {5, "6/2/1/-"},     {6, "5/1/0/10:10"}, {8, "-/-/-/15:00"}, {9, "-/-/-/-"},
    };
    for (const auto& e : expected) EXPECT_EQ(e.pszState, State(e.nId)) << e.nId;
    EXPECT_EQ(3600, Column(1, "TevLastTelephonyResponseUTCOffsetAgent").AsInt64());
    EXPECT_EQ(0, Column(3, "TevDerivation").AsInt64());
    EXPECT_EQ(0, Value(U("SELECT count(*) FROM \"TevList7\" WHERE \"TevInterview\"=7")).AsInt64());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactRebuildTest, ACallbackScriptChangesTheRebuiltContactsWhole)
{
    CTestListDB& db = Open();
    auto pOptions = std::make_shared<CCallbackOptions>(*m_pList->GetCallbackOptions());
    pOptions->SetCallbackScript(U("[Contact.Priority] = [CallHistory.LastCallResult] + 0.5\n"
                                  "[ListFields.Name] = \"calls: \" & [Contact.CallCount]\n"
                                  "If [CallHistory.LastCallResult] = 5 Then [Result.IsOverCallback] = True"));
    m_pList->SetCallbackOptions(pOptions);
    Row(1, "4", "1");
    Call(1, 9, 0, 4);
    Call(1, 9, 10, 4);
    Row(2, "5", "1");
    Call(2, 9, 0, 5);
    Row(3, "4", "1", Time(10, 0));
    Call(3, 9, 0, 4);  // recovered: reset, the script does not run
    ASSERT_TRUE(db.UpdateListFromCalls()) << db.m_strErrors.ToUtf8();
    EXPECT_EQ("4/2/0/10:10", State(1));
    EXPECT_EQ(4.5, Column(1, "TevPriority").AsDouble());
    EXPECT_EQ(CString(u"calls: 2"), CString(Column(1, "Name").AsText()));
    EXPECT_EQ("5/1/1/09:30", State(2));
    EXPECT_EQ(CString(u"calls: 1"), CString(Column(2, "Name").AsText()));
    EXPECT_EQ("-/0/0/-", State(3));
    EXPECT_TRUE(Column(3, "Name").IsNull());
    // The external id is never written, and the contacts stay out of call.
    EXPECT_EQ(1, Column(1, "ExtId").AsInt64());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactRebuildTest, AfterACallTheScriptChangesTheContactThatIsWrittenBack)
{
    // The road of a call result: the call written, the normal settings applied, the script run on the
    // contact with the System object, the contact written back.
    CTestClock clock(2026, 3, 2, 17, 30, 0);
    CScopedTimeZone zone("Asia/Tokyo");
    auto pOptions = std::make_shared<CCallbackOptions>(*m_pList->GetCallbackOptions());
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

TEST_P(ContactRebuildTest, OnlyTheGivenContactsAndAnEmptySetIsAll)
{
    CTestListDB& db = Open();
    for (int nId : {1, 2}) {
        Row(nId, "4", "1");
        Call(nId, 9, 0, 4);
        Call(nId, 9, 10, 4);
    }
    // Ids beyond one statement's rows: 2500 of them, contact 2 the last.
    std::vector<LONG> ids;
    for (LONG n = 1000; n < 3499; ++n) ids.push_back(n);
    ids.push_back(2);
    ASSERT_TRUE(db.UpdateListFromCalls(&ids));
    EXPECT_EQ("4/1/-/23:00", State(1));
    EXPECT_EQ("4/2/0/10:10", State(2));
    const std::vector<LONG> none;
    ASSERT_TRUE(db.UpdateListFromCalls(&none));
    EXPECT_EQ("4/2/0/10:10", State(1));
    // A second run with the same ids finds no table left from the first.
    ASSERT_TRUE(db.UpdateListFromCalls(&ids));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactRebuildTest, AnErrorKeepsTheGroupsCommittedBeforeIt)
{
    CTestListDB& db = Open();
    for (int nId = 1; nId <= 250; ++nId) {
        Row(nId, "4", "1");
        Call(nId, 9, 0, 4);
        Call(nId, 9, 10, 4);
    }
    // The 230th contact's write fails.
    if (m_bPg) {
        Exec(U("CREATE FUNCTION qel_fail_230() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'contact 230'; END $$ LANGUAGE plpgsql"));
        Exec(U("CREATE TRIGGER qel_fail BEFORE UPDATE ON \"TevList7\" FOR EACH ROW WHEN (NEW.\"TevInterview\"=230 AND "
               "NEW.\"TevCallCount\"=2) EXECUTE FUNCTION qel_fail_230()"));
    } else {
        Exec(U("CREATE TRIGGER qel_fail BEFORE UPDATE ON \"TevList7\" FOR EACH ROW WHEN NEW.\"TevInterview\"=230 AND "
               "NEW.\"TevCallCount\"=2 BEGIN SELECT RAISE(ABORT, 'contact 230'); END"));
    }
    EXPECT_FALSE(db.UpdateListFromCalls());
    EXPECT_NE(-1, db.m_strErrors.Find(U("CContactListDB::UpdateListFromCalls: Code "))) << db.m_strErrors.ToUtf8();
    EXPECT_FALSE(db.GetListConnection().IsOpen());
    EXPECT_EQ(200, Value(U("SELECT count(*) FROM \"TevList7\" WHERE \"TevCallCount\"=2")).AsInt64());
    EXPECT_EQ("4/2/0/10:10", State(200));
    EXPECT_EQ("4/1/-/23:00", State(201));
}

TEST_P(ContactRebuildTest, ShiftsMoveWaitingContactsAndPrioritiesAreRecomputed)
{
    CTestListDB& db = Open();
    // Waiting for shift 2 in zone 5 at 40 %, for another shift, in another zone, and never called.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevShiftAvailable\",\"TevTimeZoneId\",\"TevLastTelephonyShiftPercentage\","
           "\"TevTimeAvailableUTC\",\"TevCallCount\",\"TevAppManual\",\"TevAppTimeUTC\") VALUES "
           "(1,2,5,41,") + Time(1, 0) + u",1,0,NULL),(2,3,5,40," + Time(1, 0) + u",1,0,NULL),(3,2,6,40," + Time(1, 0) +
         u",1,0,NULL),(4,NULL,5,NULL,NULL,0,0,NULL),(5,NULL,5,NULL,NULL,NULL,1," + Time(16, 0) + u")");
    const COleDateTime odtStart(2026, 3, 2, 8, 0, 0);
    ASSERT_TRUE(db.UpdateTimeAvailableForNextShift(2, 5, odtStart, 121)) << db.m_strErrors.ToUtf8();
    EXPECT_EQ("-/1/-/08:49", State(1));  // 41 % of 121 minutes is 49.61: cut to 49 minutes
    EXPECT_EQ("-/1/-/01:00", State(2));
    EXPECT_EQ("-/1/-/01:00", State(3));
    ASSERT_TRUE(db.UpdateTimeAvailableForNextShiftFreshContacts(5, COleDateTime(2026, 3, 2, 7, 30, 0)));
    EXPECT_EQ("-/0/-/07:30", State(4));
    EXPECT_EQ("-/-/-/16:00", State(5));
    EXPECT_EQ("-/1/-/08:49", State(1));

    // Appointment settings that let important appointments past a reached quota: the trigger is made
    // anew and every row's priority computed by it, as a new row's is.
    const CString strRow = U(",1,2,0,'030')");
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevQuotaReached\",\"TevAppImportance\",\"TevCallNow\",\"Phone\") "
           "VALUES (6") + strRow);
    const double dBefore = Column(6, "TevTelephonyWorkingPriority").AsDouble();
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetIgnoreQuotaImportanceMin(1);
    m_pList->SetAppointmentSettings(pSettings);
    ASSERT_TRUE(db.OnUpdateAppointmentSettings());
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevQuotaReached\",\"TevAppImportance\",\"TevCallNow\",\"Phone\") "
           "VALUES (7") + strRow);
    EXPECT_NE(dBefore, Column(6, "TevTelephonyWorkingPriority").AsDouble());
    EXPECT_DOUBLE_EQ(Column(7, "TevTelephonyWorkingPriority").AsDouble(), Column(6, "TevTelephonyWorkingPriority").AsDouble());
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ContactRebuildTest);
