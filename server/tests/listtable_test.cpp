// The list table on both backends: its layout (columns, key, indexes, triggers) read back from the catalog,
// the working priorities the triggers compute against the formula, the do-not-contact hash reset, the
// upgrade of older tables, and a contact row read back into a contact.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "db/ado/accessconnectionpool.h"
#include "db/ado/adoconnection.h"
#include "db/ado/adox.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveytask.h"
#include "server/lists/contactlistdb.h"
#include "server/tests/adocatalogtest.h"
#include "server/tests/servertestutil.h"
#include "server/tests/testlistdb.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace listtabletest {

namespace {

using servertest::U;

// An additional phone number at its place among the additional numbers.
CContactListField Additional(const char* pszName, SHORT nOrder)
{
    // The order is passed with the role, and it decides which derivation number selects the field:
    // in the fragments test, order 0 becomes derivation 1 and order 1 becomes derivation 2, while
    // derivation 0 stays with the main phone field.
    CContactListField f = ListField(pszName, 10, 20);
    f.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, nOrder);
    return f;
}

// A phone field whose name tries to break out of its quotes.
const char* const kHostilePhone = "Ph\"one]; DROP TABLE x;--";

// Common fixture for the tests of a list's table. A test registers a list with AddList, creates or
// upgrades its table with Verify, changes rows with Exec and reads the result through the catalog
// (Layout) or a query (CountRows, Rows). The base class supplies the connections, the catalog, the
// dialect and m_bPg, which tells the PostgreSQL run from the SQLite run.
class ListTableTest : public CAdoCatalogTest {
protected:
    // The lists, database configurations and tasks live in static registries that outlast the
    // fixture. The tests use the same ids again and again (list 7, configuration 30, survey 12),
    // so leftovers would be found by the next test. The registries are emptied before the base
    // class takes its part down.
    void TearDown() override
    {
        CContactList::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CAdoCatalogTest::TearDown();
    }

    // Builds a list named after its id, for example "List 7", and registers it. Registration has
    // to come before the table work, because a CTestListDB is given only the id and looks the list
    // up by it. A refused registration is reported with EXPECT, since the method must still return
    // the list; gtest's ASSERT macros work only in functions returning void.
    std::shared_ptr<CContactList> AddList(LONG nId, bool bDoNotContact, std::vector<CContactListField> fields)
    {
        auto p = std::make_shared<CContactList>(nId);
        p->SetName(U("List ") + CString::FromUtf8(std::to_string(nId)));
        p->SetDoNotContactList(bDoNotContact);
        p->SetFields(std::move(fields), false);
        EXPECT_TRUE(CContactList::Add(p, true));
        return p;
    }
    // The usual sample list: a hostile phone field, an additional phone, e-mail, an external id and more.
    std::shared_ptr<CContactList> AddSampleList(LONG nId)
    {
        // The number in braces is the field's role: 2 is the phone, 5 an additional phone, 3 the
        // e-mail and 1 the external id. Phones and e-mail get a hash column, and the external id a
        // unique index. The type numbers show in the layout read back: 10 with length 50 gives
        // 202(50), 4 gives 3(0), 8 gives 135(0), 16 gives 20(0). "Odd" has type 6, for which no
        // column appears.
        return AddList(nId, false,
                       {ListField("Name", 10, 50), ListField(kHostilePhone, 10, 20, {2}), ListField("Mobile phone", 10, 20, {5}),
                        ListField("Mail", 10, 100, {3}), ListField("Ref", 10, 20, {1}), ListField("Visits", 4, 0),
                        ListField("Notes", 10, 300), ListField("Born", 8, 0), ListField("Big", 16, 0), ListField("Odd", 6, 0)});
    }

    // Runs the full verification for a list table (the third argument, false, means not a list
    // file) and returns its result. Recorded errors are checked here as well, so a caller that
    // asserts only the return value still notices a verification that succeeded but complained.
    bool Verify(CTestListDB& db, bool* pbCallDerived = nullptr)
    {
        m_pCatalog->PutActiveConnection(m_pAdo);
        // Both flags start at false for each run, so a true handed to the caller was raised by
        // this verification and not left over from the one before. The second verification of the
        // layout test depends on that.
        bool bCallDerived = false, bCategories = false;
        const bool b = db.VerifyCreateListTable(m_pCatalog, m_pAdo, false, bCallDerived, bCategories);
        if (pbCallDerived) *pbCallDerived = bCallDerived;
        EXPECT_EQ(CString(), db.m_strErrors) << db.m_strErrors.ToUtf8();
        return b;
    }

    // Quotes by the rules of the backend under test. The hostile phone name contains a double
    // quote and a semicolon, so a statement with that name pasted in by hand would break apart.
    CString QuoteName(const CString& str) const { return Dialect().QuoteIdentifier(str); }
    // Returns the first value of the query as an integer. With COUNT(*) that is a number of rows,
    // but some tests also read a single column through it, such as TevDue of one contact.
    int64_t CountRows(const CString& strSql) { return m_pConn->QueryValue(strSql).AsInt64(); }
    // Writes go through the ADO connection, while the reading helpers use m_pConn. Both see the
    // same tables, so a test can change a row here and check it there at once. The option flag
    // says that no recordset is wanted.
    void Exec(const CString& strSql) { m_pAdo->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords); }

    // The layout as the catalog reads it back, with the types both backends store alike: columns in order
    // with type and nullability, the key's columns, each index with its columns, the triggers.
    std::string Layout(const CString& strTable)
    {
        // The text returned has one line for each column, then the key, the indexes and the
        // triggers, so a whole table can be compared as one string, or searched for one line, with
        // the full layout shown when a comparison fails.
        m_pCatalog->PutActiveConnection(m_pAdo);
        auto pTable = m_pCatalog->GetTable(strTable);
        std::string str;
        // The columns keep their table order, which makes the position of a new column part of the
        // comparison: a hash column, for instance, is expected directly behind its field.
        for (LONG i = 0; i < pTable->GetColumnCount(); ++i) {
            auto pCol = pTable->GetColumn(i);
            ado::DataTypeEnum eType = pCol->GetType();
            LONG nSize = pCol->GetDefinedSize();
            if (eType == ado::adBoolean) eType = ado::adSmallInt;  // a bit is a small integer on PostgreSQL
            // Limited and long binary columns are folded into one type without a size, so
            // TevQuotaCategory reads as 205(0) on both backends. The comma joins both assignments
            // under the one condition; as two statements, the size would be cleared for every
            // column.
            if (eType == ado::adVarBinary) eType = ado::adLongVarBinary, nSize = 0;
            // A line looks like "Name 202(50)", the ADO type number with the defined size in
            // brackets. NOT NULL is added when the nullable attribute is missing, as for
            // TevInterview.
            str += pCol->GetName().ToUtf8() + " " + std::to_string(eType) + "(" + std::to_string(nSize) + ")" +
                   ((pCol->GetAttributes() & adox::adColNullable) ? "" : " NOT NULL") + "\n";
        }
        str += "key:";
        // The key's columns come from the dialect's own query and not from the catalog's indexes.
        // The loop further down therefore leaves out the index that serves the key.
        for (const auto& row : Rows(Dialect().PrimaryKeyQuery(), strTable)) str += " " + row;
        str += "\n";
        // The map sorts the indexes by name, so the text does not depend on the order in which a
        // backend lists them.
        std::map<std::string, std::string> indexes;
        for (LONG i = 0; i < pTable->GetIndexCount(); ++i) {
            auto pIndex = pTable->GetIndex(i);
            if (pIndex->GetPrimaryKey()) continue;
            std::string& strIndex = indexes[pIndex->GetName().ToUtf8()];
            strIndex = pIndex->GetUnique() ? "unique" : "plain";
            // The order of the columns inside an index is kept, because it decides which
            // selections the index can serve: one on category, priority and id is not the same as
            // one on priority, category and id.
            for (LONG j = 0; j < pIndex->GetColumnCount(); ++j) strIndex += " " + pIndex->GetColumn(j)->GetName().ToUtf8();
        }
        for (const auto& [name, cols] : indexes) str += "index " + name + ": " + cols + "\n";
        // Triggers are read straight from each backend's system tables. On PostgreSQL the internal
        // triggers that the server makes for constraints are left out, and only the current schema
        // is searched, so a table of the same name in another schema adds nothing. Both queries
        // sort by name, which gives one expected order.
        const CString strTriggers = m_bPg ? CString(u"SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                                    u"WHERE NOT t.tgisinternal AND c.relname = CAST(? AS text) "
                                                    u"AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
                                                    u"current_schema()) ORDER BY 1")
                                          : CString(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                                                    u"tbl_name = ? ORDER BY 1");
        for (const auto& row : Rows(strTriggers, strTable)) str += "trigger " + row + "\n";
        return str;
    }
    // Runs a query with one text parameter and collects its first column as UTF-8. Both the key
    // query and the trigger query take the table name this way, so the name needs no quoting here.
    std::vector<std::string> Rows(const CString& strSql, const CString& strParam)
    {
        auto pStmt = m_pConn->Prepare(strSql);
        pStmt->BindText(0, strParam.view());
        pStmt->Execute();
        std::vector<std::string> rows;
        while (pStmt->Fetch()) rows.push_back(CString(pStmt->GetValue(0).AsText()).ToUtf8());
        return rows;
    }

    CMemoryAppLog m_log;
};

// The fixed columns of a sample list's table, as the catalog reads them back, in table order.
const char* const kFixedLayout =
    "TevInterview 3(0) NOT NULL\nTevSurveyId 3(0)\nTevSurveyPosition 3(0)\nTevSurveyInterviewId 3(0)\n"
    "TevSurveyInterviewState 3(0)\nTevTaskInterviewGuid 72(0)\nTevAppManual 2(0)\nTevAppTimeUTC 135(0)\n"
    "TevAppImportance 3(0)\nTevAppMessage 202(1024)\nTevAppAgentId 3(0)\nTevAppForAgentOnly 2(0)\n"
    "TevCallAcknowledgementMessage 202(1024)\nTevPriority 5(0)\nTevCallNow 2(0)\nTevQuotaCategory 205(0)\n"
    "TevSkillCategory 205(0)\nTevQuotaReached 2(0)\nTevOrderPriority 5(0)\nTevDoNotCallListId 3(0)\n"
    "TevDoNotMailListId 3(0)\nTevInterviewFiltered 2(0)\nTevTimeZoneId 3(0)\nTevMode 2(0)\nTevInCall 2(0)\n"
    "TevDerivation 3(0)\nTevLastRecoverUTC 135(0)\nTevIsOverCallback 2(0)\nTevCallCount 3(0)\n"
    "TevTimeAvailableUTC 135(0)\nTevShiftAvailable 3(0)\nTevLastTelephonyResponseUTC 135(0)\n"
    "TevLastTelephonyResponseUTCOffsetAgent 3(0)\nTevLastTelephonyResponseUTCOffsetRespondent 3(0)\n"
    "TevLastTelephonyShift 3(0)\nTevLastTelephonyShiftPercentage 3(0)\nTevLastTelephonyResult 3(0)\n"
    "TevLastTelephonySubResult 3(0)\nTevTelephonyWorkingPriority 5(0)\nTevCallbackMinutesSuspended 3(0)\n"
    "TevLastWebResponseUTC 135(0)\nTevLastWebResponseUTCOffsetRespondent 3(0)\nTevLastWebResult 3(0)\n"
    "TevWebWorkingPriority 5(0)\nTevDue 2(0)\n";

