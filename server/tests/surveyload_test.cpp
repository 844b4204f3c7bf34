// Loading and unloading a survey over the test's survey data and a questionnaire file written by the
// questionnaire's own serializer: the read errors, what a second load keeps, the interviews read, the
// cached buffers, the default language, and the interview files left in the working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/dbdataado.h"
#include "server/surveys/surveytaskstore.h"
#include "server/tests/surveystorefixture.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"
#include "testsupport/samplequestionnaire.h"
#include "testsupport/tempdir.h"
#include "tevcmn/dodevesaisie.h"

namespace surveyloadtest {

namespace {

// Given both to AddSurvey and to CreateInterviewTable, so that the survey and the table made for
// it agree on the layout.
constexpr int kSingleTable = 2;

// Gives each test a temporary folder that serves as the survey's working folder and holds its
// questionnaire file. A test writes the file, creates the interview table if it needs one, adds
// the survey and loads it, then judges the result by the state and by the captured log.
class SurveyLoadTest : public CSurveyStoreTest {
protected:
    void SetUp() override
    {
        CSurveyStoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_pLog = std::make_unique<CMemoryAppLog>();
        m_strQex = m_dir.Path("Survey.qex");
        m_strWork = CString::FromUtf8(m_dir.Dir().c_str());
    }
    void TearDown() override
    {
        if (auto pState = CSurveyTaskState::Find(kSurveyId)) pState->DeleteAllDBData();
        m_pLog.reset();
        // WorkingFolderInterviewsTest turns this setting on. It is turned off here, in the base
        // class, so that no later test stores interview files by accident.
        CSettings::SetBool(411, false);
        CSurveyStoreTest::TearDown();
    }

