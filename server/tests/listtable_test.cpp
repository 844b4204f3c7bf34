// The list table on both backends: its layout (columns, key, indexes, triggers) read back from the catalog,
// the working priorities the triggers compute against the formula, the do-not-contact hash reset, the
// upgrade of older tables, and a contact row read back into a contact.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "db/ado/adoconnection.h"
#include "db/ado/adox.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveytask.h"
#include "server/lists/contactlistdb.h"
#include "server/tests/adocatalogtest.h"
#include "server/tests/testlistdb.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/logcapture.h"

namespace {

CString U(const char* psz) { return CString::FromUtf8(psz); }

CContactListField Field(const char* pszName, LONG nType, LONG nSize, std::initializer_list<SHORT> roles = {})
{
    CContactListField f;
    f.SetName(U(pszName));
    f.SetType(nType);
    f.SetSize(nSize);
    for (SHORT nRole : roles) f.AddRole(nRole, 0);
    return f;
}

// An additional phone number at its place among the additional numbers.
CContactListField Additional(const char* pszName, SHORT nOrder)
{
    CContactListField f = Field(pszName, 10, 20);
    f.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, nOrder);
    return f;
}

// A phone field whose name tries to break out of its quotes.
const char* const kHostilePhone = "Ph\"one]; DROP TABLE x;--";

class ListTableTest : public CAdoCatalogTest {
protected:
    void TearDown() override
    {
        CContactList::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CAdoCatalogTest::TearDown();
    }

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
        return AddList(nId, false,
                       {Field("Name", 10, 50), Field(kHostilePhone, 10, 20, {2}), Field("Mobile phone", 10, 20, {5}),
                        Field("Mail", 10, 100, {3}), Field("Ref", 10, 20, {1}), Field("Visits", 4, 0),
                        Field("Notes", 10, 300), Field("Born", 8, 0), Field("Big", 16, 0), Field("Odd", 6, 0)});
    }

    bool Verify(CTestListDB& db, bool* pbCallDerived = nullptr)
    {
        m_pCatalog->PutActiveConnection(m_pAdo);
        bool bCallDerived = false, bCategories = false;
        const bool b = db.VerifyCreateListTable(m_pCatalog, m_pAdo, false, bCallDerived, bCategories);
        if (pbCallDerived) *pbCallDerived = bCallDerived;
        EXPECT_EQ(CString(), db.m_strErrors) << db.m_strErrors.ToUtf8();
        return b;
    }

    CString QuoteName(const CString& str) const { return Dialect().QuoteIdentifier(str); }
    void Exec(const CString& strSql) { m_pAdo->Execute(strSql, nullptr, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords); }

    // The layout as the catalog reads it back, with the types both backends store alike: columns in order
    // with type and nullability, the key's columns, each index with its columns, the triggers.
    std::string Layout(const CString& strTable)
    {
        m_pCatalog->PutActiveConnection(m_pAdo);
        auto pTable = m_pCatalog->GetTable(strTable);
        std::string str;
        for (LONG i = 0; i < pTable->GetColumnCount(); ++i) {
            auto pCol = pTable->GetColumn(i);
            ado::DataTypeEnum eType = pCol->GetType();
            LONG nSize = pCol->GetDefinedSize();
            if (eType == ado::adBoolean) eType = ado::adSmallInt;  // a bit is a small integer on PostgreSQL
            if (eType == ado::adVarBinary) eType = ado::adLongVarBinary, nSize = 0;
            str += pCol->GetName().ToUtf8() + " " + std::to_string(eType) + "(" + std::to_string(nSize) + ")" +
                   ((pCol->GetAttributes() & adox::adColNullable) ? "" : " NOT NULL") + "\n";
        }
        str += "key:";
        for (const auto& row : Rows(Dialect().PrimaryKeyQuery(), strTable)) str += " " + row;
        str += "\n";
        std::map<std::string, std::string> indexes;
        for (LONG i = 0; i < pTable->GetIndexCount(); ++i) {
            auto pIndex = pTable->GetIndex(i);
            if (pIndex->GetPrimaryKey()) continue;
            std::string& strIndex = indexes[pIndex->GetName().ToUtf8()];
            strIndex = pIndex->GetUnique() ? "unique" : "plain";
            for (LONG j = 0; j < pIndex->GetColumnCount(); ++j) strIndex += " " + pIndex->GetColumn(j)->GetName().ToUtf8();
        }
        for (const auto& [name, cols] : indexes) str += "index " + name + ": " + cols + "\n";
        const CString strTriggers = m_bPg ? CString(u"SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                                    u"WHERE NOT t.tgisinternal AND c.relname = CAST(? AS text) "
                                                    u"AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
                                                    u"current_schema()) ORDER BY 1")
                                          : CString(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                                                    u"tbl_name = ? ORDER BY 1");
        for (const auto& row : Rows(strTriggers, strTable)) str += "trigger " + row + "\n";
        return str;
    }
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
    "TevWebWorkingPriority 5(0)\n";

