// The search conditions over the statistics: the WHERE text each condition and group gives, the options
// the find-call parameters mark, the XML form, copies and comparison; and what the texts select when they
// run on the statistics tables of each backend.
#include <gtest/gtest.h>

#include <set>

#include "db/dialect.h"
#include "model/contacts/findcallconditions.h"
#include "model/xml/objectsfromxml.h"
#include "testsupport/dbtestenv.h"
#include "xmltestutil.h"

namespace {

// The dialect for the expected texts that name no other. Its literals are plain quoted ones, so a
// backslash put in by the builder appears once in the SQL; the PostgreSQL test passes its own
// dialect because the same text needs different quoting there.
const CDbDialect& Lite() { return CDbDialect::Get(DbDialectKind::SQLite); }

// The value goes in as the user typed it; filtering, wildcard translation and quoting take place
// when the WHERE text is built. Action defaults to 0 because it leaves no trace in the WHERE text;
// it matters to the XML and comparison tests.
std::shared_ptr<CFindCallCondition> Cond(LONG nParam, LONG nRelation, const char16_t* pszValue, LONG nAction = 0)
{
    auto p = std::make_shared<CFindCallCondition>();
    p->SetParam(nParam);
    p->SetRelation(nRelation);
    p->SetValue(pszValue);
    p->SetAction(nAction);
    return p;
}

// The operator numbers, as the expected texts show them: 0 joins with AND, 1 joins with OR, 2
// negates, and 3 joins with AND but gives each child its own annotation alias. Conditions and
// nested groups go in through separate calls, so the order between the two kinds is not what
// decides their order in the SQL.
std::shared_ptr<CFindCallNestedCondition> Group(LONG nOperator,
                                                std::initializer_list<std::shared_ptr<CFindInStatsCondition>> conditions,
                                                std::initializer_list<std::shared_ptr<CFindInStatsNestedCondition>> groups = {})
{
    auto p = std::make_shared<CFindCallNestedCondition>();
    p->SetOperator(nOperator);
    for (const auto& c : conditions) p->AddCondition(c);
    for (const auto& g : groups) p->AddNestedCondition(g);
    return p;
}

struct SBuilt {
    int nCode;
    std::string strText;
};

// Takes the options from the caller so that a test can read, after the build, which tables were
// marked and how many annotation aliases were handed out. The return code is kept beside the text
// because an empty text can mean either a refusal or a condition that sets no limit.
SBuilt Build(const CFindInStatsNestedCondition& group, CFindCallOptions& options)
{
    CString strText;
    const int nCode = group.GetDBCriterium(strText, options);
    return {nCode, xmltest::U8(strText)};
}

// Starts with fresh options at each call. Options gather state during a build, so sharing them
// between unrelated builds would let the group operator and alias count of one reach the next.
SBuilt Build(const CFindInStatsNestedCondition& group, const CDbDialect& dialect = Lite())
{
    CFindCallOptions options(dialect);
    return Build(group, options);
}

// One condition alone in an AND group, without its parentheses.
SBuilt One(LONG nParam, LONG nRelation, const char16_t* pszValue, const CDbDialect& dialect = Lite())
{
    // The condition is asked directly, so no group has set an operator in the options. That also
    // shows that a condition can write its text without a group around it.
    CString strText;
    CFindCallOptions options(dialect);
    const int nCode = Cond(nParam, nRelation, pszValue)->GetDBCriterium(strText, options);
    return {nCode, xmltest::U8(strText)};
}

// A parameter whose kind the base does not know.
class COddCondition : public CFindInStatsCondition {
public:
    // Reports success with a usable column, so the build gets as far as the value kind and fails
    // there and not on the column.
    int GetDBColumn(CString& strColumn, CString&, CFindInStatsOption&) const override
    {
        strColumn = u"c";
        return 0;
    }
    int GetValueKind(const CFindInStatsOption&) const override { return 9; }
};

}  // namespace