    // The survey without a questionnaire in its state, its file at m_strQex and its working folder.
    std::shared_ptr<CSurveyTaskState> AddLoadableSurvey(const CString& strDefaultLanguage = CString())
    {
        // The version 0 gives a state without a questionnaire, so the one found after a load must
        // have come from the file or the stored copy.
        auto pState = AddSurvey(kSingleTable, 0);
        // Path, folder and language are set through ChangeSurvey after the survey has been added.
        ChangeSurvey([&](CSurveyTask& survey) {
            survey.SetPath(m_strQex);
            survey.SetWorkingDirectory(m_strWork);
            survey.SetDefaultLanguage(strDefaultLanguage);
        });
        return pState;
    }
    void WriteQex(int nDefaultLanguage = 0)
    {
        // The sample questionnaire is the same at each call apart from the language, so files
        // written by different tests can be compared by size.
        auto pQuestionnaire = sample::Make();
        pQuestionnaire->m_nDefaultLanguage = nDefaultLanguage;
        CFile file(m_strQex, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        pQuestionnaire->Serialize(ar, CString());
        file.Close();
    }
    void WriteBytes(const std::string& strName, const std::string& strBytes)
    {
        // The stream is a temporary, closed at the end of the statement: the bytes are in the file
        // when the method returns.
        std::ofstream(m_dir.Utf8(strName), std::ios::binary) << strBytes;
    }
    // The layout's own tables for the questionnaire, through the survey's writer engine.
    void CreateSurveyTables(CSurveyTaskState& state, const CQuestionnaire& questionnaire)
    {
        // Asking for the writer also opens it, and its structure is needed here. The assertions
        // are fatal for this helper alone, not for the test that called it.
        auto* pStore = dynamic_cast<CDBDataADO*>(state.GetDBDataWriter()->GetImplementation());
        ASSERT_TRUE(pStore && pStore->GetStructure());
        ASSERT_TRUE(pStore->GetStructure()->CreateTables(questionnaire)) << pStore->GetStructure()->GetLastError().ToUtf8();
    }
    size_t Logged(const char16_t* pszPart) { return m_pLog->CountContaining(pszPart); }

    CTempDir m_dir;
    CString m_strQex;
    CString m_strWork;
    std::unique_ptr<CMemoryAppLog> m_pLog;
};

TEST_P(SurveyLoadTest, AnUnreadableQuestionnaireFailsTheLoadAndLeavesTheSurveyNotLoading)
{
    struct SCase {
        const char* pszName;
        const char* pszBytes;  // null: no file
        const char16_t* pszLogged;
    };
    const SCase cases[] = {
        {"no file", nullptr, u"Can not load task content for 'Survey 12'"},
        {"not an image", "this is no questionnaire", u"Error while retrieving qex file for survey Survey 12 (ID 12): Error while reading qex : "},
    };
    CreateInterviewTable(kSingleTable);
    for (const SCase& c : cases) {
        // Removes what an earlier round left, so that the case "no file" really has none. Removing
        // a missing file is no error.
        std::filesystem::remove(m_dir.Utf8("Survey.qex"));
        if (c.pszBytes) WriteBytes("Survey.qex", c.pszBytes);
        auto pState = AddLoadableSurvey();
        // A failed load still counts as a change of the state, which the counter shows by having
        // grown.
        const int nCounter = pState->GetChangeCounter();
        EXPECT_FALSE(pState->Load(false, true)) << c.pszName;
        EXPECT_FALSE(pState->IsLoaded()) << c.pszName;
        EXPECT_FALSE(pState->IsLoading()) << c.pszName;
        EXPECT_EQ(nullptr, pState->GetQuestionnaire()) << c.pszName;
        EXPECT_GT(pState->GetChangeCounter(), nCounter) << c.pszName;
        // The log is not emptied between the rounds. Exactly one line is right in both because the
        // two texts differ.
        EXPECT_EQ(1u, Logged(c.pszLogged)) << c.pszName;
        // When the questionnaire cannot be read, the load stops before its closing line. A failed
        // read of the interviews, in a later test, does log the line, with result 0.
        EXPECT_EQ(0u, Logged(u"completed with result")) << c.pszName;
        // The engines are deleted before the survey goes, and the next round adds a survey with
        // the same id again.
        pState->DeleteAllDBData();
        EraseSurveys();
    }
}

TEST_P(SurveyLoadTest, ALoadReadsQuestionnaireInterviewsAndShortcutsAndASecondOneKeepsThem)
{
    WriteQex();
    CreateInterviewTable(kSingleTable);
    InsertNumbered(5);
    auto pState = AddLoadableSurvey();
    // Shortcuts come from the questionnaire, so before the load the answer is an empty text and
    // not an error.
    EXPECT_EQ(CString(), pState->GetQuestionShortcut(sample::NUMBER));

    ASSERT_TRUE(pState->Load(false, true));
    EXPECT_TRUE(pState->IsLoaded());
    EXPECT_FALSE(pState->IsLoading());
    const auto pQuestionnaire = pState->GetQuestionnaire();
    ASSERT_NE(nullptr, pQuestionnaire);
    EXPECT_EQ(10, pQuestionnaire->GetNbreQuestion());
    // Interviews 2 and 4 are completed.
    EXPECT_EQ(2, pState->GetInterviewsCompletedCount());
    EXPECT_EQ(CString(u"Number"), pState->GetQuestionShortcut(sample::NUMBER));
    // An id that the questionnaire does not contain gives an empty text, just as before the load.
    EXPECT_EQ(CString(), pState->GetQuestionShortcut(999));
    EXPECT_TRUE(pState->IsDataStructureChecked());
    EXPECT_TRUE(pState->GetFullData().HasData());
    EXPECT_TRUE(pState->GetLightData().HasData());
    // The three flags name what this load has to read: here the questionnaire, the data and the
    // quota.
    EXPECT_EQ(1u, Logged(u"Loading survey Survey 12 (ID 12): task:1, data:1, quota:1"));
    EXPECT_EQ(1u, Logged(u"Loading survey Survey 12 (ID 12) completed with result 1"));
    // Remembers how often the structure check has logged so far. The same number after the second
    // load shows that the check did not log again.
    const size_t nStructureErrors = Logged(u"survey data structure for survey Survey 12");

    // Interviews stored meanwhile are not read: the interviews in memory stay, as does the questionnaire.
    SRow row;
    // A third completed interview. If the second load read the table again, the count would become
    // 3 instead of staying at 2.
    row.nId = 6;
    row.bCompleted = true;
    Insert(row);
    ASSERT_TRUE(pState->Load(false, true));
    // The same object and not an equal one: a caller that holds the questionnaire keeps a valid
    // view across a repeated load.
    EXPECT_EQ(pQuestionnaire, pState->GetQuestionnaire());
    EXPECT_EQ(2, pState->GetInterviewsCompletedCount());
    EXPECT_EQ(1u, Logged(u"Loading survey Survey 12 (ID 12): task:0, data:0, quota:1"));
    EXPECT_EQ(nStructureErrors, Logged(u"survey data structure for survey Survey 12"));

    // Unloading the data reads the interviews again at the next load.
    ASSERT_TRUE(pState->Unload(false, false, true, false, false));
    ASSERT_TRUE(pState->Load(false, true));
    EXPECT_EQ(3, pState->GetInterviewsCompletedCount());
}

TEST_P(SurveyLoadTest, UnloadEmptiesTheChosenPartsAndIsRefusedWhileLoading)
{
    WriteQex();
    CreateInterviewTable(kSingleTable);
    auto pState = AddLoadableSurvey();
    auto pQuota = std::make_shared<CQuotaQel>(kSurveyId);
    // The quota is attached before the load, because the load is what sets it up.
    pState->SetQuota(pQuota);
    ASSERT_TRUE(pState->Load(false, true));
    EXPECT_TRUE(pQuota->IsSetUp());
    pState->SetSemiOpenResponseText(u"semi");

    // Plays a load in progress without a second thread. The refusal must leave everything in
    // place, even though all five parts are asked for.
    pState->SetLoading(true);
    EXPECT_FALSE(pState->Unload(true, true, true, true, true));
    EXPECT_NE(nullptr, pState->GetQuestionnaire());
    EXPECT_TRUE(pQuota->IsSetUp());
    EXPECT_TRUE(pState->IsLoaded());
    pState->SetLoading(false);

    const int nCounter = pState->GetChangeCounter();
    // Quota and semi-open texts can go on their own: the questionnaire stays and the survey still
    // counts as loaded.
    ASSERT_TRUE(pState->Unload(false, false, false, true, true));
    EXPECT_FALSE(pQuota->IsSetUp());
    EXPECT_FALSE(pState->IsQuotaUsable());
    EXPECT_EQ(CString(), pState->GetSemiOpenResponseText());
    EXPECT_NE(nullptr, pState->GetQuestionnaire());
    EXPECT_TRUE(pState->IsLoaded());
    EXPECT_GT(pState->GetChangeCounter(), nCounter);

    // Removing task, resources and data ends the loaded state and forgets the structure check, so
    // a later load has to check again.
    ASSERT_TRUE(pState->Unload(true, true, true, false, false));
    EXPECT_EQ(nullptr, pState->GetQuestionnaire());
    EXPECT_FALSE(pState->IsDataStructureChecked());
    EXPECT_FALSE(pState->IsLoaded());
    EXPECT_FALSE(pState->GetFullData().HasData());
    EXPECT_EQ(1u, Logged(u"Unloading survey Survey 12 (ID 12): task:1, resources:1, data:1, quota:0, semi-opens:0"));
    // Unloading the quota emptied the object but did not detach it. The state still holds the one
    // that was set.
    EXPECT_EQ(pQuota, pState->GetQuota());
}

TEST_P(SurveyLoadTest, AFailedInterviewReadUnloadsTheWholeSurvey)
{
    WriteQex();
    // No interview table: the interviews cannot be read.
    auto pState = AddLoadableSurvey();
    // The questionnaire was read without trouble before the interviews failed. It must go as well,
    // or the survey would be left half loaded.
    EXPECT_FALSE(pState->Load(false, true));
    EXPECT_EQ(1u, Logged(u"Error while reading interviews"));
    EXPECT_EQ(1u, Logged(u"Loading survey Survey 12 (ID 12) completed with result 0"));
    EXPECT_FALSE(pState->IsLoaded());
    EXPECT_FALSE(pState->IsLoading());
    EXPECT_EQ(nullptr, pState->GetQuestionnaire());
    EXPECT_FALSE(pState->GetFullData().HasData());
}

TEST_P(SurveyLoadTest, TheDefaultLanguageFollowsTheQuestionnaire)
{
    struct SCase {
        int nLanguageId;
        const char16_t* pszTask;
        const char16_t* pszLogged;  // null: no update
    };
    // An update is expected when the questionnaire's language, written as a name, differs from the
    // task's. Id 0 gives an empty name, so it clears en-US in the first case and matches the empty
    // text in the fourth.
    const SCase cases[] = {
        {0, u"en-US", u"Old value: 'en-US', new value: ''."},
        {0x0809, u"", u"Old value: '', new value: 'en-GB'."},
        {0x0809, u"en-GB", nullptr},
        {0, u"", nullptr},
        // A language id without a known territory leaves the task as it is.
        {0x0009, u"en-US", nullptr},
    };
    CreateInterviewTable(kSingleTable);
    for (const SCase& c : cases) {
        std::filesystem::remove(m_dir.Utf8("Survey.qex"));
        WriteQex(c.nLanguageId);
        auto pState = AddLoadableSurvey(c.pszTask);
        // The log keeps the lines of earlier rounds, so a case without an update compares with the
        // count taken before its load.
        const size_t nBefore = Logged(u"is not up-to-date - updating now");
        {
            // Without a running application the update is not queued; the line says it was handed on.
            CScopedAssertCount asserts;
            ASSERT_TRUE(pState->Load(false, true));
        }
        // Each expected text names both the old and the new value and occurs in one case, so a
        // count of 1 is exact here.
        if (c.pszLogged) EXPECT_EQ(1u, Logged(c.pszLogged)) << c.nLanguageId;
        else EXPECT_EQ(nBefore, Logged(u"is not up-to-date - updating now")) << c.nLanguageId;
        pState->DeleteAllDBData();
        EraseSurveys();
    }
}

TEST_P(SurveyLoadTest, LoadDataBuildsBothBuffersFromTheParsedImageAndRefusesADamagedOne)
{
    WriteQex();
    auto pState = AddLoadableSurvey();
    CString strError;
    // The first flag asks for the full buffer, the second forces a new read. The light buffer is
    // filled along with the full one here.
    ASSERT_TRUE(pState->LoadData(true, false, &strError)) << strError.ToUtf8();
    // Rebuilt from the parsed questionnaire: equal to the file's bytes only because the image is ours.
    CMemFile full;
    DWORD dwFull = 0;
    ASSERT_TRUE(pState->WriteTaskData(true, &full, &dwFull, nullptr));
    EXPECT_EQ(std::filesystem::file_size(m_dir.Utf8("Survey.qex")), full.GetLength());
    EXPECT_TRUE(pState->GetLightData().HasData());
    // A loaded buffer is kept unless forced.
    std::filesystem::remove(m_dir.Utf8("Survey.qex"));
    // Succeeds although the file is gone, because the buffer is already there and nothing is read.
    EXPECT_TRUE(pState->LoadData(true, false, nullptr));
    // Forcing drops the old buffer before the read is known to succeed. After this failure the
    // full data is empty, not the earlier content.
    EXPECT_FALSE(pState->LoadData(true, true, &strError));
    EXPECT_FALSE(pState->GetFullData().HasData());
    EXPECT_EQ(1u, Logged(u"Can not load task content for 'Survey 12'"));

    // A short image is no questionnaire: refused, whether it is told to the caller or logged.
    WriteQex();
    const auto nSize = std::filesystem::file_size(m_dir.Utf8("Survey.qex"));
    // Five bytes short: the start of the image is intact, so the damage shows only when the
    // questionnaire is read to its end.
    std::filesystem::resize_file(m_dir.Utf8("Survey.qex"), nSize - 5);
    EXPECT_FALSE(pState->LoadData(true, true, &strError));
    // Position 0 means that the message starts with this text.
    EXPECT_EQ(0, strError.Find(u"Error while reading qex : "));
    EXPECT_FALSE(pState->LoadData(true, true, nullptr));
    // One line for two refusals: the call with a string got its message there, and the call with
    // null had it logged.
    EXPECT_EQ(1u, Logged(u"Error while reading qex for survey Survey 12 (ID 12): "));
    EXPECT_FALSE(pState->GetFullData().HasData());
}

TEST_P(SurveyLoadTest, SaveToFileWritesTheQuestionnaireFileOnlyToANewPath)
{
    WriteQex();
    CreateInterviewTable(kSingleTable);
    auto pState = AddLoadableSurvey();
    ASSERT_TRUE(pState->Load(false, true));
    CString strError;
    const CString strCopy = m_dir.Path("Copy.qex");
    ASSERT_TRUE(pState->SaveToFile(strCopy, &strError)) << strError.ToUtf8();
    EXPECT_EQ(std::filesystem::file_size(m_dir.Utf8("Survey.qex")), std::filesystem::file_size(m_dir.Utf8("Copy.qex")));
    // The copy made just before is in the way now. Saving refuses the existing path and tells the
    // reason.
    EXPECT_FALSE(pState->SaveToFile(strCopy, &strError));
    EXPECT_FALSE(strError.IsEmpty());
}

TEST_P(SurveyLoadTest, ALockHeldElsewhereIsASoftBreakAndLeavesTheSurveyNotLoading)
{
    WriteQex();
    CreateInterviewTable(kSingleTable);
    auto pState = AddLoadableSurvey();
    // Shortens the lock timeout so that the test does not wait long for the lock held below. The
    // state takes up the new value at RefreshTimeouts, which is why both calls are needed here and
    // again at the end.
    CSettings::SetInt(22, 50);
    pState->RefreshTimeouts();
    // Two signals between the threads: taken tells that the lock is held, release lets the holder
    // give it back.
    std::promise<void> taken, release;
    std::thread holder([&] {
        CWriteLockGuard lock(pState->GetSurveyDataLock());
        taken.set_value();
        release.get_future().wait();
    });
    // Without this wait the test thread could get the lock first, and nothing would be broken.
    taken.get_future().wait();
    EXPECT_FALSE(pState->ReadCurrentData());
    EXPECT_EQ(1u, Logged(u"Critical lock (Survey Data) soft broken in src: QEL/SurveyTaskState line: "));
    EXPECT_EQ(1u, Logged(u"(function CSurveyTaskState::ReadCurrentData)"));
    const int nCounter = pState->GetChangeCounter();
    {
        CScopedAssertCount asserts;
        EXPECT_FALSE(pState->Load(false, true));
    }
    // The load gave up early, yet the loading flag is cleared. Left set, it would make later
    // unloads refuse.
    EXPECT_FALSE(pState->IsLoading());
    EXPECT_FALSE(pState->IsLoaded());
    EXPECT_GT(pState->GetChangeCounter(), nCounter);
    // The line that names the parts to load was not logged, so the load stopped before it began to
    // read them.
    EXPECT_EQ(0u, Logged(u"Loading survey Survey 12 (ID 12): task:"));
    // The holder gives the lock back and is joined before the next load, which therefore meets no
    // other owner.
    release.set_value();
    holder.join();

    // Once the lock is free the survey loads.
    EXPECT_TRUE(pState->Load(false, true));
    // Settings outlive the test, so a longer timeout is set again and the state is told to take it
    // up.
    CSettings::SetInt(22, 60000);
    pState->RefreshTimeouts();
}

TEST_P(SurveyLoadTest, ALightBufferOverOneMebibyteIsReported)
{
    struct SCase {
        // A caption of 10 characters stays far below the limit. One of 600000 takes 1200000 bytes
        // at two bytes a character, more than the 1048576 of a mebibyte.
        size_t nCaption;
        size_t nReported;
    } const cases[] = {{10, 0}, {600000, 1}};
    for (const SCase& c : cases) {
        auto pQuestionnaire = sample::Make();
        CQuestion big(900, u"Big", ELEMENT_QUESTION, QUESTION_CLOSED);
        big.AddModalite(CModalite(1, CString(), CString(std::u16string(c.nCaption, u'x').c_str())));
        pQuestionnaire->AddQuestion(big);
        std::filesystem::remove(m_dir.Utf8("Survey.qex"));
        {
            // The inner block ends the archive and the file before the load opens the same path.
            CFile file(m_strQex, CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&file, CArchive::store);
            pQuestionnaire->Serialize(ar, CString());
            file.Close();
        }
        auto pState = AddLoadableSurvey();
        {
            // The survey file reader asserts that a questionnaire file is read for the full buffer.
            CScopedAssertCount asserts;
            // Asks for the light buffer alone. It is taken straight from the file, without filling
            // the full one.
            ASSERT_TRUE(pState->LoadData(false, false, nullptr));
        }
        EXPECT_FALSE(pState->GetFullData().HasData()) << "the light buffer is the file as it is";
        EXPECT_EQ(c.nReported, Logged(u"Qex format for Survey Survey 12 is bigger then 1 MB (")) << c.nCaption;
        EraseSurveys();
    }
}

// The configuration database's copy of the questionnaire file, as a stand-in keeps it.
class CStoredCopies : public ISurveyTaskStore {
public:
    bool GetTaskFile(LONG, CMemFile& file) override
    {
        // Answering false without a copy is what makes the load turn to the questionnaire file.
        if (m_arrCopy.empty()) return false;
        file.SetData(m_arrCopy);
        return true;
    }
    bool SaveTaskFile(LONG, CMemFile& file) override
    {
        // Counts the saves, so that a test can tell a copy taken from the file from one that was
        // already there.
        ++m_nSaves;
        // Takes just the file's length from its data, since a memory file's buffer can be larger
        // than what was written to it.
        m_arrCopy.assign(file.GetData().begin(), file.GetData().begin() + static_cast<std::ptrdiff_t>(file.GetLength()));
        return true;
    }
    bool SaveSurveyQuota(LONG, const CQuota&) override { return false; }
    bool GetSurveyQuotaCategoryMapping(LONG, int, std::map<CContactCategory, std::vector<int>>&) override { return true; }

