// Contact category definitions: the segments of the questions, the categories of interviews, reading
// segments back, the SQL parts and the archive form.
#include <gtest/gtest.h>

#include "model/contacts/contactcategory.h"
#include "model/contacts/contactcategorydefinition.h"
#include "model/tests/modeltestutil.h"
#include "model/tests/questionnairedouble.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"

namespace {

// These tests run a category definition from its questions to finished bytes and back.
// SetQuestions or Update first gives each question a segment of the category, in the order of the
// codes. CalculateCategory then takes the answers of an interview and fills the segments, and
// GetValue and GetMultipleValues read them back by question code. The interview and response
// classes here are doubles that hold canned answers, while the questionnaire double supplies the
// questions. A definition needs its questions before an interview can be calculated against it.
class CTestResponse : public CReponse {
public:
    CTestResponse(int nQuestion, CString strText, std::vector<LONG> codes)
        : m_nQuestion(nQuestion), m_strText(std::move(strText)), m_codes(std::move(codes))
    {
    }
    int GetNroQuestion() const override { return m_nQuestion; }
    CString GetReponse() const override { return m_strText; }
    void GetReponseAModalite(std::vector<LONG>& arrCodes) const override { arrCodes = m_codes; }

private:
    int m_nQuestion;
    CString m_strText;
    std::vector<LONG> m_codes;
};

// An interview with fixed answers, kept in the order of the Answer calls. The questionnaire is not
// owned and must outlive the interview. It may be null as long as Answer is not called, which one
// test uses.
class CTestInterview : public CDodeveSaisie {
public:
    CTestInterview(const CQuestionnaire* pQuestionnaire, bool bCompleted)
        : m_pQuestionnaire(pQuestionnaire), m_bCompleted(bCompleted)
    {
    }
    // Adds one answer under a question code. Single and numeric questions are answered through the
    // text, multiple ones through the codes. Adding an answer can move the stored responses, so a
    // pointer from GetReponse holds only until the next call.
    void Answer(LONG lCode, const char16_t* pszText, std::vector<LONG> codes = {})
    {
        // Responses refer to their question by its index in the questionnaire and not by its code,
        // so the code is looked up here.
        int nIndex = -1;
        m_pQuestionnaire->FindQuestionById(lCode, nIndex);
        m_responses.emplace_back(nIndex, CString(pszText), std::move(codes));
    }
    const CQuestionnaire* GetQuestionnaire() const override { return m_pQuestionnaire; }
    int GetNbreReponse() const override { return static_cast<int>(m_responses.size()); }
    // The pointer goes into the vector, and the index is not checked: it must be below
    // GetNbreReponse.
    const CReponse* GetReponse(int nIndex) const override { return &m_responses[static_cast<size_t>(nIndex)]; }
    bool IsCompleted() const override { return m_bCompleted; }

private:
    const CQuestionnaire* m_pQuestionnaire;
    bool m_bCompleted;
    std::vector<CTestResponse> m_responses;
};

using modeltest::BytesOf;

// Sets the questions and says whether they changed.
bool Set(CContactCategoryDefinition& definition, const CQuestionnaire& questionnaire, std::vector<LONG> codes,
         const CContactCategoryDefinition::CRangeMap& ranges = {})
{
    bool bQuestionsChanged = false, bRangesChanged = false;
    EXPECT_TRUE(definition.SetQuestions(questionnaire, codes, ranges, bQuestionsChanged, bRangesChanged));
    // Expected on each call, also when the ranges are as empty as before: SetQuestions does not
    // compare a map handed in from outside. Callers who need to know whether the ranges differ use
    // Update, or compare first as Refresh does.
    EXPECT_TRUE(bRangesChanged);
    return bQuestionsChanged;
}

// The definition's own ranges, as the quota runtime refreshes them.
class CQuotaLikeDefinition : public CContactCategoryDefinition {
public:
    // Compares and copies the ranges itself and then passes the definition's own map to
    // SetQuestions. It sets bRangesChanged but does not clear it, so the caller must start it at
    // false. Whether the questions changed is not passed on.
    bool Refresh(const CQuestionnaire& questionnaire, const std::vector<LONG>& codes, const CRangeMap& ranges,
                 bool& bRangesChanged)
    {
        // Held over the comparison, the copy and SetQuestions, so that a reader who takes the lock
        // does not meet new ranges with old questions.
        CWriteLockGuard lock(m_Lock);
        if (!CompareRangeMaps(ranges, m_NumericRanges)) {
            // The flag has to be set here, because once the own map is passed below, SetQuestions
            // no longer sees a difference.
            CopyRangeMap(ranges, m_NumericRanges);
            bRangesChanged = true;
        }
        bool bQuestionsChanged = false;
        // Given its own map, SetQuestions leaves the flag alone unless it has to drop the ranges
        // of a question it skips.
        return SetQuestions(questionnaire, codes, m_NumericRanges, bQuestionsChanged, bRangesChanged);
    }
};

}  // namespace