TEST_P(ListTableTest, NewSampleListTableHasTheSameLayoutOnBothBackends)
{
    AddSampleList(7);
    CTestListDB db(7);
    bool bCallDerived = false;
    ASSERT_TRUE(Verify(db, &bCallDerived));
    EXPECT_TRUE(bCallDerived);  // every fixed column was added
    const std::string strExpected =
        std::string(kFixedLayout) +
        "Name 202(50)\nPh\"one]; DROP TABLE x;-- 202(20)\nTevHashDNC_Ph\"one]; DROP TABLE x;-- 20(0)\n"
        "Mobile phone 202(20)\nTevHashDNC_Mobile phone 20(0)\nMail 202(100)\nTevHashDNC_Mail 20(0)\n"
        "Ref 202(20)\nVisits 3(0)\nNotes 202(300)\nBorn 135(0)\nBig 20(0)\n"
        "key: TevInterview\n"
        "index TevList7_IX_GetNextBestContact: plain TevTelephonyWorkingPriority TevInterview TevAppTimeUTC "
        "TevAppImportance TevAppAgentId TevAppForAgentOnly TevCallNow TevQuotaCategory TevSkillCategory "
        "TevQuotaReached TevMode TevIsOverCallback TevTimeAvailableUTC TevLastTelephonyResult TevLastWebResult "
        "TevInCall\n"
        "index TevList7_IX_TevExternalUniqueId: unique Ref\n"
        "index TevList7_IX_TevHashDNC_Mail: plain TevHashDNC_Mail\n"
        "index TevList7_IX_TevHashDNC_Mobile_phone: plain TevHashDNC_Mobile phone\n"
        "index TevList7_IX_TevHashDNC_Ph\"one];_DROP_TABLE_x;--: plain TevHashDNC_Ph\"one]; DROP TABLE x;--\n"
        "index TevList7_IX_TevQuotaCategory: plain TevQuotaCategory\n"
        "index TevList7_IX_TevSkillCategory: plain TevSkillCategory\n"
        "index TevList7_IX_TevTelephonyWorkingPriority: plain TevTelephonyWorkingPriority\n"
        "index TevList7_IX_TevTimeAvailable: plain TevQuotaCategory TevTimeAvailableUTC TevLastTelephonyResult "
        "TevInCall TevMode TevTelephonyWorkingPriority\n"
        "trigger TevList7_ResetHashDNC\ntrigger TevList7_WorkingPriority\ntrigger TevList7_WorkingPriorityTelephony\n"
        "trigger TevList7_WorkingPriorityWeb\n";
    EXPECT_EQ(strExpected, Layout(U("TevList7")));
    if (m_bPg) {
        EXPECT_EQ(std::vector<std::string>{"PrimaryKey_TevList7"},
                  Rows(Dialect().PrimaryKeyConstraintQuery(), U("TevList7")));
    }

    // A second verification changes nothing and reports nothing; the call-derived flag stays down.
    ASSERT_TRUE(Verify(db, &bCallDerived));
    EXPECT_FALSE(bCallDerived);
    EXPECT_EQ(strExpected, Layout(U("TevList7")));

    // A second list in the same database gets indexes of its own.
    AddSampleList(8);
    CTestListDB db8(8);
    ASSERT_TRUE(Verify(db8));
    EXPECT_NE(std::string::npos, Layout(U("TevList8")).find("index TevList8_IX_TevQuotaCategory"));
}

