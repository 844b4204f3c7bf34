// The survey-data engine: the store it chooses, its use cycle, an engine without a store, the answers as
// texts for the telephony link, the routing of the encryption update, the [Numbers] check, and interviews
// written and read back through it in both layouts.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "db/ado/ado.h"
#include "db/dbconnection.h"
#include "db/surveydata/dbstructure.h"
#include "model/contacts/contactcategory.h"
#include "model/contacts/interviewdata.h"
#include "platform/timeutil.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/dbdataadomultiple.h"
#include "server/surveys/dbdataadosingle.h"
#include "server/tests/surveystorefixture.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "testsupport/samplequestionnaire.h"
#include "testsupport/timezone.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"

namespace dbdatatest {

namespace {

constexpr LONG kDigits = 111;  // closed, up to three of nine responses whose entry codes are their positions

// Runs each case once per backend named in the instantiation at the end. The questionnaire is set
// only by AddSampleSurvey, so Slot and WriteSampleInterview can be used only after it.
class DBDataTest : public CSurveyStoreTest {
protected:
    void SetUp() override
    {
        CSurveyStoreTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from that function, so it is
        // asked for here. Without the check this part would go on with a fixture that is only half
        // built.
        if (HasFatalFailure() || IsSkipped()) return;
        m_pLog = std::make_unique<CMemoryAppLog>();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. When SetUp returned early the pointer is still
        // null, and resetting it does nothing.
        m_pLog.reset();
        CSurveyStoreTest::TearDown();
    }

    // The survey with the sample questionnaire and a question of digit entry codes, its tables created.
    std::shared_ptr<CSurveyTaskState> AddSampleSurvey(int nStorage)
    {
        auto pState = AddSurvey(nStorage, 0);
        std::shared_ptr<CQuestionnaire> pQuestionnaire = sample::Make();
        // Nine response codes, 11 to 19, whose entry codes are 1 to 9: the tests store code 12 and
        // read the text 2, store 15 and read 5. Code and entry code differ on purpose, so a mix-up
        // of the two shows.
        CQuestion digits = sample::Question(kDigits, "Digits", ELEMENT_QUESTION, QUESTION_CLOSED, 0, 1,
                                            {11, 12, 13, 14, 15, 16, 17, 18, 19});
        digits.m_bMultiple = true;
        digits.m_nNbMaxReponse = 3;
        pQuestionnaire->AddQuestion(digits);
        pState->SetQuestionnaire(pQuestionnaire);
        m_pQuestionnaire = pQuestionnaire;
        // This engine serves only to reach the structure object that creates the tables. It is
        // closed again before the return, so each test opens an engine of its own.
        CDBData engine(kSurveyId);
        EXPECT_TRUE(engine.Open(false)) << engine.GetLastError().ToUtf8();
        auto* pStore = dynamic_cast<CDBDataADO*>(engine.GetImplementation());
        // The chain stops at the first null pointer, so a wrong store type gives a failed
        // expectation and no crash. The message repeats the checks because it is built in just
        // that failing case.
        EXPECT_TRUE(pStore && pStore->GetStructure() && pStore->GetStructure()->CreateTables(*pQuestionnaire))
            << (pStore && pStore->GetStructure() ? pStore->GetStructure()->GetLastError().ToUtf8() : std::string());
        engine.Close();
        return pState;
    }

    // Gives the position of an answer within the record, which the Stocker calls take. The
    // question code is first turned into the question's index in the questionnaire; the loop
    // codes, outer loop first, tell the iterations apart. The const_cast is valid because the
    // callers pass records that are not const themselves.
    int Slot(const CDodeveSaisie& record, LONG nQuestionCode, std::vector<LONG> arrLoopCodes = {}) const
    {
        int nIndex = -1;
        EXPECT_TRUE(m_pQuestionnaire->FindQuestionById(nQuestionCode, nIndex));
        return const_cast<CDodeveSaisie&>(record).AjouterReponse(nIndex, arrLoopCodes);
    }