// Creates the table of a fresh sample list and compares its whole layout with one text that holds
// for both backends. It then verifies again to show that a current table is left as it is, and
// adds a second list to show that two tables can live side by side.
TEST_P(ListTableTest, NewSampleListTableHasTheSameLayoutOnBothBackends)
{
    AddSampleList(7);
    CTestListDB db(7);
    bool bCallDerived = false;
    ASSERT_TRUE(Verify(db, &bCallDerived));
    EXPECT_TRUE(bCallDerived);  // every fixed column was added
    // The fixed columns come first, then each field with its hash column behind it when it is a
    // phone or an e-mail. Index names carry the table's name and have blanks replaced by
    // underscores: "TevHashDNC_Mobile phone" is indexed as TevList7_IX_TevHashDNC_Mobile_phone.
    // Quotes, brackets and semicolons of a field name stay in both names, so the hostile field
    // also tests the quoting of index names.
    const std::string strExpected =
        std::string(kFixedLayout) +
        "Name 202(50)\nPh\"one]; DROP TABLE x;-- 202(20)\nTevHashDNC_Ph\"one]; DROP TABLE x;-- 20(0)\n"
        "Mobile phone 202(20)\nTevHashDNC_Mobile phone 20(0)\nMail 202(100)\nTevHashDNC_Mail 20(0)\n"
        "Ref 202(20)\nVisits 3(0)\nNotes 202(300)\nBorn 135(0)\nBig 20(0)\n"
        "key: TevInterview\n"
        "index TevList7_IX_DueAppointmentsByPriority: plain TevTelephonyWorkingPriority TevInterview\n"
        "index TevList7_IX_DueByCategory: plain TevQuotaCategory TevTelephonyWorkingPriority TevInterview\n"
        "index TevList7_IX_DueUnusedByCategory: plain TevQuotaCategory TevTelephonyWorkingPriority TevInterview\n"
        "index TevList7_IX_GetNextBestContact: plain TevTelephonyWorkingPriority TevInterview TevAppTimeUTC "
        "TevAppImportance TevAppAgentId TevAppForAgentOnly TevCallNow TevQuotaCategory TevSkillCategory "
        "TevQuotaReached TevMode TevIsOverCallback TevTimeAvailableUTC TevLastTelephonyResult TevLastWebResult "
        "TevInCall\n"
        "index TevList7_IX_NotDueByTime: plain TevTimeAvailableUTC\n"
        "index TevList7_IX_TevExternalUniqueId: unique Ref\n"
        "index TevList7_IX_TevHashDNC_Mail: plain TevHashDNC_Mail\n"
        "index TevList7_IX_TevHashDNC_Mobile_phone: plain TevHashDNC_Mobile phone\n"
        "index TevList7_IX_TevHashDNC_Ph\"one];_DROP_TABLE_x;--: plain TevHashDNC_Ph\"one]; DROP TABLE x;--\n"
        "index TevList7_IX_TevQuotaCategory: plain TevQuotaCategory\n"
        "index TevList7_IX_TevSkillCategory: plain TevSkillCategory\n"
        "index TevList7_IX_TevTelephonyWorkingPriority: plain TevTelephonyWorkingPriority\n"
        "index TevList7_IX_TevTimeAvailable: plain TevQuotaCategory TevTimeAvailableUTC TevLastTelephonyResult "
        "TevInCall TevMode TevTelephonyWorkingPriority\n"
        "trigger TevList7_Due\ntrigger TevList7_ResetHashDNC\ntrigger TevList7_WorkingPriority\n"
        "trigger TevList7_WorkingPriorityTelephony\ntrigger TevList7_WorkingPriorityWeb\n";
    EXPECT_EQ(strExpected, Layout(U("TevList7")));
    // PostgreSQL gives a primary key constraint a name of its own, and this one is expected to
    // carry the table's name. The SQLite run has no such check.
    if (m_bPg) {
        EXPECT_EQ(std::vector<std::string>{"PrimaryKey_TevList7"},
                  Rows(Dialect().PrimaryKeyConstraintQuery(), U("TevList7")));
    }

    // A second verification changes nothing and reports nothing; the call-derived flag stays down.
    ASSERT_TRUE(Verify(db, &bCallDerived));
    // Verify hands out the flag of this run alone, so false means that no call-derived column had
    // to be added this time, although the first run had set the variable to true.
    EXPECT_FALSE(bCallDerived);
    EXPECT_EQ(strExpected, Layout(U("TevList7")));

    // A second list in the same database gets indexes of its own.
    AddSampleList(8);
    // Index names are unique within a SQLite database and within a PostgreSQL schema, not just
    // within a table. Without the table name in front, TevQuotaCategory could be indexed for only
    // one of the two lists.
    CTestListDB db8(8);
    ASSERT_TRUE(Verify(db8));
    EXPECT_NE(std::string::npos, Layout(U("TevList8")).find("index TevList8_IX_TevQuotaCategory"));
}

// Checks the other form of the table, which is kept in a list file. Fields with a role are stored
// under fixed names there, so a reader of the file finds the phone without knowing what the list
// calls it.
TEST_P(ListTableTest, ListFileTableKeepsRoleFieldsUnderFixedNamesWithoutHashesOrTriggers)
{
    if (m_bPg) GTEST_SKIP() << "list files are SQLite files";
    AddList(7, false, {ListField("Phone", 10, 20, {2}), ListField("Mail", 10, 100, {3}), ListField("Ref", 4, 0, {1}),
                       ListField("Notes", 10, 300), ListField("Big", 16, 0)});
    CTestListDB db(7);
    bool bCallDerived = true, bCategories = false;
    // The third argument, true, asks for the list-file form, and the table is then called TevListe
    // whatever the list's id. The test calls the verification directly because the fixture's
    // Verify passes false.
    ASSERT_TRUE(db.VerifyCreateListTable(m_pCatalog, m_pAdo, true, bCallDerived, bCategories));
    EXPECT_EQ(CString(), db.m_strErrors);
    EXPECT_FALSE(bCategories);
    const std::string strLayout = Layout(U("TevListe"));
    // The phone declared with 20 characters becomes TevTelephone with 255, and the external id
    // keeps its field's integer type. Notes with 300 characters and TevAppMessage are long text
    // (203) here, where a list table has 202(300) and 202(1024).
    for (const char* psz : {"TevTelephone 202(255)\n", "TevEmail 202(255)\n", "TevExternalUniqueId 3(0)\n",
                            "Notes 203(0)\n", "TevAppMessage 203(0)\n", "key: TevInterview\n"})
        EXPECT_NE(std::string::npos, strLayout.find(psz)) << psz << "\n" << strLayout;
    // The search is case-sensitive, and the blank ends a column name, so "Phone " does not match
    // the line of TevTelephone and "Mail " does not match TevEmail. "index " and "trigger " are
    // the openings of Layout's own lines, so not finding them means that the table has none.
    for (const char* psz : {"Phone ", "Mail ", "Ref ", "TevHashDNC", "index ", "trigger "})
        EXPECT_EQ(std::string::npos, strLayout.find(psz)) << psz << "\n" << strLayout;
}

// A do-not-contact list is never called from, so its table has a name of its own and none of the
// priority, appointment or due columns. What remains is the id, the fields and the hashes, with
// the one trigger that keeps the hashes true to their values.
TEST_P(ListTableTest, DoNotContactListHasOnlyItsFieldsHashesAndResetTrigger)
{
    AddList(9, true, {ListField("Phone", 10, 20, {2}), ListField("Mail", 10, 100, {3}), ListField("Note", 12, 0)});
    CTestListDB db(9);
    ASSERT_TRUE(Verify(db));
    EXPECT_EQ("TevInterview 3(0) NOT NULL\nPhone 202(20)\nTevHashDNC_Phone 20(0)\nMail 202(100)\n"
              "TevHashDNC_Mail 20(0)\nNote 203(0)\nkey: TevInterview\n"
              "index TevDoNotContactList9_IX_TevHashDNC_Mail: plain TevHashDNC_Mail\n"
              "index TevDoNotContactList9_IX_TevHashDNC_Phone: plain TevHashDNC_Phone\n"
              "trigger TevDoNotContactList9_ResetHashDNC\n",
              Layout(U("TevDoNotContactList9")));
}

// The Part's formula, computed here from the row's values.
struct SRow {
    // An empty optional stands for NULL in the column, which the formula treats differently from
    // 0: no priority counts as 1, while a stored 0 takes the contact out. The two texts use a null
    // pointer for the same purpose.
    std::optional<double> dPriority, dOrder;
    std::optional<int> nImportance, nCallNow, nDoNotCall, nDoNotMail, nOverCallback, nQuotaReached, nResult, nMode,
        nFiltered;
    const char* pszPhone;
    const char* pszMail;
};

// No value, or one of blanks only (trailing blanks do not count).
bool Blank(const char* psz) { return !psz || std::string(psz).find_first_not_of(' ') == std::string::npos; }

// Computes in C++ what the trigger must compute in SQL. The sum is built first, and then each
// condition that forbids a call sets it to 0. The order of those conditions does not matter,
// because none of them raises the value again.
double Telephony(const SRow& r, int nImportanceMin, bool bFilter)
{
    const int nCallNow = r.nCallNow.value_or(0);
    // Importance counts from 0, so it is raised by one: an appointment of importance 0 adds 10000,
    // and a contact without an appointment adds nothing. Priority 1, order 0.5 and importance 2
    // give 0.5 + 1 + 30000 = 30001.5. Call-now adds 100000 on top.
    double d = r.dOrder.value_or(0) + r.dPriority.value_or(1) + 10000.0 * (r.nImportance ? *r.nImportance + 1 : 0) +
               100000.0 * nCallNow;
    // Call-now overrides a priority of 0: with an order priority of 0.25 the result is 100000.25,
    // and without call-now it is 0.
    if (r.dPriority && *r.dPriority == 0 && nCallNow == 0) d = 0;
    if (r.nDoNotCall.value_or(0) != 0) d = 0;
    if (r.nOverCallback.value_or(0) == 1) d = 0;
    // A negative minimum means that no appointment may ignore its quota. A missing importance
    // counts as -1 and so cannot reach a minimum of 0 or more.
    const bool bIgnoreQuota = nImportanceMin >= 0 && r.nImportance.value_or(-1) >= nImportanceMin;
    // A reached quota stops the contact unless it is marked call-now or has an important enough
    // appointment. Priority 2 with importance 3 gives 40002 under a minimum of 3 and 0 under a
    // minimum of 4; with call-now it is 140002 under either.
    if (r.nQuotaReached.value_or(0) == 1 && nCallNow != 1 && !bIgnoreQuota) d = 0;
    // Only a stored result of 0 ends telephony. NULL means that no result is stored yet, and such
    // a contact stays callable.
    if (r.nResult && *r.nResult == 0) d = 0;
    if (Blank(r.pszPhone)) d = 0;
    if (r.nMode && *r.nMode != 0 && *r.nMode != 1) d = 0;
    if (bFilter && r.nFiltered.value_or(0) == 1) d = 0;
    return d;
}

// The web priority has no part for appointments or call-now, so it stays small: order plus
// priority. Mode and telephony result do not count, and call-now rescues neither a priority of 0
// nor a reached quota. For priority 0, order 0.25 and call-now, telephony gives 100000.25 and web
// gives 0.
double Web(const SRow& r, int nImportanceMin, bool bFilter)
{
    double d = r.dOrder.value_or(0) + r.dPriority.value_or(1);
    if (r.dPriority && *r.dPriority == 0) d = 0;
    if (r.nDoNotMail.value_or(0) != 0) d = 0;
    const bool bIgnoreQuota = nImportanceMin >= 0 && r.nImportance.value_or(-1) >= nImportanceMin;
    if (r.nQuotaReached.value_or(0) == 1 && !bIgnoreQuota) d = 0;
    if (Blank(r.pszMail)) d = 0;
    if (bFilter && r.nFiltered.value_or(0) == 1) d = 0;
    return d;
}

// Adds what the priority tests share: a small list with chosen settings, rows inserted from an
// SRow, and the comparison of the stored priorities with the two functions above. It is a suite of
// its own, with the helpers of ListTableTest.
class PriorityTest : public ListTableTest {
protected:
    // A list with one phone and one e-mail field, the importance minimum and (optionally) a survey whose
    // interview filter takes filtered contacts out.
    void MakeList(int nImportanceMin, bool bFilter)
    {
        // The list is kept in the member too, so that a test can replace its settings after the
        // table exists.
        auto pList = m_pList = AddList(7, false, {ListField(kHostilePhone, 10, 20, {2}), ListField("Mail", 10, 100, {3})});
        auto pSettings = std::make_shared<CAppointmentSettings>();
        pSettings->SetIgnoreQuotaImportanceMin(static_cast<SHORT>(nImportanceMin));
        pList->SetAppointmentSettings(pSettings);
        if (bFilter) {
            // The filter belongs to a survey and not to the list. The survey is registered first
            // and then named as the list's target by its id, 12. All this must be in place before
            // the table is verified, because the filter condition becomes part of the trigger's
            // text.
            auto pTask = std::make_shared<CSurveyTask>();
            pTask->SetId(12);
            pTask->SetName(U("Survey"));
            pTask->SetInterviewFilterBefore(COleDateTime(2026, 1, 1, 0, 0, 0));
            pTask->SetInterviewFilterCallbackBehavior(0);
            ASSERT_TRUE(CSurveyTask::Add(pTask, true));
            pList->SetTargetType(CContactListBase::TARGET_TASK);
            pList->SetTargetId(12);
        }
    }

    std::shared_ptr<CContactList> m_pList;

    void Insert(int nId, const SRow& r)
    {
        // Writes only the columns the formula reads, and leaves the two working priorities out,
        // since the trigger has to fill them. The hostile phone name goes through the dialect's
        // quoting, and all values are bound as parameters.
        auto pStmt = m_pConn->Prepare(
            CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevPriority\", \"TevOrderPriority\", \"TevAppImportance\", "
                    u"\"TevCallNow\", \"TevDoNotCallListId\", \"TevDoNotMailListId\", \"TevIsOverCallback\", "
                    u"\"TevQuotaReached\", \"TevLastTelephonyResult\", \"TevMode\", \"TevInterviewFiltered\", ") +
            QuoteName(U(kHostilePhone)) + u", \"Mail\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        int i = 0;
        pStmt->BindInt(i++, nId);
        // The three helpers advance the shared index i, and only the chosen branch of the
        // conditional runs, so each call uses up exactly one parameter. The order of the calls
        // below must follow the column list above.
        auto bindD = [&](const std::optional<double>& d) { d ? pStmt->BindDouble(i++, *d) : pStmt->BindNull(i++); };
        auto bindI = [&](const std::optional<int>& n) { n ? pStmt->BindInt(i++, *n) : pStmt->BindNull(i++); };
        auto bindS = [&](const char* psz) { psz ? pStmt->BindText(i++, U(psz).view()) : pStmt->BindNull(i++); };
        bindD(r.dPriority);
        bindD(r.dOrder);
        // These nine integers stand in the order of the columns from TevAppImportance to
        // TevInterviewFiltered. They all have the same type, so the compiler would not notice two
        // that are swapped.
        for (const auto& n : {r.nImportance, r.nCallNow, r.nDoNotCall, r.nDoNotMail, r.nOverCallback, r.nQuotaReached,
                              r.nResult, r.nMode, r.nFiltered})
            bindI(n);
        bindS(r.pszPhone);
        bindS(r.pszMail);
        pStmt->Execute();
    }
    // Returns the telephony priority first and the web priority second. The checks compare the
    // pair as a whole, so a change in the wrong one of the two shows up as well.
    std::pair<double, double> Priorities(int nId)
    {
        auto pStmt = m_pConn->Prepare(CString(u"SELECT \"TevTelephonyWorkingPriority\", \"TevWebWorkingPriority\" "
                                              u"FROM \"TevList7\" WHERE \"TevInterview\" = ?"));
        pStmt->BindInt(0, nId);
        pStmt->Execute();
        EXPECT_TRUE(pStmt->Fetch());
        return {pStmt->GetValue(0).AsDouble(), pStmt->GetValue(1).AsDouble()};
    }

