// A running list brought up to date from its list file as external source, on both backends of the list
// database: contacts added within the count, chosen fields rewritten (for chosen contacts), the refusals,
// encrypted values, and a contact's exported fields written back to the source.
#include <gtest/gtest.h>

#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "server/tests/listsourcefixture.h"
#include "tevcmn/encryptionkey.h"
#include "testsupport/assertcount.h"

namespace {

class ExternalUpdateTest : public CListSourceTest {
protected:
    // "contact id:external id:name;" in contact-id order.
    std::string Contacts()
    {
        std::string str;
        auto pRs = m_pConn->Prepare(U("SELECT \"TevInterview\",\"ExtId\",\"Name\" FROM \"TevList7\" ORDER BY 1"));
        pRs->Execute();
        while (pRs->Fetch())
            str += pRs->GetText(0).ToUtf8() + ":" + pRs->GetText(1).ToUtf8() + ":" + pRs->GetText(2).ToUtf8() + ";";
        return str;
    }
    CString Secret(int nId)
    {
        const std::vector<BYTE> bytes = Column(nId, "Secret").AsBlob();
        std::vector<BYTE> plain;
        auto pKey = CContactListDB::OpenFieldKey(m_pList->GetField(3));
        if (!pKey || !pKey->Decrypt(bytes.data(), bytes.size(), plain)) return U("undecryptable");
        return CString::FromUtf8(std::string(plain.begin(), plain.end()));
    }
};

TEST_P(ExternalUpdateTest, NewContactsAreAddedInTheirOrderWithinTheCount)
{
    CTestListDB& db = Open();
    for (int n : {12, 11, 13}) SourceRow(n, "new");
    int nAdded = -5;
    CString strError(u"old");
    ASSERT_TRUE(db.UpdateData(0, &nAdded, nullptr, &strError)) << strError.ToUtf8();
    EXPECT_EQ(3, nAdded);
    EXPECT_EQ(CString(), strError);
    // An empty table starts at id 1; the order is the source's external id.
    EXPECT_EQ("1:11:new;2:12:new;3:13:new;", Contacts());
    EXPECT_EQ(U("pin 12"), Secret(2));  // encrypted with the field's key on the way in
    EXPECT_EQ(U("012"), CString(Column(2, "Phone").AsText()));

    // Rows the list holds already use no id; the count stops the adding at 2 of the new rows.
    for (int n : {16, 14, 15}) SourceRow(n, "more");
    ASSERT_TRUE(db.UpdateData(2, &nAdded, nullptr, &strError));
    EXPECT_EQ(2, nAdded);
    EXPECT_EQ("1:11:new;2:12:new;3:13:new;4:14:more;5:15:more;", Contacts());
    // A count below 0 without fields does nothing.
    ASSERT_TRUE(db.UpdateData(-1, &nAdded, nullptr, &strError));
    EXPECT_EQ(5, Value(U("SELECT count(*) FROM \"TevList7\"")).AsInt64());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ExternalUpdateTest, FieldsAreRewrittenAndNewRowsAddedToTheEnd)
{
    CTestListDB& db = Open();
    Seed(db, {1, 2, 9}, "first");
    int nAdded = 0;
    CString strError;
    Source(U("UPDATE \"TevListe\" SET \"Name\"='second', \"Secret\"='pin new'"));
    for (int n : {4, 5, 6}) SourceRow(n, "added");
    const std::vector<CContactListField> fields{m_pList->GetField(1), m_pList->GetField(3)};

    // Count below 0: only rewritten, nothing added.
    nAdded = 9;
    ASSERT_TRUE(db.UpdateData(-1, &nAdded, &fields, &strError)) << strError.ToUtf8();
    EXPECT_EQ(9, nAdded) << "the rewrite alone leaves the count as it was";
    EXPECT_EQ("1:1:second;2:2:second;3:9:second;", Contacts());
    EXPECT_EQ(U("pin new"), Secret(1));

    // With a count: each row rewrites its contact or is added while the count allows, and the source is
    // read to its end: contact 9 comes after the count ran out.
    Source(U("UPDATE \"TevListe\" SET \"Name\"='third' WHERE \"ExtId\" IN (1,9)"));
    nAdded = 0;
    ASSERT_TRUE(db.UpdateData(2, &nAdded, &fields, &strError)) << strError.ToUtf8();
    EXPECT_EQ(2, nAdded);
    EXPECT_EQ("1:1:third;2:2:second;3:9:third;4:4:added;5:5:added;", Contacts());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ExternalUpdateTest, RewriteOfChosenContactsAndTheRefusals)
{
    CTestListDB& db = Open();
    Seed(db, {1, 2, 3}, "first");
    int nAdded = 0;
    CString strError;
    Source(U("UPDATE \"TevListe\" SET \"Name\"='second'"));
    // Only the source rows of the external ids that contacts 1 and 3 hold are read.
    ASSERT_TRUE(db.UpdateData_UpdateExisting({1, 3}, {m_pList->GetField(1)}, &strError)) << strError.ToUtf8();
    EXPECT_EQ("1:1:second;2:2:first;3:3:second;", Contacts());

    // A field the source lacks is left out, and with nothing left nothing is done.
    CContactListField missing = Field("Missing", 10, 20);
    EXPECT_TRUE(db.UpdateData_UpdateExisting({}, {missing}, &strError));
    EXPECT_EQ(CString(), strError);

    const struct {
        const char* pszName;
        std::vector<CContactListField> fields;
        UINT nText;
    } refusals[] = {
        {"no fields", {}, IDS_UPDATE_NO_FIELDS},
        {"the external id field", {m_pList->GetField(0)}, IDS_UPDATE_EXTERNAL_ID_FIELD},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.pszName);
        EXPECT_FALSE(db.UpdateData_UpdateExisting({}, r.fields, &strError));
        EXPECT_EQ(LoadStringText(r.nText), strError);
    }
    // A list without an external id field cannot be matched with its source.
    std::vector<CContactListField> fields = DefaultFields();
    fields[0] = Field("ExtId", 4, 0);
    m_pList->SetFields(fields, false);
    CTestListDB& plain = Open();
    EXPECT_FALSE(plain.UpdateData(0, &nAdded, nullptr, &strError));
    EXPECT_EQ(LoadStringText(IDS_UPDATE_NO_EXTERNAL_ID), strError);
    EXPECT_EQ(CString(), plain.m_strErrors);
}

