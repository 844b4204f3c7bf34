// VBScript tasks: their three fields in every form, the parameters as fields of the shared state, the
// equality, the take-over of an edited copy and the script file as stored.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/tasks/taskfield.h"
#include "model/tasks/vbscripttask.h"
#include "model/tests/xmltestutil.h"
#include "platform/memfile.h"
#include "platform/timeutil.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"

using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;
using xmltest::Xml;

namespace {

// The tests compare g_nAsserts with absolute counts, so the counter has to stand at zero when each
// of them starts.
class VBScriptTaskTest : public xmltest::CAssertCounter {};

// Keeps the pairs in the order the list reports them, which a map would lose; the test of the
// trailing keys depends on it.
std::vector<std::pair<std::string, std::string>> VBScriptPropertyPairs(const CString& strText)
{
    const CPropertyList list(strText);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    std::vector<std::pair<std::string, std::string>> vec;
    // The two arrays run in parallel: the value at i belongs to the name at i.
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) vec.emplace_back(U8(arrNames[i]), U8(arrValues[i]));
    return vec;
}

// A task without a field list gives an empty vector, just as an empty list does. Where the
// difference matters, the tests ask HasFields or GetFields as well.
std::vector<std::string> VBScriptFieldNames(const CVBScriptTaskBase& task)
{
    std::vector<std::string> vec;
    if (auto pFields = task.GetFields())
        for (const auto& pField : *pFields) vec.push_back(U8(pField->m_strName));
    return vec;
}

}  // namespace

TEST_F(VBScriptTaskTest, ANewTaskHasTheDefaultsAndEndsItsPropertyListWithItsFourKeys)
{
    const CVBScriptTask task;
    EXPECT_EQ(72, task.GetObjectType());
    EXPECT_EQ(1, task.GetTaskKind());
    EXPECT_EQ(0, task.GetApplicationId());
    EXPECT_FALSE(task.IsSendInstantConfirmation());
    EXPECT_TRUE(task.GetParameters().IsEmpty());
    EXPECT_EQ(-1, task.GetLockKeepId());
    EXPECT_EQ(".sqx", U8(task.GetFileExtension()));

    const auto vecPairs = VBScriptPropertyPairs(task.ToPropertyList());
    // Fatal, because end() - 4 below would be out of range in a shorter list. Only the tail is
    // compared, so keys written ahead of these four are free to change.
    ASSERT_GE(vecPairs.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> vecTail(vecPairs.end() - 4, vecPairs.end());
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"VBScript", "1"}, {"ApplicationId", "0"}, {"InstantConfirmation", "0"}, {"Params", ""}}),
              vecTail);
}