    static std::vector<SRow> Cases()
    {
        const std::optional<int> no;
        // A row's id is its place in this list plus one. The insert test relies on that when it
        // reads contact 4 for 100000.25 and contact 6 for 30001.5, so new cases belong at the end,
        // or those ids must change too. The blank phone in the third row has to count as no phone
        // at all.
        return {
            // Field values only: 1 and 1; without a phone value the telephony priority is 0.
            {{}, {}, no, no, no, no, no, no, no, no, no, "0301 555", "a@b.c"},
            {{}, {}, no, no, no, no, no, no, no, no, no, nullptr, "a@b.c"},
            {{}, {}, no, no, no, no, no, no, no, no, no, "   ", nullptr},
            // Priority 0 with call-now and an order priority: 100000.25 and 0.
            {0.0, 0.25, no, 1, no, no, no, no, no, no, no, "1", "m"},
            {0.0, 0.25, no, 0, no, no, no, no, no, no, no, "1", "m"},
            // An appointment of importance 2: 30001.5.
            {1.0, 0.5, 2, no, no, no, no, no, no, no, no, "1", "m"},
            {1.0, 0.5, 0, no, no, no, no, no, no, no, no, "1", "m"},
            // Quota reached with importance 3, with and without call-now.
            {2.0, no, 3, no, no, no, no, 1, no, no, no, "1", "m"},
            {2.0, no, 3, 1, no, no, no, 1, no, no, no, "1", "m"},
            {2.0, no, 1, no, no, no, no, 1, no, no, no, "1", "m"},
            // Result 0 and mode 2 end telephony only; modes 0 and 1 keep it.
            {3.0, no, no, no, no, no, no, no, 0, no, no, "1", "m"},
            {3.0, no, no, no, no, no, no, no, 5, 2, no, "1", "m"},
            {3.0, no, no, no, no, no, no, no, no, 0, no, "1", "m"},
            {3.0, no, no, no, no, no, no, no, no, 1, no, "1", "m"},
            // Do-not-call, do-not-mail, over call-back, a filtered interview.
            {4.0, no, no, no, 3, no, no, no, no, no, no, "1", "m"},
            {4.0, no, no, no, no, 3, no, no, no, no, no, "1", "m"},
            {4.0, no, no, no, no, no, 1, no, no, no, no, "1", "m"},
            {4.0, no, no, no, no, no, 0, no, no, no, 1, "1", "m"},
        };
    }

    // Compares both stored priorities of each case with the formula. The settings must be those
    // the trigger was created with, because several cases change with them: the last one keeps its
    // priority of 4 without the filter and gets 0 with it.
    void CheckAll(int nImportanceMin, bool bFilter)
    {
        const auto cases = Cases();
        for (size_t i = 0; i < cases.size(); ++i) {
            const auto [dTel, dWeb] = Priorities(static_cast<int>(i) + 1);
            EXPECT_DOUBLE_EQ(Telephony(cases[i], nImportanceMin, bFilter), dTel) << "case " << i << " min " << nImportanceMin;
            EXPECT_DOUBLE_EQ(Web(cases[i], nImportanceMin, bFilter), dWeb) << "case " << i << " min " << nImportanceMin;
        }
    }
};

TEST_P(PriorityTest, TriggersComputeTheFormulaOnInsert)
{
    // The three rounds cover no minimum, a minimum that importance 3 just reaches, and one above
    // it together with the interview filter. The reached-quota row of importance 3 therefore gives
    // 0, 40002 and 0 for telephony.
    for (const auto& [nMin, bFilter] : std::vector<std::pair<int, bool>>{{-1, false}, {3, false}, {4, true}}) {
        SCOPED_TRACE(nMin);
        MakeList(nMin, bFilter);
        CTestListDB db(7);
        ASSERT_TRUE(Verify(db));
        const auto cases = Cases();
        for (size_t i = 0; i < cases.size(); ++i) Insert(static_cast<int>(i) + 1, cases[i]);
        CheckAll(nMin, bFilter);
        // The Part's own examples.
        EXPECT_DOUBLE_EQ(100000.25, Priorities(4).first);
        EXPECT_DOUBLE_EQ(30001.5, Priorities(6).first);
        // Each round needs a new table and a new list, because the next one uses list 7, survey 12
        // and the same contact ids again.
        Exec(Dialect().DropTableIfExists(U("TevList7")));
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
}

// Follows one contact through a chain of updates, so each expected pair builds on the statement
// before it. The order of the steps must be kept.
TEST_P(PriorityTest, UpdatesRecomputeOnlyThePriorityTheyTouch)
{
    MakeList(-1, false);
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    // With every value missing, the priority counts as 1. The web side has an address and gets 1,
    // while telephony has no number and gets 0.
    Insert(1, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, nullptr, "m"});
    EXPECT_EQ(std::make_pair(0.0, 1.0), Priorities(1));
    // A phone value makes the contact callable.
    Exec(CString(u"UPDATE \"TevList7\" SET ") + QuoteName(U(kHostilePhone)) + u" = '555'");
    EXPECT_EQ(std::make_pair(1.0, 1.0), Priorities(1));
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevPriority\" = 7"));
    // The contact's priority belongs to both formulas, so both results follow it. The next update
    // sets a telephony result of 0 and takes out telephony alone.
    EXPECT_EQ(std::make_pair(7.0, 7.0), Priorities(1));
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevLastTelephonyResult\" = 0"));
    EXPECT_EQ(std::make_pair(0.0, 7.0), Priorities(1));

    // Naming a priority from outside recomputes it whatever value is set.
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevLastTelephonyResult\" = NULL, \"TevWebWorkingPriority\" = 99"));
    EXPECT_EQ(std::make_pair(7.0, 7.0), Priorities(1));

    // A changed setting re-creates the trigger and recomputes every row; an unchanged one does not.
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevQuotaReached\" = 1, \"TevAppImportance\" = 3"));
    // The quota is reached and no minimum is set yet, so the appointment of importance 3 does not
    // help and both priorities drop to 0.
    EXPECT_EQ(std::make_pair(0.0, 0.0), Priorities(1));
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetIgnoreQuotaImportanceMin(3);
    m_pList->SetAppointmentSettings(pSettings);
    // Only the trigger is verified here, and no row is written afterwards, so the new values must
    // come from the verification itself. With the minimum now at 3, telephony is 7 + 10000 * 4 =
    // 40007, and web gets back its 7.
    ASSERT_TRUE(db.VerifyCreatePriorityTrigger(U("TevList7"), m_pAdo));
    EXPECT_EQ(std::make_pair(40007.0, 7.0), Priorities(1));
}

// A stored hash belongs to the value it was made from. When the value changes the hash must go, or
// the contact would still be matched by its old number or address.
TEST_P(PriorityTest, ChangedValuesClearTheirHash)
{
    MakeList(-1, false);
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    const CString strHash = QuoteName(U("TevHashDNC_") + U(kHostilePhone));
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", ") + QuoteName(U(kHostilePhone)) + u", " + strHash +
         u", \"Mail\", \"TevHashDNC_Mail\") VALUES (1, '555', 11, 'a@b', 22)");
    // Packs both hashes into one number: the phone hash times 1000 plus the mail hash, with -1 for
    // NULL. The start is 11 * 1000 + 22 = 11022. With the phone hash gone it is -1000 + 22 = -978,
    // and with both gone it is -1001.
    auto hashes = [&] {
        return m_pConn->QueryValue(CString(u"SELECT COALESCE(") + strHash + u", -1) * 1000 + COALESCE(\"TevHashDNC_Mail\", -1) "
                                   u"FROM \"TevList7\"").AsInt64();
    };
    EXPECT_EQ(11022, hashes());  // an insert keeps the hashes it brings
    // The phone column is named in the update but gets the value it already has. The trigger must
    // compare values and not just react to the column being written.
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevPriority\" = 2, ") + QuoteName(U(kHostilePhone)) + u" = '555'");
    EXPECT_EQ(11022, hashes());  // the same value, or another column: kept
    Exec(CString(u"UPDATE \"TevList7\" SET ") + QuoteName(U(kHostilePhone)) + u" = '556'");
    EXPECT_EQ(-978, hashes());  // phone hash cleared, mail hash kept
    Exec(CString(u"UPDATE \"TevList7\" SET \"Mail\" = NULL"));
    EXPECT_EQ(-1001, hashes());
}

TEST_P(ListTableTest, OlderTablesAreBroughtToTheCurrentLayout)
{
    // An old table with legacy names, a local appointment time, an obsolete column and the old role columns.
    Exec(CString(u"CREATE TABLE \"TevList5\" (\"TevInterview\" INT NOT NULL PRIMARY KEY, \"TevDateRappel\" ") +
         Dialect().ColumnType(DbColumnType::DateTime) + u", \"TevTime\" " + Dialect().ColumnType(DbColumnType::DateTime) +
         u", \"TevLastState\" INT, \"TevPeneo\" INT, \"TevCallbackSuspendTime\" FLOAT, \"TevTelephone\" VARCHAR(255), "
         u"\"TevPriority\" FLOAT)");
    {
        auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO \"TevList5\" (\"TevInterview\", \"TevDateRappel\", "
                                                u"\"TevLastState\", \"TevCallbackSuspendTime\", \"TevTelephone\") "
                                                u"VALUES (1, ?, 4, 30, '0301')"));
        // The time is bound as a value and not written as text, so each backend stores it in its
        // own form. Verification reads it as a local time.
        pInsert->BindDateTime(0, CDbDateTime::FromParts(2026, 1, 15, 10, 0, 0));
        pInsert->Execute();
    }
    // The field Phone takes over the old role column, so its value '0301' must be found under the
    // new name later. Order type 1 is set before the verification, which fills the newly added
    // order priority by it.
    AddList(5, false, {ListField("Phone", 10, 255, {2})})->SetListOrderType(1);
    CTestListDB db(5);
    bool bCallDerived = false;
    ASSERT_TRUE(Verify(db, &bCallDerived));
    EXPECT_TRUE(bCallDerived);
    const std::string strLayout = Layout(U("TevList5"));
    for (const char* pszGone : {"TevDateRappel ", "TevPeneo", "TevLastState", "TevCallbackSuspendTime", "TevTelephone "})
        EXPECT_EQ(std::string::npos, strLayout.find(pszGone)) << pszGone;
    // The blanks after TevAppTime and TevTime are needed: without its blank, the first would also
    // be found in TevAppTimeUTC. The renamed local time must still be there next to the new UTC
    // column.
    for (const char* pszThere : {"TevAppTime ", "TevTime ", "TevAppTimeUTC", "Phone 202(255)", "TevHashDNC_Phone"})
        EXPECT_NE(std::string::npos, strLayout.find(pszThere)) << pszThere;
    auto pStmt = m_pConn->Prepare(CString(u"SELECT \"TevLastTelephonyResult\", \"TevCallbackMinutesSuspended\", \"Phone\", "
                                          u"\"TevAppTimeUTC\", \"TevTelephonyWorkingPriority\", \"TevOrderPriority\" FROM \"TevList5\""));
    pStmt->Execute();
    ASSERT_TRUE(pStmt->Fetch());
    // The values moved along with the names: the 4 comes from TevLastState, and the 30 was a
    // floating-point number in TevCallbackSuspendTime and now reads as whole minutes.
    EXPECT_EQ(4, pStmt->GetValue(0).AsInt64());
    EXPECT_EQ(30, pStmt->GetValue(1).AsInt64());
    EXPECT_EQ("0301", CString(pStmt->GetValue(2).AsText()).ToUtf8());
    // Only the presence of a value is checked, because the UTC time that belongs to 10:00 local
    // time depends on the time zone in effect.
    EXPECT_FALSE(pStmt->GetValue(3).IsNull());  // converted from the local appointment time
    // The rows that were there before the trigger keep their priority until they are written, also when
    // the trigger is verified again with the same settings.
    EXPECT_TRUE(pStmt->GetValue(4).IsNull());
    // The new order-priority column was filled by the list's order (one contact: 1).
    EXPECT_DOUBLE_EQ(1.0, pStmt->GetValue(5).AsDouble());
    // The statement that read the row is released first, so that no open read of the table is left
    // while its trigger is verified.
    pStmt.reset();
    ASSERT_TRUE(db.VerifyCreatePriorityTrigger(U("TevList5"), m_pAdo));

    // An update recomputes only the priority whose columns it names: other columns recompute nothing, a
    // telephony column only the telephony priority.
    auto priorities = [&] {
        // NULL is shown as -1, a value these updates do not produce, so a priority that was never
        // computed can be told from one computed as 0.
        auto p = m_pConn->Prepare(CString(u"SELECT COALESCE(\"TevTelephonyWorkingPriority\", -1), "
                                          u"COALESCE(\"TevWebWorkingPriority\", -1) FROM \"TevList5\""));
        p->Execute();
        EXPECT_TRUE(p->Fetch());
        return std::make_pair(p->GetValue(0).AsDouble(), p->GetValue(1).AsDouble());
    };
    // Neither column is part of a priority formula. The time available belongs to the due flag, so
    // writing it must leave both priorities NULL.
    Exec(CString(u"UPDATE \"TevList5\" SET \"TevInCall\" = 1, \"TevTimeAvailableUTC\" = NULL"));
    EXPECT_EQ(std::make_pair(-1.0, -1.0), priorities());
    Exec(CString(u"UPDATE \"TevList5\" SET \"TevLastTelephonyResult\" = 4"));
    // The priority is NULL and counts as 1, and the order priority is 1, which gives 2. Result 4
    // does not end telephony. The web priority was not touched and is still NULL.
    EXPECT_EQ(std::make_pair(2.0, -1.0), priorities());
    Exec(CString(u"UPDATE \"TevList5\" SET \"TevMode\" = 0"));
    EXPECT_EQ(std::make_pair(2.0, 0.0), priorities());  // no e-mail field: never mailable
}

