// LST files: the table copies between a list database and a list file, a list exported and imported as a
// whole, the list's import replacing its contacts (and keeping them when it fails), single contacts added,
// and appointment fields turned into appointments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>

#include "db/ado/adoconnection.h"
#include "db/ado/ado.h"
#include "db/ado/adodatabase.h"
#include "db/ado/adox.h"
#include "db/connectstring.h"
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/core/masterkey.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "server/lists/contactlistdb.h"
#include "server/stats/statappointment.h"
#include "server/tests/adocatalogtest.h"
#include "server/tests/servertestutil.h"
#include "server/tests/testlistdb.h"
#include "tevcmn/guid.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace lstfiletest {

namespace {

using servertest::U;
// Whole numbers become decimal text here, for building names such as List 7 or log texts to search
// for.
CString N(int64_t n) { return CString::FromUtf8(std::to_string(n)); }

// Builds one list field. The additional phone number role is added with order 1, all other roles
// with order 0. In these tests type 10 goes with texts, 4 with whole numbers and 8 with times; the
// size matters for texts and is 0 for the rest.
CContactListField Field(const char* pszName, LONG nType, LONG nSize, std::initializer_list<SHORT> roles = {})
{
    CContactListField f;
    f.SetName(U(pszName));
    f.SetType(nType);
    f.SetSize(nSize);
    for (SHORT nRole : roles) f.AddRole(nRole, nRole == CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER ? 1 : 0);
    return f;
}

// A value as text for comparisons: NULL, numbers, texts and date-times alike on both backends.
std::string Text(const CDbValue& v)
{
    // Whole numbers take the default branch and print without decimals, so the expected strings of
    // the tests tell a whole number (5) from a double (5.000000).
    switch (v.GetType()) {
    case DbType::Null: return "NULL";
    // Six fixed decimals: a priority of 2.5 reads 2.500000. The expected strings in the tests are
    // written in this form, so another precision would break them.
    case DbType::Double: {
        char sz[64];
        std::snprintf(sz, sizeof sz, "%.6f", v.AsDouble());
        return sz;
    }
    // Only the length of a blob shows: the quota category 0102 of the first test reads blob2. A
    // test that depends on the content has to look at the value itself, as the encryption test
    // does by decrypting it.
    case DbType::Blob: return "blob" + std::to_string(v.AsBlob().size());
    default: return CString(v.AsText()).ToUtf8();
    }
}

// Runs the statement and gives one string per row, its columns joined by a bar. Rows keep the
// order in which the database delivers them, so a statement that can return several rows needs an
// ORDER BY for a stable comparison.
std::vector<std::string> Rows(CDbConnection& db, const CString& strSql)
{
    std::vector<std::string> rows;
    auto p = db.Prepare(strSql);
    p->Execute();
    while (p->Fetch()) {
        std::string str;
        for (int i = 0; i < p->GetColumnCount(); ++i) {
            // The value is a copy that the next two steps may turn from text into a date-time and
            // from there into seconds, so one time ends as the same string whichever backend
            // delivered it.
            CDbValue v = p->GetValue(i);
            // A date-time column reads back as a date-time on one backend and as text on the other.
            if (v.GetType() == DbType::Text && !v.AsDateTime().m_bNull && v.AsText().size() >= 19) v = CDbValue(v.AsDateTime());
            // A date-time counts days, and its fraction may differ in the last digits between
            // backends; rounding to whole seconds removes that. 2026-03-01 10:00:00 is day 46082
            // plus 36000 seconds, so it becomes 3981520800, and Text prints 3981520800.000000.
            if (v.GetType() == DbType::DateTime) v = CDbValue(std::round(v.AsDouble() * 86400.0));
            str += (i ? "|" : "") + Text(v);
        }
        rows.push_back(str);
    }
    return rows;
}

// Fixture that runs once per database backend. It registers a database configuration for the
// lists, names a list file in a temporary folder and offers helpers that work around the code
// under test: Exec and Rows use the fixture's own connection, while CTestListDB does the exports
// and imports.
class LstFileTest : public CAdoCatalogTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: it provides the connection text, the backend flag and the
        // schema options used below.
        CAdoCatalogTest::SetUp();
        // A skip or a fatal failure in the base class ends only the base SetUp, not this one.
        // Without this check the code below would go on with a connection that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        // AddList refers to this id 30; the two numbers have to stay the same.
        pConfiguration->SetId(30);
        pConfiguration->SetName(U("Lists"));
        // Works on a copy, so m_strConnect stays free of the search path added for PostgreSQL.
        CString strConnect = m_strConnect;
        // The list object's own connections work in the test's schema.
        if (m_bPg) strConnect += u";ConnSettings={SET search_path TO " + Dialect().QuoteIdentifier(m_options.m_strSchema) + u", public}";
        pConfiguration->SetConnectionString(strConnect);
        ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
        // Only the path is set. The file comes into being with an export or when a test writes it,
        // and one test relies on it not existing yet.
        m_strLst = m_files.Path("list.lst");
    }
    void TearDown() override
    {
        // Lists, agents and configurations sit in registries shared by the whole process. Left
        // there, list 7 of one test would still be registered when the next test adds its own list
        // 7. The base class tears down last, after the objects that refer to its database are
        // gone.
        CContactList::EraseAll();
        CAgent::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        CAdoCatalogTest::TearDown();
    }

    // Registers a list under the fixture's configuration. The list's tables are not created here:
    // that is the job of MakeTables, which needs the list to be registered first.
    std::shared_ptr<CContactList> AddList(LONG nId, bool bDoNotContact, std::vector<CContactListField> fields)
    {
        auto p = std::make_shared<CContactList>(nId);
        p->SetName(U("List ") + N(nId));
        p->SetDoNotContactList(bDoNotContact);
        p->SetFields(std::move(fields), false);
        p->SetDatabaseConnectionConfiguration(30);
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns the list.
        EXPECT_TRUE(CContactList::Add(p, true));
        return p;
    }
    // Re-registers a changed copy of the list.
    template <class Fn>
    void ChangeList(LONG nId, Fn fn)
    {
        // Registered lists are handed out as const, so the change is made on a copy, which then
        // takes the place of the object it was copied from. A pointer obtained earlier still shows
        // the old state.
        std::shared_ptr<const CContactList> pCurrent = CContactList::GetObject(nId);
        auto p = std::make_shared<CContactList>(*pCurrent);
        fn(*p);
        ASSERT_TRUE(CContactList::Replace(pCurrent, p));
    }
    // The list's tables in the list database.
    void MakeTables(CTestListDB& db)
    {
        // The catalog has to look at the test's connection before the table checks below use it.
        m_pCatalog->PutActiveConnection(m_pAdo);
        bool bDerived = false, bCategories = false, bLastResult = false;
        // The list table comes first, then calls and mails. The steps can run again on existing
        // tables: one test calls this a second time after the list has gained a field, and then
        // reads the new column.
        ASSERT_TRUE(db.VerifyCreateListTable(m_pCatalog, m_pAdo, false, bDerived, bCategories));
        ASSERT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
        ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bLastResult));
        // Any collected error text fails the test here, even if the calls returned true. A test
        // that calls this again after an import has to empty m_strErrors first.
        ASSERT_EQ(CString(), db.m_strErrors) << db.m_strErrors.ToUtf8();
    }
    // Goes straight to the fixture's connection, so test data and checks do not depend on the list
    // code under test.
    void Exec(const CString& strSql) { m_pConn->Execute(strSql); }
    // The list file is an SQLite database on both backends. Tests open it this way to check it and
    // to alter it; the connection lives as long as the returned pointer, so an unnamed result is
    // gone at the end of its statement.
    std::unique_ptr<CDbConnection> OpenLst() { return CDbConnection::Open(MakeSQLiteConnectString(m_strLst)); }
    // PostgreSQL gets a typed literal, SQLite a quoted text with milliseconds, such as '2026-03-01
    // 10:00:00.000'. Rows brings both back to the same number of seconds.
    CString Ts(const char* psz) const { return m_bPg ? U("TIMESTAMP '") + U(psz) + u"'" : U("'") + U(psz) + u".000'"; }

    CTempDir m_files;
    CString m_strLst;
};

