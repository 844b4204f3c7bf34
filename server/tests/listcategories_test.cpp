// Quota and skill categories on both backends: computed from the list fields the survey's questions import
// (numeric ranges, closed questions by number, caption and entry code, comma lists), taken from interviews
// with the skill pieces cut out of them, reset, read back, and the quota-reached marks kept in step.
#include <gtest/gtest.h>

#include "model/contacts/contactcategorydefinition.h"
#include "server/lists/findcontactconditions.h"
#include "server/lists/listcategorysource.h"
#include "server/tests/listdbfixture.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/questionnaire.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace listcategoriestest {

namespace {

// A response with a fixed entry code and caption. The caption is the same whatever argument
// GetCaption gets, and an empty code makes a response that can only be found by its number or
// caption.
class CTestModalite : public CModalite {
public:
    CTestModalite(const char* pszCode, const char* pszCaption) : m_strCode(CString::FromUtf8(pszCode)), m_strCaption(CString::FromUtf8(pszCaption)) {}
    CString GetEntryCode() const override { return m_strCode; }
    CString GetCaption(int) const override { return m_strCaption; }

private:
    CString m_strCode, m_strCaption;
};

// A question whose answers to the category code are all set in the constructor. Its responses are
// known by position only, the first being number 1, and the expected category bytes in the tests
// are built on those numbers.
class CTestQuestion : public CQuestion {
public:
    CTestQuestion(LONG lCode, int nType, bool bMultiple, const char* pszField, int nClosed, std::vector<CTestModalite> responses,
                  bool bStandardCodes = false)
        : m_lCode(lCode), m_nType(nType), m_bMultiple(bMultiple), m_strField(CString::FromUtf8(pszField)), m_nClosed(nClosed),
          m_responses(std::move(responses)), m_bStandardCodes(bStandardCodes)
    {
    }
    LONG GetCodeQuestion() const override { return m_lCode; }
    int GetTypeQuestion() const override { return m_nType; }
    bool EstMultiple() const override { return m_bMultiple; }
    int GetNbreModaliteIncludingLinkedQuestions() const override { return static_cast<int>(m_responses.size()); }
    void GetAllModalityCodes(std::vector<LONG>& arrCodes, bool) const override
    {
        // Codes are positions counted from 1, so reordering a question's responses changes the
        // bytes the tests expect. The list is cleared first, as the caller may pass one that still
        // holds another question's codes.
        arrCodes.clear();
        for (size_t i = 0; i < m_responses.size(); ++i) arrCodes.push_back(static_cast<LONG>(i + 1));
    }
    // The import type follows from the field name: without a name it is 0, which makes question 70
    // of the fixture one that is not imported.
    int GetTypeImportation() const override { return m_strField.IsEmpty() ? 0 : 1; }
    CString GetChaineImportation() const override { return m_strField; }
    int GetClosedImportationType() const override { return m_nClosed; }
    bool GetStandardEntryCodes() const override { return m_bStandardCodes; }
    void DonnerModalites(std::vector<const CModalite*>& arr) const override
    {
        // The pointers lead into m_responses, so they hold only while this question and its
        // responses stay unchanged.
        arr.clear();
        for (const CTestModalite& m : m_responses) arr.push_back(&m);
    }

private:
    LONG m_lCode;
    int m_nType;
    bool m_bMultiple;
    CString m_strField;
    // How a field's value is matched with a response: the tests use 0 with captions, 1 with
    // response numbers and 2 with entry codes.
    int m_nClosed;
    std::vector<CTestModalite> m_responses;
    // Set where the entry codes are numbers, such as "5" and "7", which a numeric field can hold.
    // Without it entry codes count as text.
    bool m_bStandardCodes;
};

// A survey's questions as a plain vector that the tests fill and change directly. Definitions
// built from it must be set again after a change, as the tests do.
class CTestQuestionnaire : public CQuestionnaire {
public:
    std::vector<CTestQuestion> m_questions;
    int GetNbreQuestion() const override { return static_cast<int>(m_questions.size()); }
    bool FindQuestionById(LONG lCode, const CQuestion*& pQuestion) const override
    {
        int n = -1;
        // The int argument selects the index overload, so both lookups share one search. If the
        // code is unknown, pQuestion is left as it was; if found, it points into m_questions and
        // is invalid once questions are added or cleared.
        if (!FindQuestionById(lCode, n)) return false;
        pQuestion = &m_questions[static_cast<size_t>(n)];
        return true;
    }
    bool FindQuestionById(LONG lCode, int& nIndex) const override
    {
        for (size_t i = 0; i < m_questions.size(); ++i)
            if (m_questions[i].GetCodeQuestion() == lCode) {
                nIndex = static_cast<int>(i);
                return true;
            }
        return false;
    }
};

// The category code's view of surveys and interviews, answered from members the tests change
// between calls. It must outlive its installation, since it is installed by address.
class CTestCategorySource : public IListCategorySource {
public:
    bool WithSurvey(LONG nTaskId, const std::function<bool(const SSurvey&)>& fn) override
    {
        // Survey 12 is the only one known. For another id the callback is not run and the call
        // fails.
        if (nTaskId != 12) return false;
        SSurvey survey;
        survey.pQuestionnaire = &m_questionnaire;
        survey.pQuotaDefinition = &m_quota;
        // A null skill definition is how a survey without skill settings is presented; the quota
        // definition is always given, though it may have no questions.
        survey.pSkillDefinition = m_bSkills ? &m_skills : nullptr;
        survey.arrFields = m_fields;
        return fn(survey);
    }
    bool GetInterviewCategories(LONG nTaskId, LONG nMin, LONG nMax, std::map<LONG, CContactCategory>& categories) override
    {
        // The range is recorded before the survey is checked, so a test can see what was asked
        // for. It is not applied: m_interviews is returned whole, and an interview missing there
        // is one the survey does not report.
        m_nMin = nMin;
        m_nMax = nMax;
        if (nTaskId != 12) return false;
        categories = m_interviews;
        return true;
    }
    bool GetCategoryImpact(LONG, const CContactCategory& category, std::set<int>& tokens) override
    {
        // A category without an entry fails, which differs from one with an empty set of tokens:
        // the search logs the failure and goes on.
        const auto it = m_impacts.find(category);
        if (it == m_impacts.end()) return false;
        tokens = it->second;
        return true;
    }
    std::map<CContactCategory, std::set<int>> m_impacts;