// Checks how large each segment is, where it lies, and which changes to the code list count as
// changes.
TEST(ContactCategoryDefinition, SegmentsFollowTheCodesAndTheirSizes)
{
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Single(30, questionnairedouble::CTestQuestionnaire::Codes(5));
    questionnaire.Multiple(10, questionnairedouble::CTestQuestionnaire::Codes(10));
    questionnaire.Single(20, questionnairedouble::CTestQuestionnaire::Codes(127));
    questionnaire.Numeric(40);
    questionnaire.Numeric(50, 7);
    questionnaire.Single(60, {});

    CContactCategoryDefinition definition;
    EXPECT_EQ(0, definition.GetCategoryLength());
    CTestInterview nobody(&questionnaire, true);
    CContactCategory category;
    // Without questions the calculation succeeds and gives a value of zero bytes, not a category
    // without a value.
    EXPECT_TRUE(definition.CalculateCategory(nobody, category));
    EXPECT_TRUE(category.HasValue());
    EXPECT_EQ(0, category.GetSize());

    // The codes are passed out of order on purpose; the segments follow them in ascending order,
    // 10 first.
    EXPECT_TRUE(Set(definition, questionnaire, {30, 10, 20, 40, 50, 60}, {{40, {{0, 1}, {1, 2}, {2, 3}}}}));
    std::vector<LONG> codes;
    definition.GetQuestionCodes(codes);
    EXPECT_EQ((std::vector<LONG>{10, 20, 30, 40, 50, 60}), codes);
    // 10 responses in a multiple choice: 12 bits; 127 single: 9 bits; 5 single, 3 ranges, none, no
    // responses: one byte each.
    const struct {
        // The distance is counted from the end of the category to the start of the segment, so it
        // is the question's own length plus those of the questions after it. For code 20 that is 2
        // + 1 + 1 + 1 + 1 = 6, and for the last code it is its own length, 1.
        LONG lCode;
        int nDistance, nLength;
    } s_positions[] = {{10, 8, 2}, {20, 6, 2}, {30, 4, 1}, {40, 3, 1}, {50, 2, 1}, {60, 1, 1}};
    EXPECT_EQ(8, definition.GetCategoryLength());
    for (const auto& p : s_positions) {
        int nDistance = 0, nLength = 0;
        ASSERT_TRUE(definition.GetQuestionPosition(p.lCode, nDistance, nLength)) << p.lCode;
        EXPECT_EQ(p.nDistance, nDistance) << p.lCode;
        EXPECT_EQ(p.nLength, nLength) << p.lCode;
    }
    int nDistance = 0, nLength = 0;
    EXPECT_FALSE(definition.GetQuestionPosition(99, nDistance, nLength));
    // Ranges are kept per question. Question 50 was set without any and returns an empty list
    // rather than an error.
    EXPECT_EQ(3u, definition.GetNumericRanges(40).size());
    EXPECT_TRUE(definition.GetNumericRanges(50).empty());

    // The same codes in another order change nothing; a new, a missing or an extra code does.
    EXPECT_FALSE(Set(definition, questionnaire, {60, 50, 40, 30, 20, 10}));
    EXPECT_TRUE(Set(definition, questionnaire, {60, 50, 40, 30, 20}));
    // Still five codes as in the line before, but 10 has replaced 20, so comparing the number of
    // codes would not be enough.
    EXPECT_TRUE(Set(definition, questionnaire, {60, 50, 40, 30, 10}));
    EXPECT_TRUE(Set(definition, questionnaire, {60, 50, 40, 30, 20, 10}));
}

