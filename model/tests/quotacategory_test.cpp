// The quota's category definition services: the operations handed to the definition, the rebuild from
// the tree (and when it is left alone), one question's response decoded from a category, and the
// archive form sent to clients.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/tests/quotaenginefixture.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "testsupport/logcapture.h"
#include "testsupport/utf8.h"

namespace {

constexpr LONG kCategoryClosed = 10;
constexpr LONG kCategoryNumeric = 20;
constexpr LONG kCategoryMultiple = 60;
constexpr LONG kCategoryText = 70;

// The same question codes are entered twice: SetUp puts them into the questionnaire and BuildTree
// into the quota's tree. A test calls BuildDefinition or UpdateCategoryDefinition itself, because
// the point at which the definition appears is part of what is tested.
class QuotaCategoryTest : public quotaengine::QuotaEngineTest {
protected:
    void SetUp() override
    {
        QuotaEngineTest::SetUp();
        // The order of the codes matters: a category stores the one-based position of a response,
        // so 2 stands for code 22.
        m_pQuestionnaire->Add(kCategoryClosed, 1, false, {21, 22, 23});
        m_pQuestionnaire->Add(kCategoryNumeric, 5, false, {});
        m_pQuestionnaire->Add(kCategoryMultiple, 1, true, {11, 12, 13, 14, 15});
        m_pQuestionnaire->Add(kCategoryText, 9, false, {});
    }
    // A closed, a numeric with two ranges, a multiple-choice and a text question.
    void BuildTree()
    {
        // Questions are added in the order the definition is later expected to list them.
        const int nClosed = AddQuestion(0, kCategoryClosed);
        for (const LONG nCode : {21, 22, 23}) AddResponse(nClosed, nCode);
        const int nNumeric = AddQuestion(0, kCategoryNumeric, QUOTA_QUESTION_TYPE_NUMERIC);
        AddRange(nNumeric, 18, 30);
        // Shares the border 30 with the first range; both are expected back exactly as entered.
        AddRange(nNumeric, 30, 65);
        const int nMultiple = AddQuestion(0, kCategoryMultiple);
        for (const LONG nCode : {11, 12, 13, 14, 15}) AddResponse(nMultiple, nCode);
        AddQuestion(0, kCategoryText);
    }
    void CacheAnImpact()
    {
        // One entry is enough to see later whether an update emptied the cache or left it alone.
        m_pQuota->m_mapImpacts[Blank()] = std::make_shared<CQuotaImpact>();
    }
};

}  // namespace

TEST_F(QuotaCategoryTest, TheQuotasOperationsReachItsDefinition)
{
    BuildTree();
    BuildDefinition();
    const CQuotaCategoryDefinition& definition = m_pQuota->GetCategoryDefinition();
    EXPECT_EQ(definition.GetCategoryLength(), m_pQuota->GetCategoryLength());

    // The 99 is there to show that the ids are appended and the array is not cleared first.
    std::vector<LONG> arrIds{99};
    m_pQuota->GetCategoryQuestionIds(arrIds);
    EXPECT_EQ((std::vector<LONG>{99, kCategoryClosed, kCategoryNumeric, kCategoryMultiple, kCategoryText}), arrIds) << "appended in definition order";

    int nDistance = 0, nLength = 0;
    ASSERT_TRUE(m_pQuota->GetQuestionPosition(kCategoryMultiple, nDistance, nLength));
    int nOwnDistance = 0, nOwnLength = 0;
    // Position and length are compared with the definition's own answer, so the test does not
    // depend on a particular byte layout.
    definition.GetQuestionPosition(kCategoryMultiple, nOwnDistance, nOwnLength);
    EXPECT_EQ(std::make_pair(nOwnDistance, nOwnLength), std::make_pair(nDistance, nLength));
    EXPECT_FALSE(m_pQuota->GetQuestionPosition(99, nDistance, nLength));

    EXPECT_EQ((CContactCategoryDefinition::CRanges{{18, 30}, {30, 65}}), m_pQuota->GetNumericRanges(kCategoryNumeric));
    EXPECT_TRUE(m_pQuota->GetNumericRanges(kCategoryClosed).empty());

    CContactCategory category = Blank();
    // The completed flag is true here and false for the multiple-choice question, so both values
    // are seen coming back.
    ASSERT_TRUE(m_pQuota->SetCategoryValue(category, kCategoryClosed, true, 2));
    std::vector<int> arrIndexes{1, 3};
    ASSERT_TRUE(m_pQuota->SetCategoryValues(category, kCategoryMultiple, false, arrIndexes));
    bool bCompleted = false;
    LONG nValue = 0;
    ASSERT_TRUE(definition.GetValue(category, kCategoryClosed, bCompleted, nValue));
    EXPECT_TRUE(bCompleted);
    EXPECT_EQ(2, nValue);
    std::vector<int> arrBits;
    ASSERT_TRUE(definition.GetMultipleValues(category, kCategoryMultiple, bCompleted, arrBits));
    EXPECT_FALSE(bCompleted);
    EXPECT_EQ((std::vector<int>{1, 3}), arrBits) << "one bit per response index, not a number";

    const CString strExpression = m_pQuota->GetCategorySqlExpression(kCategoryClosed, u"[Q10]", false, u"[Done]");
    EXPECT_FALSE(strExpression.IsEmpty());
    EXPECT_NE(-1, strExpression.Find(u"[Q10]"));
    EXPECT_TRUE(m_pQuota->GetCategorySqlExpression(99, u"[Q99]", false, u"[Done]").IsEmpty());
    // The total for the whole test: the other lookups of unknown or non-numeric questions answer
    // without an assert.
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load()) << "the expression of an unknown question";
}

