// The contact part of call details on both backends: the computed state, the interview only for the call's
// survey, the decrypted field values, a field whose key does not open, an unknown contact and an error.
#include <gtest/gtest.h>

#include "model/contacts/calldetails.h"
#include "model/contacts/contact.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/guid.h"

namespace {

const CGuid kInterview(u"0F8FAD5B-D9CB-469F-A165-70867728950E");

class ListCallDetailsTest : public CListDbTest {
protected:
    // A contact of survey 12 with its interview, its secret written through its key, and in call.
    void Stored(CTestListDB& db, int nId)
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Name\",\"Phone\",\"TevMode\",\"TevDerivation\","
               "\"TevLastRecoverUTC\",\"TevInterviewFiltered\") VALUES (") +
             Num(nId) + u"," + Num(nId) + u",'Ann','030 1',1,2,'2026-03-01 10:00:00.000',1)");
        CContact contact;
        ASSERT_TRUE(db.GetContact(nId, contact));
        contact.SetTaskId(12);
        contact.SetSurveyInterviewId(40);
        contact.SetTaskInterviewGuid(kInterview);
        contact.SetFieldValue(SecretIndex(), _variant_t(U("pin 5")));
        ASSERT_TRUE(db.UpdateContact(contact, true, false));
        Exec(U("UPDATE \"TevList7\" SET \"TevInCall\"=1 WHERE \"TevInterview\"=") + Num(nId));
    }
    virtual INT_PTR SecretIndex() const { return 3; }
};

TEST_P(ListCallDetailsTest, ContactPartOfTheCallsSurvey)
{
    CTestListDB& db = Open();
    Stored(db, 1);
    CCallDetails d;
    d.SetTaskId(12);
    ASSERT_TRUE(db.GetContactCallDetails(1, &d));
    EXPECT_EQ(CCallDetails::CONTACT_STATUS_IN_CALL, d.GetContactStatus());
    EXPECT_EQ(1, d.GetContactMode());
    EXPECT_EQ(40, d.GetSurveyInterviewId());
    EXPECT_TRUE(d.GetInterviewId() == kInterview);
    EXPECT_TRUE(d.IsInterviewFiltered());
    EXPECT_EQ(2, d.GetDerivation());
    EXPECT_EQ("2026-03-01 10:00:00", d.GetLastRecoverTime().Format(u"%Y-%m-%d %H:%M:%S").ToUtf8());
    ASSERT_EQ(4u, d.GetFieldNames().size());
    ASSERT_EQ(4u, d.GetFieldValues().size());
    EXPECT_EQ(U("ExtId"), d.GetFieldNames()[0]);
    EXPECT_EQ(U("Secret"), d.GetFieldNames()[3]);
    EXPECT_EQ(U("Ann"), d.GetFieldValues()[1].GetString());
    EXPECT_EQ(U("pin 5"), d.GetFieldValues()[3].GetString());
    EXPECT_EQ(0, d.GetExternalUniqueIdFieldIndex());
    EXPECT_EQ(2, d.GetPhoneNumberFieldIndex());
    EXPECT_EQ(-1, d.GetEmailAddressFieldIndex());

    // Another task: the interview of the record stays as it was.
    CCallDetails other;
    other.SetTaskId(99);
    other.SetSurveyInterviewId(7);
    Exec(U("UPDATE \"TevList7\" SET \"TevInCall\"=0,\"TevLastTelephonyResult\"=0 WHERE \"TevInterview\"=1"));
    ASSERT_TRUE(db.GetContactCallDetails(1, &other));
    EXPECT_EQ(7, other.GetSurveyInterviewId());
    EXPECT_TRUE(other.GetInterviewId().IsNull());
    EXPECT_EQ(2, other.GetContactStatus());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListCallDetailsTest, UnknownContactAndDatabaseError)
{
    CTestListDB& db = Open();
    CCallDetails d;
    EXPECT_FALSE(db.GetContactCallDetails(5, &d));
    EXPECT_TRUE(d.GetFieldNames().empty());
    EXPECT_TRUE(db.GetListConnection().IsOpen());
    EXPECT_EQ(CString(), db.m_strErrors);

    Exec(U("DROP TABLE \"TevList7\""));
    EXPECT_FALSE(db.GetContactCallDetails(5, &d));
    EXPECT_NE(-1, db.m_strErrors.Find(U("CContactListDB::GetContactCallDetails")));
    EXPECT_FALSE(db.GetListConnection().IsOpen());
}

// The encrypted field stands second, before the phone field, so leaving it out moves the phone forward.
class ListCallDetailsKeyTest : public ListCallDetailsTest {
protected:
    std::vector<CContactListField> Fields() const override
    {
        std::vector<CContactListField> fields = DefaultFields();
        std::swap(fields[1], fields[3]);
        return fields;
    }
    INT_PTR SecretIndex() const override { return 1; }
};

TEST_P(ListCallDetailsKeyTest, AFieldWhoseKeyDoesNotOpenIsLeftOut)
{
    CTestListDB& db = Open();
    Stored(db, 1);
    // The installation's master key changed: the field's stored key no longer opens.
    SetMasterEncryptionKey(u"another master key");
    std::vector<CContactListField> fields = Fields();
    std::vector<BYTE> vecKey;
    ASSERT_TRUE(m_pList->GetField(1).GetEncryptionKeyData(vecKey));
    fields[1].SetEncryptionKeyData(vecKey);
    m_pList->SetFields(fields, false);
    m_pDb = std::make_unique<CTestListDB>(7);
    m_pDb->Initialize(true, false);

    CCallDetails d;
    d.SetTaskId(12);
    ASSERT_TRUE(m_pDb->GetContactCallDetails(1, &d));
    ASSERT_EQ(3u, d.GetFieldNames().size());
    ASSERT_EQ(3u, d.GetFieldValues().size());
    // ExtId, Phone, Name: the phone field (third in the list) is the second in the record.
    EXPECT_EQ(U("Phone"), d.GetFieldNames()[1]);
    EXPECT_EQ(U("030 1"), d.GetFieldValues()[1].GetString());
    EXPECT_EQ(U("Ann"), d.GetFieldValues()[2].GetString());
    EXPECT_EQ(1, d.GetPhoneNumberFieldIndex());
    EXPECT_EQ(0, d.GetExternalUniqueIdFieldIndex());
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListCallDetailsTest);
QEL_INSTANTIATE_BACKENDS(ListCallDetailsKeyTest);
