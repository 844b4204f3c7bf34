// The contact lists of a task: the lists in force, the ListOrder text, the helpers over them, and their
// "ListsSettings" XML.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/core/objecttype.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/tasklistsettings.h"
#include "model/tasks/vbscripttask.h"
#include "modeltestutil.h"
#include "xmltestutil.h"

using xmltest::Parse;
using xmltest::U8;
using xmltest::Xml;

namespace {

using TaskListPairs = modeltest::ActiveListPairs;

TaskListPairs ActiveListsOf(const CTaskBase& task)
{
    std::vector<ActiveList> vecLists;
    task.GetActiveLists(vecLists);
    return modeltest::PairsOf(vecLists);
}

TaskListPairs ConfiguredListsOf(const CTaskBase& task)
{
    return task.GetConfiguredLists() ? modeltest::PairsOf(*task.GetConfiguredLists()) : TaskListPairs();
}

class TaskListsTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    static std::shared_ptr<CSurveyTask> MakeSurvey(LONG nId, const CString& strListOrder = CString())
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        pTask->SetName(CString::FromUtf8("Survey " + std::to_string(nId)));
        pTask->SetListOrderText(strListOrder);
        return pTask;
    }

    // A list without a task has the target type none and the target Id -1.
    static void AddTaskList(LONG nId, LONG nTaskId, bool bDeleted = false)
    {
        auto pList = std::make_shared<CContactList>(nId);
        pList->SetName(CString::FromUtf8("List " + std::to_string(nId)));
        pList->SetTargetType(nTaskId > 0 ? CContactListBase::TARGET_TASK : CContactListBase::TARGET_NONE);
        pList->SetTargetId(nTaskId);
        pList->SetDeleted(bDeleted);
        ASSERT_TRUE(CContactList::Add(pList, true));
    }
};

}  // namespace

TEST_F(TaskListsTest, ConfiguredListsComeFirstThenTheOthersThatWorkForTheTaskByAscendingId)
{
    AddTaskList(9, 1);
    AddTaskList(4, 1);
    EXPECT_EQ(TaskListPairs({{4, true}, {9, true}}), ActiveListsOf(*MakeSurvey(1)));

    // Configured: 9 now works for another task and is dropped; 4 stays as configured; 2 follows.
    CContactList::EraseAll();
    AddTaskList(9, 7);
    AddTaskList(4, 1);
    AddTaskList(2, 1);
    EXPECT_EQ(TaskListPairs({{4, true}, {2, true}}), ActiveListsOf(*MakeSurvey(1, u"-9;4")));

    // An inactive configured entry keeps its flag; a deleted or unknown list is dropped.
    AddTaskList(5, 1, true);
    EXPECT_EQ(TaskListPairs({{4, false}, {2, true}}), ActiveListsOf(*MakeSurvey(1, u"5;-4;77")));
}

TEST_F(TaskListsTest, TheKindsDefaultTaskSkipsTheOthersAndNoListWorksForATaskWithoutId)
{
    // List 3 names no task: its task Id is -1, as the default VBScript task's.
    AddTaskList(3, -1);
    CVBScriptTask vbscript;
    vbscript.SetListOrderText(u"3");
    ASSERT_EQ(-1, vbscript.GetId());
    EXPECT_EQ(TaskListPairs(), ActiveListsOf(vbscript));
    // The configured entry stays configured and written.
    EXPECT_EQ(TaskListPairs({{3, true}}), ConfiguredListsOf(vbscript));
    EXPECT_EQ("3", U8(vbscript.GetListOrderText()));

    // A survey's default task has Id 0, so one with Id -1 runs the second step, while its configured
    // entries are not taken.
    auto pSurvey = MakeSurvey(-1, u"3");
    EXPECT_EQ(TaskListPairs({{3, true}}), ActiveListsOf(*pSurvey));
}

TEST_F(TaskListsTest, ListOrderTextReadsSignedIdsAndWritesTheKnownLists)
{
    AddTaskList(12, 1);
    AddTaskList(7, 1);
    AddTaskList(30, 2);
    auto pTask = MakeSurvey(1, u"12;-7;30");
    EXPECT_EQ(TaskListPairs({{12, true}, {7, false}, {30, true}}), ConfiguredListsOf(*pTask));
    // The effective task of a list does not count for the text.
    EXPECT_EQ("12;-7;30", U8(pTask->GetListOrderText()));

    // Lists are left out of the text only where the process knows which exist, as the server does.
    CContactList::EraseAll();
    AddTaskList(12, 1);
    AddTaskList(7, 1, true);
    AddTaskList(30, 2);
    EXPECT_EQ("12;-7;30", U8(pTask->GetListOrderText()));
    ASSERT_TRUE(objecttype::SetObjectIdsSource(EObjectType::ContactList, &objecttype::GetIdsOf<CContactList>));
    const CString strKnown = pTask->GetListOrderText();
    objecttype::SetObjectIdsSource(EObjectType::ContactList, nullptr);
    EXPECT_EQ("12;30", U8(strKnown));
    EXPECT_EQ(TaskListPairs({{12, true}}), ActiveListsOf(*pTask));

    pTask->SetListOrderText(u"");
    ASSERT_NE(nullptr, pTask->GetConfiguredLists());
    EXPECT_TRUE(pTask->GetConfiguredLists()->empty());
    pTask->SetListOrderText(u"0");
    EXPECT_EQ(TaskListPairs({{0, true}}), ConfiguredListsOf(*pTask));
}