// A code the questionnaire does not know is no failure: the definition goes on with the other
// questions.
TEST(ContactCategoryDefinition, UnknownQuestionsAreLoggedAndLoseTheirRanges)
{
    CMemoryAppLog log;
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Numeric(40);
    CQuotaLikeDefinition definition;
    bool bRangesChanged = false;
    // Code 99 gets one log entry, no segment and no ranges, so the length below is 1, for question
    // 40 alone.
    EXPECT_TRUE(definition.Refresh(questionnaire, {40, 99}, {{40, {{0, 1}}}, {99, {{5, 6}}}}, bRangesChanged));
    EXPECT_TRUE(bRangesChanged);
    EXPECT_EQ(1u, log.CountContaining(u"Contact category contains an invalid question (code 99) - question skipped"));
    EXPECT_TRUE(definition.GetNumericRanges(99).empty());
    EXPECT_EQ(1u, definition.GetNumericRanges(40).size());
    EXPECT_EQ(1, definition.GetCategoryLength());

    // Passing the own map with nothing new leaves the flag alone.
    bRangesChanged = false;
    // Dropping the ranges of 99 in the first call is what makes this comparison equal: the stored
    // map now holds just question 40.
    EXPECT_TRUE(definition.Refresh(questionnaire, {40}, {{40, {{0, 1}}}}, bRangesChanged));
    EXPECT_FALSE(bRangesChanged);
    // A single changed bound, 2 instead of 1, is enough to report the ranges as changed.
    EXPECT_TRUE(definition.Refresh(questionnaire, {40}, {{40, {{0, 2}}}}, bRangesChanged));
    EXPECT_TRUE(bRangesChanged);
}

