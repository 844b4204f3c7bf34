// Projects in the configuration database, with their parameters, next routes, callback options and shifts
// and the check that their task may serve them, on both backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/contacts/callbackoptions.h"
#include "model/tasks/project.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/taskstate.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"

namespace {

using servertest::Num;

// Saves projects, adds rows by plain SQL that SaveProject is not asked to write, loads the list
// and compares the registry with the object saved. The load checks a project's task against the
// task registry, so AddTask has to run before GetProjectList. A task fits when each of its fields
// has a project parameter of the same name; AddTask supplies the fields and AddParameter the
// parameters. AddParameter needs the project's Id, hence SaveProject comes first.
class ConfigProjectsTest : public CConfigTablesTest {
protected:
    void TearDown() override
    {
        // Projects are held in a static registry, so those of one test would otherwise still be
        // found by the next. The base class is torn down last.
        ClearKind<CProject>();
        CConfigTablesTest::TearDown();
    }
    // A survey task in the task registry with the named fields in its run-time state.
    static void AddTask(LONG nId, std::vector<CString> vecFields)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        pTask->SetName(CString(u"Survey ") + Num(nId));
        // A failed ASSERT leaves only this function, which is why it returns void; the calling
        // test goes on.
        ASSERT_TRUE(CSurveyTask::Add(pTask, true));
        auto pFields = std::make_shared<CTaskFieldArray>();
        for (const CString& strName : vecFields) {
            auto pField = std::make_shared<CTaskField>();
            pField->m_strName = strName;
            pFields->Add(pField);
        }
        // The fields are set on the object found through CTasks, the same registry that the survey
        // task was added to, so the task must already be registered here.
        CTasks::GetObject(nId)->GetTaskState()->SetFields(pFields);
    }
    void AddParameter(LONG nProjectId, const char16_t* pszName)
    {
        // The name is pasted into a quoted SQL literal and must not contain a quote itself. The
        // default 'd' is the value the round trip expects back.
        Exec(CString(u"INSERT INTO [Parameters] ([ParameterName],[ParameterDefault],[ProjectID]) VALUES ('") + pszName + u"','d'," +
             Num(nProjectId) + u")");
    }
    CString ProjectText(const char16_t* pszColumn, LONG nId)
    {
        return Text(CString(u"SELECT [") + pszColumn + u"] FROM [Projects] WHERE [ProjectID]=" + Num(nId));
    }
};

