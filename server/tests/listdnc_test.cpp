// Do-not-contact matching on both backends: the keyed hash of prefix and value, the hash columns filled
// serially and by the pipeline, contacts marked by the first do-not-contact list that holds their phone
// number or e-mail address, the unsubscribe look-up, and a field's values encrypted in place.
#include <gtest/gtest.h>

#include "platform/siphash.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/encryptionkey.h"

namespace {

class ListDncTest : public CListDbTest {
protected:
    // 0 ExtId, 1 Phone, 2 Mobile (additional phone, encrypted), 3 Mail, 4 Name.
    std::vector<CContactListField> Fields() const override
    {
        CContactListField mobile = Field("Mobile", 10, 20, 5);
        mobile.SetEncrypted(true);
        EXPECT_TRUE(mobile.GenerateEncryptionKey());
        return {Field("ExtId", 4, 0, 1), Field("Phone", 10, 20, 2), mobile, Field("Mail", 10, 100, 3), Field("Name", 10, 50)};
    }
    void TearDown() override
    {
        m_arrDnc.clear();
        CListDbTest::TearDown();
    }
    void Contact(int nId, const char* pszPhone, const char* pszMail, const char* pszTable = "TevList7")
    {
        Exec(U("INSERT INTO \"") + U(pszTable) + U("\" (\"TevInterview\",\"Phone\",\"Mail\") VALUES (") + Num(nId) + u"," + U(pszPhone) +
             u"," + U(pszMail) + u")");
    }
    // A do-not-contact list in the same database, its table verified.
    CTestListDB& AddDnc(LONG nId, const char* pszPrefix)
    {
        auto pDnc = std::make_shared<CContactList>(nId);
        pDnc->SetName(U("Blocked ") + Num(nId));
        pDnc->SetDoNotContactList(true);
        pDnc->SetPhoneNumberPrefix(U(pszPrefix));
        pDnc->SetFields({Field("Phone", 10, 30, 2), Field("Mail", 10, 100, 3)}, false);
        pDnc->SetDatabaseConnectionConfiguration(30);
        EXPECT_TRUE(CContactList::Add(pDnc, true));
        m_arrDnc.push_back(std::make_unique<CTestListDB>(nId));
        CTestListDB& dnc = *m_arrDnc.back();
        bool b1 = false, b2 = false;
        EXPECT_TRUE(dnc.VerifyCreateListTable(m_pCatalog, m_pAdo, false, b1, b2));
        dnc.Initialize(true, false);
        return dnc;
    }
    // The hashes of one of the do-not-contact list's fields, as that list computes them.
    void HashDnc(CTestListDB& dnc, LONG nId, INT_PTR nField)
    {
        auto pDnc = CContactList::GetObject(nId);
        const CContactListField& field = pDnc->GetField(nField);
        ASSERT_TRUE(dnc.CalculateFieldHashDNC(field, nField == 0 ? pDnc->GetPhoneNumberPrefix() : CString(), false));
    }
    // The sample list's whole check, in the worker thread's order.
    void HashSample(CTestListDB& db)
    {
        for (INT_PTR i : {1, 2, 3}) {
            const CContactListField& field = m_pList->GetField(i);
            ASSERT_TRUE(db.CalculateFieldHashDNC(field, i == 3 ? CString() : m_pList->GetPhoneNumberPrefix(), false));
        }
    }
    CString Marks()
    {
        CString str;
        auto pRs = m_pConn->Prepare(U("SELECT \"TevInterview\",\"TevDoNotCallListId\",\"TevDoNotMailListId\" FROM \"TevList7\" ORDER BY 1"));
        pRs->Execute();
        while (pRs->Fetch())
            str += CString(pRs->GetText(0)) + u":" + (pRs->IsNull(1) ? CString(u"-") : CString(pRs->GetText(1))) + u"/" +
                   (pRs->IsNull(2) ? CString(u"-") : CString(pRs->GetText(2))) + u" ";
        return str;
    }
    LONGLONG Hash(int nId, const char* pszColumn) { return Column(nId, pszColumn).AsInt64(); }

