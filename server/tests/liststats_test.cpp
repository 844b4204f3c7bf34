// List statistics on both backends: contacts by telephony state and blank reason, calls by result for one
// agent or all, called contacts by last result, and contacts by mail state, each at its fixed positions.
#include <gtest/gtest.h>

#include "server/tests/listdbfixture.h"

namespace {

// Fills list 7's tables with a few rows by plain SQL and checks the count vectors that the
// statistics readers build from them on each backend. A test opens the database, adds rows through
// Contact and Exec, calls a reader and compares chosen positions through At. One contact can count
// at several positions, for example in a total and under its result, so a vector's sum is used
// only to show that an empty list gives zeros. At the end the database object must have collected
// no error text.
class ListStatsTest : public CListDbTest {
protected:
    // The phone goes into the statement as SQL, so the caller writes the quotes or NULL itself.
    // The extra text is a SET list run as a second statement; left empty, the other columns keep
    // the table's defaults.
    void Contact(int nId, const char* pszPhone, const char* pszExtra = "")
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Phone\") VALUES (") + Num(nId) + u"," + Num(nId) + u"," + U(pszPhone) + u")");
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    static std::vector<int> At(const std::vector<int>& counts, std::initializer_list<size_t> positions)
    {
        std::vector<int> out;
        // at() throws for a position beyond the vector, so a result that is too short fails the
        // test instead of reading past its end.
        for (size_t n : positions) out.push_back(counts.at(n));
        return out;
    }
    static int Sum(const std::vector<int>& counts)
    {
        int n = 0;
        for (int c : counts) n += c;
        return n;
    }
    // As the start date this means no lower limit, so rows without a time count too.
    static COleDateTime Null()
    {
        COleDateTime odt;
        odt.SetStatus(COleDateTime::null);
        return odt;
    }
};

