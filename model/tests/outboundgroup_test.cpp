// Outbound groups in their XML and property-list forms, with the dialling settings and contact lists in
// force that follow from the group and its task.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/groups/outboundgroup.h"
#include "model/groups/outboundgrouplistsettings.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "platform/carray.h"
#include "tevcmn/propertylist.h"
#include "modeltestutil.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::Parse;
using xmltest::U8;

namespace {

using EntryPairs = modeltest::ActiveListPairs;
using modeltest::PairsOf;

// Fixture for tests that fill the class-wide registries of groups, contact lists and tasks. What
// one test left behind would change the lists and settings in force in the next, so the registries
// are emptied after each test.
class OutboundGroupTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        // Groups and lists go before the tasks they refer to by id, and the base class finishes
        // last.
        COutboundGroup::EraseAll();
        CContactList::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    // Registers a task and returns it, so that a test can go on changing it: the test of the lists
    // in force sets the task's active lists after this call and expects groups to see them.
    static std::shared_ptr<CSurveyTask> AddTask(LONG nId, bool bDeleted = false)
    {
        auto pTask = std::make_shared<CSurveyTask>();
        pTask->SetId(nId);
        CString strName;
        strName.Format(u"Task %ld", nId);
        pTask->SetName(strName);
        pTask->SetDeleted(bDeleted);
        EXPECT_TRUE(CSurveyTask::Add(pTask, true));
        return pTask;
    }

    // A positive task id makes the list target that task. With -1 the list has no target, and no
    // task picks it up.
    static void AddList(LONG nId, LONG nTaskId, bool bDeleted = false)
    {
        auto pList = std::make_shared<CContactList>(nId);
        CString strName;
        strName.Format(u"List %ld", nId);
        pList->SetName(strName);
        pList->SetTargetType(nTaskId > 0 ? CContactListBase::TARGET_TASK : CContactListBase::TARGET_NONE);
        pList->SetTargetId(nTaskId);
        pList->SetDeleted(bDeleted);
        EXPECT_TRUE(CContactList::Add(pList, true));
    }

    // Cuts the alarm block out of the group's XML, both tags included; 16 is the length of the
    // closing tag. The result is empty when either tag is missing.
    static std::string AlarmBlock(const COutboundGroup& group)
    {
        const std::string strXml = U8(CXmlSerializable::ObjectToXml(&group));
        const size_t nBegin = strXml.find("<AlarmSettings>");
        const size_t nEnd = strXml.find("</AlarmSettings>");
        return nBegin == std::string::npos || nEnd == std::string::npos ? std::string()
                                                                         : strXml.substr(nBegin, nEnd + 16 - nBegin);
    }
};

}  // namespace

