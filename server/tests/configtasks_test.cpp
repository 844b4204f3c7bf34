// Tasks of the three kinds, their stored files, the skill minimums and web-connection states of surveys,
// and survey quotas with their category mappings and running counts in the configuration database, on
// both backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/core/masterkey.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/memfile.h"
#include "platform/timeutil.h"
#include "server/configdb/configdbtarget.h"
#include "server/surveys/surveytaskstate.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"
#include "testsupport/tempdir.h"
#include "tevcmn/quota.h"
#include "tevcmn/zip.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace configtaskstest {

namespace {

using servertest::Num;

// Sends tasks, their files, skill minimums, web-connection states and survey quotas through the
// configuration database and checks both the objects that come back and the rows behind them. The
// helpers here build the parts of a quota tree. A task usually goes through SaveTask, which gives
// it its Id, then GetTaskList, which fills one static registry per kind, and is then looked up
// with GetObject. Quotas, skill minimums and files also have calls of their own that work on a
// survey's Id. The tests change process-wide state such as default objects, the state factory, the
// master key and the time-out source, and the fixture puts it back.
CContactCategory Category(std::vector<BYTE> arrBytes)
{
    CContactCategory category;
    category.SetBytes(arrBytes.data(), arrBytes.size());
    return category;
}

std::shared_ptr<CQuotaAllocation> Allocation(LONG nMinimum, float fMaximum, LONG nCompleted)
{
    auto p = std::make_shared<CQuotaAllocation>();
    p->SetMinimumTargetCount(nMinimum);
    p->SetMaximumTargetPercentage(fMaximum);
    p->SetCompletedCount(nCompleted);
    // One more than the completed count, so Allocation(5, 12.25f, 3) stores 3 and 4 and a mix-up
    // of the two columns shows.
    p->SetIncompletedCount(nCompleted + 1);
    return p;
}

std::unique_ptr<CQuotaQuestion> Question(LONG nCode, LONG nType = 1)
{
    auto p = std::make_unique<CQuotaQuestion>();
    p->SetCodeQuestion(nCode);
    p->SetQuestionType(nType);
    // Code 11 gives the shortcut "Q11", so each question has a text of its own to compare.
    p->SetQuestionShortcut(CString(u"Q") + Num(nCode));
    return p;
}

std::unique_ptr<CQuotaResponse> Response(LONG nCode)
{
    auto p = std::make_unique<CQuotaResponse>();
    p->SetCodeResponse(nCode);
    return p;
}

// What the tables hold of a tree, built depth-first as the tables give it back: a closed question with a
// plain response that carries a nested question and a group of two, a numeric question, allocations of
// both modes, percentages, texts and the seven stored counts, and the options.
CQuota SampleQuota()
{
    CQuota quota;
    quota.SetTreeRevisionNumber(7);
    quota.SetIncludeRunning(true);
    quota.SetSingleTarget(true);
    quota.SetShowQuotaInTevraClient(true);
    quota.SetSaveRunningCounts(false);
    quota.SetInterviewQuotaType(3);
    quota.SetDefaultAllowOverQuota(1);
    quota.SetMinimumTarget(100);
    // The fractions in this tree end in .5 or .25, which have an exact binary form, so storing
    // them as float or double does not round them.
    quota.SetMaximumTargetPercentage(120.5f);
    quota.SetAvailableCount(4);
    // Allocations are kept per agent. The two on the root and the one on the first response below
    // make the three allocation rows that the storage test counts.
    quota.SetAllocationForFexaAgent(12, Allocation(5, 12.25f, 3));
    quota.SetAllocationForWebAgent(3, Allocation(2, 50.5f, 1));

    // Parent 0 is the root. The number returned here is what the following calls pass to hang a
    // response under this question.
    const int nGender = quota.AddQuestion(0, Question(11));
    auto pMale = Response(1);
    pMale->SetResponseShortCaption(CString(u"male \u00e9 'x'"));
    pMale->SetMinimumTargetPercentage(40.5f);
    pMale->SetMaximumTargetCount(60);
    pMale->SetPriority(-2);
    pMale->SetAllowOverQuota(2);
    pMale->SetCompletedCount(17);
    pMale->SetAvailableForWebCount(6);
    pMale->SetAllocationForFexaAgent(5, Allocation(1, 2.5f, 0));
    // The tree takes over the response, so the setters on pMale have to run before this call.
    // Afterwards it is reached through the returned number.
    const int nMale = quota.AddResponse(nGender, std::move(pMale), false);
    auto pNested = Question(13);
    pNested->SetQuestionImport(CString(u"[Region] = 1"));
    pNested->SetQuestionImportType(-5);
    pNested->SetQuestionClosedImportType(9);
    const int nRegion = quota.AddQuestion(nMale, std::move(pNested));
    quota.AddResponse(nRegion, Response(4), false);
    auto pGroup = std::make_unique<CQuotaResponseGroup>();
    pGroup->SetName(CString(u"others"));
    // A group's row holds its name, which reads back as its caption too.
    pGroup->SetResponseShortCaption(CString(u"others"));
    const int nGroup = quota.AddResponse(nGender, std::move(pGroup), false);
    // The parent here is the group, not the question, so responses 2 and 3 sit one level below
    // response 1.
    quota.AddResponse(nGroup, Response(2), false);
    quota.AddResponse(nGroup, Response(3), false);

    // The second question under the root, so it has index 1 there; the storage test relies on that
    // order.
    const int nAge = quota.AddQuestion(0, Question(12, QUOTA_QUESTION_TYPE_NUMERIC));
    auto pRange = std::make_unique<CQuotaResponseNumeric>();
    pRange->SetCodeResponse(1);
    pRange->SetRangeMin(18.5);
    pRange->SetRangeMax(64.25);
    pRange->SetMinimumTargetEmpty();
    quota.AddResponse(nAge, std::move(pRange), false);
    return quota;
}

class ConfigTasksTest : public CConfigTablesTest {
protected:
    void TearDown() override
    {
        // The base class does not erase these two registries by name nor reset their default
        // objects, which every GetTaskList call in these tests may fill.
        CVBScriptTask::EraseAll(true);
        CVxScriptTask::EraseAll(true);
        CSurveyTask::SetDefaultObject(nullptr);
        // One test installs a factory for survey states. Left in place, it would shape the surveys
        // that later tests create.
        CSurveyTask::SetStateFactory(nullptr);
        SetMasterEncryptionKey(CString());
        CVBScriptTask::SetDefaultObject(nullptr);
        CVxScriptTask::SetDefaultObject(nullptr);
        // The batch test installs a lambda that holds a local vector by reference, so it has to be
        // gone before a later test opens a connection and asks for the time-out.
        SetConfigDbQueryTimeoutSource({});
        CConfigTablesTest::TearDown();
    }
    // The condition is optional: Count(u"Surveys") counts the whole table, Count(u"Surveys",
    // u"[Deleted]=1") adds " WHERE [Deleted]=1". The text goes into the statement as it is, and
    // Int translates the bracketed names for the backend.
    int64_t Count(const CString& strTable, const CString& strWhere = CString())
    {
        return Int(CString(u"SELECT COUNT(*) FROM [") + strTable + u"]" + (strWhere.IsEmpty() ? CString() : u" WHERE " + strWhere));
    }
    // The survey exists in memory only and gets its Id from the first SaveTask.
    std::shared_ptr<CSurveyTask> NewSurvey(const char16_t* pszName)
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetName(CString(pszName));
        return pSurvey;
    }