    // An interview with the digits 2 and 5 and a code the question lacks, 12.5, 15 March 2020 14:30 and a
    // text; stored through the engine.
    LONG WriteSampleInterview(CDBData& engine)
    {
        CDodeveSaisie record(m_pQuestionnaire.get());
        record.Creer(77, 5, true);
        // Code 99 is not among the question's responses. Storing still reports no error, and the
        // answer later reads back as 2;5 without it.
        EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, kDigits), false, {12, 15, 99}));
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::NUMBER), 12.5));
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::DATE), COleDateTime(2020, 3, 15, 14, 30, 0)));
        EXPECT_EQ(nullptr, record.StockerReponseOuverte(Slot(record, sample::TEXT), CString(u"as it was"), false));
        // An answer inside two nested loops, outer item 2 and inner item 8. It gives the tests a
        // stored answer that cannot be reached by a shortcut alone.
        EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {2, 8}), 4));
        // The id goes in as 0 and comes back as the number of the new interview. Expectations here
        // do not stop the test, so callers check that the result is above 0 before they use it.
        LONG nId = 0;
        EXPECT_TRUE(engine.WriteInterview(*m_pQuestionnaire, record, nId, 31, 5, false)) << engine.GetLastError().ToUtf8();
        return nId;
    }

    static CStringArray Texts(std::initializer_list<const char16_t*> texts)
    {
        CStringArray arr;
        for (const char16_t* psz : texts) arr.Add(CString(psz));
        return arr;
    }
    // Copied into a vector because that compares by value and is printed element by element when
    // an expectation fails.
    static std::vector<CString> ToVector(const CStringArray& arr)
    {
        return std::vector<CString>(arr.GetData(), arr.GetData() + arr.GetSize());
    }

    std::unique_ptr<CMemoryAppLog> m_pLog;
    std::shared_ptr<CQuestionnaire> m_pQuestionnaire;
};

TEST_P(DBDataTest, TheStoreFollowsTheSurveysInterviewStorage)
{
    // Storage 1 and 2 each have a store. Storage 3 has none and raises one assertion in debug
    // builds, while a survey that does not exist leaves the engine without a store and raises no
    // assertion.
    struct SCase {
        int nStorage;  // 0: no survey task
        const char* pszStore;
        int nAsserts;
    } cases[] = {{1, "multiple", 0}, {2, "single", 0}, {3, "none", AssertsInDebug(1)}, {0, "none", 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nStorage);
        // The same survey id is used in each turn, so the survey of the turn before has to go
        // first.
        EraseSurveys();
        if (c.nStorage) AddSurvey(c.nStorage);
        // Must stand before the engine: the store is chosen in the constructor, and that is where
        // the assertion is raised.
        CScopedAssertCount asserts;
        CDBData engine(kSurveyId);
        EXPECT_EQ(c.nAsserts, g_nAsserts.load());
        CDBDataVirtual* pStore = engine.GetImplementation();
        // A dynamic_cast of a null pointer gives null, so an engine without a store falls through
        // both casts to the last test and is named none.
        const char* pszStore = dynamic_cast<CDBDataADOMultiple*>(pStore) ? "multiple"
                               : dynamic_cast<CDBDataADOSingle*>(pStore) ? "single"
                               : pStore                                  ? "other"
                                                                         : "none";
        EXPECT_STREQ(c.pszStore, pszStore);
        EXPECT_FALSE(engine.IsKeptOpen());
        EXPECT_FALSE(engine.IsOpenFlag());
        EXPECT_FALSE(engine.IsInUse());
        // The time of last use has the null status until the first Open stamps it.
        EXPECT_EQ(COleDateTime::null, engine.GetLastUse().GetStatus());
    }
}