TEST_P(ListTableTest, ListFileTableKeepsRoleFieldsUnderFixedNamesWithoutHashesOrTriggers)
{
    if (m_bPg) GTEST_SKIP() << "list files are SQLite files";
    AddList(7, false, {Field("Phone", 10, 20, {2}), Field("Mail", 10, 100, {3}), Field("Ref", 4, 0, {1}),
                       Field("Notes", 10, 300), Field("Big", 16, 0)});
    CTestListDB db(7);
    bool bCallDerived = true, bCategories = false;
    ASSERT_TRUE(db.VerifyCreateListTable(m_pCatalog, m_pAdo, true, bCallDerived, bCategories));
    EXPECT_EQ(CString(), db.m_strErrors);
    EXPECT_FALSE(bCategories);
    const std::string strLayout = Layout(U("TevListe"));
    for (const char* psz : {"TevTelephone 202(255)\n", "TevEmail 202(255)\n", "TevExternalUniqueId 3(0)\n",
                            "Notes 203(0)\n", "TevAppMessage 203(0)\n", "key: TevInterview\n"})
        EXPECT_NE(std::string::npos, strLayout.find(psz)) << psz << "\n" << strLayout;
    for (const char* psz : {"Phone ", "Mail ", "Ref ", "TevHashDNC", "index ", "trigger "})
        EXPECT_EQ(std::string::npos, strLayout.find(psz)) << psz << "\n" << strLayout;
}

TEST_P(ListTableTest, DoNotContactListHasOnlyItsFieldsHashesAndResetTrigger)
{
    AddList(9, true, {Field("Phone", 10, 20, {2}), Field("Mail", 10, 100, {3}), Field("Note", 12, 0)});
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
    std::optional<double> dPriority, dOrder;
    std::optional<int> nImportance, nCallNow, nDoNotCall, nDoNotMail, nOverCallback, nQuotaReached, nResult, nMode,
        nFiltered;
    const char* pszPhone;
    const char* pszMail;
};

// No value, or one of blanks only (trailing blanks do not count).
bool Blank(const char* psz) { return !psz || std::string(psz).find_first_not_of(' ') == std::string::npos; }

double Telephony(const SRow& r, int nImportanceMin, bool bFilter)
{
    const int nCallNow = r.nCallNow.value_or(0);
    double d = r.dOrder.value_or(0) + r.dPriority.value_or(1) + 10000.0 * (r.nImportance ? *r.nImportance + 1 : 0) +
               100000.0 * nCallNow;
    if (r.dPriority && *r.dPriority == 0 && nCallNow == 0) d = 0;
    if (r.nDoNotCall.value_or(0) != 0) d = 0;
    if (r.nOverCallback.value_or(0) == 1) d = 0;
    const bool bIgnoreQuota = nImportanceMin >= 0 && r.nImportance.value_or(-1) >= nImportanceMin;
    if (r.nQuotaReached.value_or(0) == 1 && nCallNow != 1 && !bIgnoreQuota) d = 0;
    if (r.nResult && *r.nResult == 0) d = 0;
    if (Blank(r.pszPhone)) d = 0;
    if (r.nMode && *r.nMode != 0 && *r.nMode != 1) d = 0;
    if (bFilter && r.nFiltered.value_or(0) == 1) d = 0;
    return d;
}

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

