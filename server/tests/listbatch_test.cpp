// Changes to a set of contacts on both backends: call-now with its check, recovery, priority, interview
// reset, channel mode, a field's value (encrypted, and the zone a time-zone field names), and the value
// written to the external source by the contacts' external ids.
#include <gtest/gtest.h>

#include "db/ado/accessconnectionpool.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/timetools.h"
#include "testsupport/tempdir.h"

namespace {

class ListBatchTest : public CListDbTest {
protected:
    // 0 ExtId (text), 1 Name, 2 Phone, 3 Secret (encrypted), 4 Zone (time-zone field).
    std::vector<CContactListField> Fields() const override
    {
        CContactListField secret = Field("Secret", 4, 0);
        secret.SetEncrypted(true);
        EXPECT_TRUE(secret.GenerateEncryptionKey());
        return {Field("ExtId", 10, 20, 1), Field("Name", 10, 50), Field("Phone", 10, 20, 2), secret, Field("Zone", 10, 40, 6)};
    }
    void TearDown() override
    {
        if (m_pSource) {
            m_pSource->Close();
            ReleaseAccessConnection();
        }
        CListDbTest::TearDown();
    }
    void Contact(int nId, const char* pszExtId, const char* pszExtra = "")
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Phone\") VALUES (") + Num(nId) + u"," + U(pszExtId) + u",'555')");
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    // "column,column,..." of the contacts in id order, NULL as "-".
    CString Columns(const char* pszColumn)
    {
        CString str;
        for (int nId = 1; nId <= 4; ++nId) {
            const CString strValue = ColumnText(nId, pszColumn);
            str += (nId > 1 ? CString(u",") : CString()) + (strValue == U("NULL") ? CString(u"-") : strValue);
        }
        return str;
    }
    // The list file as the external source: the id under the file's fixed name, the name under its own.
    void MakeSource()
    {
        const CString strPath = m_dir.Path("source.lst");
        m_pSource = OpenAccessConnection(strPath, nullptr, 0);
        ASSERT_TRUE(m_pSource);
        Source(U("CREATE TABLE \"TevListe\" (\"TevExternalUniqueId\" TEXT, \"ExtId\" TEXT, \"Name\" TEXT)"));
        for (const char* psz : {"'A1'", "'AB''C'", "'A3'", "'A4'"})
            Source(U("INSERT INTO \"TevListe\" VALUES (") + U(psz) + u"," + U(psz) + u",'old')");
        m_pList->SetExternalDataPath(strPath);
        m_pList->SetExternalDataTable(U("TevListe"));
    }
    void Source(const CString& strSql) { m_pSource->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords); }
    CString SourceNames()
    {
        CString str;
        auto pRs = std::make_shared<ado::Recordset>();
        pRs->Open(U("SELECT \"Name\" FROM \"TevListe\" ORDER BY \"TevExternalUniqueId\""), m_pSource);
        for (; !pRs->IsEOF(); pRs->MoveNext()) str += CString(pRs->GetField(0).GetValue().AsText()) + u",";
        pRs->Close();
        return str;
    }

    CTempDir m_dir;
    std::shared_ptr<ado::Connection> m_pSource;
};

