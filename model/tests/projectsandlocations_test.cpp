// Projects with their temporary dialling block and the task check, and the property list in which a
// location travels to supervisors.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/agents/location.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "platform/timeutil.h"
#include "referencefixtures.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;

namespace {

// Adds a test clock to the assertion counter, so the blocking times can be checked to the exact
// step without waiting.
class ProjectsAndLocationsTest : public xmltest::CAssertCounter {
protected:
    // Locations are stored in a static registry too, so they are cleared along with projects and
    // tasks. Otherwise location 6 or project 3 would still be there for a later test.
    void TearDown() override
    {
        CProject::EraseAll();
        CLocation::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    // Stores a project that declares one parameter, 'Region', and hands back what the registry
    // holds under the Id. The tests need the stored object, because a project that was never
    // stored has no run-time state.
    static std::shared_ptr<const CProject> StoreProject(LONG nId)
    {
        auto pProject = std::make_shared<CProject>();
        pProject->SetId(nId);
        CString strName;
        strName.Format(u"Project %ld", nId);
        pProject->SetName(strName);
        pProject->AddParameter(std::make_shared<CProjectParameter>(1, CString(u"Region"), CString()));
        EXPECT_TRUE(CProject::Add(pProject, true));
        return CProject::GetObject(nId);
    }

    // Time moves by Advance, in the same unit as the durations given to BlockTemporarily.
    CTestClock m_clock{2026, 3, 1, 8, 0, 0};
};

}  // namespace

TEST_F(ProjectsAndLocationsTest, TemporaryBlockRunsItsCourseOnce)
{
    const std::shared_ptr<const CProject> pProject = StoreProject(3);
    // The copy refers to the same state as the stored project, so a block set through one is seen
    // through the other.
    const CProject version(*pProject);
    EXPECT_FALSE(pProject->IsTemporarilyBlocked());
    // Starts at time 0 and runs until 5000.
    pProject->BlockTemporarily(5000);
    m_clock.Advance(1000);
    // At 1000 a block is already running, so this request has no effect. Otherwise the end would
    // move to 61000.
    version.BlockTemporarily(60000);  // neither extended nor shortened
    EXPECT_TRUE(version.IsTemporarilyBlocked());
    // Now at 4999, the last step that is still blocked. One more reaches 5000 and the block is
    // over, so the end itself is not part of it.
    m_clock.Advance(3999);
    EXPECT_TRUE(pProject->IsTemporarilyBlocked());
    m_clock.Advance(1);
    EXPECT_FALSE(pProject->IsTemporarilyBlocked());
    // Ended: the next block starts afresh.
    pProject->BlockTemporarily(2000);
    // The second block began at 5000 and ends at 7000, so 6999 is still inside.
    m_clock.Advance(1999);
    EXPECT_TRUE(pProject->IsTemporarilyBlocked());

    // A project that was never stored has no state: no block, and no fault.
    CProject loose;
    loose.Lock();
    loose.BlockTemporarily(1000);
    EXPECT_FALSE(loose.IsTemporarilyBlocked());
    EXPECT_EQ(nullptr, loose.GetState());

    // A reloaded version takes the state over.
    CProject reloaded;
    reloaded.SetId(3);
    // The clock still stands at 6999. The new object never called BlockTemporarily and is blocked
    // solely through the state it was given.
    reloaded.SetState(pProject->GetState());
    EXPECT_TRUE(reloaded.IsTemporarilyBlocked());
    // No assertion in the whole test, which includes the calls on the project without a state.
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(0));
}