class PriorityTest : public ListTableTest {
protected:
    // A list with one phone and one e-mail field, the importance minimum and (optionally) a survey whose
    // interview filter takes filtered contacts out.
    void MakeList(int nImportanceMin, bool bFilter)
    {
        auto pList = m_pList = AddList(7, false, {Field(kHostilePhone, 10, 20, {2}), Field("Mail", 10, 100, {3})});
        auto pSettings = std::make_shared<CAppointmentSettings>();
        pSettings->SetIgnoreQuotaImportanceMin(static_cast<SHORT>(nImportanceMin));
        pList->SetAppointmentSettings(pSettings);
        if (bFilter) {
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
        auto pStmt = m_pConn->Prepare(
            CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevPriority\", \"TevOrderPriority\", \"TevAppImportance\", "
                    u"\"TevCallNow\", \"TevDoNotCallListId\", \"TevDoNotMailListId\", \"TevIsOverCallback\", "
                    u"\"TevQuotaReached\", \"TevLastTelephonyResult\", \"TevMode\", \"TevInterviewFiltered\", ") +
            QuoteName(U(kHostilePhone)) + u", \"Mail\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        int i = 0;
        pStmt->BindInt(i++, nId);
        auto bindD = [&](const std::optional<double>& d) { d ? pStmt->BindDouble(i++, *d) : pStmt->BindNull(i++); };
        auto bindI = [&](const std::optional<int>& n) { n ? pStmt->BindInt(i++, *n) : pStmt->BindNull(i++); };
        auto bindS = [&](const char* psz) { psz ? pStmt->BindText(i++, U(psz).view()) : pStmt->BindNull(i++); };
        bindD(r.dPriority);
        bindD(r.dOrder);
        for (const auto& n : {r.nImportance, r.nCallNow, r.nDoNotCall, r.nDoNotMail, r.nOverCallback, r.nQuotaReached,
                              r.nResult, r.nMode, r.nFiltered})
            bindI(n);
        bindS(r.pszPhone);
        bindS(r.pszMail);
        pStmt->Execute();
    }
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
        Exec(Dialect().DropTableIfExists(U("TevList7")));
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
}

TEST_P(PriorityTest, UpdatesRecomputeOnlyThePriorityTheyTouch)
{
    MakeList(-1, false);
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    Insert(1, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, nullptr, "m"});
    EXPECT_EQ(std::make_pair(0.0, 1.0), Priorities(1));
    // A phone value makes the contact callable.
    Exec(CString(u"UPDATE \"TevList7\" SET ") + QuoteName(U(kHostilePhone)) + u" = '555'");
    EXPECT_EQ(std::make_pair(1.0, 1.0), Priorities(1));
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevPriority\" = 7"));
    EXPECT_EQ(std::make_pair(7.0, 7.0), Priorities(1));
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevLastTelephonyResult\" = 0"));
    EXPECT_EQ(std::make_pair(0.0, 7.0), Priorities(1));

    // Naming a priority from outside recomputes it whatever value is set.
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevLastTelephonyResult\" = NULL, \"TevWebWorkingPriority\" = 99"));
    EXPECT_EQ(std::make_pair(7.0, 7.0), Priorities(1));

    // A changed setting re-creates the trigger and recomputes every row; an unchanged one does not.
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevQuotaReached\" = 1, \"TevAppImportance\" = 3"));
    EXPECT_EQ(std::make_pair(0.0, 0.0), Priorities(1));
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetIgnoreQuotaImportanceMin(3);
    m_pList->SetAppointmentSettings(pSettings);
    ASSERT_TRUE(db.VerifyCreatePriorityTrigger(U("TevList7"), m_pAdo));
    EXPECT_EQ(std::make_pair(40007.0, 7.0), Priorities(1));
}