    std::vector<std::unique_ptr<CTestListDB>> m_arrDnc;
};

TEST_P(ListDncTest, HashIsTheKeyedHashOfTheLowerCasedPrefixAndValue)
{
    // "abc" is hashed over the bytes 61 00 62 00 63 00 with the key derived for the installation.
    const CContactListDB::CHashKey key = CContactListDB::GetDNCHashKey();
    uint8_t raw[16];
    std::copy(key.begin(), key.end(), raw);
    const uint8_t abc[] = {0x61, 0, 0x62, 0, 0x63, 0};
    EXPECT_EQ(SipHash24(raw, abc, sizeof(abc)), CContactListDB::CalculateSipHash(U("abc")));
    EXPECT_EQ(static_cast<LONGLONG>(SipHash24(raw, abc, sizeof(abc))), CContactListDB::HashDNCValue(U("A"), U("bC")));
    // Letter case, also outside A to Z, does not count; blanks and separators do.
    EXPECT_EQ(CContactListDB::HashDNCValue(CString(), U("Ann@Example.ORG")), CContactListDB::HashDNCValue(CString(), U("ann@example.org")));
    EXPECT_EQ(CContactListDB::HashDNCValue(CString(), CString(u"\u00c4RGER")), CContactListDB::HashDNCValue(CString(), CString(u"\u00e4rger")));
    EXPECT_NE(CContactListDB::HashDNCValue(CString(), U("555 1")), CContactListDB::HashDNCValue(CString(), U("5551")));
    EXPECT_EQ(CContactListDB::HashDNCValue(U("49"), U("5551")), CContactListDB::HashDNCValue(CString(), U("495551")));
    // Another installation (master key) hashes differently.
    SetMasterEncryptionKey(u"another master key");
    EXPECT_NE(SipHash24(raw, abc, sizeof(abc)), CContactListDB::CalculateSipHash(U("abc")));
}

TEST_P(ListDncTest, PathByRowCount)
{
    const std::pair<LONG, int> arrCases[] = {{1, 0},       {9999, 0},   {10000, 1},   {99999, 1},
                                             {100000, 2}, {999999, 2}, {1000000, 3}, {5000000, 3}};
    for (const auto& [nRows, nWriters] : arrCases) EXPECT_EQ(nWriters, CContactListDB::HashWriterCount(nRows)) << nRows;
}

TEST_P(ListDncTest, ContactsAreMarkedByTheFirstListThatHoldsThem)
{
    m_pList->SetPhoneNumberPrefix(U("49"));
    CTestListDB& db = Open();
    Contact(1, "'555-1'", "'Ann@Example.org'");
    Contact(2, "'5552'", "'bob@example.org'");
    Contact(3, "'5554'", "NULL");
    Contact(4, "NULL", "'cy@example.org'");
    ASSERT_TRUE(db.UpdateContactsSetField({2}, m_pList->GetField(2), _variant_t(U("5553"))));  // encrypted mobile

    CTestListDB& dnc9 = AddDnc(9, "");
    Contact(1, "'49555-1'", "'ann@EXAMPLE.org'", "TevDoNotContactList9");
    Contact(2, "'495553'", "NULL", "TevDoNotContactList9");  // a NULL address hashes as the empty text
    HashDnc(dnc9, 9, 0);
    HashDnc(dnc9, 9, 1);
    CTestListDB& dnc10 = AddDnc(10, "4");
    Contact(1, "'9555-1'", "'cy@example.org'", "TevDoNotContactList10");  // 4 + 9555-1: contact 1 again
    HashDnc(dnc10, 10, 0);
    HashDnc(dnc10, 10, 1);

    HashSample(db);
    ASSERT_TRUE(db.ResetDNC({}));
    ASSERT_TRUE(db.CheckDNCList(9, {}, true, true));
    ASSERT_TRUE(db.CheckDNCList(10, {}, true, true));
    // 1 by phone and mail from list 9; 2 by its additional (encrypted) number; 3 by its NULL address; 4 by mail from 10.
    EXPECT_EQ(U("1:9/9 2:9/- 3:-/9 4:-/10 "), Marks());

    // Reset and check for some contacts only; calls only.
    ASSERT_TRUE(db.ResetDNC({1, 4}));
    EXPECT_EQ(U("1:-/- 2:9/- 3:-/9 4:-/- "), Marks());
    ASSERT_TRUE(db.CheckDNCList(10, {1, 4}, true, false));
    EXPECT_EQ(U("1:10/- 2:9/- 3:-/9 4:-/- "), Marks());

    // A changed number loses its hash; the next pass hashes that row only.
    const LONGLONG nHash2 = Hash(2, "TevHashDNC_Phone");
    Exec(U("UPDATE \"TevList7\" SET \"Phone\"='555 9' WHERE \"TevInterview\"=1"));
    EXPECT_TRUE(Column(1, "TevHashDNC_Phone").IsNull());
    HashSample(db);
    EXPECT_EQ(CContactListDB::HashDNCValue(U("49"), U("555 9")), Hash(1, "TevHashDNC_Phone"));
    EXPECT_EQ(nHash2, Hash(2, "TevHashDNC_Phone"));
    EXPECT_EQ(CContactListDB::HashDNCValue(U("49"), U("5553")), Hash(2, "TevHashDNC_Mobile"));
    // A do-not-contact list that is gone, or a sample list without the fields: nothing to mark.
    EXPECT_FALSE(db.CheckDNCList(11, {}, true, true));
    EXPECT_EQ(CString(), db.m_strErrors);
    EXPECT_EQ(CString(), dnc9.m_strErrors + dnc10.m_strErrors);
}

TEST_P(ListDncTest, UnsubscribeLookUpIgnoresLetterCase)
{
    CTestListDB& db = Open();
    Contact(1, "'1'", "'Ann@Example.org'");
    EXPECT_TRUE(db.ContainsContactWithEmailAddress(U("ann@example.ORG")));
    EXPECT_FALSE(db.ContainsContactWithEmailAddress(U("ann@example.com")));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListDncTest, SerialAndParallelHashingAgree)
{
    CTestListDB& db = Open();
    // 2500 rows: two whole batches and a rest of 500.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Phone\",\"Mail\") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
           "FROM n WHERE i<2500) SELECT i, 'P' || CAST(i AS TEXT), CASE WHEN i % 7 = 0 THEN NULL ELSE 'm' || CAST(i AS TEXT) END FROM n"));
    const CContactListField& phone = m_pList->GetField(1);
    CEncryptionKey none;
    ASSERT_TRUE(db.CalculateSipHashSerial(U("TevList7"), U("Phone"), phone.GetType(), U("TevHashDNC_Phone"), U("+1"), none, false));
    EXPECT_EQ(0, Value(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevHashDNC_Phone\" IS NULL")).AsInt64());
    for (int nId : {1, 1000, 1001, 2000, 2001, 2500})
        EXPECT_EQ(CContactListDB::HashDNCValue(U("+1"), U("p") + Num(nId)), Hash(nId, "TevHashDNC_Phone")) << nId;

    // The pipeline with three writers rewrites every row with the same hashes, and hashes NULL as the prefix.
    const CString strSerial = CString(Value(U("SELECT SUM(\"TevHashDNC_Phone\" % 1000) FROM \"TevList7\"")).AsText());
    Exec(U("UPDATE \"TevList7\" SET \"TevHashDNC_Phone\"=0"));
    ASSERT_TRUE(db.CalculateSipHashParallel(U("TevList7"), U("Phone"), phone.GetType(), U("TevHashDNC_Phone"), U("+1"), none, true, 3));
    EXPECT_EQ(strSerial, CString(Value(U("SELECT SUM(\"TevHashDNC_Phone\" % 1000) FROM \"TevList7\"")).AsText()));
    const CContactListField& mail = m_pList->GetField(3);
    ASSERT_TRUE(db.CalculateSipHashParallel(U("TevList7"), U("Mail"), mail.GetType(), U("TevHashDNC_Mail"), CString(), none, false, 1));
    EXPECT_EQ(CContactListDB::HashDNCValue(CString(), CString()), Hash(7, "TevHashDNC_Mail"));
    EXPECT_EQ(CContactListDB::HashDNCValue(CString(), U("m2500")), Hash(2500, "TevHashDNC_Mail"));
    EXPECT_EQ(CString(), db.m_strErrors);

    // A failing stage is reported under its own name; the call still ends, and the rows keep their hashes.
    ASSERT_TRUE(db.CalculateSipHashParallel(U("TevList7"), U("NoSuchColumn"), 10, U("TevHashDNC_Mail"), CString(), none, true, 2));
    EXPECT_NE(-1, db.m_strErrors.Find(u"CContactListDB::CalculateSipHash(read_data_agent)"));
    EXPECT_EQ(CContactListDB::HashDNCValue(CString(), U("m2500")), Hash(2500, "TevHashDNC_Mail"));
}

