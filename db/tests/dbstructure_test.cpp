// The survey data tables of both layouts on both backends: an interview with answers of every kind, inside
// loops and outside, written, read back exactly, rewritten and deleted.
#include <algorithm>
#include <functional>
#include <tuple>

#include "db/surveydata/dbstructure.h"
#include "db/tests/adotestenv.h"
#include "testsupport/samplequestionnaire.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/semiopen.h"

namespace {

// A time to the millisecond, as the tables keep it.
COleDateTime Ms(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMillisecond)
{
    // Expected times are built with the same conversion the tests use to fill the records, so the
    // comparisons below can demand equal doubles, with no tolerance.
    return COleDateTime(CDbDateTime::FromParts(nYear, nMonth, nDay, nHour, nMinute, nSecond, nMillisecond).m_dt);
}

// A response as comparable values: question, loop codes, state, codes, number, text.
using ResponseKey = std::tuple<int, std::vector<LONG>, int, std::vector<LONG>, double, std::u16string>;

// Flattens a record into a sorted list that two records can be compared by, whatever order their
// answers were added in. The order of the codes within one answer is kept, so {40, 10, 20} and
// {10, 20, 40} count as different.
std::vector<ResponseKey> AnsweredResponses(const CDodeveSaisie& record)
{
    std::vector<ResponseKey> arrKeys;
    for (int i = 0; i < record.GetNbreReponse(); ++i) {
        const CReponse& r = *record.GetReponse(i);
        // An entry without a readable answer is passed over. A record that still has a slot for a
        // cleared answer can thus equal one read back that never had the slot.
        if (!r.EstTypeReponseLisible())
            continue;
        std::vector<LONG> arrCodes;
        r.GetReponseAModalite(arrCodes);
        // The question number and the loop codes come first in the tuple, so they decide the sort
        // order before the answer itself does. The number is the question's place in its
        // questionnaire, so lists compare sensibly between records whose questionnaires number the
        // questions alike.
        arrKeys.emplace_back(r.GetNroQuestion(), r.GetLoopCodes(), r.GetType(), arrCodes, r.GetValeur(), r.m_strTexte.str());
    }
    std::sort(arrKeys.begin(), arrKeys.end());
    return arrKeys;
}

// Compares the interview's own fields one by one, then the answers as sorted lists. The checks are
// EXPECT, not ASSERT, so one run shows every field that differs.
void ExpectSameInterview(const CDodeveSaisie& expected, const CDodeveSaisie& actual)
{
    EXPECT_EQ(expected.GetSeed(), actual.GetSeed());
    EXPECT_EQ(expected.IsCompleted(), actual.IsCompleted());
    EXPECT_EQ(expected.GetCallId(), actual.GetCallId());
    EXPECT_EQ(expected.GetAgentId(), actual.GetAgentId());
    // The status is compared beside the value, because the double of a null time does not tell
    // that it is null.
    EXPECT_EQ(expected.GetStartTimeUTC().GetStatus(), actual.GetStartTimeUTC().GetStatus());
    EXPECT_EQ(double(expected.GetStartTimeUTC()), double(actual.GetStartTimeUTC()));
    EXPECT_EQ(expected.GetEndTimeUTC().GetStatus(), actual.GetEndTimeUTC().GetStatus());
    EXPECT_EQ(double(expected.GetEndTimeUTC()), double(actual.GetEndTimeUTC()));
    EXPECT_EQ(expected.GetStartTimeUTCOffset(), actual.GetStartTimeUTCOffset());
    EXPECT_EQ(expected.GetEndTimeUTCOffset(), actual.GetEndTimeUTCOffset());
    // The comparison sits inside EXPECT_TRUE, so a failure tells that the two differ but does not
    // print them.
    EXPECT_TRUE(expected.GetGUID() == actual.GetGUID());
    EXPECT_EQ(expected.GetMainInterviewCode(), actual.GetMainInterviewCode());
    EXPECT_EQ(expected.GetSecondaryInterviewCode(), actual.GetSecondaryInterviewCode());
    EXPECT_EQ(expected.GetListId(), actual.GetListId());
    EXPECT_EQ(expected.GetPanelId(), actual.GetPanelId());
    EXPECT_EQ(expected.HasQuotaCategory(), actual.HasQuotaCategory());
    EXPECT_EQ(expected.GetQuotaCategory(), actual.GetQuotaCategory());
    EXPECT_EQ(AnsweredResponses(expected), AnsweredResponses(actual));
}

// Puts both layouts on the one connection of the backend under test. Each layout has interview and
// answer tables of its own, so a test can write to one without touching the other's rows.
class SurveyDataTablesTest : public CAdoBackendTest {
protected:
    void SetUp() override
    {
        CAdoBackendTest::SetUp();
        // Without a connection m_layouts stays empty, and ForEachLayout then has nothing to run
        // on.
        if (!m_pConn)
            return;
        // The order matters: RefusalsLeaveTheStoredDataAlone takes index 0 as the layout of
        // several response tables and index 1 as the one with a single data table.
        m_layouts.push_back(std::make_unique<CDBStructureAdo>(m_pAdo, 7));
        m_layouts.push_back(std::make_unique<CDBStructureSingle>(m_pAdo, 7));
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on the
        // tables being there.
        for (const auto& pLayout : m_layouts)
            ASSERT_TRUE(pLayout->CreateTables(*m_pQuestionnaire)) << pLayout->GetLastError().ToUtf8();
    }
    void TearDown() override
    {
        // The layouts were built on m_pAdo, so they go before the base class takes the connection
        // down.
        m_layouts.clear();
        CAdoBackendTest::TearDown();
    }