TEST_P(ExternalUpdateTest, ErrorsAreHandedBackReportedOnceAndCloseTheConnections)
{
    CTestListDB& db = Open();
    SourceRow(1, "first");
    Exec(U("DROP TABLE \"TevList7\""));
    int nAdded = 3;
    CString strError;
    EXPECT_FALSE(db.UpdateData(0, &nAdded, nullptr, &strError));
    EXPECT_EQ(0, strError.Find(U("Error "))) << strError.ToUtf8();
    EXPECT_EQ(1, db.m_strErrors.Replace(U("CContactListDB::UpdateData_AddNew: Code "), U(""))) << db.m_strErrors.ToUtf8();
    EXPECT_FALSE(db.GetListConnection().IsOpen());
    EXPECT_FALSE(db.GetExternalConnection().IsOpen());

    // A source whose fields cannot be read.
    m_pList->SetExternalDataPath(m_dir.Path("missing.lst"));
    CTestListDB& gone = Open();
    EXPECT_FALSE(gone.UpdateData(0, &nAdded, nullptr, &strError));
    EXPECT_EQ(LoadStringText(IDS_UPDATE_NO_SOURCE), strError);
}

TEST_P(ExternalUpdateTest, ExportedFieldsAreWrittenBackToTheSource)
{
    std::vector<CContactListField> fields = DefaultFields();
    fields[1].SetExported(true);
    fields[2].SetExported(true);
    m_pList->SetFields(fields, false);
    m_pList->SetExportingFields(true);
    SourceRow(5, "Ann");
    SourceRow(6, "Bob");
    CTestListDB& db = Open();
    CContact contact;
    contact.SetFieldValue(0, _variant_t(static_cast<LONG>(5)));
    contact.SetFieldValue(1, _variant_t(U("Zed")));
    contact.SetFieldValue(2, _variant_t(CString()));  // no value: the source keeps its own
    ASSERT_TRUE(db.ExportContact(contact)) << db.m_strErrors.ToUtf8();
    auto read = [&](const char* pszSql) { return SourceText(U(pszSql)); };
    EXPECT_EQ(U("Zed"), read("SELECT \"Name\" FROM \"TevListe\" WHERE \"ExtId\"=5"));
    EXPECT_EQ(U("05"), read("SELECT \"TevTelephone\" FROM \"TevListe\" WHERE \"ExtId\"=5"));
    EXPECT_EQ(U("Bob"), read("SELECT \"Name\" FROM \"TevListe\" WHERE \"ExtId\"=6"));
    EXPECT_TRUE(db.GetExternalConnection().IsOpen());
    EXPECT_EQ(CString(), db.m_strErrors);
}

