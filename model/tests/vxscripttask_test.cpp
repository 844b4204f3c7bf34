// VxScript tasks: the database connection configuration in every form, the report names of the shared
// state (property list, "ObjectState" output, accessors), the one-way report comparison and the file name
// offered for a report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/tasks/vxscripttask.h"
#include "model/tasks/taskfield.h"
#include "model/tests/xmltestutil.h"
#include "platform/timeutil.h"
#include "testsupport/timezone.h"
#include "tevcmn/propertylist.h"

using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;
using xmltest::Xml;

namespace {

class VxScriptTaskTest : public xmltest::CAssertCounter {};

// Returns null when the task has no state or one of another type. The helpers and tests
// dereference the result unchecked, so they may pass only tasks that have a state.
std::shared_ptr<CVxScriptTaskSharedState> VxScriptStateOf(const CVxScriptTaskBase& task)
{
    return std::dynamic_pointer_cast<CVxScriptTaskSharedState>(task.GetState());
}

// The names are stored in the shared state and not in the task, which is why a const task will do
// and why each copy that shares the state sees the new list. Call SetId and Lock on the task
// first, or there is no state to set.
void SetVxReportNames(const CVxScriptTaskBase& task, std::vector<CString> vecNames)
{
    VxScriptStateOf(task)->SetReportNames(std::make_shared<CVxScriptReportNames>(std::move(vecNames)));
}

// An absent key and an empty value both give an empty string; pbPresent tells them apart.
std::string VxPropertyValue(const CString& strText, const char16_t* pszKey, bool* pbPresent = nullptr)
{
    CString strValue;
    const bool bPresent = CPropertyList(strText).GetProperty(pszKey, strValue);
    if (pbPresent)
        *pbPresent = bPresent;
    return U8(strValue);
}

// Returns everything from the state element to the end of the document, or an empty string when
// there is none. The tag is searched without its closing bracket, so attributes do not matter.
std::string VxStateXml(const CVxScriptTaskBase& task)
{
    const std::string strXml = Xml(task);
    const size_t nStart = strXml.find("<ObjectState");
    return nStart == std::string::npos ? std::string() : strXml.substr(nStart);
}

}  // namespace

TEST_F(VxScriptTaskTest, TheConfigurationDefaultsToNoneInEveryFormAndAnAbsentKeyReadsAsZero)
{
    CVxScriptTask task;
    EXPECT_EQ(73, task.GetObjectType());
    EXPECT_EQ(2, task.GetTaskKind());
    EXPECT_EQ(-1, task.GetDatabaseConnectionConfigurationId());
    const CString strList = task.ToPropertyList();
    EXPECT_EQ("1", VxPropertyValue(strList, u"VxScript"));
    EXPECT_EQ("-1", VxPropertyValue(strList, u"DBConfig"));
    EXPECT_NE(std::string::npos, Xml(task).find("DatabaseConnectionConfiguration=\"-1\""));

    task.FromPropertyList(u"DBConfig=17");
    EXPECT_EQ(17, task.GetDatabaseConnectionConfigurationId());
    // Reading a list without the key does not keep the 17, nor does it restore the default of -1:
    // the value becomes 0.
    task.FromPropertyList(u"Name=x");
    EXPECT_EQ(0, task.GetDatabaseConnectionConfigurationId());
    task.FromPropertyList(u"DBConfig=abc");
    EXPECT_EQ(0, task.GetDatabaseConnectionConfigurationId());

    // The attribute is a key: it is read from XML and written in a copy and an assignment.
    task.LoadFromXml(Parse(u"<VxScriptTask DatabaseConnectionConfiguration=\"5\"/>").get());
    EXPECT_EQ(5, task.GetDatabaseConnectionConfigurationId());
    CVxScriptTask copy(task);
    EXPECT_EQ(5, copy.GetDatabaseConnectionConfigurationId());
    CVxScriptTask assigned;
    assigned = copy;
    EXPECT_EQ(5, assigned.GetDatabaseConnectionConfigurationId());
    EXPECT_TRUE(assigned.IsEqual(&copy));
}