TEST_P(DBDataTest, WithoutAStoreEveryOperationFailsWithTheReason)
{
    CDBData engine(kSurveyId);  // no survey task
    ASSERT_EQ(nullptr, engine.GetImplementation());
    const CString strReason(u"No survey data store for survey 12");
    EXPECT_FALSE(engine.Open(true));
    EXPECT_EQ(strReason, engine.GetLastError());
    EXPECT_FALSE(engine.IsOpen());

    auto pQuestionnaire = sample::Make();
    const CQuestion& question = *pQuestionnaire->GetQuestion(0);
    CDodeveSaisie record(pQuestionnaire.get());
    // The variables from here on only fill parameters. Their values do not matter, since each call
    // is expected to fail for want of a store.
    LONG n = 1, nOut = 0;
    bool b = false;
    double d = 0;
    CGuid guid;
    COleDateTime odt;
    CContactCategory category;
    std::vector<LONG> ids, longs;
    std::vector<bool> flags;
    std::vector<CGuid> guids;
    std::vector<COleDateTime> times;
    std::vector<CContactCategory> categories;
    std::vector<std::unique_ptr<CInterviewData>> interviews;
    CDWordArray arrIds, arrLoops;
    std::vector<SHORT> block;
    CResponseBlocks blocks;
    CResponseMaps responseMaps;
    std::vector<double> numbers;
    CNumericMaps numericMaps;
    CStringArray texts;
    COpenMaps openMaps;
    CString str;
    std::set<CGuid> setGuids;
    std::map<CGuid, CContactCategory> byGuid;
    std::map<LONG, CContactCategory> byId;
    // Each call is wrapped in a function of the same shape, so one loop can hold them all to the
    // same two rules: false as the result, and the reason as the error text. A new forwarding
    // method of the engine belongs in this list.
    const std::function<bool()> operations[] = {
        [&] { return engine.FindInterviewByGuid(guid, n, &odt); },
        [&] { return engine.FindInterviewId(n, b, nOut, nOut, guid, nOut, odt, odt, category); },
        [&] { return engine.FindInterviewIds(ids, flags, longs, longs, guids, longs, times, times, categories); },
        [&] { return engine.FindInterviewData(interviews, n, nOut); },
        [&] { return engine.ReadResponsesInBatch({&question}, {{1, 0}}, blocks); },
        [&] { return engine.ReadResponses(question, arrIds, arrLoops, block); },
        [&] { return engine.ReadResponses(question, arrIds, arrLoops, responseMaps, false); },
        [&] { return engine.ReadNumerics(question, arrIds, arrLoops, numbers); },
        [&] { return engine.ReadNumerics(question, arrIds, arrLoops, numericMaps, false); },
        [&] { return engine.ReadOpens(question, arrIds, arrLoops, texts); },
        [&] { return engine.ReadOpens(question, arrIds, arrLoops, openMaps, false); },
        [&] { return engine.DeleteInterview(n); },
        [&] { return engine.GetInterviewsWithData(question, ids); },
        [&] { return engine.WriteInterview(*pQuestionnaire, record, n, 1, 2, false); },
        [&] { return engine.WriteSeed(*pQuestionnaire, n, nOut); },
        [&] { return engine.WriteResult(*pQuestionnaire, n, 1, 2, 3); },
        [&] { return engine.ReadInterview(record, n, true); },
        [&] { return engine.SetInterviewCompleted(n, true); },
        [&] { return engine.SetInterviewCompletedAndGetListAndContact(n, true, nOut, nOut); },
        [&] { return engine.GetInterviewListAndContact(n, nOut, nOut); },
        [&] { return engine.GetInterviewsListsAndContacts({1, 2}, longs, longs); },
        [&] { return engine.CreateAgent(5, CString(u"a"), CString(u"b")); },
        [&] { return engine.VerifyDataStructure(*pQuestionnaire); },
        [&] { return engine.SaveSemiOpenResponses({}, *pQuestionnaire); },
        [&] { return engine.UpgradeDataStructure(); },
        [&] { return engine.ClearQuotaCategories(); },
        [&] { return engine.UpdateQuotaCategories(); },
        [&] { return engine.ReadQuotaRuntimeValues(); },
        [&] { return engine.GetInterviewQuotaCategories(setGuids, byGuid); },
        [&] { return engine.GetInterviewQuotaCategories(1, 5, byId); },
        [&] { return engine.FindDurationAndSpeedMedians(d, d); },
        [&] { return engine.FindOpposedStatementCoefficient(1, 0, {1, 2}, d, nOut); },
    };
    // The assertions of the forwarders that expect an opened engine are no part of this.
    CScopedAssertCount asserts;
    // Counts from 0 in the order of the list, so a failure trace of 13 means the call of
    // WriteInterview.
    int nOperation = 0;
    for (const auto& operation : operations) {
        SCOPED_TRACE(nOperation++);
        // The text is cleared before each call. Otherwise the reason left by the call before would
        // satisfy the comparison even if this one set nothing.
        engine.SetLastError(CString());
        EXPECT_FALSE(operation());
        EXPECT_EQ(strReason, engine.GetLastError());
    }
    // Stands outside the list because only its result is checked here, not its error text.
    EXPECT_FALSE(engine.UpdateEncryptionData(*pQuestionnaire, true, {}));
    engine.SetLastError(CString(u"set by the caller"));
    EXPECT_EQ(CString(u"set by the caller"), engine.GetLastError());
    // The reason is reported through the error text alone; none of the calls above writes a log
    // line.
    EXPECT_TRUE(m_pLog->Lines().empty());
}