// The table is built by hand without a due flag. Verification must add the column and fill it for
// the rows that are already there, since no trigger ran when they were inserted.
TEST_P(ListTableTest, OlderTablesGetTheDueFlagFromTheirTimesAndTheSelectionIndexes)
{
    Exec(CString(u"CREATE TABLE \"TevList5\" (\"TevInterview\" INT NOT NULL PRIMARY KEY, \"TevPriority\" FLOAT, "
                 u"\"TevTimeAvailableUTC\" ") +
         Dialect().ColumnType(DbColumnType::DateTime) + u", \"Phone\" VARCHAR(255))");
    // Far from any clock the database may read: 2000 has come, 2100 has not.
    Exec(CString(u"INSERT INTO \"TevList5\" (\"TevInterview\", \"TevTimeAvailableUTC\", \"Phone\") VALUES "
                 u"(1, NULL, '1'), (2, '2000-01-01 00:00:00.000', '2'), (3, '2100-01-01 00:00:00.000', '3')"));
    AddList(5, false, {ListField("Phone", 10, 255, {2})});
    CTestListDB db(5);
    ASSERT_TRUE(Verify(db));
    auto flags = [&] {
        // The flags are joined in the order of the contact ids, so each digit belongs to one
        // contact. A flag left NULL would show up as -1.
        auto p = m_pConn->Prepare(CString(u"SELECT COALESCE(\"TevDue\", -1) FROM \"TevList5\" ORDER BY \"TevInterview\""));
        p->Execute();
        std::string str;
        while (p->Fetch()) str += std::to_string(p->GetValue(0).AsInt64());
        return str;
    };
    // A contact without a time is due at once, and so is one whose time has passed. Only the
    // contact of the year 2100 waits, which gives 1, 1 and 0.
    EXPECT_EQ("110", flags());
    const std::string strLayout = Layout(U("TevList5"));
    for (const char* psz : {"index TevList5_IX_DueByCategory: plain TevQuotaCategory TevTelephonyWorkingPriority TevInterview\n",
                            "index TevList5_IX_NotDueByTime: plain TevTimeAvailableUTC\n", "trigger TevList5_Due\n"})
        EXPECT_NE(std::string::npos, strLayout.find(psz)) << psz << "\n" << strLayout;
    // Later verifications leave the flags to the triggers and the sweep.
    Exec(CString(u"UPDATE \"TevList5\" SET \"TevDue\" = 1"));
    ASSERT_TRUE(Verify(db));
    // Contact 3 was marked due by hand, against its time. If verification filled the flags again,
    // its digit would return to 0 and the text would be 110.
    EXPECT_EQ("111", flags());
    EXPECT_EQ(CString(), db.m_strErrors);
}

// Changes the fields of a list that already has a table and verifies again. Columns and indexes
// must follow the new roles, while a column that holds encrypted values must keep a layout that
// can still hold them.
TEST_P(ListTableTest, FieldChangesKeepEncryptedLayoutsAndFollowRoles)
{
    CContactListField secret = ListField("Secret", 10, 255);
    secret.SetEncrypted(true);
    auto pList = AddList(6, false, {ListField("Phone", 10, 20, {2}), ListField("Ref", 10, 20, {1}), ListField("Other", 10, 20), secret});
    CTestListDB db(6);
    ASSERT_TRUE(Verify(db));
    // Reads one column's type as the catalog gives it, without the folding done in Layout. The
    // encrypted column is therefore expected as 205(0) on PostgreSQL and as 204(528) on SQLite.
    auto declared = [&](const char16_t* pszColumn) {
        m_pCatalog->PutActiveConnection(m_pAdo);
        auto pCol = m_pCatalog->GetTable(U("TevList6"))->GetColumn(CString(pszColumn));
        return std::to_string(pCol->GetType()) + "(" + std::to_string(pCol->GetDefinedSize()) + ")";
    };
    const std::string strEncrypted = m_bPg ? "205(0)" : "204(528)";
    EXPECT_EQ(strEncrypted, declared(u"Secret"));

    // Encryption switched off: the column keeps its encrypted layout. The phone loses its role: its hash
    // column and index go. The external id moves to another field: its unique index follows.
    std::vector<CContactListField> fields = {ListField("Phone", 10, 20), ListField("Ref", 10, 20), ListField("Other", 10, 20, {1}),
                                             ListField("Secret", 10, 255)};
    // The new fields replace the old ones as a whole, and the names stay the same, so the only
    // differences left for the verification are the roles and the encryption flag.
    pList->SetFields(fields, false);
    ASSERT_TRUE(Verify(db));
    EXPECT_EQ(strEncrypted, declared(u"Secret"));
    const std::string strLayout = Layout(U("TevList6"));
    EXPECT_EQ(std::string::npos, strLayout.find("TevHashDNC_Phone")) << strLayout;
    EXPECT_NE(std::string::npos, strLayout.find("index TevList6_IX_TevExternalUniqueId: unique Other\n")) << strLayout;
}

// Reads two rows into the same CContact. The first checks how each stored value, or its absence,
// appears in the contact. The second checks what is replaced and what stays when the row belongs
// to another task.
TEST_P(ListTableTest, ContactRowIsReadIntoTheContact)
{
    // The tests below use a field's place in this list as its index: Name 0, Phone 1, Extra 2,
    // Visits 3 and Born 4.
    auto pList = AddList(7, false, {ListField("Name", 10, 50), ListField("Phone", 10, 20, {2}), ListField("Extra", 10, 20, {5}),
                                    ListField("Visits", 4, 0), ListField("Born", 8, 0)});
    pList->SetTargetType(CContactListBase::TARGET_TASK);
    pList->SetTargetId(12);
    pList->SetPhoneNumberPrefix(U("0"));
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    // The survey id equals the list's target, so this row's interview values are the contact's
    // own. The priority is left out, and the additional number is empty although derivation 1
    // points to it.
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevSurveyId\", \"TevSurveyPosition\", "
                 u"\"TevSurveyInterviewId\", \"TevAppImportance\", \"TevAppMessage\", \"TevDerivation\", "
                 u"\"TevQuotaCategory\", \"TevCallbackMinutesSuspended\", \"Name\", \"Phone\", \"Extra\", \"Visits\") "
                 u"VALUES (3, 12, 4, 77, 2, 'call back', 1, NULL, 90, 'Ann', '555', '', 6)"));
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevSurveyId\", \"TevSurveyPosition\", \"Name\", "
                 u"\"Phone\", \"Extra\") VALUES (4, 13, 9, 'Bob', '111', '222')"));
    // The names stand in the order in which ReadContact takes the values. A column added to or
    // taken from the one side must be changed on the other too, or the values behind it would land
    // in the wrong members.
    const CString strColumns =
        U("TevPriority,TevDoNotCallListId,TevDoNotMailListId,TevInterviewFiltered,TevQuotaCategory,TevSkillCategory,TevMode,"
          "TevTimeZoneId,TevSurveyId,TevSurveyPosition,TevSurveyInterviewId,TevSurveyInterviewState,TevTaskInterviewGuid,"
          "TevAppManual,TevAppTimeUTC,TevAppImportance,TevAppMessage,TevAppAgentId,TevAppForAgentOnly,"
          "TevLastTelephonyResult,TevLastTelephonySubResult,TevLastTelephonyResponseUTC,"
          "TevLastTelephonyResponseUTCOffsetAgent,TevLastTelephonyResponseUTCOffsetRespondent,TevLastTelephonyShift,"
          "TevLastTelephonyShiftPercentage,TevTelephonyWorkingPriority,TevTimeAvailableUTC,TevLastWebResult,"
          "TevLastWebResponseUTC,TevLastWebResponseUTCOffsetRespondent,TevWebWorkingPriority,TevDerivation,"
          "TevLastRecoverUTC,TevCallNow,TevQuotaReached,TevCallCount,TevCallAcknowledgementMessage,"
          "TevCallbackMinutesSuspended");
    CString strSelect;
    int nPos = 0;
    const CString strAll = U("TevInterview,") + strColumns + U(",Name,Phone,Extra,Visits,Born");
    // Tokenize moves nPos on with each name and makes it negative when none is left, so the loop
    // tests the position and not the text. Each name is quoted on its own, and a comma is put in
    // front of all but the first.
    for (CString strName = strAll.Tokenize(u",", nPos); nPos >= 0; strName = strAll.Tokenize(u",", nPos))
        strSelect += (strSelect.IsEmpty() ? CString() : CString(u",")) + QuoteName(strName);
    auto pRs = std::make_shared<ado::Recordset>();
    // Sorting by the first column, the id, brings contact 3 before contact 4. The checks of the
    // second row depend on the values that the first one left behind.
    pRs->Open(U("SELECT ") + strSelect + U(" FROM \"TevList7\" ORDER BY 1"), m_pAdo);
    // The object learns the list's fields here. It has to happen before ReadContact, which needs
    // them to know which columns follow the fixed ones and which field is the phone.
    db.Initialize(true, true);

    CContact contact;
    // The id is passed as -1, and the contact takes it from the row.
    db.ReadContact(contact, *pRs, -1);
    EXPECT_EQ(3, contact.GetId());
    EXPECT_EQ(7, contact.GetListId());
    EXPECT_EQ(1.0, contact.GetPriority());  // NULL reads as 1
    EXPECT_EQ(12, contact.GetTaskId());
    EXPECT_EQ(4, contact.GetSurveyPosition());
    EXPECT_EQ(77, contact.GetSurveyInterviewId());
    EXPECT_EQ(-1, contact.GetSurveyInterviewState());
    EXPECT_EQ(2, contact.GetAppointmentImportance());
    EXPECT_EQ(U("call back"), contact.GetAppointmentMessage());
    EXPECT_FALSE(contact.GetQuotaCategory().HasValue());
    EXPECT_EQ(-1, contact.GetLastTelephonyResult());
    EXPECT_EQ(-1, contact.GetLastTelephonyShiftPercentage());
    EXPECT_EQ(COleDateTime::null, contact.GetAppointmentTime().GetStatus());
    // The missing priority counts as 1 and importance 2 adds 30000, so the trigger stored 30001
    // when the row was inserted.
    EXPECT_DOUBLE_EQ(10001.0 + 20000.0, contact.GetTelephonyWorkingPriority());
    EXPECT_EQ(90.0, contact.GetCallbackSuspended().GetTotalMinutes());
    EXPECT_EQ(U("Ann"), contact.GetFieldValue(0).GetString());
    EXPECT_EQ(6, contact.GetFieldValue(3).lVal);
    EXPECT_EQ(VT_NULL, contact.GetFieldValue(2).vt);  // empty text reads as NULL
    EXPECT_EQ(VT_NULL, contact.GetFieldValue(4).vt);
    // Derivation 1 names the empty additional number: the contact keeps it, with the list's prefix.
    EXPECT_EQ(1, contact.GetDerivation());
    EXPECT_EQ(U("0"), contact.GetPhoneNumberWithPrefix());
    // The phone field index still names the main phone field, Phone at place 1, although the
    // derivation points to Extra at place 2.
    EXPECT_EQ(1, contact.GetPhoneFieldIndex());

    // A contact of another task keeps its interview values; the columns after them are still right.
    pRs->MoveNext();
    // The contact is reused on purpose. The row has survey 13 and position 9, but the list's
    // target is 12, so position 4 and interview 77 of the first read must still be there. The
    // importance, which is NULL in this row, goes back to -1.
    db.ReadContact(contact, *pRs, -1);
    EXPECT_EQ(4, contact.GetId());
    EXPECT_EQ(13, contact.GetTaskId());
    EXPECT_EQ(4, contact.GetSurveyPosition());
    EXPECT_EQ(77, contact.GetSurveyInterviewId());
    EXPECT_EQ(-1, contact.GetAppointmentImportance());
    EXPECT_EQ(U("Bob"), contact.GetFieldValue(0).GetString());
    EXPECT_EQ(0, contact.GetDerivation());
    EXPECT_EQ(U("0111"), contact.GetPhoneNumberWithPrefix());
}