// The sample list of the copies: every role that moves a column, an additional number, a zone field and a
// name that needs quoting.
std::vector<CContactListField> SampleFields()
{
    // The numbers in braces are roles. In the file, role 2 goes to TevTelephone, 1 to
    // TevExternalUniqueId and 3 to TevEmail; Mobile with role 5 and Zone with role 6 keep their
    // own names, as do Name and Nick's, which have no role.
    return {Field("Name", 10, 50),       Field("Phone", 10, 20, {2}), Field("Mobile", 10, 20, {5}),
            Field("Ref", 4, 0, {1}),     Field("Mail", 10, 100, {3}), Field("Zone", 4, 0, {6}),
            Field("Nick's", 10, 20)};
}

// A full round trip: rows are written directly, read as strings, exported, checked in the file,
// deleted, imported and read again. Comparing the strings before and after finds lost, moved or
// changed values; the differences that are intended are checked one by one.
TEST_P(LstFileTest, ListCallAndEmailTablesGoToTheFileAndComeBackRowByRow)
{
    AddList(7, false, SampleFields());
    CTestListDB db(7);
    MakeTables(db);
    // Contact 1 fills nearly every column, with an apostrophe both in a column name and in a
    // value. The binary quota category needs a literal of its own for each backend.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Phone\",\"Mobile\",\"Ref\",\"Mail\",\"Zone\",\"Nick's\","
           "\"TevSurveyId\",\"TevPriority\",\"TevTimeZoneId\",\"TevAppTimeUTC\",\"TevAppMessage\",\"TevInCall\","
           "\"TevQuotaCategory\",\"TevLastTelephonyResult\") VALUES "
           "(1,'Ann','0301','0171',11,'a@x.de',3,'A''s',5,1.5,3,") + Ts("2026-03-02 08:30:00") + u",'call me',0," +
         (m_bPg ? U("'\\x0102'::bytea") : U("X'0102'")) + u",NULL)");
    // Contact 2 is marked as in a call, which the last check of this test needs. Contact 3 has no
    // texts at all, so NULL has to survive the trip.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Phone\",\"Ref\",\"TevTimeZoneId\",\"TevInCall\") VALUES "
           "(2,'Bob','0302',12,4,1),(3,NULL,NULL,13,5,0)"));
    // The interview's GUID as the list statements bind it.
    {
        CADOCommand guid;
        guid.SetCommand(U("UPDATE \"TevList7\" SET \"TevTaskInterviewGuid\"=? WHERE \"TevInterview\"=2"), false);
        guid.AddParameter(ado::adGUID, 0, ado::adParamInput);
        guid.SetParameterGuid(0, CGuid(U("0C8E3C2A-1B2D-4E5F-8091-A2B3C4D5E6F7").GetString()));
        // Wraps the fixture's open connection, so the update happens in the same schema as the
        // inserts.
        CADOConnection connection(m_pAdo);
        // Exactly one row has to be hit, otherwise the later checks of the GUID would have nothing
        // to look at.
        EXPECT_EQ(1, guid.Execute(connection));
    }
    // The two calls fill complementary columns: where one has a shift and an agent, the other has
    // NULL. The second call's telephone is an empty text, not NULL, and that is meant to change on
    // the way.
    Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevUTCOffsetAgent\",\"TevShift\",\"TevState\","
           "\"AgentID\",\"CallID\",\"TevTelephone\") VALUES (1,") + Ts("2026-03-01 10:00:00") + u",NULL,2,NULL,3,100,'0301'),(2," +
         Ts("2026-03-01 11:00:00") + u",3600,NULL,7,NULL,101,'')");
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevEmail\",\"TevTimeUTC\",\"ReadCount\") VALUES (1,1,'a@x.de',") +
         Ts("2026-03-01 12:00:00") + u",2)");
    // TevInCall is left out of this comparison, since the import is expected to change it: contact
    // 2 leaves with 1 and comes back without it.
    const CString strListColumns =
        U("SELECT \"TevInterview\",\"Name\",\"Phone\",\"Mobile\",\"Ref\",\"Mail\",\"Zone\",\"Nick's\",\"TevSurveyId\","
          "\"TevPriority\",\"TevTimeZoneId\",\"TevAppTimeUTC\",\"TevAppMessage\",\"TevQuotaCategory\","
          "\"TevLastTelephonyResult\" FROM \"TevList7\" ORDER BY 1");
    const CString strCalls = U("SELECT \"TevInterview\",\"TevTimeUTC\",\"TevUTCOffsetAgent\",\"TevShift\",\"TevState\","
                               "\"AgentID\",\"CallID\",\"TevTelephone\" FROM \"TevCall7\" ORDER BY 1");
    const CString strMails = U("SELECT \"TevInterview\",\"TevType\",\"TevEmail\",\"TevTimeUTC\",\"ReadCount\",\"TevState\" "
                               "FROM \"TevEmail7\" ORDER BY 1");
    // Taken before the first export, so these strings show the list database untouched by any
    // copy.
    const auto listBefore = Rows(*m_pConn, strListColumns);
    const auto callsBefore = Rows(*m_pConn, strCalls);
    const auto mailsBefore = Rows(*m_pConn, strMails);

    CString strError;
    // Twice: the second export empties the file's tables before it fills them.
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, &strError)) << strError.ToUtf8() << db.m_strErrors.ToUtf8();
    // Rows left over from the first export would collide or double; the counts of two calls and
    // one mail below would then be wrong.
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, &strError)) << strError.ToUtf8();
    {
        // The block ends the connection to the file before the import opens it.
        auto pLst = OpenLst();
        // Role fields sit in the file's fixed columns; the others under their own names.
        EXPECT_EQ((std::vector<std::string>{"1|Ann|0301|0171|11|a@x.de|3|A's|5", "2|Bob|0302|NULL|12|NULL|NULL|NULL|NULL",
                                            "3|NULL|NULL|NULL|13|NULL|NULL|NULL|NULL"}),
                  Rows(*pLst, U("SELECT \"TevInterview\",\"Name\",\"TevTelephone\",\"Mobile\",\"TevExternalUniqueId\","
                                "\"TevEmail\",\"Zone\",\"Nick's\",\"TevSurveyId\" FROM \"TevListe\" ORDER BY 1")));
        // The interview's GUID in its text form.
        EXPECT_EQ((std::vector<std::string>{"0C8E3C2A-1B2D-4E5F-8091-A2B3C4D5E6F7"}),
                  Rows(*pLst, U("SELECT \"TevTaskInterviewGuid\" FROM \"TevListe\" WHERE \"TevInterview\"=2")));
        // Two calls after two exports, which also shows that the call table was emptied in
        // between.
        EXPECT_EQ(2u, Rows(*pLst, U("SELECT * FROM \"TevAppel\"")).size());
        EXPECT_EQ(1u, Rows(*pLst, U("SELECT * FROM \"TevEmail\"")).size());
        // The empty number of the second call is no number.
        EXPECT_EQ((std::vector<std::string>{"0301", "NULL"}),
                  Rows(*pLst, U("SELECT \"TevTelephone\" FROM \"TevAppel\" ORDER BY \"TevInterview\"")));
        // One row per role, so the fields without a role do not appear. Only the additional number
        // has an order: the 1 given by Field is stored as 0, and the other roles store NULL.
        EXPECT_EQ((std::vector<std::string>{"Mail|3|NULL", "Mobile|5|0", "Phone|2|NULL", "Ref|1|NULL", "Zone|6|NULL"}),
                  Rows(*pLst, U("SELECT \"FieldName\",\"Role\",\"Order\" FROM \"TevListFieldRoles\" ORDER BY 1")));
    }

    // The list database is emptied before the import, so whatever is read afterwards can only have
    // come from the file.
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    EXPECT_EQ(0, Count(U("TevList7")));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, true, &strError)) << strError.ToUtf8() << db.m_strErrors.ToUtf8();
    EXPECT_EQ(CString(), db.m_strErrors);
    // Contacts have to match exactly, the quota category by its length. The calls cannot be
    // compared this way, because their empty telephone becomes NULL.
    EXPECT_EQ(listBefore, Rows(*m_pConn, strListColumns));
    // An empty number is no number.
    EXPECT_EQ((std::vector<std::string>{"1|3981520800.000000|NULL|2|NULL|3|100|0301", "2|3981524400.000000|3600|NULL|7|NULL|101|NULL"}),
              Rows(*m_pConn, strCalls));
    // Confirms that the source really held an empty text: nothing follows the last bar. Without
    // this the NULL expected above could have been there from the start.
    EXPECT_EQ("2|3981524400.000000|3600|NULL|7|NULL|101|", callsBefore.at(1));
    EXPECT_EQ(mailsBefore, Rows(*m_pConn, strMails));
    // The GUID comes back in the form the contact reader takes.
    const CString strGuid(m_pConn->QueryValue(U("SELECT \"TevTaskInterviewGuid\" FROM \"TevList7\" WHERE \"TevInterview\"=2")).AsText());
    EXPECT_EQ(U("0C8E3C2A-1B2D-4E5F-8091-A2B3C4D5E6F7"), CGuid(strGuid.GetString()).ToString());
    // No imported contact stays in a call.
    EXPECT_EQ(0, m_pConn->QueryValue(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevInCall\"=1")).AsInt64());
}