// Runs one definition through a list of updates. Each step starts from the state the step before
// it left, so the rows cannot be reordered or run alone.
TEST(ContactCategoryDefinition, UpdateReportsWhatChangedStepByStep)
{
    CMemoryAppLog log;
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Numeric(40);
    questionnaire.Numeric(41);
    CContactCategoryDefinition definition;
    struct SStep {
        std::vector<LONG> codes;
        CContactCategoryDefinition::CRangeMap ranges;
        bool bQuestionsChanged;
        bool bRangesChanged;
        int nLength;
    };
    // The last two rows show how a skipped code is treated. With 40 and 99 the questions change
    // because 41 is gone, and the length drops to 1. With 40 alone the questions count as
    // unchanged, since 99 was never taken in, but the ranges change because the two of question 40
    // go.
    const SStep steps[] = {
        {{41, 40}, {}, true, false, 2},
        // The same codes in another order and the same (empty) ranges: nothing changed.
        {{40, 41}, {}, false, false, 2},
        {{40, 41}, {{40, {{0, 1}, {1, 2}}}}, false, true, 2},
        {{40, 41}, {{40, {{0, 1}, {1, 2}}}}, false, false, 2},
        // A code the questionnaire lacks is skipped, which counts as a change of the ranges.
        {{40, 99}, {{40, {{0, 1}, {1, 2}}}}, true, true, 1},
        {{40}, {}, false, true, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const SStep& step = steps[i];
        // Flags left set by the caller are reported afresh.
        bool bQuestionsChanged = true, bRangesChanged = true;
        // Update has to set both flags in either direction, unlike Refresh above, which can only
        // raise one of them.
        EXPECT_TRUE(definition.Update(questionnaire, step.codes, step.ranges, bQuestionsChanged, bRangesChanged));
        EXPECT_EQ(step.bQuestionsChanged, bQuestionsChanged) << i;
        EXPECT_EQ(step.bRangesChanged, bRangesChanged) << i;
        EXPECT_EQ(step.nLength, definition.GetCategoryLength()) << i;
    }
    EXPECT_TRUE(definition.GetNumericRanges(40).empty());
}

// Pins the one-byte segment of a single choice: the top bit says the interview is completed, and
// the lower bits hold a number.
TEST(ContactCategoryDefinition, SingleChoiceAnswers)
{
    CScopedAssertCount asserts;
    questionnairedouble::CTestQuestionnaire questionnaire;
    // The codes have gaps so that a code cannot be mistaken for its position. The segment holds
    // the position counted from 1, so 7 is stored as 2 and 9 as 3.
    questionnaire.Single(1, {5, 7, 9});
    CContactCategoryDefinition definition;
    Set(definition, questionnaire, {1});

    // A completed interview adds 0x80, so answer 7 gives 0x82. "0" and an empty answer store
    // number 0 but keep that bit. "-1" and a question without a response leave the whole byte
    // zero, even in a completed interview. Code 8 is not among the responses, so the calculation
    // fails and the byte is zero.
    const struct {
        const char16_t* pszAnswer;  // null: not answered
        bool bCompleted;
        bool bResult;
        BYTE byExpected;
    } s_cases[] = {
        {u"7", true, true, 0x82},  {u"7", false, true, 0x02}, {u"9", false, true, 0x03}, {u"0", true, true, 0x80},
        {u"", true, true, 0x80},   {u"-1", true, true, 0x00}, {nullptr, true, true, 0x00}, {u"8", true, false, 0x00},
    };
    for (const auto& c : s_cases) {
        CTestInterview interview(&questionnaire, c.bCompleted);
        // For a null answer no response is added at all, which is a different case from an empty
        // text.
        if (c.pszAnswer) interview.Answer(1, c.pszAnswer);
        CContactCategory category;
        EXPECT_EQ(c.bResult, definition.CalculateCategory(interview, category)) << (c.pszAnswer ? CString(c.pszAnswer).ToUtf8() : "-");
        EXPECT_EQ(std::vector<BYTE>{c.byExpected}, BytesOf(category)) << (c.pszAnswer ? CString(c.pszAnswer).ToUtf8() : "-");
    }

    bool bCompleted = false;
    LONG nNumber = -1;
    CContactCategory category;
    category.SetBytes(std::vector<BYTE>{0x82});
    // The reverse of the first row: 0x82 splits into the completed bit and number 2.
    EXPECT_TRUE(definition.GetValue(category, 1, bCompleted, nNumber));
    EXPECT_TRUE(bCompleted);
    EXPECT_EQ(2, nNumber);
    // A category without bytes reads as no answer.
    bCompleted = true;
    // Succeeds and overwrites both outputs, so the flag set to true just before must come back
    // false.
    EXPECT_TRUE(definition.GetValue(CContactCategory(), 1, bCompleted, nNumber));
    EXPECT_FALSE(bCompleted);
    EXPECT_EQ(0, nNumber);
    // Neither the unknown answer 8 nor the category without a value counts as a programming error.
    EXPECT_EQ(0, g_nAsserts);
}

// Pins the numbers of a numeric segment: 0 for no answer, 1 for a value outside the ranges, and
// from 2 on the ranges in their order.
TEST(ContactCategoryDefinition, NumericAnswersByRange)
{
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Numeric(3);
    CContactCategoryDefinition definition;
    // The two ranges share the bound 10, and the value 10 belongs to the second, so the byte is
    // 0x03. The lower bound 0 belongs to the first and gives 0x02. With completion the 10 becomes
    // 0x83.
    Set(definition, questionnaire, {3}, {{3, {{0, 10}, {10, 20}}}});

    const struct {
        const char16_t* pszAnswer;
        bool bCompleted;
        BYTE byExpected;
    } s_cases[] = {
        {u"10", false, 0x03},         {u"0", false, 0x02},  {u"25", false, 0x01}, {u"-999999.99", false, 0x00},
        {u"-888888.88", false, 0x00}, {u"", false, 0x00},   {u"10", true, 0x83},  {u"", true, 0x80},
    };
    for (const auto& c : s_cases) {
        CTestInterview interview(&questionnaire, c.bCompleted);
        // The two negative numbers in the table are stored as no answer and not as values outside
        // the ranges, which would give 0x01.
        interview.Answer(3, c.pszAnswer);
        CContactCategory category;
        EXPECT_TRUE(definition.CalculateCategory(interview, category));
        EXPECT_EQ(std::vector<BYTE>{c.byExpected}, BytesOf(category)) << CString(c.pszAnswer).ToUtf8();
    }
}

// Pins the bit segment of a multiple choice. Bit 0 stands for an answer without any response, bit
// n for the n-th response, and the top bit of the segment for completion.
TEST(ContactCategoryDefinition, MultipleChoiceAnswersAsBits)
{
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Multiple(4, {1, 2, 3});
    questionnaire.Multiple(5, questionnairedouble::CTestQuestionnaire::Codes(10));
    CContactCategoryDefinition definition;
    Set(definition, questionnaire, {4, 5});

    CTestInterview interview(&questionnaire, false);
    // Responses 1 and 3 set bits 1 and 3, which is 0x0A, and the completion bit makes it 0x8A.
    interview.Answer(4, u"", {1, 3});
    // An answer with no codes is still an answer. It sets bit 0, the 0x01 at the end of the
    // two-byte segment.
    interview.Answer(5, u"", {});
    CContactCategory category;
    ASSERT_TRUE(definition.CalculateCategory(interview, category));
    // Completion bits even though the interview is not completed.
    EXPECT_EQ((std::vector<BYTE>{0x8A, 0x80, 0x01}), BytesOf(category));

    bool bCompleted = false;
    std::vector<int> bits{42};
    // The vector starts with a stray 42 to show that the result replaces the old content and is
    // not added to it.
    EXPECT_TRUE(definition.GetMultipleValues(category, 4, bCompleted, bits));
    EXPECT_TRUE(bCompleted);
    EXPECT_EQ((std::vector<int>{1, 3}), bits);
    EXPECT_TRUE(definition.GetMultipleValues(category, 5, bCompleted, bits));
    EXPECT_EQ(std::vector<int>{0}, bits);

    // Not answered: only the completion bit. An unknown response code fails.
    CTestInterview silent(&questionnaire, false);
    ASSERT_TRUE(definition.CalculateCategory(silent, category));
    // Compared with the answer without responses, bit 0 is missing. That bit alone separates a
    // question that was not answered from one answered with nothing.
    EXPECT_EQ((std::vector<BYTE>{0x80, 0x80, 0x00}), BytesOf(category));
    CTestInterview wrong(&questionnaire, true);
    wrong.Answer(4, u"", {2, 4});
    // Response 2 exists but 4 does not, and one unknown code fails the whole calculation.
    EXPECT_FALSE(definition.CalculateCategory(wrong, category));

    // Bits across bytes, and bits that do not fit are dropped.
    bits = {9, 1, 40};
    // Bit 9 lies in the first byte of the segment as 0x02 and bit 1 in the second, also as 0x02.
    // The call uses up the list, including the 40 that has no place in sixteen bits, so a caller
    // who needs the numbers later must keep a copy.
    ASSERT_TRUE(definition.SetMultipleValues(category, 5, false, bits));
    EXPECT_TRUE(bits.empty());
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x02, 0x02}), BytesOf(category));  // left zero by the failed calculation
    EXPECT_TRUE(definition.GetMultipleValues(category, 5, bCompleted, bits));
    EXPECT_FALSE(bCompleted);
    // The bytes are read from the front, and within a byte from the low bit up. Bit 9 therefore
    // comes before bit 1, and the result is not in ascending order over the whole segment.
    EXPECT_EQ((std::vector<int>{9, 1}), bits);
}