TEST_P(PriorityTest, ChangedValuesClearTheirHash)
{
    MakeList(-1, false);
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    const CString strHash = QuoteName(U("TevHashDNC_") + U(kHostilePhone));
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", ") + QuoteName(U(kHostilePhone)) + u", " + strHash +
         u", \"Mail\", \"TevHashDNC_Mail\") VALUES (1, '555', 11, 'a@b', 22)");
    auto hashes = [&] {
        return m_pConn->QueryValue(CString(u"SELECT COALESCE(") + strHash + u", -1) * 1000 + COALESCE(\"TevHashDNC_Mail\", -1) "
                                   u"FROM \"TevList7\"").AsInt64();
    };
    EXPECT_EQ(11022, hashes());  // an insert keeps the hashes it brings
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
        pInsert->BindDateTime(0, CDbDateTime::FromParts(2026, 1, 15, 10, 0, 0));
        pInsert->Execute();
    }
    AddList(5, false, {Field("Phone", 10, 255, {2})});
    CTestListDB db(5);
    bool bCallDerived = false;
    ASSERT_TRUE(Verify(db, &bCallDerived));
    EXPECT_TRUE(bCallDerived);
    const std::string strLayout = Layout(U("TevList5"));
    for (const char* pszGone : {"TevDateRappel ", "TevPeneo", "TevLastState", "TevCallbackSuspendTime", "TevTelephone "})
        EXPECT_EQ(std::string::npos, strLayout.find(pszGone)) << pszGone;
    for (const char* pszThere : {"TevAppTime ", "TevTime ", "TevAppTimeUTC", "Phone 202(255)", "TevHashDNC_Phone"})
        EXPECT_NE(std::string::npos, strLayout.find(pszThere)) << pszThere;
    auto pStmt = m_pConn->Prepare(CString(u"SELECT \"TevLastTelephonyResult\", \"TevCallbackMinutesSuspended\", \"Phone\", "
                                          u"\"TevAppTimeUTC\", \"TevTelephonyWorkingPriority\" FROM \"TevList5\""));
    pStmt->Execute();
    ASSERT_TRUE(pStmt->Fetch());
    EXPECT_EQ(4, pStmt->GetValue(0).AsInt64());
    EXPECT_EQ(30, pStmt->GetValue(1).AsInt64());
    EXPECT_EQ("0301", CString(pStmt->GetValue(2).AsText()).ToUtf8());
    EXPECT_FALSE(pStmt->GetValue(3).IsNull());  // converted from the local appointment time
    // The rows that were there before the trigger keep their priority until they are written, also when
    // the trigger is verified again with the same settings.
    EXPECT_TRUE(pStmt->GetValue(4).IsNull());
    pStmt.reset();
    ASSERT_TRUE(db.VerifyCreatePriorityTrigger(U("TevList5"), m_pAdo));

    // An update recomputes only the priority whose columns it names: other columns recompute nothing, a
    // telephony column only the telephony priority.
    auto priorities = [&] {
        auto p = m_pConn->Prepare(CString(u"SELECT COALESCE(\"TevTelephonyWorkingPriority\", -1), "
                                          u"COALESCE(\"TevWebWorkingPriority\", -1) FROM \"TevList5\""));
        p->Execute();
        EXPECT_TRUE(p->Fetch());
        return std::make_pair(p->GetValue(0).AsDouble(), p->GetValue(1).AsDouble());
    };
    Exec(CString(u"UPDATE \"TevList5\" SET \"TevInCall\" = 1, \"TevTimeAvailableUTC\" = NULL"));
    EXPECT_EQ(std::make_pair(-1.0, -1.0), priorities());
    Exec(CString(u"UPDATE \"TevList5\" SET \"TevLastTelephonyResult\" = 4"));
    EXPECT_EQ(std::make_pair(1.0, -1.0), priorities());
    Exec(CString(u"UPDATE \"TevList5\" SET \"TevMode\" = 0"));
    EXPECT_EQ(std::make_pair(1.0, 0.0), priorities());  // no e-mail field: never mailable
}

TEST_P(ListTableTest, FieldChangesKeepEncryptedLayoutsAndFollowRoles)
{
    CContactListField secret = Field("Secret", 10, 255);
    secret.SetEncrypted(true);
    auto pList = AddList(6, false, {Field("Phone", 10, 20, {2}), Field("Ref", 10, 20, {1}), Field("Other", 10, 20), secret});
    CTestListDB db(6);
    ASSERT_TRUE(Verify(db));
    auto declared = [&](const char16_t* pszColumn) {
        m_pCatalog->PutActiveConnection(m_pAdo);
        auto pCol = m_pCatalog->GetTable(U("TevList6"))->GetColumn(CString(pszColumn));
        return std::to_string(pCol->GetType()) + "(" + std::to_string(pCol->GetDefinedSize()) + ")";
    };
    const std::string strEncrypted = m_bPg ? "205(0)" : "204(528)";
    EXPECT_EQ(strEncrypted, declared(u"Secret"));

    // Encryption switched off: the column keeps its encrypted layout. The phone loses its role: its hash
    // column and index go. The external id moves to another field: its unique index follows.
    std::vector<CContactListField> fields = {Field("Phone", 10, 20), Field("Ref", 10, 20), Field("Other", 10, 20, {1}),
                                             Field("Secret", 10, 255)};
    pList->SetFields(fields, false);
    ASSERT_TRUE(Verify(db));
    EXPECT_EQ(strEncrypted, declared(u"Secret"));
    const std::string strLayout = Layout(U("TevList6"));
    EXPECT_EQ(std::string::npos, strLayout.find("TevHashDNC_Phone")) << strLayout;
    EXPECT_NE(std::string::npos, strLayout.find("index TevList6_IX_TevExternalUniqueId: unique Other\n")) << strLayout;
}