    // The test framework builds a new fixture object for each test, so the directory is not shared
    // between tests.
    CTempDir m_dir;
};

TEST_P(ConfigTasksTest, AnEmptyTableGetsTheThreeDefaultTasks)
{
    ASSERT_TRUE(m_pDb->GetTaskList());
    EXPECT_EQ(Int(CString(u"SELECT [SurveyType] FROM [Surveys] WHERE [SurveyID]=0")), 0);
    EXPECT_EQ(Int(CString(u"SELECT [SurveyType] FROM [Surveys] WHERE [SurveyID]=-1")), 1);
    EXPECT_EQ(Int(CString(u"SELECT [SurveyType] FROM [Surveys] WHERE [SurveyID]=-2")), 2);
    // The default rows are marked deleted. That keeps them out of the registries, hence the count
    // of 0 below, while they can still be reached as default objects.
    EXPECT_EQ(Count(u"Surveys", u"[Deleted]=1"), 3);
    EXPECT_EQ(CSurveyTask::GetCount() + CVBScriptTask::GetCount() + CVxScriptTask::GetCount(), 0);
    ASSERT_NE(CSurveyTask::GetDefaultObject(), nullptr);
    ASSERT_NE(CVBScriptTask::GetDefaultObject(), nullptr);
    ASSERT_NE(CVxScriptTask::GetDefaultObject(), nullptr);
    EXPECT_EQ(CVxScriptTask::GetDefaultObject()->GetId(), -2);
    // The default survey's sixteen extended properties are written with their defaults.
    EXPECT_EQ(Count(u"SurveysExtendedProperties", u"[SurveyID]=0"), 16);
    // The second load reads the rows and makes none.
    ASSERT_TRUE(m_pDb->GetTaskList());
    EXPECT_EQ(Count(u"Surveys"), 3);
}

