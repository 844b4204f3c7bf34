// The contact search on both backends: the computed state, paging by contact id with its cap, conditions
// from the find-contact property list (bound values, wildcards, lists, bit masks, how actions combine),
// conditions on encrypted fields checked after decryption, and the mail-state rows of a mail type.
#include <gtest/gtest.h>

#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "platform/timeutil.h"
#include "server/lists/listsql.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/propertylist.h"

namespace {

// One search condition in the form the property list carries it. In the cases below nCond 0
// compares for equality with wildcards, 1 is less, 2 is greater and 5 finds the value anywhere in
// the text; nAction 1 makes alternatives and 2 negates.
struct SCondition {
    const char* pszParam;
    int nType;
    int nCond;
    const char* pszValue;
    int nAction;
};

// The tests fill list 7, describe a search with Conditions() and compare the ids from Ids() in the
// order the search returns them, so the ascending order by contact id is checked along with the
// hits.
class ContactSearchTest : public CListDbTest {
protected:
    // Flattens the conditions into numbered keys counted from 1: two conditions become Param1 to
    // Action1, Param2 to Action2 and a Count of 2.
    static CPropertyList Conditions(std::initializer_list<SCondition> conditions)
    {
        CPropertyList list;
        int n = 0;
        for (const SCondition& c : conditions) {
            ++n;
            // Captures the number by value, so the five keys of one condition carry the same
            // suffix.
            auto key = [n](const char16_t* psz) {
                CString str;
                str.Format(u"%s%d", psz, n);
                return str;
            };
            list.SetProperty(key(u"Param"), U(c.pszParam));
            list.SetProperty(key(u"Type"), static_cast<int32_t>(c.nType));
            list.SetProperty(key(u"Cond"), static_cast<int32_t>(c.nCond));
            list.SetProperty(key(u"Value"), U(c.pszValue));
            list.SetProperty(key(u"Action"), static_cast<int32_t>(c.nAction));
        }
        list.SetProperty(u"Count", static_cast<int32_t>(n));
        return list;
    }
    // The ids found, or the code when the search failed.
    std::vector<LONG> Ids(const CPropertyList* pConditions, int nMaxCount = -1, int nStartAfter = -1, int* pnCode = nullptr,
                          const CContactListDB::CFindContactOptionsPtr& pOptions = nullptr)
    {
        // The defaults of -1 mean no limit and a start at the first contact. The return code is
        // handed out separately because an empty result alone does not tell a failed search from
        // one without hits.
        std::unique_ptr<CContactListDB::CContactArray> pFound;
        const int nCode = m_pDb->FindContactsPaged(-1, pOptions, pConditions, nStartAfter, nMaxCount, pFound);
        if (pnCode) *pnCode = nCode;
        std::vector<LONG> ids;
        // The array may be missing after a failed search, which then counts as no ids.
        if (pFound)
            for (const CSmartPtr<CContact>& p : *pFound) ids.push_back(p->GetId());
        return ids;
    }
};

TEST_P(ContactSearchTest, StatesPagesAndTheirCap)
{
    Open();
    // The last argument is SQL text of column assignments, so column names need their quotes. A
    // column that is not named keeps what the fixture gives it; contacts 5, 6 and 8 rely on having
    // no mode.
    Contact(1, "Fresh", "\"TevMode\"=1");
    Contact(2, "Calling", "\"TevMode\"=1,\"TevInCall\"=1");
    Contact(3, "Done", "\"TevMode\"=1,\"TevLastTelephonyResult\"=0");
    Contact(4, "Over", "\"TevMode\"=1,\"TevIsOverCallback\"=1");
    Contact(5, "Zero", "\"TevPriority\"=0");
    Contact(6, "Quota", "\"TevQuotaReached\"=1");
    Contact(7, "Web", "\"TevMode\"=2,\"TevLastWebResult\"=1002");
    Contact(8, "Unused");
    std::unique_ptr<CContactListDB::CContactArray> pFound;
    // This is the overload without a condition list; the searches through Ids() use the one that
    // takes conditions, even when they pass null for them.
    ASSERT_EQ(0, m_pDb->FindContactsPaged(-1, nullptr, -1, -1, pFound));
    ASSERT_EQ(8U, pFound->size());
    // Index i belongs to contact i + 1. A reached quota (contact 6) and the web result 1002
    // (contact 7) share state 4. Contacts 5 and 6 have no mode, yet priority 0 and the reached
    // quota decide their state; only contact 8, with nothing set, stays at 0.
    const LONG states[] = {1, 5, 2, 3, 6, 4, 4, 0};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(static_cast<LONG>(i + 1), (*pFound)[i]->GetId());
        EXPECT_EQ(states[i], (*pFound)[i]->GetState()) << i + 1;
    }
    EXPECT_EQ(U("Calling"), (*pFound)[1]->GetFieldValue(1).GetString());

    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Ids(nullptr, 3));
    // The next page starts after the last id of the page before: after 5 with a limit of 2 come 6
    // and 7.
    EXPECT_EQ((std::vector<LONG>{6, 7}), Ids(nullptr, 2, 5));
    EXPECT_TRUE(Ids(nullptr, 0).empty());  // no limit in the statement, none kept
    // Bit n stands for state n, so 6 = 2 + 4 asks for states 1 and 2, which contacts 1 and 3 have.
    const CPropertyList states16 = Conditions({{"qelContactState", 1, 0, "6", 0}});  // bits 1 and 2
    EXPECT_EQ((std::vector<LONG>{1, 3}), Ids(&states16));
    const CPropertyList none = Conditions({{"qelContactState", 1, 0, "0", 0}});  // no bit: no condition
    EXPECT_EQ(8U, Ids(&none).size());
    // Bit 0 asks for mode 0 and takes in the contacts whose mode was never set.
    const CPropertyList modes = Conditions({{"qelContactMode", 1, 0, "1", 0}});  // mode NULL or 0
    EXPECT_EQ((std::vector<LONG>{5, 6, 8}), Ids(&modes));
    EXPECT_EQ(CString(), m_pDb->m_strErrors);
}