TEST_P(ConfigProjectsTest, ProjectRoundTripsWithItsOptionsShiftsParametersAndRoutes)
{
    // The project gets a parameter of the same name below, so this task is compatible and its Id
    // survives the load.
    AddTask(4, {CString(u"Region")});
    CProject project;
    project.SetName(CString(u"Main"));
    project.SetDescription(CString(u"outbound"));
    project.SetVxDesignProjectId(12);
    project.SetMaxSimultaneousCalls(8);
    project.SetNoAnswerTime(25);
    project.SetDetectAnsweringMachine(true);
    project.SetFaxDetection(true);
    project.SetTaskId(4);
    auto pOptions = std::make_shared<CCallbackOptions>();
    pOptions->ReadResultSettings(CString(u"3:1:2:3:4:5;29:9:9:9:9:9;"));
    pOptions->SetCallbackScript(CString(u"Sub Main\r\nEnd Sub"));
    pOptions->SetForceUnusedContacts(true);
    // Within the accepted range, so it comes back unchanged; a stored level of 2 is loaded as 1.0,
    // as a later test shows.
    pOptions->SetForceUnusedContactsLevel(0.25);
    pOptions->SetNoFreshCallsOutsideShifts(false);
    CShiftArray arrShifts;
    CShift shift(1);
    shift.SetDescription(CString(u"Evening"));
    arrShifts.Add(shift);
    pOptions->SetShifts(arrShifts);
    project.SetCallbackOptions(pOptions);
    ASSERT_TRUE(m_pDb->SaveProject(project));
    const LONG nId = project.GetId();
    ASSERT_GT(nId, 0);
    // The shift belongs to the callback options but is stored as a row of its own, under the
    // project's Id.
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [CallBackShifts] WHERE [ProjectID]=") + Num(nId)), 1);
    // Rows kept by other programs.
    AddParameter(nId, u"Region");
    Exec(CString(u"INSERT INTO [ProjectNextRoutes] ([ProjectID],[NextRouteID]) VALUES (") + Num(nId) + u",7)");

    ASSERT_TRUE(m_pDb->GetProjectList());
    std::shared_ptr<const CProject> pLoaded = CProject::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    // Must be an ASSERT, because parameter 0 is used in the next line.
    ASSERT_EQ(pLoaded->GetParameterCount(), 1);
    // The database numbered the parameter, so its Id is taken from the loaded project. The
    // comparison below therefore proves its name and default, but not its Id. The route is added
    // for the same reason: both were written past the saved object.
    project.AddParameter(std::make_shared<CProjectParameter>(pLoaded->GetParameter(0)->GetId(), CString(u"Region"), CString(u"d")));
    project.AddNextRouteId(7);
    EXPECT_TRUE(pLoaded->IsEqualTo(project)) << pLoaded->ToPropertyList().ToUtf8();
    EXPECT_EQ(pLoaded->GetTaskId(), 4);
    EXPECT_EQ(pLoaded->GetCallbackOptions()->GetShifts().GetSize(), 1);

    // The default project was made on the way; a task with project fields never serves it.
    EXPECT_EQ(Int(CString(u"SELECT [Deleted] FROM [Projects] WHERE [ProjectID]=0")), 1);
    // Its row is number 0 and marked as deleted, yet it is available as the default object.
    ASSERT_NE(CProject::GetDefaultObject(), nullptr);
    CString strError;
    // It has no parameters at all, so the first field of task 4 is already missing.
    EXPECT_FALSE(CProject::GetDefaultObject()->CheckCompatibility(4, &strError));
    EXPECT_EQ(strError, CString(u"Imported field 'Region' was not found in project 'Default'\r\n"));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigProjectsTest, IncompatibleOrMissingTaskLeavesTheProjectWithoutIt)
{
    // Only Region gets a parameter below, so Brand is the field that makes the task incompatible.
    AddTask(4, {CString(u"Region"), CString(u"Brand")});
    CProject project;
    project.SetName(CString(u"Partial"));
    project.SetTaskId(4);
    ASSERT_TRUE(m_pDb->SaveProject(project));
    AddParameter(project.GetId(), u"Region");
    CProject orphan;
    orphan.SetName(CString(u"Orphan"));
    // No task 55 is ever registered; the load resets it to 0 just like the incompatible one, but
    // without a line in the log.
    orphan.SetTaskId(55);
    ASSERT_TRUE(m_pDb->SaveProject(orphan));

    ASSERT_TRUE(m_pDb->GetProjectList());
    EXPECT_EQ(CProject::GetObject(project.GetId())->GetTaskId(), 0);
    EXPECT_EQ(CProject::GetObject(orphan.GetId())->GetTaskId(), 0);
    // One line for the incompatible task, none for the missing one.
    const std::vector<CString> errors = m_log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], CString(u"Task 4 (Survey 4) is not compatible with project ") + Num(project.GetId()) +
                             u" (Partial) - The project target will be reset. Error: Imported field 'Brand' was not found in "
                             u"project 'Partial'\r\n");
}

