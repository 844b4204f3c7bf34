/*
 * Exercises the interview record in memory: creating answer slots, storing values of each kind,
 * reading them back and refusing what does not fit. Each test gets a fresh sample questionnaire
 * and a record already started on it. Questions are named by code, turned into a question index
 * and then into a slot index, and the stores and readers work on that slot index. A store answers
 * null when it took the value and an error object when it refused. Slots belong to the
 * questionnaire they were made for, so they go when it is replaced.
 */
#include "tevcmn/dodevesaisie.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tevcmn/questionnaire.h"
#include "testsupport/samplequestionnaire.h"

namespace {

class InterviewRecordTest : public testing::Test {
protected:
    // Must stay declared before the record: members are built in this order and destroyed in
    // reverse, so the raw pointer given to the record is valid for the record's whole life.
    std::unique_ptr<CQuestionnaire> m_pQuestionnaire = sample::Make();
    CDodeveSaisie m_record{m_pQuestionnaire.get()};

    void SetUp() override { m_record.Creer(4711, 12, true); }

    // Goes from question code to question index to slot. Asking again for the same question and
    // loop codes gives the slot that exists, so tests can call it freely; loop codes that do not
    // fit the question give -1.
    int Slot(LONG lCode, const std::vector<LONG>& arrLoopCodes = {})
    {
        int nQuestion = -1;
        EXPECT_TRUE(m_pQuestionnaire->FindQuestionById(lCode, nQuestion));
        return m_record.AjouterReponse(nQuestion, arrLoopCodes);
    }
};

TEST_F(InterviewRecordTest, CreerStartsAFreshInterviewWithASlotPerQuestionOutsideLoops)
{
    // Values other than the defaults are set first, so that the second Creer has something to
    // reset.
    m_record.SetCompleted(true);
    m_record.SetCallId(9);
    m_record.SetQuotaCategory({1, 2});
    const CGuid guidFirst = m_record.GetGUID();
    EXPECT_FALSE(guidFirst.IsNull());

    m_record.Creer(5, 0, true);
    EXPECT_EQ(5, m_record.GetSeed());
    EXPECT_FALSE(m_record.IsCompleted());
    EXPECT_EQ(0, m_record.GetCallId());
    EXPECT_FALSE(m_record.HasQuotaCategory());
    EXPECT_EQ(-1, m_record.GetListId());
    EXPECT_EQ(-1, m_record.GetPanelId());
    EXPECT_EQ(-1, m_record.GetMainInterviewCode());
    EXPECT_EQ(COleDateTime::null, m_record.GetStartTimeUTC().GetStatus());
    EXPECT_EQ(COleDateTime::null, m_record.GetEndTimeUTC().GetStatus());
    // With true as its last argument Creer makes a new GUID on each call; with false, as in the
    // next call, it leaves the GUID null.
    EXPECT_FALSE(m_record.GetGUID() == guidFirst);
    m_record.Creer(5, 0, false);
    EXPECT_TRUE(m_record.GetGUID().IsNull());

    // Single, multiple, number, date, text and the open question after the loops.
    ASSERT_EQ(6, m_record.GetNbreReponse());
    // These are question indexes, not slot numbers: slot 5 belongs to question 9, because indexes
    // 5 to 8 get no slot from Creer. A question inside a loop gets one when AjouterReponse is
    // called with its loop codes.
    const std::vector<int> arrQuestions{0, 1, 2, 3, 4, 9};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(arrQuestions[static_cast<size_t>(i)], m_record.GetReponse(i)->GetNroQuestion());
        EXPECT_FALSE(m_record.GetReponse(i)->EstTypeReponseLisible());
    }
    // One past the last slot gives null, so callers can test the pointer instead of the index.
    EXPECT_EQ(nullptr, m_record.GetReponse(6));