// Fields marked for export, but nowhere to export them to: without an external unique id field the rows of
// the source cannot be found, without a source there is nothing to write. The list starts without the
// export statement (and without the assertion of a statement bound to a field that is not there), and an
// export does nothing.
TEST_P(ExternalUpdateTest, AListThatCannotExportToItsExternalDataGetsNoExportStatement)
{
    SourceRow(5, "Ann");
    const struct {
        const char* pszName;
        bool bIdField;
        bool bSource;
    } cases[] = {{"no external unique id", false, true}, {"no external data", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<CContactListField> fields = DefaultFields();
        if (!c.bIdField) fields[0] = Field("ExtId", 4, 0);
        fields[1].SetExported(true);
        m_pList->SetFields(fields, false);
        m_pList->SetExportingFields(true);
        m_pList->SetExternalDataPath(c.bSource ? m_dir.Path("source.lst") : CString());
        EXPECT_FALSE(m_pList->IsExportingToExternalData());
        const CScopedAssertCount asserts;
        CTestListDB& db = Open();
        EXPECT_EQ(0, g_nAsserts.load());
        CContact contact;
        contact.SetFieldValue(0, _variant_t(static_cast<LONG>(5)));
        contact.SetFieldValue(1, _variant_t(U("Zed")));
        EXPECT_FALSE(db.ExportContact(contact));
        EXPECT_EQ(CString(), db.m_strErrors);
    }
    EXPECT_EQ(U("Ann"), SourceText(U("SELECT \"Name\" FROM \"TevListe\" WHERE \"ExtId\"=5")));
    // With both, the list exports.
    std::vector<CContactListField> fields = DefaultFields();
    fields[1].SetExported(true);
    m_pList->SetFields(fields, false);
    m_pList->SetExternalDataPath(m_dir.Path("source.lst"));
    EXPECT_TRUE(m_pList->IsExportingToExternalData());
}

TEST_P(ExternalUpdateTest, DynamicFieldsComeFromTheSourceAndGoIntoTheList)
{
    std::vector<CContactListField> fields = DefaultFields();
    fields[1].SetDynamic(true);
    fields[3].SetDynamic(true);
    m_pList->SetFields(fields, false);
    m_pList->SetUsingDynamicFields(true);
    CTestListDB& db = Open();
    Seed(db, {5}, "Ann");
    Source(U("UPDATE \"TevListe\" SET \"Name\"='Ann Lee', \"Secret\"='pin 9'"));
    CContact contact;
    ASSERT_TRUE(db.GetContact(1, contact));
    contact.SetFieldValue(2, _variant_t(U("kept")));
    ASSERT_TRUE(db.GetDynamicFields(contact)) << db.m_strErrors.ToUtf8();
    EXPECT_EQ(U("Ann Lee"), contact.GetFieldValue(1).GetString());
    EXPECT_EQ(U("pin 9"), contact.GetFieldValue(3).GetString());
    EXPECT_EQ(U("kept"), contact.GetFieldValue(2).GetString());  // not dynamic
    ASSERT_TRUE(db.UpdateDynamicFields(contact));
    EXPECT_EQ(U("Ann Lee"), CString(Column(1, "Name").AsText()));
    EXPECT_EQ(U("pin 9"), Secret(1));
    EXPECT_EQ(U("05"), CString(Column(1, "Phone").AsText()));
    // A contact the source does not have.
    CContact stranger;
    stranger.SetFieldValue(0, _variant_t(static_cast<LONG>(404)));
    EXPECT_FALSE(db.GetDynamicFields(stranger));
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ExternalUpdateTest);
