// A list's tables verified as a whole (its verification state, progress lines, the follow-up updates), the
// rebuilds of its indexes, and the call-back shifts of its calls, on both backends.
#include <gtest/gtest.h>

#include "model/agents/shift.h"
#include "model/contacts/callbackoptions.h"
#include "platform/timeutil.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/dbtestenv.h"

namespace {

class CViewsListDB : public CTestListDB {
public:
    using CTestListDB::CTestListDB;
    void RequestViewRebuild() override { ++m_nViewRequests; }
    int m_nViewRequests = 0;
};

class ListVerifyTest : public CListDbTest {
protected:
    void Exec(const CString& strSql)
    {
        try {
            CListDbTest::Exec(strSql);
        } catch (const _com_error& e) {
            FAIL() << strSql.ToUtf8() << ": " << e.Description().ToUtf8();
        }
    }
    // The progress lines since the last call, without the common head.
    std::vector<std::string> Progress()
    {
        std::vector<std::string> lines;
        const auto all = m_log.Lines();
        for (size_t i = m_nLinesSeen; i < all.size(); ++i) {
            const int nAt = all[i].second.Find(u"Verifying list tables - ");
            if (nAt >= 0) lines.push_back(all[i].second.Mid(nAt + 24).ToUtf8());
        }
        m_nLinesSeen = all.size();
        return lines;
    }
    bool Verify(CViewsListDB& db, bool& bExisted, bool bLst = false)
    {
        bool bCategories = false;
        return db.VerifyCreateTables(m_pAdo, bLst, false, &bExisted, true, &bCategories);
    }
    bool Exists(const char* pszTable)
    {
        auto p = m_pConn->Prepare(Dialect().TableExistsQuery());
        p->BindText(0, U(pszTable).view());
        p->Execute();
        return p->Fetch();
    }
    // The list's three tables made, the object initialised.
    CTestListDB& OpenAll()
    {
        CTestListDB& db = Open();
        bool bChanged = false;
        EXPECT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bChanged));
        return db;
    }
    size_t m_nLinesSeen = 0;
};

TEST_P(ListVerifyTest, ANewListIsVerifiedOnceAndItsStateHoldsForLaterCalls)
{
    CViewsListDB db(7);
    bool bExisted = true;
    ASSERT_TRUE(Verify(db, bExisted));
    EXPECT_FALSE(bExisted);
    EXPECT_EQ(3, m_pList->GetTableVerificationStatus());
    EXPECT_EQ(1, db.m_nViewRequests);
    EXPECT_TRUE(Exists("TevList7") && Exists("TevCall7") && Exists("TevEmail7"));
    const std::vector<std::string> expected{"List = List 7 (ID 7)",        "Opening connection",
                                            "Checking table",              "Verifying TevList table",
                                            "Verifying TevCall table",     "Verifying TevEmail table",
                                            "completed with result 1 (1:1:1:1:1:1)", "Verifying views"};
    EXPECT_EQ(expected, Progress());
    EXPECT_EQ(CString(), db.m_strErrors);

    // Finished (whether it succeeded or failed): later calls do nothing, whichever object makes them.
    for (LONG nState : {3, 2}) {
        m_pList->SetTableVerificationStatus(nState);
        CViewsListDB other(7);
        bExisted = false;
        EXPECT_TRUE(Verify(other, bExisted));
        EXPECT_TRUE(bExisted);
        EXPECT_EQ(nState, m_pList->GetTableVerificationStatus());
        EXPECT_EQ((std::vector<std::string>{"List = List 7 (ID 7)", "DONE"}), Progress());
        EXPECT_EQ(0, other.m_nViewRequests);
    }

    // A list file is always verified, and asks for no views.
    CViewsListDB lst(7);
    EXPECT_TRUE(Verify(lst, bExisted, true));
    EXPECT_EQ(0, lst.m_nViewRequests);
    EXPECT_EQ(3, m_pList->GetTableVerificationStatus());
}

TEST_P(ListVerifyTest, AVerificationThatRunsElsewhereIsWaitedForFiveMinutes)
{
    CTestClock clock;
    m_pList->SetTableVerificationStatus(1);
    CViewsListDB db(7);
    bool bExisted = false;
    const ULONGLONG nStart = GetTickCount64();
    EXPECT_FALSE(Verify(db, bExisted));
    EXPECT_GE(GetTickCount64() - nStart, 300000u);
    EXPECT_LT(GetTickCount64() - nStart, 300200u);
    EXPECT_EQ(1, m_pList->GetTableVerificationStatus());  // left to the verification that runs
    EXPECT_FALSE(Exists("TevList7"));
}

