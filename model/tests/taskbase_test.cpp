// The task base: the three kinds, the "Task" element, the property-list form, task equality and the
// state keys.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/stringtable.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/carray.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;
using xmltest::Xml;

namespace {

class TaskBaseTest : public xmltest::CAssertCounter {
protected:
    // EraseAll is static in both classes, so what it clears is held outside the fixture and would
    // otherwise be carried into the next test. The base class comes last.
    void TearDown() override
    {
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }
};

// The names come back in the order in which the text holds them, so a comparison with a fixed
// vector checks the order of the keys as well as their presence. The values are dropped.
std::vector<std::string> TaskPropertyNames(const CString& strText)
{
    const CPropertyList list(strText);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    std::vector<std::string> vec;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) vec.push_back(U8(arrNames[i]));
    return vec;
}

// The fields are numbered from 0 in the order of the names: for "Age" and "City" m_nQuestion is 0
// and 1. FieldsAndExportsTravelThroughTheState relies on that number. Each call makes new field
// objects, so two calls with the same names share nothing.
std::shared_ptr<const CTaskFieldArray> TaskFieldsOf(std::initializer_list<const char16_t*> names)
{
    auto pFields = std::make_shared<CTaskFieldArray>();
    LONG nQuestion = 0;
    for (const char16_t* pszName : names) {
        auto pField = std::make_shared<CTaskField>();
        pField->m_strName = pszName;
        pField->m_nQuestion = nQuestion++;
        pFields->Add(std::move(pField));
    }
    return pFields;
}

}  // namespace

TEST(TaskBaseKinds, EachKindAnswersItsRowOfTheKindsTable)
{
    CVBScriptTask vbscript;
    // This task has a name of its own, unlike the other two in the table, because its application
    // id has to be set first. The row expects that 7 back.
    vbscript.SetApplicationId(7);
    const struct {
        // The survey and the VxScript task in the table are temporaries. Bound to a reference
        // member by brace initialization, they live as long as the array. Giving this struct a
        // constructor would end that and leave the references dangling.
        const CTaskBase& task;
        int nKind;
        SHORT nObjectType;
        const char* pszElement;
        const char* pszKindName;
        const char* pszExtension;
        int nApplicationId;
        LONG nLockKeepId;
        UINT nDisplayNameId;
    } kinds[] = {
        {CSurveyTask(), 0, 71, "SurveyTask", "Survey", ".qex", 0, 0, 63013},
        {vbscript, 1, 72, "VBScriptTask", "VBScript", ".sqx", 7, -1, 62454},
        {CVxScriptTask(), 2, 73, "VxScriptTask", "VxScript", ".vxx", 11, -2, 62456},
    };
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.pszElement);
        EXPECT_EQ(row.nKind, row.task.GetTaskKind());
        EXPECT_EQ(row.nObjectType, row.task.GetObjectType());
        EXPECT_EQ(row.pszElement, U8(row.task.GetXmlClassName()));
        EXPECT_EQ(row.pszKindName, U8(row.task.GetTaskKindName()));
        EXPECT_EQ(row.pszExtension, U8(row.task.GetFileExtension()));
        EXPECT_EQ(row.nApplicationId, row.task.GetApplicationId());
        EXPECT_EQ(row.nLockKeepId, row.task.GetLockKeepId());
        // If the text could not be loaded, both sides of the next comparison would be empty and it
        // would pass, so an empty name is ruled out first.
        EXPECT_FALSE(row.task.GetKindDisplayName().IsEmpty());
        EXPECT_EQ(U8(LoadStringText(row.nDisplayNameId)), U8(row.task.GetKindDisplayName()));
        // The three questions are asked of every row, so each kind must say yes to its own and no
        // to the other two.
        EXPECT_EQ(row.nKind == 0, row.task.IsSurveyTask());
        EXPECT_EQ(row.nKind == 1, row.task.IsVBScriptTask());
        EXPECT_EQ(row.nKind == 2, row.task.IsVxScriptTask());
        // Script tasks have no exports to scan; a survey without a state has none it could scan.
        EXPECT_EQ(row.nKind != 0, row.task.RefreshExports());
    }
}

