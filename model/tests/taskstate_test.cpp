// A task's run-time state through the task object: the values without a state, the fields, the
// output-only "ObjectState" element, the lock time-outs taken from the settings, and the scan of the
// task's exports folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "model/tests/xmltestutil.h"
#include "platform/memfile.h"
#include "testsupport/assertcount.h"
#include "testsupport/tempdir.h"

namespace {

using xmltest::Parse;
using xmltest::Xml;

// The tests write the two time-outs by these numbers and read them through the named getters of
// CSettings, so the numbers must stay those the getters use.
constexpr int kWaitTimeoutSettingId = 21;
constexpr int kObjectLockTimeoutSettingId = 22;

// The defaults give a plain field with type 0 and no question. The tests also use it to build the
// expected value for a comparison with Equals.
std::shared_ptr<const CTaskField> StateField(LPCTSTR pszName, LONG nType = 0, LONG nQuestion = -1)
{
    auto pField = std::make_shared<CTaskField>();
    pField->m_strName = pszName;
    pField->m_nFieldType = nType;
    pField->m_nQuestion = nQuestion;
    return pField;
}

// The fields keep the order of the list, which the index and first-match checks on GetField and
// FindField depend on.
std::shared_ptr<const CTaskFieldArray> StateFields(std::vector<std::shared_ptr<const CTaskField>> vecFields)
{
    auto pArray = std::make_shared<CTaskFieldArray>();
    for (auto& pField : vecFields)
        pArray->Add(pField);
    return pArray;
}

// A state of some other object kind.
class COtherObjectState : public CQelObjectState {
public:
    explicit COtherObjectState(LONG nId) : CQelObjectState(nId) {}
};

// The setters of the accessor family, each with a value other than the state's initial one: whether each
// stored its value.
std::vector<bool> CallEveryStateSetter(const CTaskBase& task)
{
    // The braced list is evaluated from left to right and has 11 entries. The callers compare with
    // vectors of 11 values, so a setter added here needs those counts changed too.
    return {task.SetLoading(true), task.SetCompleted(true), task.SetDataBeingImported(true),
            task.SetDataBeingExported(true), task.SetQuotaChanged(true), task.SetHasFields(true),
            task.SetAgentsLoggedOnCount(3), task.SetAgentsCount(7), task.SetLastUpdateFile(u"/tmp/u.qex"),
            task.SetListMonitoringDialog(nullptr), task.SetSurveyUpdateDialog(nullptr)};
}

void ExpectNoStateValues(const CTaskBase& task, const char* pszWhat)
{
    // The setters run first, so the getters after them show that refusing also left nothing
    // behind.
    EXPECT_EQ(std::vector<bool>(11, false), CallEveryStateSetter(task)) << pszWhat;
    EXPECT_FALSE(task.IsLoaded() || task.IsLoading() || task.IsCompleted() || task.IsDataBeingImported() ||
                 task.IsDataBeingExported() || task.IsQuotaChanged() || task.HasFields())
        << pszWhat;
    EXPECT_EQ(0, task.GetAgentsLoggedOnCount()) << pszWhat;
    // The number of agents is -1 without a state, unlike the number logged on, which is 0; a
    // caller can tell "unknown" from "none".
    EXPECT_EQ(-1, task.GetAgentsCount()) << pszWhat;
    EXPECT_TRUE(task.GetLastUpdateFile().IsEmpty()) << pszWhat;
    EXPECT_EQ(nullptr, task.GetExports()) << pszWhat;
    EXPECT_EQ(0, task.GetExportCount()) << pszWhat;
    EXPECT_EQ(nullptr, task.GetFields()) << pszWhat;
    EXPECT_EQ(0, task.GetFieldCount()) << pszWhat;
    EXPECT_FALSE(task.RefreshExports()) << pszWhat;
    // Without a state there is no copy of the time-outs, so the current setting is the answer.
    EXPECT_EQ(static_cast<DWORD>(CSettings::GetWaitTimeout()), task.GetWaitTimeout()) << pszWhat;
    EXPECT_EQ(static_cast<DWORD>(CSettings::GetObjectLockTimeout()), task.GetObjectLockTimeout()) << pszWhat;
}

TEST(TaskState, WithoutAStateGettersGiveTheirNeutralValuesAndSettersStoreNothing)
{
    CScopedAssertCount asserts;
    // The default task (Id 0) and an edit copy not yet stored have no state; that is no fault.
    CSurveyTask unstored;
    unstored.SetId(0);
    // Lock creates no state for id 0, so the task stays without one even though it was locked.
    unstored.Lock();
    ExpectNoStateValues(unstored, "Id 0");
    // A state of another kind answers as none, without a fault either.
    CSurveyTask otherKind;
    otherKind.SetId(9);
    // The state is set directly and not through Lock, which would have created one of the right
    // kind.
    otherKind.SetObjectState(std::make_shared<COtherObjectState>(9));
    ExpectNoStateValues(otherKind, "another kind's state");
    // The counter adds up over the test, so it has to be checked before the case that does raise
    // asserts.
    EXPECT_EQ(0, g_nAsserts.load());

    // A stored task without its state is a fault, and still answers as without one.
    CSurveyTask stored;
    stored.SetId(5);
    ExpectNoStateValues(stored, "stored without a state");
    // AssertsInDebug(1) gives 1 only where asserts are counted, and otherwise the check is
    // skipped. The number is not fixed, since many of the calls above may raise one.
    if (AssertsInDebug(1) == 1)
        EXPECT_LT(0, g_nAsserts.load());
}

TEST(TaskState, AFreshStateStartsAtZeroAndIsSharedByEveryVersion)
{
    CSurveyTask survey;
    survey.SetId(5);
    survey.Lock();
    EXPECT_EQ(0, survey.GetAgentsCount()) << "a fresh state counts 0 where no state gives -1";
    EXPECT_EQ(0, survey.GetAgentsLoggedOnCount());
    EXPECT_FALSE(survey.IsLoaded() || survey.IsLoading() || survey.HasFields());
    // These are the state's own starting values and not a reading of the settings;
    // TimeoutsAreCopiedOnlyWhenRefreshed shows the difference.
    EXPECT_EQ(15000u, survey.GetWaitTimeout());
    EXPECT_EQ(60000u, survey.GetObjectLockTimeout());
    // Null means that no scan has taken place, while an empty list means that a scan found
    // nothing.
    EXPECT_EQ(nullptr, survey.GetExports()) << "never scanned";

    CSurveyTask copy(survey);
    // The setters go through the copy and the checks below through the original, so a value kept
    // in the task instead of the shared state would be missed there.
    ASSERT_EQ(std::vector<bool>(11, true), CallEveryStateSetter(copy));
    EXPECT_TRUE(survey.IsLoading() && survey.IsCompleted() && survey.IsDataBeingImported() &&
                survey.IsDataBeingExported() && survey.IsQuotaChanged() && survey.HasFields());
    EXPECT_EQ(3, survey.GetAgentsLoggedOnCount());
    EXPECT_EQ(7, survey.GetAgentsCount());
    EXPECT_EQ(CString(u"/tmp/u.qex"), survey.GetLastUpdateFile());
    EXPECT_FALSE(survey.IsLoaded()) << "only the server marks a task loaded";

    // States are never compared, not even with themselves.
    CScopedAssertCount asserts;
    const auto pState = survey.GetTaskState();
    EXPECT_FALSE(pState->Equals(*pState));
    EXPECT_FALSE(pState->IsEqual(pState.get()));
    // Both comparison calls raise one assert each, hence the two.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

// The pushes to consoles and API clients resend a task's state only when its revision moved on.
TEST(TaskState, EveryChangeOfTheStateRaisesItsRevisionAndARepeatedValueDoesNot)
{
    CSurveyTask survey;
    survey.SetId(5);
    survey.Lock();
    const auto pState = survey.GetTaskState();
    struct Step {
        const char* pszWhat;
        std::function<void()> fnChange;
        bool bChanges;
    };
    // The order of the steps matters: the two "again" steps repeat the value of the step just
    // before them, and that is why they must leave the revision alone.
    const Step arrSteps[] = {
        {"loading", [&] { pState->SetLoading(true); }, true},
        {"loading again", [&] { pState->SetLoading(true); }, false},
        {"completed", [&] { pState->SetCompleted(true); }, true},
        {"imported", [&] { pState->SetDataBeingImported(true); }, true},
        {"exported", [&] { pState->SetDataBeingExported(true); }, true},
        {"loaded", [&] { pState->SetLoaded(true); }, true},
        {"fields valid", [&] { pState->SetHasFields(true); }, true},
        {"agents", [&] { pState->SetAgentsCount(4); }, true},
        {"agents again", [&] { pState->SetAgentsCount(4); }, false},
        {"agents logged on", [&] { pState->SetAgentsLoggedOnCount(2); }, true},
        {"update file", [&] { pState->SetLastUpdateFile(u"/tmp/u.qex"); }, true},
        {"exports", [&] { pState->SetExports(std::make_shared<const CTaskExportArray>()); }, true},
        {"fields", [&] { pState->SetFields(std::make_shared<const CTaskFieldArray>()); }, true},
        {"time-outs", [&] { pState->RefreshTimeouts(); }, false},
    };
    for (const Step& step : arrSteps) {
        const LONG nBefore = pState->GetRevision();
        step.fnChange();
        // The revision has to rise by exactly one per change, so a setter that counted twice would
        // fail as well.
        EXPECT_EQ(nBefore + (step.bChanges ? 1 : 0), pState->GetRevision()) << step.pszWhat;
    }
    CSurveyTask copy(survey);
    EXPECT_EQ(pState->GetRevision(), copy.GetTaskState()->GetRevision()) << "one revision for every version";
}

TEST(TaskState, UnloadingKeepsTheFieldsOfATaskAtWork)
{
    CTaskState state(4);
    struct Case {
        bool bLoading, bImporting, bExporting;
        bool bUnloads;
    };
    // The first case is idle and unloads. The other three have one kind of work each, so loading,
    // importing and exporting must each be enough to refuse.
    for (const Case& c : {Case{false, false, false, true}, Case{true, false, false, false}, Case{false, true, false, false},
                          Case{false, false, true, false}}) {
        // The parts are filled again in each round because the unload in the first one cleared the
        // flags.
        state.SetLoaded(true);
        state.SetHasFields(true);
        state.SetFields(StateFields({StateField(u"A")}));
        // All three flags are set in each round, also to false, so work from the round before does
        // not linger.
        state.SetLoading(c.bLoading);
        state.SetDataBeingImported(c.bImporting);
        state.SetDataBeingExported(c.bExporting);
        EXPECT_EQ(c.bUnloads, state.Unload(true, false));
        EXPECT_EQ(!c.bUnloads, state.IsLoaded());
        EXPECT_EQ(!c.bUnloads, state.HasFields());
        // An unload only withdraws the validity of the fields: HasFields turns false while the old
        // list can still be read.
        EXPECT_EQ(1, state.GetFieldCount()) << "the list stays until it is replaced";
    }
}

// Each part unloads on its own, every unload that acted raises the change counter once, and a task at
// work keeps its content and resources.
TEST(TaskState, UnloadEmptiesTheChosenPartsAndCountsTheChange)
{
    CTaskState state(6);
    // Fill brings the state back to fully loaded before a case, because the cases take parts away.
    const auto Fill = [&state] {
        for (CData* pData : {&state.GetFullData(), &state.GetLightData()}) {
            CMemFile file;
            file.SetData({1, 2, 3});
            pData->LoadFromMemFile(file);
        }
        state.SetLoaded(true);
        state.SetResourcesRead(true);
    };
    struct Case {
        bool bData, bResources, bExporting;
        bool bResult, bLoadedAfter, bDataAfter, bResourcesReadAfter;
        int nCounterStep;
    };
    // The first case chooses nothing, so it succeeds without counting. The last chooses both parts
    // during an export, so it is refused and all parts stay. Unloading both parts at once raises
    // the counter by one and not by two.
    for (const Case& c : {Case{false, false, false, true, true, true, true, 0}, Case{true, false, false, true, false, false, true, 1},
                          Case{false, true, false, true, true, true, false, 1}, Case{true, true, false, true, false, false, false, 1},
                          Case{true, true, true, false, true, true, true, 0}}) {
        Fill();
        state.SetDataBeingExported(c.bExporting);
        // The counter keeps rising over the cases, so each one is measured from its own start.
        const int nBefore = state.GetChangeCounter();
        EXPECT_EQ(c.bResult, state.Unload(c.bData, c.bResources)) << c.bData << c.bResources << c.bExporting;
        // The loaded flag goes with the data and not with the resources: the third case unloads
        // resources and the task stays loaded.
        EXPECT_EQ(c.bLoadedAfter, state.IsLoaded());
        EXPECT_EQ(c.bDataAfter, state.GetFullData().HasData());
        // The full and the light data are emptied by the same choice, so one expected value serves
        // both.
        EXPECT_EQ(c.bDataAfter, state.GetLightData().HasData());
        EXPECT_EQ(c.bResourcesReadAfter, state.IsResourcesRead());
        EXPECT_EQ(nBefore + c.nCounterStep, state.GetChangeCounter());
    }
}

TEST(TaskState, FieldsAreReadFromTheState)
{
    CVBScriptTask task;
    task.SetId(3);
    task.Lock();
    EXPECT_EQ(nullptr, task.GetFields());
    EXPECT_EQ(0, task.GetFieldCount());
    // The list holds an unnamed field and two names that differ only in case, which the searches
    // below need. SetHasFields is not called, so the count and the lookups do not depend on that
    // flag.
    task.GetTaskState()->SetFields(StateFields({StateField(u""), StateField(u"Region", 1, 2), StateField(u"REGION", 3, 4)}));
    EXPECT_EQ(3, task.GetFieldCount());
    EXPECT_TRUE(task.GetField(1).Equals(*StateField(u"Region", 1, 2)));

    // The output starts with a recognizable value, so the check after the failed searches shows
    // that they leave it alone.
    CTaskField found = *StateField(u"untouched", 2, 9);
    EXPECT_FALSE(task.FindField(u"", found)) << "an empty name is never found, not even a field of that name";
    EXPECT_FALSE(task.FindField(u"Age", found));
    EXPECT_EQ(CString(u"untouched"), found.m_strName);
    ASSERT_TRUE(task.FindField(u"region", found));
    EXPECT_TRUE(found.Equals(*StateField(u"Region", 1, 2))) << "the first match, without regard to case";

    CScopedAssertCount asserts;
    const CTaskField empty;
    EXPECT_TRUE(task.GetField(-1).Equals(empty));
    EXPECT_EQ(0, g_nAsserts.load()) << "a negative index is no fault";
    // Three fields have the indexes 0 to 2, so 3 is the first one past the end. It raises an
    // assert, but still gives an empty field back.
    EXPECT_TRUE(task.GetField(3).Equals(empty));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
    EXPECT_EQ(-1, task.GetField(3).m_nQuestion);

    // This task has no state at all, so even index 0 gives an empty field and the search for a
    // name used above finds nothing.
    CVBScriptTask defaultTask;
    EXPECT_TRUE(defaultTask.GetField(0).Equals(empty));
    EXPECT_FALSE(defaultTask.FindField(u"Region", found));
}

TEST(TaskState, ObjectStateIsWrittenAndNeverRead)
{
    CSurveyTask survey;
    survey.SetId(8);
    survey.Lock();
    ASSERT_TRUE(survey.SetAgentsCount(4) && survey.SetAgentsLoggedOnCount(2) && survey.SetCompleted(true));
    const auto pState = survey.GetTaskState();
    // The fields are set without marking them valid, so the first XML below has to show an empty
    // element although the state holds one.
    pState->SetFields(StateFields({StateField(u"Region", 1, 0)}));
    auto pExports = std::make_shared<CTaskExportArray>();
    auto pExport = std::make_shared<CTaskExport>();
    pExport->m_strName = u"S [2021-03-04 05-06-07].zip";
    pExport->m_odtCreationTimeUTC = COleDateTime(2021, 3, 4, 5, 6, 7);
    pExports->Add(pExport);
    pState->SetExports(pExports);

    const std::string strHidden = Xml(*pState);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It stops after the opening of the export, whose own attributes are not compared here.
    EXPECT_EQ(0u, strHidden.rfind(R"(<ObjectState AgentsCount="4" AgentsLoggedOnCount="2" Completed="true" )"
                                  R"(DataBeingExported="false" DataBeingImported="false" InterviewsCompletedCount="0" Loading="false">)"
                                  R"(<Exports><TaskExport )",
                                  0))
        << strHidden;
    EXPECT_NE(std::string::npos, strHidden.find("<Fields></Fields>")) << "fields not valid: an empty element";
    // The loaded flag and the changed quota stay out of the element, so a reader of the XML cannot
    // learn them from it.
    EXPECT_EQ(std::string::npos, strHidden.find("Loaded")) << strHidden;
    EXPECT_EQ(std::string::npos, strHidden.find("QuotaChanged")) << strHidden;

    // Marking the fields valid is the one change between the two texts, and it makes the field set
    // earlier appear.
    ASSERT_TRUE(survey.SetHasFields(true));
    const std::string strShown = Xml(*pState);
    EXPECT_NE(std::string::npos, strShown.find(R"(<Fields><TaskField CodeQuestion="-1" FieldType="1" Name="Region" Question="0" /></Fields>)"))
        << strShown;

    // Reading it back changes nothing.
    pState->LoadFromXml(Parse(u"<ObjectState AgentsCount=\"9\" AgentsLoggedOnCount=\"9\" Completed=\"false\" "
                              u"Loading=\"true\" DataBeingImported=\"true\" DataBeingExported=\"true\">"
                              u"<Fields/><Exports/></ObjectState>")
                            .get());
    EXPECT_EQ(4, survey.GetAgentsCount());
    EXPECT_EQ(2, survey.GetAgentsLoggedOnCount());
    EXPECT_TRUE(survey.IsCompleted());
    EXPECT_FALSE(survey.IsLoading() || survey.IsDataBeingImported() || survey.IsDataBeingExported());
    EXPECT_EQ(1, survey.GetFieldCount());
    EXPECT_EQ(1, survey.GetExportCount());
    // Comparing the whole text also covers what the single checks above do not name, such as the
    // content of the fields and exports.
    EXPECT_EQ(strShown, Xml(*pState));
}

// The settings are shared by the whole process, so the fixture remembers both time-outs and puts
// them back; without that, tests that run later would see the values set here.
class TaskStateSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CGeneralSettingBase::SetLoaded();
        m_nOldWait = CSettings::GetWaitTimeout();
        m_nOldObjectLock = CSettings::GetObjectLockTimeout();
    }
    void TearDown() override
    {
        CSettings::SetInt(kWaitTimeoutSettingId, m_nOldWait);
        CSettings::SetInt(kObjectLockTimeoutSettingId, m_nOldObjectLock);
    }

