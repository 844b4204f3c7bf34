// A category's impact on the quota tree: its visible and internal values and fraction lines over a tree
// with a child question, a numeric question, a half-weight question and a response group; unknown answers
// spread; categories of the wrong length; the cache and the survey's registration; the failures; and the
// tree's total target.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <map>
#include <vector>

#include "model/tests/quotaenginefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/utf8.h"

namespace {

using ImpactFractionMap = std::map<int, CFraction>;

// Keys the fractions by token so that a comparison does not depend on the order in which the
// vector holds them. If a token came twice, its last fraction would win; tests that care about
// duplicates count the entries separately.
ImpactFractionMap ImpactValues(const CQuotaImpact::Vector& values)
{
    ImpactFractionMap map;
    for (const auto& [nToken, fraction] : values) map[nToken] = fraction;
    return map;
}

// One fraction line in a comparable form: the question or response, the one it hangs under (0 at
// the top of the tree), 1 for a question or 2 for a response or group, and its share.
struct SImpactLine {
    int nToken, nParent, nType;
    CFraction fraction;
    bool operator==(const SImpactLine& o) const
    {
        return nToken == o.nToken && nParent == o.nParent && nType == o.nType && fraction == o.fraction &&
               fraction.GetDenominator() > 0;
    }
};

// Keeps the order of m_FractionValue, unlike ImpactValues, because the expectations below include
// the order in which the tree is walked: a parent before its children.
std::vector<SImpactLine> ImpactLines(const CQuotaImpact& impact)
{
    std::vector<SImpactLine> arrLines;
    for (const CQuotaImpact::FractionItem& item : impact.m_FractionValue)
        arrLines.push_back({item.nToken, item.nParentToken, item.nType, item.fraction});
    return arrLines;
}

// Stands in the same namespace as SImpactLine, so gtest finds it by argument-dependent lookup and
// prints a failing line as "(token, parent, type, numerator/denominator)" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const SImpactLine& line)
{
    return os << "(" << line.nToken << ", " << line.nParent << ", " << line.nType << ", " << line.fraction.GetNumerator()
              << "/" << line.fraction.GetDenominator() << ")";
}

// Turns the map into text in ascending token order, for example "3:1/2 5:1/1 ". Comparing these
// texts compares numerator and denominator as they are held, not just the value, so an unreduced
// 2/4 would fail against 1/2, and a failure shows all the fractions at once.
std::string ImpactFractionText(const ImpactFractionMap& map)
{
    std::string str;
    for (const auto& [nToken, fraction] : map)
        str += std::to_string(nToken) + ":" + std::to_string(fraction.GetNumerator()) + "/" +
               std::to_string(fraction.GetDenominator()) + " ";
    return str;
}

constexpr LONG kImpactMain = 10;      // closed, four codes; response 1 carries the child question
constexpr LONG kImpactChild = 40;     // closed, two codes
constexpr LONG kImpactAge = 20;       // numeric, two ranges
constexpr LONG kImpactHalves = 30;    // quota type 2: codes 1 to 3 and a response for the unknown answer
constexpr LONG kImpactGrouped = 50;   // closed, codes 7 to 9; 9 inside a group

class QuotaImpactCalcTest : public quotaengine::QuotaEngineTest {
protected:
    // The tokens handed out while the tree is built. Expectations name these members rather than
    // numbers, so they hold whatever tokens the tree gives out.
    struct STokens {
        int q10, r1, r2, r3, r4, q40, s1, s2, q20, n1, n2, q30, t1, t2, t3, tUnknown, q50, f7, f8, g, g9;
    };