TEST_P(DBDataTest, TheUseCycleStampsTheLocalTimeInWholeSeconds)
{
    CScopedTimeZone zone("Europe/Berlin");
    // The clock is set in UTC. Berlin is two hours ahead in July, so 10:15:20 has to appear as
    // 12:15:20 in the stamp.
    CTestClock clock(2026, 7, 1, 10, 15, 20);
    AddSurvey(2);
    CDBData engine(kSurveyId);
    // 12:15:20 local (summer time), at the start of the second and at its end.
    for (const DWORD dwInSecond : {0u, 999u}) {
        SCOPED_TRACE(dwInSecond);
        // Advance adds milliseconds to what has already passed: the first turn stands at 20.000
        // seconds, the second at 20.999. Both must give the stamp 12:15:20, so the fraction is cut
        // off and not rounded.
        clock.Advance(dwInSecond);
        const COleDateTime odtNow(2026, 7, 1, 12, 15, 20);
        ASSERT_TRUE(engine.Open(true)) << engine.GetLastError().ToUtf8();
        EXPECT_TRUE(engine.IsOpenFlag());
        EXPECT_TRUE(engine.IsOpen());
        EXPECT_TRUE(engine.IsInUse());
        EXPECT_EQ(odtNow, engine.GetLastUse());
        engine.Release();
        // Never kept open: a release closes the store.
        EXPECT_FALSE(engine.IsOpen());
        EXPECT_FALSE(engine.IsInUse());
        EXPECT_EQ(odtNow, engine.GetLastUse());
    }
    // The last millisecond completes the second, 0 + 999 + 1 = 1000, and the next stamp has to
    // read 12:15:21.
    clock.Advance(1);
    ASSERT_TRUE(engine.Open(false));
    // Close ends the use just as Release does: the store is closed, the engine is free, and the
    // stamp stays readable.
    engine.Close();
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_FALSE(engine.IsInUse());
    EXPECT_EQ(COleDateTime(2026, 7, 1, 12, 15, 21), engine.GetLastUse());
}

TEST_P(DBDataTest, AFailedOpenLeavesTheEngineInUseAndAReleaseOnlyMarksItFree)
{
    // The configuration id -1 belongs to no configuration, so the engine does get a store, but one
    // that cannot connect.
    AddSurvey(2, QUESTIONNAIRE_VERSION_EXTENDED, -1);
    CDBData engine(kSurveyId);
    EXPECT_FALSE(engine.Open(true));
    EXPECT_FALSE(engine.IsOpenFlag());
    // Open marks the engine as in use even when it fails. A caller therefore owes a Release or
    // Close after a failed Open too, or the engine stays taken.
    EXPECT_TRUE(engine.IsInUse());
    EXPECT_EQ(CString(u"No database connection configured."), engine.GetLastError());
    engine.Release();
    EXPECT_FALSE(engine.IsInUse());
    // Release leaves the error text alone, so the reason of the failed Open can still be read
    // afterwards.
    EXPECT_EQ(CString(u"No database connection configured."), engine.GetLastError());
    // Without a store the cycle only keeps the flags and the time.
    EraseSurveys();
    // A new engine is needed because the store is picked at construction; the one above keeps the
    // store it already has.
    CDBData none(kSurveyId);
    EXPECT_FALSE(none.Open(false));
    EXPECT_TRUE(none.IsInUse());
    // The stamp is set although the Open failed, so the time of last use also covers failed
    // attempts.
    EXPECT_EQ(COleDateTime::valid, none.GetLastUse().GetStatus());
    none.Close();
    EXPECT_FALSE(none.IsInUse());
    // The mark can also be set directly, without an Open, and Release takes it away in the same
    // manner.
    none.SetInUse(true);
    none.Release();
    EXPECT_FALSE(none.IsInUse());
}

TEST_P(DBDataTest, AnswersReadAsTheTextsTheTelephonyLinkExchanges)
{
    AddSampleSurvey(2);
    CDBData engine(kSurveyId);
    ASSERT_TRUE(engine.Open(false));
    const LONG nId = WriteSampleInterview(engine);
    ASSERT_GT(nId, 0);

    CStringArray answers;
    // Seven shortcuts give six texts. InInner cannot be resolved but keeps an empty place in the
    // middle, so the answers after it stay at the index of their shortcut. Nope stands last and
    // adds no place. A caller must therefore check the size before reading by index.
    ASSERT_TRUE(engine.GetQuestionResponses(*m_pQuestionnaire, nId,
                                            Texts({u"Digits", u"InInner", u"Number", u"Date", u"Text", u"Single", u"Nope"}),
                                            answers));
    // A question inside a loop counts as unknown; an unanswered one gives the empty text.
    const std::vector<CString> expected = {u"2;5", u"", u"12.5", u"03/15/2020 14:30:00", u"as it was", u""};
    EXPECT_EQ(expected, ToVector(answers));
    // InInner was not found either, but the text names Nope, the later of the two. The call
    // succeeded all the same, so a filled error text is no sign of failure.
    EXPECT_EQ(CString(u"No Question found for Nope"), engine.GetLastError());

    // Nothing resolved, or the interview unknown: false.
    answers.RemoveAll();
    // InOuter is the sole shortcut and lies inside a loop, so nothing is resolved and the result
    // is false, although the interview exists.
    EXPECT_FALSE(engine.GetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"InOuter"}), answers));
    EXPECT_EQ(CString(u"No Question found for InOuter"), engine.GetLastError());
    // Here the shortcut is good and the interview id is not. The array stays empty, so no answer
    // is made up for an unknown interview.
    EXPECT_FALSE(engine.GetQuestionResponses(*m_pQuestionnaire, nId + 100, Texts({u"Number"}), answers));
    EXPECT_EQ(0, answers.GetSize());
}