TEST_F(TaskListsTest, AnyListAssignedCountsTheListsThatWorkForTheTask)
{
    auto pTask = MakeSurvey(1, u"4");
    AddTaskList(4, 2);
    EXPECT_FALSE(pTask->IsAnyListAssigned());  // configured, but working for another task
    AddTaskList(6, 1, true);
    EXPECT_FALSE(pTask->IsAnyListAssigned());
    AddTaskList(8, 1);
    EXPECT_TRUE(pTask->IsAnyListAssigned());
}

TEST_F(TaskListsTest, ActiveListIdsOfTasksAreSortedWithoutDuplicatesOrInactiveLists)
{
    auto pFirst = MakeSurvey(1, u"5;3");
    auto pSecond = MakeSurvey(2, u"8;-9");
    ASSERT_TRUE(CSurveyTask::Add(pFirst, true));
    ASSERT_TRUE(CSurveyTask::Add(pSecond, true));
    for (auto [nList, nTask] : {std::pair{5, 1}, {3, 1}, {8, 2}, {9, 2}}) AddTaskList(nList, nTask);
    std::vector<LONG> vecIds = {42};
    // The same task twice and an unknown one.
    CTaskBase::GetActiveListIdsOfTasks({2, 1, 77, 1}, vecIds);
    EXPECT_EQ(std::vector<LONG>({3, 5, 8}), vecIds);
    CTaskBase::GetActiveListIdsOfTasks({}, vecIds);
    EXPECT_TRUE(vecIds.empty());
}

TEST_F(TaskListsTest, ListsSettingsCarryTheListsInForce)
{
    AddTaskList(12, 1);
    AddTaskList(7, 1);
    AddTaskList(3, 1);
    AddTaskList(20, 1, true);
    auto pTask = MakeSurvey(1, u"12;-7;20");
    pTask->SetLinkedListsFlag(true);
    const std::string strXml = Xml(*pTask);
    EXPECT_NE(std::string::npos,
              strXml.find("<ListsSettings ListsFinishFirst=\"true\"><Lists><List Active=\"true\" Id=\"12\" />"
                          "<List Active=\"false\" Id=\"7\" /><List Active=\"true\" Id=\"3\" /></Lists></ListsSettings>"))
        << strXml;
}

TEST_F(TaskListsTest, ReadingListsRepeatsAMissingAttributeFromTheElementBefore)
{
    const struct {
        const char16_t* pszXml;
        TaskListPairs expected;
    } cases[] = {
        {u"<ListsSettings ListsFinishFirst=\"true\"><Lists><List Id=\"5\" Active=\"true\"/><List Id=\"6\"/></Lists>"
         u"</ListsSettings>",
         {{5, true}, {6, true}}},
        {u"<ListsSettings><Lists><List/><List Id=\"4\"/></Lists></ListsSettings>", {{-1, false}, {4, false}}},
        {u"<ListsSettings><Lists></Lists></ListsSettings>", {}},
        // Without "Lists" the entries stay.
        {u"<ListsSettings ListsFinishFirst=\"true\"/>", {{1, true}, {2, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.pszXml));
        auto pTask = MakeSurvey(1, u"1;-2");
        CTaskListSettingsSerializer serializer(pTask.get());
        serializer.LoadFromXml(Parse(c.pszXml).get());
        EXPECT_EQ(c.expected, ConfiguredListsOf(*pTask));
        EXPECT_TRUE(pTask->GetLinkedListsFlag() == (U8(c.pszXml).find("\"true\"") != std::string::npos));
    }

    // Through the task's own element.
    auto pTask = MakeSurvey(1);
    pTask->LoadFromXml(Parse(u"<SurveyTask><ListsSettings><Lists><List Id=\"9\" Active=\"true\"/></Lists>"
                             u"</ListsSettings></SurveyTask>")
                           .get());
    EXPECT_EQ(TaskListPairs({{9, true}}), ConfiguredListsOf(*pTask));
}

TEST_F(TaskListsTest, ListSettingsSerializersCompareTheirTasksListSettings)
{
    AddTaskList(4, 1);
    AddTaskList(5, 1);
    auto pFirst = MakeSurvey(1, u"4;5");
    auto pSecond = MakeSurvey(1, u"4;5");
    CTaskListSettingsSerializer first(pFirst.get());
    EXPECT_TRUE(first.IsEqual(&first));
    EXPECT_TRUE(first.IsEqual(CTaskListSettingsSerializer(pFirst.get())));
    EXPECT_TRUE(first.IsEqual(CTaskListSettingsSerializer(pSecond.get())));
    pSecond->SetListOrderText(u"5;4");
    EXPECT_FALSE(first.IsEqual(CTaskListSettingsSerializer(pSecond.get())));
    pSecond->SetListOrderText(u"4;5");
    pSecond->SetLinkedListsFlag(true);
    EXPECT_FALSE(first.IsEqual(CTaskListSettingsSerializer(pSecond.get())));
    // Equality of tasks goes through the same comparison.
    EXPECT_FALSE(pFirst->IsEqual(pSecond.get()));

    auto pEntry = std::make_shared<ActiveList>(ActiveList{4, true});
    CTaskActiveListSerializer entry(pEntry);
    EXPECT_TRUE(entry.IsEqual(CTaskActiveListSerializer(std::make_shared<ActiveList>(ActiveList{4, true}))));
    EXPECT_FALSE(entry.IsEqual(CTaskActiveListSerializer(std::make_shared<ActiveList>(ActiveList{4, false}))));
}