    // Fills the questionnaire before the tree, and builds the category definition last, once both
    // are complete. Answers are given as one-based positions, not codes: position 3 of the grouped
    // question is code 9. For the numeric question position 1 is the index that lies in no range,
    // so 2 means 18 to 30 and 3 means 30 to 65.
    void BuildMainTree()
    {
        m_pQuestionnaire->Add(kImpactMain, 1, false, {1, 2, 3, 4});
        m_pQuestionnaire->Add(kImpactChild, 1, false, {1, 2});
        m_pQuestionnaire->Add(kImpactAge, 5, false, {});
        m_pQuestionnaire->Add(kImpactHalves, 1, false, {1, 2, 3});
        m_pQuestionnaire->Add(kImpactGrouped, 1, false, {7, 8, 9});
        STokens& t = m_t;
        t.q10 = AddQuestion(0, kImpactMain, 1, u"Main");
        t.r1 = AddResponse(t.q10, 1);
        // The child question hangs under response 1 and so counts only as far as response 1 does.
        // In the fraction lines it and its responses come between r1 and r2.
        t.q40 = AddQuestion(t.r1, kImpactChild, 1, u"Child");
        t.s1 = AddResponse(t.q40, 1);
        t.s2 = AddResponse(t.q40, 2);
        t.r2 = AddResponse(t.q10, 2);
        t.r3 = AddResponse(t.q10, 3);
        t.r4 = AddResponse(t.q10, 4);
        t.q20 = AddQuestion(0, kImpactAge, QUOTA_QUESTION_TYPE_NUMERIC, u"Age");
        t.n1 = AddRange(t.q20, 18, 30);
        t.n2 = AddRange(t.q20, 30, 65);
        t.q30 = AddQuestion(0, kImpactHalves, 2, u"Halves");
        t.t1 = AddResponse(t.q30, 1);
        t.t2 = AddResponse(t.q30, 2);
        t.t3 = AddResponse(t.q30, 3);
        // Code -1 marks the response for an unanswered question. With it in the tree, an unknown
        // answer has a visible place to go; the other questions here have none.
        t.tUnknown = AddResponse(t.q30, -1);
        t.q50 = AddQuestion(0, kImpactGrouped, 1, u"Grouped");
        t.f7 = AddResponse(t.q50, 7);
        t.f8 = AddResponse(t.q50, 8);
        // The group sits at the same level as codes 7 and 8, and code 9 is reached only through
        // it, which is what splits a weight between group and member.
        t.g = AddGroup(t.q50);
        t.g9 = AddResponse(t.g, 9);
        BuildDefinition();
    }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. The
    // pointer can therefore be null after a failure, and callers must check it before they read
    // it. Without the second argument nothing is stored in the impact cache.
    std::unique_ptr<CQuotaImpact> Impact(const CContactCategory& category, bool bStoreInCache = false)
    {
        std::unique_ptr<CQuotaImpact> pImpact;
        EXPECT_TRUE(m_pQuota->GetCategoryImpact(u"Test", category, pImpact, bStoreInCache));
        return pImpact;
    }

    STokens m_t{};
};

}  // namespace