    std::vector<BYTE> m_arrCopy;
    int m_nSaves = 0;
};

TEST_P(SurveyLoadTest, TheDatabaseCopyOfTheQuestionnaireIsUsedAndAFileReadIsCopiedThere)
{
    CStoredCopies store;
    // The state code keeps a pointer to this local store, which is why null is installed again at
    // the end of the test.
    surveystate::InstallTaskStore(&store);
    WriteQex();
    auto pState = AddLoadableSurvey();
    ASSERT_TRUE(pState->LoadData(true, false, nullptr));
    // Reading the file stored one copy, of the same size as the file.
    EXPECT_EQ(1, store.m_nSaves);
    EXPECT_EQ(std::filesystem::file_size(m_dir.Utf8("Survey.qex")), store.m_arrCopy.size());

    // With a copy in the database the file is not read: the light buffer, too, is built from the parsed copy.
    std::filesystem::remove(m_dir.Utf8("Survey.qex"));
    // With both buffers emptied, and the file removed above, the stored copy is the only source
    // left.
    pState->GetFullData().Clear();
    pState->GetLightData().Clear();
    ASSERT_TRUE(pState->LoadData(false, false, nullptr));
    // Although the light buffer was asked for, the full one is filled too. Loading the light one
    // from a file leaves the full one empty.
    EXPECT_TRUE(pState->GetFullData().HasData());
    EXPECT_TRUE(pState->GetLightData().HasData());
    EXPECT_EQ(1, store.m_nSaves) << "a copy from the database is not stored again";
    // A damaged copy is refused even for the light buffer.
    store.m_arrCopy.resize(store.m_arrCopy.size() / 2);
    // Half an image cannot be parsed. Forcing is needed for the copy to be looked at, as the
    // buffers are still filled from the load before.
    EXPECT_FALSE(pState->LoadData(false, true, nullptr));
    surveystate::InstallTaskStore(nullptr);
}

// The survey-file helper as a stand-in: what it was asked, and its answer.
CString g_strHelperCall;
// Fails in each call with the same text, and notes its arguments in a global, since a plain
// function pointer carries no state of its own.
bool VerifyingHelper(const CString& strAction, LONG nSurveyId, const CString& strPath, CString& strResult)
{
    g_strHelperCall.Format(u"%s %ld %s", strAction, nSurveyId, strPath);
    strResult = u"Error 4";
    return false;
}

TEST_P(SurveyLoadTest, SurveyFileVerificationIsOnlyTriedWhenAskedFor)
{
    WriteQex();
    CreateInterviewTable(kSingleTable);
    // The helper is shared by all surveys. The one found here is put back at the end.
    const CSurveyTaskBase::PFN_QES_HELPER pfnInstalled = CSurveyTaskBase::GetQesHelper();
    struct SCase {
        bool bVerify;
        CSurveyTaskBase::PFN_QES_HELPER pfnHelper;
        const char16_t* pszLogged;  // null: nothing tried
    } const cases[] = {
        {false, &VerifyingHelper, nullptr},
        {true, nullptr, u"Survey.qes: The survey file helper process is not available"},
        {true, &VerifyingHelper, u"Survey.qes: Error 4"},
    };
    for (const SCase& c : cases) {
        // Setting 415 decides whether verification is tried at all. With it off, an installed
        // helper is not called.
        CSettings::SetBool(415, c.bVerify);
        CSurveyTaskBase::SetQesHelper(c.pfnHelper);
        // Emptied in each round, so a call noted earlier cannot pass for one of this round.
        g_strHelperCall.Empty();
        const size_t nBefore = Logged(u"Error while verifying qes file for survey Survey 12 (ID 12) on ");
        auto pState = AddLoadableSurvey();
        ASSERT_TRUE(pState->Load(false, true));
        EXPECT_TRUE(pState->IsLoaded()) << "a failed verification does not fail the load";
        // A missing helper is logged as a failed verification as well, with its own text in place
        // of the helper's answer.
        if (c.pszLogged) EXPECT_EQ(1u, Logged(c.pszLogged));
        else EXPECT_EQ(nBefore, Logged(u"Error while verifying qes file for survey Survey 12 (ID 12) on "));
        // The helper is given the questionnaire's path with the extension qes, for example "verify
        // 12 " followed by the folder and Survey.qes.
        if (c.pfnHelper && c.bVerify) EXPECT_EQ(CString(u"verify 12 ") + m_dir.Path("Survey.qes"), g_strHelperCall);
        else EXPECT_TRUE(g_strHelperCall.IsEmpty());
        pState->DeleteAllDBData();
        EraseSurveys();
    }
    CSettings::SetBool(415, false);
    CSurveyTaskBase::SetQesHelper(pfnInstalled);
}

// The interview files left in the working folder, stored at a load when setting 411 is on.
class WorkingFolderInterviewsTest : public SurveyLoadTest {
protected:
    void SetUp() override
    {
        SurveyLoadTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        WriteQex();
        m_pState = AddLoadableSurvey();
        // The interviews are written and read with their answers, so the tables must be made from
        // the same questionnaire that the records use.
        CreateSurveyTables(*m_pState, *m_pQuestionnaire);
        // Turned on last, when the file, the survey and its tables are ready. The base TearDown
        // turns it off.
        CSettings::SetBool(411, true);
    }
    void TearDown() override
    {
        // Lets go of the state before the base class removes the survey it belongs to.
        m_pState.reset();
        SurveyLoadTest::TearDown();
    }
    // A completed interview of the questionnaire with its number answer, ended at the time.
    CDodeveSaisie Record(const CGuid& guid, const COleDateTime& odtEnd, double dNumber)
    {
        // The record is given a bare pointer to the questionnaire, so it may not outlive the
        // fixture's m_pQuestionnaire.
        CDodeveSaisie record(m_pQuestionnaire.get());
        record.Creer(7, 3, false);
        record.SetGUID(guid);
        // The start is ten minutes before the end. The end time is what the tests vary.
        record.SetStartTime(odtEnd - COleDateTimeSpan(0, 0, 10, 0), 0);
        record.SetEndTime(odtEnd, 0);
        record.SetCompleted(true);
        EXPECT_EQ(nullptr, record.StockerValeur(2, dNumber));
        return record;
    }
    void WriteFile(CDodeveSaisie& record, const std::string& strName) { ASSERT_TRUE(record.SaveToFile(m_dir.Path(strName))); }
    // A file that has been dealt with is moved to this subfolder, so Stored means moved, even
    // where the interview itself was not taken over.
    bool Stored(const std::string& strName) { return std::filesystem::exists(m_dir.Utf8("QEL-Interviews/" + strName)); }
    bool Left(const std::string& strName) { return std::filesystem::exists(m_dir.Utf8(strName)); }
    double StoredNumber(LONG nInterviewId)
    {
        CDodeveSaisie record(m_pQuestionnaire.get());
        EXPECT_TRUE(m_pState->GetDBDataReader()->ReadInterview(record, nInterviewId, false));
        // The value is already in the record, so the reader can be released before it is looked
        // up. The next request opens it again.
        m_pState->GetDBDataReader()->Release();
        const int nSlot = record.FindReponse(2, {});
        // A negative slot means that the question has no answer, which is told apart from a stored
        // number by NO_NUMERIC_RESPONSE.
        return nSlot < 0 ? NO_NUMERIC_RESPONSE : record.GetNumericResponse(nSlot);
    }