TEST_F(VxScriptTaskTest, ReportNamesAppearInThePropertyListAndTheStateOutputOnlyWhenAListIsHeld)
{
    const struct {
        const char* pszCase;
        bool bList;
        std::vector<CString> vecNames;
        bool bKey;
        const char* pszReports;
        const char* pszElement;
    } cases[] = {
        {"never filled", false, {}, false, "", "<ReportNames></ReportNames>"},
        {"empty list", true, {}, true, "", "<ReportNames></ReportNames>"},
        {"two names", true, {u"Calls", u"A&B"}, true, "Calls;A&B",
         "<ReportNames><ReportName>Calls</ReportName><ReportName>A&amp;B</ReportName></ReportNames>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CVxScriptTask task;
        task.SetId(4);
        // Locking after the id is set gives the task its shared state, which the helper below
        // needs.
        task.Lock();
        if (c.bList)
            SetVxReportNames(task, c.vecNames);
        bool bPresent = false;
        // Names are joined with semicolons. The ampersand in "A&B" would end the entry if the list
        // did not escape it.
        EXPECT_EQ(c.pszReports, VxPropertyValue(task.ToPropertyList(), u"Reports", &bPresent));
        EXPECT_EQ(c.bKey, bPresent);
        // The XML looks the same for a list never filled and an empty one, so the property list is
        // the form that tells them apart.
        EXPECT_NE(std::string::npos, VxStateXml(task).find(c.pszElement)) << VxStateXml(task);
    }
    // A task without a state (not stored) writes no "Reports" and no state.
    CVxScriptTask unsaved;
    // Starts as true, so the check below proves that the helper has set it.
    bool bPresent = true;
    VxPropertyValue(unsaved.ToPropertyList(), u"Reports", &bPresent);
    EXPECT_FALSE(bPresent);
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(VxScriptTaskTest, ReadingReportsReplacesTheListEveryVersionSeesAndXmlChangesNothing)
{
    CVxScriptTask task;
    task.SetId(5);
    task.Lock();
    // Copied before the reports are read. The copy shares the state, so it must see a list that is
    // set through the other task later.
    const CVxScriptTask version(task);
    task.FromPropertyList(u"Id=5&Reports=Calls;Week");
    EXPECT_EQ(2, version.GetReportCount());
    ASSERT_NE(nullptr, version.GetReportNames());
    EXPECT_EQ((CVxScriptReportNames{u"Calls", u"Week"}), *version.GetReportNames());
    // An index past the end or below zero gives an empty name and raises no assert.
    const struct {
        int64_t nIndex;
        const char* pszName;
    } names[] = {{0, "Calls"}, {1, "Week"}, {2, ""}, {-1, ""}};
    for (const auto& n : names) EXPECT_EQ(n.pszName, U8(task.GetReportName(n.nIndex))) << n.nIndex;

    // An absent key keeps the list; the output-only element is not read.
    task.FromPropertyList(u"Id=5");
    EXPECT_EQ(2, task.GetReportCount());
    task.LoadFromXml(Parse(u"<VxScriptTask Id=\"5\"><ObjectState><ReportNames><ReportName>X</ReportName>"
                           u"</ReportNames></ObjectState></VxScriptTask>").get());
    EXPECT_EQ(2, task.GetReportCount());
    EXPECT_EQ(0, g_nAsserts);

    // Without a state: nothing to read or store, and a stored task without one is a fault.
    CVxScriptTask unsaved;
    EXPECT_EQ(0, unsaved.GetReportCount());
    EXPECT_EQ(nullptr, unsaved.GetReportNames());
    EXPECT_TRUE(unsaved.GetReportName(0).IsEmpty());
    EXPECT_EQ(0, g_nAsserts);
    // From here g_nAsserts is a running total. Storing names without a state raises the first
    // assert; asking a task that has an id but no state raises the second.
    unsaved.FromPropertyList(u"Reports=A");
    EXPECT_EQ(xmltest::AssertsInDebug(1), g_nAsserts.load());
    CVxScriptTask stateless;
    stateless.SetId(8);
    EXPECT_EQ(0, stateless.GetReportCount());
    EXPECT_EQ(xmltest::AssertsInDebug(2), g_nAsserts.load());
}

TEST_F(VxScriptTaskTest, ReportNamesCompareOneWayWithoutRegardToLetterCase)
{
    // Two tasks of their own states, equal in everything else (the same exports list, no fields).
    auto pExports = std::make_shared<CTaskExportArray>();
    // Each task gets a state of its own, since tasks that share one compare as equal whatever the
    // names are. The common exports list leaves the report names as the only possible difference.
    const auto makeTask = [&pExports](LONG nId) {
        auto pTask = std::make_shared<CVxScriptTask>();
        pTask->SetId(nId);
        pTask->Lock();
        pTask->GetTaskState()->SetExports(pExports);
        return pTask;
    };
    const struct {
        const char* pszCase;
        std::vector<CString> vecMine;
        std::vector<CString> vecTheirs;
        // True when each of our names is found in the other list; extra names there do not count.
        // (A) equals (A, B), but (A, B) does not equal (A) because B is missing. The result can
        // therefore change when the two sides are swapped.
        bool bEqual;
    } cases[] = {
        {"(A) vs (A, B)", {u"A"}, {u"A", u"B"}, true},
        {"(A, B) vs (A)", {u"A", u"B"}, {u"A"}, false},
        {"letter case", {u"calls"}, {u"CALLS"}, true},
        {"empty vs any", {}, {u"A"}, true},
        {"different", {u"A"}, {u"B"}, false},
    };
    for (const auto& c : cases) {
        auto pMine = makeTask(3);
        auto pTheirs = makeTask(3);
        SetVxReportNames(*pMine, c.vecMine);
        SetVxReportNames(*pTheirs, c.vecTheirs);
        EXPECT_EQ(c.bEqual, pMine->IsEqual(pTheirs.get())) << c.pszCase;
        EXPECT_EQ(c.bEqual, pMine->Equals(*pTheirs)) << c.pszCase;
    }
    // A list missing on either side is a difference; one shared state is always equal.
    auto pMine = makeTask(3);
    auto pTheirs = makeTask(3);
    SetVxReportNames(*pMine, {u"A"});
    EXPECT_FALSE(pMine->IsEqual(pTheirs.get()));
    EXPECT_FALSE(pTheirs->IsEqual(pMine.get()));
    // The copy shares the state of pTheirs, so setting B through it changes the names of both
    // tasks.
    CVxScriptTask version(*pTheirs);
    SetVxReportNames(version, {u"B"});
    EXPECT_TRUE(version.IsEqual(pTheirs.get()));
    EXPECT_EQ(0, g_nAsserts);

    // States: only the very same one is equal.
    auto pState = VxScriptStateOf(*pMine);
    EXPECT_TRUE(pState->IsEqual(*pState));
    EXPECT_TRUE(pState->Equals(*pState));
    EXPECT_FALSE(pState->IsEqual(*VxScriptStateOf(*pTheirs)));
    // The same comparison through a pointer to the base class must give the same answer.
    EXPECT_FALSE(pState->IsEqual(static_cast<const CXmlSerializable*>(VxScriptStateOf(*pTheirs).get())));
}

TEST_F(VxScriptTaskTest, TheReportFileNameCarriesTheLocalTimeAtEveryPhaseOfTheClock)
{
    CScopedTimeZone zone("Europe/Berlin");
    CVxScriptTask task;
    task.SetId(7);
    // The state created here holds the report names. Without it the file name would have no report
    // to refer to.
    task.Lock();
    task.SetName(u"Morning");
    SetVxReportNames(task, {u"Calls", u"Week"});
    const struct {
        WORD wYear, wMonth, wDay, wHour, wMinute, wSecond;  // UTC
        int64_t nIndex;
        // Task name, report name and local time, with hyphens in place of colons, which Windows
        // does not allow in file names. The offset can change the date: 23:30 UTC on 3 March is
        // 00:30 on 4 March. In July two hours are added, so 12:00:59 becomes 14:00:59. Index 2 or
        // -1 names no report and gives an empty text.
        const char* pszExpected;
    } cases[] = {
        {2024, 3, 3, 13, 5, 9, 0, "Morning - Calls [2024-03-03 14-05-09]"},
        {2024, 3, 3, 23, 30, 0, 1, "Morning - Week [2024-03-04 00-30-00]"},
        {2024, 7, 1, 12, 0, 59, 0, "Morning - Calls [2024-07-01 14-00-59]"},
        {2024, 12, 31, 22, 59, 59, 1, "Morning - Week [2024-12-31 23-59-59]"},
        {2024, 3, 3, 13, 5, 9, 2, ""},
        {2024, 3, 3, 13, 5, 9, -1, ""},
    };
    for (const auto& c : cases) {
        CTestClock clock(c.wYear, c.wMonth, c.wDay, c.wHour, c.wMinute, c.wSecond);
        EXPECT_EQ(c.pszExpected, U8(task.GetReportDefaultFileName(c.nIndex))) << c.pszExpected;
    }
    CTestClock clock(2024, 3, 3, 13, 5, 9);
    // The step is in milliseconds: 61 seconds after 13:05:09 UTC is 13:06:10, or 14:06:10 in
    // Berlin. The time is thus taken anew at each call.
    clock.Advance(61000);
    EXPECT_EQ("Morning - Calls [2024-03-03 14-06-10]", U8(task.GetReportDefaultFileName(0)));
}