TEST_P(ContactSearchTest, ConditionsReachTheStatementAsValues)
{
    Open();
    // The name goes into SQL text here, so its quote is doubled and the row holds O'Brien. The
    // search value below has a single quote because it is bound.
    Contact(1, "O''Brien");
    Contact(2, "abc");
    Contact(3, "a*b");
    Contact(4, "50%");
    Contact(5, "500");
    // A star is a wildcard unless a backslash precedes it, and case is ignored: A\*B finds only
    // a*b. A percent sign is an ordinary character, so 50% finds contact 4 and not 500. A value
    // that cannot be an id finds nothing, whereas a lone star or an unknown field name restricts
    // nothing.
    struct SCase {
        SCondition cond;
        std::vector<LONG> expected;
    } cases[] = {
        {{"Name", 2, 0, "O'Brien", 0}, {1}},
        {{"Name", 2, 0, "ab*", 0}, {2}},
        {{"Name", 2, 0, "A\\*B", 0}, {3}},
        {{"Name", 2, 0, "50%", 0}, {4}},
        {{"Name", 2, 3, "50", 0}, {4, 5}},
        {{"Name", 2, 5, "b", 0}, {1, 2, 3}},
        {{"Name", 2, 0, "x' OR 1=1 --", 0}, {}},
        {{"qelContactId", 1, 0, "1;3", 0}, {1, 3}},
        {{"qelContactId", 1, 2, "-3", 0}, {4, 5}},  // the minus sign is dropped
        {{"qelContactId", 1, 0, "no digits", 0}, {}},
        {{"qelContactId", 4, 0, "2,4", 0}, {2, 4}},
        {{"qelContactId", 4, 0, "2,4) OR (1=1", 0}, {}},
        {{"qelContactId", 1, 0, "*", 0}, {1, 2, 3, 4, 5}},
        {{"Nothing", 2, 0, "x", 0}, {1, 2, 3, 4, 5}},
        {{"qelContactId", 1, 0, "2", 2}, {1, 3, 4, 5}},
    };
    for (const SCase& c : cases) {
        const CPropertyList list = Conditions({c.cond});
        EXPECT_EQ(c.expected, Ids(&list)) << c.cond.pszParam << " " << c.cond.pszValue;
    }
    // Alternatives on one field and comparison; different fields must both hold.
    const CPropertyList either = Conditions({{"qelContactId", 1, 0, "1", 1}, {"qelContactId", 1, 0, "2", 1}});
    EXPECT_EQ((std::vector<LONG>{1, 2}), Ids(&either));
    // Contact 1 is O'Brien and contact 2 is abc, so neither meets both conditions, although action
    // 1 would make them alternatives on a single field.
    const CPropertyList both = Conditions({{"qelContactId", 1, 0, "1", 1}, {"Name", 2, 0, "abc", 1}});
    EXPECT_TRUE(Ids(&both).empty());
    // Still five rows: the SQL pieces in the values above were compared as text and not run.
    EXPECT_EQ(U("5"), CString(Value(U("SELECT COUNT(*) FROM \"TevList7\"")).AsText()));
    EXPECT_EQ(CString(), m_pDb->m_strErrors);
}