TEST_F(QuotaCategoryTest, TheDefinitionIsRebuiltOnlyWhenForcedOrStillMissing)
{
    CMemoryAppLog log(5);
    // Counts from the start of the test at each call, so the expected number only grows when
    // another update has been logged.
    auto lines = [&] { return log.CountContaining(u"Updating quota category definition for survey 31"); };
    // Preset to true, so the false after the first call shows that the update writes both flags
    // even when it does nothing.
    bool bQuestions = true, bRanges = true;

    // Without questions in the tree an unforced update has nothing to build.
    m_pQuota->UpdateCategoryDefinition(false, bQuestions, bRanges);
    EXPECT_FALSE(bQuestions || bRanges);
    EXPECT_EQ(0u, lines());

    // Questions but no definition yet: built, logged, every cached impact dropped.
    BuildTree();
    CacheAnImpact();
    m_pQuota->UpdateCategoryDefinition(false, bQuestions, bRanges);
    // Kept for both expected log texts: the new length now, and the old and new length after the
    // forced rebuild.
    const LONG nLength = m_pQuota->GetCategoryLength();
    ASSERT_GT(nLength, 0);
    EXPECT_TRUE(bQuestions);
    EXPECT_TRUE(bRanges);
    CString strExpected;
    strExpected.Format(u"Updating quota category definition for survey 31 - old category length: 0, new category length: %ld", nLength);
    ASSERT_EQ(1u, lines());
    for (const auto& [nLevel, strLine] : log.Lines())
        if (strLine.Find(u"Updating quota") >= 0) {
            EXPECT_EQ(4 + LOG_LEVEL_INFO, nLevel) << "debug level 4";
            EXPECT_NE(-1, strLine.Find(strExpected)) << U8(strLine);
        }
    EXPECT_TRUE(m_pQuota->m_mapImpacts.empty());

    // A definition in place: left alone, the cache too.
    CacheAnImpact();
    // Unforced with a definition present: no further log line, and the impact cached just before
    // survives.
    m_pQuota->UpdateCategoryDefinition(false, bQuestions, bRanges);
    EXPECT_FALSE(bQuestions || bRanges);
    EXPECT_EQ(1u, lines());
    EXPECT_EQ(1u, m_pQuota->m_mapImpacts.size());

    // Forced: rebuilt although nothing changed, and the cache emptied.
    m_pQuota->UpdateCategoryDefinition(true, bQuestions, bRanges);
    // The flags tell whether questions or ranges changed, not whether a rebuild ran. The tree is
    // the same, so they are false although the log and the emptied cache show the rebuild.
    EXPECT_FALSE(bQuestions || bRanges);
    strExpected.Format(u"old category length: %ld, new category length: %ld", nLength, nLength);
    EXPECT_EQ(1u, log.CountContaining(strExpected));
    EXPECT_TRUE(m_pQuota->m_mapImpacts.empty());
    EXPECT_EQ(0, g_nAsserts.load());
}