// Compares pieces of SQL as text. They are built from the list's field definitions alone, so no
// table is created, and both backends give the same text.
TEST_P(ListTableTest, FragmentsFollowThePhoneAndEmailFields)
{
    struct Case {
        std::vector<CContactListField> fields;
        const char* pszPhone;       // telephone-present condition
        const char* pszExpression;  // current telephone
    };
    // Without a phone field the condition is the constant (1=0), so it can stand in a WHERE clause
    // and match nothing. With several fields, the condition follows their order in the list, C, A,
    // B, while the CASE goes by derivation: 0 is the main phone A, then the additional numbers C
    // and B by their order. An unknown or missing derivation falls back to A. RTRIM makes a number
    // of blanks count as none.
    const Case cases[] = {
        {{ListField("Name", 10, 50), ListField("Mail", 10, 100, {3})}, "(1=0)", ""},
        {{ListField("A", 10, 20, {2})}, "(COALESCE(LENGTH(RTRIM(CAST(\"A\" AS TEXT))),0)>0)", "\"A\""},
        {{Additional("C", 0), ListField("A", 10, 20, {2}), Additional("B", 1)},
         "(COALESCE(LENGTH(RTRIM(CAST(\"C\" AS TEXT))),0)>0 OR COALESCE(LENGTH(RTRIM(CAST(\"A\" AS TEXT))),0)>0 OR "
         "COALESCE(LENGTH(RTRIM(CAST(\"B\" AS TEXT))),0)>0)",
         "(CASE \"TevDerivation\" WHEN 0 THEN \"A\" WHEN 1 THEN \"C\" WHEN 2 THEN \"B\" ELSE \"A\" END)"},
    };
    for (const Case& c : cases) {
        auto pList = AddList(3, false, c.fields);
        CTestListDB db(3);
        db.Initialize(true, true);
        EXPECT_EQ(c.pszPhone, db.GetPhonePresentCondition().ToUtf8());
        EXPECT_EQ(c.pszExpression, db.GetCurrentPhoneExpression().ToUtf8());
        // All cases use list id 3, so the list is removed before the next one is registered.
        CContactList::EraseAll();
    }

    // A field called like the key column is read under another name; the external id is never updated.
    AddList(4, false, {ListField("tevinterview", 10, 20), ListField("Ref", 10, 20, {1}), ListField("Mail", 10, 100, {3})});
    CTestListDB db(4);
    db.Initialize(true, true);
    // SQL names ignore case here, so a field "tevinterview" in the same select would clash with
    // the key column TevInterview. The alias keeps the two apart when the row is read.
    EXPECT_EQ(",\"tevinterview\" AS \"TevInterview_RENAMED_BY_QEL_FOR_SAFETY\",\"Ref\",\"Mail\"",
              db.GetFieldColumns().ToUtf8());
    // COALESCE lets a NULL parameter mean "leave the stored value", so one prepared update serves
    // whichever fields the caller has a value for. The external id Ref is missing from the list.
    EXPECT_EQ(",\"tevinterview\"=COALESCE(?,\"tevinterview\"),\"Mail\"=COALESCE(?,\"Mail\")", db.GetFieldUpdate().ToUtf8());
    EXPECT_EQ("(COALESCE(LENGTH(RTRIM(CAST(\"TevList4\".\"Mail\" AS TEXT))),0)>0)", db.GetEmailPresentCondition().ToUtf8());
    EXPECT_FALSE(db.GetStatement(CContactListDB::stmtGetContact).GetCommandText().IsEmpty());
    EXPECT_FALSE(db.GetSelectionCommand().GetCommandText().IsEmpty());

    // A do-not-contact list gets its fragments but no contact columns and no statements, also when the
    // object held a sample list's before.
    AddList(5, true, {ListField("Phone", 10, 20, {2})});
    // This is a reference to the same object and not a new one. It already holds the statements of
    // list 4, so any that Initialize failed to clear would be found by the checks below.
    CTestListDB& dnc = db;
    dnc.SetListId(5);
    dnc.Initialize(true, true);
    EXPECT_EQ(U(",\"Phone\""), dnc.GetFieldColumns());
    EXPECT_TRUE(dnc.GetContactColumns().IsEmpty());
    for (size_t i = 0; i < CContactListDB::kStatementCount; ++i)
        EXPECT_TRUE(dnc.GetStatement(static_cast<CContactListDB::EStatement>(i)).GetCommandText().IsEmpty()) << i;
    EXPECT_TRUE(dnc.GetSelectionCommand().GetCommandText().IsEmpty());
}

// Runs the prepared statements one after the other on four contacts. Several of them change
// contact 3, and the values are read back together at the end, so the later checks depend on the
// earlier steps.
TEST_P(ListTableTest, PreparedStatementsRunOnTheListTable)
{
    auto pList = AddList(7, false, {ListField("Name", 10, 50), ListField(kHostilePhone, 10, 20, {2}), ListField("Zone", 4, 0, {6})});
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    // The test never reads this table itself; it is there for the statements under test. It holds
    // the numbers from 1 to 10 without a gap.
    Exec(CString(u"CREATE TABLE \"Numbers\" (\"Number\" INT NOT NULL PRIMARY KEY)"));
    for (int i = 1; i <= 10; ++i) Exec(CString(u"INSERT INTO \"Numbers\" VALUES (") + CString::FromUtf8(std::to_string(i)) + u")");
    for (int i = 1; i <= 4; ++i)
        Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"Name\", ") + QuoteName(U(kHostilePhone)) + u") VALUES (" +
             CString::FromUtf8(std::to_string(i)) + u", 'N', '55')");
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevMode\" = 2 WHERE \"TevInterview\" = 4"));
    // The list's database is the test's: its dialect builds the statements.
    auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
    // The configuration must be registered and assigned before Initialize, because the statements
    // are built then, in the dialect of the list's own database.
    pConfiguration->SetId(30);
    pConfiguration->SetName(U("Lists"));
    pConfiguration->SetConnectionString(m_strConnect);
    ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
    pList->SetDatabaseConnectionConfiguration(30);
    db.Initialize(true, false);
    CADOConnection connection(m_pAdo);

    // Packed ids: 2 and 4 of the set, of which 4 is in another mode.
    CADOCommand& check = db.GetStatement(CContactListDB::stmtUpdateCallNowCheck);
    // A list of ids takes two parameters: the packed ids and, behind them, how many there are.
    // Contacts 2 and 4 are asked for, but 4 was put into mode 2 above, so the count is 1.
    check.SetParameterList(0, std::vector<LONG>{2, 4});
    check.SetParameterLong(1, 2);
    auto pCount = check.ExecuteQuery(connection);
    EXPECT_EQ(1, CADODatabase::GetFieldLong(*pCount, 0, -1));

    CADOCommand& priority = db.GetStatement(CContactListDB::stmtUpdateSetPriority);
    priority.SetParameterDouble(0, 5.5);
    priority.SetParameterList(1, std::vector<LONG>{1, 3});
    priority.SetParameterLong(2, 2);
    // The result is the number of rows changed. It must be 2, one for each packed id, which also
    // shows that contacts 2 and 4 were not touched.
    EXPECT_EQ(2, priority.Execute(connection));

    CADOCommand& zone = db.GetStatement(CContactListDB::stmtUpdateSetTimeZone);
    // The field Zone has role 6, the time zone, so the statement writes two values: 17 into the
    // fixed column and 170 into the field. Different numbers are used so that a mix-up would be
    // noticed when the contact is read.
    zone.SetParameterLong(0, 17);
    zone.SetParameterLong(1, 170);  // the time-zone field takes the value too
    zone.SetParameterList(2, std::vector<LONG>{3});
    zone.SetParameterLong(3, 1);
    EXPECT_EQ(1, zone.Execute(connection));

    CADOCommand& inCall = db.GetStatement(CContactListDB::stmtSetContactInCall);
    inCall.SetParameterBool(0, true);
    inCall.SetParameterBool(1, true);
    inCall.SetParameterLong(2, 3);
    EXPECT_EQ(1, inCall.Execute(connection));

    CADOCommand& get = db.GetStatement(CContactListDB::stmtGetContact);
    get.SetParameterLong(0, 3);
    auto pRow = get.ExecuteQuery(connection);
    ASSERT_FALSE(pRow->IsEOF());
    CContact contact;
    db.ReadContact(contact, *pRow, 3);
    EXPECT_EQ(5.5, contact.GetPriority());
    // The order priority was never set and counts as 0, so the trigger's result equals the new
    // priority of 5.5.
    EXPECT_EQ(5.5, contact.GetTelephonyWorkingPriority());
    EXPECT_EQ(17, contact.GetTimeZoneId());
    EXPECT_EQ(1, contact.GetMode());
    EXPECT_EQ(170, contact.GetFieldValue(2).lVal);
    EXPECT_EQ(U("55"), contact.GetPhoneNumberWithPrefix());

    CADOCommand& shift = db.GetStatement(CContactListDB::stmtUpdateTimeAvailableForNextShift);
    // Contact 1 gets shift 2, half of which (50 percent) was used up, and a time available that
    // has passed. On SQLite the time is text, so it is written out in full, down to the
    // milliseconds, to compare correctly with stored times.
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevShiftAvailable\" = 2, \"TevLastTelephonyShiftPercentage\" = 50, "
                 u"\"TevTimeAvailableUTC\" = ") + (m_bPg ? CString(u"'2000-01-01'") : CString(u"'2000-01-01 00:00:00.000'")) +
         u" WHERE \"TevInterview\" = 1");
    // The new time is the start of the shift plus the percentage times the minutes per percent:
    // 8:00 + 50 * 1.0 minutes = 8:50, which is checked at the end. Only contact 1 has this shift,
    // so one row changes.
    shift.SetParameterDouble(0, 1.0);  // minutes per percent
    shift.SetParameterDateTime(1, COleDateTime(2026, 3, 2, 8, 0, 0));
    shift.SetParameterLong(2, 2);
    shift.SetParameterLong(3, -1);
    shift.SetParameterDateTime(4, COleDateTime(2026, 1, 1, 0, 0, 0));
    EXPECT_EQ(1, shift.Execute(connection));
    // The same command is run again with another id. Its statement stays prepared, and only the
    // parameter changes.
    get.SetParameterLong(0, 1);
    pRow = get.ExecuteQuery(connection);
    db.ReadContact(contact, *pRow, 1);
    EXPECT_EQ(COleDateTime(2026, 3, 2, 8, 50, 0), contact.GetTimeTelephonyAvailable());
    EXPECT_EQ(CString(), db.m_strErrors);
}

// The list database of the test as the list's own, so that its dialect builds the statements.
void UseTestDatabase(CContactList& list, const CString& strConnect)
{
    // Registers a configuration with the id 30 and points the list to it. Call it before
    // Initialize, since statements built earlier would not use this database's dialect. Each test
    // needs it only once, and the fixture's TearDown removes the configuration.
    auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
    pConfiguration->SetId(30);
    pConfiguration->SetName(U("Lists"));
    pConfiguration->SetConnectionString(strConnect);
    ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
    list.SetDatabaseConnectionConfiguration(30);
}