// Every column of the mail history, NULLs apart from empty texts and numbers past 16 bits, out and back.
TEST_P(LstFileTest, MailHistoryKeepsEveryColumnOutAndBack)
{
    // The same fields as in the first test, though only the mail columns matter here; the mails
    // need contacts to belong to, which are inserted next.
    AddList(7, false, SampleFields());
    CTestListDB db(7);
    MakeTables(db);
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Ref\") VALUES (1,11),(2,12),(3,13)"));
    // One column list serves the insert and both reads, so the file and the list database are
    // compared column by column in the same order.
    const CString strColumns = U("\"TevInterview\",\"TevType\",\"TevEmail\",\"TevTimeUTC\",\"TevState\",\"TevLastRecoverUTC\","
                                 "\"ReadCount\",\"LastReadTimeUTC\",\"LastResponseTimeUTC\",\"LastResponseUTCOffsetRespondent\","
                                 "\"LastResult\"");
    // The values sit at the edges: addresses that are given, empty and NULL, a negative state and
    // a negative result, a result of 70000 and an offset of 36000, both above the 32767 that a
    // signed 16-bit column could hold. Contact 1 has two mails, told apart by their types 0 and 2.
    Exec(U("INSERT INTO \"TevEmail7\" (") + strColumns + u") VALUES (1,0,'a@x.de'," + Ts("2026-03-01 12:00:00") + u",0," +
         Ts("2026-02-27 09:15:00") + u",1," + Ts("2026-03-01 12:30:00") + u"," + Ts("2026-03-02 07:45:10") + u",36000,70000)," +
         u"(1,2,'a@x.de'," + Ts("2026-03-05 12:00:00") + u",-3,NULL,NULL,NULL,NULL,-39600,NULL)," + u"(2,1,''," +
         Ts("2026-03-03 23:59:59") + u",NULL,NULL,0,NULL,NULL,NULL,-1)," + u"(3,1,NULL," + Ts("2026-03-04 00:00:00") +
         u",2,NULL,NULL,NULL,NULL,NULL,NULL)");
    const CString strSelect = U("SELECT ") + strColumns + u" FROM ";
    // Sorted by contact and type, because contact 1 has two mails and the contact id alone would
    // leave their order open.
    const auto before = Rows(*m_pConn, strSelect + u"\"TevEmail7\" ORDER BY 1,2");
    // Guards the comparisons below: without rows, two empty results would be equal and prove
    // nothing.
    ASSERT_EQ(4u, before.size());

    CString strError;
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, &strError)) << strError.ToUtf8() << db.m_strErrors.ToUtf8();
    // The mail columns have the same names in the file and in the list database, so the strings
    // can be compared directly, even when the list database is PostgreSQL.
    EXPECT_EQ(before, Rows(*OpenLst(), strSelect + u"\"TevEmail\" ORDER BY 1,2"));
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    EXPECT_EQ(0, Count(U("TevEmail7")));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, true, &strError)) << strError.ToUtf8() << db.m_strErrors.ToUtf8();
    EXPECT_EQ(CString(), db.m_strErrors);
    EXPECT_EQ(before, Rows(*m_pConn, strSelect + u"\"TevEmail7\" ORDER BY 1,2"));
}

// With the data flag false both ways, contact fields and the two priorities survive, while the
// survey id 5 comes back as NULL and the call is not copied.
TEST_P(LstFileTest, CopyWithoutDataTakesContactsPriorityAndCategoriesOnly)
{
    AddList(7, false, {Field("Name", 10, 50), Field("Phone", 10, 20, {2})});
    CTestListDB db(7);
    MakeTables(db);
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Phone\",\"TevPriority\",\"TevOrderPriority\",\"TevSurveyId\") "
           "VALUES (1,'Ann','0301',2.5,7,5)"));
    Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"CallID\") VALUES (1,") + Ts("2026-03-01 10:00:00") + u",1)");
    // No error text is asked for, so a null pointer is allowed here; the reasons can still be read
    // in m_strErrors.
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, false, nullptr)) << db.m_strErrors.ToUtf8();
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, false, nullptr)) << db.m_strErrors.ToUtf8();
    // Both priorities come back as doubles, hence 7.000000 for the order priority that was
    // inserted as 7.
    EXPECT_EQ((std::vector<std::string>{"1|Ann|0301|2.500000|7.000000|NULL"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Name\",\"Phone\",\"TevPriority\",\"TevOrderPriority\",\"TevSurveyId\" "
                               "FROM \"TevList7\"")));
    EXPECT_EQ(0, Count(U("TevCall7")));
}

// A do-not-contact list has a table name of its own and holds only the contact id and the fields,
// so the copy must not ask for columns such as the priority or the survey id.
TEST_P(LstFileTest, DoNotContactListCopiesIdsAndFieldsOnly)
{
    AddList(9, true, {Field("Phone", 10, 20, {2}), Field("Note", 10, 30)});
    CTestListDB db(9);
    MakeTables(db);
    Exec(U("INSERT INTO \"TevDoNotContactList9\" (\"TevInterview\",\"Phone\",\"Note\") VALUES (1,'0301','x'),(2,'0302',NULL)"));
    // The data flag is true here, and still no calls or mails are to be written, as the last check
    // of this test shows.
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    EXPECT_EQ((std::vector<std::string>{"1|0301|x", "2|0302|NULL"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Phone\",\"Note\" FROM \"TevDoNotContactList9\" ORDER BY 1")));
    auto pLst = OpenLst();
    // Asks the SQLite catalog for the tables themselves, since an empty table and one that was not
    // created are different results.
    EXPECT_EQ(0, pLst->QueryValue(U("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('TevAppel','TevEmail')")).AsInt64());
}