// The three views differ on the same answers. For the halves question the visible values hold only
// the unknown response, the internal values give 1/2 to each known code, and the lines give 1/3 to
// each. For code 9 the internal values share the weight between group and member, while the lines
// give both the whole of it.
TEST_F(QuotaImpactCalcTest, AnsweredCategoryGivesItsThreeViews)
{
    BuildMainTree();
    // Created before the impact is computed, so that the trace lines written during the
    // computation are captured.
    CMemoryAppLog log(5);
    // Main 1 with child 2, age in the second range, halves unknown, grouped 9 (its third response).
    const CContactCategory category = Answers({{kImpactMain, 1}, {kImpactChild, 2}, {kImpactAge, 3}, {kImpactGrouped, 3}});
    const auto pImpact = Impact(category);
    ASSERT_TRUE(pImpact);
    const STokens& t = m_t;

    EXPECT_EQ(ImpactFractionText({{t.r1, 1}, {t.s2, 1}, {t.n2, 1}, {t.tUnknown, 1}, {t.g, 1}, {t.g9, 1}}),
              ImpactFractionText(ImpactValues(pImpact->m_VisibleValue)))
        << "each selected response and its groups get the parent's weight; the unknown answer its own response";
    // The internal weight 1 of code 9 is divided by its two levels, 1/2 for the group and 1/2 for
    // the member. The three halves add up to 3/2, so these weights need not sum to 1 for a
    // question of type 2.
    EXPECT_EQ(ImpactFractionText({{t.r1, 1}, {t.s2, 1}, {t.n2, 1}, {t.t1, {1, 2}}, {t.t2, {1, 2}}, {t.t3, {1, 2}}, {t.g, {1, 2}},
                            {t.g9, {1, 2}}}),
              ImpactFractionText(ImpactValues(pImpact->m_InternalValue)))
        << "a grouped response shares its weight with the group; a half-weight question spreads halves";
    // The halves question divides its line by the three known codes, giving 1/3 each, and the
    // response for the unknown answer gets a line of 0. Responses that were ruled out by an
    // answer, such as r2 to r4, have no line.
    const std::vector<SImpactLine> arrExpected{
        {t.q10, 0, 1, 1},          {t.r1, t.q10, 2, 1},       {t.q40, t.r1, 1, 1},       {t.s2, t.q40, 2, 1},
        {t.q20, 0, 1, 1},          {t.n2, t.q20, 2, 1},       {t.q30, 0, 1, 1},          {t.t1, t.q30, 2, {1, 3}},
        {t.t2, t.q30, 2, {1, 3}},  {t.t3, t.q30, 2, {1, 3}},  {t.tUnknown, t.q30, 2, 0}, {t.q50, 0, 1, 1},
        {t.g, t.q50, 2, 1},        {t.g9, t.g, 2, 1},
    };
    EXPECT_EQ(arrExpected, ImpactLines(*pImpact)) << "tree order, the group before its member";

    ASSERT_EQ(1u, quotaengine::g_arrRegisteredCategories.size());
    EXPECT_EQ(category, quotaengine::g_arrRegisteredCategories[0].category);
    const std::vector<int>& arrTokens = quotaengine::g_arrRegisteredCategories[0].arrTokens;
    // Compared as sets because the order of registration is not part of the contract tested here.
    // A set hides duplicates, so the count of 6 below is needed to rule them out.
    EXPECT_EQ((std::set<int>{t.r1, t.s2, t.n2, t.tUnknown, t.g, t.g9}), std::set<int>(arrTokens.begin(), arrTokens.end()))
        << "the visible tokens";
    EXPECT_EQ(6u, arrTokens.size());
    EXPECT_TRUE(m_pQuota->m_mapImpacts.empty()) << "not asked to cache";

    // The trace names the category and the response decoded for the definition's last question.
    const CString strPrefix = u"Fraction.m_VisibleValue: Cat: " + category.ToHexString() + u" - Response: Type: 1; Responses: 9";
    EXPECT_EQ(1u, log.CountContaining(strPrefix + pImpact->m_VisibleValue.Dump()));
    EXPECT_EQ(1u, log.CountContaining(u"Fraction.m_InternalValue: Cat: " + category.ToHexString() +
                                      u" - Response: Type: 1; Responses: 9" + pImpact->m_InternalValue.Dump()));
    EXPECT_EQ(1u, log.CountContaining(u"Fraction.m_FractionValue: Cat: " + category.ToHexString() +
                                      u" - Response: Type: 1; Responses: 9" + pImpact->DumpFractions()));
    // The halves question is unanswered too, but its own response takes the unknown answer, so it
    // is not reported as missing.
    EXPECT_EQ(0u, log.CountContaining(u"missing question"));
    EXPECT_EQ(0, g_nAsserts.load());
}