TEST_P(ListTableTest, ContactRowIsReadIntoTheContact)
{
    auto pList = AddList(7, false, {Field("Name", 10, 50), Field("Phone", 10, 20, {2}), Field("Extra", 10, 20, {5}),
                                    Field("Visits", 4, 0), Field("Born", 8, 0)});
    pList->SetTargetType(CContactListBase::TARGET_TASK);
    pList->SetTargetId(12);
    pList->SetPhoneNumberPrefix(U("0"));
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevSurveyId\", \"TevSurveyPosition\", "
                 u"\"TevSurveyInterviewId\", \"TevAppImportance\", \"TevAppMessage\", \"TevDerivation\", "
                 u"\"TevQuotaCategory\", \"TevCallbackMinutesSuspended\", \"Name\", \"Phone\", \"Extra\", \"Visits\") "
                 u"VALUES (3, 12, 4, 77, 2, 'call back', 1, NULL, 90, 'Ann', '555', '', 6)"));
    Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"TevSurveyId\", \"TevSurveyPosition\", \"Name\", "
                 u"\"Phone\", \"Extra\") VALUES (4, 13, 9, 'Bob', '111', '222')"));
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
    for (CString strName = strAll.Tokenize(u",", nPos); nPos >= 0; strName = strAll.Tokenize(u",", nPos))
        strSelect += (strSelect.IsEmpty() ? CString() : CString(u",")) + QuoteName(strName);
    auto pRs = std::make_shared<ado::Recordset>();
    pRs->Open(U("SELECT ") + strSelect + U(" FROM \"TevList7\" ORDER BY 1"), m_pAdo);
    db.Initialize(true, true);

    CContact contact;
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
    EXPECT_DOUBLE_EQ(10001.0 + 20000.0, contact.GetTelephonyWorkingPriority());
    EXPECT_EQ(90.0, contact.GetCallbackSuspended().GetTotalMinutes());
    EXPECT_EQ(U("Ann"), contact.GetFieldValue(0).GetString());
    EXPECT_EQ(6, contact.GetFieldValue(3).lVal);
    EXPECT_EQ(VT_NULL, contact.GetFieldValue(2).vt);  // empty text reads as NULL
    EXPECT_EQ(VT_NULL, contact.GetFieldValue(4).vt);
    // Derivation 1 names the empty additional number: the contact keeps it, with the list's prefix.
    EXPECT_EQ(1, contact.GetDerivation());
    EXPECT_EQ(U("0"), contact.GetPhoneNumberWithPrefix());
    EXPECT_EQ(1, contact.GetPhoneFieldIndex());

    // A contact of another task keeps its interview values; the columns after them are still right.
    pRs->MoveNext();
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