TEST_F(TaskBaseTest, ATaskOfNoKindAssertsAndAnswersItsDefaults)
{
    // A plain CTask has no row in the table of kinds. Kind and application id then fall back to -1
    // and the texts to empty ones, while the element name and the lock keep id still have real
    // answers. That id is 0, the same as a survey's, so it does not tell the two apart.
    const CTask task;
    EXPECT_EQ("Task", U8(task.GetXmlClassName()));
    EXPECT_EQ(0, task.GetLockKeepId());
    EXPECT_EQ(-1, task.GetTaskKind());
    EXPECT_TRUE(task.GetTaskKindName().IsEmpty());
    EXPECT_TRUE(task.GetFileExtension().IsEmpty());
    EXPECT_TRUE(task.GetKindDisplayName().IsEmpty());
    EXPECT_EQ(-1, task.GetApplicationId());
    // An unstored task has no state to load: not ready, and no fault.
    EXPECT_FALSE(task.SetReady(0));
    // The kind name asks for the kind.
    EXPECT_EQ(AssertsInDebug(5), g_nAsserts);
}

TEST_F(TaskBaseTest, StateTextFollowsWhatTheTaskIsDoingFirst)
{
    CTask task;
    EXPECT_EQ(U8(LoadStringText(61245)), U8(task.GetStateText()));  // no state: running
    // The flags set below live in the state, so the task needs an id and a Lock before the loop.
    task.SetId(4);
    task.Lock();
    // The order of precedence is loading, importing, exporting, completed, and last the text for
    // running. From the second row on, each row adds one flag and keeps the earlier ones: with
    // exporting and completed both set the answer is 63839, the text for exporting, and with all
    // four set it is 62859, the one for loading.
    const struct {
        bool bLoading, bImporting, bExporting, bCompleted;
        UINT nTextId;
    } cases[] = {
        {false, false, false, false, 61245}, {false, false, false, true, 63174}, {false, false, true, true, 63839},
        {false, true, true, true, 62860},    {true, true, true, true, 62859},
    };
    for (const auto& c : cases) {
        // All four flags are written in every round, so nothing is left over from the row before.
        task.SetLoading(c.bLoading);
        task.SetDataBeingImported(c.bImporting);
        task.SetDataBeingExported(c.bExporting);
        task.SetCompleted(c.bCompleted);
        EXPECT_EQ(U8(LoadStringText(c.nTextId)), U8(task.GetStateText())) << c.nTextId;
    }
}

TEST_F(TaskBaseTest, CopiesShareTheSettingsPartsListsAndStateButNotTheirLaterChanges)
{
    CSurveyTask task;
    task.SetId(3);
    task.SetPath(u"C:\\Surveys\\a.qes");
    task.SetDefaultLanguage(u"de");
    task.SetListOrderText(u"4;-5");
    // The state must exist before the copy is made, because the copy takes over the state the task
    // has at that moment.
    task.Lock();
    CSurveyTask copy(task);
    // These lines compare pointers and not contents: after copying, both tasks refer to the very
    // same objects.
    EXPECT_EQ(task.GetDiallingProperties(), copy.GetDiallingProperties());
    EXPECT_EQ(task.GetCallbackOptions(), copy.GetCallbackOptions());
    EXPECT_EQ(task.GetConfiguredLists(), copy.GetConfiguredLists());
    EXPECT_EQ(task.GetState(), copy.GetState());
    EXPECT_EQ("de", U8(copy.GetDefaultLanguage()));

    // A part may be shared by several tasks, so it is not changed in place. The pattern is to copy
    // the part, change the copy and set the new pointer, as is done here, and the original task
    // keeps its old part.
    auto pDialing = std::make_shared<CDiallingProperties>(*copy.GetDiallingProperties());
    copy.SetDiallingProperties(pDialing);
    EXPECT_NE(task.GetDiallingProperties(), copy.GetDiallingProperties());

    CVBScriptTask target;
    target.SetPath(u"old");
    // Going through a reference to the base makes the assignment of CTaskBase run, not the one of
    // CVBScriptTask.
    CTaskBase& base = target;
    base = static_cast<const CTaskBase&>(base);  // assigning to itself changes nothing
    EXPECT_EQ("old", U8(target.GetPath()));
}