TEST_P(ConfigTasksTest, TasksOfEveryKindRoundTripWithCallResultsAndExtendedProperties)
{
    // Creates the three default rows first, so that the tasks below are added to a table that has
    // already been set up.
    ASSERT_TRUE(m_pDb->GetTaskList());
    auto pSurvey = NewSurvey(u"Panel 'A'");
    pSurvey->SetDescription(CString(u"monthly"));
    pSurvey->SetQuotaMinimumTargetCount(200);
    pSurvey->SetQuotaMaximumTargetCount(250);
    pSurvey->SetKeepIncompletes(true);
    pSurvey->SetQuestionEmail(CString(u"EMAIL"));
    // The bytes 0 and 255 show that the key is stored as binary: a text value could end at the
    // zero or change the 255.
    pSurvey->SetEncryptionKeyData(CSurveyTask::KEY_DATA, {1, 2, 0, 255});
    pSurvey->GetExtendedProperties().SetText(6, CString(u"7,8"));
    // A minus sign in front of a list number turns its flag off: "12;-7" reads back below as list
    // 12 with true and list 7 with false.
    pSurvey->SetListOrderText(CString(u"12;-7"));
    auto pResults = std::make_shared<CCallResultSettings>();
    CCallResultSettings::ResultArray arrResults;
    arrResults.Add(CCallResultSettings::Result(2, 1, CString(u"don't"), false, true));
    arrResults.Add(CCallResultSettings::Result(1, 0, CString(u"reached"), true, false));
    pResults->SetResults(arrResults);
    pSurvey->SetCallResultSettings(pResults);
    // Starting from a copy keeps the survey's other dialling values; a new object would put
    // defaults in their place.
    auto pDialing = std::make_shared<CDiallingProperties>(*pSurvey->GetDiallingProperties());
    pDialing->SetDialingMethod(DIALING_MANUAL);
    pDialing->SetNuisanceMessage(CString(u"sorry"));
    pSurvey->SetDiallingProperties(pDialing);
    auto pAppointments = std::make_shared<CAppointmentSettings>();
    // One hour and thirty minutes; the column holds whole minutes, so 90 is expected both in the
    // row and after the load.
    pAppointments->SetReleaseTime(COleDateTimeSpan(0, 1, 30, 0));
    pAppointments->SetIgnoreQuotaImportanceMin(3);
    pSurvey->SetAppointmentSettings(pAppointments);
    auto pOptions = std::make_shared<CCallbackOptions>();
    pOptions->SetAttempts(3, 9);
    pOptions->SetCallbackScript(CString(u"script"));
    pOptions->SetForceUnusedContacts(true);
    pSurvey->SetCallbackOptions(pOptions);
    ASSERT_TRUE(m_pDb->SaveTask(*pSurvey));
    const LONG nSurveyId = pSurvey->GetId();
    ASSERT_GT(nSurveyId, 0);
    // Only property 6 was set, yet all sixteen rows are written.
    EXPECT_EQ(Count(u"SurveysExtendedProperties", u"[SurveyID]=" + Num(nSurveyId)), 16);
    EXPECT_EQ(Text(u"SELECT [Description] FROM [SurveysCallResults] WHERE [Result]=2 AND [SurveyId]=" + Num(nSurveyId)),
              CString(u"don't"));
    EXPECT_EQ(Int(u"SELECT [AppointmentReleaseTime] FROM [Surveys] WHERE [SurveyID]=" + Num(nSurveyId)), 90);
    // This column stays 0 although the dialling method was set to manual above; the two are
    // separate settings.
    EXPECT_EQ(Int(u"SELECT [IsManualSelection] FROM [Surveys] WHERE [SurveyID]=" + Num(nSurveyId)), 0);

    // A new script task stores its file from its path: a VBScript as UTF-16 lines, a VxScript unchanged.
    const CString strScript = m_dir.Path("hello.vbs");
    {
        // Binary mode keeps the content at exactly three bytes, since text mode on Windows would
        // turn the line feed into two characters.
        std::ofstream out(m_dir.Utf8("hello.vbs"), std::ios::binary);
        out << "a\nb";
    }
    CVBScriptTask vb;
    vb.SetName(CString(u"Script"));
    vb.SetPath(strScript);
    vb.SetParameters(CString(u"p1;p2"));
    vb.SetApplicationId(17);
    ASSERT_TRUE(m_pDb->SaveTask(vb));
    CVxScriptTask vx;
    vx.SetName(CString(u"Vx"));
    // The same path as for the VBScript, so the difference between the two stored files comes from
    // the kind of task alone.
    vx.SetPath(strScript);
    vx.SetDatabaseConnectionConfigurationId(11);
    ASSERT_TRUE(m_pDb->SaveTask(vx));
    CMemFile vbFile;
    ASSERT_TRUE(m_pDb->GetTaskFile(vb.GetId(), vbFile));
    // The three source bytes become six UTF-16 units, 12 bytes, with no byte order mark. The last
    // line gets a line end too, although the source has none.
    const std::u16string strUtf16 = u"a\r\nb\r\n";
    EXPECT_EQ(vbFile.GetData(), std::vector<BYTE>(reinterpret_cast<const BYTE*>(strUtf16.data()),
                                                  reinterpret_cast<const BYTE*>(strUtf16.data() + strUtf16.size())));
    CMemFile vxFile;
    ASSERT_TRUE(m_pDb->GetTaskFile(vx.GetId(), vxFile));
    EXPECT_EQ(vxFile.GetData(), (std::vector<BYTE>{'a', '\n', 'b'}));

    ASSERT_TRUE(m_pDb->GetTaskList());
    // One task of each kind; the default tasks are not counted.
    EXPECT_EQ(CSurveyTask::GetCount() + CVBScriptTask::GetCount() + CVxScriptTask::GetCount(), 3);
    auto pLoaded = CSurveyTask::GetObject(nSurveyId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetName(), CString(u"Panel 'A'"));
    EXPECT_EQ(pLoaded->GetQuotaMaximumTargetCount(), 250);
    EXPECT_TRUE(pLoaded->IsKeepIncompletes());
    EXPECT_EQ(pLoaded->GetQuestionEmail(), CString(u"EMAIL"));
    EXPECT_EQ(pLoaded->GetEncryptionKeyData(CSurveyTask::KEY_DATA), (std::vector<BYTE>{1, 2, 0, 255}));
    EXPECT_EQ(pLoaded->GetExtendedProperties().GetText(6), CString(u"7,8"));
    // Property 15 was not set by this test, so its default text comes back.
    EXPECT_EQ(pLoaded->GetExtendedProperties().GetText(15), CString(u"20,50,100"));
    EXPECT_TRUE(pLoaded->GetCallResultSettings()->IsEqual(*pResults));
    EXPECT_EQ(pLoaded->GetDiallingProperties()->GetNuisanceMessage(), CString(u"sorry"));
    EXPECT_EQ(pLoaded->GetAppointmentSettings()->GetIgnoreQuotaImportanceMin(), 3);
    EXPECT_EQ(CAppointmentSettings::WholeMinutes(pLoaded->GetAppointmentSettings()->GetReleaseTime()), 90);
    EXPECT_TRUE(pLoaded->GetCallbackOptions()->IsEqual(*pOptions));
    ASSERT_NE(pLoaded->GetConfiguredLists(), nullptr);
    EXPECT_EQ(*pLoaded->GetConfiguredLists(), (CActiveLists{{12, true}, {7, false}}));
    // A survey without quota rows gets an empty quota.
    ASSERT_NE(pLoaded->GetQuota(), nullptr);
    EXPECT_EQ(pLoaded->GetQuota()->GetQuestionCount(), 0);

    auto pVB = CVBScriptTask::GetObject(vb.GetId());
    ASSERT_NE(pVB, nullptr);
    EXPECT_EQ(pVB->GetParameters(), CString(u"p1;p2"));
    EXPECT_EQ(pVB->GetApplicationId(), 17);
    // The parameters are the loaded task's fields.
    EXPECT_TRUE(pVB->HasFields());
    // "p1;p2" is split at the semicolon. Fields are counted from 0, so field 1 is "p2".
    ASSERT_EQ(pVB->GetFieldCount(), 2);
    EXPECT_EQ(pVB->GetField(1).m_strName, CString(u"p2"));
    auto pVx = CVxScriptTask::GetObject(vx.GetId());
    ASSERT_NE(pVx, nullptr);
    EXPECT_EQ(pVx->GetDatabaseConnectionConfigurationId(), 11);

    // One task read afresh, of its own kind; an Id without a row leaves the pointer as it was.
    std::shared_ptr<CTask> pTask;
    CString strError;
    ASSERT_TRUE(m_pDb->GetTask(vx.GetId(), pTask, &strError));
    ASSERT_NE(pTask, nullptr);
    EXPECT_TRUE(pTask->IsVxScriptTask());
    std::shared_ptr<CTask> pNone;
    // A missing row is not an error: the call returns true, so a caller has to test the pointer as
    // well as the result.
    ASSERT_TRUE(m_pDb->GetTask(999, pNone, &strError));
    EXPECT_EQ(pNone, nullptr);

    // A task whose call results cannot be read: reported under the read's name and again under GetTask's.
    Exec(CString(u"DROP TABLE [SurveysCallResults]"));
    // Drops earlier entries so that the count of errors below belongs to this one call.
    m_log.Clear();
    std::shared_ptr<CTask> pBroken;
    EXPECT_FALSE(m_pDb->GetTask(nSurveyId, pBroken, &strError));
    EXPECT_EQ(pBroken, nullptr);
    // Find gives the position of the match, so 0 means that the text begins with it, and the value
    // above 0 below means that it follows later.
    EXPECT_EQ(strError.Find(u"Database error '"), 0) << strError.ToUtf8();
    EXPECT_GT(strError.Find(u"' in CQelDbODBC::GetTask"), 0) << strError.ToUtf8();
    // The log has a single entry, which names the inner read, while the message handed to the
    // caller names GetTask.
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_GT(m_log.Errors()[0].Find(u"in CQelDbODBC::GetTaskCallResults"), 0);
    // Creates the dropped table again; the save and the count below need it.
    ASSERT_TRUE(CConfigDbCreateAndCheck(*m_pDb).Run());

    // A description of a result rewrites the list; the emptied list leaves no rows.
    CSurveyTask edited(*pLoaded);
    // An empty settings object replaces the two results loaded earlier, and the save has to remove
    // their rows.
    edited.SetCallResultSettings(std::make_shared<CCallResultSettings>());
    ASSERT_TRUE(m_pDb->SaveTask(edited));
    EXPECT_EQ(Count(u"SurveysCallResults", u"[SurveyId]=" + Num(nSurveyId)), 0);
    EXPECT_EQ(Count(u"SurveysExtendedProperties", u"[SurveyID]=" + Num(nSurveyId)), 16);
}