    LONG m_nOldWait = 0;
    LONG m_nOldObjectLock = 0;
};

TEST_F(TaskStateSettingsTest, TimeoutsAreCopiedOnlyWhenRefreshed)
{
    // The settings are changed before the task gets its state, so the 15000 and 60000 below cannot
    // have come from them.
    CSettings::SetInt(kWaitTimeoutSettingId, 20000);
    CSettings::SetInt(kObjectLockTimeoutSettingId, 30000);
    CSurveyTask survey;
    survey.SetId(6);
    survey.Lock();
    EXPECT_EQ(15000u, survey.GetWaitTimeout()) << "the defaults whatever the settings hold";
    EXPECT_EQ(60000u, survey.GetObjectLockTimeout());
    // No id is set and Lock is not called, so this task has no state and reads the settings at the
    // time of the call.
    CSurveyTask unstored;
    EXPECT_EQ(20000u, unstored.GetWaitTimeout()) << "without a state: the setting as it is now";
    EXPECT_EQ(30000u, unstored.GetObjectLockTimeout());

    // The refresh goes through a temporary copy that is gone after the statement; the values
    // remain in the state it shares with the survey.
    CSurveyTask(survey).UpdateStateTimeouts();
    EXPECT_EQ(20000u, survey.GetWaitTimeout()) << "every version shares the copy";
    EXPECT_EQ(30000u, survey.GetObjectLockTimeout());
    // The new value reaches the task without a state at once, while the survey keeps the 30000 it
    // copied.
    CSettings::SetInt(kObjectLockTimeoutSettingId, 45000);
    EXPECT_EQ(30000u, survey.GetObjectLockTimeout()) << "until the next refresh";
    unstored.UpdateStateTimeouts();  // nothing to refresh
    EXPECT_EQ(45000u, unstored.GetObjectLockTimeout());
}