TEST_F(TaskBaseTest, DefaultTaskWritesEmptyAttributesTheFourPartsAndEmptyListSettings)
{
    const CSurveyTask task;
    const std::string strXml = Xml(task);
    // The search is for pieces of text, so it proves that they are there but says nothing about
    // their order. The last piece also fixes that an empty list setting is written as an empty
    // "Lists" element and not left out.
    for (const char* psz : {"Path=\"\"", "WorkingDirectory=\"\"", "VisibleFields=\"\"", "DefaultLanguage=\"\"",
                            "<DialingSettings", "<AppointmentSettings", "<CallResultSettings", "<CallbackOptions",
                            "<ListsSettings ListsFinishFirst=\"false\"><Lists></Lists></ListsSettings>"})
        EXPECT_NE(std::string::npos, strXml.find(psz)) << psz << "\n" << strXml;
    // The blank after "List" matters: it finds an entry with attributes, but not "<Lists>" or
    // "<ListsSettings", which are expected in the text.
    EXPECT_EQ(std::string::npos, strXml.find("<List ")) << strXml;
    EXPECT_EQ(std::string::npos, strXml.find("<ObjectState")) << strXml;

    // A task with a state writes it.
    CSurveyTask stored;
    // An id and a Lock are what separates this survey from the one above, and they are enough for
    // the state to be written.
    stored.SetId(8);
    stored.Lock();
    EXPECT_NE(std::string::npos, Xml(stored).find("<ObjectState"));
}

TEST_F(TaskBaseTest, ReadingXmlKeepsTheFolderTheStateAndAnEqualPart)
{
    CSurveyTask source;
    // The test parser takes a backslash for an escape: paths with slashes.
    source.SetPath(u"C:/Surveys/new.qes");
    // The source gets a folder and an agent count that differ from the target's, so a value that
    // wrongly came across would show: "C:/Elsewhere" against "C:/Tasks/8", and 9 against 2.
    source.SetWorkingDirectory(u"C:/Elsewhere");
    source.SetVisibleFields(u"Name;City");
    source.SetDefaultLanguage(u"fr");
    source.SetId(8);
    source.Lock();
    source.SetAgentsCount(9);
    const CString strXml = CXmlSerializable::ObjectToXml(&source);
    // If the state were missing from the text, the later check that it is ignored would pass
    // without proving anything, so the test stops here.
    ASSERT_NE(std::string::npos, U8(strXml).find("<ObjectState")) << U8(strXml);

    CSurveyTask target;
    target.SetId(8);
    target.Lock();
    target.SetWorkingDirectory(u"C:/Tasks/8");
    target.SetAgentsCount(2);
    // The pointers are kept for comparing identity later. Holding them also keeps the old parts
    // alive, so a new part can't turn up at the same address and pass for the old one.
    const std::shared_ptr<const CDiallingProperties> pDialing = target.GetDiallingProperties();
    const std::shared_ptr<const CCallbackOptions> pCallback = target.GetCallbackOptions();
    target.LoadFromXml(Parse(strXml).get());

    EXPECT_EQ("C:/Surveys/new.qes", U8(target.GetPath()));
    EXPECT_EQ("Name;City", U8(target.GetVisibleFields()));
    EXPECT_EQ("fr", U8(target.GetDefaultLanguage()));
    EXPECT_EQ("C:/Tasks/8", U8(target.GetWorkingDirectory()));
    EXPECT_EQ(2, target.GetAgentsCount());
    // The second text consists of nothing but a state. Neither the agent count nor the completed
    // mark may be taken from it, so a task read from XML can't overwrite what the running state
    // knows.
    target.LoadFromXml(Parse(u"<SurveyTask><ObjectState AgentsCount=\"9\" Completed=\"true\"/></SurveyTask>").get());
    EXPECT_EQ(2, target.GetAgentsCount());
    EXPECT_FALSE(target.IsCompleted());
    // Equal parts keep the very objects.
    EXPECT_EQ(pDialing, target.GetDiallingProperties());
    EXPECT_EQ(pCallback, target.GetCallbackOptions());

    // A part that differs is replaced by a new object, the old one left as it was.
    auto pOther = std::make_shared<CDiallingProperties>(*pDialing);
    pOther->LoadFromXml(Parse(u"<DialingSettings DialingMethod=\"3\"/>").get());
    // The changed part travels by way of another task's XML, so the target has to build its own
    // object from the text. It is expected to be equal to pOther in content and different from the
    // part it had.
    CSurveyTask changed;
    changed.SetDiallingProperties(pOther);
    target.LoadFromXml(Parse(CXmlSerializable::ObjectToXml(&changed)).get());
    EXPECT_NE(pDialing, target.GetDiallingProperties());
    EXPECT_TRUE(target.GetDiallingProperties()->IsEqual(pOther.get()));
}