TEST_F(QuotaImpactCalcTest, UnknownAnswersSpreadOverTheQuestionsResponses)
{
    BuildMainTree();
    const STokens& t = m_t;
    // One row leaves one top-level question open and lists what the three views must then hold.
    // Only the lines of that question are compared, starting at nFirstLine, because the lines of
    // the answered questions come before or after them.
    struct SCase {
        const char* pszName;
        // The list refers to an array that lives as long as the cases it is initialised in.
        // Copying a case out of the table would not keep that array alive, so the loop takes the
        // cases by reference.
        std::initializer_list<std::pair<LONG, LONG>> answers;
        ImpactFractionMap visible;
        ImpactFractionMap internal;
        std::vector<SImpactLine> lines;  // the lines of the question under test
        size_t nFirstLine;
        const char16_t* pszMissing;  // the visible value's skip line
    };
    // First row: four codes get 1/4 each, and the child below response 1 splits that 1/4 over two
    // codes into 1/8 each. Second row: three indexes get 1/3 each, but index 0 has no response, so
    // 1/3 is left unassigned. Third row: three codes get 1/3 each, and the internal third of code
    // 9 is split into 1/6 for the group and 1/6 for the member. The first lines are 2 and 6
    // because an answered question without children takes two lines, its own and its response's.
    const SCase cases[] = {
        {"four codes, unknown, child unknown",
         {{kImpactAge, 2}, {kImpactHalves, 1}, {kImpactGrouped, 1}},
         {{t.n1, 1}, {t.t1, 1}, {t.f7, 1}},
         {{t.r1, {1, 4}}, {t.s1, {1, 8}}, {t.s2, {1, 8}}, {t.r2, {1, 4}}, {t.r3, {1, 4}}, {t.r4, {1, 4}}, {t.n1, 1}, {t.t1, 1},
          {t.f7, 1}},
         {{t.q10, 0, 1, 1}, {t.r1, t.q10, 2, {1, 4}}, {t.q40, t.r1, 1, {1, 4}}, {t.s1, t.q40, 2, {1, 8}},
          {t.s2, t.q40, 2, {1, 8}}, {t.r2, t.q10, 2, {1, 4}}, {t.r3, t.q10, 2, {1, 4}}, {t.r4, t.q10, 2, {1, 4}}},
         0,
         u"Visible value for missing question Main (10) - Token: "},
        {"numeric, unknown: indexes 0 to 2, index 0 in no range",
         {{kImpactMain, 2}, {kImpactHalves, 2}, {kImpactGrouped, 2}},
         {{t.r2, 1}, {t.t2, 1}, {t.f8, 1}},
         {{t.r2, 1}, {t.n1, {1, 3}}, {t.n2, {1, 3}}, {t.t2, 1}, {t.f8, 1}},
         {{t.q20, 0, 1, 1}, {t.n1, t.q20, 2, {1, 3}}, {t.n2, t.q20, 2, {1, 3}}},
         2,
         u"Visible value for missing question Age (20) - Token: "},
        {"grouped, unknown: the member at level 2",
         {{kImpactMain, 2}, {kImpactAge, 2}, {kImpactHalves, 1}},
         {{t.r2, 1}, {t.n1, 1}, {t.t1, 1}},
         {{t.r2, 1}, {t.n1, 1}, {t.t1, 1}, {t.f7, {1, 3}}, {t.f8, {1, 3}}, {t.g, {1, 6}}, {t.g9, {1, 6}}},
         {{t.q50, 0, 1, 1}, {t.f7, t.q50, 2, {1, 3}}, {t.f8, t.q50, 2, {1, 3}}, {t.g, t.q50, 2, {1, 3}}, {t.g9, t.g, 2, {1, 3}}},
         6,
         u"Visible value for missing question Grouped (50) - Token: "},
    };
    for (const SCase& c : cases) {
        CMemoryAppLog log(3);
        // The assert counter is global, so it is set back for each case; otherwise one failure
        // would show up in the cases after it.
        g_nAsserts = 0;
        CContactCategory category = Blank();
        // Starting from a blank category, only the listed questions are set, which leaves the
        // question under test unanswered.
        for (const auto& [nQuestion, nValue] : c.answers) ASSERT_TRUE(m_pQuota->SetCategoryValue(category, nQuestion, false, nValue));
        const auto pImpact = Impact(category);
        ASSERT_TRUE(pImpact) << c.pszName;
        EXPECT_EQ(ImpactFractionText(c.visible), ImpactFractionText(ImpactValues(pImpact->m_VisibleValue))) << c.pszName;
        EXPECT_EQ(ImpactFractionText(c.internal), ImpactFractionText(ImpactValues(pImpact->m_InternalValue))) << c.pszName;
        const std::vector<SImpactLine> arrLines = ImpactLines(*pImpact);
        // Has to stop the test when there are too few lines, because the iterators below would
        // otherwise run past the end of the vector.
        ASSERT_GE(arrLines.size(), c.nFirstLine + c.lines.size()) << c.pszName;
        EXPECT_EQ(c.lines, std::vector<SImpactLine>(arrLines.begin() + static_cast<long>(c.nFirstLine),
                                              arrLines.begin() + static_cast<long>(c.nFirstLine + c.lines.size())))
            << c.pszName;
        EXPECT_EQ(1u, log.CountContaining(c.pszMissing)) << c.pszName;
        // A single report in total. In the first row the child question is unanswered as well, but
        // the visible values stop at its missing parent; in the other rows Main is answered 2, so
        // the child does not apply.
        EXPECT_EQ(1u, log.CountContaining(u"missing question")) << c.pszName << ": the internal values and lines spread";
        EXPECT_EQ(0, g_nAsserts.load()) << c.pszName;
    }
}