    // Turns a question's id into its index in the sample questionnaire and returns the record's
    // slot for it at the given loop codes. An empty list means outside any loop. The rewriting
    // test calls it again for questions already answered and counts on the new answer taking the
    // place of the old one.
    int Slot(CDodeveSaisie& record, LONG lCode, const std::vector<LONG>& arrLoopCodes = {})
    {
        int nQuestion = -1;
        EXPECT_TRUE(m_pQuestionnaire->FindQuestionById(lCode, nQuestion));
        return record.AjouterReponse(nQuestion, arrLoopCodes);
    }

    // An interview with every kind of answer, some left empty, and answers in both loops.
    CDodeveSaisie FullInterview()
    {
        // The record is given a raw pointer to the questionnaire, which the fixture owns and keeps
        // until the test ends.
        CDodeveSaisie record(m_pQuestionnaire.get());
        record.Creer(987654, 0, true);
        // Start and end are UTC with their offsets in seconds, and lie on both sides of the change
        // to summer time in central Europe. Four seconds pass in UTC, from 00:59:58.123 to
        // 01:00:01.999, while the local clock goes from 01:59:58 to 03:00:01. One offset for both
        // times would not do.
        record.SetStartTime(Ms(2024, 3, 31, 0, 59, 58, 123), 3600);
        record.SetEndTime(Ms(2024, 3, 31, 1, 0, 1, 999), 7200);
        record.SetMainInterviewCode(9);
        record.SetSecondaryInterviewCode(2);
        record.SetListAndPanelId(12, 3456);
        // The zero byte in the middle would cut the value short wherever it was handled as
        // zero-terminated text.
        record.SetQuotaCategory({0x80, 0x00, 0x03});
        // The storing calls return null when the record takes the answer, hence the comparison
        // with nullptr on each of them.
        EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::SINGLE), true, {3}));
        // The codes are out of numeric order on purpose of the comparison: a layout that sorted
        // them would not give back the same list.
        EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::MULTIPLE), true, {40, 10, 20}));
        // Seventeen significant digits, as many as a double can need to come back bit for bit.
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::NUMBER), -12345.678901234567));
        // A date answer is stored through the same call as a number, as the double of its
        // date-time.
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::DATE), double(Ms(2020, 3, 15, 14, 30, 0, 250))));
        // Letters outside ASCII, both kinds of quotes and a semicolon would show a value that was
        // pasted into SQL or changed its encoding.
        EXPECT_EQ(nullptr, record.StockerReponseOuverte(Slot(record, sample::TEXT), u"Ünïcode 'quoted' \"text\"; ok", true));
        EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::IN_OUTER, {1}), true, {2}));
        EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::IN_OUTER, {3}), true, {1}));
        // The loop codes run from the outer loop to the inner one: {1, 8} is code 8 of the inner
        // loop within code 1 of the outer.
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {1, 8}), 0.5));
        // Zero is an answer and has to stay apart from no answer, which is NO_NUMERIC_RESPONSE.
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {3, 7}), 0));
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {3, 8}), 1e300));
        // "After" stays unanswered.
        return record;
    }

    // Runs the checks on each layout in turn, naming it in the failures.
    void ForEachLayout(const std::function<void(CDBStructureVirtual&)>& fnCheck)
    {
        // An ASSERT that fails inside fnCheck returns from that function alone, so the next layout
        // is still checked.
        for (const auto& pLayout : m_layouts) {
            SCOPED_TRACE(pLayout->GetInterviewNames().strTable.ToUtf8());
            fnCheck(*pLayout);
        }
    }

    std::unique_ptr<CQuestionnaire> m_pQuestionnaire = sample::Make();
    std::vector<std::unique_ptr<CDBStructureVirtual>> m_layouts;
    // Handed to each WriteDodeve call. The first test checks that it is still empty after a write
    // of the sample's answers.
    std::vector<CSemiOpen*> m_arrSemiOpen;
};