// The survey is stored in the registry with the temporary folder as its working directory, and the
// scan looks in QEL-Exports below it. SetUp only builds that path; a test makes the folder itself
// when it needs one.
class TaskExportsScanTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_strFolder = m_dir.Dir() + "/QEL-Exports";
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(kSurveyId);
        pSurvey->SetName(u"Sales");
        pSurvey->SetWorkingDirectory(CString::FromUtf8(m_dir.Dir()));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // finding the survey in the registry.
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    }
    void TearDown() override
    {
        // The registries are static and outlive the fixture, so the tasks are taken out to keep
        // them from later tests. The script kind is included because one test adds such a task.
        CSurveyTask::EraseAll(false);
        CVBScriptTask::EraseAll(false);
        CTasks::EraseAll();
    }

    static constexpr LONG kSurveyId = 31;

    // The task is fetched anew on each call, so the tests see the version that is stored at that
    // moment.
    std::shared_ptr<const CSurveyTask> Survey() const { return CSurveyTask::GetObject(kSurveyId); }
    void MakeFolder(const std::string& strPath) const { ASSERT_EQ(0, mkdir(strPath.c_str(), 0700)) << strPath; }
    void MakeFile(const std::string& strName) const { std::ofstream(m_strFolder + "/" + strName) << "x"; }
    // A missing list and an empty one both give an empty vector, so a test that must tell them
    // apart asks GetExports itself.
    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> vecNames;
        if (const auto pExports = Survey()->GetExports()) {
            for (const auto& pExport : *pExports)
                vecNames.push_back(testsupport::U8(pExport->m_strName));
        }
        return vecNames;
    }
    // The suffix goes between the bracket and the extension: DayName(7, " - Anonymized") gives
    // "Sales [2021-03-07 05-06-07] - Anonymized.zip". That is 44 characters and fits the buffer.
    static std::string DayName(int nDay, const char* pszSuffix = "")
    {
        char szName[64];
        std::snprintf(szName, sizeof szName, "Sales [2021-03-%02d 05-06-07]%s.zip", nDay, pszSuffix);
        return szName;
    }

    CTempDir m_dir;
    std::string m_strFolder;
};