// The worker thread's trigger verification may meet a table verified by an older version, without the due
// flag that the priority trigger writes: the flag comes with it, and writes and selections go on.
TEST_P(ListTableTest, TriggerVerificationOfAnOlderTableBringsTheDueFlag)
{
    auto pList = AddList(5, false, {ListField("Phone", 10, 255, {2})});
    // VerifyTriggers and the selection work on a connection of the list's own and not on the
    // test's. On PostgreSQL that connection would not look into the test's schema by itself, so
    // the search path is sent along in the connection string. For SQLite the plain string is
    // enough.
    UseTestDatabase(*pList, m_bPg ? m_strConnect + u";ConnSettings={SET search_path TO " + QuoteName(m_options.m_strSchema) + u", public}"
                                  : m_strConnect);
    Exec(CString(u"CREATE TABLE \"Numbers\" (\"Number\" INT NOT NULL PRIMARY KEY)"));
    Exec(CString(u"INSERT INTO \"Numbers\" VALUES (1)"));
    Exec(CString(u"CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
    {
        // The block ends the life of this object before the table is turned back into an older
        // one. The verification under test then starts with a new object that knows nothing of the
        // flag.
        CTestListDB verified(5);
        ASSERT_TRUE(Verify(verified));
    }
    // This contact is not due until 2100. Its row is there before the flag is dropped, so its
    // value must later come from the upgrade and not from a trigger on insert.
    Exec(CString(u"INSERT INTO \"TevList5\" (\"TevInterview\", \"TevTimeAvailableUTC\", \"Phone\") VALUES "
                 u"(1, '2100-01-01 00:00:00.000', '1')"));
    // What the older version left: no flag, none of its indexes, triggers that do not write it.
    for (const char* pszTrigger : {"TevList5_WorkingPriority", "TevList5_WorkingPriorityTelephony", "TevList5_WorkingPriorityWeb",
                                   "TevList5_Due"})
        for (const CString& strDrop : Dialect().DropTrigger(U(pszTrigger), U("TevList5"))) Exec(strDrop);
    // The triggers and indexes that use TevDue have to go before the column, because SQLite
    // refuses to drop a column that an index or a trigger still refers to.
    for (const char* pszIndex : {"TevList5_IX_DueAppointmentsByPriority", "TevList5_IX_DueByCategory",
                                 "TevList5_IX_DueUnusedByCategory", "TevList5_IX_NotDueByTime"})
        Exec(U("DROP INDEX ") + QuoteName(U(pszIndex)));
    Exec(CString(u"ALTER TABLE \"TevList5\" DROP COLUMN \"TevDue\""));

    CTestListDB db(5);
    // Only the triggers are verified, without the full table verification before it. The missing
    // column must be noticed and added here, or the new triggers would write to a column that does
    // not exist.
    ASSERT_TRUE(db.VerifyTriggers());
    EXPECT_EQ(CString(), db.m_strErrors);
    // The insert fires the new triggers. It would fail if they named a missing column. The contact
    // has no time available, so it must come out as due.
    Exec(CString(u"INSERT INTO \"TevList5\" (\"TevInterview\", \"Phone\") VALUES (2, '2')"));
    EXPECT_EQ(0, CountRows(CString(u"SELECT \"TevDue\" FROM \"TevList5\" WHERE \"TevInterview\"=1")));
    EXPECT_EQ(1, CountRows(CString(u"SELECT \"TevDue\" FROM \"TevList5\" WHERE \"TevInterview\"=2")));
    EXPECT_NE(std::string::npos, Layout(U("TevList5")).find("index TevList5_IX_NotDueByTime: plain TevTimeAvailableUTC\n"));
    const BYTE category = 1;
    std::vector<CContactCategory> allowed(1);
    allowed[0].SetBytes(&category, 1);
    // Both contacts get the one allowed category, so the category cannot decide between them.
    // Contact 2 is expected because contact 1 is not available before 2100. The two backends write
    // a binary literal differently.
    Exec(U("UPDATE \"TevList5\" SET \"TevQuotaCategory\"=") + (m_bPg ? U("'\\x01'::bytea") : U("X'01'")));
    CContact contact;
    EXPECT_TRUE(db.GetContactForTelephony(&allowed, 0, contact, nullptr, false, {}));
    EXPECT_EQ(2, contact.GetId());
    EXPECT_EQ(CString(), db.m_strErrors);
}

// Covers three statements that each do several things in one run: write a call and read its
// history, rewrite a call and read its history, and write a mail row and set the contact's mode.
TEST_P(ListTableTest, CallAndMailStatementsWriteTheirRowsAndReadTheCycle)
{
    auto pList = AddList(7, false, {ListField("Name", 10, 50), ListField(kHostilePhone, 10, 20, {2}), ListField("Mail", 10, 100, {3})});
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    bool bLastResult = false;
    ASSERT_TRUE(db.VerifyCreateCallTable(m_pCatalog, m_pAdo, false));
    ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bLastResult));
    // Contact 1 has no mode and contact 2 is in mode 1. The mail statement treats the two
    // differently at the end of the test.
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"Name\") VALUES (1, 'A')"));
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"Name\", \"TevMode\") VALUES (2, 'B', 1)"));
    UseTestDatabase(*pList, m_strConnect);
    db.Initialize(true, false);
    CADOConnection connection(m_pAdo);
    const COleDateTime odtRecover(2026, 2, 1, 0, 0, 0);

    // Calls of id 0 are always written; a call id already stored is not written again.
    CADOCommand& write = db.GetStatement(CContactListDB::stmtWriteCallGetHistory);
    // Parameters are bound by position, so a value needed in several places is set several times:
    // the call id stands at 0, 1 and 10. The last three belong to the reading part: the contact,
    // whether there is no recovery cycle, and the cycle to read.
    auto writeCall = [&](LONG nCallId, int nMinute, const COleDateTime& odtCycle, bool bNoRecovery, const COleDateTime& odtRead) {
        write.SetParameterLong(0, nCallId);
        write.SetParameterLong(1, nCallId);
        write.SetParameterLong(2, 1);
        write.SetParameterDateTime(3, COleDateTime(2026, 3, 1, 9, nMinute, 0));
        write.SetParameterLong(4, 3600);
        write.SetParameterLong(5, 7200);
        write.SetParameterLong(6, 2);
        write.SetParameterShort(7, 4);
        write.SetParameterShort(8, 1);
        write.SetParameterLong(9, 11);
        write.SetParameterLong(10, nCallId);
        write.SetParameterString(11, U("0301 555"));
        write.SetParameterLong(12, 0);
        write.SetParameterDateTime(13, odtCycle);
        write.SetParameterLong(14, 1);
        write.SetParameterBool(15, bNoRecovery);
        write.SetParameterDateTime(16, odtRead);
        return write.ExecuteQuery(connection);
    };
    // Turns the history into text, with "minute:state:call id;" for each call in the order
    // returned. "10:4:0;30:4:0;" thus means two calls of id 0, and the one written second comes
    // first because it took place earlier.
    auto history = [](ado::Recordset& rs) {
        std::string str;
        for (; !rs.IsEOF(); rs.MoveNext())
            str += std::to_string(CADODatabase::GetFieldDateTime(rs, 0).GetMinute()) + ":" +
                   std::to_string(CADODatabase::GetFieldLong(rs, 4, -1)) + ":" + std::to_string(CADODatabase::GetFieldLong(rs, 7, -1)) + ";";
        return str;
    };
    EXPECT_EQ("30:4:0;", history(*writeCall(0, 30, COleDateTime(), true, COleDateTime())));
    EXPECT_EQ("10:4:0;30:4:0;", history(*writeCall(0, 10, COleDateTime(), true, COleDateTime())));
    EXPECT_EQ("10:4:0;30:4:0;40:4:55;", history(*writeCall(55, 40, COleDateTime(), true, COleDateTime())));
    // Call 55 is sent again with minute 50, but the history still shows minute 40: the row that is
    // already stored wins, so repeating a write does no harm.
    EXPECT_EQ("10:4:0;30:4:0;40:4:55;", history(*writeCall(55, 50, COleDateTime(), true, COleDateTime())));
    // Another recovery cycle reads only its own calls.
    EXPECT_EQ("20:4:56;", history(*writeCall(56, 20, odtRecover, false, odtRecover)));

    // The update form rewrites the call of its id, or writes it when there is none.
    CADOCommand& rewrite = db.GetStatement(CContactListDB::stmtUpdateCallGetHistory);
    // The parameters come in three groups. 0 to 11 rewrite an existing call, 12 to 22 write a new
    // one, and 23 to 25 read the history. Both of the first two groups must be filled, because the
    // caller does not know whether the call exists.
    auto rewriteCall = [&](LONG nCallId, SHORT nState, int nMinute) {
        rewrite.SetParameterDateTime(0, COleDateTime(2026, 3, 1, 9, nMinute, 0));
        rewrite.SetParameterLong(1, 0);
        rewrite.SetParameterLong(2, 0);
        rewrite.SetParameterLong(3, 2);
        rewrite.SetParameterShort(4, nState);
        rewrite.SetParameterShort(5, 0);
        rewrite.SetParameterLong(6, 11);
        rewrite.SetParameterString(7, U("0301 555"));
        rewrite.SetParameterLong(8, 0);
        rewrite.SetParameterDateTime(9, COleDateTime());
        rewrite.SetParameterLong(10, nCallId);
        rewrite.SetParameterLong(11, 1);
        rewrite.SetParameterDateTime(12, COleDateTime(2026, 3, 1, 9, nMinute, 0));
        for (SHORT n : {13, 14, 15}) rewrite.SetParameterLong(n, 0);
        rewrite.SetParameterShort(16, nState);
        rewrite.SetParameterShort(17, 0);
        rewrite.SetParameterLong(18, 11);
        rewrite.SetParameterLong(19, nCallId);
        rewrite.SetParameterString(20, U("0301 555"));
        rewrite.SetParameterLong(21, 0);
        rewrite.SetParameterDateTime(22, COleDateTime());
        rewrite.SetParameterLong(23, 1);
        rewrite.SetParameterBool(24, true);
        rewrite.SetParameterDateTime(25, COleDateTime());
        return history(*rewrite.ExecuteQuery(connection));
    };
    // Call 55 changes from minute 40 and state 4 to minute 45 and state 9 without a second row.
    // Call 56 is missing from the history because it belongs to the recovery cycle, and this read
    // asks for calls without one.
    EXPECT_EQ("10:4:0;30:4:0;45:9:55;", rewriteCall(55, 9, 45));
    // No call 57 is stored, so the same statement writes it as a new row.
    EXPECT_EQ("10:4:0;30:4:0;45:9:55;47:2:57;", rewriteCall(57, 2, 47));

    // A mail row of the current cycle is written once and then updated; a sent mail puts a contact
    // without mode into web mode, one with a mode keeps it.
    CADOCommand& mail = db.GetStatement(CContactListDB::stmtUpdateEmailInfo);
    // Again in groups: 0 to 6 for the update of a mail row, 7 to 12 for a new one, and 13 to 15
    // for the contact's mode. The count returned is 1 each time, whether the mail row was new or
    // already there.
    auto mailInfo = [&](LONG nId, LONG nState, int nMinute, const _variant_t& mode) {
        const COleDateTime odt(2026, 3, 2, 8, nMinute, 0);
        mail.SetParameterDateTime(0, odt);
        mail.SetParameterString(1, U("a@b.c"));
        mail.SetParameterLong(2, nState);
        mail.SetParameterLong(3, nId);
        mail.SetParameterLong(4, 1);
        mail.SetParameterLong(5, 1);
        mail.SetParameterDateTime(6, COleDateTime());
        mail.SetParameterLong(7, nId);
        mail.SetParameterLong(8, 1);
        mail.SetParameterString(9, U("a@b.c"));
        mail.SetParameterDateTime(10, odt);
        mail.SetParameterLong(11, nState);
        mail.SetParameterDateTime(12, COleDateTime());
        mail.SetParameterLong(13, nState);
        mail.SetParameter(14, mode);
        mail.SetParameterLong(15, nId);
        return mail.Execute(connection);
    };
    EXPECT_EQ(1, mailInfo(1, 0, 5, _variant_t(2L)));
    EXPECT_EQ(1, mailInfo(1, 3, 6, _variant_t(2L)));
    EXPECT_EQ(1, mailInfo(2, 0, 7, _variant_t::Null()));
    // Three runs leave two rows, because the second run for contact 1 found its row and only
    // changed the state from 0 to 3.
    EXPECT_EQ(2, CountRows(U("SELECT COUNT(*) FROM \"TevEmail7\"")));
    EXPECT_EQ(1, CountRows(U("SELECT COUNT(*) FROM \"TevEmail7\" WHERE \"TevInterview\" = 1 AND \"TevState\" = 3")));
    EXPECT_EQ(1, CountRows(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevInterview\" = 1 AND \"TevMode\" = 2")));
    EXPECT_EQ(1, CountRows(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevInterview\" = 2 AND \"TevMode\" = 1")));
    EXPECT_EQ(CString(), db.m_strErrors);
}

// These statements hand back values through their parameters. For the appointment and the web
// response, the values are those the row had before the update, although the same statement
// overwrites them.
TEST_P(ListTableTest, StatementsWithReturnedValuesGiveTheRowAsItWas)
{
    auto pList = AddList(7, false, {ListField("Name", 10, 50), ListField(kHostilePhone, 10, 20, {2})});
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetIgnoreQuotaImportanceMin(3);
    pList->SetAppointmentSettings(pSettings);
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    // Contact 1 has no mode and an appointment of importance 1, with a category of two bytes, so
    // that a cut or converted binary value would be noticed. Contact 2 is in web mode and must not
    // be given an appointment.
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevAppImportance\", \"TevQuotaCategory\", \"TevMode\", "
                 u"\"TevLastWebResult\", \"TevSurveyInterviewId\", ") +
         QuoteName(U(kHostilePhone)) + u") VALUES (1, 1, " + (m_bPg ? CString(u"'\\x0102'::bytea") : CString(u"X'0102'")) +
         u", NULL, 7, 40, '55')");
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevMode\", ") + QuoteName(U(kHostilePhone)) +
         u") VALUES (2, 2, '55')");
    UseTestDatabase(*pList, m_strConnect);
    db.Initialize(true, false);
    CADOConnection connection(m_pAdo);

    CADOCommand& appointment = db.GetStatement(CContactListDB::stmtUpdateSetAppointment);
    // Parameters 8 to 10 are the outputs: the importance, the quota category and the working
    // priority. They are preset to -5 and NULL, values the row does not hold, so an output that
    // was not written can be recognised.
    auto setAppointment = [&](LONG nId, LONG nImportance) {
        appointment.SetParameterLong(0, 1);
        appointment.SetParameterBool(1, true);
        appointment.SetParameterDateTime(2, COleDateTime(2026, 3, 2, 10, 0, 0));
        appointment.SetParameterString(3, U("later"));
        appointment.SetParameterLong(4, nImportance);
        appointment.SetParameterLong(5, 9);
        appointment.SetParameterBool(6, false);
        appointment.SetParameterString(7, U("ack"));
        appointment.SetParameterLong(8, -5);
        appointment.SetParameterNull(9);
        appointment.SetParameterDouble(10, -5);
        appointment.SetParameterLong(11, nId);
        return appointment.Execute(connection);
    };
    // Web mode: no row, the outputs stay as set.
    EXPECT_EQ(0, setAppointment(2, 4));
    EXPECT_EQ(-5, appointment.GetParameterValue(8).lVal);
    EXPECT_EQ(1, setAppointment(1, 4));
    const _variant_t importance = appointment.GetParameterValue(8), category = appointment.GetParameterValue(9),
                     priority = appointment.GetParameterValue(10);
    // The integer may come back with 64 or 32 bits, so the variant's type decides which member is
    // read. asLong below does the same for the later checks.
    EXPECT_EQ(1, importance.vt == VT_I8 ? static_cast<LONG>(importance.llVal) : importance.lVal);
    EXPECT_EQ((std::vector<BYTE>{1, 2}), category.GetBytes());
    // This is the priority before the update: 1 for the missing priority plus 10000 * 2 for
    // importance 1. The new importance of 4 gives 50001, which is checked in the stored row.
    EXPECT_DOUBLE_EQ(20001.0, priority.dblVal);
    // The stored row took the appointment, and the trigger its new priority.
    EXPECT_EQ(1, CountRows(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevInterview\" = 1 AND \"TevAppImportance\" = 4 "
                             "AND \"TevMode\" = 1 AND \"TevAppMessage\" = 'later' AND \"TevTelephonyWorkingPriority\" = 50001")));

    CADOCommand& web = db.GetStatement(CContactListDB::stmtUpdateLastWebResponse);
    // Parameters 5 and 6 return the web result and the interview id as they were, 7 and 40.
    // Because the new result is NULL, the 7 must also stay in the row, while the mode changes from
    // 1 to 2 and the survey becomes 12.
    web.SetParameterLong(0, 2);
    web.SetParameterDateTime(1, COleDateTime(2026, 3, 2, 11, 0, 0));
    web.SetParameterLong(2, 3600);
    web.SetParameterNull(3);  // the stored result stays
    web.SetParameterLong(4, 12);
    web.SetParameterLong(5, -1);
    web.SetParameterLong(6, -1);
    web.SetParameterLong(7, 1);
    EXPECT_EQ(1, web.Execute(connection));
    auto asLong = [](const _variant_t& v) { return v.vt == VT_I8 ? static_cast<LONG>(v.llVal) : v.lVal; };
    EXPECT_EQ(7, asLong(web.GetParameterValue(5)));
    EXPECT_EQ(40, asLong(web.GetParameterValue(6)));
    EXPECT_EQ(1, CountRows(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevInterview\" = 1 AND \"TevMode\" = 2 AND "
                             "\"TevLastWebResult\" = 7 AND \"TevSurveyId\" = 12")));

    // Only call-now contacts and appointments that may ignore their quota count; the output keeps its
    // value without one.
    CADOCommand& available = db.GetStatement(CContactListDB::stmtHasContactsAvailableIgnoringQuota);
    // The flag is set to false before each run, because the statement leaves it alone when no
    // contact qualifies. Without that, a true from the run before would be read again.
    auto isAvailable = [&] {
        available.SetParameterBool(0, false);
        available.SetParameterDateTime(1, COleDateTime(2026, 3, 2, 12, 0, 0));
        available.Execute(connection);
        return asLong(available.GetParameterValue(0)) != 0;
    };
    // The list's minimum is 3, so appointments of importance 2 do not count. The next steps raise
    // contact 2 to exactly 3, and then lower it to 2 again but mark it call-now. Each of the two
    // is enough on its own.
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevMode\" = 1, \"TevAppImportance\" = 2"));
    EXPECT_FALSE(isAvailable());
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevAppImportance\" = 3 WHERE \"TevInterview\" = 2"));
    EXPECT_TRUE(isAvailable());
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevAppImportance\" = 2, \"TevCallNow\" = 1 WHERE \"TevInterview\" = 2"));
    EXPECT_TRUE(isAvailable());
    EXPECT_EQ(CString(), db.m_strErrors);
}