// The file holds an encrypted field's values in the clear; the list table holds them sealed under the
// field's key, on the way out and on the way back. A field whose key does not open is named and stays empty.
TEST_P(LstFileTest, EncryptedFieldsLeaveOpenedAndComeBackSealed)
{
    // The master key holds for the whole process, so the old one is kept and put back at the end
    // of the test.
    const CString strMasterKey = GetMasterEncryptionKey();
    // Set before the field keys are generated and opened below, so that they all belong to the
    // same master key.
    SetMasterEncryptionKey(u"lst copy master key");
    CContactListField phone = Field("Phone", 10, 20, {2});
    phone.SetEncrypted(true);
    ASSERT_TRUE(phone.GenerateEncryptionKey());
    CContactListField code = Field("Code", 4, 0);
    code.SetEncrypted(true);
    ASSERT_TRUE(code.GenerateEncryptionKey());
    // Marked as encrypted but given no key: this is the field whose values cannot be opened.
    CContactListField keyless = Field("Keyless", 10, 20);
    keyless.SetEncrypted(true);
    AddList(7, false, {Field("Name", 10, 50), phone, code, keyless});
    CTestListDB db(7);
    MakeTables(db);
    const auto pPhoneKey = CContactListDB::OpenFieldKey(phone);
    const auto pCodeKey = CContactListDB::OpenFieldKey(code);
    // Both pointers are dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(pPhoneKey && pCodeKey);
    {
        // Sealed values are bytes, so they are bound as parameters and not written into the
        // statement text.
        auto p = m_pConn->Prepare(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Phone\",\"Code\",\"Keyless\") VALUES (?,?,?,?,?)"));
        p->Bind(0, CDbValue(int64_t(1)));
        p->Bind(1, CDbValue(std::u16string(u"Ann")));
        // The type number passed on, 10 here and 4 for the code, has to be the field's own, and
        // the same one has to be used when the value is opened again below.
        p->Bind(2, DbValueFromVariant(CContactListDB::EncryptFieldValue(*pPhoneKey, _variant_t(U("0301")), 10)));
        p->Bind(3, DbValueFromVariant(CContactListDB::EncryptFieldValue(*pCodeKey, _variant_t(int32_t(42)), 4)));
        // Two arbitrary bytes, so that the field without a key has a value that the export has to
        // leave out. With NULL here the warning and the empty column would prove less.
        p->Bind(4, CDbValue(std::vector<BYTE>{1, 2}));
        p->Execute();
    }
    // Contact 2 has NULL in the encrypted columns: an absent value has to stay NULL and must not
    // become a sealed empty one.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\") VALUES (2,'Bob')"));
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    // Find gives -1 for text that is not there. The field without a key has to be named, while the
    // encrypted number field, whose key opens, must not be.
    EXPECT_NE(-1, db.m_strErrors.Find(u"The values of the encrypted field Keyless are not copied"));
    EXPECT_EQ(-1, db.m_strErrors.Find(u"field Code"));
    {
        auto pLst = OpenLst();
        // The number comes out as 42 and the telephone as 0301 in its fixed column; both were
        // blobs in the list table.
        EXPECT_EQ((std::vector<std::string>{"1|Ann|0301|42|NULL", "2|Bob|NULL|NULL|NULL"}),
                  Rows(*pLst, U("SELECT \"TevInterview\",\"Name\",\"TevTelephone\",\"Code\",\"Keyless\" FROM \"TevListe\" ORDER BY 1")));
    }
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    const CDbValue sealedPhone = m_pConn->QueryValue(U("SELECT \"Phone\" FROM \"TevList7\" WHERE \"TevInterview\"=1"));
    const CDbValue sealedCode = m_pConn->QueryValue(U("SELECT \"Code\" FROM \"TevList7\" WHERE \"TevInterview\"=1"));
    // The type is checked first: a blob shows that the value did not arrive in the clear. Then it
    // is opened with the same key and compared with the original value.
    ASSERT_EQ(DbType::Blob, sealedPhone.GetType());
    ASSERT_EQ(DbType::Blob, sealedCode.GetType());
    EXPECT_EQ(U("0301"), CADODatabase::StringFromVariant(CContactListDB::DecryptFieldValue(*pPhoneKey, VariantFromDbValue(sealedPhone), 10), CString()));
    EXPECT_EQ(42, CContactListDB::DecryptFieldValue(*pCodeKey, VariantFromDbValue(sealedCode), 4).lVal);
    // The bytes 1 and 2 were not exported, so there is nothing to bring back for contact 1.
    EXPECT_EQ((std::vector<std::string>{"1|NULL", "2|NULL"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Keyless\" FROM \"TevList7\" ORDER BY 1")));
    // Other tests of the same process go on with the master key they had before.
    SetMasterEncryptionKey(strMasterKey);
}

TEST_P(LstFileTest, ImportDerivesMissingTimeZonesFromTheZoneFieldElseTheListDefault)
{
    AddList(7, false, {Field("Phone", 10, 20, {2}), Field("Zone", 4, 0, {6})});
    // The list default 9 differs from every zone in the rows below, so the results show where each
    // zone came from.
    ChangeList(7, [](CContactList& l) { l.SetDefaultTimezone(9); });
    CTestListDB db(7);
    MakeTables(db);
    // One contact per case. Contact 1 keeps its own zone 5. Contact 2 has none and takes 7 from
    // the zone field. Contact 3 has 0, which counts as none, and an empty zone field, so it gets
    // the default 9. The -3 of contact 4 is no usable zone, so it gets 9 too.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Phone\",\"Zone\",\"TevTimeZoneId\") VALUES "
           "(1,'0301',NULL,5),(2,'0302',7,NULL),(3,'0303',NULL,0),(4,'0304',-3,NULL)"));
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    EXPECT_EQ((std::vector<std::string>{"1|5", "2|7", "3|9", "4|9"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"TevTimeZoneId\" FROM \"TevList7\" ORDER BY 1")));
}

// The copy methods are called one by one here, without a transaction around them. A row that fails
// is then noted with its contact id, the other rows go on, and the method still returns true.
TEST_P(LstFileTest, FailedRowOutsideATransactionIsNamedAndSkipped)
{
    AddList(7, false, {Field("Name", 10, 50)});
    CTestListDB db(7);
    MakeTables(db);
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\") VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d')"));
    Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"CallID\") VALUES (1,") + Ts("2026-03-01 10:00:00") +
         u",1),(2," + Ts("2026-03-01 10:00:00") + u",2)");
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevTimeUTC\") VALUES (1,0,") + Ts("2026-03-01 10:00:00") +
         u"),(3,0," + Ts("2026-03-01 10:00:00") + u"),(4,0," + Ts("2026-03-01 10:00:00") + u")");
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    {
        // Values their columns cannot hold.
        auto pLst = OpenLst();
        // SQLite stores a text in a number column if it cannot convert it, so the bad value can be
        // planted in the file. It shows only when the copy puts it into the list database.
        pLst->Execute(U("UPDATE \"TevListe\" SET \"TevSurveyId\"='abc' WHERE \"TevInterview\"=4"));
        pLst->Execute(U("UPDATE \"TevEmail\" SET \"ReadCount\"='abc' WHERE \"TevInterview\"=3"));
    }
    // Contact 2 is there already: its insert fails.
    Exec(U("DELETE FROM \"TevList7\" WHERE \"TevInterview\"<>2"));
    Exec(U("DELETE FROM \"TevCall7\""));
    // The copy methods take open connections for source and target, so the test opens the file
    // itself and closes it at the end.
    auto pLstAdo = std::make_shared<ado::Connection>();
    pLstAdo->Open(MakeSQLiteConnectString(m_strLst));
    // Both variants run on the same file. The copy with data trips over the survey id of contact
    // 4; the one without data does not copy that column, so contact 4 arrives.
    for (bool bWithData : {true, false}) {
        SCOPED_TRACE(bWithData);
        // Back to the starting point for each round: only contact 2 is left, so it alone collides
        // with the rows of the file.
        Exec(U("DELETE FROM \"TevList7\" WHERE \"TevInterview\"<>2"));
        // The texts of the previous round would otherwise satisfy the searches of this one.
        db.m_strErrors.Empty();
        EXPECT_TRUE(bWithData ? db.CopyListData(pLstAdo, m_pAdo, true) : db.CopyListDataClear(pLstAdo, m_pAdo, true));
        const CString strName = bWithData ? U("CContactListDB::CopyListData(") : U("CContactListDB::CopyListDataClear(");
        // Each failed row is named by method and contact id; contact 2 fails in both rounds
        // because its id is taken.
        EXPECT_GE(db.m_strErrors.Find(strName + u"2): Code"), 0) << db.m_strErrors.ToUtf8();
        // The message for contact 4 has to be there with data and must be absent without, so the
        // result of the search is compared with the flag.
        EXPECT_EQ(bWithData, db.m_strErrors.Find(strName + u"4): Code") >= 0) << db.m_strErrors.ToUtf8();
        EXPECT_EQ(bWithData ? (std::vector<std::string>{"1|a", "2|b", "3|c"})
                            : (std::vector<std::string>{"1|a", "2|b", "3|c", "4|d"}),
                  Rows(*m_pConn, U("SELECT \"TevInterview\",\"Name\" FROM \"TevList7\" ORDER BY 1")));
    }
    // The calls of contacts 1 and 2 have no bad values, so both arrive.
    EXPECT_TRUE(db.CopyCallData(pLstAdo, m_pAdo, true));
    EXPECT_EQ(2, Count(U("TevCall7")));
    Exec(U("DELETE FROM \"TevEmail7\""));
    db.m_strErrors.Empty();
    EXPECT_TRUE(db.CopyEmailData(pLstAdo, m_pAdo, true));
    // Only the mail of contact 3 carries the bad read count; the mails before and after it are
    // copied.
    EXPECT_GE(db.m_strErrors.Find(u"CContactListDB::CopyEmailData(3): Code"), 0) << db.m_strErrors.ToUtf8();
    EXPECT_EQ((std::vector<std::string>{"1|NULL", "4|NULL"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"ReadCount\" FROM \"TevEmail7\" ORDER BY 1")));
    pLstAdo->Close();
}

