// Whether a task can read its fields from a contact list: names, types and encrypted quota questions,
// and which task kinds a list checks before it serves them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskfield.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "model/tests/listfieldtestutil.h"
#include "testsupport/assertcount.h"
#include "testsupport/utf8.h"
#include "tevcmn/compatibilitycheck.h"

namespace {

using listfieldtest::Field;
using F = CContactListField;

// The question number keeps its default; the check is given code questions, so that is the number
// a case sets. Left at -1, the field takes no part in a quota.
std::shared_ptr<const CTaskField> CheckedTaskField(LPCTSTR pszName, LONG nType, LONG nCodeQuestion = -1)
{
    auto pField = std::make_shared<CTaskField>();
    pField->m_strName = pszName;
    pField->m_nFieldType = nType;
    pField->m_nCodeQuestion = nCodeQuestion;
    return pField;
}

// Keeps the order of the fields, which matters because the collected messages are expected in the
// same order.
CTaskFieldArray CheckedTaskFields(std::vector<std::shared_ptr<const CTaskField>> vecFields)
{
    CTaskFieldArray arr;
    for (auto& pField : vecFields)
        arr.Add(pField);
    return arr;
}

// Builds one line as the check writes it: the text with the field's name filled in, ended by a
// line break. Several of these joined together give the whole expected message.
CString FormattedMessage(UINT nId, LPCTSTR pszName)
{
    CString str;
    str.Format(LoadStringText(nId).GetString(), pszName);
    return str + u"\r\n";
}

// The name Customers is what the check results must give as the parent of a failing field.
CContactListBase ListWithFields(std::vector<CContactListField> vecFields)
{
    CContactListBase list(5);
    list.SetName(u"Customers");
    list.SetFields(std::move(vecFields), false);
    return list;
}

// One list field and one task field per case, so a failure must give exactly one message line and
// one result.
TEST(CheckTaskFields, EachTaskFieldTypeAcceptsItsListTypes)
{
    struct Case {
        LONG nTaskType;
        LONG nListType;
        UINT nMessageId;  // 0: passes
        int nResultType;
    };
    // Type 0 takes text and memo. Type 1 takes the numeric types and boolean. Type 2 is shown with
    // a double that passes and with memo and binary that fail. Type 3 takes dates and the two
    // floating point types, but not a long. Types 1 and 2 share message 61302 and result 7, while
    // 0 and 3 have their own.
    const Case cases[] = {
        {0, F::TYPE_TEXT, 0, 0},       {0, F::TYPE_MEMO, 0, 0},      {0, F::TYPE_LONG, 63753, 21},
        {0, F::TYPE_DATE, 63753, 21},  {1, F::TYPE_BOOLEAN, 0, 0},   {1, F::TYPE_BYTE, 0, 0},
        {1, F::TYPE_INTEGER, 0, 0},    {1, F::TYPE_LONG, 0, 0},      {1, F::TYPE_CURRENCY, 0, 0},
        {1, F::TYPE_SINGLE, 0, 0},     {1, F::TYPE_DOUBLE, 0, 0},    {1, F::TYPE_BIGINT, 0, 0},
        {1, F::TYPE_TEXT, 61302, 7},   {1, F::TYPE_DATE, 61302, 7},  {2, F::TYPE_DOUBLE, 0, 0},
        {2, F::TYPE_MEMO, 61302, 7},   {2, F::TYPE_BINARY, 61302, 7}, {3, F::TYPE_DATE, 0, 0},
        {3, F::TYPE_SINGLE, 0, 0},     {3, F::TYPE_DOUBLE, 0, 0},    {3, F::TYPE_TEXT, 64266, 23},
        {3, F::TYPE_LONG, 64266, 23},
    };
    for (const Case& c : cases) {
        // The list spells the field with a capital and the task without. The names must be matched
        // regardless of case, and the message is expected in the list's spelling.
        const CContactListBase list = ListWithFields({Field(u"Value", c.nListType)});
        CString strMessage;
        CQuestionnaireCompatibilityCheckResultList results;
        const bool bPassed =
            list.CheckTaskFields(CheckedTaskFields({CheckedTaskField(u"value", c.nTaskType)}), {}, &strMessage, &results);
        EXPECT_EQ(c.nMessageId == 0, bPassed) << c.nTaskType << " on " << c.nListType;
        if (c.nMessageId == 0) {
            EXPECT_TRUE(strMessage.IsEmpty() && results.IsEmpty()) << c.nTaskType << " on " << c.nListType;
            continue;
        }
        EXPECT_EQ(FormattedMessage(c.nMessageId, u"Value"), strMessage) << c.nTaskType << " on " << c.nListType;
        // Stops the test here if there is no result, because the next lines read the first
        // element.
        ASSERT_EQ(1, results.GetCount());
        EXPECT_EQ(c.nResultType, results.GetAt(0).GetCheckResultType());
        EXPECT_EQ(CString(u"Value"), results.GetAt(0).GetObjectName());
        EXPECT_EQ(CString(u"Customers"), results.GetAt(0).GetParentName());
    }
}

// The check goes on after a failure, and even one field can fail twice. Messages and results come
// in the order of the task's fields.
TEST(CheckTaskFields, EveryFailureIsCollectedAndSystemNamesNeedNoField)
{
    CContactListField secret = Field(u"Secret", F::TYPE_TEXT);
    secret.SetEncrypted(true);
    const CContactListBase list =
        ListWithFields({Field(u"Tel", F::TYPE_TEXT, F::ROLE_PHONE_NUMBER), secret, Field(u"Born", F::TYPE_DATE)});
    const CTaskFieldArray arrFields = CheckedTaskFields({
        CheckedTaskField(u"qelPhone", 1),      // the list has a phone field: filled by the system
        CheckedTaskField(u"QELLASTCALL", 3),   // always the system's
        CheckedTaskField(u"qelEmail", 0),      // no e-mail field: an ordinary name, and missing
        CheckedTaskField(u"Missing", 0),
        CheckedTaskField(u"secret", 3, 12),    // encrypted and in the quota, and of the wrong type as well
        CheckedTaskField(u"Born", 3, 12),      // in the quota, but not encrypted
    });
    CString strMessage;
    CQuestionnaireCompatibilityCheckResultList results;
    // The second argument lists the code questions of the quota. 12 belongs to the fields secret
    // and Born; 4 belongs to none of them and must do no harm.
    EXPECT_FALSE(list.CheckTaskFields(arrFields, {4, 12}, &strMessage, &results));
    // A field the list lacks is named as the task spells it, one it has as the list spells it,
    // hence Secret with a capital. For that field the encryption is reported before the type.
    EXPECT_EQ(FormattedMessage(61303, u"qelEmail") + FormattedMessage(61303, u"Missing") +
                  FormattedMessage(64737, u"Secret") + FormattedMessage(64266, u"Secret"),
              strMessage)
        << testsupport::U8(strMessage);
    std::vector<int> vecTypes;
    for (const CQuestionnaireCompatibilityCheckResult& result : results)
        vecTypes.push_back(result.GetCheckResultType());
    // One number for each message line, in the same order: 8 for the two missing fields, 81 for
    // the encrypted one and 23 for its type.
    EXPECT_EQ((std::vector<int>{8, 8, 81, 23}), vecTypes);

    // Without quota questions the encryption is no matter; no outputs asked for is fine.
    EXPECT_TRUE(list.CheckTaskFields(CheckedTaskFields({CheckedTaskField(u"Secret", 0, 12)}), {}, nullptr, nullptr));
    // Text on text is a fitting type, so the encryption alone makes this fail. The verdict must be
    // right even though there is nowhere to put a message.
    EXPECT_FALSE(list.CheckTaskFields(CheckedTaskFields({CheckedTaskField(u"Secret", 0, 12)}), {12}, nullptr, nullptr));
    EXPECT_TRUE(list.CheckTaskFields(CTaskFieldArray(), {12}, nullptr, nullptr));

    // A task field of no known type is a fault and passes.
    CScopedAssertCount asserts;
    EXPECT_TRUE(list.CheckTaskFields(CheckedTaskFields({CheckedTaskField(u"Born", 4)}), {}, nullptr, nullptr));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

// Tasks are kept in registries shared by the whole process. They are emptied after each test so
// that the next one does not meet tasks left over under the same ids.
class TaskFieldCheckKindsTest : public testing::Test {
protected:
    void TearDown() override
    {
        CSurveyTask::EraseAll(false);
        CVBScriptTask::EraseAll(false);
        CVxScriptTask::EraseAll(false);
        CTasks::EraseAll();
    }

    // Registers the task first and then sets the fields on the object the registry returns for the
    // id, since the list is given nothing but that id. The function returns void because a fatal
    // assertion needs it to; such a failure leaves this helper but does not end the calling test.
    template <class TTask>
    static void AddTaskWithField(LONG nId, LONG nFieldType)
    {
        auto pTask = std::make_shared<TTask>();
        pTask->SetId(nId);
        CString strName;
        strName.Format(u"Task %ld", nId);
        pTask->SetName(strName);
        ASSERT_TRUE(TTask::Add(pTask, true));
        auto pFields = std::make_shared<CTaskFieldArray>(CheckedTaskFields({CheckedTaskField(u"Region", nFieldType)}));
        TTask::GetObject(nId)->GetTaskState()->SetFields(pFields);
    }
};

TEST_F(TaskFieldCheckKindsTest, OnlyVBScriptTasksSkipTheFieldCheck)
{
    // Task 1x has a text field Region, task 2x an integer one; the list's Region is text.
    AddTaskWithField<CSurveyTask>(11, 0);
    // The last digit of an id tells the kind of task: 1 survey, 2 VBScript, 3 VxScript.
    AddTaskWithField<CSurveyTask>(21, 1);
    AddTaskWithField<CVBScriptTask>(12, 0);
    AddTaskWithField<CVBScriptTask>(22, 1);
    AddTaskWithField<CVxScriptTask>(13, 0);
    AddTaskWithField<CVxScriptTask>(23, 1);
    CContactList list(40);
    list.SetName(u"Customers");
    list.SetFields({Field(u"Region", F::TYPE_TEXT)}, false);
    struct Case {
        LONG nTaskId;
        bool bUsable;
    };
    // Tasks 21, 22 and 23 have the same mismatch, an integer field on a text column. 22 alone is
    // usable, so the kind of task decides whether the fields are looked at.
    for (const Case& c : {Case{11, true}, Case{21, false}, Case{12, true}, Case{22, true}, Case{13, true}, Case{23, false}}) {
        CString strError;
        EXPECT_EQ(c.bUsable, list.CanBeUsedByTask(c.nTaskId, &strError)) << c.nTaskId;
        // A usable list must leave the error text empty. A refusal gives the same line as the
        // field check itself does for an integer field on text.
        EXPECT_EQ(c.bUsable ? CString() : FormattedMessage(61302, u"Region"), strError) << c.nTaskId;
    }
    EXPECT_FALSE(list.CanBeUsedByTask(99, nullptr)) << "no such task";
}

}  // namespace