TEST_F(QuotaCategoryTest, ResponsesAreDecodedAsCodesRangeIndexesOrUnknown)
{
    BuildTree();
    BuildDefinition();
    // One row per decoding case. fnFill writes the answer into a blank category, and the remaining
    // fields are what GetCategoryResponse has to return for it.
    struct SCase {
        const char* pszName;
        LONG nQuestion;
        std::function<void(CContactCategory&)> fnFill;
        bool bResult;
        LONG nType;
        std::vector<LONG> arrResponses;
        bool bDefinitive;
        const char16_t* pszText;
        int nAsserts;
    };
    // Returns a filler that runs later in the loop, so question, value and flag are captured by
    // value.
    auto single = [this](LONG nQuestion, LONG nValue, bool bDefinitive = false) {
        return [this, nQuestion, nValue, bDefinitive](CContactCategory& c) {
            ASSERT_TRUE(m_pQuota->SetCategoryValue(c, nQuestion, bDefinitive, nValue));
        };
    };
    auto bits = [this](std::vector<int> arrBits) {
        return [this, arrBits](CContactCategory& c) {
            // The captured vector is const inside the lambda; the local copy can be passed as a
            // modifiable one.
            std::vector<int> arr(arrBits);
            ASSERT_TRUE(m_pQuota->SetCategoryValues(c, kCategoryMultiple, true, arr));
        };
    };
    auto none = [](CContactCategory&) {};
    // Closed value 2 gives code 22, while 4 lies beyond the three responses and gives -1. A
    // numeric value is one more than the range index: 3 gives range 2, 1 gives 0 for no range, and
    // unanswered gives -1. For multiple choice each bit is decoded alone, so {0, 5, 6} becomes
    // {-1, 15, -1}.
    const SCase cases[] = {
        {"closed, second response, definitive", kCategoryClosed, single(kCategoryClosed, 2, true), true, 1, {22}, true, u"Type: 1; Responses: 22", 0},
        {"closed, unanswered", kCategoryClosed, none, true, 1, {-1}, false, u"Type: 1; Responses: -1", 0},
        {"closed, index beyond the responses", kCategoryClosed, single(kCategoryClosed, 4), true, 1, {-1}, false, u"Type: 1; Responses: -1", 0},
        {"numeric, unanswered", kCategoryNumeric, none, true, 3, {-1}, false, u"Type: 3; Responses: -1", 0},
        {"numeric, in no range", kCategoryNumeric, single(kCategoryNumeric, 1), true, 3, {0}, false, u"Type: 3; Responses: 0", 0},
        {"numeric, second range", kCategoryNumeric, single(kCategoryNumeric, 3), true, 3, {2}, false, u"Type: 3; Responses: 2", 0},
        {"multiple, responses 1 and 3 of five", kCategoryMultiple, bits({1, 3}), true, 2, {11, 13}, true, u"Type: 2; Responses: 11, 13", 0},
        {"multiple, nothing chosen", kCategoryMultiple, none, true, 2, {-1}, false, u"Type: 2; Responses: -1", 0},
        {"multiple, answered without responses, last, beyond", kCategoryMultiple, bits({0, 5, 6}), true, 2, {-1, 15, -1}, true,
         u"Type: 2; Responses: -1, 15, -1", 0},
        {"a text question has no response value", kCategoryText, none, true, 0, {}, false, u"Type: 0; Responses:  none", 1},
        {"a question the questionnaire lacks", 99, none, false, 0, {}, false, u"Type: 0; Responses:  none", 1},
    };
    for (const SCase& c : cases) {
        // Reset for each row, because the rows expect their own number of asserts.
        g_nAsserts = 0;
        CContactCategory category = Blank();
        c.fnFill(category);
        // Starts as the opposite of the expected value, so a flag that is never written fails the
        // comparison.
        bool bDefinitive = !c.bDefinitive;
        CResponseFromCategory response;
        EXPECT_EQ(c.bResult, m_pQuota->GetCategoryResponse(category, c.nQuestion, bDefinitive, response)) << c.pszName;
        EXPECT_EQ(c.nType, response.nType) << c.pszName;
        EXPECT_EQ(c.arrResponses, response.arrResponses) << c.pszName;
        // Rows that fail or yield type 0 have no response value, so their flag is not compared.
        if (c.bResult && c.nType != 0) EXPECT_EQ(c.bDefinitive, bDefinitive) << c.pszName;
        EXPECT_EQ(CString(c.pszText), response.ToText()) << c.pszName;
        EXPECT_EQ(AssertsInDebug(c.nAsserts), g_nAsserts.load()) << c.pszName;
    }
}