TEST_P(LstFileTest, EmptyPathsAndMissingFilesFailWithTheirTexts)
{
    AddList(7, false, {Field("Name", 10, 50)});
    CTestListDB db(7);
    MakeTables(db);
    CString strError;
    EXPECT_FALSE(db.ExportDataToLST(CString(), true, &strError));
    // An export without a path fails without giving a reason, unlike the import below.
    EXPECT_EQ(CString(), strError);
    EXPECT_FALSE(db.ImportDataFromLST(CString(), true, &strError));
    EXPECT_EQ(U("Invalid LST file"), strError);
    // Emptied so that the next search sees only the text of the next call.
    strError.Empty();
    EXPECT_FALSE(db.ImportDataFromLST(m_strLst, true, &strError));
    EXPECT_GE(strError.Find(u"does not exist"), 0) << strError.ToUtf8();
    // Opening an SQLite database can create its file. A failed import must not leave an empty list
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(m_strLst.ToUtf8()));
}

// External ids key the contacts, so they have to be unique. Unique ones are taken over as they
// are; as soon as they repeat, the whole column is filled with the contact ids.
TEST_P(LstFileTest, RepeatedExternalIdsInTheFileAreReplacedByContactIds)
{
    AddList(7, false, {Field("Name", 10, 50), Field("Ref", 4, 0, {1})});
    CTestListDB db(7);
    MakeTables(db);
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Ref\") VALUES (1,'a',50),(2,'b',60),(3,'c',70)"));
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, true, nullptr));
    // The counterpart first: 50, 60 and 70 differ, so they come back unchanged.
    EXPECT_EQ((std::vector<std::string>{"1|50", "2|60", "3|70"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Ref\" FROM \"TevList7\" ORDER BY 1")));
    // Gives all three contacts the same external id 50 in the file.
    OpenLst()->Execute(U("UPDATE \"TevListe\" SET \"TevExternalUniqueId\"=50"));
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    ASSERT_TRUE(db.ImportDataFromLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    // Every contact takes its own id, the first one too, although 50 alone would have been free
    // for one of them.
    EXPECT_EQ((std::vector<std::string>{"1|1", "2|2", "3|3"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Ref\" FROM \"TevList7\" ORDER BY 1")));
    // The file keeps its own ids: only the copy takes the contact ids.
    EXPECT_EQ((std::vector<std::string>{"50", "50", "50"}), Rows(*OpenLst(), U("SELECT \"TevExternalUniqueId\" FROM \"TevListe\"")));
    // An empty file: nothing to check, nothing copied, and that is a success.
    OpenLst()->Execute(U("DELETE FROM \"TevListe\""));
    ASSERT_TRUE(db.DeletePreviousData(m_pAdo, false));
    EXPECT_TRUE(db.ImportDataFromLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    EXPECT_EQ(0, Count(U("TevList7")));
}

std::string FileBytes(const CString& strPath)
{
    // Binary mode keeps every byte as it is, so two results are equal only if the files are. A
    // file that cannot be opened gives an empty string.
    std::ifstream in(strPath.ToUtf8(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An import only reads its file. One that is no list file is refused, with the reason, before the list
// loses a contact; one of an older layout is read through an upgraded copy of its own.
TEST_P(LstFileTest, ImportRefusesWhatIsNoListFileAndNeverWritesTheFile)
{
    AddList(7, false, {Field("Name", 10, 50), Field("Ref", 4, 0, {1})});
    CTestListDB db(7);
    MakeTables(db);
    // These three contacts have to survive every refused file in the loop below.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"Ref\") VALUES (1,'a',50),(2,'b',60),(3,'c',70)"));
    // Makes an SQLite database with a single statement in it; the connection ends with the call,
    // so the file is complete before its bytes are taken.
    const auto writeDatabase = [](const CString& strPath, const char16_t* pszSql) {
        auto pDb = CDbConnection::Open(MakeSQLiteConnectString(strPath));
        pDb->Execute(pszSql);
    };
    // Each case has a name, which also becomes its file name, a function that writes the file, and
    // the text expected after the path. An empty file is a valid empty database to SQLite, so it
    // is refused for its lack of tables, while 4096 letters x are refused as no database.
    const struct {
        const char* pszName;
        std::function<void(const CString&)> make;
        const char16_t* pszWhy;
    } cases[] = {
        {"an empty file", [](const CString& p) { std::ofstream(p.ToUtf8(), std::ios::binary); }, u" is no list file: it holds no table TevListe"},
        {"another database", [&](const CString& p) { writeDatabase(p, u"CREATE TABLE \"Agents\" (\"AgentID\" INTEGER)"); },
         u" is no list file: it holds no table TevListe"},
        {"a table of that name without contact ids",
         [&](const CString& p) { writeDatabase(p, u"CREATE TABLE \"TevListe\" (\"Name\" TEXT)"); },
         u" is no list file: its table TevListe has no column TevInterview"},
        {"no database at all", [](const CString& p) { std::ofstream(p.ToUtf8(), std::ios::binary) << std::string(4096, 'x'); },
         u" cannot be read as a list file: [[SQLite]] file is not a database"},
    };
    for (const auto& c : cases) {
        const CString strPath = m_files.Path((std::string(c.pszName) + ".lst").c_str());
        c.make(strPath);
        // The list points to the file of the current case, as it does for an import from an
        // external list file.
        ChangeList(7, [&](CContactList& l) {
            l.SetExternalDataPath(strPath);
            l.SetExternalDataType(CContactListDB::kExternalTypeAccess);
        });
        // Taken after the file is written and before the first import touches it; both imports
        // below are measured against it.
        const std::string strBefore = FileBytes(strPath);
        CString strError;
        EXPECT_FALSE(db.ReplaceContacts(*CContactList::GetObject(7), true, strPath, &strError)) << c.pszName;
        // The whole text is compared here, path included, since it is what the user of the import
        // gets as the reason.
        EXPECT_EQ(u"The file " + strPath + c.pszWhy, strError) << c.pszName << ": " << strError.ToUtf8();
        // The refusal has to come before the old contacts are deleted.
        EXPECT_EQ(3, Count(U("TevList7"))) << c.pszName;
        EXPECT_EQ(strBefore, FileBytes(strPath)) << c.pszName;
        strError.Empty();
        // The direct import has to refuse the file as well, without ReplaceContacts around it and
        // without the data flag.
        EXPECT_FALSE(db.ImportDataFromLST(strPath, false, &strError)) << c.pszName;
        EXPECT_GE(strError.Find(c.pszWhy), 0) << c.pszName << ": " << strError.ToUtf8();
        EXPECT_EQ(strBefore, FileBytes(strPath)) << c.pszName;
    }

    // A list file of the current layout, with ids that cannot key the list: imported, and not written. An
    // exported file is one file, and reading it puts nothing beside it.
    Exec(U("UPDATE \"TevList7\" SET \"Ref\"=NULL, \"Name\"='file ' || \"Name\""));
    // The file now holds names starting with file and no external ids at all.
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    // Changed after the export, so the list and the file differ and the names read later show
    // which of them won.
    Exec(U("UPDATE \"TevList7\" SET \"Name\"='changed'"));
    ChangeList(7, [&](CContactList& l) { l.SetExternalDataPath(m_strLst); });
    std::string strBefore = FileBytes(m_strLst);
    CString strError;
    ASSERT_TRUE(db.ReplaceContacts(*CContactList::GetObject(7), true, m_strLst, &strError)) << strError.ToUtf8();
    // The external ids in the file are NULL and cannot key the contacts, so Ref takes the contact
    // ids 1, 2 and 3. They are set on the way, and the file itself keeps its NULLs.
    EXPECT_EQ((std::vector<std::string>{"1|file a|1", "2|file b|2", "3|file c|3"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Name\",\"Ref\" FROM \"TevList7\" ORDER BY 1")));
    EXPECT_EQ(strBefore, FileBytes(m_strLst));
    // These are the endings SQLite uses for the files it may put beside a database: write-ahead
    // log, shared memory and rollback journal.
    for (const char* pszSide : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(m_strLst.ToUtf8() + pszSide)) << pszSide;

    // An older layout (a column under its former name, a field the file does not have): brought to the
    // current one in a working copy that goes again; the file stays as it was.
    OpenLst()->Execute(U("ALTER TABLE \"TevListe\" RENAME COLUMN \"TevAppMessage\" TO \"TevMessage\""));
    // Written under the former column name; it has to arrive in TevAppMessage of the list.
    OpenLst()->Execute(U("UPDATE \"TevListe\" SET \"TevMessage\"='call back' WHERE \"TevInterview\"=2"));
    // The list gains a field after the export, so the file has no column for it. The imported
    // contacts get NULL there.
    ChangeList(7, [](CContactList& l) {
        std::vector<CContactListField> fields;
        l.GetFields(fields, false);
        fields.push_back(Field("Visits", 4, 0));
        l.SetFields(fields, false);
    });
    // The import above may have left texts, and MakeTables fails the test if it finds any.
    db.m_strErrors.Empty();
    MakeTables(db);
    // Taken anew, because the statements above changed the file on purpose.
    strBefore = FileBytes(m_strLst);
    // The working copy goes to the temporary folder: one of the test's own here.
    const std::string strTemp = m_files.Utf8("temp");
    std::filesystem::create_directories(strTemp);
    const char* pszTmpDir = std::getenv("TMPDIR");
    // Copied into a string, since the pointer from getenv need not stay valid once the variable is
    // set anew. Later the pointer serves only to tell whether the variable was set at all.
    const std::string strOldTmpDir = pszTmpDir ? pszTmpDir : "";
    setenv("TMPDIR", strTemp.c_str(), 1);
    // The result is kept and checked later, so that TMPDIR is restored even if the import failed:
    // an ASSERT here would leave the test before that.
    const bool bReplaced = db.ReplaceContacts(*CContactList::GetObject(7), true, m_strLst, &strError);
    if (pszTmpDir) setenv("TMPDIR", strOldTmpDir.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_TRUE(bReplaced) << strError.ToUtf8();
    EXPECT_EQ((std::vector<std::string>{"1|NULL|NULL", "2|call back|NULL", "3|NULL|NULL"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"TevAppMessage\",\"Visits\" FROM \"TevList7\" ORDER BY 1")));
    EXPECT_EQ(strBefore, FileBytes(m_strLst));
    // The folder was empty before the import and nothing else writes to it, so a leftover working
    // copy would show here.
    EXPECT_TRUE(std::filesystem::is_empty(strTemp)) << "the working copy is gone";
}

TEST_P(LstFileTest, ImportReplacesTheContactsAndRenumbersSurveysAndAgentsAtOnce)
{
    AddList(7, false, {Field("Name", 10, 50)});
    CTestListDB db(7);
    MakeTables(db);
    // Survey ids 5 and 12 are going to be exchanged, 6 is in no pair. Agent 3 is going to be
    // renumbered, 4 is not.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"TevSurveyId\",\"TevAppAgentId\") VALUES "
           "(1,'a',5,3),(2,'b',12,4),(3,'c',6,NULL)"));
    Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"CallID\",\"AgentID\") VALUES (1,") +
         Ts("2026-03-01 10:00:00") + u",1,3)");
    ASSERT_TRUE(db.ExportDataToLST(m_strLst, true, nullptr)) << db.m_strErrors.ToUtf8();
    // Set after the export, since the file has to exist before the list can import from it.
    ChangeList(7, [&](CContactList& l) {
        l.SetExternalDataPath(m_strLst);
        l.SetExternalDataType(CContactListDB::kExternalTypeAccess);
        l.SetListOrderType(1);
    });
    // The list now differs from the file: contact 3 is gone and 9 is new. A real replacement
    // brings back 3 and removes 9.
    Exec(U("DELETE FROM \"TevList7\" WHERE \"TevInterview\"=3"));
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\") VALUES (9,'z')"));

    // The two survey ids trade places: one renumbering, not two in a row.
    ASSERT_TRUE(db.ImportData(true, {{5, 12}, {12, 5}}, {{3, 7}})) << db.m_strErrors.ToUtf8();
    // Survey 5 becomes 12 and 12 becomes 5. Two updates in a row would turn 5 into 12 and then
    // both into 5. Survey 6 and agent 4 are in no pair and stay.
    EXPECT_EQ((std::vector<std::string>{"1|a|12|7", "2|b|5|4", "3|c|6|NULL"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Name\",\"TevSurveyId\",\"TevAppAgentId\" FROM \"TevList7\" ORDER BY 1")));
    // The agent numbers of the call history are changed with the same pairs as those of the
    // contacts.
    EXPECT_EQ((std::vector<std::string>{"7"}), Rows(*m_pConn, U("SELECT \"AgentID\" FROM \"TevCall7\"")));
    // The imported contacts take their places in the list's order (ascending ids here).
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\" FROM \"TevList7\" WHERE \"TevOrderPriority\" > 0 ORDER BY \"TevOrderPriority\"")));
    // Contact 3 is last in the order above and has the value 1, so contacts 1 and 2 lie between 0
    // and 1: the places are fractions up to 1, not the numbers 1, 2 and 3.
    EXPECT_EQ((std::vector<std::string>{"3"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\" FROM \"TevList7\" WHERE \"TevOrderPriority\" = 1")));
}