TEST_P(DBDataTest, AnswersWrittenFromTextsAreStoredWithTheInterview)
{
    AddSampleSurvey(2);
    CDBData engine(kSurveyId);
    ASSERT_TRUE(engine.Open(false));
    LONG nId = WriteSampleInterview(engine);
    ASSERT_GT(nId, 0);

    // An entry code the question lacks is named in the error text; the rest is written.
    ASSERT_TRUE(engine.SetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"Digits", u"Number", u"Text", u"Date"}),
                                            Texts({u"2;X", u"7.25", u"changed", u"43906.5"})))
        << engine.GetLastError().ToUtf8();
    // Of 2;X the entry code 2 is known and X is not. The call returns true with the text set, so
    // only the return value tells whether anything was written.
    EXPECT_EQ(CString(u"No Answer value X found for question Digits"), engine.GetLastError());
    CStringArray answers;
    ASSERT_TRUE(engine.GetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"Digits", u"Number", u"Text", u"Date"}), answers));
    // The digits were 2;5 before and are now 2: a written answer replaces the old one instead of
    // adding to it. The date was given as a day number counted from 30 December 1899, where 43906
    // is 16 March 2020 and the half is noon.
    EXPECT_EQ((std::vector<CString>{u"2", u"7.25", u"changed", u"03/16/2020 12:00:00"}), ToVector(answers));

    // Fewer texts than shortcuts: the missing ones are empty and empty the answers.
    ASSERT_TRUE(engine.SetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"Number", u"Text"}), Texts({u"8"})));
    // Emptied before the array is used again, so that texts of the earlier read cannot pass for
    // new ones.
    answers.RemoveAll();
    ASSERT_TRUE(engine.GetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"Number", u"Text"}), answers));
    // The text answer was changed before and is empty now. Leaving out a text thus erases the
    // answer; it does not keep the old one.
    EXPECT_EQ((std::vector<CString>{u"8", u""}), ToVector(answers));

    // Nothing to change, no interview id or no shortcut resolved: false, and nothing is written.
    EXPECT_FALSE(engine.SetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"Digits"}), Texts({u"X"})));
    answers.RemoveAll();
    ASSERT_TRUE(engine.GetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"Digits"}), answers));
    // X alone resolves to nothing, and the stored 2 survives. An answer with no known entry code
    // is not the same as an empty text, which would clear it.
    EXPECT_EQ(std::vector<CString>{u"2"}, ToVector(answers));
    // Cleared so that the check after the call proves that the id 0 is refused without any text.
    engine.SetLastError(CString());
    LONG nNone = 0;
    EXPECT_FALSE(engine.SetQuestionResponses(*m_pQuestionnaire, nNone, Texts({u"Number"}), Texts({u"1"})));
    EXPECT_TRUE(engine.GetLastError().IsEmpty());
    EXPECT_FALSE(engine.SetQuestionResponses(*m_pQuestionnaire, nId, Texts({u"InInner"}), Texts({u"1"})));
}

TEST_P(DBDataTest, TheEncryptionUpdateReachesOnlyTheSingleTableLayout)
{
    AddSurvey(1);
    auto pQuestionnaire = sample::Make();
    CDBData engine(kSurveyId);
    // With the multiple-table layout the call gives false, no log line and no error text. A caller
    // cannot tell from the text why nothing was done.
    EXPECT_FALSE(engine.UpdateEncryptionData(*pQuestionnaire, true, {sample::TEXT}));
    EXPECT_TRUE(m_pLog->Lines().empty());
    EXPECT_TRUE(engine.GetLastError().IsEmpty());
}

