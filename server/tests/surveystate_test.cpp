// The survey state's run-time members outside the load: the response lookups of list field imports, the
// skill category definition, the importable fields, and the release of a deleted survey with the
// interviews it held in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/core/masterkey.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/task.h"
#include "platform/memfile.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreads.h"
#include "server/tests/surveystorefixture.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "testsupport/samplequestionnaire.h"
#include "testsupport/tempdir.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/questionnaire.h"

namespace surveystatetest {

namespace {

// Drives one survey's run-time state through its public calls, with a real temporary working
// directory and no database. The fixture registers survey 31, which makes the installed factory
// supply its CSurveyTaskState, and the tests then work on that state through their own shared
// reference. What a test needs beyond that it gives the state itself: a questionnaire, skill
// minimums, interviews or key bytes. Results are read back through the state's getters, the files
// in the directory, the captured log and the assert counter. Because survey, skill and factory
// registries are global, every test builds them in SetUp and empties them in TearDown.
constexpr LONG kSurveyId = 31;
// Shared by ImportQuestionnaire and the lookup table, so a case names the question whose import
// type it exercises.
constexpr LONG kCaptions = 201, kNumbers = 202, kEntryCodes = 203;

// Holds a registered survey and its state for the length of one test. The state is found by id and
// not constructed here, so the tests see the object the registry works with.
class SurveyStateTest : public testing::Test {
protected:
    // The order matters: the factory has to be installed before the survey is added, or Find has
    // no state to return. A failed ASSERT here keeps gtest from running the test body, so the
    // tests may use m_pState without checking it.
    void SetUp() override
    {
        // Needed by the key tests, where generated keys are closed with this master key and opened
        // again.
        SetMasterEncryptionKey(u"0123456789abcdef0123456789abcdef");
        surveystate::InstallStateFactory();
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kSurveyId);
        pSurvey->SetName(u"Survey 31");
        // The release of a deleted survey writes its IntvwN.dat files here, so they land in the
        // temporary directory.
        pSurvey->SetWorkingDirectory(CString::FromUtf8(m_dir.Dir().c_str()));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        m_pState = CSurveyTaskState::Find(kSurveyId);
        ASSERT_NE(nullptr, m_pState);
    }
    // Undoes the global registrations, so that no survey, skill, factory or master key reaches the
    // next test. The fixture's own reference to the state goes first.
    void TearDown() override
    {
        m_pState.reset();
        CSurveyTask::SetStateFactory(nullptr);
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        CSkill::EraseAll();
        SetMasterEncryptionKey(CString());
    }

    // Closed questions of each closed-import type: by caption (in language 1), by number, by entry code.
    static std::shared_ptr<CQuestionnaire> ImportQuestionnaire(const char16_t* pszSecondCaption = u"No")
    {
        // The position of a response and its code differ on purpose: code 5 stands at index 0 and
        // code 10 at index 0 of its own question. A lookup that returned codes in place of indexes
        // would fail.
        auto p = std::make_shared<CQuestionnaire>();
        p->m_nDefaultLanguage = 1;
        CQuestion captions(kCaptions, u"Captions", ELEMENT_QUESTION, QUESTION_CLOSED);
        captions.m_nClosedImportationType = 0;
        for (const auto& [nCode, pszCaption] : {std::pair{5, u"YES"}, std::pair{6, pszSecondCaption}}) {
            // The constructor's caption belongs to no import language here; the one for language
            // 1, the questionnaire's default, is set separately below. That is why "other
            // language" must not be found.
            CModalite response(nCode, CString(), u"other language");
            response.SetCaption(1, pszCaption);
            captions.AddModalite(response);
        }
        p->AddQuestion(captions);
        CQuestion numbers(kNumbers, u"Numbers", ELEMENT_QUESTION, QUESTION_CLOSED);
        // The one multiple question among them. The lookup is told whether the caller's field is
        // multiple, and a mismatch finds nothing.
        numbers.m_bMultiple = true;
        numbers.m_nNbMaxReponse = 3;
        numbers.m_nClosedImportationType = 1;
        for (LONG nCode : {10, 20, 30}) numbers.AddModalite(CModalite(nCode, CString(), CString()));
        p->AddQuestion(numbers);
        CQuestion entryCodes(kEntryCodes, u"EntryCodes", ELEMENT_QUESTION, QUESTION_CLOSED);
        entryCodes.m_nClosedImportationType = 2;
        // Responses 1 and 3 have no entry code and are found by their own number, while response 2
        // has "Bx" and answers to that alone: "1" gives index 0, "BX" index 1, "3" index 2, and
        // "2" nothing.
        entryCodes.AddModalite(CModalite(1, CString(), CString()));
        entryCodes.AddModalite(CModalite(2, u"Bx", CString()));
        entryCodes.AddModalite(CModalite(3, CString(), CString()));
        p->AddQuestion(entryCodes);
        // An open question has no responses to look up, so the value "1" finds nothing in it.
        p->AddQuestion(CQuestion(204, u"Open", ELEMENT_QUESTION, QUESTION_OPEN));
        return p;
    }
    // Folds the found flag and the index into one number, so the case table can state a miss as -1
    // beside the valid indexes from 0 up.
    int Lookup(LONG nCode, bool bMultiple, const char16_t* pszValue)
    {
        int nIndex = -1;
        return m_pState->FindImportResponse(nCode, bMultiple, pszValue, nIndex) ? nIndex : -1;
    }
    // Changes the registered survey 31 through the shared helper, for tests that need survey
    // settings the state then reads.
    template <class F>
    void ChangeSurvey(F&& fnChange)
    {
        ChangeRegisteredSurvey(kSurveyId, std::forward<F>(fnChange));
    }