TEST_P(ContactSearchTest, EncryptedFieldsAreCheckedAfterDecryption)
{
    Open();
    for (int n = 1; n <= 12; ++n) Contact(n, "c");
    // Contacts 4, 8 and 12 get the pin, so most rows read from the database are dropped only after
    // decryption.
    for (int n = 1; n <= 12; ++n) Secret(n, n % 4 == 0 ? "pin 77" : "other");
    // With a limit of 2 the search reads 1 and 2, then 3 and 4, and goes on until it has kept 4
    // and 8. The limit counts contacts kept, not rows read. The capital letters show that case is
    // ignored here too.
    const CPropertyList pin = Conditions({{"Secret", 2, 3, "PIN", 0}});
    // Passes of two rows: the first drops both; the paging goes on after the last id read.
    EXPECT_EQ((std::vector<LONG>{4, 8}), Ids(&pin, 2));
    EXPECT_EQ((std::vector<LONG>{4, 8, 12}), Ids(&pin));
    // Action 2 turns the first condition round: of twelve contacts the three with a pin go and
    // nine stay.
    const CPropertyList notPin = Conditions({{"Secret", 2, 3, "pin", 2}, {"Secret", 2, 0, "other", 0}});
    EXPECT_EQ(9U, Ids(&notPin).size());  // the second condition on the field does not count
    int nCode = 0;
    // An unsupported comparison on an encrypted field ends the whole search with a code; it is not
    // passed over as an unknown field name is.
    const CPropertyList less = Conditions({{"Secret", 2, 1, "x", 0}});
    EXPECT_TRUE(Ids(&less, -1, -1, &nCode).empty());
    EXPECT_EQ(CContactListDB::findBadComparison, nCode);
}

TEST_P(ContactSearchTest, EncryptedComparisonsByType)
{
    CContactListField number = Field("N", 4, 0);
    CContactListField when = Field("W", 8, 0);
    CContactListField text = Field("T", 10, 20);
    const COleDateTime odt(2026, 3, 10, 12, 0, 0);
    // The field is held by reference, so number, when and text must outlive the cases. Code 114
    // goes with a value that does not fit the type: 5x is refused and not read as 5. Code 115 goes
    // with a comparison the type does not offer, such as less on text.
    struct SCase {
        const CContactListField& field;
        _variant_t value;
        int nCond;
        const char* pszValue;
        int nCode;
        bool bHolds;
    } cases[] = {
        {number, _variant_t(LONG(5)), 0, "5", 0, true},   {number, _variant_t(LONG(5)), 1, "6", 0, true},
        {number, _variant_t(LONG(5)), 2, "6", 0, false},  {number, _variant_t(LONG(5)), 3, "5", 115, false},
        {number, _variant_t(LONG(5)), 0, "5x", 114, false}, {when, _variant_t(odt), 0, "2026-03-10 12:00:00", 0, true},
        {when, _variant_t(odt), 1, "2026-03-11 00:00:00", 0, true}, {text, _variant_t(U("Hello")), 0, "h*O", 0, true},
        {text, _variant_t(U("Hello")), 4, "LLO", 0, true}, {text, _variant_t(U("Hello")), 1, "a", 115, false},
    };
    for (const SCase& c : cases) {
        bool bHolds = false;
        EXPECT_EQ(c.nCode, CContactListDB(7).CheckEncryptedCondition(c.field, c.value, {U(c.pszValue), c.nCond, true}, bHolds))
            << c.pszValue;
        // On an error the result says nothing, so the false in those cases is only a filler.
        if (c.nCode == 0) {
            EXPECT_EQ(c.bHolds, bHolds) << c.pszValue;
        }
    }
    // The second argument is the pattern. A question mark needs exactly one character: the star in
    // a*b fills it as ordinary text, while ab has nothing between its letters.
    EXPECT_TRUE(CContactListDB::MatchWildcard(U("a*b"), U("a?b")));
    EXPECT_FALSE(CContactListDB::MatchWildcard(U("ab"), U("a?b")));
    // There is no b in the text, so the match must fail. A matcher that tried each way of sharing
    // 5000 characters among 40 stars would practically never return; this case holds the running
    // time down.
    EXPECT_FALSE(CContactListDB::MatchWildcard(CString(std::u16string(5000, u'a')), CString(std::u16string(40, u'*') + u"b*")));
}