TEST_P(ConfigProjectsTest, ProjectWithoutStoredOptionsTakesTheDefaultOnce)
{
    // This load creates the default project that is copied and changed next.
    ASSERT_TRUE(m_pDb->GetProjectList());
    // The default project's settings as an administrator left them.
    CProject defaults(*CProject::GetDefaultObject());
    // Chosen to differ from the row inserted below, which has 99 and 10, so that the origin of
    // each loaded value can be told.
    defaults.SetMaxSimultaneousCalls(4);
    defaults.SetNoAnswerTime(45);
    defaults.SetDetectAnsweringMachine(true);
    ASSERT_TRUE(m_pDb->SaveProject(defaults, true));

    // A row of an older version: no callback options, an out-of-range unused-contact level.
    Exec(CString(u"INSERT INTO [Projects] ([ProjectName],[Description],[MaxSimultaneousCalls],[NoAnswerTime]) VALUES "
                 u"('Old','kept',99,10)"));
    // The database chose the Id, so it is looked up by the name.
    const LONG nId = static_cast<LONG>(Int(CString(u"SELECT [ProjectID] FROM [Projects] WHERE [ProjectName]='Old'")));
    Exec(CString(u"INSERT INTO [ProjectNextRoutes] ([ProjectID],[NextRouteID]) VALUES (") + Num(nId) + u",3)");
    ASSERT_TRUE(m_pDb->GetProjectList());
    std::shared_ptr<const CProject> pLoaded = CProject::GetObject(nId);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetName(), CString(u"Old"));
    EXPECT_EQ(pLoaded->GetDescription(), CString(u"kept"));
    // 99 became 4 and 10 became 45, while name and description stayed: only the call settings come
    // from the default project.
    EXPECT_EQ(pLoaded->GetMaxSimultaneousCalls(), 4);
    EXPECT_EQ(pLoaded->GetNoAnswerTime(), 45);
    EXPECT_TRUE(pLoaded->GetDetectAnsweringMachine());
    // Starts with a foreign value: the result {3} shows that the call replaces the content and
    // does not append to it.
    std::vector<LONG> vecRouteIds{9};
    pLoaded->GetNextRouteIds(vecRouteIds);
    EXPECT_EQ(vecRouteIds, (std::vector<LONG>{3}));
    // Saved once with them: the next load reads its own stored options.
    EXPECT_FALSE(ProjectText(u"ProjectCallBackOptions", nId).IsEmpty());
    // The row held 99 before; the load itself has written the value taken over back to the table.
    EXPECT_EQ(Int(CString(u"SELECT [MaxSimultaneousCalls] FROM [Projects] WHERE [ProjectID]=") + Num(nId)), 4);

    Exec(CString(u"UPDATE [Projects] SET [ForceUnusedContactsLevel]=2 WHERE [ProjectID]=") + Num(nId));
    ASSERT_TRUE(m_pDb->GetProjectList());
    // A level above the range is cut to its upper end: 2 is loaded as 1.0.
    EXPECT_EQ(CProject::GetObject(nId)->GetCallbackOptions()->GetForceUnusedContactsLevel(), 1.0);

    std::shared_ptr<CProject> pRead;
    CString strError;
    ASSERT_TRUE(m_pDb->GetProject(nId, pRead, &strError));
    ASSERT_NE(pRead, nullptr);
    // Reading one project by its Id must give the same as loading the whole list.
    EXPECT_TRUE(pRead->IsEqualTo(*CProject::GetObject(nId)));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigProjectsTest, ProjectWhoseShiftsCannotBeStoredIsNotSaved)
{
    CProject project;
    project.SetName(CString(u"Shifts"));
    Exec(CString(u"DROP TABLE [CallBackShiftNodes]"));
    Exec(CString(u"DROP TABLE [CallBackShifts]"));
    // Dropping the tables is preparation; only errors from the save itself are to count.
    m_log.Clear();
    // The project was given no shifts, and the save fails all the same, so it needs the shift
    // tables for every new project.
    EXPECT_FALSE(m_pDb->SaveProject(project));
    EXPECT_FALSE(m_log.Errors().empty());
}

// Without it none of the TEST_P bodies above would run.
QEL_INSTANTIATE_BACKENDS(ConfigProjectsTest);

}  // namespace