TEST_F(ProjectsAndLocationsTest, TaskCompatibility)
{
    // Task 4 has one field that the stored project declares and one that it does not. Task 5 has
    // none.
    reffixture::AddSurveyTask(4, false, {CString(u"Region"), CString(u"Brand")});
    reffixture::AddSurveyTask(5, false);
    const std::shared_ptr<const CProject> pProject = StoreProject(3);
    CString strError;
    EXPECT_FALSE(pProject->CheckTaskCompatibility(4, strError));
    EXPECT_EQ(CString(u"Imported field 'Brand' was not found in project 'Project 3'\r\n"), strError);
    EXPECT_TRUE(pProject->CheckCompatibility(5));

    strError.Empty();
    // An unknown task gives false with an empty message, so a caller cannot count on a text after
    // each failure.
    EXPECT_FALSE(pProject->CheckTaskCompatibility(99, strError));
    EXPECT_TRUE(strError.IsEmpty());

    // The default project serves only tasks without parameter fields.
    CProject defaultProject;
    defaultProject.SetId(0);
    // Neither this name nor the declared 'Region' has an effect: the message says 'Default' and
    // lists both fields of the task.
    defaultProject.SetName(CString(u"<Default>"));
    defaultProject.AddParameter(std::make_shared<CProjectParameter>(1, CString(u"Region"), CString()));
    EXPECT_FALSE(defaultProject.CheckCompatibility(4, &strError));
    EXPECT_EQ(CString(u"Imported field 'Region' was not found in project 'Default'\r\n"
                      u"Imported field 'Brand' was not found in project 'Default'\r\n"),
              strError);
    EXPECT_TRUE(defaultProject.CheckCompatibility(5, &strError));
}

TEST_F(ProjectsAndLocationsTest, LocationPropertyList)
{
    auto pLocation = std::make_shared<CLocation>();
    pLocation->SetId(6);
    pLocation->SetName(CString(u"Desk 6"));
    pLocation->SetDescription(CString(u"Second floor"));
    pLocation->SetComputerName(CString(u"ws-06"));
    pLocation->SetType(CLocation::TYPE_HEADSET);
    pLocation->SetPhoneNumber(CString(u"206"));
    // Turned off so that SuperUse differs from CatiUse below, and a mix-up of the two keys would
    // be noticed.
    pLocation->SetAllowForSupervisor(false);
    {
        const CPropertyList list(pLocation->ToPropertyList(), false);
        // The fallback 0 differs from the expected -1, so a key that is absent fails the check.
        // The text must really say -1 where there is nobody.
        EXPECT_EQ(-1, list.GetPropertyLong(u"Agent", 0));  // no state yet
        EXPECT_EQ(-1, list.GetPropertyLong(u"Supervisor", 0));
        EXPECT_EQ(-1, list.GetPropertyLong(u"Restriction", 0));
    }
    ASSERT_TRUE(CLocation::Add(pLocation, true));
    const std::shared_ptr<const CLocation> pStored = CLocation::GetObject(6);
    // The stored object is const, yet the agent can be set, because the current agent belongs to
    // the run-time state and not to the location's settings.
    pStored->SetCurrentAgentId(17);
    const CPropertyList list(pStored->ToPropertyList(), false);
    EXPECT_EQ(6, list.GetPropertyLong(u"Id"));
    EXPECT_EQ(CString(u"Desk 6"), list.GetPropertyString(u"Name"));
    EXPECT_EQ(CString(u"Second floor"), list.GetPropertyString(u"Desc"));
    EXPECT_EQ(CString(u"ws-06"), list.GetPropertyString(u"CompName"));
    // TYPE_HEADSET travels as the number 1, so renumbering the types would change what the
    // receivers read.
    EXPECT_EQ(1, list.GetPropertyLong(u"Type"));
    EXPECT_EQ(CString(u"206"), list.GetPropertyString(u"Number"));
    EXPECT_EQ(17, list.GetPropertyLong(u"Agent"));
    EXPECT_EQ(-1, list.GetPropertyLong(u"Supervisor", 0));
    // The fallback is again the opposite of the expected value, so a missing key cannot pass as
    // false.
    EXPECT_FALSE(list.GetPropertyBool(u"Deleted", true));
    EXPECT_TRUE(list.GetPropertyBool(u"CatiUse"));
    EXPECT_FALSE(list.GetPropertyBool(u"SuperUse", true));

    // A location is not read from a property list.
    CLocation read(*pStored);
    // The call leaves the name alone and raises one assertion, the single one counted for this
    // test.
    read.FromPropertyList(CString(u"Name=Other"));
    EXPECT_EQ(CString(u"Desk 6"), read.GetName());
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(1));
}