TEST_F(TaskExportsScanTest, TheTenNewestAcceptedNamesAreListedNewestFirst)
{
    EXPECT_FALSE(Survey()->RefreshExports()) << "no exports folder yet";
    EXPECT_EQ(nullptr, Survey()->GetExports());
    MakeFolder(m_strFolder);
    // The result tells whether the published list changed. Going from no list to an empty one
    // counts, while the next scan finds the same empty list and answers false.
    EXPECT_TRUE(Survey()->RefreshExports()) << "the first scan publishes, even an empty list";
    ASSERT_NE(nullptr, Survey()->GetExports());
    EXPECT_EQ(0, Survey()->GetExportCount());
    EXPECT_FALSE(Survey()->RefreshExports());

    // Written in an order unlike the one expected.
    for (int nDay : {5, 1, 12, 3, 9, 2, 11, 7, 4, 10, 6, 8})
        MakeFile(DayName(nDay));
    // This name has no time and is not taken. The .txt file would be the newest by its time but
    // has the wrong extension. The file with month 13 sorts last and falls behind the limit of
    // ten.
    MakeFile("Sales.zip");
    MakeFile("Sales [2021-03-20 05-06-07].txt");
    MakeFile("Sales [2021-13-30 05-06-07].zip");
    EXPECT_TRUE(Survey()->RefreshExports());
    std::vector<std::string> vecExpected;
    // Days 12 down to 3 are ten names, so days 2 and 1 are the ones cut off.
    for (int nDay = 12; nDay >= 3; --nDay)
        vecExpected.push_back(DayName(nDay));
    EXPECT_EQ(vecExpected, ListedNames()) << "the two oldest and the out-of-range time are left out";
    const auto pNewest = Survey()->GetExports()->GetAt(0);
    EXPECT_EQ(COleDateTime(2021, 3, 12, 5, 6, 7), pNewest->m_odtCreationTimeUTC);
    EXPECT_FALSE(pNewest->m_bAnonymized);

    EXPECT_FALSE(Survey()->RefreshExports()) << "nothing changed";
    // Only the name changes, not the number of entries or the time in it, and the scan still has
    // to notice. Day 7 is at index 12 - 7 = 5.
    ASSERT_EQ(0, std::rename((m_strFolder + "/" + DayName(7)).c_str(), (m_strFolder + "/" + DayName(7, " - Anonymized")).c_str()));
    EXPECT_TRUE(Survey()->RefreshExports());
    EXPECT_EQ(DayName(7, " - Anonymized"), ListedNames()[5]);
    EXPECT_TRUE(Survey()->GetExports()->GetAt(5)->m_bAnonymized);

    // The list is kept when the folder goes.
    CTempDir removed;
    // The folder is moved into a second temporary directory, so the exports folder is missing
    // while its files still exist elsewhere.
    ASSERT_EQ(0, std::rename(m_strFolder.c_str(), (removed.Dir() + "/moved").c_str()));
    EXPECT_FALSE(Survey()->RefreshExports());
    EXPECT_EQ(10, Survey()->GetExportCount());
}