TEST_F(OutboundGroupTest, AlarmSettingsAreWrittenWholeAndReadValueByValue)
{
    // Thresholds 40 and 3 are the starting point of the table below, where they mark a value that
    // reading left alone.
    COutboundGroup group(3);
    group.SetBusyAgentsThreshold(40);
    group.SetAvailableAgentsThreshold(3);
    // Switched off, both alarms are still written with their thresholds, 311 first.
    EXPECT_EQ(AlarmBlock(group), "<AlarmSettings><AlarmSetting Enabled=\"false\" Id=\"311\" Threshold=\"40\" />"
                                 "<AlarmSetting Enabled=\"false\" Id=\"312\" Threshold=\"3\" /></AlarmSettings>");

    // Expected state after reading one block over a copy of the group. An element without an Id,
    // or with the unknown Id 401, changes nothing and costs one assert. A missing attribute keeps
    // the old value, and neither "True" nor "1" switches an alarm on. In the last row the second
    // 312 element changes the threshold from 5 to 6 and leaves the alarm on, as it has no Enabled.
    struct {
        const char16_t* pszBlock;
        bool bBusy;
        LONG nBusy;
        bool bAvailable;
        LONG nAvailable;
        int nAsserts;
    } const arrCases[] = {
        {u"<AlarmSettings/>", false, 40, false, 3, 0},
        {u"<AlarmSettings><AlarmSetting Enabled=\"true\" Threshold=\"9\"/></AlarmSettings>", false, 40, false, 3, 1},
        {u"<AlarmSettings><AlarmSetting Id=\"311\" Enabled=\"true\"/></AlarmSettings>", true, 40, false, 3, 0},
        {u"<AlarmSettings><AlarmSetting Id=\"312\" Threshold=\"8\"/></AlarmSettings>", false, 40, false, 8, 0},
        {u"<AlarmSettings><AlarmSetting Id=\"311\" Enabled=\"True\"/><AlarmSetting Id=\"312\" Enabled=\"1\"/>"
         u"</AlarmSettings>", false, 40, false, 3, 0},
        {u"<AlarmSettings><AlarmSetting Id=\"312\" Enabled=\"true\" Threshold=\"5\"/><AlarmSetting Id=\"401\" "
         u"Enabled=\"true\"/><AlarmSetting Id=\"312\" Threshold=\"6\"/></AlarmSettings>", false, 40, true, 6, 1},
    };
    for (const auto& c : arrCases) {
        // Reset per row, because nAsserts counts the asserts of a single block.
        xmltest::g_nAsserts = 0;
        COutboundGroup read(group);
        read.LoadFromXml(Parse(CString(u"<OutboundGroup>") + c.pszBlock + u"</OutboundGroup>").get());
        const std::string strCase = CString(c.pszBlock).ToUtf8();
        EXPECT_EQ(read.IsBusyAgentsAlarm(), c.bBusy) << strCase;
        EXPECT_EQ(read.GetBusyAgentsThreshold(), c.nBusy) << strCase;
        EXPECT_EQ(read.IsAvailableAgentsAlarm(), c.bAvailable) << strCase;
        EXPECT_EQ(read.GetAvailableAgentsThreshold(), c.nAvailable) << strCase;
        EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(c.nAsserts)) << strCase;
    }

    // A difference in one threshold sends the whole block, both alarms.
    COutboundGroup changed(group);
    // The threshold of 312 goes from 3 to 4, while 311 is unchanged at 40 and is sent all the
    // same.
    changed.SetAvailableAgentsThreshold(4);
    const std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&changed, &group));
    EXPECT_NE(strDelta.find("<AlarmSettings><AlarmSetting Enabled=\"false\" Id=\"311\" Threshold=\"40\" />"
                            "<AlarmSetting Enabled=\"false\" Id=\"312\" Threshold=\"4\" /></AlarmSettings>"),
              std::string::npos)
        << strDelta;
    // Compared with itself the group has no difference, and the block is left out.
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&group, &group)).find("AlarmSettings"), std::string::npos);
}