// The list has no external file set, so the import turns to its data source and finds none. That
// is noted under ImportSqlData, yet ImportData returns true and the list ends up empty. Contrast
// this with a row that fails in a list file, where the result is false and the contacts stay.
TEST_P(LstFileTest, FailedExternalImportStillRenumbersAndSucceeds)
{
    AddList(7, false, {Field("Name", 10, 50)});
    CTestListDB db(7);
    MakeTables(db);
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\",\"TevSurveyId\") VALUES (1,'a',5)"));
    // No file and no data source: the source cannot be read.
    EXPECT_TRUE(db.ImportData(true, {{5, 12}}, {}));
    EXPECT_GE(db.m_strErrors.Find(u"CContactListDB::ImportSqlData"), 0) << db.m_strErrors.ToUtf8();
    EXPECT_EQ(0, Count(U("TevList7")));
}

TEST_P(LstFileTest, InsertedContactsTakeTheNextIdAndTheMaximumIsRead)
{
    AddList(7, false, {Field("Name", 10, 50), Field("Visits", 4, 0)});
    CTestListDB db(7);
    MakeTables(db);
    // An empty table has the maximum 0, so the first contact gets id 1.
    EXPECT_EQ(0, db.GetMaxContactId());
    // Asking for the maximum must not leave the list's connection open.
    EXPECT_FALSE(db.GetListConnection().IsOpen());
    CContact contact;
    // Field values go by position: 0 is Name. Field 1, Visits, is left unset and has to be stored
    // as NULL. The apostrophe would break a statement that pasted the value in unquoted.
    contact.SetFieldValue(0, _variant_t(CString(U("O'Neil"))));
    contact.SetPriority(2.5);
    contact.SetTimeZoneId(4);
    ASSERT_TRUE(db.InsertContact(contact)) << db.m_strErrors.ToUtf8();
    // The new id is written back into the contact object.
    EXPECT_EQ(1, contact.GetId());
    // A gap in the ids, so that the maximum and the number of rows differ.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\") VALUES (41)"));
    // The object still carries id 1 from the first insert. It is not reused: the next id is the
    // maximum 41 plus 1.
    ASSERT_TRUE(db.InsertContact(contact));
    EXPECT_EQ(42, contact.GetId());
    EXPECT_EQ(42, db.GetMaxContactId());
    EXPECT_EQ((std::vector<std::string>{"1|O'Neil|NULL|4|2.500000", "41|NULL|NULL|NULL|NULL", "42|O'Neil|NULL|4|2.500000"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Name\",\"Visits\",\"TevTimeZoneId\",\"TevPriority\" FROM \"TevList7\" ORDER BY 1")));

    // A do-not-contact list's table has the id and the fields only.
    AddList(9, true, {Field("Phone", 10, 20, {2})});
    CTestListDB dnc(9);
    MakeTables(dnc);
    // In this list position 0 is the phone field. The object still has a priority and a time zone
    // from before, for which this table has no columns.
    contact.SetFieldValue(0, _variant_t(CString(U("0301"))));
    ASSERT_TRUE(dnc.InsertContact(contact)) << dnc.m_strErrors.ToUtf8();
    // Ids are counted per list, so this one starts at 1 again although the object came with 42.
    EXPECT_EQ(1, contact.GetId());
    EXPECT_EQ((std::vector<std::string>{"1|0301"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"Phone\" FROM \"TevDoNotContactList9\"")));
}