// Covers categories that are too short, unknown question codes and an interview without a
// questionnaire. Each is refused with false.
TEST(ContactCategoryDefinition, CallerErrorsFailWithoutWriting)
{
    CScopedAssertCount asserts;
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Single(1, {1, 2});
    questionnaire.Single(2, {1, 2});
    CContactCategoryDefinition definition;
    Set(definition, questionnaire, {1, 2});

    CContactCategory none;
    // SetValue does not make room by itself: a category without a value has to be given its bytes
    // first.
    EXPECT_FALSE(definition.SetValue(none, 1, true, 1));
    CContactCategory shortCategory;
    shortCategory.SetBytes(std::vector<BYTE>{0});
    EXPECT_FALSE(definition.SetValue(shortCategory, 1, true, 1));  // 1's segment is the first of two
    EXPECT_EQ(std::vector<BYTE>{0}, BytesOf(shortCategory));
    // Positions count from the end, so the last question fits even when the category is one byte
    // short. Completion and number 1 give 0x81.
    EXPECT_TRUE(definition.SetValue(shortCategory, 2, true, 1));
    EXPECT_EQ(std::vector<BYTE>{0x81}, BytesOf(shortCategory));
    EXPECT_FALSE(definition.SetValue(shortCategory, 7, true, 1));
    bool bCompleted = false;
    LONG nNumber = 0;
    EXPECT_FALSE(definition.GetValue(shortCategory, 7, bCompleted, nNumber));

    CTestInterview noQuestionnaire(nullptr, true);
    CContactCategory category;
    EXPECT_FALSE(definition.CalculateCategory(noQuestionnaire, category));
    // Five calls above fail but four asserts are expected, so a false result does not always come
    // with an assert.
    EXPECT_EQ(AssertsInDebug(4), g_nAsserts);
}