TEST_F(TaskBaseTest, PropertyListKeysComeInTheirOrderAndReadBack)
{
    // The whole vector is compared, so a key that is added, dropped or moved fails the test. The
    // task has no state here, which is why there are no keys for fields or exports in the list.
    const std::vector<std::string> vecExpected = {
        "Id", "Name", "Description", "Deleted", "Path", "Directory", "Creation", "Modification", "FinishList",
        "VisibleData", "DefaultLanguage", "Dialling", "Appointments", "CallResults", "Callback",
        "IsForceUnusedContacts", "ForceUnusedContactsLevel", "CallbackShifts", "CallbackScript", "ListOrder",
        "VxScript", "DBConfig"};
    CVxScriptTask task;
    EXPECT_EQ(vecExpected, TaskPropertyNames(task.ToPropertyList()));

    task.SetId(12);
    task.SetName(u"Script");
    task.SetDescription(u"Calls");
    task.SetDeleted(true);
    task.SetPath(u"C:\\a.vxs");
    task.SetWorkingDirectory(u"C:\\Tasks\\12");
    task.SetLinkedListsFlag(true);
    task.SetVisibleFields(u"Name");
    task.SetDefaultLanguage(u"nl");
    task.SetListOrderText(u"3;-4");
    // The part is copied before it is changed, as the one the task holds is const. The script has
    // a line break in it, which the text form must carry through unharmed.
    auto pCallback = std::make_shared<CCallbackOptions>(*task.GetCallbackOptions());
    pCallback->SetCallbackScript(u"Sub X\r\nEnd Sub");
    pCallback->SetForceUnusedContacts(true);
    task.SetCallbackOptions(pCallback);
    task.SetDateModified(COleDateTime(2026, 5, 6, 7, 8, 9));

    CVxScriptTask copy;
    copy.FromPropertyList(task.ToPropertyList());
    // Comparing the two texts covers every key at once, but a value lost in writing would be
    // missing from both and go unnoticed. The callback options and the list order are therefore
    // also checked on the copy itself.
    EXPECT_EQ(U8(task.ToPropertyList()), U8(copy.ToPropertyList()));
    EXPECT_TRUE(copy.GetCallbackOptions()->IsEqual(pCallback.get()));
    EXPECT_EQ("3;-4", U8(copy.GetListOrderText()));
}