// Moves values both ways between a list and the file it came from: dynamic fields are read from
// the source before they are stored in the list table, and exported fields are written back to the
// source. The external id R1 joins the two.
TEST_P(ListTableTest, DynamicAndExportStatementsUseTheSourcesNames)
{
    // The source is a list file: a SQLite file with its TevListe, whose names try to end their quoting.
    CTempDir dir;
    const CString strPath = dir.Path("source.lst");
    // The names contain the characters that end a quoted name in one SQL dialect or another, a
    // parameter-like @now and a comment sign. A name that is not quoted for the right database
    // breaks the statement at one of them.
    const char* const kDynamic = "Dyn\"]`@now; --";
    const char* const kExported = "Exp\"]`x";
    // The source is a SQLite file on both runs, so its names are quoted with this dialect.
    // Dialect() is for the list table, which may be on PostgreSQL.
    const CDbDialect& lite = CDbDialect::Get(DbDialectKind::SQLite);
    {
        // The file is filled through a connection of its own, which is closed and released before
        // the code under test opens the file. Each OpenAccessConnection in this test has its
        // ReleaseAccessConnection.
        auto pSource = OpenAccessConnection(strPath, nullptr, 0);
        ASSERT_TRUE(pSource);
        pSource->Execute(CString(u"CREATE TABLE \"TevListe\" (\"TevExternalUniqueId\" TEXT, ") + lite.QuoteIdentifier(U(kDynamic)) +
                         u" TEXT, " + lite.QuoteIdentifier(U(kExported)) + u" TEXT)");
        pSource->Execute(CString(u"INSERT INTO \"TevListe\" VALUES ('R1', 'd1', 'e1')"));
        pSource->Close();
        ReleaseAccessConnection();
    }
    CContactListField dynamic = ListField(kDynamic, 10, 20);
    dynamic.SetDynamic(true);
    CContactListField exported = ListField(kExported, 10, 20);
    exported.SetExported(true);
    auto pList = AddList(7, false, {ListField("Ref", 10, 20, {1}), ListField(kHostilePhone, 10, 20, {2}), dynamic, exported});
    pList->SetExternalDataPath(strPath);
    pList->SetExternalDataTable(U("TevListe"));
    pList->SetExternalDataType(1);
    // The list keeps note of whether it has dynamic or exported fields at all. The two calls bring
    // that up to date for the fields given above, before Initialize builds the statements for
    // them.
    pList->UpdateUsingDynamicFields();
    pList->UpdateExportingFields();
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"Ref\", ") + QuoteName(U(kDynamic)) + u") VALUES (1, 'R1', 'old')");
    UseTestDatabase(*pList, m_strConnect);
    db.Initialize(true, false);
    ASSERT_TRUE(db.AreExternalFieldsLoaded());
    EXPECT_EQ(1, db.GetExternalDatabaseType());

    auto pSource = OpenAccessConnection(strPath, nullptr, 0);
    ASSERT_TRUE(pSource);
    CADOConnection source(pSource);
    // Reads the exported column with a query of its own, so the check does not rely on the
    // statement being tested.
    auto sourceValue = [&] {
        auto pRs = std::make_shared<ado::Recordset>();
        pRs->Open(u"SELECT " + lite.QuoteIdentifier(U(kExported)) + u" FROM \"TevListe\"", pSource);
        return CADODatabase::GetFieldString(*pRs, 0, CString());
    };
    CADOCommand& get = db.GetStatement(CContactListDB::stmtGetDynamicFields);
    get.SetParameterString(0, U("R1"));
    auto pRs = get.ExecuteQuery(source);
    ASSERT_FALSE(pRs->IsEOF());
    EXPECT_EQ(U("d1"), CADODatabase::GetFieldString(*pRs, 0, CString()));

    // The flag chooses between the value and the column's own.
    CADOCommand& exportFields = db.GetStatement(CContactListDB::stmtUpdateExportFields);
    // With flag 1 the value e2 is written. With flag 0 the value sent is "lost", but the column
    // must keep e2. One row counts as changed in both cases, since the update writes the column's
    // own value back.
    for (const auto& [nFlag, pszExpected] : {std::pair<LONG, const char*>{1, "e2"}, {0, "e2"}}) {
        exportFields.SetParameterLong(0, nFlag);
        exportFields.SetParameterString(1, nFlag ? U("e2") : U("lost"));
        exportFields.SetParameterString(2, U("R1"));
        EXPECT_EQ(1, exportFields.Execute(source));
        EXPECT_EQ(U(pszExpected), sourceValue());
    }
    source.Close(true);
    ReleaseAccessConnection();

    // The values read from the source go to the list table, with the categories.
    CADOCommand& update = db.GetStatement(CContactListDB::stmtUpdateDynamicFields);
    const BYTE quota[] = {3}, skill[] = {4};
    // The values come in the order of the update: the dynamic field, the quota category, the skill
    // category and, last, the contact's id. This statement runs on the list's database and no
    // longer on the source.
    update.SetParameterString(0, U("d1"));
    update.SetParameterBinary(1, quota, 1);
    update.SetParameterBinary(2, skill, 1);
    update.SetParameterLong(3, 1);
    CADOConnection connection(m_pAdo);
    EXPECT_EQ(1, update.Execute(connection));
    EXPECT_EQ(1, CountRows(CString(u"SELECT COUNT(*) FROM \"TevList7\" WHERE ") + QuoteName(U(kDynamic)) +
                           u" = 'd1' AND \"TevQuotaCategory\" IS NOT NULL"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

// The order priority breaks ties between contacts of the same priority. Each order type fills the
// column in its own way, and the trigger must carry the change into the working priority.
TEST_P(ListTableTest, OrderPriorityFollowsTheOrderType)
{
    auto pList = AddList(7, false, {ListField("Name", 10, 50), ListField(kHostilePhone, 10, 20, {2})});
    UseTestDatabase(*pList, m_strConnect);
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    // There are a hundred contacts, with ids that do not start at 1. The result must come from a
    // contact's place in the list: computed from the id, contact 150 would give 1.5 and not 0.50.
    for (int i = 101; i <= 200; ++i)
        Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevPriority\", ") + QuoteName(U(kHostilePhone)) +
             u") VALUES (" + CString::FromUtf8(std::to_string(i)) + u", 2, '55')");
    // The guard opens the list's own connection; on PostgreSQL the test's schema belongs to its connection.
    auto update = [&] { return m_bPg ? db.UpdateListOrderPriority(m_pAdo) : db.UpdateListOrderPriority(); };
    auto value = [&](int nId, const char* pszColumn) {
        return m_pConn->QueryValue(CString(u"SELECT ") + QuoteName(U(pszColumn)) + u" FROM \"TevList7\" WHERE \"TevInterview\" = " +
                                   CString::FromUtf8(std::to_string(nId)))
            .AsDouble();
    };
    // Type 1 divides the place by the number of contacts: contact 150 is the 50th of 100 and gets
    // 0.50. Type 0 counts from the end: contact 150 is the 51st from there and gets 0.51. Type 7
    // is no known order, so the values of the type 1 round before it must still be there; the
    // order of these cases matters.
    const struct {
        LONG nType;
        double d101, d150, d200;
    } cases[] = {{0, 1.0, 0.51, 0.01}, {1, 0.01, 0.50, 1.0}, {7, 0.01, 0.50, 1.0}};  // 7: left as it was
    for (const auto& c : cases) {
        pList->SetListOrderType(c.nType);
        EXPECT_TRUE(update()) << c.nType;
        EXPECT_DOUBLE_EQ(c.d101, value(101, "TevOrderPriority")) << c.nType;
        EXPECT_DOUBLE_EQ(c.d150, value(150, "TevOrderPriority")) << c.nType;
        EXPECT_DOUBLE_EQ(c.d200, value(200, "TevOrderPriority")) << c.nType;
        // The trigger breaks the tie of equal priorities with it.
        EXPECT_DOUBLE_EQ(2.0 + c.d150, value(150, "TevTelephonyWorkingPriority")) << c.nType;
    }
    // Random: every value in [0, 1), not all alike, new on each run.
    pList->SetListOrderType(2);
    ASSERT_TRUE(update());
    // The upper limit is left out of the range, so the fraction cannot lift a contact to the next
    // whole priority. For the spread, more than 50 different values among 100 contacts are enough.
    const int64_t nInRange = CountRows(U("SELECT COUNT(*) FROM \"TevList7\" WHERE \"TevOrderPriority\" >= 0 AND \"TevOrderPriority\" < 1"));
    EXPECT_EQ(100, nInRange);
    EXPECT_LT(50, CountRows(U("SELECT COUNT(DISTINCT \"TevOrderPriority\") FROM \"TevList7\"")));
    const double dBefore = value(150, "TevOrderPriority");
    ASSERT_TRUE(update());
    // One contact is compared between two runs. The same value twice would mean that the order was
    // not drawn anew.
    EXPECT_NE(dBefore, value(150, "TevOrderPriority"));

    // One contact gets 1; a do-not-contact list is left alone; a list that is gone fails.
    Exec(CString(u"DELETE FROM \"TevList7\" WHERE \"TevInterview\" <> 150"));
    pList->SetListOrderType(1);
    ASSERT_TRUE(update());
    EXPECT_DOUBLE_EQ(1.0, value(150, "TevOrderPriority"));
    // A do-not-contact table has no order priority, so there is nothing to do, and that counts as
    // success. A list that is no longer registered is a failure, even though pList still holds the
    // object here.
    pList->SetDoNotContactList(true);
    EXPECT_TRUE(update());
    CContactList::EraseAll();
    EXPECT_FALSE(update());
    EXPECT_EQ(CString(), db.m_strErrors);
}

// The contact selection: one contact of a list table, its stored values, and the selection's inputs.
struct SCandidate {
    // The members stand in the order in which the cases list them. All of them are numbers, so a
    // value in the wrong place would still compile.
    int nId;
    double dPriority;
    double dOrder;
    int nImportance;  // -1: no appointment
    int nCallNow;
    int nCategory;    // quota category, one byte
    int nReached;
    int nSkill;       // skill category, one byte
    int nCallCount;
    int nAgent;       // appointment agent, 0: none
    // A value below -1 puts the time in the future: -10 means ten minutes after now. -1 itself is
    // taken for NULL, so "one minute from now" cannot be written.
    int nAgoMinutes;  // time available that many minutes before now, -1: none
};

// One run of the selection: the list's settings, the contacts in the table, what the caller passes
// in, and the contact that must come out with its priority and release flag.
struct SSelectionCase {
    const char* pszName;
    int nCallbackType;
    int nReleaseMinutes;  // -1: no release time
    int nIgnoreQuotaMin;
    bool bIgnoreSkills;
    std::vector<SCandidate> contacts;
    // The sets are packed bytes, one byte for each category. An empty allowed set admits no
    // regular contact, which is not the same as having no filter.
    std::vector<BYTE> allowed, blocked, skills;
    std::vector<LONG> handedOut;
    // Tells "no skill filter" from "an agent without skills". Both have an empty set, but the
    // first lets every contact through, and the second leaves no regular one.
    bool bNoSkills;
    LONG nAgent;
    LONG nFirstUnused;
    std::vector<std::pair<int, int>> loggedOn;  // agent, outbound task
    int nExpectedId;                            // 0: none
    double dExpectedPriority;
    int nExpectedRelease;
};