TEST_P(ContactSearchTest, MailStatesOfAMailType)
{
    CTestListDB& db = Open();
    bool bChanged = false;
    ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bChanged));
    // Leaves only the mails inserted below to decide the states.
    Exec(U("DELETE FROM \"TevEmail7\""));
    Contact(1, "blank");
    Contact(2, "zero", "\"TevPriority\"=0");
    Contact(3, "mailed");
    Contact(4, "failed");
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\") VALUES (3,0,0,'2026-03-01 10:00:00')"));
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\") VALUES (4,0,2,'2026-03-01 10:00:00')"));
    db.EnsureConnection(U("test"));
    // The query comes back as text and is run here as a subselect, so it must stay valid inside
    // parentheses and keep its column names.
    const CString strQuery = db.GetMailStateQuery(0);
    ASSERT_FALSE(strQuery.IsEmpty());
    // SQLite sorts NULL first and PostgreSQL last. COALESCE turns a missing state into -1, so
    // contact 4's blank row comes before its mail row on both.
    auto pRs = m_pConn->Prepare(U("SELECT \"TevInterview\",\"TevState\",\"BlankReason\" FROM (") + strQuery +
                              U(") s ORDER BY \"TevInterview\",COALESCE(\"TevState\",-1)"));
    pRs->Execute();
    std::vector<CString> rows;
    while (pRs->Fetch()) {
        CString str;
        // Builds id, state and reason separated by commas, with a dash for NULL, as in 4,2,-.
        for (int i = 0; i < 3; ++i) str += (i ? U(",") : CString()) + (pRs->GetValue(i).IsNull() ? U("-") : CString(pRs->GetValue(i).AsText()));
        rows.push_back(str);
    }
    // Without an e-mail field every blank contact lacks a valid address (4) unless its priority is 0 (6); the
    // failed first mail leaves its contact blank and lists it with its newest mail as well.
    EXPECT_EQ((std::vector<CString>{U("1,-,4"), U("2,-,6"), U("3,0,-"), U("4,-,4"), U("4,2,-")}), rows);
}