TEST_F(TaskBaseTest, AbsentKeysClearTheLanguageKeepTheVisibleFieldsAndEmptyTheLists)
{
    CSurveyTask task;
    task.SetDefaultLanguage(u"en");
    task.SetVisibleFields(u"Name;City");
    task.SetPath(u"p");
    task.SetListOrderText(u"5;6");
    const std::shared_ptr<const CAppointmentSettings> pAppointments = task.GetAppointmentSettings();
    // The text has a single key, and the absent ones are not all treated alike: the language is
    // cleared and the lists are emptied, while the visible fields and the path stay. Someone who
    // sends a partial text has to know which is which.
    task.FromPropertyList(u"Name=Other");
    EXPECT_EQ("Other", U8(task.GetName()));
    EXPECT_TRUE(task.GetDefaultLanguage().IsEmpty());
    EXPECT_EQ("Name;City", U8(task.GetVisibleFields()));
    EXPECT_EQ("p", U8(task.GetPath()));
    // The result is an empty list object and not null, so callers may go on using it without a
    // check.
    ASSERT_NE(nullptr, task.GetConfiguredLists());
    EXPECT_TRUE(task.GetConfiguredLists()->empty());
    // An empty text reads as the default settings, which the part already holds.
    EXPECT_EQ(pAppointments, task.GetAppointmentSettings());
}

TEST_F(TaskBaseTest, FieldsAndExportsTravelThroughTheState)
{
    CSurveyTask task;
    task.SetId(6);
    task.Lock();
    // The fields are put in without marking them as valid. Having fields and having valid ones are
    // two separate things, and writing asks for the mark.
    task.GetTaskState()->SetFields(TaskFieldsOf({u"Age", u"City"}));
    // Not valid: not written.
    EXPECT_EQ(std::string::npos, U8(task.ToPropertyList()).find("FieldCount"));
    task.SetHasFields(true);
    auto pExports = std::make_shared<CTaskExportArray>();
    auto pExport = std::make_shared<CTaskExport>();
    pExport->m_strName = u"Data [2026-02-03 04-05-06] - Anonymized.zip";
    pExport->m_odtCreationTimeUTC = COleDateTime(2026, 2, 3, 4, 5, 6);
    pExport->m_bAnonymized = true;
    pExports->Add(pExport);
    task.GetTaskState()->SetExports(pExports);
    const CString strText = task.ToPropertyList();
    const CPropertyList list(strText);
    // The numbers in the keys start at 1: "FN2" is the name of the second field. "FQ2" is 1
    // because TaskFieldsOf numbers its fields from 0, and "EXA1" is the anonymized mark of the
    // first export.
    EXPECT_EQ(2, list.GetPropertyLong(u"FieldCount"));
    EXPECT_EQ("City", U8(list.GetPropertyString(u"FN2")));
    EXPECT_EQ(1, list.GetPropertyLong(u"FQ2"));
    EXPECT_EQ(1, list.GetPropertyLong(u"ExportCount"));
    EXPECT_TRUE(list.GetPropertyBool(u"EXA1"));

    // The reader has its own state, so whatever it has afterwards came through the text.
    CSurveyTask reader;
    reader.SetId(7);
    reader.Lock();
    reader.FromPropertyList(strText);
    // Reading the fields also sets the mark that they are valid, which the writer had to set by
    // hand.
    EXPECT_TRUE(reader.HasFields());
    ASSERT_EQ(2, reader.GetFieldCount());
    const std::shared_ptr<const CTaskFieldArray> pRead = reader.GetFields();
    EXPECT_EQ("Age", U8((*pRead)[0]->m_strName));
    EXPECT_EQ(-1, (*pRead)[0]->m_nCodeQuestion);
    ASSERT_EQ(1, reader.GetExportCount());
    const std::shared_ptr<const CTaskExportArray> pReadExports = reader.GetExports();
    EXPECT_EQ(U8(pExport->m_strName), U8((*pReadExports)[0]->m_strName));
    EXPECT_EQ(pExport->m_odtCreationTimeUTC, (*pReadExports)[0]->m_odtCreationTimeUTC);
    EXPECT_TRUE((*pReadExports)[0]->m_bAnonymized);

    // A stated count beyond the keys the text holds builds no more fields than it has keys.
    CSurveyTask flooded;
    flooded.SetId(9);
    flooded.Lock();
    flooded.FromPropertyList(u"FieldCount=4000000000&FN1=Only");
    // The text holds two keys, "FieldCount" and "FN1", so two is the most that may be built,
    // whatever the count claims. Trusting the stated 4,000,000,000 would mean a loop or an
    // allocation of that size.
    EXPECT_LE(flooded.GetFieldCount(), 2);
    EXPECT_EQ("Only", U8((*flooded.GetFields())[0]->m_strName));
}