// Fields with the roles 7 to 10 (time, agent, message, importance) are turned into the contact's
// appointment columns, and each change gives a record. Contacts already called are left alone.
TEST_P(LstFileTest, AppointmentFieldsBecomeAppointmentsOfContactsNeverCalled)
{
    for (LONG nId : {3, 4}) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetName(U("Agent ") + N(nId));
        // Agent 3 exists, agent 4 is marked as deleted: an appointment may go to the first but not
        // to the second.
        pAgent->SetDeleted(nId == 4);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    AddList(7, false, {Field("When", 8, 0, {7}), Field("Who", 4, 0, {8}), Field("What", 10, 100, {9}), Field("How", 4, 0, {10})});
    CTestListDB db(7);
    MakeTables(db);
    const CString strWhen = Ts("2026-04-01 09:00:00");
    // Contact 1 has a full appointment and no call count, which counts as never called. Contact 2
    // names the deleted agent and an importance of 7, which becomes 0. Contact 3 has two calls and
    // stays untouched. Contact 4 has an old appointment but no time in its field, so the old one
    // is removed.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"When\",\"Who\",\"What\",\"How\",\"TevCallCount\",\"TevAppManual\","
           "\"TevAppTimeUTC\",\"TevMode\") VALUES "
           "(1,") + strWhen + u",3,'hello',2,NULL,NULL,NULL,NULL)," +
         u"(2," + strWhen + u",4,NULL,7,0,NULL,NULL,NULL)," +
         u"(3," + strWhen + u",3,'called',1,2,NULL,NULL,NULL)," +
         u"(4,NULL,3,'gone',NULL,0,1," + strWhen + u",1)");
    // The appointment step works on the list's own connection, which has to be open before.
    ASSERT_TRUE(db.EnsureConnection(u"test"));
    std::vector<std::shared_ptr<CStatAppointment>> records;
    // An empty set of contact ids stands for all contacts of the list.
    ASSERT_TRUE(db.ImportAppointmentData({}, records)) << db.m_strErrors.ToUtf8();
    EXPECT_EQ((std::vector<std::string>{"1|1|1|3|hello|2", "2|1|1|NULL|NULL|0", "3|NULL|NULL|NULL|NULL|NULL",
                                        "4|NULL|NULL|NULL|NULL|NULL"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"TevMode\",\"TevAppManual\",\"TevAppAgentId\",\"TevAppMessage\","
                               "\"TevAppImportance\" FROM \"TevList7\" ORDER BY 1")));
    // Contacts 1, 2 and 4: two new appointments and one removed. Contact 3 was called and gives no
    // record.
    ASSERT_EQ(3u, records.size());
    // The order of the records is not relied on; sorted by contact id, the indexes 0, 1 and 2
    // stand for contacts 1, 2 and 4.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a->nContactId < b->nContactId; });
    EXPECT_EQ(1, records[0]->nEventType);
    EXPECT_EQ(7, records[0]->nListId);
    EXPECT_EQ(3, records[0]->nAgentId);
    EXPECT_EQ(U("hello"), records[0]->strAppointmentMessage);
    EXPECT_EQ(2, records[0]->nImportance);
    EXPECT_EQ(COleDateTime(2026, 4, 1, 9, 0, 0), records[0]->odtAppointmentTimeUTC);
    EXPECT_EQ(0, records[1]->nAgentId);  // agent 4 is deleted
    EXPECT_EQ(4, records[2]->nContactId);
    // A removed appointment is reported with a null time and the importance -1, which sets it
    // apart from a new one of importance 0.
    EXPECT_EQ(COleDateTime::null, records[2]->odtAppointmentTimeUTC.GetStatus());
    EXPECT_EQ(-1, records[2]->nImportance);

    // Nothing changed since: nothing reported.
    records.clear();
    // The fields and the appointment columns agree now, so a second run finds no change and
    // returns false. Running the step repeatedly does not report the same appointment twice.
    EXPECT_FALSE(db.ImportAppointmentData({}, records));
    EXPECT_TRUE(records.empty());
    // Only the contacts named.
    Exec(U("UPDATE \"TevList7\" SET \"What\"='again'"));
    // The message changed for all contacts, contact 1 included, but only contact 2 is asked for,
    // so one record comes back.
    EXPECT_TRUE(db.ImportAppointmentData({2}, records));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(2, records[0]->nContactId);
    EXPECT_EQ(U("again"), records[0]->strAppointmentMessage);
}

// With a time field alone, the agent and the message already stored with a contact stay with the
// new appointment, and the importance is kept or set to 0.
TEST_P(LstFileTest, WithoutAgentMessageOrImportanceFieldsTheOldValuesFollowTheAppointment)
{
    AddList(7, false, {Field("When", 8, 0, {7})});
    CTestListDB db(7);
    MakeTables(db);
    const CString strWhen = Ts("2026-04-01 09:00:00");
    // Contacts 1 and 2 get an appointment: an importance of NULL and one of 9 both end as 0.
    // Contacts 3 and 4 have no time and had no appointment, so their old values, even the 9, stay
    // as they are.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"When\",\"TevAppAgentId\",\"TevAppMessage\",\"TevAppImportance\") VALUES "
           "(1,") + strWhen + u",3,'keep',NULL),(2," + strWhen + u",3,'keep',9),(3,NULL,3,'drop',2),(4,NULL,3,'drop',9)");
    ASSERT_TRUE(db.EnsureConnection(u"test"));
    std::vector<std::shared_ptr<CStatAppointment>> records;
    ASSERT_TRUE(db.ImportAppointmentData({}, records)) << db.m_strErrors.ToUtf8();
    // Contacts 3 and 4 had no appointment and get none: not reported.
    EXPECT_EQ(2u, records.size());
    EXPECT_EQ((std::vector<std::string>{"1|3|keep|0", "2|3|keep|0", "3|3|drop|2", "4|3|drop|9"}),
              Rows(*m_pConn, U("SELECT \"TevInterview\",\"TevAppAgentId\",\"TevAppMessage\",\"TevAppImportance\" FROM "
                               "\"TevList7\" ORDER BY 1")));
    // A list without a time field does nothing.
    AddList(8, false, {Field("Name", 10, 10)});
    // MakeTables is not called for list 8: without a field of role 7 the answer is false.
    CTestListDB db8(8);
    EXPECT_FALSE(db8.ImportAppointmentData({}, records));
}

