// The contact search's condition tree on both backends: the criterion each type builds with its value
// rewritten and its errors, conditions on encrypted fields and the groups they may stand in, the XML form
// with copies, and the contacts a tree selects when the list database's search runs it.
#include <gtest/gtest.h>

#include "model/contacts/contact.h"
#include "server/lists/findcontactconditions.h"
#include "server/lists/listsql.h"
#include "server/tests/listdbfixture.h"
#include "server/tests/servertestutil.h"
#include "tevcmn/timetools.h"

namespace {

using CConditionPtr = std::shared_ptr<CFindInStatsCondition>;

using servertest::U;
using CGroupPtr = std::shared_ptr<CFindInStatsNestedCondition>;

// The leaf comes back as the base pointer that AddCondition takes, though a contact condition is
// built, so tests that need the field name must cast down again. The field name matters for type
// 33, which searches a list field by name; elsewhere it stays empty.
CConditionPtr Cond(LONG nType, LONG nRelation, const char* pszValue, const char* pszField = "")
{
    auto p = std::make_shared<CFindContactCondition>();
    p->SetParam(nType);
    p->SetRelation(nRelation);
    p->SetValue(CString::FromUtf8(pszValue));
    p->SetFieldName(CString::FromUtf8(pszField));
    return p;
}

// As the tests below show, operator 0 joins its children with AND, 1 with OR and 2 negates; 3
// builds the same text as 0, and a negative operator yields no condition at all. Conditions and
// nested groups are kept in two separate lists.
std::shared_ptr<CFindContactNestedCondition> Group(LONG nOperator, std::initializer_list<CConditionPtr> conditions,
                                                   std::initializer_list<CGroupPtr> groups = {})
{
    auto p = std::make_shared<CFindContactNestedCondition>();
    p->SetOperator(nOperator);
    for (const auto& c : conditions) p->AddCondition(c);
    for (const auto& g : groups) p->AddNestedCondition(g);
    return p;
}

class FindContactConditionsTest : public CListDbTest {
protected:
    // The context is returned along with the text because conditions on encrypted fields leave
    // their comparison there and not in the SQL.
    struct SBuilt {
        int nCode = 0;
        std::string strText;
        CContactListDB::SFindContext context;
    };
    // Calls the tree directly, without running a search. List id 7 is what shows up in the
    // expected texts, as in TevCall7 or "7 IN (3,7)". The context only borrows the database
    // pointer, so a result must not be used for database access once m_pDb is replaced. The
    // statement is dropped at the end, so the tests compare text and code only.
    SBuilt Build(const CFindContactNestedCondition& tree)
    {
        SBuilt built;
        built.context.nListId = 7;
        built.context.pDb = m_pDb.get();
        CBoundStatement st;
        CString strText;
        built.nCode = tree.BuildCondition(strText, built.context, st);
        built.strText = strText.ToUtf8();
        return built;
    }
    // One condition alone in an AND group, without its parentheses.
    SBuilt One(LONG nType, LONG nRelation, const char* pszValue, const char* pszField = "")
    {
        SBuilt built = Build(*Group(0, {Cond(nType, nRelation, pszValue, pszField)}));
        // A group puts each child in parentheses, so "(1=0)" becomes "1=0" here. The size check
        // keeps substr from starting beyond the end of an empty text, and a failed build is left
        // as it came.
        if (built.nCode == 0 && built.strText.size() >= 2) built.strText = built.strText.substr(1, built.strText.size() - 2);
        return built;
    }
    // The ids the tree selects, or the code when the search failed.
    std::vector<LONG> Ids(const std::shared_ptr<CFindContactNestedCondition>& pTree, int* pnCode = nullptr)
    {
        // The array may stay null after the call, which gives an empty id list. An empty list
        // alone therefore does not tell a search without hits from one that failed; callers pass
        // pnCode to tell them apart.
        std::unique_ptr<CContactListDB::CContactArray> pFound;
        const int nCode = m_pDb->FindContactsPaged(-1, pTree, nullptr, -1, -1, pFound);
        if (pnCode) *pnCode = nCode;
        std::vector<LONG> ids;
        if (pFound)
            for (const CSmartPtr<CContact>& p : *pFound) ids.push_back(p->GetId());
        return ids;
    }
};

TEST_P(FindContactConditionsTest, TheCriterionOfEachType)
{
    Open();
    // The criteria are built here without FindContactsPaged, so the test opens the connection
    // itself.
    m_pDb->EnsureConnection(U("test"));
    CString strZone;
    // The id is looked up and not written as a number, so the case does not depend on how the time
    // zones are numbered.
    strZone.Format(u"COALESCE(\"TevTimeZoneId\",-1)=%d", CTimeTools::FindTimeZone(u"Europe/Berlin"));
    // Some values need decoding to follow the table. For type 5, 9 is bits 0 and 3, which stand
    // for modes 0 and 4. For type 13, "3;5:2" is state 3 in any substate, or state 5 with substate
    // 2, the latter packed as 2*100+5 = 205. Type 2 compares the given ids with the list's own id
    // 7, and a value that is no number ends as 1=0, which selects nothing.
    struct SCase {
        LONG nType;
        LONG nRelation;
        const char* pszValue;
        int nCode;
        std::string strText;  // the whole criterion; empty: not compared
    } cases[] = {
        {1, 0, "2,4", 0, "COALESCE(\"TevInterview\",0) IN (2,4)"},
        {3, 0, "5", 0, "COALESCE(\"TevState\",0) IN (0,2)"},  // bits 0 and 2
        {3, 0, "0", 0, "\"TevState\" IS NULL"},                // no bit: the empty list
        {5, 0, "9", 0, "COALESCE(COALESCE(\"TevMode\",0),0) IN (0,4)"},
        {11, 2, "3", 0, "COALESCE(\"TevPriority\",1)>3"},
        {20, 0, "", 0, "COALESCE(COALESCE(\"TevDoNotCallListId\",0),0) IN (0)"},
        {31, 0, "7", 0, "COALESCE(\"TevInterviewFiltered\",0)=1"},
        {32, 0, "Europe/Berlin", 0, strZone.ToUtf8()},
        {32, 0, "Nowhere/Else", 114, ""},  // an unknown zone name
        {32, 0, "", 114, ""},
        {22, 0, "", 0, "\"TevAppManual\"=1 OR \"TevLastTelephonyResult\"=9"},
        {2, 0, "3,7", 0, "7 IN (3,7)"},
        {2, 0, "x", 0, "1=0"},
        {13, 0, "-1", 0, "\"TevInterview\" IN (SELECT \"TevInterview\" FROM \"TevCall7\" WHERE (1=1))"},
        {13, 0, "3;5:2", 0,
         "\"TevInterview\" IN (SELECT \"TevInterview\" FROM \"TevCall7\" WHERE COALESCE(\"TevState\",-1) IN (3) OR "
         "COALESCE(\"TevSubState\",0)*100+COALESCE(\"TevState\",-1) IN (205))"},
        {13, 0, "1:2:3", 114, ""},
        {13, 0, "a", 114, ""},
        {16, 0, "3001,3002", 0, "(COALESCE(\"TevCallCount\",0)=0 AND COALESCE(\"TevLastTelephonyResult\",-1)=-1)"},
        {16, 0, "3030,4", 0, "(\"TevIsOverCallback\"=1)"},
        {16, 0, "29", 114, ""},
        {16, 0, "1,x", 114, ""},
        {17, 0, ":2001", 114, ""},
        {17, 0, "1:", 114, ""},
        {17, 0, "1:2999", 114, ""},
        {17, 0, "2001", 114, ""},
        {30, 0, "4,5", 0, "1=0"},  // no quota to ask
        {4, 0, "1", 115, ""},
        {0, 0, "1", 115, ""},
        {34, 0, "1", 115, ""},
        {33, 0, "x", 301, ""},  // no field named so
    };
    for (const SCase& c : cases) {
        // Type 33 gets the name of a field the list does not have, which leads to code 301.
        const SBuilt built = One(c.nType, c.nRelation, c.pszValue, c.nType == 33 ? "Nothing" : "");
        EXPECT_EQ(c.nCode, built.nCode) << c.nType << " " << c.pszValue;
        if (c.nCode != 0 || c.strText.empty()) continue;
        EXPECT_EQ(c.strText, built.strText) << c.nType << " " << c.pszValue;
    }
    // The own types need a value; the appointment alone does without.
    for (LONG nType : {2, 7, 13, 16, 17, 30}) EXPECT_EQ(101, One(nType, 0, "").nCode) << nType;
    // Two mail-state clauses inside the mail-state rows of mail type 1.
    const SBuilt mail = One(17, 0, "1:2001,2200");
    ASSERT_EQ(0, mail.nCode);
    // The part before the colon is the mail type, the rest are the states. 2001 becomes the clause
    // with the null state and 2200 the one with a state other than 0; each has its own
    // parentheses, so the OR between them cannot regroup their parts.
    EXPECT_NE(std::string::npos, mail.strText.find("WHERE (m.\"TevState\" IS NULL AND m.\"BlankReason\"=1) OR (m.\"TevState\"<>0))"))
        << mail.strText;
    const std::string strQuery = m_pDb->GetMailStateQuery(1).ToUtf8();
    // find() locates an empty text at position 0, so without this check the next one would pass on
    // any criterion.
    ASSERT_FALSE(strQuery.empty());
    EXPECT_NE(std::string::npos, mail.strText.find(strQuery));
    // A field's criterion names it quoted, a text compared as a pattern.
    const std::string strPattern = One(33, 3, "O'B", "Name").strText;
    EXPECT_NE(std::string::npos, strPattern.find("LOWER(CAST(\"Name\" AS TEXT)) LIKE LOWER(")) << strPattern;
    // Relation 3 matches the beginning of the text, hence the % at the end only. The quote of the
    // value is doubled to stay inside the SQL literal.
    EXPECT_NE(std::string::npos, strPattern.find("'O''B%'")) << strPattern;
}

// An encrypted value cannot be compared in SQL. The condition therefore puts a constant into the
// text that excludes no row, and records the real comparison in context.encrypted under the
// field's name. That works only where the comparison can narrow the result on its own: under OR, a
// row it rejects might still qualify through a sibling.
TEST_P(FindContactConditionsTest, EncryptedFieldsOnlyInTheOutermostGroup)
{
    Open();
    m_pDb->EnsureConnection(U("test"));
    // Under an outermost NOT: not included, a term that the NOT turns into every row.
    SBuilt built = Build(*Group(2, {Cond(33, 3, "pin", "Secret")}));
    ASSERT_EQ(0, built.nCode);
    EXPECT_EQ("NOT(1=0)", built.strText);
    EXPECT_EQ(2, built.context.nRootOperator);
    // The checks below dereference begin(), which needs an entry to be there.
    ASSERT_EQ(1U, built.context.encrypted.size());
    const CContactListDB::SEncryptedCondition& cond = built.context.encrypted.begin()->second;
    EXPECT_EQ(U("Secret"), built.context.encrypted.begin()->first);
    EXPECT_EQ(U("pin"), cond.strValue);
    EXPECT_EQ(3, cond.nCond);
    // Under NOT a contact is wanted when the recorded comparison does not hold.
    EXPECT_FALSE(cond.bExpectHolds);
    // Under AND (0 or 3) included, whatever the relation.
    for (LONG nOperator : {0, 3}) {
        built = Build(*Group(nOperator, {Cond(33, 1, "x", "Secret"), Cond(1, 0, "1")}));
        ASSERT_EQ(0, built.nCode) << nOperator;
        // 1=1 is neutral under AND, so the SQL narrows by the id alone.
        EXPECT_EQ("(1=1) AND (COALESCE(\"TevInterview\",0) IN (1))", built.strText);
        EXPECT_TRUE(built.context.encrypted.begin()->second.bExpectHolds);
    }
    // Under OR or in a nested group: refused.
    EXPECT_EQ(115, Build(*Group(1, {Cond(33, 0, "x", "Secret")})).nCode);
    // Both groups are AND here, so it is the nesting that is refused, and the inner group's code
    // comes out of the outer one.
    EXPECT_EQ(115, Build(*Group(0, {}, {Group(0, {Cond(33, 0, "x", "Secret")})})).nCode);
    // A group without children, and a group with a negative operator (no condition at all).
    EXPECT_EQ(114, Build(*Group(0, {})).nCode);
    // Type 4 alone fails with 115, as the table of the first test shows. Code 0 here means that
    // the children of such a group are not built.
    built = Build(*Group(-1, {Cond(4, 0, "1")}));
    EXPECT_EQ(0, built.nCode);
    EXPECT_EQ("", built.strText);
}

TEST_P(FindContactConditionsTest, TheTreeSelectsTheContacts)
{
    CTestListDB& db = Open();
    bool bChanged = false;
    ASSERT_TRUE(db.VerifyCreateEmailTable(m_pCatalog, m_pAdo, false, bChanged));
    // Leaves the mail inserted below as the only one the mail case can find.
    Exec(U("DELETE FROM \"TevEmail7\""));
    // Columns not named in these calls matter as well: with a null priority counted as 1,
    // "priority above 1" selects contact 1 alone. The name goes into an SQL literal, so its quote
    // is doubled here, while the search value "o'brien" has a single one.
    Contact(1, "O''Brien", "\"TevPriority\"=5,\"TevCallCount\"=2,\"TevLastTelephonyResult\"=9,\"TevIsOverCallback\"=0,\"TevMode\"=1");
    Contact(2, "abc", "\"TevAppManual\"=1,\"TevMode\"=2");
    Contact(3, "a*b", "\"TevLastTelephonyResult\"=0,\"TevCallCount\"=1,\"TevIsOverCallback\"=0");
    Contact(4, "50%", "\"TevPriority\"=0");
    Exec(U("UPDATE \"TevList7\" SET \"Phone\"='12a54' WHERE \"TevInterview\"=4"));
    // The cases "5:2" and "5" both find this call, the first through 2*100+5 = 205, the second
    // through the state alone.
    Exec(U("INSERT INTO \"TevCall7\" (\"TevInterview\",\"TevTimeUTC\",\"TevState\",\"TevSubState\",\"CallID\") VALUES (3,'2026-03-01 10:00:00',5,2,90)"));
    Exec(U("INSERT INTO \"TevEmail7\" (\"TevInterview\",\"TevType\",\"TevState\",\"TevTimeUTC\") VALUES (2,0,5,'2026-03-01 10:00:00')"));
    // Contacts 3 and 4 are given no secret here; the search under NOT still has to return them.
    Secret(1, "pin 1");
    Secret(2, "other");
    // The ids are compared as vectors, so their order counts too. In "wild" the C++ literal stands
    // for A\*B, where the backslash makes the star an ordinary character; in "phone" the bare star
    // is a wildcard, and in "phone literal" the underscore is not one. A lone star as priority
    // sets no restriction, which leaves "star" to its id condition.
    struct SCase {
        const char* pszName;
        std::shared_ptr<CFindContactNestedCondition> pTree;
        std::vector<LONG> expected;
    } cases[] = {
        {"ids", Group(0, {Cond(1, 0, "1,3")}), {1, 3}},
        {"priority", Group(0, {Cond(11, 2, "1")}), {1}},
        {"or", Group(1, {Cond(11, 2, "1"), Cond(22, 0, "")}), {1, 2}},
        {"not", Group(2, {}, {Group(1, {Cond(11, 2, "1"), Cond(1, 0, "2")})}), {3, 4}},
        {"star", Group(0, {Cond(11, 2, "*"), Cond(1, 0, "2")}), {2}},
        {"quoted", Group(0, {Cond(33, 0, "o'brien", "Name")}), {1}},
        {"wild", Group(0, {Cond(33, 0, "A\\*B", "Name")}), {3}},
        {"percent", Group(0, {Cond(33, 0, "50%", "Name")}), {4}},
        {"injection", Group(0, {Cond(33, 0, "x' OR 1=1 --", "Name")}), {}},
        {"phone", Group(0, {Cond(7, 0, "12*4")}), {4}},
        {"phone literal", Group(0, {Cond(7, 0, "1_a54")}), {}},
        {"phone end", Group(0, {Cond(7, 0, "03")}), {3}},
        {"history", Group(0, {Cond(13, 0, "5:2")}), {3}},
        {"history state", Group(0, {Cond(13, 0, "5")}), {3}},
        {"telephony", Group(0, {Cond(16, 0, "0")}), {3}},
        {"called", Group(0, {Cond(16, 0, "3020")}), {1}},
        {"never", Group(0, {Cond(16, 0, "3001")}), {2, 4}},
        {"mail", Group(0, {Cond(17, 0, "0:2205")}), {2}},
        {"list", Group(0, {Cond(2, 0, "7,8")}), {1, 2, 3, 4}},
        {"other list", Group(0, {Cond(2, 0, "8")}), {}},
        {"tokens", Group(0, {Cond(30, 0, "3")}), {}},
        {"mode", Group(0, {Cond(5, 0, "4")}), {2}},  // bit 2: mode 2
        {"encrypted", Group(0, {Cond(33, 3, "PIN", "Secret")}), {1}},
        {"not encrypted", Group(2, {Cond(33, 3, "pin", "Secret")}), {2, 3, 4}},
    };
    for (const SCase& c : cases) {
        int nCode = -1;
        EXPECT_EQ(c.expected, Ids(c.pTree, &nCode)) << c.pszName;
        // Several cases expect no contact, and a failed search would look just the same without
        // this check.
        EXPECT_EQ(0, nCode) << c.pszName;
    }
    // A criterion that cannot be built fails the search with its code.
    int nCode = 0;
    EXPECT_TRUE(Ids(Group(0, {Cond(16, 0, "29")}), &nCode).empty());
    EXPECT_EQ(114, nCode);
    // A criterion that cannot be built is told by the return code alone and is not reported as a
    // database error.
    EXPECT_EQ(CString(), db.m_strErrors);
}

// Needs no database, so it is a plain TEST that runs once and not per backend.
TEST(FindContactConditions, XmlFormAndCopies)
{
    // Details carries the field name. The innermost condition leaves out Relation and Value, which
    // must not stop the parsing.
    const CString strXml = U(
        "<FindContactNestedCondition Operator=\"1\"><Conditions>"
        "<FindContactCondition Param=\"33\" Relation=\"3\" Value=\"a&amp;b\" Details=\"Name\"/>"
        "<FindContactCondition Param=\"11\" Relation=\"2\" Value=\"1\"/></Conditions>"
        "<NestedConditions><FindContactNestedCondition Operator=\"2\"><Conditions>"
        "<FindContactCondition Param=\"22\"/></Conditions></FindContactNestedCondition></NestedConditions>"
        "</FindContactNestedCondition>");
    const auto pTree = CFindContactNestedCondition::FromXmlText(strXml);
    ASSERT_TRUE(pTree);
    EXPECT_EQ(1, pTree->GetOperator());
    ASSERT_EQ(2U, pTree->GetConditions().size());
    // The lists hold base pointers; the cast succeeds only if the parser created the contact
    // class, the one asked for its field name below.
    const auto* pField = dynamic_cast<const CFindContactCondition*>(pTree->GetConditions()[0].get());
    ASSERT_TRUE(pField);
    EXPECT_EQ(33, pField->GetParam());
    EXPECT_EQ(3, pField->GetRelation());
    EXPECT_EQ(U("a&b"), pField->GetValue());
    EXPECT_EQ(U("Name"), pField->GetFieldName());
    ASSERT_EQ(1U, pTree->GetNestedConditions().size());
    const auto* pNested = dynamic_cast<const CFindContactNestedCondition*>(pTree->GetNestedConditions()[0].get());
    ASSERT_TRUE(pNested);
    EXPECT_EQ(2, pNested->GetOperator());
    EXPECT_EQ(22, pNested->GetConditions().at(0)->GetParam());

    // Written and read back; a copy is made of the contact classes and keeps the field names.
    const auto pBack = CFindContactNestedCondition::FromXmlText(CXmlSerializable::ObjectToXml(pTree.get()));
    ASSERT_TRUE(pBack);
    EXPECT_TRUE(pTree->IsEqual(pBack.get()));
    // A copy that went through the base classes would lose the contact types and with them the
    // field names, so the casts below check the type of a condition and of a nested group.
    const CFindContactNestedCondition copy(*pTree);
    EXPECT_TRUE(pTree->IsEqual(&copy));
    const auto* pCopied = dynamic_cast<const CFindContactCondition*>(copy.GetConditions()[0].get());
    ASSERT_TRUE(pCopied);
    EXPECT_EQ(U("Name"), pCopied->GetFieldName());
    // The copy owns conditions of its own, so changing one tree does not alter the other.
    EXPECT_NE(pTree->GetConditions()[0].get(), pCopied);
    EXPECT_TRUE(dynamic_cast<const CFindContactNestedCondition*>(copy.GetNestedConditions()[0].get()));

    // Texts that are no criteria.
    for (const char* psz : {"<FindContactNestedCondition Operator=\"1\"><Conditions>", "not xml", "",
                            "<FindCallNestedCondition Operator=\"0\"/>"})
        EXPECT_FALSE(CFindContactNestedCondition::FromXmlText(U(psz))) << psz;
}

}  // namespace

// Gives the TEST_P cases above their backends; without it they would have no parameters to run
// with.
QEL_INSTANTIATE_BACKENDS(FindContactConditionsTest);