TEST(FindInStatsCondition, ValuesBecomeConditionsByKind)
{
    const std::string strLike = "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER(";
    // Four parameters stand for the four value kinds: 3 is a number, 11 a text, 2 a date and 5 an
    // id list. Relations 0, 1 and 2 are equal, less and greater for numbers and dates; for texts 3
    // is begins with, 4 ends with and 5 contains, while 1 is treated like a plain match. Id lists
    // give IN for relation 2 as well as 0.
    const struct {
        LONG nParam, nRelation;
        const char16_t* pszValue;
        const char* pszText;
    } s_cases[] = {
        // numbers: "," is the point, everything but digits and the point goes (the sign too)
        {3, 0, u"3", "sc.\"Total_Time\"=3"},
        {3, 1, u"1,5", "sc.\"Total_Time\"<1.5"},
        {3, 2, u"60 s", "sc.\"Total_Time\">60"},
        {3, 0, u"-5", "sc.\"Total_Time\"=5"},
        {3, 4, u"5", ""},  // no such relation for numbers
        // texts: the user's wildcards, with quotes doubled inside the literal
        {11, 0, u"O'Neil*", "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('O''Neil%') ESCAPE '\\'"},
        {11, 0, u"50% off?", "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('50\\% off_') ESCAPE '\\'"},
        {11, 0, u"a\\*b\\?_", "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('a*b?\\_') ESCAPE '\\'"},
        {11, 5, u"abc", "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('%abc%') ESCAPE '\\'"},
        {11, 3, u"abc", "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('abc%') ESCAPE '\\'"},
        {11, 4, u"abc", "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('%abc') ESCAPE '\\'"},
        {11, 1, u"a*", "LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('a%') ESCAPE '\\'"},
        // dates, read as dates
        {2, 0, u"2024-01-31T00:00:00", "sc.\"StartTimeUTC\"='2024-01-31 00:00:00.000'"},
        {2, 2, u"2024-01-31 13:05", "sc.\"StartTimeUTC\">'2024-01-31 13:05:00.000'"},
        {2, 5, u"2024-01-31", ""},
        // id lists keep digits, commas and points
        {5, 0, u"12; 13, x14", "COALESCE(sc.\"ListID\",0) IN (1213,14)"},
        {5, 2, u"7", "COALESCE(sc.\"ListID\",0) IN (7)"},
        // an empty value asks for none, whatever the relation
        {3, 2, u"", "sc.\"Total_Time\" IS NULL OR sc.\"Total_Time\"=0"},
        {11, 5, u"", "sc.\"CLI\" IS NULL OR qel_len(CAST(sc.\"CLI\" AS TEXT))=0"},
        {2, 1, u"", "sc.\"StartTimeUTC\" IS NULL"},
        {5, 0, u"", "sc.\"ListID\" IS NULL"},
    };
    CScopedAssertCount asserts;
    for (const auto& c : s_cases) {
        const SBuilt built = One(c.nParam, c.nRelation, c.pszValue);
        // Zero is expected for the rows without text too: a relation that does not suit the kind
        // is not reported through the code, so a caller sees a condition that simply writes
        // nothing.
        EXPECT_EQ(0, built.nCode) << c.pszText;
        EXPECT_EQ(c.pszText, built.strText) << xmltest::U8(CString(c.pszValue));
    }
    // Two asserts over the whole table, as many as there are rows that expect an empty text.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

TEST(FindInStatsCondition, ValuesThatAreNoNumberDateOrListAreRefused)
{
    // What counts is what remains after filtering. "abc" and "x" leave no digit and are refused,
    // not taken for the empty value that asks for none. "1.2.3" keeps two points, "1,,2" and "12,"
    // leave an empty list entry, and "2024-13-45" has the shape of a date but no such month.
    const struct {
        LONG nParam;
        const char16_t* pszValue;
    } s_cases[] = {{3, u"abc"}, {3, u"1.2.3"}, {3, u"."}, {2, u"yesterday"}, {2, u"2024-13-45"},
                   {5, u"1,,2"}, {5, u"12,"}, {5, u"x"}, {5, u"1..2"}};
    for (const auto& c : s_cases) {
        const SBuilt built = One(c.nParam, 0, c.pszValue);
        EXPECT_EQ(FIND_IN_STATS_BAD_VALUE, built.nCode) << xmltest::U8(CString(c.pszValue));
        // A refusal leaves no half-written condition behind.
        EXPECT_EQ("", built.strText);
    }
    // An unknown value kind: never true.
    COddCondition odd;
    odd.SetValue(u"1");
    // Filled beforehand to show that the text is replaced and not appended to. With "1=0" in its
    // place, even a caller that overlooked the code would select no rows.
    CString strText = u"kept?";
    CFindCallOptions options(Lite());
    EXPECT_EQ(FIND_IN_STATS_UNKNOWN_VALUE_KIND, odd.GetDBCriterium(strText, options));
    EXPECT_EQ(CString(u"1=0"), strText);
}

TEST(FindInStatsCondition, PostgreSqlLiteralsReadTheSameWhateverItsBackslashSetting)
{
    const CDbDialect& pg = CDbDialect::Get(DbDialectKind::PgSql);
    // An E'' literal reads backslashes as escapes under either server setting, so each one is
    // doubled. The user's % is no wildcard and becomes \%, then \\% inside the literal, and the
    // ESCAPE character is doubled the same way. C++ doubles all of these once more in the expected
    // string.
    EXPECT_EQ("LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER(E'O''Neil\\\\%') ESCAPE E'\\\\'", One(11, 0, u"O'Neil%", pg).strText);
    // A date without a time means midnight. The CAST gives the literal a timestamp type with
    // milliseconds, where SQLite compares plain text.
    EXPECT_EQ("sc.\"StartTimeUTC\"<CAST('2024-01-31 00:00:00.000' AS timestamp(3))", One(2, 1, u"2024-01-31", pg).strText);
    // Parameter 40 has no column of its own: the end is computed as the start plus Total_Time in
    // seconds, and the value is still read as a date.
    EXPECT_EQ("qel_dateadd('s', sc.\"Total_Time\", sc.\"StartTimeUTC\")>CAST('2024-01-31 00:00:00.000' AS timestamp(3))",
              One(40, 2, u"2024-01-31", pg).strText);
}

TEST(FindInStatsNestedCondition, GroupsJoinTheirChildrenInParentheses)
{
    // conditions before nested groups, whatever the order they were added in
    auto pOr = Group(1, {Cond(11, 0, u"a"), Cond(10, 0, u"b")});
    auto pAnd = Group(0, {Cond(3, 0, u"3")}, {pOr});
    pAnd->AddCondition(Cond(3, 1, u"1,5"));
    // Each child stands in its own parentheses. Without those around the nested group, AND would
    // bind tighter than its OR and the first half of the OR would be joined to the outer
    // conditions.
    EXPECT_EQ("(sc.\"Total_Time\"=3) AND (sc.\"Total_Time\"<1.5) AND ((LOWER(CAST(sc.\"CLI\" AS TEXT)) LIKE LOWER('a') ESCAPE '\\') OR "
              "(LOWER(CAST(sc.\"DID\" AS TEXT)) LIKE LOWER('b') ESCAPE '\\'))",
              Build(*pAnd).strText);

    // The negation encloses the whole text of the nested group, so it applies to the OR and not
    // just to its first condition.
    EXPECT_EQ("NOT((sc.\"Total_Time\"=1) OR (sc.\"Total_Time\"=2))",
              Build(*Group(2, {}, {Group(1, {Cond(3, 0, u"1"), Cond(3, 0, u"2")})})).strText);
    EXPECT_EQ("NOT(sc.\"Total_Time\"=60)", Build(*Group(2, {Cond(3, 0, u"60")})).strText);

    // "*" leaves its condition out with the separator; a group left with nothing writes nothing.
    EXPECT_EQ("(sc.\"Total_Time\"=1) OR (sc.\"Total_Time\"=2)",
              Build(*Group(1, {Cond(3, 0, u"1"), Cond(11, 0, u"*"), Cond(3, 0, u"2")})).strText);
    // Both levels end up empty here. Writing the operator regardless would give "NOT()", which is
    // no valid SQL, so the emptiness has to travel up to the outer group. It also shows that "*"
    // leaves out a number condition as it does a text one.
    const SBuilt any = Build(*Group(0, {Cond(11, 0, u"*")}, {Group(2, {Cond(3, 0, u"*")})}));
    EXPECT_EQ(0, any.nCode);
    EXPECT_EQ("", any.strText);

    // Groups without children, and operators outside 0 to 3.
    EXPECT_EQ(FIND_IN_STATS_BAD_VALUE, Build(*Group(0, {})).nCode);
    EXPECT_EQ(FIND_IN_STATS_BAD_VALUE, Build(*Group(2, {})).nCode);
    // The outer group has a child, but that child is itself empty, and its refusal is passed up.
    // This differs from a group whose conditions were all "*", which is accepted and sets no
    // limit.
    EXPECT_EQ(FIND_IN_STATS_BAD_VALUE, Build(*Group(1, {}, {Group(0, {})})).nCode);
    // An operator such as 7 yields success and no text, so a caller cannot tell it by the code
    // from a group that sets no limit.
    const SBuilt odd = Build(*Group(7, {Cond(3, 0, u"1")}));
    EXPECT_EQ(0, odd.nCode);
    EXPECT_EQ("", odd.strText);

    // A refused value stops the build with its code.
    EXPECT_EQ(FIND_IN_STATS_BAD_VALUE, Build(*Group(0, {Cond(3, 0, u"1"), Cond(3, 0, u"x")})).nCode);
}

TEST(FindInStatsNestedCondition, OptionsFollowTheGroupsBuilt)
{
    // Before a build there is no group operator, shown by -1, and the next group counts as the top
    // one. Both change as soon as a group is built, so options that have been used do not describe
    // a fresh start.
    CFindCallOptions options(Lite());
    EXPECT_TRUE(options.m_bTopLevel);
    EXPECT_EQ(-1, options.m_nGroupOperator);
    Build(*Group(1, {Cond(3, 0, u"1")}), options);
    EXPECT_EQ(1, options.m_nGroupOperator);
    EXPECT_FALSE(options.m_bTopLevel);

    // From the first AND group on, the operator stays 0.
    CFindCallOptions options2(Lite());
    Build(*Group(0, {Cond(3, 0, u"1")}, {Group(1, {Cond(3, 0, u"2")})}), options2);
    // The OR group is built inside the AND group; had it overwritten the operator, this would read
    // 1.
    EXPECT_EQ(0, options2.m_nGroupOperator);
}

TEST(FindCallCondition, ParametersMarkTheirTablesAndAliases)
{
    // The marks tell whoever writes the FROM clause which tables the WHERE text refers to. A mark
    // that is missing would leave an alias such as sa or sig undefined in the statement.
    CFindCallOptions calls(Lite());
    EXPECT_EQ("(sc.\"Total_Time\">60)", Build(*Group(0, {Cond(3, 2, u"60")}), calls).strText);
    EXPECT_TRUE(calls.m_bUsesCalls);
    EXPECT_FALSE(calls.m_bUsesAgents || calls.m_bUsesInboundGroups || calls.m_bUsesOutboundGroups ||
                 calls.m_bUsesQuotaTokens || calls.m_bUsesRecordings);
    // No annotation condition was built, so no san alias needs a join.
    EXPECT_EQ(0, calls.m_nAnnotationAliases);

    EXPECT_EQ("(qel_dateadd('s', sc.\"Total_Time\", sc.\"StartTimeUTC\")<'2024-01-31 00:00:00.000')",
              Build(*Group(0, {Cond(40, 1, u"2024-01-31T00:00:00")})).strText);

    // Each row names its flag by a pointer to member, so one loop can check a different flag each
    // time. The value "12,13" suits both kinds in the table: the id parameters turn it into an IN
    // list, while 23 is a text and keeps the comma as an ordinary character.
    const struct {
        LONG nParam;
        bool CFindCallOptions::*pmMark;
        const char* pszColumn;
    } s_marks[] = {
        {4, &CFindCallOptions::m_bUsesAgents, "COALESCE(sa.\"AgentID\",0) IN (12,13)"},
        {8, &CFindCallOptions::m_bUsesInboundGroups, "COALESCE(sig.\"InboundGroupID\",0) IN (12,13)"},
        {9, &CFindCallOptions::m_bUsesOutboundGroups, "COALESCE(sog.\"OutboundGroupID\",0) IN (12,13)"},
        {22, &CFindCallOptions::m_bUsesQuotaTokens, "COALESCE(sqc.\"QuotaToken\",0) IN (12,13)"},
        {23, &CFindCallOptions::m_bUsesRecordings, "LOWER(CAST(src.\"MessageFile\" AS TEXT)) LIKE LOWER('12,13') ESCAPE '\\'"},
    };
    for (const auto& m : s_marks) {
        CFindCallOptions options(Lite());
        EXPECT_EQ(std::string("(") + m.pszColumn + ")", Build(*Group(0, {Cond(m.nParam, 0, u"12,13")}), options).strText);
        EXPECT_TRUE(options.*m.pmMark) << m.nParam;
        // The call table is marked by its own parameters only, not as a side effect of these.
        EXPECT_FALSE(options.m_bUsesCalls) << m.nParam;
    }

    // The length of an annotation is computed from its start and end. COALESCE turns a missing
    // annotation into 0, so the comparison has a number to work with after an outer join that
    // found no row.
    EXPECT_EQ("COALESCE(qel_datediff('second', san1.\"StartTimeUTC\", san1.\"EndTimeUTC\"),0)=5", One(34, 0, u"5").strText);

    // Unknown parameters are refused.
    CScopedAssertCount asserts;
    for (LONG nParam : {0, 42}) {
        const SBuilt built = Build(*Group(0, {Cond(nParam, 0, u"1")}));
        EXPECT_EQ(FIND_IN_STATS_REFUSED_PARAM, built.nCode);
        // A kind of 0 marks a parameter that is not known, so it can be checked without building a
        // condition.
        EXPECT_EQ(0, CFindCallCondition::GetParamValueKind(nParam));
    }
    EXPECT_EQ(CString(u"callEndTime"), Cond(40, 0, u"")->GetParamName());
    EXPECT_EQ(CString(u"callId"), CFindCallCondition::GetParamNameText(1));
    // Parameter 24 builds conditions on the annotation name and yet has no name text, so an empty
    // name does not prove that a parameter is unknown.
    EXPECT_EQ(CString(), Cond(24, 0, u"")->GetParamName());
    EXPECT_EQ(FIND_VALUE_DATETIME, CFindCallCondition::GetParamValueKind(32));
    EXPECT_EQ(AssertsInDebug(5), g_nAsserts.load());
}

TEST(FindCallCondition, AnnotationAliasesPerChildAndNotAsSubselect)
{
    const std::string strName1 = "LOWER(CAST(san1.\"Name\" AS TEXT)) LIKE LOWER('x') ESCAPE '\\'";
    CFindCallOptions one(Lite());
    // Under AND both conditions use san1 and so must hold on the same annotation row.
    EXPECT_EQ("(" + strName1 + ") AND (COALESCE(san1.\"KeywordGroupId\",0) IN (3))",
              Build(*Group(0, {Cond(24, 0, u"x"), Cond(35, 0, u"3")}), one).strText);
    EXPECT_EQ(1, one.m_nAnnotationAliases);

    CFindCallOptions two(Lite());
    // Operator 3 moves the second child on to san2, so one annotation may have the name and
    // another the keyword group. Two aliases mean two joins for the caller.
    EXPECT_EQ("(" + strName1 + ") AND (COALESCE(san2.\"KeywordGroupId\",0) IN (3))",
              Build(*Group(3, {Cond(24, 0, u"x"), Cond(35, 0, u"3")}), two).strText);
    EXPECT_EQ(2, two.m_nAnnotationAliases);

    CFindCallOptions inNot(Lite());
    // A negated condition on a joined row would be true for a call that has some other annotation
    // as well, so the negation asks for calls outside a subselect. The IS NOT NULL test is needed
    // because NOT IN against a list holding a NULL is never true in SQL.
    EXPECT_EQ("(sc.\"CallID\" NOT IN (SELECT san1.\"CallId\" FROM \"Statistic_Annotation\" san1 WHERE san1.\"CallId\" IS NOT NULL AND (" +
                  strName1 + ")))",
              Build(*Group(2, {Cond(24, 0, u"x")}), inNot).strText);
    // The NOT state holds just while the negated group is built; left set, it would turn later
    // annotation conditions into subselects too.
    EXPECT_FALSE(inNot.m_bInNot);
    EXPECT_FALSE(inNot.m_bAnnotationInNot);
    // The alias is counted although it lives inside the subselect, so a caller that joins by this
    // count also joins an outer san1. The inner san1 hides that one within the subselect.
    EXPECT_EQ(1, inNot.m_nAnnotationAliases);
}

TEST(FindCallCondition, EqualityCopiesAndXml)
{
    // The two differ in their action alone. Equals and IsEqual take it into account, while
    // IsSameCondition looks at what is searched for.
    auto a = Cond(3, 2, u"60", 1);
    auto b = Cond(3, 2, u"60", 2);
    EXPECT_FALSE(a->IsEqual(b.get()));
    EXPECT_FALSE(a->Equals(*b));
    EXPECT_TRUE(a->IsSameCondition(*b));
    // Values are compared as typed: "60 " differs from "60" although both would filter to the same
    // number, and "abc" differs from "ABC" although the search ignores case.
    EXPECT_FALSE(a->IsSameCondition(*Cond(3, 2, u"60 ")));
    EXPECT_FALSE(Cond(11, 0, u"abc")->IsSameCondition(*Cond(11, 0, u"ABC")));

    // A tree through its XML form and back, and its copies.
    auto small = Group(0, {Cond(11, 5, u"a<\"b\">", 1)}, {Group(2, {Cond(24, 0, u"x")})});
    // The exact text is pinned: attributes in this order, markup characters and quotes escaped in
    // the value, and an empty NestedConditions element written out with both tags.
    EXPECT_EQ("<FindCallNestedCondition Operator=\"0\"><Conditions><FindCallCondition Action=\"1\" Param=\"11\" Relation=\"5\" "
              "Value=\"a&lt;&quot;b&quot;&gt;\" /></Conditions><NestedConditions><FindCallNestedCondition Operator=\"2\">"
              "<Conditions><FindCallCondition Action=\"0\" Param=\"24\" Relation=\"0\" Value=\"x\" /></Conditions>"
              "<NestedConditions></NestedConditions></FindCallNestedCondition></NestedConditions></FindCallNestedCondition>",
              xmltest::U8(CXmlSerializable::ObjectToXml(small.get())));
    auto tree = Group(0, {Cond(11, 5, u"a<\"b\">", 1)}, {Group(2, {Cond(24, 0, u"x")}), Group(1, {Cond(3, 0, u"1"), Cond(3, 0, u"2")})});
    const CString strXml = CXmlSerializable::ObjectToXml(tree.get());
    CFindCallNestedCondition back;
    back.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(back.Equals(*tree));
    // Equal trees must also build the same SQL, which would show a child that came back in another
    // place.
    EXPECT_EQ(Build(*tree).strText, Build(back).strText);
    ASSERT_EQ(1u, back.GetConditions().size());
    // The list holds the base type, so the action is reached through a cast to the derived
    // condition.
    EXPECT_EQ(1, std::dynamic_pointer_cast<CFindCallCondition>(back.GetConditions()[0])->GetAction());

    CFindCallNestedCondition copy(*tree);
    EXPECT_TRUE(copy.Equals(*tree));
    // Changes the last condition of the second nested group, two levels down. A copy that shared
    // its children would change the source as well, which would then read "3" in place of "2".
    copy.GetNestedConditions()[1]->GetConditions()[1]->SetValue(u"3");
    EXPECT_FALSE(copy.Equals(*tree));
    EXPECT_EQ(CString(u"2"), tree->GetNestedConditions()[1]->GetConditions()[1]->GetValue());
    copy = *tree;
    EXPECT_TRUE(copy.Equals(*tree));
    copy.SetOperator(1);
    EXPECT_FALSE(copy.Equals(*tree));
    EXPECT_TRUE(CFindCallNestedCondition().Equals(CFindCallNestedCondition()));

    // The API's list of conditions.
    auto list = ObjectsFromXml<CFindCallCondition>(
        u"<List><FindCallCondition Param=\"4\" Value=\"7\" Action=\"2\"/><FindCallCondition Param=\"1\" Relation=\"1\"/></List>");
    // Attributes may be left out: the second element has neither Value nor Action and is still
    // read as an object of the list.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(2, list[0]->GetAction());
    EXPECT_EQ(CString(u"callAgent"), list[0]->GetParamName());
    EXPECT_EQ(1, list[1]->GetRelation());
}

// What the texts select on the statistics tables.
class FindCallSql : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends that function but not this one, so
        // without the check the statements below would run without a usable connection.
        if (IsSkipped() || HasFatalFailure()) return;
        const CString i = Type(DbColumnType::Int), t = Type(DbColumnType::TextNoCase), d = Type(DbColumnType::DateTime);
        m_pConn->Execute(u"CREATE TABLE " + Q(u"Statistic_Call") + u" (" + Q(u"CallID") + u" " + i + u", " + Q(u"CLI") + u" " + t +
                         u", " + Q(u"StartTimeUTC") + u" " + d + u", " + Q(u"Total_Time") + u" " + i + u")");
        m_pConn->Execute(u"CREATE TABLE " + Q(u"Statistic_Annotation") + u" (" + Q(u"CallId") + u" " + i + u", " + Q(u"Name") +
                         u" " + t + u", " + Q(u"KeywordGroupId") + u" " + i + u")");
        // Each row is there for an edge. Call 2 holds a literal underscore and ends on the next
        // day: 23:59:50 plus 20 seconds is 00:00:10 on 1 February. Call 3 holds a quote, call 4
        // nothing but NULLs, call 5 only blanks and call 6 a single backslash.
        const char16_t* calls[] = {
            u"1, 'ABCdef', '2024-01-31 10:00:00.000', 30", u"2, 'a_c', '2024-01-31 23:59:50.000', 20",
            u"3, 'O''Neil', '2024-02-01 00:00:00.000', 0", u"4, NULL, NULL, NULL",
            u"5, '   ', '2024-01-30 08:00:00.000', 5",     u"6, 'abc\\d', '2024-01-31 00:00:00.000', 60",
        };
        for (const char16_t* psz : calls)
            m_pConn->Execute(u"INSERT INTO " + Q(u"Statistic_Call") + u" VALUES (" + psz + u")");
        // Call 1 has x and 3 on one annotation, while call 2 has them on two, which separates AND
        // from operator 3. The row without a call would empty the result of NOT IN if the
        // subselect let its NULL through.
        const char16_t* annotations[] = {u"1, 'x', 3", u"2, 'x', 4", u"2, 'y', 3", u"3, 'y', 3", u"NULL, 'x', 3"};
        for (const char16_t* psz : annotations)
            m_pConn->Execute(u"INSERT INTO " + Q(u"Statistic_Annotation") + u" VALUES (" + psz + u")");
    }

    std::set<int64_t> Select(const CFindInStatsNestedCondition& group)
    {
        CFindCallOptions options(Dialect());
        CString strWhere;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(0, group.GetDBCriterium(strWhere, options)) << xmltest::U8(strWhere);
        // DISTINCT because the joins below repeat a call for each of its annotations.
        CString strSql = u"SELECT DISTINCT sc." + Q(u"CallID") + u" FROM " + Q(u"Statistic_Call") + u" sc";
        // The aliases are numbered from san1 without gaps, so the count is enough to write the
        // joins. They are outer joins so that calls without annotations stay in the result when
        // the WHERE text does not ask for one.
        for (LONG n = 1; n <= options.m_nAnnotationAliases; ++n) {
            CString strAlias;
            strAlias.Format(u"san%ld", n);
            strSql += u" LEFT OUTER JOIN " + Q(u"Statistic_Annotation") + u" " + strAlias + u" ON sc." + Q(u"CallID") + u" = " +
                      strAlias + u"." + Q(u"CallId");
        }
        // An empty text means no limit, and a bare WHERE would be a syntax error.
        if (!strWhere.IsEmpty()) strSql += u" WHERE " + strWhere;
        std::set<int64_t> ids;
        auto pStatement = m_pConn->Prepare(strSql);
        pStatement->Execute();
        while (pStatement->Fetch()) ids.insert(pStatement->GetInt(0));
        return ids;
    }
};