TEST_F(OutboundGroupTest, XmlFormRoundTripsAndSendsTaskIdsAsTheRulesSay)
{
    // Task 12 is live and 13 is deleted but still held by the registry; both cases matter for the
    // written and the read task id below.
    AddTask(12);
    AddTask(13, true);
    AddList(5, 12);
    AddList(7, 12);

    COutboundGroup group(4);
    group.SetName(u"Calls & more");
    group.SetCLI(u"+44 <1>");
    group.SetKeyIn(true);
    group.SetMandiaTriggersTask(false);
    group.SetOverrideTaskListsSettings(true);
    group.SetListsFinishFirst(false);
    group.SetTaskId(12);
    // A minus sign marks a list as inactive: 7 is active and 5 is not. The XML keeps this order
    // instead of sorting by id.
    group.SetListsOrder(u"7;-5");
    group.SetBusyAgentsAlarm(true);
    group.SetBusyAgentsThreshold(40);
    // The settings are copied, changed and handed over as a new object. The pointer is kept for
    // the comparison at the end of the test.
    auto pDialing = std::make_shared<CDiallingProperties>(*group.GetOwnDialingSettings());
    pDialing->SetDialingMethod(2);
    group.SetDialingSettings(pDialing);

    const CString strXml = CXmlSerializable::ObjectToXml(&group);
    const std::string str = U8(strXml);
    // The fragments are searched for one by one, so the test does not depend on how the rest of
    // the element is laid out. The angle brackets in the CLI must come out escaped.
    for (const char* psz : {"CLI=\"+44 &lt;1&gt;\"", "KeyIn=\"true\"", "MandiaTriggersTask=\"false\"",
                            "OverrideTaskDialingSettings=\"false\"", "OverrideTaskListsSettings=\"true\"", "TaskId=\"12\"",
                            "<DialingSettings Brief=\"false\" DialingMethod=\"2\">",
                            "<ListsSettings ListsFinishFirst=\"false\"><Lists><List Active=\"true\" Id=\"7\" />"
                            "<List Active=\"false\" Id=\"5\" /></Lists></ListsSettings>"})
        EXPECT_NE(str.find(psz), std::string::npos) << psz << " in " << str;
    // The group sets neither of these, and neither name appears in the XML. The search is
    // case-sensitive, so a word such as Description would not count as a match.
    EXPECT_EQ(str.find("SecBetweenChecks"), std::string::npos);
    EXPECT_EQ(str.find("Script"), std::string::npos);

    COutboundGroup read(4);
    read.LoadFromXml(Parse(strXml).get());
    EXPECT_TRUE(read.IsSurveyChanged());
    // Loading raises the survey change flag, which counts for equality. It has to be lowered
    // before the loaded group can equal the original.
    read.SetSurveyChanged(false);
    EXPECT_TRUE(read.IsEqualTo(group));
    EXPECT_EQ(read.GetOwnDialingSettings()->GetDialingMethod(), 2);

    // A task that is gone or deleted is written as -1; the comparison of the attribute sees the stored id.
    COutboundGroup other(group);
    other.SetTaskId(13);
    EXPECT_EQ(other.GetWrittenTaskId(), -1);
    EXPECT_NE(U8(CXmlSerializable::ObjectToXml(&other)).find("TaskId=\"-1\""), std::string::npos);
    EXPECT_NE(U8(other.ToPropertyList()).find("-1"), std::string::npos);
    // Stored ids 13 and 12 are compared here, not the written -1.
    EXPECT_FALSE(other.IsTaskIdXmlEqual(nullptr, nullptr, &group));

    // Task ids as read: 99 is unknown to the registry and becomes -2, 13 is held although deleted
    // and stays, and 0 passes through unchanged.
    struct {
        const char16_t* pszXml;
        LONG nTaskId;
    } const arrReads[] = {
        {u"<OutboundGroup TaskId=\"99\"/>", -2},
        {u"<OutboundGroup TaskId=\"13\"/>", 13},  // deleted tasks count as held
        {u"<OutboundGroup TaskId=\"0\"/>", 0},
    };
    for (const auto& c : arrReads) {
        COutboundGroup g;
        g.LoadFromXml(Parse(c.pszXml).get());
        EXPECT_EQ(g.GetTaskId(), c.nTaskId) << CString(c.pszXml).ToUtf8();
        // The flag goes up in each row, even where the id is unknown or 0.
        EXPECT_TRUE(g.IsSurveyChanged());
    }

    // A "DialingSettings" element changes only what it names.
    COutboundGroup partial(group);
    partial.LoadFromXml(Parse(u"<OutboundGroup><DialingSettings Brief=\"true\"/></OutboundGroup>").get());
    EXPECT_EQ(partial.GetOwnDialingSettings()->GetDialingMethod(), 2);
    // pDialing was handed to group. The copy must load into settings of its own, or reading Brief
    // here would change group as well.
    EXPECT_NE(pDialing, partial.GetOwnDialingSettings());
}

TEST_F(OutboundGroupTest, ReadingListsRepeatsAMissingAttributeOfThePreviousElement)
{
    // Id and Active carry over from one List element to the next. Element two takes true from the
    // first, element three takes Id 4 from the second, and the empty element four repeats 4 and
    // false. The repeated Id 4 is kept, so four entries result.
    COutboundGroup group;
    group.LoadFromXml(Parse(u"<OutboundGroup><ListsSettings ListsFinishFirst=\"false\"><Lists>"
                            u"<List Id=\"3\" Active=\"true\"/><List Id=\"4\"/><List Active=\"false\"/><List/>"
                            u"</Lists></ListsSettings></OutboundGroup>")
                          .get());
    EXPECT_FALSE(group.GetListsFinishFirst());
    std::vector<ActiveList> vecOwn(group.GetLists().begin(), group.GetLists().end());
    EXPECT_EQ(PairsOf(vecOwn), (EntryPairs{{3, true}, {4, true}, {4, false}, {4, false}}));
}