// Parameterized tests run only once they are instantiated, and this covers just the tests of this
// fixture; the derived one below needs a line of its own.
QEL_INSTANTIATE_BACKENDS(LstFileTest);

// The import of a large list file: progress lines while it runs (a step of its own keeps the file small);
// a row that fails half-way (a value its column cannot hold, a full disk) leaves the list with the contacts
// it had and names the row.
class LstLargeImportTest : public LstFileTest {
protected:
    // With a progress line every 200 rows, 2000 rows give 10 lines; the tests count on the first
    // number being a multiple of the second.
    static constexpr int kRows = 2000;
    static constexpr int kProgressRows = 200;
    void SetUp() override
    {
        LstFileTest::SetUp();
        // The base SetUp returns here even after a skip or a failure, so the check has to be
        // repeated.
        if (IsSkipped() || HasFatalFailure()) return;
        if (m_bPg) GTEST_SKIP() << "the full-disk case needs the embedded database";
        AddList(7, false, {Field("Name", 10, 50), Field("Phone", 10, 20, {2})});
        ChangeList(7, [&](CContactList& l) {
            l.SetExternalDataPath(m_strLst);
            l.SetExternalDataType(CContactListDB::kExternalTypeAccess);
        });
        // Created here and not with the fixture, because list 7 has to be registered before its
        // database object is made.
        m_pDb = std::make_unique<CTestListDB>(7);
        MakeTables(*m_pDb);
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\") VALUES (1,'old 1'),(2,'old 2'),(3,'old 3')"));
        // The file's layout from an export of an empty list, then its rows written directly.
        Exec(U("DELETE FROM \"TevList7\" WHERE \"TevInterview\">0"));
        ASSERT_TRUE(m_pDb->ExportDataToLST(m_strLst, true, nullptr));
        // The old contacts return after the export, so they are in the list but not in the file.
        // Their names tell later whether the list was replaced or kept.
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"Name\") VALUES (1,'old 1'),(2,'old 2'),(3,'old 3')"));
        AddLstRows(1, kRows);
        // Comes after the export, so the step is in place for the import that the tests start.
        m_pDb->SetCopyProgressRows(kProgressRows);
    }
    // Appends contacts with the ids from first to last, both included. The ids follow the order of
    // the rows, so row number and contact id are equal in the tests below.
    void AddLstRows(int nFirst, int nLast)
    {
        auto pLst = OpenLst();
        // One transaction for all rows: otherwise SQLite would commit each insert by itself, which
        // takes very long for thousands of rows.
        pLst->BeginTrans();
        // Prepared once and run for each row with newly bound values.
        auto pInsert = pLst->Prepare(U("INSERT INTO \"TevListe\" (\"TevInterview\",\"Name\",\"TevTelephone\",\"TevSurveyId\","
                                       "\"TevPriority\") VALUES (?,?,?,?,?)"));
        for (int i = nFirst; i <= nLast; ++i) {
            pInsert->BindInt(0, i);
            pInsert->BindText(1, (U("Contact ") + N(i)).view());
            pInsert->BindText(2, (U("030") + N(i)).view());
            pInsert->BindInt(3, 5);
            pInsert->BindDouble(4, 1.0);
            pInsert->Execute();
        }
        // Without the commit the rows would be lost when the connection ends with this method.
        pLst->CommitTrans();
    }
    // Reads the names in id order. After a failed import they have to be old 1 to old 3; an import
    // that went through would give names starting with Contact.
    std::vector<std::string> OldContacts() { return Rows(*m_pConn, U("SELECT \"Name\" FROM \"TevList7\" ORDER BY 1")); }

    std::unique_ptr<CTestListDB> m_pDb;
    CMemoryAppLog m_log{2};
};

TEST_P(LstLargeImportTest, ImportShowsProgressAndTakesEveryRow)
{
    ASSERT_TRUE(m_pDb->ImportData(true, {}, {})) << m_pDb->m_strErrors.ToUtf8();
    EXPECT_EQ(kRows, Count(U("TevList7")));
    // 2000 divided by 200 is 10: the last row is a multiple of the step as well and gets its line.
    EXPECT_EQ(static_cast<size_t>(kRows / kProgressRows), m_log.CountContaining(u"rows of TevListe read"));
    EXPECT_EQ(1u, m_log.CountContaining(u"2000 rows of TevListe copied, 0 failed"));
}

TEST_P(LstLargeImportTest, BadRowHalfWayLeavesTheListAsItWasAndIsNamed)
{
    // The text goes into a number column of the file. All the other rows have survey id 5, so row
    // 1000 is the only one to fail.
    OpenLst()->Execute(U("UPDATE \"TevListe\" SET \"TevSurveyId\"='five' WHERE \"TevInterview\"=1000"));
    // Within the whole import one bad row is enough to fail it and undo the rows already copied,
    // unlike the single copy methods without a transaction, which skip such a row.
    EXPECT_FALSE(m_pDb->ImportData(true, {}, {}));
    EXPECT_EQ((std::vector<std::string>{"old 1", "old 2", "old 3"}), OldContacts());
    // Row and contact id are the same number, because the file's ids run from 1 without gaps.
    EXPECT_EQ(1000, m_pDb->GetCopyFailure().nRow);
    EXPECT_EQ(1000, m_pDb->GetCopyFailure().nContactId);
    EXPECT_EQ(1u, m_log.CountContaining(u"row 1000 of TevListe (contact 1000) failed"));
    EXPECT_EQ(1u, m_log.CountContaining(u"the list keeps its contacts"));
    // Lines at rows 200 to 800: the copy ends at the bad row, before that row's own line.
    EXPECT_EQ(4u, m_log.CountContaining(u"rows of TevListe read"));
}

TEST_P(LstLargeImportTest, FullDiskHalfWayLeavesTheListAsItWas)
{
    // Enough rows that the copy outgrows the database's page cache (it fails near row 10,000) and writes
    // before it ends.
    constexpr int kFullDiskRows = 20000;
    // Follows on from the rows of SetUp, so the file holds the ids 1 to 20000 in the end.
    AddLstRows(kRows + 1, kFullDiskRows);
    // The list database may grow by little more than what it holds: the disk is full half-way.
    const auto nSize = std::filesystem::file_size(m_dir / "test.db") + std::filesystem::file_size(m_dir / "test.db-wal");
    struct rlimit old {};
    // Kept so that the limit can be restored after the import.
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises this signal, which by default ends the process. Ignored, the
    // write fails with an error instead, and the database reports that to the import.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    // Only the soft limit is lowered; it can be raised again up to the hard limit. It holds for
    // each single file, not for their sum: the sizes of database and log together plus 256 KiB is
    // as far as either may grow.
    limit.rlim_cur = static_cast<rlim_t>(nSize + 256 * 1024);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    const bool bImported = m_pDb->ImportData(true, {}, {});
    // Restored before any check, so that a failing check cannot leave the limit in force for later
    // tests, and everything written from here on works again. The signal handler follows, once no
    // write can hit the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(bImported);
    const auto& failure = m_pDb->GetCopyFailure();
    // The failure has to fall inside the copy: past the first row and before the last. The exact
    // row depends on the page cache and is not fixed here.
    EXPECT_GT(failure.nRow, 1);
    EXPECT_LT(failure.nRow, kFullDiskRows);
    // The log has to name the same row as the failure record.
    EXPECT_EQ(1u, m_log.CountContaining((U("row ") + N(failure.nRow) + u" of TevListe").GetString()));
    // What was copied before the disk was full is undone, and the deletion of the old contacts
    // with it.
    EXPECT_EQ((std::vector<std::string>{"old 1", "old 2", "old 3"}), OldContacts());
}

// A derived fixture does not inherit the instantiation of its base. On PostgreSQL its tests are
// skipped by SetUp.
QEL_INSTANTIATE_BACKENDS(LstLargeImportTest);

}  // namespace

}  // namespace lstfiletest