TEST_P(ConfigTasksTest, NullColumnsAndLegacyFormsLoadAsTheirDefaults)
{
    ASSERT_TRUE(m_pDb->GetTaskList());
    auto pSurvey = NewSurvey(u"Old");
    pSurvey->SetQuotaMinimumTargetCount(40);
    ASSERT_TRUE(m_pDb->SaveTask(*pSurvey));
    // Kept for reuse: it limits the update to this survey and leaves the default rows alone.
    const CString strWhere = u" WHERE [SurveyID]=" + Num(pSurvey->GetId());
    // Each odd value has its own result below. The missing maximum falls back to the minimum of
    // 40, the level 1.5 is brought down to 1.0, the release time -3 gives a span that is not
    // valid, and the missing connection Id becomes 3. The four numbers in the skill text give one
    // entry with two skills.
    Exec(u"UPDATE [Surveys] SET [SurveyMaximumSampleSize]=NULL, [ForceUnusedContactsLevel]=1.5, "
         u"[AppointmentReleaseTime]=-3, [DatabaseConnectionConfigurationID]=NULL, [InterviewStorage]=1, "
         u"[Skills]='12;3;7;9'" + strWhere);
    // Adds a row on top of the sixteen that the save wrote; the load still has to succeed with it.
    Exec(u"INSERT INTO [SurveysExtendedProperties] ([SurveyID],[ValueID],[Value]) VALUES (" + Num(pSurvey->GetId()) +
         u",17,'x')");
    ASSERT_TRUE(m_pDb->GetTaskList());
    auto pLoaded = CSurveyTask::GetObject(pSurvey->GetId());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetQuotaMaximumTargetCount(), 40);
    EXPECT_EQ(pLoaded->GetCallbackOptions()->GetForceUnusedContactsLevel(), 1.0);
    EXPECT_NE(pLoaded->GetAppointmentSettings()->GetReleaseTime().GetStatus(), COleDateTimeSpan::valid);
    EXPECT_EQ(pLoaded->GetDatabaseConnectionConfigurationId(), 3);
    // The legacy skill text, read while the survey has no skill-minimum rows, gives minimum 1 each.
    ASSERT_EQ(pLoaded->GetSkillMinimums().size(), 1u);
    EXPECT_EQ(pLoaded->GetSkillMinimums()[0].GetSkillMinimums().size(), 2u);
    // Its next save gives them rows of their own, and the map keys become the rows' Ids.
    CSurveyTask edited(*pLoaded);
    ASSERT_TRUE(m_pDb->SaveTask(edited));
    EXPECT_EQ(Count(u"SurveysSkillsMinimum", u"[SurveyId]=" + Num(pSurvey->GetId())), 2);
    // Walks the edited object, not a reloaded one, because the save itself puts the new row Ids
    // into its map. Each key must lead to a row holding the minimum 1.
    for (const auto& [nKey, minimum] : edited.GetSkillMinimums()[0].GetSkillMinimums()) {
        EXPECT_GT(nKey, 0);
        EXPECT_EQ(Int(u"SELECT [SkillMinimum] FROM [SurveysSkillsMinimum] WHERE [SkillMinimumId]=" + Num(nKey)), 1);
        EXPECT_EQ(minimum.m_nMinimumValue, 1);
    }
}

TEST_P(ConfigTasksTest, SkillMinimumsGroupByAnswerAndDropRowsNoLongerThere)
{
    auto pSurvey = NewSurvey(u"Skills");
    // The survey needs its Id before the skill rows can be written, since they refer to it.
    ASSERT_TRUE(m_pDb->SaveTask(*pSurvey));
    CSurveySkillMinimumArray arr;
    // The bar separates two answers: the one for response 1 carries two minimums, separated by a
    // semicolon, and the one for response 2 carries one.
    SkillMinimumsFromText(arr, CString(u"5;1;-1:3:2;-2:4:6|5;2;-3:3:1"));
    pSurvey->SetSkillMinimums(arr);
    m_pDb->SetSurveySkillsMinimum(*pSurvey);
    // Reads the rows back into the same survey object, so the checks below see what the tables
    // hold.
    ASSERT_TRUE(m_pDb->GetSurveySkillsMinimum(*pSurvey));
    ASSERT_EQ(pSurvey->GetSkillMinimums().size(), 2u);
    EXPECT_EQ(pSurvey->GetSkillMinimums()[0].GetSkillMinimums().size(), 2u);
    EXPECT_EQ(pSurvey->GetSkillMinimums()[1].GetCodeResponse(), 2);
    // An emptied list deletes every row of the survey.
    pSurvey->SetSkillMinimums({});
    m_pDb->SetSurveySkillsMinimum(*pSurvey);
    // False here means that no rows were found for the survey.
    EXPECT_FALSE(m_pDb->GetSurveySkillsMinimum(*pSurvey));
    EXPECT_EQ(Count(u"SurveysSkillsMinimum"), 0);
}