TEST_F(OutboundGroupTest, CopiesDropTheSurveyChangeAndKeepTheirOwnDiallingSettings)
{
    COutboundGroup group(7);
    group.SetSurveyChanged(true);
    COutboundGroup copy(group);
    // The flag stays behind when a group is copied, and as it counts for equality, the fresh copy
    // differs from its source until the flag is set on it too.
    EXPECT_FALSE(copy.IsSurveyChanged());
    EXPECT_FALSE(copy.IsEqualTo(group));
    // The copy holds a separate settings object. The equality two lines on therefore goes by
    // content and not by pointer.
    EXPECT_NE(copy.GetOwnDialingSettings(), group.GetOwnDialingSettings());
    copy.SetSurveyChanged(true);
    EXPECT_TRUE(copy == group);
    COutboundGroup assigned;
    // Assignment drops the flag just as copy construction does.
    assigned = group;
    EXPECT_FALSE(assigned.IsSurveyChanged());
}

TEST_F(OutboundGroupTest, PropertyListRoundTripsAndResetsTheKeysWithDefaults)
{
    AddTask(12);
    COutboundGroup group(9);
    group.SetName(u"Out");
    // The value contains a semicolon and an equals sign, characters that a list of key and value
    // pairs is likely to use itself; the text must come back whole.
    group.SetDescription(u"a;b=c");
    group.SetTaskId(12);
    group.SetSecBetweenChecks(8);
    group.SetCLI(u"0800");
    group.SetKeyIn(true);
    group.SetOverrideTaskDialingSettings(true);
    group.SetOverrideTaskListsSettings(true);
    group.SetListsFinishFirst(false);
    group.SetAvailableAgentsAlarm(true);
    group.SetAvailableAgentsThreshold(3);
    group.SetScript(u"Sub login\r\nEnd Sub");
    // Method 4 is set on a copy of the settings, which then replaces the group's own object, so
    // the list has to carry the nested settings too.
    auto pDialing = std::make_shared<CDiallingProperties>(*group.GetOwnDialingSettings());
    pDialing->SetDialingMethod(4);
    group.SetDialingSettings(pDialing);

    COutboundGroup read;
    read.FromPropertyList(group.ToPropertyList());
    // No flag has to be lowered first: unlike loading from XML, reading a property list leaves no
    // survey change that would spoil the comparison.
    EXPECT_TRUE(read.IsEqualTo(group)) << U8(group.ToPropertyList());
    EXPECT_EQ(read.GetId(), 9);
    EXPECT_EQ(read.GetDescription(), CString(u"a;b=c"));
    EXPECT_EQ(read.GetOwnDialingSettings()->GetDialingMethod(), 4);

    // Without "TaskId", "Alarms" and "ListsOrder" the task becomes 0, both alarms go off and the lists go.
    read.SetListsOrder(u"1;2");
    // An empty property list separates two kinds of keys. Those with a default are reset when
    // missing, while the CLI, the seconds between checks and the alarm threshold keep the values
    // read before. The alarm thus goes off but keeps its threshold of 3.
    read.FromPropertyList(CPropertyList().GetString());
    EXPECT_EQ(read.GetTaskId(), 0);
    EXPECT_FALSE(read.IsAvailableAgentsAlarm());
    EXPECT_EQ(read.GetAvailableAgentsThreshold(), 3);
    EXPECT_TRUE(read.GetLists().empty());
    EXPECT_EQ(read.GetCLI(), CString(u"0800"));
    EXPECT_EQ(read.GetSecBetweenChecks(), 8);
}