    // Without a questionnaire there are no questions to make slots for: Creer still runs but
    // leaves the record empty, and adding a slot answers -1.
    CDodeveSaisie withoutQuestionnaire;
    withoutQuestionnaire.Creer(1, 2, false);
    EXPECT_EQ(0, withoutQuestionnaire.GetNbreReponse());
    EXPECT_EQ(-1, withoutQuestionnaire.AjouterReponse(0, {}));
}

TEST_F(InterviewRecordTest, LoopSlotsNeedOneCodePerLoopLevel)
{
    const int nOuter = Slot(sample::IN_OUTER, {2});
    // Creer filled slots 0 to 5, so the first loop slot is 6 and the next new one 7.
    EXPECT_EQ(6, nOuter);
    EXPECT_EQ(nOuter, Slot(sample::IN_OUTER, {2}));
    const int nInner = Slot(sample::IN_INNER, {2, 8});
    EXPECT_EQ(7, nInner);
    EXPECT_EQ((std::vector<LONG>{2, 8}), m_record.GetReponse(nInner)->GetLoopCodes());
    // The number of codes must equal the loop depth exactly: one code is too few for the inner
    // question, none too few for the outer one, and one too many for a question outside loops.
    EXPECT_EQ(-1, Slot(sample::IN_INNER, {2}));
    EXPECT_EQ(-1, Slot(sample::IN_OUTER, {}));
    EXPECT_EQ(-1, Slot(sample::SINGLE, {1}));
    // Loops themselves take no answer.
    EXPECT_EQ(-1, Slot(sample::OUTER_LOOP, {}));
    // FindReponse takes the question index, here 8, and just looks: codes {3, 7} were never added,
    // so it answers -1 and makes no slot.
    EXPECT_EQ(-1, m_record.FindReponse(8, {3, 7}));
    EXPECT_EQ(nInner, m_record.FindReponse(8, {2, 8}));
}