// With two known codes the internal halves and the divided lines happen to agree at 1/2. The main
// tree, with three known codes, is where they part: 1/2 against 1/3.
TEST_F(QuotaImpactCalcTest, HalfWeightQuestionGivesEachKnownResponseHalf)
{
    // Three responses, one of them for the unknown answer.
    m_pQuestionnaire->Add(kImpactHalves, 1, false, {1, 2});
    const int q = AddQuestion(0, kImpactHalves, 2);
    const int t1 = AddResponse(q, 1);
    const int t2 = AddResponse(q, 2);
    const int tUnknown = AddResponse(q, -1);
    BuildDefinition();
    const auto pImpact = Impact(Blank());
    ASSERT_TRUE(pImpact);
    EXPECT_EQ(ImpactFractionText({{t1, {1, 2}}, {t2, {1, 2}}}), ImpactFractionText(ImpactValues(pImpact->m_InternalValue)));
    // The response for the unknown answer takes the whole visible weight but appears neither in
    // the internal values nor with a share above 0 in the lines.
    EXPECT_EQ(ImpactFractionText({{tUnknown, 1}}), ImpactFractionText(ImpactValues(pImpact->m_VisibleValue)));
    EXPECT_EQ((std::vector<SImpactLine>{{q, 0, 1, 1}, {t1, q, 2, {1, 2}}, {t2, q, 2, {1, 2}}, {tUnknown, q, 2, 0}}),
              ImpactLines(*pImpact));
    EXPECT_EQ(0, g_nAsserts.load());
}

// The same kind of unknown response has a line of 0 in the tests above. Here the question has an
// import name and the response a maximum of 5, and the line becomes -1. The only known code gets
// the whole weight, 1 divided by 1.
TEST_F(QuotaImpactCalcTest, UnknownResponseLineIsMinusOneForAnImportedQuestionWithMaximumTarget)
{
    m_pQuestionnaire->Add(kImpactMain, 1, false, {1});
    // Built by hand instead of through the helpers because the import name and the maximum target
    // are set on the objects. Ownership passes to the tree with the move, so the pointers are
    // empty afterwards and only the returned tokens are used.
    auto pQuestion = std::make_unique<CQuotaQuestion>();
    pQuestion->SetCodeQuestion(kImpactMain);
    pQuestion->SetQuestionType(1);
    pQuestion->SetQuestionImport(u"Region");
    const int q = m_pQuota->AddQuestion(0, std::move(pQuestion));
    const int r = AddResponse(q, 1);
    auto pUnknown = std::make_unique<CQuotaResponse>();
    pUnknown->SetCodeResponse(-1);
    pUnknown->SetMaximumTargetCount(5);
    const int tUnknown = m_pQuota->AddResponse(q, std::move(pUnknown), false);
    BuildDefinition();
    const auto pImpact = Impact(Blank());
    ASSERT_TRUE(pImpact);
    EXPECT_EQ((std::vector<SImpactLine>{{q, 0, 1, 1}, {r, q, 2, 1}, {tUnknown, q, 2, -1}}), ImpactLines(*pImpact));
}