TEST_P(ConfigTasksTest, WebConnectionStatusIsWrittenAndAnEmptyNameDeletesIt)
{
    ASSERT_TRUE(m_pDb->UpdateSurveyWebConnectionStatus(4, 9, CString(u"panel-a"), true));
    // The same connection Id again, so the existing row is changed: the name becomes "panel-b" and
    // the online flag goes to 0.
    ASSERT_TRUE(m_pDb->UpdateSurveyWebConnectionStatus(4, 9, CString(u"panel-b"), false));
    EXPECT_EQ(Text(u"SELECT [ExternalName] FROM [SurveysWebConnections] WHERE [WebConnectionID]=4"), CString(u"panel-b"));
    EXPECT_EQ(Int(u"SELECT [IsOnline] FROM [SurveysWebConnections] WHERE [WebConnectionID]=4"), 0);
    ASSERT_TRUE(m_pDb->UpdateSurveyWebConnectionStatus(4, 9, CString(), true));
    EXPECT_EQ(Count(u"SurveysWebConnections"), 0);
    // The row is already gone; deleting it once more still counts as success.
    EXPECT_TRUE(m_pDb->UpdateSurveyWebConnectionStatus(4, 9, CString(), true));
}

TEST_P(ConfigTasksTest, TaskFileIsAZipWithOneEntryDataAndReadsBackItsBytes)
{
    auto pSurvey = NewSurvey(u"Files");
    ASSERT_TRUE(m_pDb->SaveTask(*pSurvey));
    // The survey has no stored file, so the read returns false and must leave the four bytes
    // already in the target as they are.
    CMemFile untouched;
    untouched.Write("keep", 4);
    EXPECT_FALSE(m_pDb->GetTaskFile(pSurvey->GetId(), untouched));
    EXPECT_EQ(untouched.GetLength(), 4u);

    // 70000 bytes are more than a 16-bit length can count.
    std::vector<BYTE> arrBytes(70000);
    // The pattern runs 0, 7, 14 and so on and repeats after 251 bytes. As 251 is odd and prime, it
    // does not line up with blocks of a power of two, so swapped or repeated blocks show up.
    for (size_t i = 0; i < arrBytes.size(); ++i) arrBytes[i] = static_cast<BYTE>(i * 7 % 251);
    CMemFile file(arrBytes.data(), static_cast<UINT>(arrBytes.size()));
    ASSERT_TRUE(m_pDb->SaveTaskFile(pSurvey->GetId(), file));
    // Saving must leave the caller's bytes unchanged.
    EXPECT_EQ(file.GetData(), arrBytes);

    // Reads the column directly, past GetTaskFile, to check the stored format itself and not just
    // that writing and reading agree.
    CDbValue stored = Value(u"SELECT [ZippedQexFile] FROM [Surveys] WHERE [SurveyID]=" + Num(pSurvey->GetId()));
    const std::vector<BYTE> arrZip = stored.AsBlob();
    HZIP hZip = OpenZipU(arrZip.data(), static_cast<unsigned>(arrZip.size()), ZIP_MEMORY);
    ASSERT_NE(hZip, nullptr);
    ZIPENTRYW entry;
    ASSERT_EQ(GetZipItemW(hZip, 0, &entry), ZR_OK);
    // Index 1 is refused, which proves that the archive has one entry.
    EXPECT_EQ(GetZipItemW(hZip, 1, &entry), ZR_ARGS);
    // The refused call was given the same structure, so entry 0 is read again before its fields
    // are checked.
    ASSERT_EQ(GetZipItemW(hZip, 0, &entry), ZR_OK);
    EXPECT_EQ(entry.name, CString(u"data"));
    EXPECT_EQ(entry.unc_size, arrBytes.size());
    CloseZipU(hZip);

    CMemFile read;
    ASSERT_TRUE(m_pDb->GetTaskFile(pSurvey->GetId(), read));
    EXPECT_EQ(read.GetData(), arrBytes);
    // The file comes back positioned at its start, so a caller can read it without seeking first.
    EXPECT_EQ(read.GetPosition(), 0u);

    // A task without a row: the save gives up after its last open, says so and stores nothing.
    CTestClock clock;
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveTaskFile(999, file));
    ASSERT_EQ(m_log.Errors().size(), 1u);
    EXPECT_EQ(m_log.Errors()[0], CString(u"Error while saving qex file in database: Survey with ID 999 not found."));
}

TEST_P(ConfigTasksTest, QuotaTreeWithAllocationsIsStoredAndReadBackExactly)
{
    const CQuota quota = SampleQuota();
    // Survey 31 has no row in Surveys here; the quota is stored and read by the Id alone.
    ASSERT_TRUE(m_pDb->SaveSurveyQuota(31, quota));
    // The root and six responses; one numeric range; three allocations; one options row.
    EXPECT_EQ(Count(u"SurveysQuota", u"[SurveyId]=31"), 7);
    EXPECT_EQ(Count(u"SurveysQuotaNumeric", u"[SurveyId]=31"), 1);
    EXPECT_EQ(Count(u"SurveysQuotaAllocated", u"[SurveyId]=31"), 3);
    // A group has no answer code of its own, so its row carries the group constant in the response
    // column.
    EXPECT_EQ(Int(CString(u"SELECT [ResponseId] FROM [SurveysQuota] WHERE [ResponseText]='others'")), QUOTA_RESPONSE_GROUP_CODE);
    CQuota read;
    ASSERT_TRUE(m_pDb->GetSurveyQuota(31, read));
    EXPECT_TRUE(read.IsEqual(quota));
    EXPECT_FALSE(read.IsUpdateCountsAndPercentagesLocked());

    // Saving again leaves the same rows.
    ASSERT_TRUE(m_pDb->SaveSurveyQuota(31, read));
    EXPECT_EQ(Count(u"SurveysQuota", u"[SurveyId]=31"), 7);
    EXPECT_EQ(Count(u"SurveysQuotaOptions"), 1);
    CQuota again;
    ASSERT_TRUE(m_pDb->GetSurveyQuota(31, again));
    // Compared with the original tree and not with the first copy, so a small change on each trip
    // would add up and show.
    EXPECT_TRUE(again.IsEqual(quota));

    // No rows: false and the quota untouched. A negative count reads as 0, a missing range as the marker.
    CQuota none = SampleQuota();
    EXPECT_FALSE(m_pDb->GetSurveyQuota(32, none));
    EXPECT_TRUE(none.IsEqual(quota));
    // Three kinds of damage are put in before one load: negative counts, missing ranges, and an
    // allocation whose mode is set to 3.
    Exec(CString(u"UPDATE [SurveysQuota] SET [CompletedCount]=-5 WHERE [SurveyId]=31"));
    Exec(CString(u"DELETE FROM [SurveysQuotaNumeric]"));
    Exec(CString(u"UPDATE [SurveysQuotaAllocated] SET [Mode]=3 WHERE [AgentId]=5"));
    CQuota changed;
    ASSERT_TRUE(m_pDb->GetSurveyQuota(31, changed));
    EXPECT_EQ(changed.GetCompletedCount(), 0);
    // Index 1 under the root is the numeric question, added second, and its only response is the
    // range.
    const CQuotaResponse* pRange = changed.GetQuestion(1)->GetResponse(0);
    // The cast on the next line is valid only for a numeric response, so a wrong kind has to stop
    // the test here.
    ASSERT_EQ(pRange->GetKind(), CQuotaResponse::Numeric);
    EXPECT_EQ(static_cast<const CQuotaResponseNumeric*>(pRange)->GetRangeMin(), -999999.99);
    // Agent 5 has the only allocation of this response. With mode 3 it is dropped without failing
    // the load, which leaves the map empty.
    EXPECT_TRUE(changed.GetQuestion(0)->GetResponse(0)->GetAllocationForFexa().empty());
}