TEST_F(VBScriptTaskTest, ParametersBecomeFieldsOfTheSharedStateAsTheSeparatorReaderSplitsThem)
{
    const struct {
        const char16_t* pszParameters;
        std::vector<std::string> vecFields;
    } cases[] = {
        {u"Name;Age", {"Name", "Age"}},
        {u"Name;;Age", {"Name", "", "Age"}},
        {u"Name;Age;", {"Name", "Age"}},
        {u"Single", {"Single"}},
        {u"", {}},
    };
    // Traced: "Name;;Age" keeps the empty middle part as a field with an empty name, while the
    // separator that ends "Name;Age;" adds no field.
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(CString(c.pszParameters)));
        CVBScriptTask task;
        task.SetId(4);
        task.Lock();
        // Copied after Lock, so it has the same state, and before SetParameters, so its own text
        // is still empty.
        const CVBScriptTask version(task);
        task.SetParameters(c.pszParameters);
        EXPECT_EQ(U8(CString(c.pszParameters)), U8(task.GetParameters()));
        // True for the empty text too: the field list is then there but has no entries.
        EXPECT_TRUE(task.HasFields());
        EXPECT_EQ(c.vecFields, VBScriptFieldNames(task));
        // The other version shares the state; its own text is its own.
        EXPECT_EQ(c.vecFields, VBScriptFieldNames(version));
        EXPECT_TRUE(version.GetParameters().IsEmpty());
        if (auto pFields = task.GetFields())
            for (const auto& pField : *pFields) EXPECT_EQ(0, pField->m_nFieldType);
    }
    EXPECT_EQ(0, g_nAsserts);

    // Without a state only the text is kept; a stored task without one is a fault.
    CVBScriptTask unsaved;
    // No id and no Lock, so there is no shared state to hold fields, and this is accepted without
    // an assertion.
    unsaved.SetParameters(u"A;B");
    EXPECT_EQ("A;B", U8(unsaved.GetParameters()));
    EXPECT_EQ(nullptr, unsaved.GetFields());
    EXPECT_EQ(0, g_nAsserts);
    CVBScriptTask stateless;
    // An id marks the task as stored, but without Lock it has no state. The text is still kept,
    // and one assertion is expected.
    stateless.SetId(9);
    stateless.SetParameters(u"A");
    EXPECT_EQ("A", U8(stateless.GetParameters()));
    EXPECT_EQ(xmltest::AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(VBScriptTaskTest, PropertyListsCarryTheFieldsButDoNotRebuildTheParameterFields)
{
    // The source has neither id nor state; its property list is written from its own members
    // alone.
    CVBScriptTask source;
    source.SetApplicationId(7);
    source.SetSendInstantConfirmation(true);
    source.SetParameters(u"City;Zip");

    CVBScriptTask target;
    target.SetId(3);
    target.Lock();
    // Gives the shared state a field that can be told apart from anything in the source's text.
    target.SetParameters(u"Old");
    target.FromPropertyList(source.ToPropertyList());
    EXPECT_EQ(7, target.GetApplicationId());
    EXPECT_TRUE(target.IsSendInstantConfirmation());
    EXPECT_EQ("City;Zip", U8(target.GetParameters()));
    // Text and fields disagree from here on: the list replaced the text but left the state alone.
    // AssignAndApplyParameters, tested further down, brings them together.
    EXPECT_EQ(std::vector<std::string>{"Old"}, VBScriptFieldNames(target));

    // Absent keys leave the fields as they were; "VBScript" is not read.
    target.FromPropertyList(u"VBScript=0");
    EXPECT_EQ(7, target.GetApplicationId());
    EXPECT_EQ("City;Zip", U8(target.GetParameters()));
}

TEST_F(VBScriptTaskTest, XmlCarriesTheThreeAttributesAndReadsBackEqual)
{
    // The creation and modification stamps are written but not read back, so both tasks must be made
    // at the same clock time for the comparison to hold.
    CTestClock clock(2024, 5, 6, 7, 8, 9);
    CVBScriptTask source;
    source.SetApplicationId(12);
    source.SetSendInstantConfirmation(true);
    source.SetParameters(u"Name;Age");
    const std::string strXml = Xml(source);
    EXPECT_EQ(0u, strXml.find("<VBScriptTask ")) << strXml;
    // The XML names differ from the property list keys: SendInstantConfirmation and Parameters
    // here, InstantConfirmation and Params there. The flag is written as "true" here and as 1 or 0
    // there.
    for (const char* psz : {"ApplicationId=\"12\"", "SendInstantConfirmation=\"true\"", "Parameters=\"Name;Age\""})
        EXPECT_NE(std::string::npos, strXml.find(psz)) << psz << "\n" << strXml;

    CVBScriptTask target;
    target.LoadFromXml(Parse(CString::FromUtf8(strXml)).get());
    EXPECT_EQ(12, target.GetApplicationId());
    EXPECT_TRUE(target.IsSendInstantConfirmation());
    EXPECT_EQ("Name;Age", U8(target.GetParameters()));
    // Compares the full text, stamps included, so it too depends on both tasks being made under
    // the test clock.
    EXPECT_EQ(strXml, Xml(target));
    // The call results go out as the results in force, which are the process-wide defaults once a call
    // result template is set up, and come back as the task's own: compare with them taken as read.
    source.SetCallResultSettings(target.GetCallResultSettings());
    EXPECT_TRUE(target.IsEqual(&source));
}

TEST_F(VBScriptTaskTest, EqualityTakesTheTaskPartAndTheThreeFieldsExactly)
{
    // The lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        const char* pszCase;
        void (*change)(CVBScriptTask&);
        bool bEqual;
    } cases[] = {
        {"nothing", [](CVBScriptTask&) {}, true},
        {"parameters in other letter case", [](CVBScriptTask& t) { t.SetParameters(u"name;age"); }, false},
        {"application id", [](CVBScriptTask& t) { t.SetApplicationId(8); }, false},
        {"instant confirmation", [](CVBScriptTask& t) { t.SetSendInstantConfirmation(true); }, false},
        {"task part", [](CVBScriptTask& t) { t.SetPath(u"other.sqx"); }, false},
    };
    for (const auto& c : cases) {
        CVBScriptTask first;
        first.SetParameters(u"Name;Age");
        first.SetApplicationId(7);
        // A copy with a single change applied leaves that change as the only difference, so a
        // failure points to the member named in the case.
        CVBScriptTask second(first);
        c.change(second);
        // Asked from both sides and through both methods, which have to agree.
        EXPECT_EQ(c.bEqual, first.IsEqual(&second)) << c.pszCase;
        EXPECT_EQ(c.bEqual, second.Equals(first)) << c.pszCase;
    }
    CVBScriptTask task;
    EXPECT_FALSE(task.IsEqual(nullptr));
}

