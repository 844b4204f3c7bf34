// A contact's state written back after its call, on both backends: every column it takes, the marks a
// rebuild on another connection leaves alone, the values that mean "none", and encrypted field values.
#include <gtest/gtest.h>

#include "model/contacts/contact.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/encryptionkey.h"

namespace {

// The helpers split the round trip: Insert() puts in a row as it stands during a call, Called()
// builds the state to write over it, and Text() and Secret() read the result back. Insert() and
// Called() differ on purpose where both give a value (name 'Old' against "Ann", result 6 against
// 4), so a column that was skipped shows up as the old value.
class ContactWriteBackTest : public CListDbTest {
protected:
    // A contact after its call, as the worker thread hands it over.
    CContact Called(int nId)
    {
        CContact c;
        c.SetId(nId);
        c.SetMode(1);
        c.SetTimeZoneId(5);
        c.SetPriority(2.5);
        c.SetTaskId(12);
        c.SetSurveyPosition(3);
        c.SetSurveyInterviewId(40);
        c.SetSurveyInterviewState(2);
        const BYTE q[] = {1, 2}, k[] = {7};
        CContactCategory quota, skill;
        quota.SetBytes(q, 2);
        skill.SetBytes(k, 1);
        c.SetQuotaCategory(quota);
        c.SetSkillCategory(skill);
        c.SetAppointmentTime(COleDateTime(2026, 3, 2, 14, 30, 0));
        c.SetAppointmentImportance(2);
        c.SetAppointmentMessage(U("call after lunch"));
        c.SetAppointmentAgentId(9);
        c.SetAppointmentForAgentOnly(true);
        c.SetLastTelephonyResponse(COleDateTime(2026, 3, 2, 10, 0, 0));
        c.SetLastTelephonyResponseOffsetAgent(3600);
        c.SetLastTelephonyResponseOffsetRespondent(7200);
        c.SetLastTelephonyShift(2);
        c.SetLastTelephonyShiftPercentage(40);
        c.SetLastTelephonyResult(4);
        c.SetLastTelephonySubResult(1);
        c.SetDerivation(1);
        c.SetTimeTelephonyAvailable(COleDateTime(2026, 3, 3, 8, 0, 0));
        c.SetShiftAvailable(3);
        c.SetOverCallBack(true);
        c.SetQuotaReached(true);
        c.SetCallCount(3);
        c.SetCallAcknowledgementMessage(U("ack"));
        c.SetCallbackSuspended(COleDateTimeSpan(0, 1, 30, 0));
        // Fields go by index: 0 is ExtId, 1 Name, 2 Phone and 3 the encrypted Secret. Index 0 gets
        // 99 although Insert() stores the contact's own id there, so a write to ExtId would turn
        // the expected 1 into 99.
        c.SetFieldValue(0, _variant_t(static_cast<LONG>(99)));
        c.SetFieldValue(1, _variant_t(U("Ann")));
        c.SetFieldValue(2, _variant_t(U("030 1")));
        c.SetFieldValue(3, _variant_t(U("pin 1234")));
        return c;
    }
    // Both call marks start at 1 so that a later 0 can only come from the write. Phone and Secret
    // are not named here, and nId serves as interview number and external id alike.
    void Insert(int nId)
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Name\",\"TevInCall\",\"TevAppManual\",\"TevLastTelephonyResult\") VALUES (") +
             Num(nId) + u"," + Num(nId) + u",'Old',1,1,6)");
    }
    CString Text(int nId, const char* psz) { return CString(Column(nId, psz).AsText()); }
    // Reads the stored bytes and opens them with the key of field 3. A missing value and a failed
    // decryption come back as the words NULL and undecryptable, so a failed comparison tells which
    // of the two happened.
    CString Secret(int nId)
    {
        const CDbValue v = Column(nId, "Secret");
        // The null test has to come before AsBlob(), since a column without a value has no bytes
        // to decrypt.
        if (v.IsNull()) return U("NULL");
        const std::vector<BYTE>& bytes = v.AsBlob();
        std::vector<BYTE> plain;
        auto pKey = CContactListDB::OpenFieldKey(m_pList->GetField(3));
        if (!pKey || !pKey->Decrypt(bytes.data(), bytes.size(), plain)) return U("undecryptable");
        return CString::FromUtf8(std::string(plain.begin(), plain.end()));
    }
};