// Builds the SQL text for one question in its four forms. Question 12 has a two-byte segment,
// which decides the width of the constants and casts.
TEST(ContactCategoryDefinition, SqlPartsOfAQuestion)
{
    CScopedAssertCount asserts;
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Single(12, questionnairedouble::CTestQuestionnaire::Codes(127));
    CContactCategoryDefinition definition;
    Set(definition, questionnaire, {12});

    CString strPart(u"old");
    // With neither an expression nor a completion part the result is a zero constant as wide as
    // the segment, and the old text is replaced.
    definition.GetQueryQuestionPart(strPart, 12, CString(), false, CString());
    EXPECT_EQ(CString(u"0x0000"), strPart);
    // With the flag set the text is taken as it stands: no cast is added and the completion part
    // is ignored.
    definition.GetQueryQuestionPart(strPart, 12, u"v", true, u"c");
    EXPECT_EQ(CString(u"v"), strPart);
    definition.GetQueryQuestionPart(strPart, 12, u"expr", false, CString());
    EXPECT_EQ(CString(u"CAST(CAST(expr AS bigint) AS varbinary(2))"), strPart);
    // The factor 0x8000 moves the completion flag to the top bit of the two bytes. With done 1 and
    // number 2 the value is 0x8002, the two-byte counterpart of 0x82.
    definition.GetQueryQuestionPart(strPart, 12, u"expr", false, u"done");
    EXPECT_EQ(CString(u"CAST((((done+0) * 0x8000) | CAST(expr AS bigint)) AS varbinary(2))"), strPart);
    EXPECT_EQ(0, g_nAsserts);
    // For an unknown question the old text is cleared, so a caller cannot go on with the part of
    // the previous question.
    definition.GetQueryQuestionPart(strPart, 13, u"expr", false, CString());
    EXPECT_TRUE(strPart.IsEmpty());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

// Pins the stored bytes, loads them again, copies the result, and then tries data that ends too
// early.
TEST(ContactCategoryDefinition, ArchiveFormRoundTrip)
{
    questionnairedouble::CTestQuestionnaire questionnaire;
    questionnaire.Single(1, {1, 2});
    questionnaire.Numeric(2);
    questionnaire.Numeric(3);
    CContactCategoryDefinition definition;
    Set(definition, questionnaire, {1, 2, 3}, {{2, {{0.5, 1.5}}}});

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ASSERT_TRUE(definition.Serialize(ar));
    }
    // Count, then code, type and length per question; numeric ones add their ranges.
    std::vector<BYTE> expected{3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                               2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The bounds are stored as the eight bytes of a double as they lie in memory, so they come
    // back exactly.
    for (double d : {0.5, 1.5}) {
        const auto* p = reinterpret_cast<const BYTE*>(&d);
        expected.insert(expected.end(), p, p + 8);
    }
    // Question 3 is numeric without ranges. It still writes a range count, which is 0, while the
    // single choice question 1 writes none.
    for (BYTE b : {3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})
        expected.push_back(b);
    EXPECT_EQ(expected, file.GetData());

    file.SeekToBegin();
    CContactCategoryDefinition loaded;
    {
        CArchive ar(&file, CArchive::load);
        // Loading needs no questionnaire: types and lengths come from the archive, which is why
        // the category length is right straight away.
        ASSERT_TRUE(loaded.Serialize(ar));
    }
    std::vector<LONG> codes;
    loaded.GetQuestionCodes(codes);
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), codes);
    EXPECT_EQ(3, loaded.GetCategoryLength());
    EXPECT_TRUE(CContactCategoryDefinition::CompareRanges(CContactCategoryDefinition::CRanges{{0.5, 1.5}},
                                                          loaded.GetNumericRanges(2)));
    EXPECT_TRUE(loaded.GetNumericRanges(3).empty());
    // Copying and assigning must take the segments and the ranges along, as the two checks at the
    // end show.
    CContactCategoryDefinition copy(loaded);
    CContactCategoryDefinition assigned;
    assigned = copy;
    EXPECT_EQ(3, assigned.GetCategoryLength());
    EXPECT_EQ(1u, assigned.GetNumericRanges(2).size());

    // Data that ends early fails the load; a count the data does not back costs nothing.
    CMemFile truncated;
    // Twenty bytes are the count, the twelve bytes of question 1 and the code of question 2.
    // Loading breaks off at the type of question 2, and the definition keeps the one question that
    // was complete.
    truncated.SetData(std::vector<BYTE>(file.GetData().begin(), file.GetData().begin() + 20));
    CContactCategoryDefinition partial;
    CArchive ar(&truncated, CArchive::load);
    EXPECT_FALSE(partial.Serialize(ar));
    codes.clear();
    partial.GetQuestionCodes(codes);
    EXPECT_EQ(std::vector<LONG>{1}, codes);
    CMemFile huge;
    // The count claims 2147483647 questions and nothing follows it, so the load must fail at the
    // first question and not make room for them all.
    huge.SetData({0xFF, 0xFF, 0xFF, 0x7F});
    CArchive arHuge(&huge, CArchive::load);
    EXPECT_FALSE(CContactCategoryDefinition().Serialize(arHuge));
}