// Fills the table for each case, runs the selection command once and checks the single row it
// returns. The cases cover the ranking of the kinds of contact, the filters by quota and skill,
// and the release of appointments bound to an agent.
TEST_P(ListTableTest, SelectionRanksCallNowAppointmentsRegularAndUnusedContacts)
{
    // The field "Odd@now" has a parameter name inside its own name. It must reach the database as
    // a column and not be taken for a parameter.
    auto pList = AddList(7, false, {ListField("Name", 10, 50), ListField(kHostilePhone, 10, 20, {2}), ListField("Odd@now", 10, 20)});
    pList->SetTargetType(CContactListBase::TARGET_TASK);
    pList->SetTargetId(12);
    UseTestDatabase(*pList, m_strConnect);
    Exec(CString(u"CREATE TABLE \"Numbers\" (\"Number\" INT NOT NULL PRIMARY KEY)"));
    for (int i = 1; i <= 10; ++i) Exec(CString(u"INSERT INTO \"Numbers\" VALUES (") + CString::FromUtf8(std::to_string(i)) + u")");
    Exec(CString(u"CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
    // The current time is passed to the selection as a parameter. A fixed one makes the limits
    // exact, such as 30 against 31 minutes.
    const COleDateTime odtNow(2026, 3, 2, 12, 0, 0);

    const std::vector<BYTE> one{1}, two{2}, none;
    // id, priority, order, importance, call-now, category, reached, skill, calls, agent, minutes ago
    const SCandidate regular500{1, 500, 0, -1, 0, 1, 0, 1, 2, 0, -1};
    // Importance 0 adds 10000 to the priority of 1, which puts the appointment above a regular
    // contact of 500 but below one of 20000.
    const SCandidate appointment{2, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5};  // 10001
    const SCandidate appointmentOther{2, 1, 0, 0, 0, 2, 0, 1, 1, 0, 5};
    // Some numbers traced: importance 5 gives 1 + 60000 = 60001. In the tie, 1 - 9701 + 10000 =
    // 300 meets the regular 300. The unused contact of 100 is raised to 5100 and so beats 800, but
    // not the appointment of 10001. A release time of 30 minutes is exceeded at 31 and not at 30.
    // Where nothing is found, the expected id is 0.
    const SSelectionCase cases[] = {
        {"nothing to call", 0, -1, -1, false, {}, one, none, one, {}, false, 5, 0, {}, 0, 0, 0},
        {"no allowed category: only the appointment", 0, -1, -1, false, {regular500, appointment}, none, none, one, {}, false, 5, 0, {}, 2, 10001, 0},
        {"no allowed category, no appointment", 0, -1, -1, false, {regular500}, none, none, one, {}, false, 5, 0, {}, 0, 0, 0},
        {"the appointment outranks", 0, -1, -1, false, {regular500, appointment}, one, none, one, {}, false, 5, 0, {}, 2, 10001, 0},
        {"a regular contact above it wins", 0, -1, -1, false, {{1, 20000, 0, -1, 0, 1, 0, 1, 2, 0, -1}, appointment}, one, none, one, {}, false, 5, 0, {}, 1, 20000, 0},
        {"equal priorities: the regular contact", 0, -1, -1, false,
         {{1, 300, 0, -1, 0, 1, 0, 1, 2, 0, -1}, {2, 1, -9701, 0, 0, 1, 0, 1, 1, 0, -1}}, one, none, one, {}, false, 5, 0, {}, 1, 300, 0},
        // An appointment of an allowed category is a regular candidate too: blocking keeps out one of another.
        {"an appointment of another category", 0, -1, -1, false, {regular500, appointmentOther}, one, none, one, {}, false, 5, 0, {}, 2, 10001, 0},
        {"blocked category keeps the appointment out", 0, -1, -1, false, {regular500, appointmentOther}, one, two, one, {}, false, 5, 0, {}, 1, 500, 0},
        {"quota reached, importance 5 over minimum 3", 0, -1, 3, false, {{3, 1, 0, 5, 0, 2, 1, 1, 1, 0, -1}}, one, none, one, {}, false, 5, 0, {}, 3, 60001, 0},
        {"quota reached, no minimum", 0, -1, -1, false, {{3, 1, 0, 5, 0, 2, 1, 1, 1, 0, -1}}, one, none, one, {}, false, 5, 0, {}, 0, 0, 0},
        {"call-now passes every category", 0, -1, -1, false, {{4, 1, 0, -1, 1, 2, 0, 2, 1, 0, -1}}, none, two, two, {}, false, 5, 0, {}, 4, 100001, 0},
        {"call-now still needs the skill", 0, -1, -1, false, {{4, 1, 0, -1, 1, 2, 0, 2, 1, 0, -1}}, none, two, none, {}, false, 5, 0, {}, 0, 0, 0},
        {"no skills at all: no filter", 0, -1, -1, false, {regular500}, one, none, none, {}, true, 5, 0, {}, 1, 500, 0},
        {"empty skill set: nothing regular", 0, -1, -1, false, {regular500, appointment}, one, none, none, {}, false, 5, 0, {}, 0, 0, 0},
        {"empty skill set: appointments when skills are ignored for them", 0, -1, -1, true, {regular500, appointment}, one, none, none, {}, false, 5, 0, {}, 2, 10001, 0},
        {"handed out contacts are skipped", 0, -1, -1, false, {regular500, appointment}, one, none, one, {2, 9}, false, 5, 0, {}, 1, 500, 0},
        {"unused preferred, raised by 5000", 0, -1, -1, false,
         {{1, 800, 0, -1, 0, 1, 0, 1, 2, 0, -1}, {5, 100, 0, -1, 0, 1, 0, 1, 0, 0, -1}}, one, none, one, {}, false, 5, 1, {}, 5, 5100, 0},
        {"unused not preferred without the flag", 0, -1, -1, false,
         {{1, 800, 0, -1, 0, 1, 0, 1, 2, 0, -1}, {5, 100, 0, -1, 0, 1, 0, 1, 0, 0, -1}}, one, none, one, {}, false, 5, 0, {}, 1, 800, 0},
        {"an appointment above the raised priority wins", 0, -1, -1, false,
         {{1, 800, 0, -1, 0, 1, 0, 1, 2, 0, -1}, {5, 100, 0, -1, 0, 1, 0, 1, 0, 0, -1}, appointment}, one, none, one, {}, false, 5, 1, {}, 2, 10001, 0},
        {"no preference from 10000 on", 0, -1, -1, false,
         {{1, 12000, 0, -1, 0, 1, 0, 1, 2, 0, -1}, {5, 100, 0, -1, 0, 1, 0, 1, 0, 0, -1}}, one, none, one, {}, false, 5, 1, {}, 1, 12000, 0},
        {"not yet available", 0, -1, -1, false, {{1, 500, 0, -1, 0, 1, 0, 1, 2, 0, -10}}, one, none, one, {}, false, 5, 0, {}, 0, 0, 0},
        {"another agent's appointment, never released", 0, -1, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 60}}, one, none, one, {}, false, 5, 0, {}, 0, 0, 0},
        {"the agent's own appointment", 0, -1, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 5, 60}}, one, none, one, {}, false, 5, 0, {}, 2, 10001, 0},
        {"released 30 minutes past its time", 0, 30, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 31}}, one, none, one, {}, false, 5, 0, {}, 2, 10001, 1},
        {"not yet 30 minutes past", 0, 30, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 30}}, one, none, one, {}, false, 5, 0, {}, 0, 0, 0},
        {"type 3: released at once", 3, -1, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 1}}, one, none, one, {}, false, 5, 0, {}, 2, 10001, 1},
        {"type 2: its agent is logged on", 2, -1, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 1}}, one, none, one, {}, false, 5, 0, {{9, 12}}, 0, 0, 0},
        {"type 2: its agent is away", 2, -1, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 1}}, one, none, one, {}, false, 5, 0, {{8, 12}}, 2, 10001, 1},
        {"type 1: its agent works for the task", 1, -1, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 1}}, one, none, one, {}, false, 5, 0, {{9, 12}}, 0, 0, 0},
        {"type 1: its agent works for another task", 1, -1, -1, false, {{2, 1, 0, 0, 0, 1, 0, 1, 1, 9, 1}}, one, none, one, {}, false, 5, 0, {{9, 13}}, 2, 10001, 1},
    };
    for (const SSelectionCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pSettings = std::make_shared<CAppointmentSettings>();
        pSettings->SetCallbackType(c.nCallbackType);
        // Without a release time the setting is left out altogether. Passing 0 minutes would mean
        // something else: release as soon as the appointment's time has passed.
        if (c.nReleaseMinutes >= 0) pSettings->SetReleaseTime(COleDateTimeSpan(0, 0, c.nReleaseMinutes, 0));
        pSettings->SetIgnoreQuotaImportanceMin(static_cast<SHORT>(c.nIgnoreQuotaMin));
        pSettings->SetIgnoreSkillsOnCallback(c.bIgnoreSkills);
        pList->SetAppointmentSettings(pSettings);
        // The minimum for ignoring the quota is part of the trigger, so the table is verified
        // after the settings change and before any contact is inserted. Rows inserted earlier
        // would get their priority from the settings of the case before.
        CTestListDB db(7);
        ASSERT_TRUE(Verify(db));
        // List 7 and its table serve all cases, so the contacts and agents of the case before are
        // removed. The first case needs the verification before this, as it creates the table.
        Exec(CString(u"DELETE FROM \"TevList7\""));
        Exec(CString(u"DELETE FROM \"AgentsLoggedOn\""));
        for (const auto& [nAgent, nTask] : c.loggedOn) {
            CString str;
            str.Format(u"INSERT INTO \"AgentsLoggedOn\" VALUES (%d, %d)", nAgent, nTask);
            Exec(str);
        }
        for (const SCandidate& k : c.contacts) {
            auto bytes = [&](int n) {
                CString str;
                str.Format(m_bPg ? u"'\\x%02x'::bytea" : u"X'%02x'", n);
                return str;
            };
            CString strAvailable = u"NULL";
            // The time is written with milliseconds, like the stored times it is compared with.
            // Subtracting a negative number of minutes gives a time after now.
            if (k.nAgoMinutes != -1)
                strAvailable = u"'" + (odtNow - COleDateTimeSpan(0, 0, k.nAgoMinutes, 0)).Format(u"%Y-%m-%d %H:%M:%S") + u".000'";
            CString str;
            // The working priority is not set here; the trigger computes it from these columns.
            // The GetString pointers belong to temporary strings, which live until the end of the
            // full Format call, so they must not be moved into variables of their own.
            str.Format(u"INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"TevOrderPriority\",\"TevAppImportance\","
                       u"\"TevCallNow\",\"TevQuotaCategory\",\"TevQuotaReached\",\"TevSkillCategory\",\"TevCallCount\","
                       u"\"TevAppAgentId\",\"TevTimeAvailableUTC\",%s) VALUES (%d,%g,%g,%s,%d,%s,%d,%s,%d,%d,%s,'55')",
                       QuoteName(U(kHostilePhone)).GetString(), k.nId, k.dPriority, k.dOrder,
                       k.nImportance < 0 ? u"NULL" : CString::FromUtf8(std::to_string(k.nImportance)).GetString(), k.nCallNow,
                       bytes(k.nCategory).GetString(), k.nReached, bytes(k.nSkill).GetString(), k.nCallCount, k.nAgent,
                       strAvailable.GetString());
            Exec(str);
        }
        // The selection command depends on the appointment settings, so it is built only after
        // they are set for this case. Only callback type 1 needs to know the task, which is
        // checked next.
        db.Initialize(true, false);
        ASSERT_EQ(c.nCallbackType == 1, db.DoesProcedureTakeTask());
        CADOCommand& cmd = db.GetSelectionCommand();
        cmd.SetParameterDateTime(0, odtNow);
        SHORT n = 1;
        // Each of the three sets takes three parameters: a 1, the bytes and their number. An empty
        // set is sent as NULL with the length 0. With n counting on, the handed-out ids follow at
        // 10 and their number at 11.
        for (const std::vector<BYTE>* pSet : {&c.allowed, &c.blocked, &c.skills}) {
            cmd.SetParameterLong(n++, 1);
            if (pSet->empty())
                cmd.SetParameterNull(n++);
            else
                cmd.SetParameterBinary(n++, pSet->data(), static_cast<ULONG>(pSet->size()));
            cmd.SetParameterLong(n++, static_cast<LONG>(pSet->size()));
        }
        cmd.SetParameterList(n++, c.handedOut);
        cmd.SetParameterLong(n++, static_cast<LONG>(c.handedOut.size()));
        cmd.SetParameterBool(n++, c.bNoSkills);
        cmd.SetParameterLong(n++, c.nAgent);
        cmd.SetParameterLong(n++, c.nFirstUnused);
        // The task is the last parameter and exists only for callback type 1, where an agent
        // logged on for another task does not keep the appointment. In the other cases there is no
        // such parameter to set.
        if (db.DoesProcedureTakeTask()) cmd.SetParameterLong(n++, 12);
        CADOConnection connection(m_pAdo);
        auto pRs = cmd.ExecuteQuery(connection);
        // The selection returns a row in any case. Without a contact it has a single column
        // holding 0, so an empty recordset would be an error and not the answer "nobody to call".
        ASSERT_FALSE(pRs->IsEOF());
        EXPECT_EQ(c.nExpectedId, CADODatabase::GetFieldLong(*pRs, 0, -1));
        if (c.nExpectedId == 0) {
            EXPECT_EQ(1, pRs->GetFieldCount());  // the caller's sign of no contact
        } else {
            // The row reads as a contact, with the priority it won with.
            CContact contact;
            db.ReadContact(contact, *pRs, -1);
            EXPECT_EQ(c.nExpectedId, contact.GetId());
            EXPECT_DOUBLE_EQ(c.dExpectedPriority, contact.GetTelephonyWorkingPriority());
            EXPECT_EQ(U("55"), contact.GetPhoneNumberWithPrefix());
            // The release flag stands behind the contact's columns, so it is read from the end of
            // the row. It is 1 when an appointment of another agent was given free.
            EXPECT_EQ(c.nExpectedRelease, CADODatabase::GetFieldLong(*pRs, pRs->GetFieldCount() - 1, -1));
        }
        // The kinds of contact are ranked against each other inside the command, so only the one
        // winner may come back.
        pRs->MoveNext();
        EXPECT_TRUE(pRs->IsEOF());
        EXPECT_EQ(CString(), db.m_strErrors);
    }
}

// A parameterised suite runs nothing until it is instantiated. PriorityTest inherits the helpers
// of ListTableTest but not this instantiation, so it needs its own line.
QEL_INSTANTIATE_BACKENDS(ListTableTest);
QEL_INSTANTIATE_BACKENDS(PriorityTest);

}  // namespace

}  // namespace listtabletest