TEST_F(TaskBaseTest, StateKeysWriteOnlyTheFlagsThatAreSet)
{
    CSurveyTask none;
    CPropertyList listNone;
    // The call is qualified so that the version of CTaskBase runs, whatever CSurveyTask has under
    // the same name.
    none.CTaskBase::WriteStateProperties(listNone);
    // Without a state the agent count is written as -1, whereas the idle task with a state further
    // down writes 0. A reader can tell the two apart by that.
    EXPECT_EQ("AgentsOn=0&Agents=-1", U8(listNone.GetString()));
    none.CTaskBase::ReadStateProperties(CPropertyList(u"Agents=4&Completed=1"));
    // With no state to receive them, the values just read are dropped and the count remains -1.
    EXPECT_EQ(-1, none.GetAgentsCount());

    CVBScriptTask task;
    task.SetId(2);
    task.Lock();
    CPropertyList listIdle;
    task.WriteStateProperties(listIdle);
    EXPECT_EQ("AgentsOn=0&Agents=0", U8(listIdle.GetString()));

    task.ReadStateProperties(CPropertyList(u"AgentsOn=1&Agents=3&Completed=1&Exporting=1"));
    EXPECT_EQ(1, task.GetAgentsLoggedOnCount());
    EXPECT_EQ(3, task.GetAgentsCount());
    // The keys for loading and importing were absent from the text, and absent means false.
    EXPECT_TRUE(task.IsCompleted() && task.IsDataBeingExported() && !task.IsLoading() && !task.IsDataBeingImported());
    CPropertyList listBusy;
    task.WriteStateProperties(listBusy);
    EXPECT_EQ(std::vector<std::string>({"AgentsOn", "Agents", "Completed", "Exporting"}),
              TaskPropertyNames(listBusy.GetString()));
    // Absent keys clear.
    task.ReadStateProperties(CPropertyList(u""));
    // An empty text resets the state: the count of 3 becomes 0 and the completed mark goes. A
    // sender must therefore repeat every value that is to remain.
    EXPECT_EQ(0, task.GetAgentsCount());
    EXPECT_FALSE(task.IsCompleted());
}