// The follow-ups of a table that existed: the e-mail rows' last result when that column is new.
TEST_P(ListVerifyTest, AnExistingListsNewMailResultColumnTakesTheContactsLastWebResult)
{
    OpenAll();
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevLastWebResult\",\"Phone\") VALUES (1,4,'1'),(2,7,'2')"));
    Exec(U("ALTER TABLE \"TevEmail7\" DROP COLUMN \"LastResult\""));
    // Contact 1 has mails of types 1 and 2, contact 2 of type 1; contact 3 is not in the list.
    const char* const mails[] = {"1,1", "1,2", "1,2", "2,1", "3,1"};
    int nMail = 0;
    for (const char* pszMail : mails) {
        ++nMail;
        Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"ReadCount\",\"TevTimeUTC\") VALUES (") + U(pszMail) +
             u"," + Num(nMail) + u",'2026-03-02 10:0" + Num(nMail) + u":00.000')");
    }
    CViewsListDB db(7);
    bool bExisted = false;
    ASSERT_TRUE(Verify(db, bExisted)) << db.m_strErrors.ToUtf8();
    EXPECT_TRUE(bExisted);
    auto results = [&] {
        auto p = m_pConn->Prepare(U("SELECT COALESCE(\"LastResult\",-1) FROM \"TevEmail7\" ORDER BY \"ReadCount\""));
        p->Execute();
        std::string str;
        while (p->Fetch()) str += std::to_string(p->GetValue(0).AsInt64()) + " ";
        return str;
    };
    EXPECT_EQ("-1 4 4 7 -1 ", results());
    const auto lines = Progress();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Updating TevEmail.LastResult from TevList.TevLastWebResult"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListVerifyTest, IndexesAreRebuiltAndAMissingOneIsReported)
{
    CTestListDB& db = OpenAll();
    EXPECT_TRUE(db.RebuildIndexes());
    EXPECT_TRUE(db.RebuildIndexesForNewContacts());
    EXPECT_TRUE(db.RebuildIndexesForTelephony());
    EXPECT_EQ(CString(), db.m_strErrors);

    // The web selection's index, made once.
    auto webIndexes = [&] {
        auto p = m_pConn->Prepare(Dialect().IndexesQuery());
        p->BindText(0, u"TevList7");
        p->Execute();
        int n = 0;
        while (p->Fetch())
            if (CString(p->GetValue(0).AsText()) == u"TevList7_IX_TevWebWorkingPriority") ++n;
        return n;
    };
    EXPECT_TRUE(db.VerifyCreateWebPriorityIndex());
    EXPECT_TRUE(db.VerifyCreateWebPriorityIndex());
    EXPECT_EQ(1, webIndexes());

    Exec(U("DROP INDEX \"TevList7_IX_TevSkillCategory\""));
    EXPECT_FALSE(db.RebuildIndexesForTelephony());
    EXPECT_EQ(0, db.m_strErrors.Find(u"CContactListDB::RebuildIndexesForTelephony: ")) << db.m_strErrors.ToUtf8();
}

// Without an external id field there is no index of it: the rebuild after an import of new contacts
// succeeds all the same.
class ListVerifyNoExternalIdTest : public ListVerifyTest {
protected:
    std::vector<CContactListField> Fields() const override { return {Field("Name", 10, 50), Field("Phone", 10, 20, 2)}; }
};

TEST_P(ListVerifyNoExternalIdTest, NewContactsRebuildWithoutTheExternalIdsIndex)
{
    CTestListDB& db = OpenAll();
    EXPECT_TRUE(db.RebuildIndexesForNewContacts());
    EXPECT_TRUE(db.RebuildIndexes());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListVerifyTest, CallsGetTheShiftTheyFellInByTheRespondentsLocalTime)
{
    CTestListDB& db = Open();
    // Shift 1: Monday 07:00-09:00 and Tuesday 00:00-23:59; shift 2: Monday 08:00-12:00; shift 3: Monday
    // 00:00-01:00. 2026-03-02 is a Monday.
    CShiftArray shifts;
    CShift first(1), second(2), third(3);
    first.AddShiftNode(CShiftNode(0, 7 * 60, 9 * 60));
    first.AddShiftNode(CShiftNode(1, 0, 1439));
    second.AddShiftNode(CShiftNode(0, 8 * 60, 12 * 60));
    third.AddShiftNode(CShiftNode(0, 0, 60));
    shifts.Add(first);
    shifts.Add(second);
    shifts.Add(third);
    auto pOptions = std::make_shared<CCallbackOptions>();
    pOptions->SetShifts(shifts);
    m_pList->SetCallbackOptions(pOptions);

    struct Call {
        const char* pszUtc;
        const char* pszOffset;  // respondent's, in seconds
        int nExpected;          // -1: NULL
    };
    const Call calls[] = {
        {"2026-03-02 08:00:00", "0", 1},        // both Monday windows hold it: the first shift's
        {"2026-03-02 10:00:00", "0", 2},
        {"2026-03-02 07:00:00", "7200", 1},     // 09:00 local: the first window ends with it
        {"2026-03-02 08:00:00", "NULL", -1},
        {"2026-03-01 23:30:00", "3600", 3},     // Sunday in UTC, Monday 00:30 local
        {"2026-03-02 00:30:00", "-3600", -1},   // Sunday 23:30 local
        {"2026-03-03 23:59:00", "0", 1},        // the window's last minute begins
        {"2026-03-03 23:59:30", "0", -1},       // and ends with it
        {"2026-03-02 13:00:00", "0", -1},
    };
    int nCall = 0;
    for (const Call& c : calls) {
        ++nCall;
        Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevUTCOffsetRespondent\",\"TevShift\",\"CallID\") "
               "VALUES (") + Num(nCall) + u",'" + U(c.pszUtc) + u".000'," + U(c.pszOffset) + u",9," + Num(nCall) + u")");
    }
    auto shiftsOfCalls = [&] {
        auto p = m_pConn->Prepare(U("SELECT COALESCE(\"TevShift\",-1) FROM \"TevCall7\" ORDER BY \"CallID\""));
        p->Execute();
        std::vector<int> v;
        while (p->Fetch()) v.push_back(static_cast<int>(p->GetValue(0).AsInt64()));
        return v;
    };
    ASSERT_TRUE(db.UpdateShiftForCalls());
    std::vector<int> expected;
    for (const Call& c : calls) expected.push_back(c.nExpected);
    EXPECT_EQ(expected, shiftsOfCalls());

    // No shift at all: every call has none.
    pOptions = std::make_shared<CCallbackOptions>();
    m_pList->SetCallbackOptions(pOptions);
    ASSERT_TRUE(db.UpdateShiftForCalls());
    EXPECT_EQ(std::vector<int>(std::size(calls), -1), shiftsOfCalls());
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListVerifyTest);
QEL_INSTANTIATE_BACKENDS(ListVerifyNoExternalIdTest);