    // Declared before m_pState and so destroyed after it: the directory outlasts the fixture's
    // reference to the state.
    CTempDir m_dir;
    // An own reference, which keeps the state usable after a test has erased the survey from the
    // registry.
    std::shared_ptr<CSurveyTaskState> m_pState;
};

// Checks the match rule of each import type, then when the maps are rebuilt. Captions and entry
// codes match regardless of case; numbers count from 0, so three responses accept "0" to "2" and
// refuse "3".
TEST_F(SurveyStateTest, ImportLookupsFollowEachClosedImportType)
{
    // The failed build must not count as done: the lookups below succeed once a questionnaire is
    // set, with no further build call in the test.
    EXPECT_FALSE(m_pState->BuildImportMaps(false)) << "no questionnaire";
    m_pState->SetQuestionnaire(ImportQuestionnaire());
    struct SCase {
        LONG nCode;
        bool bMultiple;
        const char16_t* pszValue;
        int nIndex;  // -1: not found
    } const cases[] = {
        {kCaptions, false, u"yes", 0},     {kCaptions, false, u"No", 1},       {kCaptions, false, u"other language", -1},
        {kCaptions, true, u"yes", -1},     {kNumbers, true, u"0", 0},          {kNumbers, true, u"2", 2},
        {kNumbers, true, u"3", -1},        {kNumbers, false, u"0", -1},        {kEntryCodes, false, u"1", 0},
        {kEntryCodes, false, u"BX", 1},    {kEntryCodes, false, u"2", -1},     {kEntryCodes, false, u"3", 2},
        {204, false, u"1", -1},
    };
    for (const SCase& c : cases) EXPECT_EQ(c.nIndex, Lookup(c.nCode, c.bMultiple, c.pszValue)) << c.nCode << " " << CString(c.pszValue).ToUtf8();

    // Built once: a new questionnaire is seen only by a forced build, which drops the old entries.
    m_pState->SetQuestionnaire(ImportQuestionnaire(u"Maybe"));
    // Returns true because maps exist, yet leaves them alone: "no" still gives index 1 from the
    // first questionnaire, although the current one says "Maybe".
    EXPECT_TRUE(m_pState->BuildImportMaps(false));
    EXPECT_EQ(1, Lookup(kCaptions, false, u"no"));
    EXPECT_TRUE(m_pState->BuildImportMaps(true));
    EXPECT_EQ(-1, Lookup(kCaptions, false, u"no"));
    EXPECT_EQ(1, Lookup(kCaptions, false, u"maybe"));
}

// A skill minimum adds its question to the category when its skill is registered. The length goes
// from 0 bytes to 1 as skill 9 appears, while skill 8 stays missing.
TEST_F(SurveyStateTest, SkillCategoryFollowsTheMinimumsWhoseSkillsExist)
{
    m_pState->SetQuestionnaire(sample::Make());
    const auto requirement = [](LONG nQuestion, LONG nSkill) {
        CSurveySkillMinimum minimum(nQuestion, 1);
        minimum.GetSkillMinimums()[1].m_nSkillId = nSkill;
        return minimum;
    };
    // Two questions with a requirement each, on skills 8 and 9, so that one can be satisfied
    // without the other.
    ChangeSurvey([&](CSurveyTask& survey) { survey.SetSkillMinimums({requirement(sample::SINGLE, 8), requirement(sample::MULTIPLE, 9)}); });
    m_pState->RefreshSkillCategoryDefinition(false);
    EXPECT_EQ(0u, m_pState->GetSkillCategoryLength()) << "neither skill exists";

    auto pSkill = std::make_shared<CSkill>();
    pSkill->SetId(9);
    ASSERT_TRUE(CSkill::Add(pSkill, true));
    m_pState->RefreshSkillCategoryDefinition(true);
    // The multiple question of four responses: five bits, one byte.
    EXPECT_EQ(1u, m_pState->GetSkillCategoryLength());
}

// Covers the three situations of PrepareFields: no questionnaire, which fails and leaves the flag
// unset; a questionnaire without a given list, which yields an empty list and not null; and a list
// already there.
TEST_F(SurveyStateTest, FieldsArePreparedOnceTheQuestionnaireIsThere)
{
    // No questionnaire and no file to read it from.
    EXPECT_FALSE(m_pState->PrepareFields());
    EXPECT_FALSE(m_pState->HasFields());
    m_pState->SetQuestionnaire(sample::Make());
    EXPECT_TRUE(m_pState->PrepareFields());
    EXPECT_TRUE(m_pState->HasFields());
    ASSERT_NE(nullptr, m_pState->GetFields());
    EXPECT_EQ(0, m_pState->GetFields()->GetSize());

    // A list the task's properties gave is kept.
    auto pFields = std::make_shared<CTaskFieldArray>();
    pFields->Add(std::make_shared<CTaskField>());
    m_pState->SetFields(pFields);
    // Clearing the flag makes the state look unprepared again, so the call below cannot merely
    // report the earlier success. The size of 1 shows that it did not replace the list.
    m_pState->SetHasFields(false);
    EXPECT_TRUE(m_pState->PrepareFields());
    EXPECT_EQ(1, m_pState->GetFields()->GetSize());
}

// Four stores cover the cases of the release: call 7 is stored twice and the later bytes win, call
// 8 meets an existing file, and call 9 has no bytes.
TEST_F(SurveyStateTest, ADeletedSurveyWritesTheInterviewsHeldInMemoryAndStopsItsThreads)
{
    CMemoryAppLog log;
    const std::string strKept = "kept";
    std::ofstream(m_dir.Utf8("Intvw8.dat"), std::ios::binary) << strKept;
    // Control bytes at the start show that the record is written as raw bytes, with the length
    // taken from the call.
    const std::string strFirst = "\x01\x02record seven", strEight = "eight's record";
    m_pState->StoreInterviewFromCati(7, reinterpret_cast<const BYTE*>("replaced"), 8);
    m_pState->StoreInterviewFromCati(7, reinterpret_cast<const BYTE*>(strFirst.data()), static_cast<UINT>(strFirst.size()));
    m_pState->StoreInterviewFromCati(8, reinterpret_cast<const BYTE*>(strEight.data()), static_cast<UINT>(strEight.size()));
    m_pState->StoreInterviewFromCati(9, nullptr, 0);
    m_pState->StartThreads();
    ASSERT_TRUE(m_pState->GetSurveyThread()->IsRunning());

    // Taken before the erase, since the registry no longer gives the survey afterwards and the
    // release still needs it.
    const auto pSurvey = CSurveyTask::GetObject(kSurveyId);
    CSurveyTask::EraseAll(false);
    m_pState->WriteMemoryInterviewsAndRelease(*pSurvey);

    // A missing file reads as an empty string, which differs from both expected contents, so the
    // comparisons also prove that the files exist.
    const auto read = [&](const std::string& strName) {
        std::ifstream file(m_dir.Utf8(strName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    EXPECT_EQ(strFirst, read("Intvw7.dat"));
    // An older file of the call stays, and the interview that could not be written is told.
    EXPECT_EQ(strKept, read("Intvw8.dat"));
    EXPECT_EQ(1u, log.CountContaining(u"Error when writing the interview of call 8 of survey Survey 31 (ID 31) to "));
    EXPECT_EQ(1u, log.CountContaining(u"Intvw8.dat"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("Intvw9.dat"))) << "no bytes, no file";
    EXPECT_FALSE(m_pState->GetSurveyThread()->IsRunning());
    EXPECT_FALSE(m_pState->GetSurveyWriteThread()->IsRunning());
    // Call 8 is gone from memory as well, although its write failed: the release empties the map
    // whatever became of each interview.
    EXPECT_EQ(0u, m_pState->GetDBDataCount());

    // The map was emptied: a second release writes nothing again.
    std::filesystem::remove(m_dir.Utf8("Intvw7.dat"));
    m_pState->WriteMemoryInterviewsAndRelease(*pSurvey);
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("Intvw7.dat")));
}

// First the refusal of an unknown kind, then the independence of the two valid kinds from each
// other.
TEST_F(SurveyStateTest, EncryptionKeysOfTheTwoKindsAndNoOther)
{
    {
        CScopedAssertCount asserts;
        // Kind 2 is outside the two constants. Each of the five calls in this block raises one
        // assert in a debug build and otherwise does nothing, which gives the expected count of 5.
        EXPECT_FALSE(m_pState->GenerateEncryptionKey(2));
        m_pState->SetEncryptionKey(2, {1, 2, 3});
        EXPECT_FALSE(m_pState->HasEncryptionKey(2));
        EXPECT_EQ(nullptr, m_pState->GetEncryptionKey(2));
        // Filled beforehand to show that the refused call does not even clear the caller's vector.
        std::vector<BYTE> arrUntouched{9};
        m_pState->GetEncryptionKeyBytes(2, arrUntouched);
        EXPECT_EQ(std::vector<BYTE>{9}, arrUntouched);
        EXPECT_EQ(AssertsInDebug(5), g_nAsserts.load());
    }
    for (int nKind : {CSurveyTaskState::KEY_REGULAR_QUESTIONS, CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS})
        EXPECT_FALSE(m_pState->HasEncryptionKey(nKind)) << nKind;

    ASSERT_TRUE(m_pState->GenerateEncryptionKey(CSurveyTaskState::KEY_REGULAR_QUESTIONS));
    std::vector<BYTE> arrRegular;
    m_pState->GetEncryptionKeyBytes(CSurveyTaskState::KEY_REGULAR_QUESTIONS, arrRegular);
    EXPECT_FALSE(arrRegular.empty());
    EXPECT_FALSE(m_pState->HasEncryptionKey(CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS));
    // Stored bytes give the same key back, which the master key opens.
    m_pState->SetEncryptionKey(CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS, arrRegular);
    const auto pKey = m_pState->GetEncryptionKey(CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS);
    ASSERT_NE(nullptr, pKey);
    EXPECT_TRUE(*pKey == *m_pState->GetEncryptionKey(CSurveyTaskState::KEY_REGULAR_QUESTIONS));
    EXPECT_TRUE(pKey->Open());
    // A new key replaces the old one; a copy handed out before stays as it was.
    ASSERT_TRUE(m_pState->GenerateEncryptionKey(CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS));
    // Generating again must not write into the object behind pKey, or the two would compare equal
    // here.
    EXPECT_FALSE(*pKey == *m_pState->GetEncryptionKey(CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS));
}

// A key never set on the state is looked for in the survey itself. Bytes are stored for the
// anonymized kind alone, so the regular kind must still report none.
TEST_F(SurveyStateTest, KeysNotHandedOverAreTakenFromTheSurveysStoredBytes)
{
    auto pKey = std::make_shared<CEncryptionKey>();
    ASSERT_TRUE(CEncryptionKey::GenerateKey(*pKey, GetMasterEncryptionKey()));
    // The key data is a pointer with a separate size, so the vector is built from the range
    // between them.
    const std::vector<BYTE> arrStored(pKey->GetKeyData(), pKey->GetKeyData() + pKey->GetKeySize());
    ChangeSurvey([&](CSurveyTask& survey) { survey.SetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA, arrStored); });
    EXPECT_FALSE(m_pState->HasEncryptionKey(CSurveyTaskState::KEY_REGULAR_QUESTIONS));
    ASSERT_TRUE(m_pState->HasEncryptionKey(CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS));
    std::vector<BYTE> arrBytes;
    m_pState->GetEncryptionKeyBytes(CSurveyTaskState::KEY_ANONYMIZED_QUESTIONS, arrBytes);
    EXPECT_EQ(arrStored, arrBytes);
}

}  // namespace

}  // namespace surveystatetest