TEST_P(ConfigTasksTest, ATextLongerThanTheColumnIsCutAndRecorded)
{
    CQuota quota;
    auto pQuestion = Question(11);
    // 300 characters against a column of 255; the save below still succeeds and stores the first
    // 255.
    pQuestion->SetQuestionShortcut(CString(std::u16string(300, u'x')));
    const int nQuestion = quota.AddQuestion(0, std::move(pQuestion));
    quota.AddResponse(nQuestion, Response(1), false);
    ASSERT_TRUE(m_pDb->SaveSurveyQuota(31, quota));
    // The root's row has token 0, so the condition picks the row that belongs to the question.
    EXPECT_EQ(Text(CString(u"SELECT [QuestionShortcut] FROM [SurveysQuota] WHERE [QuotaToken]>0")), CString(std::u16string(255, u'x')));
    bool bRecorded = false;
    // Looks through all captured lines, not just the errors, and accepts the text at any position
    // in a line.
    for (const CCaptureLog::CLine& line : m_log.Lines())
        bRecorded = bRecorded || line.m_strText.Find(u"question shortcut length (=300) exceeds 255 characters") >= 0;
    EXPECT_TRUE(bRecorded);
}

TEST_P(ConfigTasksTest, CategoryMappingsAndRunningCountsGoInBatchesWithTheLongerTimeout)
{
    // The batches run with ten times the configured time-out, which is put back afterwards.
    std::vector<DWORD> vecSeen;
    // Whenever the configured time-out is asked for, this notes what the connection is using at
    // that moment and answers 7. The second call of a save comes when the old value is put back,
    // so it still sees the batch value, 7 * 10 = 70.
    SetConfigDbQueryTimeoutSource([&] {
        // The connection is asked only while the database is open; otherwise 0 is noted.
        vecSeen.push_back(m_pDb->GetDatabase().IsOpen() ? m_pDb->GetDatabase().GetConnection().GetQueryTimeout() : 0);
        return DWORD(7);
    });
    CQuotaCategoryMappingSet mappings;
    // 120 categories of two bytes with two tokens each give 240 rows. The three-byte category
    // below adds one, which makes the 241 expected for survey 31.
    for (BYTE b = 0; b < 120; ++b) mappings.insert({31, Category({b, 1}), {1, 2}});
    mappings.insert({31, Category({200, 9, 9}), {4}});
    // An empty token list writes no row for survey 32.
    mappings.insert({32, Category({1, 1}), {}});
    // Forgets the calls made so far, so that the entries below come from this save alone.
    vecSeen.clear();
    ASSERT_TRUE(m_pDb->SaveSurveyQuotaCategoryMapping(mappings));
    ASSERT_EQ(vecSeen.size(), 2u);
    EXPECT_EQ(vecSeen[1], 70u);
    EXPECT_EQ(m_pDb->GetDatabase().GetConnection().GetQueryTimeout(), 7u);
    EXPECT_EQ(Count(u"SurveysQuotaCategory", u"[SurveyId]=31"), 241);

    // Only categories of the expected length are read; tokens are appended to what the map holds.
    CQuotaCategoryMap map;
    // Filled beforehand to show that loading adds to an entry: the stored tokens 1 and 2 end up
    // behind the 9.
    map[Category({5, 1})] = {9};
    ASSERT_TRUE(m_pDb->GetSurveyQuotaCategoryMapping(31, 2, map));
    // The preset category is one of the 120, so it adds none, and the three-byte category is left
    // out because the length asked for is 2.
    EXPECT_EQ(map.size(), 120u);
    EXPECT_EQ(map[Category({5, 1})], (std::vector<int>{9, 1, 2}));
    // A category written again replaces its rows; an empty token list only deletes them.
    ASSERT_TRUE(m_pDb->SaveSurveyQuotaCategoryMapping({{31, Category({5, 1}), {}}, {31, Category({6, 1}), {3}}}));
    // From 241 rows, two go with the first category; the second loses two and gains one: 241 - 2 -
    // 2 + 1 = 238.
    EXPECT_EQ(Count(u"SurveysQuotaCategory", u"[SurveyId]=31"), 238);
    m_pDb->DeleteSurveyQuotaCategoryMapping(31);
    // Counts the whole table, so it also confirms that survey 32 had no rows.
    EXPECT_EQ(Count(u"SurveysQuotaCategory"), 0);

    // Running counts are written in place for loaded surveys only; a token without a node is left out.
    const CQuota quota = SampleQuota();
    ASSERT_TRUE(m_pDb->SaveSurveyQuota(31, quota));
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(31);
    // The running-count save takes its numbers from the quota of a registered survey, so the
    // survey has to be in the registry.
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    auto pLive = std::make_shared<CQuotaQel>(31);
    *pLive = quota;
    pLive->SetCompletedCount(55);
    // The token is read from the copied tree and names the same node in the stored rows, because
    // the live quota is a copy of the one saved above.
    const int nMale = pLive->GetQuestion(0)->GetResponse(0)->GetToken();
    pLive->FindResponse(nMale)->SetAvailableCount(8);
    pSurvey->SetQuota(pLive);
    vecSeen.clear();
    // The call gets only pairs of survey and token. The first two are written, 999 has no node in
    // the tree and 77 is not a loaded survey; neither of these makes the call fail.
    ASSERT_TRUE(m_pDb->SaveSurveyQuotaRunningCounts({{31, 0}, {31, nMale}, {31, 999}, {77, 0}}));
    ASSERT_EQ(vecSeen.size(), 2u);
    EXPECT_EQ(vecSeen[1], 70u);
    EXPECT_EQ(Int(CString(u"SELECT [CompletedCount] FROM [SurveysQuota] WHERE [SurveyId]=31 AND [QuotaToken]=0")), 55);
    EXPECT_EQ(Int(u"SELECT [AvailableCount] FROM [SurveysQuota] WHERE [SurveyId]=31 AND [QuotaToken]=" + Num(nMale)), 8);
    // Still the seven rows of the saved tree, so the counts were updated and nothing was inserted.
    EXPECT_EQ(Count(u"SurveysQuota"), 7);
    EXPECT_TRUE(m_pDb->SaveSurveyQuotaRunningCounts({}));
}