TEST_P(ContactWriteBackTest, EveryColumnOfTheStateIsWrittenAndTheCallEnds)
{
    CTestListDB& db = Open();
    Insert(1);
    ASSERT_TRUE(db.UpdateContactAfterWriteCall(Called(1)));
    // Numbers are listed as text so that one loop can compare every entry through Text(). The
    // suspended time shows the conversion: Called() sets a span of 0 days, 1 hour and 30 minutes,
    // which is stored as 90.
    const struct {
        const char* pszColumn;
        const char* pszText;
    } expected[] = {
        {"TevMode", "1"}, {"TevTimeZoneId", "5"}, {"TevSurveyId", "12"}, {"TevSurveyPosition", "3"},
        {"TevSurveyInterviewId", "40"}, {"TevSurveyInterviewState", "2"}, {"TevAppManual", "0"}, {"TevAppImportance", "2"},
        {"TevAppMessage", "call after lunch"}, {"TevAppAgentId", "9"}, {"TevAppForAgentOnly", "1"}, {"TevCallNow", "0"},
        {"TevInCall", "0"}, {"TevLastTelephonyResponseUTCOffsetAgent", "3600"},
        {"TevLastTelephonyResponseUTCOffsetRespondent", "7200"}, {"TevLastTelephonyShift", "2"},
        {"TevLastTelephonyShiftPercentage", "40"}, {"TevLastTelephonyResult", "4"}, {"TevLastTelephonySubResult", "1"},
        {"TevDerivation", "1"}, {"TevShiftAvailable", "3"}, {"TevIsOverCallback", "1"}, {"TevQuotaReached", "1"},
        {"TevCallCount", "3"}, {"TevCallAcknowledgementMessage", "ack"}, {"TevCallbackMinutesSuspended", "90"},
        {"Name", "Ann"}, {"Phone", "030 1"},
        {"ExtId", "1"},  // the external id is never written
    };
    for (const auto& e : expected) EXPECT_EQ(U(e.pszText), Text(1, e.pszColumn)) << e.pszColumn;
    // A floating-point number, a byte string and two times are compared in their own types,
    // because their text form may differ between the backends.
    EXPECT_DOUBLE_EQ(2.5, Column(1, "TevPriority").AsDouble());
    EXPECT_EQ(std::vector<BYTE>({1, 2}), Column(1, "TevQuotaCategory").AsBlob());
    EXPECT_EQ(COleDateTime(2026, 3, 3, 8, 0, 0), ToOleDateTime(Column(1, "TevTimeAvailableUTC").AsDateTime()));
    EXPECT_EQ(COleDateTime(2026, 3, 2, 14, 30, 0), ToOleDateTime(Column(1, "TevAppTimeUTC").AsDateTime()));
    // The encrypted field holds its value under the field's key, never the text itself.
    EXPECT_EQ(U("pin 1234"), Secret(1));
    // The decrypted value alone would not prove encryption, so the raw bytes are searched as well:
    // "pin" must not occur in them.
    const std::vector<BYTE> sealed = Column(1, "Secret").AsBlob();
    EXPECT_EQ(std::string::npos, std::string(sealed.begin(), sealed.end()).find("pin"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactWriteBackTest, NoneValuesAreNullAndARebuildKeepsTheCallMarks)
{
    CTestListDB& db = Open();
    Insert(1);
    // Only 0x8000 is a missing result and writes NULL; -1 (what a row without one reads as) and other
    // negative values are results as they stand. No shift (0 or below) and no shift available write NULL;
    // a call-back span that is not valid writes 0 minutes.
    const struct {
        SHORT nResult;
        LONG nShift;
        const char* pszResult;
    } cases[] = {{static_cast<SHORT>(-32768), 0, "NULL"}, {-1, -1, "-1"}, {-2, 0, "-2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nResult);
        // A fresh contact for each case keeps the other values at those of Called(); only the ones
        // under test are replaced, and each pass overwrites the same row.
        CContact contact = Called(1);
        contact.SetLastTelephonyResult(c.nResult);
        contact.SetLastTelephonySubResult(c.nResult);
        contact.SetLastTelephonyShift(c.nShift);
        contact.SetShiftAvailable(0);
        COleDateTimeSpan invalid;
        invalid.SetStatus(COleDateTimeSpan::invalid);
        contact.SetCallbackSuspended(invalid);
        contact.SetTimeTelephonyAvailable(NullDateTime());
        ASSERT_TRUE(db.UpdateContactAfterWriteCall(contact));
        EXPECT_EQ(U(c.pszResult), ColumnText(1, "TevLastTelephonyResult"));
        EXPECT_EQ(U(c.pszResult), ColumnText(1, "TevLastTelephonySubResult"));
        // The shift percentage is never cleared by the test. Called() sets it to 40, so its NULL
        // shows that it is dropped together with a missing shift.
        for (const char* psz : {"TevLastTelephonyShift", "TevLastTelephonyShiftPercentage", "TevShiftAvailable", "TevTimeAvailableUTC"})
            EXPECT_TRUE(Column(1, psz).IsNull()) << psz;
        EXPECT_EQ(0, Column(1, "TevCallbackMinutesSuspended").AsInt64());
    }

    // On a connection of the caller's the in-call and manual marks stay as stored.
    Exec(U("UPDATE \"TevList7\" SET \"TevInCall\"=1,\"TevAppManual\"=1"));
    // The writes above ended the call and cleared both marks, which is why they are set to 1 again
    // before this one. Handing over a connection is the only difference from the calls before.
    CADOConnection other(m_pAdo);
    ASSERT_TRUE(db.UpdateContactAfterWriteCall(Called(1), &other));
    EXPECT_EQ(1, Column(1, "TevInCall").AsInt64());
    EXPECT_EQ(1, Column(1, "TevAppManual").AsInt64());
    // The last case left -2 here, so a 4 proves that the row was written and only the marks were
    // spared.
    EXPECT_EQ(4, Column(1, "TevLastTelephonyResult").AsInt64());

    // Empty field values keep the stored ones; an unknown contact changes nothing and is no error.
    CContact empty = Called(1);
    // An empty string and a null are the two forms of an empty value; one is tried on a plain
    // field and the other on the encrypted one.
    empty.SetFieldValue(1, _variant_t(CString()));
    empty.SetFieldValue(3, _variant_t::Null());
    ASSERT_TRUE(db.UpdateContactAfterWriteCall(empty));
    EXPECT_EQ(U("Ann"), Text(1, "Name"));
    EXPECT_EQ(U("pin 1234"), Secret(1));
    // The result is false because no row was there to update, yet the error text stays empty. A
    // caller needs both to tell an unknown contact from a failed statement.
    EXPECT_FALSE(db.UpdateContactAfterWriteCall(Called(2)));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactWriteBackTest, AKeyThatDoesNotOpenWritesNothingInTheClear)
{
    CTestListDB& db = Open();
    Insert(1);
    ASSERT_TRUE(db.UpdateContactAfterWriteCall(Called(1)));
    // The installation's master key changed: the field's stored key no longer opens.
    SetMasterEncryptionKey(u"another master key");
    std::vector<CContactListField> fields = DefaultFields();
    std::vector<BYTE> vecKey;
    // The key data is still the one sealed under the former master key. Carrying it into the new
    // field list is what makes the key unusable after the change; a field without key data would
    // be a different case.
    ASSERT_TRUE(m_pList->GetField(3).GetEncryptionKeyData(vecKey));
    fields[3].SetEncryptionKeyData(vecKey);
    m_pList->SetFields(fields, false);
    CTestListDB& reopened = Open();
    Insert(2);
    CContact c = Called(2);
    c.SetFieldValue(3, _variant_t(U("secret 2")));
    // The write as a whole still succeeds: the field that cannot be encrypted is left out, Secret
    // stays NULL, and the name beside it is stored.
    ASSERT_TRUE(reopened.UpdateContactAfterWriteCall(c));
    EXPECT_TRUE(Column(2, "Secret").IsNull());
    EXPECT_EQ(U("Ann"), Text(2, "Name"));
}

TEST_P(ContactWriteBackTest, ErrorsAreReportedAndCloseTheConnection)
{
    CTestListDB& db = Open();
    Insert(1);
    // A first successful write shows that the connection and the statement work, so the failure
    // below comes from the dropped table alone.
    ASSERT_TRUE(db.UpdateContactAfterWriteCall(Called(1)));
    Exec(U("DROP TABLE \"TevList7\""));
    EXPECT_FALSE(db.UpdateContactAfterWriteCall(Called(1)));
    EXPECT_NE(-1, db.m_strErrors.Find(U("CContactListDB::UpdateContactAfterWriteCall: "))) << db.m_strErrors.ToUtf8();
    // After the error the connection no longer counts as open, unlike after the unknown contact's
    // false above, which leaves no error text.
    EXPECT_FALSE(db.GetListConnection().IsOpen());
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ContactWriteBackTest);
