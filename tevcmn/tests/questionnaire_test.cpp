/*
 * Tests lookups, question kinds, response codes and the loop tree of a CQuestionnaire against the
 * sample from sample::Make. The expected positions and codes are those of that sample, so a change
 * to it has to be matched here. Cases the sample lacks, such as shared response codes or a
 * grouping screen, are built inside the tests.
 */
#include "tevcmn/questionnaire.h"

#include <gtest/gtest.h>

#include "testsupport/samplequestionnaire.h"

namespace {

class QuestionnaireTest : public testing::Test {
protected:
    // The framework creates a new fixture object for each test, so questions or revisions added in
    // one test do not reach the next.
    std::unique_ptr<CQuestionnaire> m_pQuestionnaire = sample::Make();

    // Looks a question up by its code, which must exist in the sample because the result is
    // dereferenced. It uses EXPECT_TRUE since the fatal ASSERT macros cannot be used in a function
    // that returns a value.
    const CQuestion& Question(LONG lCode) const
    {
        const CQuestion* pQuestion = nullptr;
        EXPECT_TRUE(m_pQuestionnaire->FindQuestionById(lCode, pQuestion));
        return *pQuestion;
    }
};

TEST_F(QuestionnaireTest, QuestionsByPositionCodeAndShortcut)
{
    ASSERT_EQ(10, m_pQuestionnaire->GetNbreQuestion());
    // Ten questions have positions 0 to 9, so -1 and 10 are the nearest values outside and give
    // null.
    EXPECT_EQ(nullptr, m_pQuestionnaire->GetQuestion(-1));
    EXPECT_EQ(nullptr, m_pQuestionnaire->GetQuestion(10));
    int nIndex = -1;
    ASSERT_TRUE(m_pQuestionnaire->FindQuestionById(sample::IN_INNER, nIndex));
    EXPECT_EQ(8, nIndex);
    EXPECT_EQ(sample::IN_INNER, m_pQuestionnaire->GetQuestion(8)->GetCodeQuestion());
    // An unusual start value shows that a failed search does not write to the index.
    nIndex = -7;
    EXPECT_FALSE(m_pQuestionnaire->FindQuestionById(999, nIndex));
    EXPECT_EQ(-7, nIndex);

    // An index of -1 means not found. Shortcuts must match as a whole, so Dat does not find Date,
    // and an empty text finds nothing.
    const struct {
        const char16_t* psz;
        bool bCaseSensitive;
        int nIndex;
    } s_cases[] = {{u"Date", true, 3}, {u"date", false, 3}, {u"date", true, -1}, {u"INNER", false, 7}, {u"Dat", false, -1}, {u"", false, -1}};
    for (const auto& c : s_cases) {
        int n = -1;
        EXPECT_EQ(c.nIndex >= 0, m_pQuestionnaire->FindQuestionByShortcut(c.psz, n, c.bCaseSensitive)) << CString(c.psz).ToUtf8();
        EXPECT_EQ(c.nIndex, n) << CString(c.psz).ToUtf8();
    }

    // A second question with a taken code does not hide the first.
    m_pQuestionnaire->AddQuestion(sample::Question(sample::SINGLE, "Again", ELEMENT_QUESTION, QUESTION_OPEN, 0, 1));
    // The added question comes last, at position 10, and the search still returns position 0.
    ASSERT_TRUE(m_pQuestionnaire->FindQuestionById(sample::SINGLE, nIndex));
    EXPECT_EQ(0, nIndex);
}

TEST_F(QuestionnaireTest, KindsAreTestsOfQuestionsOnly)
{
    // No row has more than one kind set, and the outer loop has none.
    const struct {
        LONG lCode;
        bool bClosed, bNumeric, bDate, bOpen;
    } s_cases[] = {
        {sample::SINGLE, true, false, false, false},     {sample::MULTIPLE, true, false, false, false},
        {sample::NUMBER, false, true, false, false},     {sample::DATE, false, false, true, false},
        {sample::TEXT, false, false, false, true},       {sample::OUTER_LOOP, false, false, false, false},
        {sample::IN_INNER, false, true, false, false},
    };
    for (const auto& c : s_cases) {
        const CQuestion& q = Question(c.lCode);
        EXPECT_EQ(c.bClosed, q.EstAModalite()) << c.lCode;
        EXPECT_EQ(c.bNumeric, q.EstNumeriqueLibre()) << c.lCode;
        EXPECT_EQ(c.bDate, q.EstDate()) << c.lCode;
        EXPECT_EQ(c.bOpen, q.EstOuverte()) << c.lCode;
    }
    // All three numeric types count as free numeric questions, including time and duration.
    for (int nType : {QUESTION_NUMERIC, QUESTION_NUMERIC_TIME, QUESTION_NUMERIC_DURATION})
        EXPECT_TRUE(CQuestion(1, CString(), ELEMENT_QUESTION, nType).EstNumeriqueLibre()) << nType;
    // A loop over a closed list is no closed question.
    EXPECT_FALSE(CQuestion(1, CString(), ELEMENT_LOOP, QUESTION_CLOSED).EstAModalite());
}

TEST_F(QuestionnaireTest, ResponseCodesAndPositions)
{
    const CQuestion& multiple = Question(sample::MULTIPLE);
    std::vector<LONG> arrCodes;
    multiple.DonnerCodeModalites(arrCodes, true);
    EXPECT_EQ((std::vector<LONG>{10, 20, 30, 40}), arrCodes);
    EXPECT_EQ(3, multiple.GetNbMaxReponse());
    EXPECT_EQ(4, multiple.GetNbreModaliteIncludingLinkedQuestions());
    LONG nPosition = -1;
    EXPECT_TRUE(multiple.FindModaliteById(30, nPosition));
    // Positions found this way count from 0: code 30 is the third of 10, 20, 30, 40 and gives 2.
    EXPECT_EQ(2, nPosition);
    EXPECT_FALSE(multiple.FindModaliteById(31, nPosition));

    std::vector<LONG> arrPositions;
    // Unlike the find above, the order counts from 1, which leaves 0 for a code the question does
    // not have. Code 40 gives 4, 10 gives 1, 99 gives 0 and 20 gives 2, in the order of the input.
    multiple.TransformCodeIntoOrder({40, 10, 99, 20}, arrPositions);
    EXPECT_EQ((std::vector<LONG>{4, 1, 0, 2}), arrPositions);

    // A code two responses share stands for the later position; a find still gives the first.
    CQuestion shared = sample::Question(1, "Shared", ELEMENT_QUESTION, QUESTION_CLOSED, 0, 1, {5, 6, 5, 7});
    // In 5, 6, 5, 7 the code 5 stands at orders 1 and 3 and is given as 3.
    shared.TransformCodeIntoOrder({5, 7, 6}, arrPositions);
    EXPECT_EQ((std::vector<LONG>{3, 4, 2}), arrPositions);
    EXPECT_TRUE(shared.FindModaliteById(5, nPosition));
    EXPECT_EQ(0, nPosition);
    // The output still holds three entries from the call above, so an empty input must clear it.
    shared.TransformCodeIntoOrder({}, arrPositions);
    EXPECT_TRUE(arrPositions.empty());

    std::vector<const CModalite*> arrResponses;
    Question(sample::SINGLE).DonnerModalites(arrResponses);
    ASSERT_EQ(3u, arrResponses.size());
    EXPECT_EQ(CString(u"a"), arrResponses[0]->GetEntryCode());
    EXPECT_EQ(CString(u"Second"), arrResponses[1]->GetCaption(0));
    // A caption that is not there gives an empty text and does not fall back to caption 0.
    EXPECT_EQ(CString(), arrResponses[1]->GetCaption(1));
    EXPECT_EQ(3, arrResponses[2]->GetCode());

    std::vector<LONG> arrTables, arrTableOfResponse;
    multiple.GetTablePerResponse(arrTables, arrTableOfResponse);
    EXPECT_EQ((std::vector<LONG>{1}), arrTables);
    EXPECT_EQ((std::vector<LONG>{0, 0, 0, 0}), arrTableOfResponse);
}

TEST_F(QuestionnaireTest, TreeAndLoopsFollowTheIndents)
{
    // Sub-questions are counted through all levels: question 5 has three, namely 6, 7 and 8,
    // although 8 belongs directly to 7. Loops are listed from the outside in, so question 8 gives
    // 5, 7. A loop is not inside itself, which is why 5 has an empty list. Positions 10 and -1 lie
    // outside the questionnaire and give no parent, no sub-questions and no loops.
    const struct {
        int nIndex;
        int nParent;
        int nSubQuestions;
        std::vector<int> arrLoops;
    } s_cases[] = {
        {0, -1, 0, {}}, {4, -1, 0, {}}, {5, -1, 3, {}}, {6, 5, 0, {5}}, {7, 5, 1, {5}}, {8, 7, 0, {5, 7}}, {9, -1, 0, {}},
        {10, -1, 0, {}}, {-1, -1, 0, {}},
    };
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.nParent, m_pQuestionnaire->GetParentQuestion(c.nIndex)) << c.nIndex;
        EXPECT_EQ(c.nSubQuestions, m_pQuestionnaire->DonnerNbreSousQuestion(c.nIndex)) << c.nIndex;
        CListe loops;
        // The leftover entry must be gone after the call, even when the question is in no loop.
        loops.Add(42);
        EXPECT_EQ(!c.arrLoops.empty(), m_pQuestionnaire->IsQuestionInLoop(c.nIndex, loops)) << c.nIndex;
        std::vector<int> arrLoops;
        for (INT_PTR i = 0; i < loops.GetSize(); ++i)
            arrLoops.push_back(loops[i]);
        EXPECT_EQ(c.arrLoops, arrLoops) << c.nIndex;
    }

    // A screen that groups questions is no loop.
    CQuestionnaire grouped;
    grouped.AddQuestion(sample::Question(1, "Screen", ELEMENT_SCREEN, 0, 0, 1));
    grouped.AddQuestion(sample::Question(2, "Q", ELEMENT_QUESTION, QUESTION_OPEN, 1, 1));
    CListe loops;
    EXPECT_FALSE(grouped.IsQuestionInLoop(1, loops));
    // The screen is still the parent of the question, so having a parent does not by itself mean
    // being in a loop.
    EXPECT_EQ(0, grouped.GetParentQuestion(1));
}

TEST_F(QuestionnaireTest, VersionAndRevisions)
{
    EXPECT_EQ(QUESTIONNAIRE_VERSION_EXTENDED, m_pQuestionnaire->GetVersion());
    EXPECT_EQ(0, m_pQuestionnaire->GetRevisionCount());
    // Without revisions even index 0 is out of range and gives null.
    EXPECT_EQ(nullptr, m_pQuestionnaire->GetRevision(0));
    m_pQuestionnaire->m_arrRevisions.emplace_back(COleDateTime(2024, 5, 6, 7, 8, 9));
    ASSERT_NE(nullptr, m_pQuestionnaire->GetRevision(0));
    EXPECT_EQ(COleDateTime(2024, 5, 6, 7, 8, 9), m_pQuestionnaire->GetRevision(0)->GetDate());
}

} // namespace