TEST_F(TaskBaseTest, EqualityComparesEveryStepInItsOrder)
{
    const COleDateTime odtBase(2026, 4, 1, 10, 0, 0);
    // OLE dates count in days, so one second is 1/86400. The two rows for the modification time
    // lie on either side of half a second: 0.4 s later still counts as equal, 0.6 s later does
    // not.
    const double dSecond = 1.0 / 86400;
    const struct {
        const char* pszCase;
        // The type is std::function and not a plain pointer, because the two rows about the
        // modification time capture odtBase and dSecond.
        std::function<void(CSurveyTask&)> change;
        bool bEqual;
    } cases[] = {
        {"nothing", [](CSurveyTask&) {}, true},
        {"default language", [](CSurveyTask& t) { t.SetDefaultLanguage(u"it"); }, false},
        {"path case", [](CSurveyTask& t) { t.SetPath(u"A.QES"); }, false},
        {"working folder", [](CSurveyTask& t) { t.SetWorkingDirectory(u"D:\\"); }, false},
        {"modified 0.4 s later", [=](CSurveyTask& t) { t.SetDateModified(COleDateTime(odtBase.m_dt + 0.4 * dSecond)); }, true},
        {"modified 0.6 s later", [=](CSurveyTask& t) { t.SetDateModified(COleDateTime(odtBase.m_dt + 0.6 * dSecond)); }, false},
        {"created null", [](CSurveyTask& t) { COleDateTime odt; odt.SetStatus(COleDateTime::null); t.SetDateCreated(odt); }, false},
        {"finish first", [](CSurveyTask& t) { t.SetLinkedListsFlag(true); }, false},
        {"name", [](CSurveyTask& t) { t.SetName(u"b"); }, false},
        {"no dialling part", [](CSurveyTask& t) { t.SetDiallingProperties(nullptr); }, false},
        {"an equal dialling part", [](CSurveyTask& t) { t.SetDiallingProperties(std::make_shared<CDiallingProperties>(*t.GetDiallingProperties())); }, true},
        {"script", [](CSurveyTask& t) {
             auto p = std::make_shared<CCallbackOptions>(*t.GetCallbackOptions());
             p->SetCallbackScript(u"x");
             t.SetCallbackOptions(p);
         }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a new pair, and the second task is a copy of the first, so the one
        // change is their only difference. Equal rows show what is not compared: an exchanged
        // dialling part with the same contents makes no difference, while having none does.
        CSurveyTask first;
        first.SetPath(u"a.qes");
        first.SetDateCreated(odtBase);
        first.SetDateModified(odtBase);
        CSurveyTask second(first);
        c.change(second);
        // The comparison is made from both sides and through both functions, so an answer that
        // depends on the direction would be noticed.
        EXPECT_EQ(c.bEqual, first.IsEqual(&second)) << c.pszCase;
        EXPECT_EQ(c.bEqual, second.Equals(first)) << c.pszCase;
    }
}

TEST_F(TaskBaseTest, StatesOfTheirOwnCompareTheirFieldsAndExports)
{
    CVBScriptTask first;
    first.SetId(5);
    first.Lock();
    CVBScriptTask second;
    second.SetId(5);
    second.Lock();
    // The ids are equal, but each Lock created a state of its own. The comparisons below need
    // that, since tasks sharing one state are not compared by it.
    ASSERT_NE(first.GetState(), second.GetState());
    EXPECT_FALSE(first.IsEqual(&second));  // two states without export lists

    auto pExports = std::make_shared<CTaskExportArray>();
    pExports->Add(std::make_shared<CTaskExport>());
    first.GetTaskState()->SetExports(pExports);
    // The second state gets another array with the same export objects in it, so the array itself
    // need not be shared for the tasks to be equal.
    second.GetTaskState()->SetExports(std::make_shared<CTaskExportArray>(*pExports));
    EXPECT_TRUE(first.IsEqual(&second));
    // Exports count as the same only as the same objects.
    auto pOwnExports = std::make_shared<CTaskExportArray>();
    pOwnExports->Add(std::make_shared<CTaskExport>());
    second.GetTaskState()->SetExports(pOwnExports);
    EXPECT_FALSE(first.IsEqual(&second));
    // The exports are made the same again, so that the results from here on depend on the fields
    // alone.
    second.GetTaskState()->SetExports(pExports);

    // Fields: the valid marks agree, then the same fields in any order.
    first.SetHasFields(true);
    EXPECT_FALSE(first.IsEqual(&second));
    second.SetHasFields(true);
    first.GetTaskState()->SetFields(TaskFieldsOf({u"A", u"B"}));
    auto pSwapped = std::make_shared<CTaskFieldArray>();
    // The swapped array takes the field objects of the first task, not new ones with the same
    // names. It differs from the original in nothing but the order.
    pSwapped->Add((*first.GetFields())[1]);
    pSwapped->Add((*first.GetFields())[0]);
    second.GetTaskState()->SetFields(pSwapped);
    EXPECT_TRUE(first.IsEqual(&second));
    // One field against two: the tasks must differ even though the name "A" occurs in both.
    second.GetTaskState()->SetFields(TaskFieldsOf({u"A"}));
    EXPECT_FALSE(first.IsEqual(&second));

    // An edit copy shares the state of its version: the state is not compared.
    CVBScriptTask copy(first);
    EXPECT_TRUE(first.IsEqual(&copy));
}