// The questionnaire lists no codes for the first question, so a share of 1 divided by the number
// of codes has no divisor. The question is skipped in all three views, and the walk goes on to the
// next one.
TEST_F(QuotaImpactCalcTest, QuestionWithoutCodesIsSkippedWithoutAZeroDenominator)
{
    m_pQuestionnaire->Add(kImpactMain, 1, false, {});
    m_pQuestionnaire->Add(kImpactGrouped, 1, false, {7});
    const int q = AddQuestion(0, kImpactMain, 1, u"Empty");
    // The tree has a response for code 5 although the questionnaire does not know that code; it
    // must get no weight and no line.
    AddResponse(q, 5);
    const int q50 = AddQuestion(0, kImpactGrouped, 1, u"Grouped");
    const int f7 = AddResponse(q50, 7);
    BuildDefinition();
    CMemoryAppLog log(3);
    const auto pImpact = Impact(Blank());
    ASSERT_TRUE(pImpact);
    CString strToken;
    // Name and token are part of the searched text because the grouped question is unanswered too,
    // and its own skip line for the visible value must not be counted.
    strToken.Format(u"for missing question Empty (10) - Token: %d", q);
    EXPECT_EQ(1u, log.CountContaining(u"Visible value " + strToken));
    EXPECT_EQ(1u, log.CountContaining(u"Internal value " + strToken));
    EXPECT_EQ(1u, log.CountContaining(u"Internal Value Fraction " + strToken));
    EXPECT_EQ(ImpactFractionText({{f7, 1}}), ImpactFractionText(ImpactValues(pImpact->m_InternalValue))) << "the next question still counts";
    // The question's line is added before its codes are looked at, so it stays with 1 and no
    // response below it. The grouped question spreads over its single code, which gives f7 the
    // whole 1.
    EXPECT_EQ((std::vector<SImpactLine>{{q, 0, 1, 1}, {q50, 0, 1, 1}, {f7, q50, 2, 1}}), ImpactLines(*pImpact))
        << "the skipped question keeps the line it had";
    EXPECT_EQ(0, g_nAsserts.load()) << "no division by zero";
}

TEST_F(QuotaImpactCalcTest, CategoryOfTheWrongLengthIsRefused)
{
    BuildMainTree();
    const LONG nLength = m_pQuota->GetCategoryLength();
    // The third category gets no bytes at all. That differs from a category of zero bytes: it has
    // no value, and its size is reported as such in the message.
    CContactCategory shorter, longer, noValue;
    shorter.SetBytes(std::vector<BYTE>(static_cast<size_t>(nLength - 1), 0x01));
    longer.SetBytes(std::vector<BYTE>(static_cast<size_t>(nLength + 1), 0xAB));
    for (const CContactCategory* pCategory : {&shorter, &longer, &noValue}) {
        CMemoryAppLog log(1);
        std::unique_ptr<CQuotaImpact> pImpact;
        // Asks for caching on purpose, so that the empty map checked after the loop proves that a
        // refused category is not stored.
        EXPECT_FALSE(m_pQuota->GetCategoryImpact(u"Caller", *pCategory, pImpact, true));
        EXPECT_FALSE(pImpact);
        CString strExpected;
        strExpected.Format(u"Caller -> CQuotaQel::GetCategoryImpact(survey 31): quota category %s - category length (%d) "
                           u"doesn't match category definition (%ld)",
                           static_cast<LPCTSTR>(pCategory->ToHexString()), pCategory->GetSize(), nLength);
        const auto arrLines = log.Lines();
        ASSERT_EQ(1u, arrLines.size());
        EXPECT_EQ(strExpected, arrLines[0].second);
        // Messages carry their debug level on top of LOG_LEVEL_INFO, so a captured level of one
        // above it means debug level 1.
        EXPECT_EQ(1 + LOG_LEVEL_INFO, arrLines[0].first) << "debug level 1";
    }
    EXPECT_TRUE(m_pQuota->m_mapImpacts.empty());
    EXPECT_TRUE(quotaengine::g_arrRegisteredCategories.empty());
}

// With no questions the definition has length 0. A category set to zero bytes matches that length
// and gets an empty impact, which is still cached and registered, with no tokens. A category
// without a value does not match and is refused.
TEST_F(QuotaImpactCalcTest, EmptyDefinitionGivesEveryEmptyCategoryAnEmptyImpact)
{
    bool bQuestions = false, bRanges = false;
    m_pQuota->UpdateCategoryDefinition(true, bQuestions, bRanges);
    ASSERT_EQ(0, m_pQuota->GetCategoryLength());
    CContactCategory empty;
    empty.SetBytes(std::vector<BYTE>());
    // The overload that takes a shared pointer has no flag for caching: it stores the impact and
    // hands out the stored object, as the map's size of 1 shows.
    std::shared_ptr<const CQuotaImpact> pCached;
    ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", empty, pCached));
    ASSERT_TRUE(pCached);
    EXPECT_TRUE(pCached->m_VisibleValue.IsEmpty() && pCached->m_InternalValue.IsEmpty() && pCached->m_FractionValue.empty());
    EXPECT_EQ(1u, m_pQuota->m_mapImpacts.size());
    ASSERT_EQ(1u, quotaengine::g_arrRegisteredCategories.size());
    EXPECT_TRUE(quotaengine::g_arrRegisteredCategories[0].arrTokens.empty());

    std::shared_ptr<const CQuotaImpact> pNoValue;
    EXPECT_FALSE(m_pQuota->GetCategoryImpact(u"Test", CContactCategory(), pNoValue)) << "a category without a value counts -1";
}