TEST_F(InterviewRecordTest, StoresFillSlotsOfTheirKindAndReadBack)
{
    const int nSingle = Slot(sample::SINGLE), nMultiple = Slot(sample::MULTIPLE), nNumber = Slot(sample::NUMBER),
              nDate = Slot(sample::DATE), nText = Slot(sample::TEXT);

    // Codes are kept in the order given, not sorted, and the text form joins them in that order
    // with semicolons.
    EXPECT_EQ(nullptr, m_record.StockerReponseModalite(nMultiple, true, {30, 10}));
    std::vector<LONG> arrCodes;
    m_record.GetClosedResponse(nMultiple, arrCodes);
    EXPECT_EQ((std::vector<LONG>{30, 10}), arrCodes);
    EXPECT_EQ(CString(u"30;10"), m_record.GetReponse(nMultiple)->GetReponse());
    EXPECT_TRUE(m_record.GetReponse(nMultiple)->EstTypeReponseLisible());

    // Blanks around the number pass the check, and the text read back is made from the number, so
    // they are gone: " 12.5 " becomes "12.5".
    EXPECT_EQ(nullptr, m_record.StockerReponseNumerique(nNumber, u" 12.5 ", true));
    EXPECT_EQ(12.5, m_record.GetNumericResponse(nNumber));
    EXPECT_EQ(CString(u"12.5"), m_record.GetReponse(nNumber)->GetReponse());

    // A date as a date text or as its OLE number.
    EXPECT_EQ(nullptr, m_record.StockerReponseDate(nDate, u"03/15/2020 14:30:00", true));
    EXPECT_EQ(double(COleDateTime(2020, 3, 15, 14, 30, 0)), m_record.GetNumericResponse(nDate));
    // The whole part counts days and the fraction is the time of day: 43905 is 15 March 2020, the
    // day of the date text above, and .5 is noon.
    EXPECT_EQ(nullptr, m_record.StockerReponseDate(nDate, u"43905.5", true));
    EXPECT_EQ(43905.5, m_record.GetNumericResponse(nDate));

    EXPECT_EQ(nullptr, m_record.StockerReponseOuverte(nText, u"free text; with ;", true));
    EXPECT_EQ(CString(u"free text; with ;"), m_record.GetReponse(nText)->GetReponse());

    // Empty values empty the slot.
    EXPECT_EQ(nullptr, m_record.StockerReponseNumerique(nNumber, u"  ", true));
    EXPECT_EQ(NO_NUMERIC_RESPONSE, m_record.GetNumericResponse(nNumber));
    EXPECT_FALSE(m_record.GetReponse(nNumber)->EstTypeReponseLisible());
    EXPECT_EQ(CString(), m_record.GetReponse(nNumber)->GetReponse());
    // NO_NUMERIC_RESPONSE works both ways: it is what an empty slot reads as, and storing it
    // empties a slot.
    EXPECT_EQ(nullptr, m_record.StockerValeur(nDate, NO_NUMERIC_RESPONSE));
    EXPECT_FALSE(m_record.GetReponse(nDate)->EstTypeReponseLisible());
    EXPECT_EQ(nullptr, m_record.StockerReponseModalite(nMultiple, true, {}));
    m_record.GetClosedResponse(nMultiple, arrCodes);
    EXPECT_TRUE(arrCodes.empty());

    // Skipped responses hold no value and are not readable.
    EXPECT_EQ(nullptr, m_record.StockerReponseModalite(nSingle, true, {2}));
    // The slot held code 2 just before, so the empty list read below shows that skipping drops the
    // earlier answer.
    EXPECT_EQ(nullptr, m_record.MarquerSautee(nSingle));
    EXPECT_TRUE(m_record.GetReponse(nSingle)->EstTypeReponseSautee());
    EXPECT_FALSE(m_record.GetReponse(nSingle)->EstTypeReponseLisible());
    m_record.GetClosedResponse(nSingle, arrCodes);
    EXPECT_TRUE(arrCodes.empty());

    // Readers of another kind give nothing.
    EXPECT_EQ(NO_NUMERIC_RESPONSE, m_record.GetNumericResponse(nText));
    m_record.GetClosedResponse(nNumber, arrCodes);
    EXPECT_TRUE(arrCodes.empty());
    // A slot index outside the record reads as no response and is not an error for the readers,
    // unlike for the stores.
    EXPECT_EQ(NO_NUMERIC_RESPONSE, m_record.GetNumericResponse(99));
}