    CTestQuestionnaire m_questionnaire;
    CContactCategoryDefinition m_quota, m_skills;
    bool m_bSkills = true;
    std::vector<STaskField> m_fields;
    std::map<LONG, CContactCategory> m_interviews;
    LONG m_nMin = 0, m_nMax = 0;
};

CContactCategory Cat(std::vector<BYTE> bytes)
{
    CContactCategory c;
    c.SetBytes(bytes);
    return c;
}

// Sets up list fields, a survey that imports them and the source that connects the two. A quota
// category has one byte per question in the order 10 to 70, a skill category one each for
// questions 20 and 40.
class ListCategoriesTest : public CListDbTest {
protected:
    std::vector<CContactListField> Fields() const override
    {
        std::vector<CContactListField> fields = DefaultFields();
        for (const auto& [pszName, nType] : {std::pair{"Age", 4}, {"Gender", 4}, {"Region", 10}, {"Topics", 10}, {"Code", 10}})
            fields.push_back(Field(pszName, nType, nType == 10 ? 50 : 0));
        return fields;
    }
    void SetUp() override
    {
        CListDbTest::SetUp();
        // A fatal failure or skip in the base only leaves the base's own SetUp, so it has to be
        // checked here before going on.
        if (HasFatalFailure() || IsSkipped()) return;
        auto& q = m_source.m_questionnaire.m_questions;
        // Questions 40 and 60 both import Topics, one by number and one by caption, so a single
        // field value yields two independent bytes.
        q.emplace_back(10, 5, false, "Age", 0, std::vector<CTestModalite>());
        q.emplace_back(20, 1, false, "Gender", 1, std::vector<CTestModalite>{{"", "Male"}, {"", "Female"}});
        q.emplace_back(30, 1, false, "Region", 0, std::vector<CTestModalite>{{"", "North"}, {"", "South"}, {"", "East"}});
        q.emplace_back(40, 1, true, "Topics", 1, std::vector<CTestModalite>{{"", "a"}, {"", "b"}, {"", "c"}});
        q.emplace_back(50, 1, false, "Code", 2, std::vector<CTestModalite>{{"x1", "one"}, {"", "two"}});
        q.emplace_back(60, 1, true, "Topics", 0, std::vector<CTestModalite>{{"", "Sport"}, {"", "Music"}});
        q.emplace_back(70, 1, false, "", 0, std::vector<CTestModalite>{{"", "p"}});  // not imported
        bool b1 = false, b2 = false;
        // Only question 10 needs ranges. They share the bound 30, and an upper bound is outside
        // its range, as the age 60 shows in the first test.
        m_source.m_quota.SetQuestions(m_source.m_questionnaire, {10, 20, 30, 40, 50, 60, 70},
                                      {{10, {{0, 30}, {30, 60}}}}, b1, b2);
        m_source.m_skills.SetQuestions(m_source.m_questionnaire, {20, 40}, {}, b1, b2);
        // The second value tells numeric fields (1) from text fields (0); it has to agree with the
        // types in Fields().
        for (const char* psz : {"Gender", "Age", "Region", "Topics", "Code"})
            m_source.m_fields.push_back({U(psz), CString(U(psz)) == u"Age" || CString(U(psz)) == u"Gender" ? 1 : 0});
        InstallListCategorySource(&m_source);
    }
    void TearDown() override
    {
        // The source is a member of the fixture, so its address must be withdrawn before the
        // fixture goes away.
        InstallListCategorySource(nullptr);
        CListDbTest::TearDown();
    }
    // Adds a contact whose ExtId equals its id. The values are SQL literals in the order Age,
    // Gender, Region, Topics, Code; the optional extra is a SET list run as a second statement.
    void Contact(int nId, const char* pszValues, const char* pszExtra = "")
    {
        Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"ExtId\",\"Age\",\"Gender\",\"Region\",\"Topics\",\"Code\") VALUES (") + Num(nId) +
             u"," + Num(nId) + u"," + U(pszValues) + u")");
        if (*pszExtra) Exec(U("UPDATE \"TevList7\" SET ") + U(pszExtra) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    CContactCategory Category(int nId, const char* pszColumn = "TevQuotaCategory")
    {
        const CDbValue v = Column(nId, pszColumn);
        CContactCategory c;
        // NULL gives a category without a value, while an empty blob gives one that has a value
        // but is empty. The tests rely on this difference.
        if (!v.IsNull()) c.SetBytes(v.AsBlob());
        return c;
    }
    // Writes bytes as a literal of the backend in use: {0xAA} becomes '\xaa'::bytea on PostgreSQL
    // and X'aa' on the other.
    CString Bytes(std::initializer_list<int> bytes) const
    {
        CString str = m_bPg ? CString(u"'\\x") : CString(u"X'");
        for (int b : bytes) {
            CString s;
            s.Format(u"%02x", b);
            str += s;
        }
        return str + (m_bPg ? u"'::bytea" : u"'");
    }
    CTestCategorySource m_source;
};

TEST_P(ListCategoriesTest, CategoriesFromListFieldsFollowEachImportForm)
{
    CTestListDB& db = Open();
    Contact(1, "25,2,'South',' 2, 3,2','x1'");                // ranges 0-30, 2nd response, South, 4+8, first code
    Contact(2, "60,5,'South ','9,x','2'");                    // upper bound: outside; 5 is no response; trailing blank
    Contact(3, "NULL,NULL,NULL,NULL,NULL");                   // nothing answered
    Contact(4, "29,1,'north','Music, sport,1','X1'", ("\"TevSurveyId\"=12,\"TevSurveyInterviewId\"=5,\"TevQuotaCategory\"=" + std::string(Bytes({0xAA}).ToUtf8())).c_str());
    ASSERT_TRUE(db.CalculateCategories_NoInterview(false, false));
    // For a single response 0 means no match and otherwise its number; for ranges 0 is no answer,
    // 1 outside all ranges and 2 the first range. Multiple responses are bits, 1 << number: " 2,
    // 3,2" gives 4 + 8 = 12, the repeated 2 adding nothing. Question 60 finds no caption in that
    // text, and question 70 has no field.
    EXPECT_EQ(Cat({2, 2, 2, 12, 1, 0, 0}), Category(1));
    // Age 60 gives 1, being answered but in no range. The code '2' matches no entry code but is
    // taken as the number of the second response, which has none.
    EXPECT_EQ(Cat({1, 0, 0, 0, 2, 0, 0}), Category(2));
    EXPECT_EQ(Cat({0, 0, 0, 0, 0, 0, 0}), Category(3));
    EXPECT_EQ(Cat({0xAA}), Category(4));  // has an interview of the survey: left
    // The skill definition takes its own questions only.
    ASSERT_TRUE(db.CalculateCategories_NoInterview(true, false));
    EXPECT_EQ(Cat({2, 12}), Category(1, "TevSkillCategory"));
    // Only the empty ones: contact 4's interview category is kept, its skill category was never computed.
    Exec(U("UPDATE \"TevList7\" SET \"TevQuotaCategory\"=") + (m_bPg ? U("decode('','hex')") : U("X''")) + U(" WHERE \"TevInterview\"=4"));
    Exec(U("UPDATE \"TevList7\" SET \"TevQuotaCategory\"=") + Bytes({9}) + U(" WHERE \"TevInterview\"=1"));
    ASSERT_TRUE(db.CalculateCategories_NoInterview(false, true));
    // Contact 4 is filled although it has an interview, because its category was empty. "Music,
    // sport,1" gives 2 for question 40, which knows only the number 1, and 2 + 4 = 6 for question
    // 60, which knows only the captions.
    EXPECT_EQ(Cat({2, 1, 1, 2, 1, 6, 0}), Category(4));  // captions and codes regardless of case, comma items trimmed
    EXPECT_EQ(Cat({9}), Category(1));
    EXPECT_EQ(CString(), db.m_strErrors);

    // Resets: without an interview (or one that completed), and with one.
    ASSERT_TRUE(db.CalculateCategories_Reset(false, false));
    EXPECT_TRUE(Category(1).IsEmpty() && Category(1).HasValue());
    EXPECT_EQ(Cat({2, 1, 1, 2, 1, 6, 0}), Category(4));
    Exec(U("UPDATE \"TevList7\" SET \"TevSurveyInterviewState\"=1 WHERE \"TevInterview\"=4"));
    ASSERT_TRUE(db.CalculateCategories_Reset(false, true));
    EXPECT_TRUE(Category(4).IsEmpty());

    // A question whose field the survey does not have cannot be computed.
    m_source.m_fields.pop_back();
    EXPECT_FALSE(db.CalculateCategories_NoInterview(false, false));
    InstallListCategorySource(nullptr);
    EXPECT_FALSE(db.CalculateCategories_NoInterview(false, false));
}

TEST_P(ListCategoriesTest, EntryCodesAsNumbersAndAsTextInCommaLists)
{
    CTestListDB& db = Open();
    auto& q = m_source.m_questionnaire.m_questions;
    q.clear();
    q.emplace_back(10, 1, false, "Gender", 2, std::vector<CTestModalite>{{"5", "a"}, {"7", "b"}}, true);
    q.emplace_back(20, 1, true, "Topics", 2, std::vector<CTestModalite>{{"a", ""}, {"b", ""}, {"c", ""}});
    q.emplace_back(30, 1, true, "Region", 2, std::vector<CTestModalite>{{"10", ""}, {"20", ""}}, true);
    bool b1 = false, b2 = false;
    // The definition is set again because the fixture's was made from the questions just cleared.
    m_source.m_quota.SetQuestions(m_source.m_questionnaire, {10, 20, 30}, {}, b1, b2);
    Contact(1, "NULL,7,'20, 10,x','B, c,x',NULL");
    Contact(2, "NULL,6,'3','',NULL");
    ASSERT_TRUE(db.CalculateCategories_NoInterview(false, false));
    // Gender 7 is the second code. Topics "B, c,x" gives 4 + 8 = 12, and Region "20, 10,x" gives 4
    // + 2 = 6; the order of items does not matter and the unknown x is passed over.
    EXPECT_EQ(Cat({2, 12, 6}), Category(1));
    EXPECT_EQ(Cat({0, 0, 0}), Category(2));
    // Text entry codes need a text field.
    q.emplace_back(40, 1, false, "Gender", 2, std::vector<CTestModalite>{{"x", "a"}});
    // Question 40 only counts once it is in the definition. Its code "x" cannot be held by the
    // numeric Gender, so the calculation fails, yet without a database error, as the empty error
    // text shows.
    m_source.m_quota.SetQuestions(m_source.m_questionnaire, {10, 20, 30, 40}, {}, b1, b2);
    EXPECT_FALSE(db.CalculateCategories_NoInterview(false, false));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListCategoriesTest, InterviewCategoriesAndTheSkillCut)
{
    CTestListDB& db = Open();
    Contact(1, "25,2,'South','2','x1'", "\"TevSurveyId\"=12,\"TevSurveyInterviewId\"=5");
    Contact(2, "25,1,'North','1','x1'", "\"TevSurveyId\"=12,\"TevSurveyInterviewId\"=6");  // interview without a category
    Contact(3, "25,1,'North','1','x1'", "\"TevSurveyId\"=13,\"TevSurveyInterviewId\"=5");  // another survey's
    Contact(4, "25,1,'North','1','x1'");
    LONG nMin = 0, nMax = 0;
    ASSERT_TRUE(db.GetMinMaxInterviewId(12, nMin, nMax));
    // The casts give both pairs the same type, whatever LONG is on the platform.
    EXPECT_EQ(std::make_pair(5L, 6L), std::make_pair(long(nMin), long(nMax)));
    ASSERT_TRUE(db.GetMinMaxInterviewId(99, nMin, nMax));
    // A survey without interviews in the list is no error: the call succeeds and reports -1 as the
    // minimum.
    EXPECT_EQ(-1, nMin);

    // Interview 6 is left out on purpose: contact 2 refers to it and must end up with an empty
    // category. The high bytes cannot come from the fields, so they prove that the category was
    // copied.
    m_source.m_interviews[5] = Cat({0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87});
    ASSERT_TRUE(db.CalculateCategories_Interview(false));
    EXPECT_EQ(5, m_source.m_nMin);
    EXPECT_EQ(Cat({0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}), Category(1));
    EXPECT_TRUE(Category(2).IsEmpty() && Category(2).HasValue());
    EXPECT_TRUE(Category(3).IsEmpty() && Category(3).HasValue());
    EXPECT_FALSE(Category(4).HasValue());  // no interview id: untouched
    // Skill categories are the skill questions' pieces of the quota category.
    ASSERT_TRUE(db.CalculateCategories_Interview(true));
    // Skill questions 20 and 40 are the second and fourth of the seven quota questions, so bytes
    // two and four are cut out.
    EXPECT_EQ(Cat({0x82, 0x84}), Category(1, "TevSkillCategory"));
    // The pass over the empty ones fills contacts 2 and 3 from their fields.
    ASSERT_TRUE(db.CalculateCategories_NoInterview(false, true));
    EXPECT_EQ(Cat({2, 1, 1, 2, 1, 0, 0}), Category(2));

    // The interview filter: interviews the survey leaves out are filtered.
    ASSERT_TRUE(db.UpdateInterviewFiltered(12));
    // Only contact 1's interview 5 is known to the source. The check accepts both NULL and 0,
    // while contact 3 must keep NULL because it belongs to survey 13.
    EXPECT_NE(U("1"), ColumnText(1, "TevInterviewFiltered"));
    EXPECT_EQ(U("1"), ColumnText(2, "TevInterviewFiltered"));
    EXPECT_EQ(U("NULL"), ColumnText(3, "TevInterviewFiltered"));

    // The map's keys are the contacts asked for and its values are filled in place. Contact 99 is
    // not in the list, so its entry must keep the 7 it came with.
    std::map<LONG, CContactCategory> categories{{1, CContactCategory()}, {4, CContactCategory()}, {99, Cat({7})}};
    ASSERT_TRUE(db.GetQuotaCategoryForContacts(categories));
    EXPECT_EQ(Cat({0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}), categories[1]);
    EXPECT_FALSE(categories[4].HasValue());
    EXPECT_EQ(Cat({7}), categories[99]);
    std::map<LONG, LONG> interviews;
    ASSERT_TRUE(db.GetInterviewIdForContacts(12, {1, 2, 3, 4}, interviews));
    // Contacts 3 and 4 have no interview of survey 12 and are absent from the result, not listed
    // with a zero.
    EXPECT_EQ((std::map<LONG, LONG>{{1, 5}, {2, 6}}), interviews);

    // A survey without quota questions or skill settings only empties the interviews' categories.
    m_source.m_bSkills = false;
    m_source.m_quota = CContactCategoryDefinition();
    ASSERT_TRUE(db.CalculateCategories_Interview(false));
    EXPECT_TRUE(Category(1).IsEmpty());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListCategoriesTest, QuotaReachedMarksFollowTheReachedCategories)
{
    CTestListDB& db = Open();
    // n % 3 gives the first bytes 1, 2, 0, 1, so contacts 1 and 4 share a category and one mark
    // must reach both.
    for (int n = 1; n <= 4; ++n) Contact(n, "NULL,NULL,NULL,NULL,NULL", ("\"TevQuotaCategory\"=" + std::string(Bytes({n % 3, 0}).ToUtf8())).c_str());
    auto reached = [&] {
        CString str;
        for (int n = 1; n <= 4; ++n) str += ColumnText(n, "TevQuotaReached");
        return str;
    };
    // The list form replaces all marks: categories 1 and 0 mark contacts 1, 3 and 4. An empty
    // list, further down, therefore clears every mark.
    ASSERT_TRUE(db.UpdateQuotaCategoryReached(std::vector<CContactCategory>{Cat({1, 0}), Cat({0, 0})}));
    EXPECT_EQ(U("1011"), reached());
    // The form for one category changes only the contacts that have it, so contact 2 is added and
    // the other marks stay.
    ASSERT_TRUE(db.UpdateQuotaCategoryReached(Cat({2, 0}), true));
    EXPECT_EQ(U("1111"), reached());
    ASSERT_TRUE(db.UpdateQuotaCategoryReached(CContactCategory(), false));  // no value: matches none
    EXPECT_EQ(U("1111"), reached());
    ASSERT_TRUE(db.UpdateQuotaCategoryReached(std::vector<CContactCategory>()));
    EXPECT_EQ(U("0000"), reached());
    Exec(U("UPDATE \"TevList7\" SET \"TevQuotaReached\"=1 WHERE \"TevInterview\"=2"));
    ASSERT_TRUE(db.ResetQuotaReached());
    EXPECT_EQ(U("0000"), reached());
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ListCategoriesTest, SearchByQuotaTokensAsksTheQuotaPerCategory)
{
    CTestListDB& db = Open();
    // Seven bytes, to match the seven questions of the fixture's quota definition.
    const std::vector<BYTE> zeros(7, 0);
    auto cat = [&](BYTE b) {
        std::vector<BYTE> bytes = zeros;
        bytes[0] = b;
        return Cat(bytes);
    };
    for (int n = 1; n <= 4; ++n)
        Contact(n, "NULL,NULL,NULL,NULL,NULL", ("\"TevQuotaCategory\"=" + std::string(Bytes({n, 0, 0, 0, 0, 0, 0}).ToUtf8())).c_str());
    m_source.m_impacts[cat(1)] = {3, 7};
    m_source.m_impacts[cat(2)] = {4};
    m_source.m_impacts[cat(3)] = {7};
    // One condition, its properties numbered with the suffix 1. The lambda replaces only Value1,
    // so the other properties serve all searches.
    CPropertyList conditions;
    conditions.SetProperty(u"Count", int32_t(1));
    conditions.SetProperty(u"Param1", CString(u"qelQuotaTokens"));
    conditions.SetProperty(u"Type1", int32_t(4));
    conditions.SetProperty(u"Cond1", int32_t(0));
    conditions.SetProperty(u"Action1", int32_t(0));
    auto ids = [&](const char16_t* pszTokens) {
        conditions.SetProperty(u"Value1", CString(pszTokens));
        std::unique_ptr<CContactListDB::CContactArray> pFound;
        // EXPECT is needed here, as ASSERT returns without a value and would not compile in a
        // lambda that returns one. The result may be null, hence the check below.
        EXPECT_EQ(0, db.FindContactsPaged(-1, &conditions, -1, -1, pFound));
        std::vector<LONG> out;
        if (pFound)
            for (const auto& p : *pFound) out.push_back(p->GetId());
        return out;
    };
    EXPECT_EQ((std::vector<LONG>{1, 3}), ids(u"7"));
    // Several tokens are alternatives: contact 1 matches by 3 and contact 2 by 4.
    EXPECT_EQ((std::vector<LONG>{1, 2}), ids(u"3,4"));
    EXPECT_TRUE(ids(u"9").empty());
    // Category 4 has no known impact: passed over with a debug line in each search.
    EXPECT_EQ(3U, m_log.CountContaining(u"Could not get quota impact for category"));
    // The same as a tree of conditions, also under NOT.
    auto tree = [&](LONG nOperator, const char16_t* pszTokens) {
        auto pCondition = std::make_shared<CFindContactCondition>();
        pCondition->SetParam(CFindContactCondition::PARAM_QUOTA_TOKENS);
        pCondition->SetValue(pszTokens);
        auto pTree = std::make_shared<CFindContactNestedCondition>();
        pTree->SetOperator(nOperator);
        pTree->AddCondition(pCondition);
        std::unique_ptr<CContactListDB::CContactArray> pFound;
        EXPECT_EQ(0, db.FindContactsPaged(-1, pTree, nullptr, -1, -1, pFound));
        std::vector<LONG> out;
        if (pFound)
            for (const auto& p : *pFound) out.push_back(p->GetId());
        return out;
    };
    EXPECT_EQ((std::vector<LONG>{1, 3}), tree(0, u"7"));
    // Operator 2 negates the condition. Contact 4, whose impact is unknown, does not match token 7
    // and so appears under NOT.
    EXPECT_EQ((std::vector<LONG>{2, 4}), tree(2, u"7"));
    EXPECT_TRUE(tree(0, u"9").empty());
    // The longer text sets the lines of the three tree searches apart from those of the earlier
    // property searches.
    EXPECT_EQ(3U, m_log.CountContaining(u"CFindContactCondition::GetDBCriterium : Could not get quota impact for category"));
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(ListCategoriesTest);

}  // namespace listcategoriestest