// Interviews with every kind of answer, inside and outside loops, read back as written in each layout:
// the same on every backend.
TEST_P(DBDataTest, InterviewsWrittenThroughTheEngineReadBackAsWritten)
{
    for (const int nStorage : {1, 2}) {
        SCOPED_TRACE(nStorage);
        EraseSurveys();
        AddSampleSurvey(nStorage);
        CDBData engine(kSurveyId);
        ASSERT_TRUE(engine.Open(false)) << engine.GetLastError().ToUtf8();
        std::vector<CDodeveSaisie> written;
        // The two interviews differ in seed, agent, single answer, number and completion, so a
        // read that returned the wrong one would be noticed.
        for (int n = 0; n < 2; ++n) {
            CDodeveSaisie record(m_pQuestionnaire.get());
            record.Creer(500 + n, 7 + n, true);
            // Start and end are two seconds apart in UTC, on either side of 01:00, when Central
            // European summer time begins in 2026. The offsets, in seconds, go from one hour to
            // two. Taking the offset for part of the time would move the end by an hour.
            record.SetStartTime(COleDateTime(2026, 3, 29, 0, 59, 59), 3600);
            record.SetEndTime(COleDateTime(2026, 3, 29, 1, 0, 1), 7200);
            EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::SINGLE), true, std::vector<LONG>{n ? 3 : 1}));
            EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::MULTIPLE), true, {40, 10}));
            // The values -0.125 and -0.25 are exact in binary, so they can be compared for
            // equality after the trip through the database.
            EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::NUMBER), -0.125 * (n + 1)));
            EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::DATE), COleDateTime(2020, 2, 29, 23, 59, 59)));
            // Accents, single and double quotes and a semicolon would be damaged by a wrong
            // encoding or by a text pasted unescaped into a statement.
            EXPECT_EQ(nullptr, record.StockerReponseOuverte(Slot(record, sample::TEXT), CString(u"d\u00e9j\u00e0 'vu'; \"x\""), true));
            EXPECT_EQ(nullptr, record.StockerReponseModalite(Slot(record, sample::IN_OUTER, {3}), true, {2}));
            // This answer and the next belong to the same question and differ only in their loop
            // items, 1 and 7 against 3 and 8. They must come back as two answers.
            EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {1, 7}), 1e9));
            EXPECT_EQ(nullptr, record.StockerValeur(Slot(record, sample::IN_INNER, {3, 8}), -42));
            LONG nId = 0;
            ASSERT_TRUE(engine.WriteInterview(*m_pQuestionnaire, record, nId, 60 + n, 7 + n, n == 1)) << engine.GetLastError().ToUtf8();
            // The numbering starts at 1 in both layouts, since each keeps its interviews in a
            // table of its own.
            EXPECT_EQ(n + 1, nId);
            written.push_back(record);
        }
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE(n);
            // Read into a fresh record, so that nothing of the written one can stand in for a
            // value that was not loaded.
            CDodeveSaisie read(m_pQuestionnaire.get());
            ASSERT_TRUE(engine.ReadInterview(read, n + 1, true)) << engine.GetLastError().ToUtf8();
            const CDodeveSaisie& expected = written[n];
            EXPECT_EQ(expected.GetSeed(), read.GetSeed());
            EXPECT_EQ(n == 1, read.IsCompleted());
            EXPECT_EQ(expected.GetAgentId(), read.GetAgentId());
            EXPECT_EQ(expected.GetGUID(), read.GetGUID());
            EXPECT_EQ(expected.GetStartTimeUTC(), read.GetStartTimeUTC());
            EXPECT_EQ(expected.GetEndTimeUTC(), read.GetEndTimeUTC());
            for (int i = 0; i < expected.GetNbreReponse(); ++i) {
                const CReponse& want = *expected.GetReponse(i);
                // Entries without a readable answer are left out of the comparison. The others are
                // looked up by question and loop codes, because the order of the entries may
                // differ after reading.
                if (!want.EstTypeReponseLisible()) continue;
                const int nRead = read.FindReponse(want.GetNroQuestion(), want.GetLoopCodes());
                ASSERT_GE(nRead, 0) << want.GetNroQuestion();
                EXPECT_EQ(want.GetReponse(), read.GetReponse(nRead)->GetReponse()) << want.GetNroQuestion();
            }
            // The loop above finds answers that were lost; this count finds ones that were added.
            // Eight were stored: single, multiple, number, date, text, one in the outer loop and
            // two in the inner loop.
            int nReadable = 0;
            for (int i = 0; i < read.GetNbreReponse(); ++i) nReadable += read.GetReponse(i)->EstTypeReponseLisible() ? 1 : 0;
            EXPECT_EQ(8, nReadable);
        }
        bool bCompleted = false;
        LONG nLast = 0, nSeed = 0, nAgent = 0;
        CGuid guid;
        COleDateTime odtStart, odtEnd;
        CContactCategory category;
        // Interview 2 is the one written with n = 1, hence seed 501, agent 8 and completed.
        ASSERT_TRUE(engine.FindInterviewId(2, bCompleted, nLast, nSeed, guid, nAgent, odtStart, odtEnd, category))
            << engine.GetLastError().ToUtf8();
        EXPECT_TRUE(bCompleted);
        EXPECT_EQ(501, nSeed);
        EXPECT_EQ(8, nAgent);
        EXPECT_EQ(written[1].GetGUID(), guid);
        // Closed before the next turn erases the survey that this engine works for.
        engine.Close();
    }
}