// These comparisons decide whether ranges are reported as changed, so they allow no tolerance.
TEST(ContactCategoryDefinition, RangeMapsCompareExactly)
{
    using D = CContactCategoryDefinition;
    const D::CRangeMap a{{1, {{0, 1}, {1, 2}}}, {2, {}}};
    D::CRangeMap b;
    D::CopyRangeMap(a, b);
    EXPECT_TRUE(D::CompareRangeMaps(a, b));
    // Question 2 is in both maps, but its list was empty and now holds one range.
    b[2] = {{0, 1}};
    EXPECT_FALSE(D::CompareRangeMaps(a, b));
    // A question without ranges is not the same as a missing one: leaving out question 2 makes the
    // maps differ.
    EXPECT_FALSE(D::CompareRangeMaps(a, D::CRangeMap{{1, {{0, 1}, {1, 2}}}}));
    // Both maps have two entries here, so the codes have to be compared as well as their number.
    EXPECT_FALSE(D::CompareRangeMaps(a, D::CRangeMap{{1, {{0, 1}, {1, 2}}}, {3, {}}}));
    EXPECT_FALSE(D::CompareRanges({{0, 1}}, {{0, 1.0000001}}));
    // The first list is the beginning of the second, which must not pass as equal.
    EXPECT_FALSE(D::CompareRanges({{0, 1}}, {{0, 1}, {1, 2}}));
}