TEST_F(InterviewRecordTest, RefusedValuesLeaveTheSlotAsItWas)
{
    const int nSingle = Slot(sample::SINGLE), nMultiple = Slot(sample::MULTIPLE), nNumber = Slot(sample::NUMBER),
              nDate = Slot(sample::DATE), nText = Slot(sample::TEXT);
    // Four slots get a known value and the text slot stays empty, so a refused store that changed
    // something can be seen at the end.
    ASSERT_EQ(nullptr, m_record.StockerReponseModalite(nMultiple, true, {20}));
    ASSERT_EQ(nullptr, m_record.StockerReponseModalite(nSingle, true, {1}));
    ASSERT_EQ(nullptr, m_record.StockerReponseNumerique(nNumber, u"7", true));
    ASSERT_EQ(nullptr, m_record.StockerReponseDate(nDate, u"40000", true));

    // The lambdas below convert to plain function pointers, which works just for lambdas without
    // captures, so the slot numbers reach them through this parameter.
    struct SSlots {
        int s, m, n, d, t;
    };
    const SSlots slots{nSingle, nMultiple, nNumber, nDate, nText};
    using Store = std::unique_ptr<CErreurSaisie> (*)(CDodeveSaisie&, const SSlots&);
    // Two sorts of refusal are mixed here. Cases with true fail the check of the value, such as
    // code 25 or the text "12,5". Cases with false fail although the check is off: a wrong kind of
    // slot or an index outside the record is refused in any case.
    const struct {
        const char* pszWhat;
        Store fn;
    } s_cases[] = {
        {"unknown code", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseModalite(x.m, true, {20, 25}); }},
        {"code twice", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseModalite(x.m, true, {10, 10}); }},
        {"too many", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseModalite(x.m, true, {10, 20, 30, 40}); }},
        {"two on single", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseModalite(x.s, true, {1, 2}); }},
        {"not a number", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseNumerique(x.n, u"12,5", true); }},
        {"not a date", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseDate(x.d, u"someday", true); }},
        {"infinite", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerValeur(x.n, HUGE_VAL); }},
        {"text on number", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseOuverte(x.n, u"x", false); }},
        {"codes on text", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerReponseModalite(x.t, false, {1}); }},
        {"number on closed", [](CDodeveSaisie& r, const SSlots& x) { return r.StockerValeur(x.s, 1); }},
        {"outside", [](CDodeveSaisie& r, const SSlots&) { return r.StockerReponseOuverte(99, u"x", false); }},
        {"negative", [](CDodeveSaisie& r, const SSlots&) { return r.MarquerSautee(-1); }},
    };
    for (const auto& c : s_cases) {
        const std::unique_ptr<CErreurSaisie> pError = c.fn(m_record, slots);
        // Has to be an ASSERT, because the next line dereferences the error.
        ASSERT_NE(nullptr, pError) << c.pszWhat;
        EXPECT_FALSE(pError->m_strMessage.IsEmpty()) << c.pszWhat;
    }
    std::vector<LONG> arrCodes;
    m_record.GetClosedResponse(nMultiple, arrCodes);
    EXPECT_EQ((std::vector<LONG>{20}), arrCodes);
    m_record.GetClosedResponse(nSingle, arrCodes);
    EXPECT_EQ((std::vector<LONG>{1}), arrCodes);
    EXPECT_EQ(7.0, m_record.GetNumericResponse(nNumber));
    EXPECT_EQ(40000.0, m_record.GetNumericResponse(nDate));
    EXPECT_FALSE(m_record.GetReponse(nText)->EstTypeReponseLisible());

    // Unchecked stores take what the check refuses.
    EXPECT_EQ(nullptr, m_record.StockerReponseModalite(nMultiple, false, {20, 25}));
    m_record.GetClosedResponse(nMultiple, arrCodes);
    EXPECT_EQ((std::vector<LONG>{20, 25}), arrCodes);
    EXPECT_EQ(nullptr, m_record.StockerReponseNumerique(nNumber, u"12,5", false));
    // Without the check the text is read up to the first character that is no part of a number, so
    // "12,5" gives 12.
    EXPECT_EQ(12.0, m_record.GetNumericResponse(nNumber));
}

TEST_F(InterviewRecordTest, DefaultEntryCodesArePositions)
{
    // Entry codes already given, "a" and "c", must stay; the two empty ones are filled, with "2"
    // and "4".
    std::vector<CModalite> arrResponses{CModalite(1, u"a", CString()), CModalite(2, CString(), CString()),
                                        CModalite(9, u"c", CString()), CModalite(4, CString(), CString())};
    CDodeveSaisie::GenerateDefaultEntryCodes(arrResponses);
    std::vector<CString> arrEntryCodes;
    for (const CModalite& response : arrResponses)
        arrEntryCodes.push_back(response.GetEntryCode());
    EXPECT_EQ((std::vector<CString>{u"a", u"2", u"c", u"4"}), arrEntryCodes);
}

TEST_F(InterviewRecordTest, ANewQuestionnaireDropsTheResponses)
{
    ASSERT_GT(m_record.GetNbreReponse(), 0);
    const std::unique_ptr<CQuestionnaire> pOther = sample::Make();
    // The other questionnaire has the same content, yet the slots go: replacing the pointer is
    // enough. The interview's own data stays, as the seed 4711 shows.
    m_record.SetQuestionnaire(pOther.get());
    EXPECT_EQ(pOther.get(), m_record.GetQuestionnaire());
    EXPECT_EQ(0, m_record.GetNbreReponse());
    EXPECT_EQ(4711, m_record.GetSeed());
}

} // namespace