// Each case gets a configuration of its own: the check is remembered per configuration for the process.
LONG NewConfigurationId()
{
    // One counter for the whole process, shared by all cases and backends: the first call gives
    // 1000, the next 1001. A number used twice would find the check already done and test nothing.
    static std::atomic<LONG> s_nNext{1000};
    return s_nNext++;
}

// Adds a fresh connection configuration on the store's database and a survey that uses it. The
// survey is in the single-table layout.
class NumbersTableTest : public DBDataTest {
protected:
    void SetUp() override
    {
        DBDataTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_nConfiguration = AddConfiguration(StoreConnectString());
        AddSurvey(2, 0, m_nConfiguration);
    }
    // Registers a configuration under a new id and returns that id. An empty connection string is
    // allowed and serves the failure cases.
    LONG AddConfiguration(const CString& strConnect)
    {
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(NewConfigurationId());
        CString strName;
        strName.Format(u"Numbers %ld", pConfiguration->GetId());
        pConfiguration->SetName(strName);
        pConfiguration->SetConnectionString(strConnect);
        EXPECT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
        return pConfiguration->GetId();
    }
    void AddSecondSurvey(LONG nId, LONG nConfiguration)
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(u"Second");
        pSurvey->SetInterviewStorage(2);
        pSurvey->SetDatabaseConnectionConfigurationId(nConfiguration);
        // ASSERT_TRUE returns from the function at once, which is possible only because this
        // helper returns void.
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    }
    // count, min, max
    std::tuple<int64_t, int64_t, int64_t> Numbers()
    {
        auto pStmt = m_pConn->Prepare(u"SELECT COUNT(*), MIN(" + Q(u"Number") + u"), MAX(" + Q(u"Number") + u") FROM " + Q(u"Numbers"));
        pStmt->Execute();
        EXPECT_TRUE(pStmt->Fetch());
        // MIN and MAX are NULL over an empty table and are read as 0, so an empty table gives 0,
        // 0, 0.
        return {pStmt->GetInt(0), pStmt->IsNull(1) ? 0 : pStmt->GetInt(1), pStmt->IsNull(2) ? 0 : pStmt->GetInt(2)};
    }
    // Tells a kept table from a rebuilt one: MakeNumbers adds the column Mark, and a table made
    // anew by the engine does not have it.
    bool HasMarkColumn()
    {
        for (const CString& strColumn : ColumnsOf(u"Numbers"))
            if (strColumn == u"Mark") return true;
        return false;
    }
    std::vector<CString> ColumnsOf(const char16_t* pszTable)
    {
        auto pStmt = m_pConn->Prepare(Dialect().ColumnsQuery());
        pStmt->BindText(0, std::u16string_view(pszTable));
        pStmt->Execute();
        std::vector<CString> columns;
        while (pStmt->Fetch()) columns.push_back(pStmt->GetText(0));
        return columns;
    }
    // A table of the numbers from..to without the gap, with a column that a rebuild would drop.
    void MakeNumbers(int nFrom, int nTo, int nGap = 0)
    {
        // Mark may be null, as the insert below fills only the numbers.
        m_pConn->Execute(u"CREATE TABLE " + Q(u"Numbers") + u" (" + Q(u"Number") + u" " + Type(DbColumnType::Int) + u" NOT NULL PRIMARY KEY, " +
                         Q(u"Mark") + u" " + Type(DbColumnType::Int) + u")");
        CString strSql;
        // The recursive part counts from nFrom up to nTo in one statement, and the last condition
        // leaves out the gap. The default gap 0 lies outside the ranges used here and removes
        // nothing; 1 to 10001 without 77 gives 10000 rows.
        strSql.Format(u"INSERT INTO %s (%s) WITH RECURSIVE n(x) AS (SELECT %d UNION ALL SELECT x+1 FROM n WHERE x<%d) "
                      u"SELECT x FROM n WHERE x<>%d",
                      Q(u"Numbers"), Q(u"Number"), nFrom, nTo, nGap);
        m_pConn->Execute(strSql);
    }

    LONG m_nConfiguration = 0;
};