TEST_P(ListStatsTest, ContactsCallsAndLastCalls)
{
    CTestListDB& db = Open();
    std::vector<int> counts;
    ASSERT_TRUE(db.ReadStatsPerContact(Null(), counts));
    EXPECT_EQ(42U, counts.size());
    EXPECT_EQ(0, Sum(counts));

    Contact(1, "'5551'");                                                              // callable: reason 1
    Contact(2, "'5552'", "\"TevQuotaReached\"=1");                                     // 2
    Contact(3, "'5553'", "\"TevDoNotCallListId\"=4");                                  // 3
    Contact(4, "NULL");                                                                // 4
    Contact(5, "'5555'", "\"TevMode\"=2");                                             // 5
    Contact(6, "'5556'", "\"TevPriority\"=0");                                         // 6
    Contact(7, "'5557'", "\"TevLastTelephonyResult\"=9,\"TevIsOverCallback\"=0,\"TevCallCount\"=1,\"TevLastTelephonyResponseUTC\"='2026-03-10 10:00:00'");
    Contact(8, "'5558'", "\"TevLastTelephonyResult\"=28,\"TevIsOverCallback\"=1,\"TevCallCount\"=3,\"TevLastTelephonyResponseUTC\"='2026-03-01 10:00:00'");
    Contact(9, "'5559'", "\"TevLastTelephonyResult\"=0,\"TevCallCount\"=1,\"TevLastTelephonyResponseUTC\"='2026-03-10 10:00:00'");
    Contact(10, "'55510'", "\"TevLastTelephonyResult\"=50,\"TevCallCount\"=1");
    counts.assign(3, 100);  // resized, and counted on
    ASSERT_TRUE(db.ReadStatsPerContact(Null(), counts));
    // The three old entries are added to, 100 + 9, 100 + 6 and 100 + 1, while the positions gained
    // by resizing start from 0.
    EXPECT_EQ((std::vector<int>{109, 106, 101, 1, 1, 1, 1, 1, 1, 0, 1, 1}), At(counts, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
    std::vector<int> fresh;
    ASSERT_TRUE(db.ReadStatsPerContact(Null(), fresh));
    EXPECT_EQ((std::vector<int>{9, 6, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}), At(fresh, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40}));
    std::vector<int> since;
    ASSERT_TRUE(db.ReadStatsPerContact(COleDateTime(2026, 3, 5, 0, 0, 0), since));
    // Only contacts 7 and 9 responded after 5 March. Contact 8 dates from 1 March and the others
    // have no response time, so the 6 at position 1 falls to 0.
    EXPECT_EQ((std::vector<int>{2, 0, 1, 1, 0}), At(since, {0, 1, 8, 11, 12}));

    // Four calls of contact 7 on 1 to 4 March with states 9, 18, 27 and 0. Calls 1 and 3 belong to
    // agent 11, calls 2 and 4 to agent 12.
    for (int n = 1; n <= 4; ++n)
        Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevState\",\"AgentID\",\"CallID\") VALUES (7,'2026-03-0") + Num(n) +
             U(" 10:00:00',") + (n == 4 ? U("0") : Num(n * 9)) + u"," + Num(n % 2 ? 11 : 12) + u"," + Num(n) + u")");
    std::vector<int> calls;
    ASSERT_TRUE(db.ReadStatsPerCall(0, Null(), calls));
    EXPECT_EQ(32U, calls.size());
    // Agent 0 stands for all agents. Position 0 counts the four calls, position 1 the one with
    // state 0 and position 2 the other three, which also appear at state plus 2: 11, 20 and 29.
    EXPECT_EQ((std::vector<int>{4, 1, 3, 1, 1, 1}), At(calls, {0, 1, 2, 11, 20, 29}));
    std::vector<int> agent;
    ASSERT_TRUE(db.ReadStatsPerCall(12, COleDateTime(2026, 3, 3, 0, 0, 0), agent));
    // Call 2 is too early for the start date, which leaves agent 12 with call 4 alone.
    EXPECT_EQ((std::vector<int>{1, 1, 0}), At(agent, {0, 1, 2}));

    std::vector<int> last;
    ASSERT_TRUE(db.ReadStatsPerLastCall(Null(), last));
    EXPECT_EQ(33U, last.size());
    // Counted from the contacts' own last result, as only contact 7 has call rows. Results 9 and
    // 28 appear at result plus 3, so at 12 and 31, and together make the 2 at position 3.
    EXPECT_EQ((std::vector<int>{4, 1, 2, 1, 1}), At(last, {0, 2, 3, 12, 31}));  // result 50 only in 0
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListStatsTest, ContactsByMailState)
{
    CTestListDB& db = Open();
    bool bChanged = false;
    ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bChanged));
    // Leaves the rows inserted below as the only source of the mail counts.
    Exec(U("DELETE FROM \"TevEmail7\""));
    for (int n = 1; n <= 10; ++n) {
        Contact(n, "'555'");
        Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\",\"LastReadTimeUTC\") VALUES (") + Num(n) +
             U(",0,0,'2026-03-01 10:00:00',") + (n <= 3 ? U("'2026-03-01 11:00:00'") : U("NULL")) + u")");
    }
    Contact(11, "'555'", "\"TevPriority\"=0");
    Contact(12, "'555'");
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\",\"LastResult\") VALUES (12,0,0,'2026-03-01 10:00:00',1002)"));
    Contact(13, "'555'");
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\") VALUES (13,0,6,'2026-03-01 10:00:00')"));
    std::vector<std::vector<int>> perMail;
    ASSERT_TRUE(db.ReadStatsPerMail(perMail));
    ASSERT_EQ(static_cast<size_t>(m_pList->GetMailCount() + 1), perMail.size());  // the first mail and each follow-up
    const std::vector<int>& c = perMail[0];
    // Position 7 holds 7 + 3 + 1 = 11, and position 25 all 13 contacts: those 11, the bounced one
    // and the blank one.
    ASSERT_EQ(26U, c.size());
    // 7 sent unread and 3 read without a result, one with 1002; one bounced soft; one blank with priority 0.
    EXPECT_EQ((std::vector<int>{1, 1, 11, 7, 3, 1, 1, 1, 1, 1, 13}), At(c, {0, 6, 7, 8, 9, 10, 13, 17, 22, 24, 25}));
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

// The TEST_P cases above run only through this instantiation.
QEL_INSTANTIATE_BACKENDS(ListStatsTest);