TEST_F(QuotaCategoryTest, DecodingWithoutBytesQuestionnaireOrSurvey)
{
    BuildTree();
    BuildDefinition();
    bool bDefinitive = true;
    CResponseFromCategory response;

    // A category without bytes reads as unanswered (its length is still a fault).
    CContactCategory empty;
    empty.SetBytes(std::vector<BYTE>());
    // The call still succeeds with -1 and turns the flag preset to true into false; the one assert
    // comes from the missing bytes.
    EXPECT_TRUE(m_pQuota->GetCategoryResponse(empty, kCategoryClosed, bDefinitive, response));
    EXPECT_EQ((std::vector<LONG>{-1}), response.arrResponses);
    EXPECT_FALSE(bDefinitive);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());

    g_nAsserts = 0;
    // Without a questionnaire the question's kind cannot be found, so even a well-formed blank
    // category is refused.
    SetQuestionnaire(nullptr);
    EXPECT_FALSE(m_pQuota->GetCategoryResponse(Blank(), kCategoryClosed, bDefinitive, response));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());

    g_nAsserts = 0;
    const CQuotaQel orphan(kSurveyId + 1);
    CContactCategory noBytes;
    noBytes.SetBytes(std::vector<BYTE>());
    EXPECT_FALSE(orphan.GetCategoryResponse(noBytes, kCategoryClosed, bDefinitive, response)) << "no survey has the id";
    // Only one assert is expected although the category has no bytes either.
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(QuotaCategoryTest, TheArchiveFormLoadsIntoAnEqualDefinition)
{
    BuildTree();
    BuildDefinition();
    // A leftover byte that must be gone afterwards; if it stayed in front, the archive would not
    // load from the start of the buffer.
    std::vector<BYTE> arrBytes{0xEE};
    ASSERT_TRUE(m_pQuota->SerializeCategoryDefinition(arrBytes));
    ASSERT_FALSE(arrBytes.empty());

    // The file reads from the memory of arrBytes, so the vector must outlive it and must not be
    // resized meanwhile.
    CMemFile file(arrBytes.data(), static_cast<UINT>(arrBytes.size()));
    CArchive ar(&file, CArchive::load);
    CContactCategoryDefinition loaded;
    ASSERT_TRUE(loaded.Serialize(ar));
    EXPECT_EQ(file.GetLength(), file.GetPosition()) << "the buffer holds the definition and nothing else";

    std::vector<LONG> arrLoaded, arrOwn;
    loaded.GetQuestionCodes(arrLoaded);
    m_pQuota->GetCategoryQuestionIds(arrOwn);
    EXPECT_EQ(arrOwn, arrLoaded);
    EXPECT_EQ(m_pQuota->GetCategoryLength(), loaded.GetCategoryLength());
    // Goes through every question, since equal codes and an equal total length could still hide a
    // shifted position or a lost range. Questions without ranges compare as empty on both sides.
    for (const LONG nCode : arrOwn) {
        int nDistance = 0, nLength = 0, nOwnDistance = 0, nOwnLength = 0;
        loaded.GetQuestionPosition(nCode, nDistance, nLength);
        m_pQuota->GetQuestionPosition(nCode, nOwnDistance, nOwnLength);
        EXPECT_EQ(std::make_pair(nOwnDistance, nOwnLength), std::make_pair(nDistance, nLength)) << nCode;
        EXPECT_EQ(m_pQuota->GetNumericRanges(nCode), loaded.GetNumericRanges(nCode)) << nCode;
    }
    EXPECT_EQ(0, g_nAsserts.load());
}