    std::unique_ptr<CQuestionnaire> m_pQuestionnaire = sample::Make();
    std::shared_ptr<CSurveyTaskState> m_pState;
};

TEST_P(WorkingFolderInterviewsTest, FilesAreStoredUnlessOlderThanTheStoredInterviewAndMovedOnce)
{
    const CGuid guidKept = CGuid::Create(), guidReplaced = CGuid::Create(), guidNew = CGuid::Create();
    const COleDateTime odtStored(2026, 3, 29, 1, 30, 0);
    // Writes two interviews with the answer 1: guidKept becomes interview 1 and guidReplaced
    // interview 2, the ids by which they are read back below.
    for (const CGuid& guid : {guidKept, guidReplaced}) {
        CDodeveSaisie record = Record(guid, odtStored, 1);
        LONG nId = -1;
        ASSERT_TRUE(m_pState->GetDBDataWriter()->WriteInterview(*m_pQuestionnaire, record, nId, 0, 3, true));
        m_pState->GetDBDataWriter()->Release();
    }
    // One second older than the stored interview is enough to be turned down, so interview 1 keeps
    // its answer 1 and not 2.
    CDodeveSaisie older = Record(guidKept, odtStored - COleDateTimeSpan(0, 0, 0, 1), 2);
    WriteFile(older, "Intvw1.dat");
    // An equal end time does not count as older: the file wins, and the answer of interview 2
    // changes from 1 to 3.
    CDodeveSaisie same = Record(guidReplaced, odtStored, 3);
    WriteFile(same, "Intvw2.dat");
    // Its GUID is not stored yet, so the file becomes a new interview, number 3.
    CDodeveSaisie fresh = Record(guidNew, odtStored, 4);
    WriteFile(fresh, "Intvw3.dat");
    WriteBytes("Intvw4.dat", "no record");
    WriteBytes("Other.dat", "not an interview file");

    ASSERT_TRUE(m_pState->Load(false, true));
    // Moved although it was not stored, so that the next load does not consider it again.
    EXPECT_TRUE(Stored("Intvw1.dat") && !Left("Intvw1.dat"));
    EXPECT_TRUE(Stored("Intvw2.dat") && !Left("Intvw2.dat"));
    EXPECT_TRUE(Stored("Intvw3.dat") && !Left("Intvw3.dat"));
    // A file that cannot be read stays in place, where someone can still examine it.
    EXPECT_TRUE(Left("Intvw4.dat") && !Stored("Intvw4.dat"));
    EXPECT_TRUE(Left("Other.dat"));
    EXPECT_EQ(1u, Logged(u"Interview 'Intvw1.dat' from working directory is not stored in survey Survey 12 (ID 12) because it's older than the existing interview with ID 1"));
    EXPECT_EQ(1u, Logged(u"Interview 'Intvw2.dat' successfully saved from working directory to survey Survey 12 (ID 12)"));
    EXPECT_EQ(1u, Logged(u"Interview 'Intvw3.dat' successfully saved"));
    EXPECT_EQ(1u, Logged(u"Failed to read interview 'Intvw4.dat' from working directory for survey Survey 12 (ID 12) - Error message: "));
    EXPECT_EQ(1.0, StoredNumber(1));
    EXPECT_EQ(3.0, StoredNumber(2));
    EXPECT_EQ(4.0, StoredNumber(3));
    // Three completed interviews were read after the files were stored.
    EXPECT_EQ(3, m_pState->GetInterviewsCompletedCount());

    // A file of a name already moved stays where it is: the moved one is never replaced.
    ASSERT_TRUE(m_pState->Unload(false, false, true, false, false));
    // A GUID of its own makes this another interview. Just the file name is the same as that of
    // one moved before.
    CDodeveSaisie again = Record(CGuid::Create(), odtStored, 5);
    WriteFile(again, "Intvw3.dat");
    ASSERT_TRUE(m_pState->Load(false, true));
    EXPECT_TRUE(Left("Intvw3.dat"));
    EXPECT_EQ(1u, Logged(u"when moving Intvw3.dat to QEL-Interviews - file could be processed multiple times!"));
}

TEST_P(WorkingFolderInterviewsTest, AFolderThatCannotBeMadeStopsTheStoring)
{
    CDodeveSaisie record = Record(CGuid::Create(), COleDateTime(2026, 1, 2, 3, 4, 5), 1);
    WriteFile(record, "Intvw1.dat");
    // A plain file with the folder's name keeps the folder from being created.
    WriteBytes("QEL-Interviews", "a file where the folder belongs");
    // The load itself succeeds: storing the files is an extra step whose failure is only logged.
    ASSERT_TRUE(m_pState->Load(false, true));
    EXPECT_TRUE(Left("Intvw1.dat"));
    EXPECT_EQ(1u, Logged(u"when creating QEL-Interviews directory for survey Survey 12 (ID 12) - storing dat-files in survey aborted"));
    // Nothing was stored before the step was given up, because a stored file that could not be
    // moved would be taken again at the next load.
    EXPECT_EQ(0, m_pState->GetInterviewsCompletedCount());
}

}  // namespace

QEL_INSTANTIATE_BACKENDS(SurveyLoadTest);
// The derived fixture is a test suite of its own and needs its own instantiation. The one for
// SurveyLoadTest does not cover it.
QEL_INSTANTIATE_BACKENDS(WorkingFolderInterviewsTest);

}  // namespace surveyloadtest