TEST_P(ContactSearchTest, KeysOverResultsMailsAndPhones)
{
    CTestListDB& db = Open();
    bool bChanged = false;
    ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bChanged));
    Exec(U("DELETE FROM \"TevEmail7\""));
    Contact(1, "a", "\"TevLastTelephonyResult\"=5,\"TevLastTelephonySubResult\"=3,\"TevCallCount\"=1,\"TevIsOverCallback\"=0");
    Contact(2, "b", "\"TevLastTelephonyResult\"=5,\"TevCallCount\"=2,\"TevIsOverCallback\"=0");
    Contact(3, "c");
    Contact(4, "d", "\"TevPriority\"=0");
    // Contact 2 has 5 as its last result but 7:1 in its only call row. qelTelResults finds it by
    // 7, which shows that this key looks through the calls and not at the contact's last result.
    Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevState\",\"TevSubState\",\"CallID\") VALUES (2,'2026-03-01 10:00:00',7,1,90)"));
    // Contact 1's mail has been read once; contact 2's has state 5 and no read, which keeps the
    // two apart in the mail cases.
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\",\"ReadCount\",\"LastReadTimeUTC\") "
           "VALUES (1,0,0,'2026-03-01 10:00:00',1,'2026-03-01 11:00:00')"));
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\") VALUES (2,0,5,'2026-03-01 10:00:00')"));
    // A semicolon separates entries and a colon the result from its sub-result. In -1;5:3;1:2:3
    // the first entry finds contacts 3 and 4, which have no result, the second finds contact 1,
    // and the last, with one part too many, adds nothing. For mails the part before the colon is
    // the mail type, and commas separate alternative codes.
    struct SCase {
        SCondition cond;
        std::vector<LONG> expected;
    } cases[] = {
        {{"qelLastTelResult", 1, 0, "5", 0}, {1, 2}},
        {{"qelLastTelResult", 1, 0, "5:3", 0}, {1}},
        {{"qelLastTelResult", 1, 0, "-1;5:3;1:2:3", 0}, {1, 3, 4}},
        {{"qelTelResults", 1, 0, "7", 0}, {2}},
        {{"qelTelResults", 1, 0, "7:1", 0}, {2}},
        {{"qelTelResults", 1, 0, "8", 0}, {}},
        {{"qelLastMailResult", 1, 0, "0:2102", 0}, {1}},
        {{"qelLastMailResult", 1, 0, "0:2205", 0}, {2}},
        {{"qelLastMailResult", 1, 0, "0:2006,2200", 0}, {2, 4}},
        {{"qelLastMailResult", 1, 0, "0:2004", 0}, {3}},  // no e-mail field: the address is invalid
        {{"qelLastMailResult", 1, 0, "2102", 0}, {1, 2, 3, 4}},  // no mail type: left out
        {{"qelAnyPhone", 2, 0, "01", 0}, {1}},
        {{"qelAnyPhone", 2, 3, "550", 0}, {1, 2, 3, 4}},
        {{"qelAnyPhone", 2, 0, "0'1", 0}, {}},
        {{"qelNumberResult", 1, 0, "3001", 0}, {3, 4}},
        {{"qelNumberResult", 1, 0, "3007", 0}, {4}},
        {{"qelNumberResult", 1, 0, "3010", 0}, {1, 2}},
        {{"qelNumberResult", 1, 0, "3020,5", 0}, {}},
        {{"qelNumberResult", 1, 0, "3001,3030", 0}, {3, 4}},
    };
    for (const SCase& c : cases) {
        const CPropertyList list = Conditions({c.cond});
        EXPECT_EQ(c.expected, Ids(&list)) << c.cond.pszParam << " " << c.cond.pszValue;
    }
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactSearchTest, ContactsAvailableToAnAgent)
{
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetCallbackType(3);
    // The list works with this very object, so the later SetCallbackType(0) on pSettings changes
    // the next search without being handed over again.
    m_pList->SetAppointmentSettings(pSettings);
    Open();
    // The table stays empty: agent 5 is not logged on, and its contacts are found all the same.
    Exec(U("CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
    Contact(1, "Free", "\"TevMode\"=1");
    Contact(2, "Own", "\"TevMode\"=1,\"TevAppAgentId\"=5,\"TevAppImportance\"=1");
    Contact(3, "Others", "\"TevMode\"=1,\"TevAppAgentId\"=6,\"TevAppImportance\"=1");
    Contact(4, "OthersOnly", "\"TevMode\"=1,\"TevAppAgentId\"=6,\"TevAppForAgentOnly\"=1");
    Contact(5, "Calling", "\"TevMode\"=1,\"TevInCall\"=1");
    Contact(6, "Done", "\"TevMode\"=1,\"TevLastTelephonyResult\"=0");
    Contact(7, "Reached", "\"TevMode\"=1,\"TevQuotaReached\"=1");
    // For agent 5, contact 1 is free and 2 is its own. Contact 3 has an appointment with agent 6,
    // which type 3 leaves open to others and type 0 does not. Contact 4 is kept for agent 6 alone,
    // 5 is in a call, 6 is completed and 7 has reached its quota.
    const CPropertyList available = Conditions({{"qelContactAvailable", 1, 0, "5", 0}});
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Ids(&available));
    // Type 0: an appointment belongs to its agent alone.
    pSettings->SetCallbackType(0);
    EXPECT_EQ((std::vector<LONG>{1, 2}), Ids(&available));
    // Not an agent id: no condition. Without appointment settings the search fails with 104.
    const CPropertyList bad = Conditions({{"qelContactAvailable", 1, 0, "x", 0}});
    // All seven come back, even the one in a call and the completed one, because the whole
    // condition is dropped.
    EXPECT_EQ(7U, Ids(&bad).size());
    m_pList->SetAppointmentSettings(nullptr);
    int nCode = 0;
    EXPECT_TRUE(Ids(&available, -1, -1, &nCode).empty());
    EXPECT_EQ(104, nCode);
    // Empty although the last search failed: code 104 is reported through the return value alone.
    EXPECT_EQ(CString(), m_pDb->m_strErrors);
}

TEST_P(ContactSearchTest, QuotaTokensWithoutAQuotaFindNone)
{
    Open();
    Contact(1, "One");
    Contact(2, "Two");
    // Nothing to ask which categories count in the tokens: none, not every contact.
    const CPropertyList tokens = Conditions({{"qelQuotaTokens", 4, 0, "3,4", 0}});
    // Starts at -1 so that the 0 checked below must come from the search: finding nothing is a
    // success here, not an error.
    int nCode = -1;
    EXPECT_TRUE(Ids(&tokens, -1, -1, &nCode).empty());
    EXPECT_EQ(0, nCode);
    // No contact is in the tokens, so the negated condition holds for all of them and the name
    // alone picks contact 2.
    const CPropertyList notIn = Conditions({{"qelQuotaTokens", 4, 0, "3", 2}, {"Name", 2, 0, "Two", 0}});
    EXPECT_EQ((std::vector<LONG>{2}), Ids(&notIn));
}

// An options object's root group as the search conditions build it.
class CTestOptions : public CContactListDB::IFindCriteria {
public:
    CTestOptions(int nOperator, int nCode) : m_nOperator(nOperator), m_nCode(nCode) {}
    int BuildCondition(CString& strWhere, CContactListDB::SFindContext& context, CBoundStatement& st) const override
    {
        // Returns before anything is written, so a failing options object leaves the statement and
        // the context as they were.
        if (m_nCode) return m_nCode;
        // A root operator of 0 is left alone; any other is replaced by the one under test, where 2
        // is NOT.
        if (context.nRootOperator != 0) context.nRootOperator = m_nOperator;
        strWhere = u"\"TevInterview\"<>?";
        // One value for the one placeholder above. Values are bound in the order of the question
        // marks, so text and values have to be added together.
        st.AddLong(2);
        // This condition does not go into the SQL text; it is left in the context to be checked
        // against the decrypted field.
        context.encrypted.emplace(u"Secret", CContactListDB::SEncryptedCondition{u"x*", 0, true});
        return 0;
    }

private:
    int m_nOperator, m_nCode;
};

TEST_P(ContactSearchTest, ConditionsOfAnOptionsObject)
{
    Open();
    // The statement takes out contact 2 and leaves 1, 3 and 4. Of these only contact 1 has a
    // secret matching x*, so it is the one found with operator 0 and the one dropped under NOT.
    // Contact 4 has no secret and counts as not matching. Contact 2 stays out both times, so NOT
    // does not turn the SQL text round.
    for (int n = 1; n <= 4; ++n) Contact(n, "N");
    Secret(1, "xa");
    Secret(2, "xb");
    Secret(3, "ya");
    // No contact has this name, so a single id found proves that the list was passed over in
    // favour of the options object.
    const CPropertyList ignored = Conditions({{"Name", 2, 0, "nobody", 0}});
    auto ids = [&](const CContactListDB::CFindContactOptionsPtr& pOptions, int* pnCode) { return Ids(&ignored, -1, -1, pnCode, pOptions); };
    int nCode = -1;
    // The property list is not read; the encrypted condition must hold.
    EXPECT_EQ((std::vector<LONG>{1}), ids(std::make_shared<CTestOptions>(0, 0), &nCode));
    EXPECT_EQ(0, nCode);
    // Under NOT a condition that holds drops the row.
    EXPECT_EQ((std::vector<LONG>{3, 4}), ids(std::make_shared<CTestOptions>(2, 0), &nCode));
    // An error of the options object ends the search with its code and a line.
    EXPECT_TRUE(ids(std::make_shared<CTestOptions>(0, 114), &nCode).empty());
    EXPECT_EQ(114, nCode);
    EXPECT_EQ(1U, m_log.CountContaining(u"CContactListDB::FindContacts(7): Error 114 when creating WHERE condition for find contact"));
}

}  // namespace

// Gives every TEST_P of the fixture its backends; a new one added above runs on both without being
// registered separately.
QEL_INSTANTIATE_BACKENDS(ContactSearchTest);