TEST_P(FindCallSql, TextsSelectTheCallsTheySay)
{
    // Some results need a second look. "empty text" finds call 5 as well as 4, since blanks have
    // length 0 for qel_len. "not" leaves out call 4, because NOT of a comparison with NULL is
    // still not true. "id list" filters "4;, 9" to 4 and 9 and finds call 2 by its group 4. "one
    // character" matches the whole value, so "a?c" does not find the longer "abc\d".
    const struct {
        const char* pszName;
        std::shared_ptr<CFindCallNestedCondition> pGroup;
        std::set<int64_t> ids;
    } s_cases[] = {
        {"wildcard, any case", Group(0, {Cond(11, 0, u"abc*")}), {1, 6}},
        {"literal underscore", Group(0, {Cond(11, 0, u"a_c")}), {2}},
        {"one character", Group(0, {Cond(11, 0, u"a?c")}), {2}},
        {"quote", Group(0, {Cond(11, 0, u"o'neil")}), {3}},
        {"literal question mark", Group(0, {Cond(11, 0, u"a\\?c")}), {}},
        {"escaped backslash", Group(0, {Cond(11, 5, u"c\\\\d")}), {6}},
        {"quote that tries to end the literal", Group(1, {Cond(11, 0, u"x') OR ('1'='1"), Cond(11, 0, u"x' OR 1=1 --"), Cond(11, 0, u"x\\' OR 1=1 --")}), {}},
        {"empty text", Group(0, {Cond(11, 0, u"")}), {4, 5}},
        {"number", Group(0, {Cond(3, 2, u"20")}), {1, 6}},
        {"empty number", Group(0, {Cond(3, 0, u"")}), {3, 4}},
        {"start date", Group(0, {Cond(2, 1, u"2024-01-31T00:00:00")}), {5}},
        {"end time", Group(0, {Cond(40, 2, u"2024-02-01")}), {2}},
        {"number with other characters", Group(0, {Cond(1, 0, u"#3")}), {3}},
        {"id list", Group(0, {Cond(35, 0, u"4;, 9")}), {2}},
        {"or of and", Group(1, {Cond(1, 0, u"5")}, {Group(0, {Cond(3, 2, u"25"), Cond(11, 3, u"abc")})}), {1, 5, 6}},
        {"one annotation with both", Group(0, {Cond(24, 0, u"x"), Cond(35, 0, u"3")}), {1}},
        {"two annotations", Group(3, {Cond(24, 0, u"x"), Cond(35, 0, u"3")}), {1, 2}},
        // Calls without an annotation named x, though one annotation has no call.
        {"without annotation", Group(2, {Cond(24, 0, u"x")}), {3, 4, 5, 6}},
        {"not", Group(2, {Cond(3, 2, u"20")}), {2, 3, 5}},
    };
    for (auto& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        // Select builds with new options for each case, so aliases are counted from 1 again.
        EXPECT_EQ(c.ids, Select(*c.pGroup));
    }
}

// The same cases run once for each backend, which proves the texts of each dialect by what they
// select and not just by their spelling.
QEL_INSTANTIATE_BACKENDS(FindCallSql);