TEST_P(ListBatchTest, CallNowRecoveryPriorityInterviewAndMode)
{
    CTestListDB& db = Open();
    Contact(1, "'A1'", "\"TevMode\"=1,\"TevTimeAvailableUTC\"='2026-03-01 10:00:00'");
    Contact(2, "'A2'", "\"TevMode\"=0,\"TevSurveyInterviewId\"=5,\"TevAppForAgentOnly\"=1");
    Contact(3, "'A3'", "\"TevMode\"=1,\"TevTimeAvailableUTC\"='2026-03-01 10:00:00'");
    Contact(4, "'A4'", "\"TevMode\"=2");

    int nCount = -5;
    ASSERT_TRUE(db.CheckContactsCallNowAllowed({2, 3, 4}, nCount));
    EXPECT_EQ(2, nCount);  // a web contact may not
    ASSERT_TRUE(db.CheckContactsCallNowAllowed({}, nCount));
    EXPECT_EQ(0, nCount);

    ASSERT_TRUE(db.UpdateContactsCallNow({2, 3}, 44, true));
    EXPECT_EQ(U("-,1,1,-"), Columns("TevCallNow"));
    EXPECT_EQ(U("-,0,0,-"), Columns("TevIsOverCallback"));
    EXPECT_EQ(U("-,44,44,-"), Columns("TevAppAgentId"));
    EXPECT_EQ(U("-,0,0,-"), Columns("TevAppForAgentOnly"));
    ASSERT_TRUE(db.UpdateContactsCallNow({3}, 45, false));
    EXPECT_EQ(U("-,1,0,-"), Columns("TevCallNow"));
    EXPECT_EQ(U("-,0,1,-"), Columns("TevIsOverCallback"));

    // Only contacts in the old mode change, and lose their next-call time.
    ASSERT_TRUE(db.UpdateContactsChangeMode({1, 2}, 1, 2));
    EXPECT_EQ(U("2,0,1,2"), Columns("TevMode"));
    EXPECT_EQ(U("NULL"), ColumnText(1, "TevTimeAvailableUTC"));
    EXPECT_NE(U("NULL"), ColumnText(3, "TevTimeAvailableUTC"));

    ASSERT_TRUE(db.UpdateContactsSetPriority({1, 4}, 2.5));
    EXPECT_EQ(2.5, Column(1, "TevPriority").AsDouble());
    EXPECT_EQ(2.5, Column(4, "TevPriority").AsDouble());
    ASSERT_TRUE(db.UpdateContactsResetInterview({2}));
    EXPECT_EQ(U("NULL"), ColumnText(2, "TevSurveyInterviewId"));
    ASSERT_TRUE(db.UpdateContactsRecover({3}));
    EXPECT_NE(U("NULL"), ColumnText(3, "TevLastRecoverUTC"));
    EXPECT_EQ(U("2,0,-,2"), Columns("TevMode"));
    // An empty set changes nothing.
    ASSERT_TRUE(db.UpdateContactsSetPriority({}, 9));
    EXPECT_EQ(2.5, Column(1, "TevPriority").AsDouble());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListBatchTest, FieldValueForASet)
{
    CTestListDB& db = Open();
    Contact(1, "'A1'");
    Contact(2, "'A2'");
    Contact(3, "'A3'");
    ASSERT_TRUE(db.UpdateContactsSetField({1, 2}, m_pList->GetField(1), _variant_t(U("Zoe"))));
    EXPECT_EQ(U("Zoe"), ColumnText(2, "Name"));
    EXPECT_EQ(U("NULL"), ColumnText(3, "Name"));

    // Encrypted under the field's key; no value stays no value.
    const CContactListField& secret = m_pList->GetField(3);
    ASSERT_TRUE(db.UpdateContactsSetField({1, 3}, secret, _variant_t(1234)));
    auto pKey = CContactListDB::OpenFieldKey(secret);
    ASSERT_TRUE(pKey);
    EXPECT_EQ(1234, CContactListDB::DecryptFieldValue(*pKey, _variant_t(Column(3, "Secret").AsBlob()), 4).lVal);
    ASSERT_TRUE(db.UpdateContactsSetField({3}, secret, _variant_t::Null()));
    EXPECT_EQ(U("NULL"), ColumnText(3, "Secret"));

    // A time-zone field's zone name also sets the zone; a name no zone has only the field.
    ASSERT_TRUE(db.UpdateContactsSetField({1, 2}, m_pList->GetField(4), _variant_t(U("Asia/Tokyo"))));
    EXPECT_EQ(CTimeTools::FindTimeZone(u"Asia/Tokyo"), Column(2, "TevTimeZoneId").AsInt64());
    EXPECT_EQ(U("Asia/Tokyo"), ColumnText(2, "Zone"));
    ASSERT_TRUE(db.UpdateContactsSetField({2, 3}, m_pList->GetField(4), _variant_t(U("Nowhere/Else"))));
    EXPECT_EQ(U("Nowhere/Else"), ColumnText(3, "Zone"));
    EXPECT_EQ(U("NULL"), ColumnText(3, "TevTimeZoneId"));
    EXPECT_EQ(CTimeTools::FindTimeZone(u"Asia/Tokyo"), Column(2, "TevTimeZoneId").AsInt64());
    EXPECT_EQ(CString(), db.m_strErrors);

    // An encrypted field whose key does not open: refused, nothing written.
    CContactListField keyless = secret;
    keyless.SetEncryptionKeyData({});
    EXPECT_FALSE(db.UpdateContactsSetField({1}, keyless, _variant_t(1)));
    EXPECT_EQ(1U, m_log.CountContaining(u"CContactListDB::UpdateContactsSetField failed - encryption key for field 'Secret' is not valid"));
    EXPECT_EQ(1234, CContactListDB::DecryptFieldValue(*pKey, _variant_t(Column(1, "Secret").AsBlob()), 4).lVal);
}

TEST_P(ListBatchTest, ExternalSourceTakesThePlainValueByExternalId)
{
    MakeSource();
    CTestListDB& db = Open();
    Contact(1, "'A1'");
    Contact(2, "'AB''C'");  // an apostrophe in an id stays a value
    Contact(3, "'A3'");
    Contact(4, "NULL");
    ASSERT_TRUE(db.UpdateContactsSetExternalField({1, 2, 4}, m_pList->GetField(1), _variant_t(U("new"))));
    EXPECT_EQ(U("new,old,old,new,"), SourceNames());  // A1, A3, A4, AB'C in the source's order
    EXPECT_EQ(CString(), db.m_strErrors);

    // No id to write to: an error, and nothing written.
    EXPECT_FALSE(db.UpdateContactsSetExternalField({4}, m_pList->GetField(1), _variant_t(U("x"))));
    EXPECT_NE(-1, db.m_strErrors.Find(u"CContactListDB::UpdateContactsSetExternalField"));
    EXPECT_EQ(U("new,old,old,new,"), SourceNames());
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListBatchTest);