TEST_P(ConfigTasksTest, LoadingGivesASurveyItsMissingDataKeysAndStoresThem)
{
    ASSERT_TRUE(m_pDb->GetTaskList());
    // Set before the loads that are to make keys; the last part of this test shows that without it
    // none are made.
    SetMasterEncryptionKey(u"master of the task load test");
    auto pNone = NewSurvey(u"No keys");
    ASSERT_TRUE(m_pDb->SaveTask(*pNone));
    auto pOne = NewSurvey(u"One key");
    pOne->SetEncryptionKeyData(CSurveyTask::KEY_DATA, {1, 2, 3});
    ASSERT_TRUE(m_pDb->SaveTask(*pOne));
    auto pBoth = NewSurvey(u"Both keys");
    pBoth->SetEncryptionKeyData(CSurveyTask::KEY_DATA, {4});
    pBoth->SetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA, {5});
    ASSERT_TRUE(m_pDb->SaveTask(*pBoth));
    // Moves the modification times far into the past, so that a save made by the load shows as a
    // changed time even within the same second. The default rows are left out.
    Exec(CString(u"UPDATE [Surveys] SET [LastModificationTime]='2001-02-03 04:05:06' WHERE [SurveyID]>0"));
    const auto Modified = [&](LONG nId) {
        return Text(u"SELECT [LastModificationTime] FROM [Surveys] WHERE [SurveyID]=" + Num(nId));
    };
    // Read back through the database and not taken from the literal above, because each backend
    // may write the time in its own form.
    const CString strOld = Modified(pBoth->GetId());
    const auto StoredKey = [&](LONG nId, const char16_t* pszColumn) {
        return Value(CString(u"SELECT [") + pszColumn + u"] FROM [Surveys] WHERE [SurveyID]=" + Num(nId)).AsBlob();
    };

    ASSERT_TRUE(m_pDb->GetTaskList());
    const auto pLoadedNone = CSurveyTask::GetObject(pNone->GetId());
    const auto pLoadedOne = CSurveyTask::GetObject(pOne->GetId());
    ASSERT_TRUE(pLoadedNone && pLoadedOne);
    // The survey without keys gets both, the one with one key the other; each is saved with them.
    const std::vector<BYTE> arrData = pLoadedNone->GetEncryptionKeyData(CSurveyTask::KEY_DATA);
    const std::vector<BYTE> arrAnonymized = pLoadedNone->GetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA);
    EXPECT_FALSE(arrData.empty());
    EXPECT_FALSE(arrAnonymized.empty());
    // The two keys of one survey are made separately and must not be the same value.
    EXPECT_NE(arrData, arrAnonymized);
    // The registry object and the row have to agree: a key held only in memory would be lost,
    // along with the data encrypted under it, at the next load.
    EXPECT_EQ(arrData, StoredKey(pNone->GetId(), u"EncryptionKeyData"));
    EXPECT_EQ(arrAnonymized, StoredKey(pNone->GetId(), u"EncryptionKeyAnonymizedData"));
    EXPECT_NE(strOld, Modified(pNone->GetId()));
    // The key that was already there is kept; replacing it would make data encrypted with it
    // unreadable.
    EXPECT_EQ(pLoadedOne->GetEncryptionKeyData(CSurveyTask::KEY_DATA), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(pLoadedOne->GetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA),
              StoredKey(pOne->GetId(), u"EncryptionKeyAnonymizedData"));
    EXPECT_FALSE(pLoadedOne->GetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA).empty());
    // A survey with both keys is not saved.
    EXPECT_EQ(strOld, Modified(pBoth->GetId()));

    // The next load finds the keys stored and makes none.
    const CString strAfterFirst = Modified(pNone->GetId());
    ASSERT_TRUE(m_pDb->GetTaskList());
    EXPECT_EQ(CSurveyTask::GetObject(pNone->GetId())->GetEncryptionKeyData(CSurveyTask::KEY_DATA), arrData);
    // An unchanged time shows that this load did not save the survey again.
    EXPECT_EQ(strAfterFirst, Modified(pNone->GetId()));

    // Without the master key no key can be made, and nothing is saved.
    SetMasterEncryptionKey(CString());
    auto pLater = NewSurvey(u"No master key");
    ASSERT_TRUE(m_pDb->SaveTask(*pLater));
    // This survey was saved after the first update of the times, so it has to be set back
    // separately before it can be compared with strOld.
    Exec(u"UPDATE [Surveys] SET [LastModificationTime]='2001-02-03 04:05:06' WHERE [SurveyID]=" + Num(pLater->GetId()));
    ASSERT_TRUE(m_pDb->GetTaskList());
    EXPECT_FALSE(CSurveyTask::GetObject(pLater->GetId())->HasEncryptionKey(CSurveyTask::KEY_DATA));
    EXPECT_EQ(strOld, Modified(pLater->GetId()));
}