// Writes a full interview and reads it into a fresh record, looks at the stored columns directly,
// then adds an almost empty second interview and makes sure that neither disturbs the other.
TEST_P(SurveyDataTablesTest, InterviewsRoundTripInEveryLayout)
{
    ForEachLayout([&](CDBStructureVirtual& layout) {
        CDodeveSaisie written = FullInterview();
        // An id of 0 asks for a new one, which the write passes back through the reference.
        LONG nId = 0;
        // The arguments after the id are the call id, the agent id, whether the interview is
        // completed and whether a stored interview may be overwritten.
        ASSERT_TRUE(layout.WriteDodeve(*m_pQuestionnaire, written, nId, 4242, 17, true, true, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();
        EXPECT_GT(nId, 0);
        EXPECT_TRUE(m_arrSemiOpen.empty());
        // The record carries what was written for it.
        EXPECT_EQ(4242, written.GetCallId());
        EXPECT_EQ(17, written.GetAgentId());
        EXPECT_TRUE(written.IsCompleted());

        CDodeveSaisie read(m_pQuestionnaire.get());
        ASSERT_TRUE(layout.ReadDodeve(read, nId, true)) << layout.GetLastError().ToUtf8();
        ExpectSameInterview(written, read);

        // The local times are UTC plus the offsets; empty values are NULL.
        const CDBStructureVirtual::SInterviewNames names = layout.GetInterviewNames();
        // The columns are queried past ReadDodeve, so an error made alike in writing and reading
        // cannot hide. The names come from the layout, since the two layouts do not share the
        // interview table.
        CString strWhere;
        strWhere.Format(u" FROM %s WHERE %s = %ld", Dialect().QuoteIdentifier(names.strTable).GetString(),
                        Dialect().QuoteIdentifier(names.strKey).GetString(), nId);
        // 00:59:58.123 UTC plus the offset of 3600 seconds gives 01:59:58.123.
        EXPECT_EQ(double(Ms(2024, 3, 31, 1, 59, 58, 123)),
                  m_pConn->QueryValue(CString(u"SELECT ") + Dialect().QuoteIdentifier(names.strStartLocal) + strWhere).AsDateTime().m_dt);
        // 01:00:01.999 UTC plus 7200 seconds gives 03:00:01.999.
        EXPECT_EQ(double(Ms(2024, 3, 31, 3, 0, 1, 999)),
                  m_pConn->QueryValue(CString(u"SELECT ") + Dialect().QuoteIdentifier(names.strEndLocal) + strWhere).AsDateTime().m_dt);
        // Nothing in the test sets the call count, so the column has to hold NULL and not 0.
        EXPECT_TRUE(m_pConn->QueryValue(CString(u"SELECT ") + Q(u"CallCount") + strWhere).IsNull());

        // A second interview gets its own id; the first stays as it is.
        CDodeveSaisie second(m_pQuestionnaire.get());
        second.Creer(1, 0, true);
        // -1 counts as no id yet, just as 0 does above.
        LONG nSecond = -1;
        ASSERT_TRUE(layout.WriteDodeve(*m_pQuestionnaire, second, nSecond, 0, 0, false, false, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();
        EXPECT_GT(nSecond, nId);
        CDodeveSaisie again(m_pQuestionnaire.get());
        ASSERT_TRUE(layout.ReadDodeve(again, nId, true));
        ExpectSameInterview(written, again);
        CDodeveSaisie empty(m_pQuestionnaire.get());
        ASSERT_TRUE(layout.ReadDodeve(empty, nSecond, true));
        ExpectSameInterview(second, empty);
        EXPECT_TRUE(AnsweredResponses(empty).empty());
        // A start time that was never set comes back with the null status, not as day 0 of the
        // calendar.
        EXPECT_EQ(COleDateTime::null, empty.GetStartTimeUTC().GetStatus());
        EXPECT_FALSE(empty.HasQuotaCategory());
        // -1 is the value for no list. The rewriting test below passes it to take an interview off
        // its list again.
        EXPECT_EQ(-1, empty.GetListId());
    });
}

// Changes a stored interview in every way an answer can change, writes it under the same id and
// expects the stored state to match the record, with no remains of the first version.
TEST_P(SurveyDataTablesTest, RewritingReplacesTheAnswersAndKeepsOtherQuestionsValues)
{
    ForEachLayout([&](CDBStructureVirtual& layout) {
        CDodeveSaisie record = FullInterview();
        LONG nId = 0;
        ASSERT_TRUE(layout.WriteDodeve(*m_pQuestionnaire, record, nId, 1, 2, false, true, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();

        // Fewer codes, a cleared number, a loop iteration gone and another added; no quota category.
        EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::MULTIPLE), true, {30}));
        // Three ways of clearing an answer follow: an empty text for a number,
        // NO_NUMERIC_RESPONSE, and an empty list of codes.
        EXPECT_EQ(nullptr, record.StockerReponseNumerique(Slot(record, sample::NUMBER), CString(), true));
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {1, 8}), NO_NUMERIC_RESPONSE));
        // Outer iteration 3 loses its own answer but keeps the inner ones, 0 at {3, 7} and 1e300
        // at {3, 8}. Those must survive although the outer question is now empty.
        EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::IN_OUTER, {3}), true, {}));
        // Outer code 2 had no answers before, so this one needs a row that the first write did not
        // make.
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {2, 7}), 42));
        EXPECT_EQ(nullptr, record.StockerReponseOuverte(Slot(record, sample::AFTER), u"late", true));
        record.ClearQuotaCategory();
        record.SetListAndPanelId(-1, -1);
        // Kept to show that an update goes to the same interview and does not number a new one.
        const LONG nBefore = nId;
        ASSERT_TRUE(layout.WriteDodeve(*m_pQuestionnaire, record, nId, 5, 6, true, true, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();
        EXPECT_EQ(nBefore, nId);
        CDodeveSaisie read(m_pQuestionnaire.get());
        ASSERT_TRUE(layout.ReadDodeve(read, nId, true)) << layout.GetLastError().ToUtf8();
        ExpectSameInterview(record, read);

        // A questionnaire without the text question leaves its stored value alone.
        CQuestionnaire shorter;
        // Copies the questions except the text one. The interview is then read and written back
        // through this shorter questionnaire, so the write knows nothing of the text answer.
        for (int i = 0; i < m_pQuestionnaire->GetNbreQuestion(); ++i)
            if (m_pQuestionnaire->GetQuestion(i)->GetCodeQuestion() != sample::TEXT)
                shorter.AddQuestion(*m_pQuestionnaire->GetQuestion(i));
        CDodeveSaisie partial(&shorter);
        ASSERT_TRUE(layout.ReadDodeve(partial, nId, true)) << layout.GetLastError().ToUtf8();
        // The call id, agent id and completed flag are those of the write before, so that the full
        // comparison with record below still holds.
        ASSERT_TRUE(layout.WriteDodeve(shorter, partial, nId, 5, 6, true, true, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();
        CDodeveSaisie full(m_pQuestionnaire.get());
        ASSERT_TRUE(layout.ReadDodeve(full, nId, true));
        // The full questionnaire finds the text answer again, so the write replaced just the
        // answers of questions it knows.
        ExpectSameInterview(record, full);

        // Without bUpdate a stored interview is not overwritten.
        CDodeveSaisie other(m_pQuestionnaire.get());
        other.Creer(3, 0, true);
        // nSame holds an id that is already stored, and the last argument of the write is false.
        // That combination has to be refused.
        LONG nSame = nId;
        EXPECT_FALSE(layout.WriteDodeve(*m_pQuestionnaire, other, nSame, 0, 0, false, false, m_arrSemiOpen));
        // Find returns -1 when the text is not in the message.
        EXPECT_NE(-1, layout.GetLastError().Find(u"is stored already")) << layout.GetLastError().ToUtf8();
        ASSERT_TRUE(layout.ReadDodeve(full, nId, true));
        ExpectSameInterview(record, full);
    });
}

// Covers ids chosen by the caller, the changes to single fields of a stored interview, and
// deletion, each also for an interview that does not exist.
TEST_P(SurveyDataTablesTest, GivenIdsSeedsResultsAndDeletes)
{
    ForEachLayout([&](CDBStructureVirtual& layout) {
        // An interview stored under a given id; the database numbers later ones after it.
        CDodeveSaisie record = FullInterview();
        // A positive id that is not stored yet is used as given, also without permission to
        // overwrite.
        LONG nGiven = 500;
        ASSERT_TRUE(layout.WriteDodeve(*m_pQuestionnaire, record, nGiven, 1, 2, false, false, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();
        EXPECT_EQ(500, nGiven);
        CDodeveSaisie next(m_pQuestionnaire.get());
        next.Creer(1, 0, false);
        LONG nNext = 0;
        ASSERT_TRUE(layout.WriteDodeve(*m_pQuestionnaire, next, nNext, 1, 2, false, true, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();
        // A PostgreSQL sequence does not move when a row is inserted with an explicit id. The
        // layout has to see to it that the next number is 501 and not one that may clash with the
        // given id later.
        EXPECT_EQ(501, nNext);

        LONG nSeed = 31337;
        ASSERT_TRUE(layout.WriteSeed(*m_pQuestionnaire, nGiven, nSeed)) << layout.GetLastError().ToUtf8();
        EXPECT_EQ(31337, nSeed);
        // A seed of 0 asks for one to be made. It comes back through the reference and is compared
        // with the stored one further down.
        nSeed = 0;
        ASSERT_TRUE(layout.WriteSeed(*m_pQuestionnaire, nNext, nSeed));
        EXPECT_GT(nSeed, 0);
        // The two results after the id, 4 and 1, replace the codes 9 and 2 that FullInterview had
        // set.
        ASSERT_TRUE(layout.WriteResult(*m_pQuestionnaire, nGiven, 4, 1, 3)) << layout.GetLastError().ToUtf8();
        CDodeveSaisie read(m_pQuestionnaire.get());
        ASSERT_TRUE(layout.ReadDodeve(read, nGiven, true));
        EXPECT_EQ(31337, read.GetSeed());
        EXPECT_EQ(4, read.GetMainInterviewCode());
        EXPECT_EQ(1, read.GetSecondaryInterviewCode());
        ASSERT_TRUE(layout.ReadDodeve(read, nNext, true));
        EXPECT_EQ(nSeed, read.GetSeed());

        // Unknown interviews: the changes fail and say why; a delete has nothing to do.
        const LONG nUnknown = 999;
        LONG nUnknownSeed = 5;
        EXPECT_FALSE(layout.WriteSeed(*m_pQuestionnaire, nUnknown, nUnknownSeed));
        // The failed call must leave the caller's variable as it was.
        EXPECT_EQ(5, nUnknownSeed);
        EXPECT_NE(-1, layout.GetLastError().Find(u"Interview 999 is not stored")) << layout.GetLastError().ToUtf8();
        EXPECT_FALSE(layout.WriteResult(*m_pQuestionnaire, nUnknown, 1, 2, 3));
        EXPECT_FALSE(layout.ReadDodeve(read, nUnknown, true));
        EXPECT_NE(-1, layout.GetLastError().Find(u"Interview 999 is not stored"));
        EXPECT_TRUE(layout.DeleteInterview(nUnknown, *m_pQuestionnaire)) << layout.GetLastError().ToUtf8();

        ASSERT_TRUE(layout.DeleteInterview(nGiven, *m_pQuestionnaire)) << layout.GetLastError().ToUtf8();
        EXPECT_FALSE(layout.ReadDodeve(read, nGiven, true));
        // The neighbour with id 501 outlives the deletion of 500.
        EXPECT_TRUE(layout.ReadDodeve(read, nNext, true));
    });
    // No answer row of the deleted interview is left behind.
    for (const char16_t* pszTable : {u"Responses2", u"Responses3", u"InterviewData"}) {
        // Counted directly, because ReadDodeve already fails on the missing interview and would
        // not show leftover rows. Both layouts used id 500, so one condition serves the tables of
        // both.
        EXPECT_EQ(0, m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Q(pszTable) + u" WHERE " + Q(u"InterviewID") + u" = 500").AsInt64())
            << CString(pszTable).ToUtf8();
    }
}

// Lets the questionnaire grow after interviews were stored, and expects CreateTables to extend the
// tables in place with the old answers still readable.
TEST_P(SurveyDataTablesTest, TablesFollowTheQuestionnaire)
{
    // A second run changes nothing; a new question, a deeper loop and a wider closed question get their columns.
    for (const auto& pLayout : m_layouts)
        ASSERT_TRUE(pLayout->CreateTables(*m_pQuestionnaire)) << pLayout->GetLastError().ToUtf8();
    // Stored before the tables grow, once in each layout. The ids are kept by layout index, as the
    // two number their interviews separately.
    CDodeveSaisie old = FullInterview();
    std::vector<LONG> arrIds;
    for (const auto& pLayout : m_layouts) {
        LONG nId = 0;
        ASSERT_TRUE(pLayout->WriteDodeve(*m_pQuestionnaire, old, nId, 1, 1, true, true, m_arrSemiOpen)) << pLayout->GetLastError().ToUtf8();
        arrIds.push_back(nId);
    }

    std::unique_ptr<CQuestionnaire> pGrown = sample::Make();
    // The last two numbers are how many loops the question stands in and its response table: here
    // none, and table 1.
    pGrown->AddQuestion(sample::Question(200, "New", ELEMENT_QUESTION, QUESTION_NUMERIC, 0, 1));
    pGrown->AddQuestion(sample::Question(201, "Loop3", ELEMENT_LOOP, 2, 0, 1, {5}));
    pGrown->AddQuestion(sample::Question(202, "Loop4", ELEMENT_LOOP, 2, 1, 1, {6}));
    pGrown->AddQuestion(sample::Question(203, "Loop5", ELEMENT_LOOP, 2, 2, 1, {7}));
    // Three loops deep and in response table 4. The sample's own answers go no deeper than two
    // loops.
    pGrown->AddQuestion(sample::Question(204, "Deep", ELEMENT_QUESTION, QUESTION_OPEN, 3, 4));
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        CDBStructureVirtual& layout = *m_layouts[i];
        SCOPED_TRACE(layout.GetInterviewNames().strTable.ToUtf8());
        ASSERT_TRUE(layout.CreateTables(*pGrown)) << layout.GetLastError().ToUtf8();
        CDodeveSaisie record(pGrown.get());
        // The old interview is read with the grown questionnaire, so columns added a moment ago
        // and still NULL are read too.
        ASSERT_TRUE(layout.ReadDodeve(record, arrIds[i], true)) << layout.GetLastError().ToUtf8();
        int nNew = -1, nDeep = -1;
        ASSERT_TRUE(pGrown->FindQuestionById(200, nNew));
        ASSERT_TRUE(pGrown->FindQuestionById(204, nDeep));
        EXPECT_EQ(nullptr, record.StockerValeur(record.AjouterReponse(nNew, {}), 2.25));
        // One code for each of the three new loops, from the outermost to the innermost: 5 of
        // Loop3, 6 of Loop4 and 7 of Loop5.
        EXPECT_EQ(nullptr, record.StockerReponseOuverte(record.AjouterReponse(nDeep, {5, 6, 7}), u"deep", true));
        LONG nId = arrIds[i];
        ASSERT_TRUE(layout.WriteDodeve(*pGrown, record, nId, 1, 1, true, true, m_arrSemiOpen)) << layout.GetLastError().ToUtf8();
        CDodeveSaisie read(pGrown.get());
        ASSERT_TRUE(layout.ReadDodeve(read, nId, true)) << layout.GetLastError().ToUtf8();
        ExpectSameInterview(record, read);
        // FullInterview stores ten answers, so twelve are expected: the old ones, the number 2.25
        // and the text "deep".
        EXPECT_EQ(AnsweredResponses(old).size() + 2, AnsweredResponses(read).size());
    }
}

// Provokes refusals before and in the middle of a write, and after each one reads the stored
// interview again. An error return alone is not enough: the old data has to be whole.
TEST_P(SurveyDataTablesTest, RefusalsLeaveTheStoredDataAlone)
{
    CDBStructureVirtual& multiple = *m_layouts[0];
    CDBStructureVirtual& single = *m_layouts[1];
    CDodeveSaisie record = FullInterview();
    LONG nId = 0;
    // The interview that the failing writes below must not damage. It is stored as completed,
    // while later attempts pass false, so its flag shows whether a failed write left traces.
    ASSERT_TRUE(multiple.WriteDodeve(*m_pQuestionnaire, record, nId, 1, 1, true, true, m_arrSemiOpen));

    // A looped question cannot live in the table of one row per interview, nor one table hold two loop depths.
    std::unique_ptr<CQuestionnaire> pBad = sample::Make();
    pBad->AddQuestion(sample::Question(300, "Loop", ELEMENT_LOOP, 2, 0, 1, {1}));
    pBad->AddQuestion(sample::Question(301, "InTable1", ELEMENT_QUESTION, QUESTION_OPEN, 1, 1));
    EXPECT_FALSE(multiple.CreateTables(*pBad));
    EXPECT_NE(-1, multiple.GetLastError().Find(u"Question 301 stands in 1 loops, but response table 1 holds questions in 0"))
        << multiple.GetLastError().ToUtf8();
    CDodeveSaisie bad(pBad.get());
    bad.Creer(1, 0, false);
    LONG nBad = 0;
    EXPECT_FALSE(multiple.WriteDodeve(*pBad, bad, nBad, 1, 1, true, true, m_arrSemiOpen));
    // The refused write has not handed out an id, and the count below still finds the one row of
    // the first interview.
    EXPECT_EQ(0, nBad);
    EXPECT_EQ(1, Count(u"Responses1"));

    // More codes than columns fail the whole write: the interview keeps its old answers.
    ASSERT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::MULTIPLE), false, {10, 20, 30, 40}));
    EXPECT_FALSE(multiple.WriteDodeve(*m_pQuestionnaire, record, nId, 1, 1, false, true, m_arrSemiOpen));
    EXPECT_NE(-1, multiple.GetLastError().Find(u"Question 102 has 4 answers, more than its 3 response columns"))
        << multiple.GetLastError().ToUtf8();
    CDodeveSaisie read(m_pQuestionnaire.get());
    ASSERT_TRUE(multiple.ReadDodeve(read, nId, true));
    EXPECT_TRUE(read.IsCompleted());
    std::vector<LONG> arrCodes;
    // The 1 is the index of the question with several answers in the questionnaire, not its id of
    // 102.
    read.GetClosedResponse(read.FindReponse(1, {}), arrCodes);
    EXPECT_EQ((std::vector<LONG>{40, 10, 20}), arrCodes);
    // The same in a loop table, found after the interview row was already written: it is rolled back.
    ASSERT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::MULTIPLE), false, {10}));
    ASSERT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::IN_OUTER, {2}), false, {1, 2}));
    EXPECT_FALSE(multiple.WriteDodeve(*m_pQuestionnaire, record, nId, 1, 1, false, true, m_arrSemiOpen));
    EXPECT_NE(-1, multiple.GetLastError().Find(u"Question 107 has 2 answers")) << multiple.GetLastError().ToUtf8();
    ASSERT_TRUE(multiple.ReadDodeve(read, nId, true));
    EXPECT_TRUE(read.IsCompleted());
    read.GetClosedResponse(read.FindReponse(1, {}), arrCodes);
    EXPECT_EQ((std::vector<LONG>{40, 10, 20}), arrCodes);

    // A data table without the loop column a deeper questionnaire needs fails the write after the
    // interview row and the old values were replaced: all of it is rolled back.
    LONG nSingle = 0;
    // Written through the single-table layout, whose tables were made for the sample
    // questionnaire. CreateTables is not called for the deeper one below.
    CDodeveSaisie plain = FullInterview();
    ASSERT_TRUE(single.WriteDodeve(*m_pQuestionnaire, plain, nSingle, 1, 1, true, true, m_arrSemiOpen));
    std::unique_ptr<CQuestionnaire> pDeeper = sample::Make();
    pDeeper->AddQuestion(sample::Question(310, "L1", ELEMENT_LOOP, 2, 0, 1, {1}));
    pDeeper->AddQuestion(sample::Question(311, "L2", ELEMENT_LOOP, 2, 1, 1, {1}));
    pDeeper->AddQuestion(sample::Question(312, "L3", ELEMENT_LOOP, 2, 2, 1, {1}));
    pDeeper->AddQuestion(sample::Question(313, "Deep", ELEMENT_QUESTION, QUESTION_OPEN, 3, 1));
    CDodeveSaisie deeper(pDeeper.get());
    deeper.Creer(1, 0, false);
    ASSERT_EQ(nullptr, deeper.StockerReponseModalite(0, true, {1}));
    // nSingle is the id of the stored interview and overwriting is allowed, so the write really
    // starts to replace it before it fails.
    EXPECT_FALSE(single.WriteDodeve(*pDeeper, deeper, nSingle, 1, 1, false, true, m_arrSemiOpen));
    CDodeveSaisie kept(m_pQuestionnaire.get());
    ASSERT_TRUE(single.ReadDodeve(kept, nSingle, true));
    ExpectSameInterview(plain, kept);

    // Encrypted values are not read as if they were none.
    CString strEncrypt;
    // Puts one byte into the EncryptedData column of the text answer's row. Reading must then
    // fail, since treating the answer as missing would lose it at the next write.
    strEncrypt.Format(u"UPDATE %s SET %s = x'01' WHERE %s = %ld AND %s = %ld", Q(u"InterviewData").GetString(), Q(u"EncryptedData").GetString(),
                      Q(u"InterviewID").GetString(), nSingle, Q(u"QuestionID").GetString(), sample::TEXT);
    // x'01' is a blob literal in SQLite but a bit string in PostgreSQL, which therefore needs the
    // bytea form.
    if (m_bPg)
        strEncrypt.Replace(u"x'01'", u"'\\x01'::bytea");
    m_pConn->Execute(strEncrypt);
    EXPECT_FALSE(single.ReadDodeve(read, nSingle, true));
    EXPECT_NE(-1, single.GetLastError().Find(u"holds encrypted values")) << single.GetLastError().ToUtf8();

    // A record without a questionnaire cannot be read into; a structure without a connection fails cleanly.
    CDodeveSaisie bare;
    EXPECT_FALSE(multiple.ReadDodeve(bare, nId, true));
    EXPECT_NE(-1, multiple.GetLastError().Find(u"no questionnaire"));
    // Built on a null connection: the call has to return false with a message that names the class
    // and the method, instead of using the pointer.
    CDBStructureAdo unconnected(nullptr, 7);
    EXPECT_FALSE(unconnected.CreateTables(*m_pQuestionnaire));
    EXPECT_EQ(CString(u"CDBStructureAdo::CreateTables: The survey database is not connected"), unconnected.GetLastError());
}

// Parameterised tests do not run until they are instantiated. This gives the suite its backends.
QEL_INSTANTIATE_BACKENDS(SurveyDataTablesTest);

}  // namespace
