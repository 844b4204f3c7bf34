// The shared project part: defaults, copies, unordered comparison, the XML and property-list forms, and
// the check of a task's fields against the declared parameters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/contacts/callbackoptions.h"
#include "model/tasks/project.h"
#include "model/tasks/projectparametervalue.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskfield.h"
#include "referencefixtures.h"
#include "tevcmn/compatibilitycheck.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;

namespace {

// Gives a pointer to const, as the parameter lists here hold them. Without a third argument the
// default value is empty, as in Parameter(5, u"Old").
std::shared_ptr<const CProjectParameter> Parameter(LONG nId, const char16_t* pszName, const char16_t* pszDefault = u"")
{
    return std::make_shared<CProjectParameter>(nId, CString(pszName), CString(pszDefault));
}

CTaskFieldArray Fields(std::vector<const char16_t*> vecNames)
{
    CTaskFieldArray arr;
    for (const char16_t* pszName : vecNames) {
        // A null name becomes a null entry instead of being dropped, so Fields({u"Region",
        // nullptr}) has two elements and the check under test meets the gap.
        if (!pszName) {
            arr.Add(nullptr);
            continue;
        }
        auto pField = std::make_shared<CTaskField>();
        pField->m_strName = pszName;
        arr.Add(pField);
    }
    return arr;
}

std::vector<LONG> RouteIds(const CProjectBase& project)
{
    // The vector starts with a foreign value: if GetNextRouteIds appended instead of replacing,
    // -99 would show up in each list compared below, and an empty route list would not come back
    // empty.
    std::vector<LONG> vec{-99};
    project.GetNextRouteIds(vec);
    return vec;
}

class ProjectTest : public xmltest::CAssertCounter {
protected:
    // The registries are static and outlive a test. TaskFieldsNeedParametersOfTheirExactName first
    // expects project 8 to be unknown, which holds only if no earlier test leaves it stored. The
    // base class is torn down last.
    void TearDown() override
    {
        CProject::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    // The project that most tests start from. Its settings differ from those of a new project (5
    // calls instead of 30, 25 seconds instead of 30, task 4 instead of 0), so a field lost in a
    // copy or a read shows as a difference. The two arguments let a test vary just the parameters
    // or the routes.
    static CProject Sample(std::vector<std::shared_ptr<const CProjectParameter>> vecParameters =
                               {Parameter(1, u"Region", u"north"), Parameter(2, u"[Route]Next", u"7")},
                           std::vector<LONG> vecRouteIds = {3, 9})
    {
        CProject project;
        project.SetId(8);
        // The ampersand and the angle brackets need escaping in XML, and the ampersand also
        // separates the pairs of a property list.
        project.SetName(CString(u"Main & <IVR>"));
        project.SetDescription(CString(u"inbound"));
        project.SetVxDesignProjectId(12);
        project.SetMaxSimultaneousCalls(5);
        project.SetNoAnswerTime(25);
        project.SetDetectAnsweringMachine(true);
        project.SetFaxDetection(true);
        project.SetTaskId(4);
        auto pOptions = std::make_shared<CCallbackOptions>();
        // The line break has to survive both text forms, or the read-back comparisons fail.
        pOptions->SetCallbackScript(CString(u"Sub Main\r\nEnd Sub"));
        pOptions->SetForceUnusedContacts(true);
        // 0.25 has an exact binary form, so its text and the comparison after reading need no
        // tolerance.
        pOptions->SetForceUnusedContactsLevel(0.25);
        project.SetCallbackOptions(pOptions);
        for (const auto& pParameter : vecParameters) project.AddParameter(pParameter);
        for (LONG nRouteId : vecRouteIds) project.AddNextRouteId(nRouteId);
        return project;
    }
};

}  // namespace

TEST_F(ProjectTest, NewProjectHasTheDefaults)
{
    const CProject project;
    EXPECT_EQ(project.GetObjectType(), 5);
    EXPECT_EQ(project.GetMaxSimultaneousCalls(), 30);
    EXPECT_EQ(project.GetNoAnswerTime(), 30);
    EXPECT_FALSE(project.GetDetectAnsweringMachine());
    EXPECT_FALSE(project.GetFaxDetection());
    EXPECT_EQ(project.GetTaskId(), 0);
    EXPECT_EQ(project.GetVxDesignProjectId(), 0);
    // An assertion that stops the test, because the next line dereferences the pointer. A new
    // project has options with default contents, which is not the same as having none.
    ASSERT_NE(project.GetCallbackOptions(), nullptr);
    EXPECT_TRUE(project.GetCallbackOptions()->IsEqual(CCallbackOptions()));
    EXPECT_EQ(project.GetParameterCount(), 0);
    EXPECT_TRUE(RouteIds(project).empty());
    EXPECT_EQ(CProjectParameter().GetId(), 0);
}

TEST_F(ProjectTest, CopiesAreDeepAndTakeEveryProjectField)
{
    const CProject source = Sample();
    const CProject copy(source);
    EXPECT_TRUE(copy.IsEqualTo(source));
    // Equality alone would also hold if both projects shared one object. Different pointers with
    // equal contents show that the options, and below them the parameters, were duplicated.
    EXPECT_NE(copy.GetCallbackOptions(), source.GetCallbackOptions());
    ASSERT_EQ(copy.GetParameterCount(), 2);
    EXPECT_NE(copy.GetParameter(0), source.GetParameter(0));
    EXPECT_TRUE(copy.GetParameter(1)->IsEqualTo(*source.GetParameter(1)));

    CProject assigned;
    // The target is filled first, so the assignment has to replace its lists. If it appended, the
    // routes would read 77, 3, 9.
    assigned.AddParameter(Parameter(5, u"Old"));
    assigned.AddNextRouteId(77);
    assigned = source;
    EXPECT_TRUE(assigned.IsEqualTo(source));
    EXPECT_EQ(RouteIds(assigned), (std::vector<LONG>{3, 9}));

    // A project without callback options hands that on.
    CProject bare;
    bare.SetCallbackOptions(nullptr);
    // The copy keeps the null and does not fall back to the default options that a new project
    // gets.
    EXPECT_EQ(CProject(bare).GetCallbackOptions(), nullptr);

    // The default project's take-over: settings only.
    CProject loaded;
    loaded.SetName(CString(u"Loaded"));
    // The task and the callback options come over, while the name, the parameters and the routes
    // of the target stay as they were.
    loaded.CopySettingsFrom(source);
    EXPECT_EQ(loaded.GetTaskId(), 4);
    EXPECT_TRUE(loaded.GetCallbackOptions()->IsEqual(*source.GetCallbackOptions()));
    EXPECT_EQ(loaded.GetParameterCount(), 0);
    EXPECT_TRUE(RouteIds(loaded).empty());
    EXPECT_EQ(loaded.GetName(), CString(u"Loaded"));
}

TEST_F(ProjectTest, ParametersAndRoutesCompareInAnyOrder)
{
    const CProject a = Sample();
    // The same two parameters and two routes as in the sample, both in reverse order.
    const CProject b = Sample({Parameter(2, u"[Route]Next", u"7"), Parameter(1, u"Region", u"north")}, {9, 3});
    EXPECT_TRUE(a.IsEqualTo(b));
    // Compared from both sides, since a search of one list in the other need not give the same
    // answer when the roles change.
    EXPECT_TRUE(b.IsEqualTo(a));
    EXPECT_TRUE(a.Equals(b));

    struct Case {
        const char* pszWhat;
        std::vector<std::shared_ptr<const CProjectParameter>> vecParameters;
        std::vector<LONG> vecRouteIds;
    };
    // Each case changes one thing. Names and defaults compare with case. With one parameter twice
    // the counts agree and each entry of the candidate is found in the sample, so only a search
    // for the sample's parameter 2 reveals the difference. Routes 3, 9, 9 hold the same values as
    // 3, 9 and differ by count alone.
    const Case cases[] = {
        {"a name in another case", {Parameter(1, u"region", u"north"), Parameter(2, u"[Route]Next", u"7")}, {3, 9}},
        {"another default", {Parameter(1, u"Region", u"North"), Parameter(2, u"[Route]Next", u"7")}, {3, 9}},
        {"another id", {Parameter(3, u"Region", u"north"), Parameter(2, u"[Route]Next", u"7")}, {3, 9}},
        {"one parameter twice", {Parameter(1, u"Region", u"north"), Parameter(1, u"Region", u"north")}, {3, 9}},
        {"a parameter fewer", {Parameter(1, u"Region", u"north")}, {3, 9}},
        {"another route", {Parameter(1, u"Region", u"north"), Parameter(2, u"[Route]Next", u"7")}, {3, 10}},
        {"a route more", {Parameter(1, u"Region", u"north"), Parameter(2, u"[Route]Next", u"7")}, {3, 9, 9}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(a.IsEqualTo(Sample(c.vecParameters, c.vecRouteIds))) << c.pszWhat;
    // The copy differs in fax detection only, so the flag takes part in the comparison. The XML
    // test below depends on that.
    CProject other(a);
    other.SetFaxDetection(false);
    EXPECT_FALSE(a.IsEqualTo(other));
}

TEST_F(ProjectTest, ProjectWithoutCallbackOptionsWritesNoneOfThem)
{
    CProject a = Sample();
    a.SetCallbackOptions(nullptr);
    const CString strList = a.ToPropertyList();
    // Without options the keys are absent altogether, not written with empty or default values, so
    // a reader can tell them from options that are present.
    for (const char16_t* pszKey :
         {u"CallbackOptions", u"IsForceUnusedContacts", u"ForceUnusedContactsLevel", u"CallbackShifts", u"CallbackScript"})
        EXPECT_FALSE(CPropertyList(strList, false).HasProperty(pszKey)) << testsupport::U8(CString(pszKey));
    EXPECT_EQ(xmltest::Xml(a).find("<CallbackOptions"), std::string::npos);

    CProject b(a);
    // Two projects without options are equal. The null pointer has to be handled before the
    // contents are compared.
    EXPECT_TRUE(a.IsEqualTo(b));
    b.SetCallbackOptions(std::make_shared<CCallbackOptions>());
    // No options and default options count as different, and the null may stand on either side of
    // the comparison.
    EXPECT_FALSE(a.IsEqualTo(b));
    EXPECT_FALSE(b.IsEqualTo(a));
}

TEST_F(ProjectTest, PropertyListIsWrittenInOrderAndReadBack)
{
    const CProject project = Sample();
    const CString strText = project.ToPropertyList();
    const std::string s = testsupport::U8(strText);
    // The keys in their order.
    size_t nAt = 0;
    // Name, CallbackScript and PNAME1 are looked up without their values, as those hold characters
    // that the list may encode. The read-back at the end covers their contents.
    for (const char* pszKey : {"Id=8&", "&Name=", "&Desc=", "&Deleted=0&", "&KvId=12&", "&NoAnswTime=25&", "&DAM=1&", "&DF=1&",
                               "&SurveyId=4&", "&MaxSimCalls=5&", "&CallbackOptions=", "&IsForceUnusedContacts=1&",
                               "&ForceUnusedContactsLevel=0.25&", "&CallbackShifts=", "&CallbackScript=", "&ParamCnt=2&",
                               "&PID0=1&", "&PNAME0=Region&", "&PDEF0=north&", "&PID1=2&", "&PNAME1=", "&PDEF1=7&",
                               "&NextRouteIds=3,9"}) {
        const size_t nFound = s.find(pszKey, nAt);
        ASSERT_NE(nFound, std::string::npos) << pszKey << " in " << s;
        // The search goes on one character after the start of the match, not after its end,
        // because neighbours share an ampersand. If "Id=8&" is found at 0, "&Name=" begins at 4,
        // inside that match. Starting at 5 would miss it.
        nAt = nFound + 1;
    }
    CProject read;
    read.FromPropertyList(strText);
    // The reader starts from a default project, so equality means that each compared field was
    // carried by the text.
    EXPECT_TRUE(read.IsEqualTo(project)) << s;
    // Writing what was read gives the same text again, so repeated saving does not change it.
    EXPECT_EQ(read.ToPropertyList(), strText);
}

TEST_F(ProjectTest, PropertyListWithoutListsOrCallbackKeysResetsThem)
{
    CProject project = Sample();
    // The text has neither parameters nor routes and names a single callback key. Both lists end
    // up empty and the callback options are rebuilt from defaults, while a plain field such as the
    // task Id is left alone.
    project.FromPropertyList(CString(u"Name=Other&ForceUnusedContactsLevel=1.5&DF=0"));
    EXPECT_EQ(project.GetName(), CString(u"Other"));
    EXPECT_EQ(project.GetTaskId(), 4);  // absent keys leave their fields
    EXPECT_FALSE(project.GetFaxDetection());
    EXPECT_EQ(project.GetParameterCount(), 0);
    EXPECT_TRUE(RouteIds(project).empty());
    const std::shared_ptr<const CCallbackOptions> pOptions = project.GetCallbackOptions();
    ASSERT_NE(pOptions, nullptr);
    EXPECT_FALSE(pOptions->GetForceUnusedContacts());
    // The text said 1.5, and the level reads back as 1.0.
    EXPECT_EQ(pOptions->GetForceUnusedContactsLevel(), 1.0);
    // The sample's script is gone: options are not merged with the ones the project had before.
    EXPECT_TRUE(pOptions->GetCallbackScript().IsEmpty());

    // A project without options gets new ones from a property list.
    project.SetCallbackOptions(nullptr);
    // The reader must not rely on existing options. With a null pointer it has to make an object
    // before it can store the script.
    project.FromPropertyList(CString(u"CallbackScript=x"));
    ASSERT_NE(project.GetCallbackOptions(), nullptr);
    EXPECT_EQ(project.GetCallbackOptions()->GetCallbackScript(), CString(u"x"));
}

TEST_F(ProjectTest, XmlRoundTripLeavesFaxDetection)
{
    const CProject project = Sample();
    const CString strXml = xmltest::XmlOf(project);
    const std::string s = testsupport::U8(strXml);
    // Position 0, so the element opens the text and no XML declaration comes before it.
    EXPECT_EQ(s.find("<IVRProject "), 0u) << s;
    // The XML form leaves this setting out, while the property list carries it as DF.
    EXPECT_EQ(s.find("FaxDetection"), std::string::npos) << s;
    EXPECT_NE(s.find("NextRouteIds=\"3,9\""), std::string::npos) << s;
    EXPECT_NE(s.find("<ProjectParameters><ProjectParameter DefaultValue=\"north\" Id=\"1\" Name=\"Region\" />"), std::string::npos)
        << s;
    EXPECT_NE(s.find("<CallbackOptions"), std::string::npos) << s;

    CProject read;
    // False here and true in the source, so the check after loading shows that LoadFromXml leaves
    // the flag untouched.
    read.SetFaxDetection(false);
    // The stale parameter and the route 44 must disappear on loading. If the lists were only added
    // to, the equality below would fail.
    read.AddParameter(Parameter(9, u"Stale"));
    read.AddNextRouteId(44);
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_FALSE(read.GetFaxDetection());
    // Set by hand, because the comparison includes the flag and the XML could not deliver it.
    read.SetFaxDetection(true);
    EXPECT_TRUE(read.IsEqualTo(project)) << testsupport::U8(xmltest::XmlOf(read));

    // An empty route list is written too.
    CProject empty;
    // The attribute is present with an empty value, so a reader sees an empty list and not a
    // missing one.
    EXPECT_NE(xmltest::Xml(empty).find("NextRouteIds=\"\""), std::string::npos) << xmltest::Xml(empty);
}

TEST_F(ProjectTest, ParameterListEntriesAndFaults)
{
    CProject project;
    // A null parameter is refused with -1 and does not take up a place in the list.
    EXPECT_EQ(project.AddParameter(nullptr), -1);
    EXPECT_EQ(project.GetParameterCount(), 0);
    EXPECT_EQ(project.AddParameter(Parameter(3, u"A")), 0);
    // The result is the index of the new entry, the same index that GetParameter takes.
    EXPECT_EQ(project.AddParameter(Parameter(4, u"B")), 1);
    EXPECT_EQ(project.AddNextRouteId(6), 0);
    // A repeated route Id is accepted and gets its own position, so the list does not filter
    // duplicates.
    EXPECT_EQ(project.AddNextRouteId(6), 1);
    EXPECT_EQ(project.GetParameter(1)->GetName(), CString(u"B"));

    // Out of range: a fault, answered with a default parameter.
    for (int64_t nIndex : {int64_t{-1}, int64_t{2}}) {
        const std::shared_ptr<const CProjectParameter> pParameter = project.GetParameter(nIndex);
        // Callers may dereference the result even after a wrong index.
        ASSERT_NE(pParameter, nullptr);
        EXPECT_EQ(pParameter->GetId(), 0);
        EXPECT_TRUE(pParameter->GetName().IsEmpty());
    }
    // The count covers the whole test, so another faulty call added above changes the number
    // expected here.
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(4));
}

TEST_F(ProjectTest, RouteParameters)
{
    struct Case {
        const char16_t* pszName;
        bool bRoute;
    };
    // The name must begin with the word in brackets, in upper or lower case, and nothing has to
    // follow it. "[ROUTE" lacks the closing bracket, "[ROUTX]Next" has the right length but a
    // wrong letter, and "Route" has no brackets.
    const Case cases[] = {
        {u"[ROUTE]Next", true}, {u"[route]x", true}, {u"[Route]", true}, {u"[ROUTE", false},
        {u"[ROUTX]Next", false}, {u"Route", false},  {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProjectParameter(1, CString(c.pszName), CString()).IsRouteParameter(), c.bRoute)
            << testsupport::U8(CString(c.pszName));
}

TEST_F(ProjectTest, TaskFieldsNeedParametersOfTheirExactName)
{
    const CProject project = Sample();
    // The text put in beforehand shows that the check appends to the message and never clears it.
    CString strMessage(u"before\r\n");
    CQuestionnaireCompatibilityCheckResultList results;
    // No fields means nothing to look for, so the check passes whatever the project declares.
    EXPECT_TRUE(project.CheckTaskFields(CTaskFieldArray(), &strMessage, &results));
    // The null entry is passed over. It raises an assertion but neither fails the check nor adds a
    // message line.
    EXPECT_TRUE(project.CheckTaskFields(Fields({u"Region", nullptr, u"[Route]Next"}), &strMessage, &results));
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(1));  // the empty field
    EXPECT_EQ(strMessage, CString(u"before\r\n"));
    EXPECT_TRUE(results.IsEmpty());

    // Unlike the route prefix, field names compare with case: 'region' misses although 'Region' is
    // declared. The check goes on after a miss, so 'Brand' is reported as well.
    EXPECT_FALSE(project.CheckTaskFields(Fields({u"region", u"Region", u"Brand"}), &strMessage, &results));
    // One line per missing field, in field order, each with its own line end. The project name
    // appears as it is, without escaping.
    EXPECT_EQ(strMessage, CString(u"before\r\nImported field 'region' was not found in project 'Main & <IVR>'\r\n"
                                  u"Imported field 'Brand' was not found in project 'Main & <IVR>'\r\n"));
    ASSERT_EQ(results.GetCount(), 2);
    EXPECT_EQ(results.GetAt(0), CQuestionnaireCompatibilityCheckResult(22, 0, CString(u"region"), CString(u"Main & <IVR>")));
    EXPECT_EQ(results.GetAt(1).GetObjectName(), CString(u"Brand"));
    // The message and the result list can both be left out when just the answer matters.
    EXPECT_FALSE(project.CheckTaskFields(Fields({u"Brand"})));

    // Through the registry: an unknown project fails without a word.
    strMessage.Empty();
    EXPECT_FALSE(CProjectBase::CheckTaskFieldsOfProject(8, Fields({u"Region"}), &strMessage));
    // From here on project 8 can be found by its Id. The same call with 'Region' failed two lines
    // above and passes now.
    ASSERT_TRUE(CProject::Add(std::make_shared<CProject>(project), true));
    EXPECT_TRUE(CProjectBase::CheckTaskFieldsOfProject(8, Fields({u"Region"}), &strMessage));
    EXPECT_FALSE(CProjectBase::CheckTaskFieldsOfProject(8, Fields({u"Brand"}), &strMessage, &results));
    EXPECT_EQ(strMessage, CString(u"Imported field 'Brand' was not found in project 'Main & <IVR>'\r\n"));
    // Two results came from the earlier check and one from this one: like the message, the list is
    // appended to.
    EXPECT_EQ(results.GetCount(), 3);
}

TEST_F(ProjectTest, TaskCompatibilityChecksTheTasksFields)
{
    // Task 4 needs two fields of which the project declares one, task 5 needs just the declared
    // one, and task 6 has none.
    reffixture::AddSurveyTask(4, false, {CString(u"Region"), CString(u"Brand")});
    reffixture::AddSurveyTask(5, false, {CString(u"Region")});
    reffixture::AddSurveyTask(6, false);
    const CProject project = Sample();
    CString strMessage(u"kept ");
    EXPECT_FALSE(project.CheckTaskCompatibility(4, strMessage));
    // 'Region' is declared and stays out of the message. The text already there is kept.
    EXPECT_EQ(strMessage, CString(u"kept Imported field 'Brand' was not found in project 'Main & <IVR>'\r\n"));
    EXPECT_TRUE(project.CheckCompatibility(5));
    EXPECT_TRUE(project.CheckCompatibility(6));

    // A task the registry does not hold: false, and no line.
    strMessage.Empty();
    EXPECT_FALSE(project.CheckCompatibility(99, &strMessage));
    EXPECT_TRUE(strMessage.IsEmpty());

    // The default project serves only a task without fields, whatever it declares.
    CProject defaultProject(project);
    // The Id 0 is what makes this copy the default project. It still declares 'Region', yet that
    // field is reported as missing, and the message names the project 'Default' instead of its own
    // name.
    defaultProject.SetId(0);
    EXPECT_FALSE(defaultProject.CheckCompatibility(4, &strMessage));
    EXPECT_EQ(strMessage, CString(u"Imported field 'Region' was not found in project 'Default'\r\n"
                                  u"Imported field 'Brand' was not found in project 'Default'\r\n"));
    EXPECT_TRUE(defaultProject.CheckCompatibility(6, &strMessage));
}

TEST_F(ProjectTest, ParameterAndValueXmlAndEquality)
{
    // The default value holds the three characters that XML must escape inside a quoted attribute,
    // and the exact text below also fixes the order of the attributes.
    const CProjectParameter parameter(4, CString(u"Region"), CString(u"a<b & \"c\""));
    const std::string s = xmltest::Xml(parameter);
    EXPECT_EQ(s, "<ProjectParameter DefaultValue=\"a&lt;b &amp; &quot;c&quot;\" Id=\"4\" Name=\"Region\" />");
    CProjectParameter read;
    read.LoadFromXml(xmltest::Parse(CString::FromUtf8(s.c_str())).get());
    EXPECT_TRUE(read.Equals(parameter));
    // Just the case of the first letter changes, and that is enough to make the parameters differ.
    read.SetDefaultValue(CString(u"A<b & \"c\""));
    EXPECT_FALSE(read.Equals(parameter));

    CProjectParameterValue value;
    value.SetId(2);
    value.SetParameterId(4);
    value.SetValue(CString(u"north"));
    CProjectParameterValue other(value);
    EXPECT_TRUE(other.Equals(value));
    // Both Ids still agree after the copy, so the difference comes from the value alone, again by
    // case.
    other.SetValue(CString(u"North"));
    EXPECT_FALSE(other.Equals(value));
}