TEST_P(ListDncTest, EncryptedFieldNeedsItsKey)
{
    CTestListDB& db = Open();
    CContactListField mobile = m_pList->GetField(2);
    // Nothing to hash: true without a key.
    mobile.SetEncryptionKeyData({});
    EXPECT_TRUE(db.CalculateFieldHashDNC(mobile, CString(), false));
    Contact(1, "'1'", "NULL");
    EXPECT_FALSE(db.CalculateFieldHashDNC(mobile, CString(), false));
    EXPECT_EQ(1U, m_log.CountContaining(u"CContactListDB::CalculateFieldHashDNC: Failed to open field encryption key for [Mobile]: ke is missing"));
}

TEST_P(ListDncTest, FieldIsEncryptedInPlace)
{
    CTestListDB& db = Open();
    Contact(1, "'5551'", "'a@b'");
    Contact(2, "'5552'", "NULL");
    Exec(U("UPDATE \"TevList7\" SET \"Name\"='Ann' WHERE \"TevInterview\"=1"));
    // A field not marked encrypted: nothing changes.
    EXPECT_FALSE(db.EncryptField(m_pList->GetField(4)));
    EXPECT_EQ(U("Ann"), ColumnText(1, "Name"));

    for (INT_PTR nField : {4, 3}) {  // a plain field, and the e-mail field that the triggers name
        CContactListField field = m_pList->GetField(nField);
        field.SetEncrypted(true);
        ASSERT_TRUE(field.GenerateEncryptionKey());
        ASSERT_TRUE(db.EncryptField(field)) << db.m_strErrors.ToUtf8();
        auto pKey = CContactListDB::OpenFieldKey(field);
        ASSERT_TRUE(pKey);
        const std::vector<BYTE> bytes = Column(1, field.GetName().ToUtf8().c_str()).AsBlob();
        std::vector<BYTE> plain;
        ASSERT_TRUE(pKey->Decrypt(bytes.data(), bytes.size(), plain));
        EXPECT_EQ(nField == 4 ? "Ann" : "a@b", std::string(plain.begin(), plain.end()));
        EXPECT_TRUE(Column(2, field.GetName().ToUtf8().c_str()).IsNull());
    }
    // The triggers are back: a new contact gets its working priority, a changed address loses its hash.
    Contact(3, "'5553'", "NULL");
    EXPECT_FALSE(Column(3, "TevTelephonyWorkingPriority").IsNull());
    Exec(U("UPDATE \"TevList7\" SET \"TevHashDNC_Mail\"=5 WHERE \"TevInterview\"=1"));
    Exec(U("UPDATE \"TevList7\" SET \"Mail\"=NULL WHERE \"TevInterview\"=1"));
    EXPECT_TRUE(Column(1, "TevHashDNC_Mail").IsNull());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListDncTest, FieldIsDecryptedInPlace)
{
    CTestListDB& db = Open();
    Contact(1, "'5551'", "'a@b'");
    Contact(2, "'5552'", "NULL");
    Contact(3, "'5553'", "'c@d'");
    CContactListField mail = m_pList->GetField(3);
    mail.SetEncrypted(true);
    ASSERT_TRUE(mail.GenerateEncryptionKey());
    ASSERT_TRUE(db.EncryptField(mail));
    // Still marked encrypted: refused, nothing changes.
    EXPECT_FALSE(db.DecryptField(mail));
    EXPECT_FALSE(Column(1, "Mail").IsNull());
    // A value that does not decrypt comes back as NULL, the others as they were.
    Exec(U("UPDATE \"TevList7\" SET \"Mail\"=") + (m_bPg ? U("'\\x0102'::bytea") : U("X'0102'")) + U(" WHERE \"TevInterview\"=3"));
    mail.SetEncrypted(false);
    ASSERT_TRUE(db.DecryptField(mail)) << db.m_strErrors.ToUtf8();
    EXPECT_EQ(U("a@b"), ColumnText(1, "Mail"));
    EXPECT_EQ(U("NULL"), ColumnText(2, "Mail"));
    EXPECT_EQ(U("NULL"), ColumnText(3, "Mail"));
    // The column is the plain one again, and the triggers are back.
    Exec(U("UPDATE \"TevList7\" SET \"Mail\"='x@y' WHERE \"TevInterview\"=2"));
    EXPECT_EQ(U("x@y"), ColumnText(2, "Mail"));
    Exec(U("UPDATE \"TevList7\" SET \"TevHashDNC_Mail\"=5 WHERE \"TevInterview\"=1"));
    Exec(U("UPDATE \"TevList7\" SET \"Mail\"='z@z' WHERE \"TevInterview\"=1"));
    EXPECT_TRUE(Column(1, "TevHashDNC_Mail").IsNull());
    // A field without its key cannot be decrypted.
    CContactListField keyless = m_pList->GetField(4);
    EXPECT_FALSE(db.DecryptField(keyless));
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListDncTest);