TEST_F(TaskExportsScanTest, EntriesAreJudgedByTheirNamesAlone)
{
    MakeFolder(m_strFolder);
    // This entry is a directory and not a file, and is listed because its name fits.
    MakeFolder(m_strFolder + "/" + DayName(2));
    MakeFile(DayName(1, " - Anonymized"));
    MakeFile("Sales [2021-13-30 05-06-07].zip");
    MakeFile("Notes.zip");
    // The pointer returned is a temporary, so this reference depends on the registry keeping the
    // stored survey until the test ends.
    const CSurveyTask& survey = *Survey();
    EXPECT_TRUE(survey.RefreshExports());
    EXPECT_EQ((std::vector<std::string>{DayName(2), DayName(1, " - Anonymized"), "Sales [2021-13-30 05-06-07].zip"}),
              ListedNames())
        << "a folder named like an export is one; an invalid time goes last";
    EXPECT_TRUE(survey.GetExports()->GetAt(1)->m_bAnonymized);
    // The time with month 13 is invalid, and such an export gives an empty file name, although its
    // entry still carries the name it was found under.
    EXPECT_TRUE(survey.GetExports()->GetAt(2)->GetFileName().IsEmpty());

    // A copy of the task sees the same list, the state being shared.
    CSurveyTask copy(survey);
    EXPECT_EQ(3, copy.GetExportCount());
}