TEST_F(OutboundGroupTest, DiallingSettingsInForce)
{
    auto pTask = AddTask(12);
    COutboundGroup group(2);
    group.SetTaskId(12);
    group.SetOverrideTaskDialingSettings(true);
    // These comparisons are between pointers: the group hands out the very object in force, not an
    // equal copy.
    EXPECT_EQ(group.GetDialingSettings(), group.GetOwnDialingSettings());
    group.SetDialingSettings(nullptr);
    // Overriding without settings of its own, the group falls back to those of the task.
    EXPECT_EQ(group.GetDialingSettings(), pTask->GetDiallingProperties());
    group.SetOverrideTaskDialingSettings(false);
    group.SetDialingSettings(std::make_shared<CDiallingProperties>());
    // Own settings exist again but do not count, since the group no longer overrides.
    EXPECT_EQ(group.GetDialingSettings(), pTask->GetDiallingProperties());
    group.SetTaskId(44);
    // Task 44 is not registered, so the group's own settings serve even without overriding.
    EXPECT_EQ(group.GetDialingSettings(), group.GetOwnDialingSettings());

    auto pBefore = std::make_shared<CDiallingProperties>();
    pBefore->SetDialingMethod(2);
    group.SetDialingSettings(pBefore);
    group.InitDefaultDialingMethod();
    // The expected method comes from applying the same default to a copy, which keeps the test
    // free of the default's actual number.
    CDiallingProperties expected(*pBefore);
    expected.SetDefaultDialingMethod();
    // The default goes into a new object. pBefore still says 2, so others who share the old
    // settings see no change.
    EXPECT_NE(group.GetOwnDialingSettings(), pBefore);
    EXPECT_EQ(pBefore->GetDialingMethod(), 2);
    EXPECT_EQ(group.GetOwnDialingSettings()->GetDialingMethod(), expected.GetDialingMethod());
    group.SetDialingSettings(nullptr);
    // With no settings there is nothing to change, and none are created.
    group.InitDefaultDialingMethod();
    EXPECT_EQ(group.GetOwnDialingSettings(), nullptr);
}

TEST_F(OutboundGroupTest, ListsInForceFollowTheGroupOrItsTask)
{
    auto pTask = AddTask(12);
    // List 30 is in the task's order but targets no task, so it must drop out of the lists in
    // force.
    pTask->SetActiveLists(std::make_shared<CActiveLists>(CActiveLists{{9, false}, {5, true}, {30, true}}));
    AddList(5, 12);
    AddList(7, 12);
    AddList(9, 12);
    AddList(11, 12, true);  // deleted
    AddList(20, 13);        // another task's
    AddList(30, -1);

    COutboundGroup group(4);
    group.SetTaskId(12);
    // List 20 targets task 13 and list 11 is deleted, so both fall out. List 7 stays as inactive,
    // then 5 and 9 are appended as active.
    group.SetListsOrder(u"20;-7;11");
    std::vector<ActiveList> vecLists;

    // Own lists: those that target the task, then the task's others, active, in ascending Id.
    group.GetOwnActiveLists(vecLists);
    EXPECT_EQ(PairsOf(vecLists), (EntryPairs{{7, false}, {5, true}, {9, true}}));
    // Not overriding: the task's lists in force.
    group.GetActiveLists(vecLists);
    // The task's order gives 9 inactive and 5 active, 30 drops out, and 7 is appended as active.
    // The group's own -7 has no say here.
    EXPECT_EQ(PairsOf(vecLists), (EntryPairs{{9, false}, {5, true}, {7, true}}));
    // The second argument limits the question to active lists: 9 is linked but inactive. List 30
    // is not linked at all.
    EXPECT_TRUE(group.IsListLinked(9, false));
    EXPECT_FALSE(group.IsListLinked(9, true));
    EXPECT_FALSE(group.IsListLinked(30, false));

    // From here the group's own lists count: 7 is inactive and left out, which leaves 5 and 9.
    group.SetOverrideTaskListsSettings(true);
    std::vector<LONG> vecIds;
    group.GetContactListIds(vecIds, true);
    EXPECT_EQ(vecIds, (std::vector<LONG>{5, 9}));
    EXPECT_TRUE(group.HasActiveLists());
    // An active list is not yet a running one: the group has the former and still reports none of
    // the latter.
    EXPECT_FALSE(group.HasRunningList());

    // The default group gets no lists of its own accord.
    COutboundGroup defaultGroup(0);
    defaultGroup.SetTaskId(12);
    defaultGroup.SetListsOrder(u"-7");
    defaultGroup.GetOwnActiveLists(vecLists);
    // Lists 5 and 9 target task 12 as well, yet group 0 keeps just the one it names; group 4 had
    // them appended.
    EXPECT_EQ(PairsOf(vecLists), (EntryPairs{{7, false}}));

    // Without a task a group that overrides serves nothing and writes an empty "Lists".
    COutboundGroup noTask(group);
    // The copy still overrides and keeps its order text, but with task id -1 no list matches.
    noTask.SetTaskId(-1);
    EXPECT_FALSE(noTask.HasActiveLists());
    EXPECT_NE(U8(CXmlSerializable::ObjectToXml(&noTask)).find("<Lists></Lists>"), std::string::npos);

    // A group whose task the registry does not hold falls back to its own lists for that task id; a task
    // only marked deleted still supplies its lists.
    COutboundGroup follower(group);
    follower.SetOverrideTaskListsSettings(false);
    follower.SetTaskId(13);
    follower.GetActiveLists(vecLists);
    // Measured against task 13, the own order 20;-7;11 keeps 20 alone, as the other two target
    // task 12.
    EXPECT_EQ(PairsOf(vecLists), (EntryPairs{{20, true}}));
    auto pDeleted = std::make_shared<CSurveyTask>(*pTask);
    pDeleted->SetDeleted(true);
    // A deleted copy takes the place of the live task. Without the ASSERT a failed replacement
    // would go unnoticed, because the live task gives the same lists.
    ASSERT_TRUE(CTasks::Replace(CTasks::GetObject(12), pDeleted));
    COutboundGroup onDeleted(group);
    onDeleted.SetOverrideTaskListsSettings(false);
    onDeleted.GetActiveLists(vecLists);
    EXPECT_EQ(PairsOf(vecLists), (EntryPairs{{9, false}, {5, true}, {7, true}}));
}