// Two overloads share one cache. The one with a shared pointer returns the cached object itself,
// and the one with a unique pointer gives the caller a copy. Computing an impact writes trace
// lines and registers the category, so both counts tell whether a call was computed or served from
// the cache.
TEST_F(QuotaImpactCalcTest, CachedImpactIsComputedAndRegisteredOnce)
{
    BuildMainTree();
    const CContactCategory category = Answers({{kImpactMain, 2}, {kImpactAge, 2}, {kImpactHalves, 1}, {kImpactGrouped, 1}});
    CMemoryAppLog log(5);
    std::shared_ptr<const CQuotaImpact> pFirst, pSecond;
    ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", category, pFirst));
    // Remembers the number of lines after the one real computation; the two later calls must not
    // add to it.
    const size_t nLines = log.Lines().size();
    EXPECT_GT(nLines, 0u);
    ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", category, pSecond));
    EXPECT_EQ(pFirst, pSecond) << "the cache's own impact";
    std::unique_ptr<CQuotaImpact> pCopy;
    ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", category, pCopy, false));
    EXPECT_EQ(ImpactValues(pFirst->m_InternalValue), ImpactValues(pCopy->m_InternalValue)) << "a copy of the cached one";
    EXPECT_NE(static_cast<const CQuotaImpact*>(pCopy.get()), pFirst.get());
    EXPECT_EQ(nLines, log.Lines().size()) << "taken from the cache: no line";
    EXPECT_EQ(1u, quotaengine::g_arrRegisteredCategories.size()) << "taken from the cache: not registered again";

    // Not cached, a category is computed and registered each time.
    const CContactCategory other = Answers({{kImpactMain, 3}, {kImpactAge, 2}, {kImpactHalves, 1}, {kImpactGrouped, 1}});
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CQuotaImpact> pPrivate;
        ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", other, pPrivate, false));
    }
    // One registration for the cached category and two for the other one, which was computed twice
    // without being stored.
    EXPECT_EQ(3u, quotaengine::g_arrRegisteredCategories.size());
    EXPECT_EQ(1u, m_pQuota->m_mapImpacts.size());

    // A first caller that also takes its own copy leaves the cache to serve the next.
    std::unique_ptr<CQuotaImpact> pStored;
    // The category is still not in the cache at this point, so this call computes it once more,
    // stores it and also returns a private copy.
    ASSERT_TRUE(m_pQuota->GetCategoryImpact(u"Test", other, pStored, true));
    EXPECT_EQ(2u, m_pQuota->m_mapImpacts.size());
    EXPECT_EQ(ImpactValues(pStored->m_VisibleValue), ImpactValues(m_pQuota->m_mapImpacts.at(other)->m_VisibleValue));
}