TEST_F(VBScriptTaskTest, AnEditedCopyIsTakenOverWithItsParametersAppliedToTheSharedState)
{
    // Three tasks take part: stored owns the fields to be updated, edit is a copy with the same
    // state, and target starts with no id or state and receives both through the take-over.
    CVBScriptTask stored;
    stored.SetId(6);
    stored.Lock();
    stored.SetParameters(u"Old");
    // An edit copy whose text came from a property list: its fields are not rebuilt yet.
    CVBScriptTask edit(stored);
    // Replaces the text and the other two fields on the copy only. The state is untouched, which
    // the check of stored below confirms before the take-over.
    edit.ReadProperties(CPropertyList(u"Id=6&ApplicationId=3&InstantConfirmation=1&Params=First;Second"));
    edit.SetName(u"Evening");
    ASSERT_EQ("First;Second", U8(edit.GetParameters()));
    ASSERT_EQ(std::vector<std::string>{"Old"}, VBScriptFieldNames(stored));

    CVBScriptTask target;
    target.AssignAndApplyParameters(edit);
    EXPECT_EQ(6, target.GetId());
    EXPECT_EQ("Evening", U8(target.GetName()));
    EXPECT_EQ(3, target.GetApplicationId());
    EXPECT_TRUE(target.IsSendInstantConfirmation());
    EXPECT_EQ("First;Second", U8(target.GetParameters()));
    // Read through stored, on which nothing was called since: the new fields reached it by way of
    // the state that target took from edit.
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), VBScriptFieldNames(stored));
    EXPECT_TRUE(stored.HasFields());

    // Taking over itself changes nothing.
    target.AssignAndApplyParameters(target);
    // The text would be lost here if the take-over cleared the target before reading the source.
    EXPECT_EQ("First;Second", U8(target.GetParameters()));

    // A copy and an assignment keep the three fields.
    CVBScriptTask copy(target);
    // The copy constructor and the assignment operator are tested separately, since a field can be
    // missed in one and not the other.
    EXPECT_TRUE(copy.IsEqual(&target));
    CVBScriptTask assigned;
    assigned = target;
    EXPECT_EQ(3, assigned.GetApplicationId());
    EXPECT_TRUE(assigned.IsSendInstantConfirmation());
    EXPECT_EQ("First;Second", U8(assigned.GetParameters()));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(VBScriptTaskTest, LoadingMarksTheStateLoadedAndStatesAreNeverCompared)
{
    CVBScriptTask task;
    EXPECT_TRUE(task.Load(0));  // no state: nothing to mark
    task.SetId(2);
    task.Lock();
    // GetState is cast down to the script task's own state type; the pointer is dereferenced
    // below, so a null one must end the test.
    auto pState = std::dynamic_pointer_cast<CVBScriptTaskSharedState>(task.GetState());
    ASSERT_NE(nullptr, pState);
    EXPECT_FALSE(task.IsLoaded());
    // The loaded mark is off after Lock and is set by Load, not by attaching the state.
    EXPECT_TRUE(task.Load(5));
    EXPECT_TRUE(task.IsLoaded());
    EXPECT_EQ(0, g_nAsserts);

    // Even a state compared with itself gives false. Each of the two calls raises an assertion,
    // which makes the expected count two.
    EXPECT_FALSE(pState->IsEqual(*pState));
    EXPECT_FALSE(pState->Equals(*pState));
    EXPECT_EQ(xmltest::AssertsInDebug(2), g_nAsserts.load());
}

TEST_F(VBScriptTaskTest, ScriptFilesOfEitherMarkBecomeUtf16WithCrLfAfterEveryLine)
{
    // The UTF-16 text contains zero bytes, so its length is given: 2 for the mark and 30 for 15
    // characters. The literals are split after the marks because a hex escape would otherwise run
    // on into the "D" that follows. This second script has no final line end, yet the same result
    // is expected, with CR LF after its last line.
    const struct {
        const char* pszCase;
        std::string strBytes;
    } cases[] = {
        {"UTF-8 mark, LF, final end", std::string("\xEF\xBB\xBF") + "Dim a\nMsgBox \xC3\xA4\n"},
        {"UTF-16 mark, CR LF", std::string("\xFF\xFE" "D\0i\0m\0 \0a\0\r\0\n\0M\0s\0g\0B\0o\0x\0 \0\xE4\0", 32)},
    };
    CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        {
            // Binary mode keeps the line ends as given, and the inner scope closes the file so
            // that all bytes are written before the task reads it.
            std::ofstream file(dir.Utf8("script.sqx"), std::ios::binary | std::ios::trunc);
            file << c.strBytes;
        }
        CVBScriptTask task;
        CMemFile file;
        CString strError;
        ASSERT_TRUE(task.ReadTaskFile(0, dir.Path("script.sqx"), file, strError)) << U8(strError);
        const std::vector<BYTE>& arr = file.GetData();
        // The buffer is read as 16-bit units, half as many as bytes: 17 units in 34 bytes. The
        // expected text starts at "D", so the mark must not be in the buffer.
        EXPECT_EQ(std::u16string(u"Dim a\r\nMsgBox \u00e4\r\n"),
                  std::u16string(reinterpret_cast<const char16_t*>(arr.data()), arr.size() / 2));
    }
}