TEST_F(OutboundGroupTest, GroupsFollowingOneTaskCompareByTheListsInForce)
{
    AddTask(12);
    AddList(5, 12);
    COutboundGroup a(4), b(4);
    a.SetTaskId(12);
    b.SetTaskId(12);
    a.SetListsOrder(u"5");
    b.SetListsOrder(u"-5");
    // The own orders differ, 5 against -5, but both groups follow task 12 and so have the same
    // lists in force.
    EXPECT_TRUE(a.IsEqualTo(b));
    a.SetOverrideTaskListsSettings(true);
    b.SetOverrideTaskListsSettings(true);
    // Once both override, list 5 is active in one and inactive in the other, and the groups
    // differ.
    EXPECT_FALSE(a.IsEqualTo(b));
    // The serializers refer to the groups by pointer, so the later change to b shows through sb
    // without building it again.
    COutboundGroupListSettingsSerializer sa(&a), sb(&b);
    EXPECT_FALSE(sa.IsEqual(&sb));
    b.SetListsOrder(u"5");
    EXPECT_TRUE(sa.IsEqual(&sb));
}

TEST_F(OutboundGroupTest, ActiveListsOfSeveralGroupsAreSortedOnce)
{
    AddTask(12);
    AddTask(14);
    for (LONG nId : {2, 4}) AddList(nId, 12);
    AddList(9, 14);
    AddList(3, 14);
    auto pA = std::make_shared<COutboundGroup>(1);
    pA->SetName(u"A");
    pA->SetTaskId(12);
    pA->SetOverrideTaskListsSettings(true);
    // Group A contributes 4 and 2. Group B below contributes 9 alone, since its 3 is inactive.
    pA->SetListsOrder(u"4;2");
    auto pB = std::make_shared<COutboundGroup>(2);
    pB->SetName(u"B");
    pB->SetTaskId(14);
    pB->SetOverrideTaskListsSettings(true);
    pB->SetListsOrder(u"9;-3");
    ASSERT_TRUE(COutboundGroup::Add(pA, false));
    ASSERT_TRUE(COutboundGroup::Add(pB, false));

    CDWordArray arrGroups, arrLists;
    // The groups are asked for out of order, and 77 does not exist; it is passed over without
    // spoiling the result.
    arrGroups.Add(2);
    arrGroups.Add(77);
    arrGroups.Add(1);
    COutboundGroup::GetActiveListIdsOfGroups(arrGroups, arrLists);
    ASSERT_EQ(arrLists.GetSize(), 3);
    // The ids come out ascending across the groups, 2 and 4 from A, then 9 from B, although B was
    // asked for first.
    EXPECT_EQ(arrLists[0], 2u);
    EXPECT_EQ(arrLists[1], 4u);
    EXPECT_EQ(arrLists[2], 9u);
    // The caller's array keeps its three entries, the unknown 77 included.
    EXPECT_EQ(arrGroups.GetSize(), 3);
}
