// Single contacts on both backends: read back with their encrypted field, written back with and without the
// interview link and the last responses, their interview state and survey link, the contacts in call, a
// contact's calls, the contact of a call, and call-backs moved on after a suspension.
#include <gtest/gtest.h>

#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "server/tests/listdbfixture.h"

namespace {

class SingleContactTest : public CListDbTest {
protected:
    // A contact with its survey link, categories and last responses stored.
    void Stored(int nId)
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Name\",\"TevSurveyId\",\"TevSurveyInterviewId\","
               "\"TevSurveyInterviewState\",\"TevLastTelephonyResult\",\"TevLastTelephonyResponseUTCOffsetAgent\",\"TevLastWebResult\","
               "\"TevInCall\",\"TevCallCount\",\"TevTimeAvailableUTC\") VALUES (") +
             Num(nId) + u"," + Num(nId) + u",'Stored',12,40,3,4,3600,2,1,2,'2026-03-01 10:00:00.000')");
    }
    CString Text(int nId, const char* psz)
    {
        const CDbValue v = Column(nId, psz);
        return v.IsNull() ? U("NULL") : CString(v.AsText());
    }
};

TEST_P(SingleContactTest, ReadAndWrittenBackWithWhatTheFlagsKeep)
{
    CTestListDB& db = Open();
    Stored(1);
    CContact contact;
    ASSERT_TRUE(db.GetContact(1, contact));
    EXPECT_EQ(1, contact.GetId());
    EXPECT_EQ(40, contact.GetSurveyInterviewId());
    EXPECT_EQ(U("Stored"), contact.GetFieldValue(1).GetString());

    // Both flags off: the interview link and last responses stay; the call ends.
    contact.SetSurveyInterviewId(99);
    contact.SetLastTelephonyResult(8);
    contact.SetAppointmentMessage(CString(std::u16string(1500, u'm')));
    contact.SetFieldValue(0, _variant_t(static_cast<LONG>(77)));  // the external id is never written
    contact.SetFieldValue(1, _variant_t(CString()));              // no value keeps the stored one
    contact.SetFieldValue(3, _variant_t(U("pin 5")));
    ASSERT_TRUE(db.UpdateContact(contact, false, false));
    EXPECT_EQ(U("40"), Text(1, "TevSurveyInterviewId"));
    EXPECT_EQ(U("4"), Text(1, "TevLastTelephonyResult"));
    EXPECT_EQ(U("3600"), Text(1, "TevLastTelephonyResponseUTCOffsetAgent"));
    EXPECT_EQ(U("0"), Text(1, "TevInCall"));
    EXPECT_EQ(1024, Text(1, "TevAppMessage").GetLength());
    EXPECT_EQ(U("1"), Text(1, "ExtId"));
    EXPECT_EQ(U("Stored"), Text(1, "Name"));

    // With both: the new values, but a missing result keeps the stored one.
    contact.SetLastTelephonyResult(-32768);
    contact.SetLastWebResult(5);
    ASSERT_TRUE(db.UpdateContact(contact, true, true));
    EXPECT_EQ(U("99"), Text(1, "TevSurveyInterviewId"));
    EXPECT_EQ(U("4"), Text(1, "TevLastTelephonyResult"));
    EXPECT_EQ(U("5"), Text(1, "TevLastWebResult"));

    // Read back: the encrypted field decrypted with its key.
    CContact again;
    ASSERT_TRUE(db.GetContact(1, again));
    EXPECT_EQ(U("pin 5"), again.GetFieldValue(3).GetString());
    EXPECT_EQ(U("Stored"), again.GetFieldValue(1).GetString());

    // No such contact: false, no report, the connection kept.
    EXPECT_FALSE(db.GetContact(2, again));
    EXPECT_TRUE(db.GetListConnection().IsOpen());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(SingleContactTest, InterviewStateSurveyLinkAndContactsInCall)
{
    CTestListDB& db = Open();
    std::vector<CSmartPtr<CContact>> inCall;
    ASSERT_TRUE(db.GetContactsInCall(inCall));
    EXPECT_TRUE(inCall.empty());
    Stored(1);
    Stored(2);
    Exec(U("UPDATE \"TevList7\" SET \"TevInCall\"=0 WHERE \"TevInterview\"=1"));
    ASSERT_TRUE(db.GetContactsInCall(inCall));
    ASSERT_EQ(1u, inCall.size());
    EXPECT_EQ(2, inCall[0]->GetId());
    EXPECT_EQ(U("Stored"), inCall[0]->GetFieldValue(1).GetString());

    ASSERT_TRUE(db.UpdateContactInterviewState(1, 7));
    EXPECT_EQ(U("7"), Text(1, "TevSurveyInterviewState"));
    ASSERT_TRUE(db.ResetSurveyLinkInfo(2));
    EXPECT_EQ(U("0"), Text(2, "TevSurveyId"));
    EXPECT_EQ(U("0"), Text(2, "TevSurveyInterviewId"));
    EXPECT_EQ(U("NULL"), Text(2, "TevSurveyInterviewState"));
    EXPECT_EQ(U("12"), Text(1, "TevSurveyId"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(SingleContactTest, CallsOfAContactAndTheContactOfACall)
{
    CTestListDB& db = Open();
    Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevState\",\"AgentID\",\"CallID\",\"TevTelephone\",\"TevShift\") "
           "VALUES (3,'2026-03-01 09:00:00.000',4,11,501,'030',NULL),(3,'2026-03-01 10:00:00.000',5,12,502,NULL,2),"
           "(4,'2026-03-01 11:00:00.000',6,13,503,'040',1)"));
    auto pCalls = db.GetContactCallHistory(3);
    ASSERT_TRUE(pCalls);
    ASSERT_EQ(2u, pCalls->size());
    std::vector<LONG> ids{(*pCalls)[0].GetCallId(), (*pCalls)[1].GetCallId()};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::vector<LONG>({501, 502}), ids);
    for (const CCall& call : *pCalls) {
        if (call.GetCallId() != 502) continue;
        EXPECT_EQ(CString(), call.GetTelephone());
        EXPECT_EQ(2, call.GetShift());
        EXPECT_EQ(5, call.GetResult());
    }
    EXPECT_TRUE(db.GetContactCallHistory(9)->empty());
    EXPECT_EQ(4, db.GetContactIdForCallId(503));
    EXPECT_EQ(0, db.GetContactIdForCallId(999));
    EXPECT_EQ(CString(), db.m_strErrors);

    Exec(U("DROP TABLE \"TevCall7\""));
    EXPECT_FALSE(db.GetContactCallHistory(3));
    EXPECT_NE(-1, db.m_strErrors.Find(U("CContactListDB::GetContactCallHistory: ")));
}

TEST_P(SingleContactTest, SuspendedMinutesAreCollectedAndMarkedResultsMoved)
{
    CTestListDB& db = Open();
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevLastTelephonyResult\",\"TevCallbackMinutesSuspended\",\"TevTimeAvailableUTC\") "
           "VALUES (1,4,NULL,'2026-03-01 10:00:00.000'),(2,5,10,'2026-03-01 10:00:00.000'),(3,NULL,NULL,'2026-03-01 10:00:00.000'),"
           "(4,0,NULL,'2026-03-01 10:00:00.000')"));
    auto available = [&](int nId) { return ToOleDateTime(Column(nId, "TevTimeAvailableUTC").AsDateTime()).Format(u"%H:%M").ToUtf8(); };
    // No result waits out suspended time: only the minutes are collected, by called contacts without a
    // completed interview.
    ASSERT_TRUE(db.OffsetCallbacks(30));
    EXPECT_EQ(U("30"), Text(1, "TevCallbackMinutesSuspended"));
    EXPECT_EQ(U("40"), Text(2, "TevCallbackMinutesSuspended"));
    EXPECT_EQ(U("NULL"), Text(3, "TevCallbackMinutesSuspended"));
    EXPECT_EQ(U("NULL"), Text(4, "TevCallbackMinutesSuspended"));
    EXPECT_EQ("10:00", available(2));

    auto pOptions = std::make_shared<CCallbackOptions>();
    pOptions->SetNextAttemptType(5, 1);
    m_pList->SetCallbackOptions(pOptions);
    ASSERT_TRUE(db.OffsetCallbacks(15));
    EXPECT_EQ("10:15", available(2));
    EXPECT_EQ("10:00", available(1));
    EXPECT_EQ(U("55"), Text(2, "TevCallbackMinutesSuspended"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(SingleContactTest);