TEST_P(NumbersTableTest, TheTableIsMadeOncePerConfigurationAndTriedAgainAfterAFailure)
{
    ASSERT_TRUE(CDBData::VerifyCreateNumbersTable(kSurveyId));
    EXPECT_EQ(std::make_tuple(int64_t{10000}, int64_t{1}, int64_t{10000}), Numbers());
    // Another survey on the same configuration finds it verified: the damage stays until the next run.
    m_pConn->Execute(u"DELETE FROM " + Q(u"Numbers") + u" WHERE " + Q(u"Number") + u">5000");
    // Survey 13 has not been checked before, yet the table keeps its 5000 rows. What is remembered
    // is the configuration and not the survey.
    AddSecondSurvey(13, m_nConfiguration);
    EXPECT_TRUE(CDBData::VerifyCreateNumbersTable(13));
    EXPECT_EQ(std::make_tuple(int64_t{5000}, int64_t{1}, int64_t{5000}), Numbers());
    EXPECT_TRUE(m_pLog->Lines().empty());

    // A configuration without a string fails and is tried again once it has one.
    const LONG nEmpty = AddConfiguration(CString());
    ChangeSurvey([&](CSurveyTask& survey) { survey.SetDatabaseConnectionConfigurationId(nEmpty); });
    EXPECT_FALSE(CDBData::VerifyCreateNumbersTable(kSurveyId));
    EXPECT_EQ(1u, m_pLog->CountContaining(
                      u"[CDBData::VerifyCreateNumbersTable] Failed to connect to surveys database. No database connection configured."));
    // The registered object is not changed in place: a copy with the new string takes its seat
    // under the same id. The success that follows thus shows that a failure is not remembered for
    // that id.
    const auto pCurrent = CDatabaseConnectionConfiguration::GetObject(nEmpty);
    auto pFilled = std::make_shared<CDatabaseConnectionConfiguration>(*pCurrent);
    pFilled->SetConnectionString(StoreConnectString());
    ASSERT_TRUE(CDatabaseConnectionConfiguration::Replace(pCurrent, pFilled));
    EXPECT_TRUE(CDBData::VerifyCreateNumbersTable(kSurveyId));
    // This configuration leads to the same database, so its first successful check also finds the
    // table cut to 5000 rows above and restores it.
    EXPECT_EQ(std::make_tuple(int64_t{10000}, int64_t{1}, int64_t{10000}), Numbers());

    // No survey task: no configuration.
    EXPECT_FALSE(CDBData::VerifyCreateNumbersTable(99));
    // The count includes the line logged for the empty configuration, so the unknown survey 99
    // adds exactly one.
    EXPECT_EQ(2u, m_pLog->CountContaining(u"No database connection configured."));
}

TEST_P(NumbersTableTest, ATableOfExactlyOneToTenThousandIsKeptAndAnyOtherRebuilt)
{
    // The cases defeat shortcuts in the check. Without 77, the range 1 to 10001 has the right
    // count and minimum but the wrong maximum; 2 to 10001 has the right count alone; 1 to 5000 has
    // the right minimum alone.
    struct SCase {
        int nFrom, nTo, nGap;
        bool bKept;
    } cases[] = {{1, 10000, 0, true}, {1, 5000, 0, false}, {1, 10001, 77, false}, {2, 10001, 0, false}, {1, 10001, 0, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nFrom << ".." << c.nTo << " without " << c.nGap);
        m_pConn->Execute(Dialect().DropTableIfExists(u"Numbers"));
        MakeNumbers(c.nFrom, c.nTo, c.nGap);
        // A new configuration in each turn, or the check remembered from the first turn would
        // leave the later tables as they are.
        ChangeSurvey([&](CSurveyTask& survey) { survey.SetDatabaseConnectionConfigurationId(AddConfiguration(StoreConnectString())); });
        ASSERT_TRUE(CDBData::VerifyCreateNumbersTable(kSurveyId)) << (m_pLog->Lines().empty() ? "" : m_pLog->Lines().back().second.ToUtf8());
        EXPECT_EQ(std::make_tuple(int64_t{10000}, int64_t{1}, int64_t{10000}), Numbers());
        // The numbers are the same in both outcomes, so only the extra column shows whether the
        // table was kept.
        EXPECT_EQ(c.bKept, HasMarkColumn());
    }
    EXPECT_TRUE(m_pLog->Lines().empty());
}

TEST_P(NumbersTableTest, AConnectionThatCannotBeOpenedIsLoggedWithTheReason)
{
    // SQLite creates a file that does not exist but not its folder, so this open fails whichever
    // backend the case runs on.
    const LONG nBroken = AddConfiguration(MakeSQLiteConnectString(CString::FromUtf8((m_dir / "missing" / "no.db").string())));
    ChangeSurvey([&](CSurveyTask& survey) { survey.SetDatabaseConnectionConfigurationId(nBroken); });
    EXPECT_FALSE(CDBData::VerifyCreateNumbersTable(kSurveyId));
    // Only the fixed beginning is compared, because the reason after it comes from the driver.
    EXPECT_EQ(1u, m_pLog->CountContaining(u"[CDBData::VerifyCreateNumbersTable] Failed to connect to surveys database. Error: "));
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(DBDataTest);
// Deriving from DBDataTest does not bring its backends along; each parameterized suite needs its
// own line to be run.
QEL_INSTANTIATE_BACKENDS(NumbersTableTest);

}  // namespace dbdatatest