TEST_F(TaskExportsScanTest, LoadingASurveyListsItsExportsAndScriptTasksHaveNone)
{
    MakeFolder(m_strFolder);
    MakeFile(DayName(1));
    // The registry hands out a const task, so OnLoaded is called on a copy. The list it scans goes
    // into the shared state, where ListedNames finds it.
    CSurveyTask(*Survey()).OnLoaded();
    EXPECT_EQ(std::vector<std::string>{DayName(1)}, ListedNames());

    auto pScript = std::make_shared<CVBScriptTask>();
    pScript->SetId(32);
    pScript->SetName(u"Script");
    // The script gets the same working directory, in which an export already lies, so a scan would
    // have something to look at.
    pScript->SetWorkingDirectory(CString::FromUtf8(m_dir.Dir()));
    ASSERT_TRUE(CVBScriptTask::Add(pScript, true));
    const auto pStored = CVBScriptTask::GetObject(32);
    // The call reports success for a script task although no list is published, so here true does
    // not mean that exports exist.
    EXPECT_TRUE(pStored->RefreshExports());
    CVBScriptTask(*pStored).OnLoaded();
    EXPECT_EQ(nullptr, pStored->GetExports()) << "a script task's folder is never scanned";

    // A state whose task is gone cannot find its folder.
    CScopedAssertCount asserts;
    // No task with id 99 is in the registry, so the state cannot learn a working directory. The
    // scan gives false and raises one assert.
    CTaskState orphan(99);
    EXPECT_FALSE(orphan.RefreshExports());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

}  // namespace