TEST_P(ConfigTasksTest, LoadingReadsTheReportNamesOfAVxScriptFromItsStoredFile)
{
    ASSERT_TRUE(m_pDb->GetTaskList());
    // The archive is built in memory with a limit of 1 << 20 bytes, far more than the three small
    // entries need.
    HZIP hZip = CreateZipZ(1 << 20, ZIP_MEMORY);
    for (const char16_t* pszEntry : {u"project.xml", u"reports/Calls.rdl", u"reports/Week.rdl"})
        ZipAdd(hZip, pszEntry, "<x/>", 4, ZIP_MEMORY);
    void* pBuffer = nullptr;
    unsigned long nLength = 0;
    ASSERT_EQ(ZipGetMemory(hZip, &pBuffer, &nLength), ZR_OK);
    // The buffer belongs to the archive and goes when it is closed, so the bytes are copied here
    // for the late file and written to disk below before the close.
    const std::string strZip(static_cast<const char*>(pBuffer), nLength);
    {
        std::ofstream out(m_dir.Utf8("script.vxs"), std::ios::binary);
        out.write(static_cast<const char*>(pBuffer), static_cast<std::streamsize>(nLength));
    }
    CloseZipZ(hZip);
    CVxScriptTask vx;
    vx.SetName(CString(u"Vx reports"));
    vx.SetPath(m_dir.Path("script.vxs"));
    ASSERT_TRUE(m_pDb->SaveTask(vx));
    CVxScriptTask noFile;
    noFile.SetName(CString(u"Vx without file"));
    noFile.SetPath(m_dir.Path("missing.vxs"));
    // The path leads to no file, yet the task itself is saved.
    ASSERT_TRUE(m_pDb->SaveTask(noFile));
    // Saved before its file was there: nothing is stored until the load finds the file at its path.
    CVxScriptTask lateFile;
    lateFile.SetName(CString(u"Vx with a late file"));
    lateFile.SetPath(m_dir.Path("late.vxs"));
    ASSERT_TRUE(m_pDb->SaveTask(lateFile));
    CMemFile stored;
    // Confirms the starting point: without this, the later success could come from the save and
    // not from the load.
    ASSERT_FALSE(m_pDb->GetTaskFile(lateFile.GetId(), stored));
    {
        std::ofstream out(m_dir.Utf8("late.vxs"), std::ios::binary);
        out << strZip;
    }

    ASSERT_TRUE(m_pDb->GetTaskList());
    const auto pLoaded = CVxScriptTask::GetObject(vx.GetId());
    ASSERT_NE(pLoaded, nullptr);
    // The state is handed out by its base type, and the report names are part of the derived one.
    const auto pState = std::dynamic_pointer_cast<CVxScriptTaskSharedState>(pLoaded->GetState());
    ASSERT_NE(pState, nullptr);
    ASSERT_NE(pState->GetReportNames(), nullptr);
    // "reports/Calls.rdl" becomes "calls": folder and extension are removed and the name is put in
    // lower case. "project.xml" is not a report and is left out.
    EXPECT_EQ(*pState->GetReportNames(), (std::vector<CString>{u"calls", u"week"}));
    // A task without a stored file keeps an empty list.
    const auto pWithout = CVxScriptTask::GetObject(noFile.GetId());
    ASSERT_NE(pWithout, nullptr);
    const auto pNoState = std::dynamic_pointer_cast<CVxScriptTaskSharedState>(pWithout->GetState());
    ASSERT_NE(pNoState, nullptr);
    EXPECT_EQ(pNoState->GetReportNameCount(), 0);

    const auto pLate = CVxScriptTask::GetObject(lateFile.GetId());
    ASSERT_NE(pLate, nullptr);
    EXPECT_EQ(pLate->GetReportCount(), 2);
    EXPECT_EQ(pLate->GetReportName(1), CString(u"week"));
    // The load has also written the file into the row, with the size of the archive on disk.
    ASSERT_TRUE(m_pDb->GetTaskFile(lateFile.GetId(), stored));
    EXPECT_EQ(stored.GetLength(), strZip.size());
}

TEST_P(ConfigTasksTest, LoadingListsTheExportsInASurveysFolder)
{
    ASSERT_TRUE(m_pDb->GetTaskList());
    auto pSurvey = NewSurvey(u"Exported");
    // The load takes the folder from the survey's row, so it has to be set before the save.
    pSurvey->SetWorkingDirectory(m_dir.Path("survey"));
    ASSERT_TRUE(m_pDb->SaveTask(*pSurvey));
    std::filesystem::create_directories(m_dir.Utf8("survey/QEL-Exports"));
    // The two archives with a time in brackets count as exports, the anonymized one included; the
    // text file does not, hence 2.
    for (const char* pszName : {"Data [2026-03-01 10-00-00].zip", "Data [2026-03-02 11-30-00] - Anonymized.zip",
                                "notes.txt"}) {
        std::ofstream out(m_dir.Utf8((std::string("survey/QEL-Exports/") + pszName).c_str()), std::ios::binary);
        out << "x";
    }
    ASSERT_TRUE(m_pDb->GetTaskList());
    const auto pLoaded = CSurveyTask::GetObject(pSurvey->GetId());
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetExportCount(), 2);
}

TEST_P(ConfigTasksTest, TheServersSurveyStateIsPublishedWhileAWebServerHasTheSurvey)
{
    // The factory has to be in place before the load, because the survey gets its state when it is
    // created.
    surveystate::InstallStateFactory();
    auto pSurvey = NewSurvey(u"Web");
    ASSERT_TRUE(m_pDb->SaveTask(*pSurvey));
    ASSERT_TRUE(m_pDb->GetTaskList());
    // Taken out again at once; the loaded survey keeps the state it already has.
    CSurveyTask::SetStateFactory(nullptr);
    const auto pLoaded = CSurveyTask::GetObject(pSurvey->GetId());
    ASSERT_NE(pLoaded, nullptr);
    const auto pState = std::dynamic_pointer_cast<CSurveyTaskState>(pLoaded->GetState());
    ASSERT_NE(pState, nullptr);
    EXPECT_FALSE(pLoaded->IsWebSurvey());
    // The flag a caller sets changes nothing: the publications decide.
    EXPECT_TRUE(pLoaded->SetWebSurvey(true));
    EXPECT_FALSE(pLoaded->IsWebSurvey());
    // Servers 3 and 8 each publish the survey. Taking 3 away leaves 8, so it is still a web
    // survey, and it stops being one when the last publication goes.
    pState->SetWebPublication(3, true);
    pState->SetWebPublication(8, true);
    EXPECT_TRUE(pLoaded->IsWebSurvey());
    pState->SetWebPublication(3, false);
    EXPECT_TRUE(pLoaded->IsWebSurvey());
    pState->SetWebPublication(8, false);
    EXPECT_FALSE(pLoaded->IsWebSurvey());
}

QEL_INSTANTIATE_BACKENDS(ConfigTasksTest);

}  // namespace

}  // namespace configtaskstest