TEST_P(ListTableTest, FragmentsFollowThePhoneAndEmailFields)
{
    struct Case {
        std::vector<CContactListField> fields;
        const char* pszPhone;       // telephone-present condition
        const char* pszExpression;  // current telephone
    };
    const Case cases[] = {
        {{Field("Name", 10, 50), Field("Mail", 10, 100, {3})}, "(1=0)", ""},
        {{Field("A", 10, 20, {2})}, "(COALESCE(LENGTH(RTRIM(CAST(\"A\" AS TEXT))),0)>0)", "\"A\""},
        {{Additional("C", 0), Field("A", 10, 20, {2}), Additional("B", 1)},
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
        CContactList::EraseAll();
    }

    // A field called like the key column is read under another name; the external id is never updated.
    AddList(4, false, {Field("tevinterview", 10, 20), Field("Ref", 10, 20, {1}), Field("Mail", 10, 100, {3})});
    CTestListDB db(4);
    db.Initialize(true, true);
    EXPECT_EQ(",\"tevinterview\" AS \"TevInterview_RENAMED_BY_QEL_FOR_SAFETY\",\"Ref\",\"Mail\"",
              db.GetFieldColumns().ToUtf8());
    EXPECT_EQ(",\"tevinterview\"=COALESCE(?,\"tevinterview\"),\"Mail\"=COALESCE(?,\"Mail\")", db.GetFieldUpdate().ToUtf8());
    EXPECT_EQ("(COALESCE(LENGTH(RTRIM(CAST(\"TevList4\".\"Mail\" AS TEXT))),0)>0)", db.GetEmailPresentCondition().ToUtf8());
    EXPECT_FALSE(db.GetStatement(CContactListDB::stmtGetContact).GetCommandText().IsEmpty());

    // A do-not-contact list gets its fragments but no contact columns and no statements, also when the
    // object held a sample list's before.
    AddList(5, true, {Field("Phone", 10, 20, {2})});
    CTestListDB& dnc = db;
    dnc.SetListId(5);
    dnc.Initialize(true, true);
    EXPECT_EQ(U(",\"Phone\""), dnc.GetFieldColumns());
    EXPECT_TRUE(dnc.GetContactColumns().IsEmpty());
    for (size_t i = 0; i < CContactListDB::kStatementCount; ++i)
        EXPECT_TRUE(dnc.GetStatement(static_cast<CContactListDB::EStatement>(i)).GetCommandText().IsEmpty()) << i;
}

TEST_P(ListTableTest, PreparedStatementsRunOnTheListTable)
{
    auto pList = AddList(7, false, {Field("Name", 10, 50), Field(kHostilePhone, 10, 20, {2}), Field("Zone", 4, 0, {6})});
    CTestListDB db(7);
    ASSERT_TRUE(Verify(db));
    Exec(CString(u"CREATE TABLE \"Numbers\" (\"Number\" INT NOT NULL PRIMARY KEY)"));
    for (int i = 1; i <= 10; ++i) Exec(CString(u"INSERT INTO \"Numbers\" VALUES (") + CString::FromUtf8(std::to_string(i)) + u")");
    for (int i = 1; i <= 4; ++i)
        Exec(CString(u"INSERT INTO \"TevList7\" (\"TevInterview\", \"Name\", ") + QuoteName(U(kHostilePhone)) + u") VALUES (" +
             CString::FromUtf8(std::to_string(i)) + u", 'N', '55')");
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevMode\" = 2 WHERE \"TevInterview\" = 4"));
    // The list's database is the test's: its dialect builds the statements.
    auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
    pConfiguration->SetId(30);
    pConfiguration->SetName(U("Lists"));
    pConfiguration->SetConnectionString(m_strConnect);
    ASSERT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
    pList->SetDatabaseConnectionConfiguration(30);
    db.Initialize(true, false);
    CADOConnection connection(m_pAdo);

    // Packed ids: 2 and 4 of the set, of which 4 is in another mode.
    CADOCommand& check = db.GetStatement(CContactListDB::stmtUpdateCallNowCheck);
    check.SetParameterList(0, std::vector<LONG>{2, 4});
    check.SetParameterLong(1, 2);
    auto pCount = check.ExecuteQuery(connection);
    EXPECT_EQ(1, CADODatabase::GetFieldLong(*pCount, 0, -1));

    CADOCommand& priority = db.GetStatement(CContactListDB::stmtUpdateSetPriority);
    priority.SetParameterDouble(0, 5.5);
    priority.SetParameterList(1, std::vector<LONG>{1, 3});
    priority.SetParameterLong(2, 2);
    EXPECT_EQ(2, priority.Execute(connection));

    CADOCommand& zone = db.GetStatement(CContactListDB::stmtUpdateSetTimeZone);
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
    EXPECT_EQ(5.5, contact.GetTelephonyWorkingPriority());
    EXPECT_EQ(17, contact.GetTimeZoneId());
    EXPECT_EQ(1, contact.GetMode());
    EXPECT_EQ(170, contact.GetFieldValue(2).lVal);
    EXPECT_EQ(U("55"), contact.GetPhoneNumberWithPrefix());

    CADOCommand& shift = db.GetStatement(CContactListDB::stmtUpdateTimeAvailableForNextShift);
    Exec(CString(u"UPDATE \"TevList7\" SET \"TevShiftAvailable\" = 2, \"TevLastTelephonyShiftPercentage\" = 50, "
                 u"\"TevTimeAvailableUTC\" = ") + (m_bPg ? CString(u"'2000-01-01'") : CString(u"'2000-01-01 00:00:00.000'")) +
         u" WHERE \"TevInterview\" = 1");
    shift.SetParameterDouble(0, 1.0);  // minutes per percent
    shift.SetParameterDateTime(1, COleDateTime(2026, 3, 2, 8, 0, 0));
    shift.SetParameterLong(2, 2);
    shift.SetParameterLong(3, -1);
    shift.SetParameterDateTime(4, COleDateTime(2026, 1, 1, 0, 0, 0));
    EXPECT_EQ(1, shift.Execute(connection));
    get.SetParameterLong(0, 1);
    pRow = get.ExecuteQuery(connection);
    db.ReadContact(contact, *pRow, 1);
    EXPECT_EQ(COleDateTime(2026, 3, 2, 8, 50, 0), contact.GetTimeTelephonyAvailable());
    EXPECT_EQ(CString(), db.m_strErrors);
}

QEL_INSTANTIATE_BACKENDS(ListTableTest);
QEL_INSTANTIATE_BACKENDS(PriorityTest);

}  // namespace