// Both failures ask for caching, and neither may leave an impact in the map or a registration
// behind. That holds although the second one fails only at the last question, after the others
// could be decoded.
TEST_F(QuotaImpactCalcTest, MissingQuestionnaireOrQuestionEndsTheComputation)
{
    BuildMainTree();
    // Built while the questionnaire is still complete; the blocks below take it away or shorten
    // it.
    const CContactCategory category = Answers({{kImpactMain, 2}});
    {
        CMemoryAppLog log(0);
        SetQuestionnaire(nullptr);
        std::unique_ptr<CQuotaImpact> pImpact;
        EXPECT_FALSE(m_pQuota->GetCategoryImpact(u"Caller", category, pImpact, true));
        EXPECT_EQ(1u, log.CountContaining(u"Caller -> CQuotaQel::GetCategoryImpact(survey 31): invalid questionnaire"));
    }
    {
        // The definition still holds the grouped question; the questionnaire no longer has it.
        auto pShorter = std::make_shared<quotaengine::CQuestionnaireDouble>();
        pShorter->Add(kImpactMain, 1, false, {1, 2, 3, 4});
        pShorter->Add(kImpactChild, 1, false, {1, 2});
        pShorter->Add(kImpactAge, 5, false, {});
        pShorter->Add(kImpactHalves, 1, false, {1, 2, 3});
        SetQuestionnaire(pShorter);
        CMemoryAppLog log(0);
        g_nAsserts = 0;
        std::unique_ptr<CQuotaImpact> pImpact;
        EXPECT_FALSE(m_pQuota->GetCategoryImpact(u"Caller", category, pImpact, true));
        EXPECT_EQ(1u, log.CountContaining(u"Caller -> CQuotaQel::GetCategoryImpact(survey 31): failed to calculate response "
                                          u"for question 50 from category " + category.ToHexString()));
        EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
    }
    EXPECT_TRUE(m_pQuota->m_mapImpacts.empty());
    EXPECT_TRUE(quotaengine::g_arrRegisteredCategories.empty());
}

// The rule is a sum across the responses of a question and a maximum everywhere else: between a
// response and its child questions, a group and its members, the top-level questions and the
// tree's own target.
TEST_F(QuotaImpactCalcTest, TotalTargetIsTheLargestSumOverTheTree)
{
    struct SCase {
        const char* pszName;
        LONG nRootTarget;
        // Called only after the loop has put a fresh tree into m_pQuota; the captured pointer to
        // the fixture makes the helpers work on that tree.
        std::function<void()> fnBuild;
        LONG nExpected;
    };
    const SCase cases[] = {
        {"no questions: the tree's own target", 50, [] {}, 50},
        {"a question's responses add up", 10,
         [this] {
             const int q = AddQuestion(0, 1);
             AddResponse(q, 1, 30);
             AddResponse(q, 2, 40);
         },
         70},
        {"a group counts its members when they are more", 0,
         [this] {
             // The group's own 5 is less than its members' 20 + 30 = 50, so 50 counts. With the 10
             // beside it the question reaches 60.
             const int q = AddQuestion(0, 1);
             const int g = AddGroup(q, 5);
             AddResponse(g, 1, 20);
             AddResponse(g, 2, 30);
             AddResponse(q, 3, 10);
         },
         60},
        {"a response counts its largest child question", 0,
         [this] {
             // The children are compared, not added: 15 + 25 = 40 against 50. The larger one, 50,
             // replaces the response's own 10.
             const int q = AddQuestion(0, 1);
             const int r = AddResponse(q, 1, 10);
             const int c1 = AddQuestion(r, 2);
             AddResponse(c1, 1, 15);
             AddResponse(c1, 2, 25);
             const int c2 = AddQuestion(r, 3);
             AddResponse(c2, 1, 50);
         },
         50},
        {"the largest top-level question, or the tree's own when larger", 100,
         [this] {
             // The questions give 30 and 35 + 35 = 70. Both are below the tree's own 100, which
             // therefore stands.
             const int q1 = AddQuestion(0, 1);
             AddResponse(q1, 1, 30);
             const int q2 = AddQuestion(0, 2);
             AddResponse(q2, 1, 35);
             AddResponse(q2, 2, 35);
         },
         100},
        {"sums beyond 32 bits stop at the largest value", 0,
         [this] {
             // Two times INT_MAX does not fit into 32 bits; the result has to stay at INT_MAX
             // rather than wrap to a negative number.
             const int q = AddQuestion(0, 1);
             AddResponse(q, 1, INT_MAX);
             AddResponse(q, 2, INT_MAX);
         },
         INT_MAX},
    };
    for (const SCase& c : cases) {
        m_pQuota = std::make_shared<quotaengine::CQuotaEngineQuota>(kSurveyId);
        m_pQuota->SetMinimumTarget(c.nRootTarget);
        c.fnBuild();
        // A starting value that no case expects, so a call that leaves the output untouched is
        // noticed.
        LONG nTotal = -5;
        m_pQuota->CalculateTotalTarget(nTotal);
        EXPECT_EQ(c.nExpected, nTotal) << c.pszName;
        EXPECT_EQ(c.nExpected, m_pQuota->m_nTotalTarget) << c.pszName;
    }
}
