// The outbound, inbound, CAPI and coding groups as the configuration database uses them: their alarm and
// list-order texts, the finish-first flag in force, the survey change of a coding group, and copies that
// own their memberships and dialling properties.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/tasks/surveytask.h"
#include "model/tests/modeltestutil.h"
#include "testsupport/objectidsource.h"

namespace {

using modeltest::Seconds;

// Reads the stored entries directly, whereas GetListsOrder leaves out lists that are gone. Pairs
// are used so that whole lists can be compared and printed.
std::vector<std::pair<LONG, bool>> Entries(const COutboundGroup& group)
{
    std::vector<std::pair<LONG, bool>> vec;
    for (const ActiveList& entry : group.GetLists()) vec.emplace_back(entry.Id, entry.Active);
    return vec;
}

class GroupObjectsTest : public testing::Test {
protected:
    // Tasks and known object ids are kept for the whole process. Left in place, task 12 or a set
    // of known contact lists would change what later tests see.
    void TearDown() override
    {
        CTestObjectIds::ResetAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
    }
};

TEST_F(GroupObjectsTest, OutboundGroupDefaults)
{
    COutboundGroup group;
    EXPECT_EQ(0, group.GetObjectType());
    EXPECT_EQ(-1, group.GetId());
    EXPECT_EQ(7, COutboundGroup(7).GetId());
    EXPECT_EQ(-1, group.GetTaskId());
    EXPECT_EQ(5, group.GetSecBetweenChecks());
    EXPECT_FALSE(group.IsKeyIn());
    EXPECT_TRUE(group.IsMandiaTriggersTask());
    EXPECT_TRUE(group.GetListsFinishFirst());
    EXPECT_FALSE(group.IsOverrideTaskDialingSettings());
    EXPECT_FALSE(group.IsOverrideTaskListsSettings());
    // A group has dialling properties of its own even while it does not override those of the
    // task.
    EXPECT_NE(nullptr, group.GetOwnDialingSettings());
    EXPECT_EQ(CString(), group.GetAlarmsText());
}

TEST_F(GroupObjectsTest, OutboundAlarmTextTakesOnlyKnownEntriesOfTwoNumbers)
{
    COutboundGroup group;
    group.SetAvailableAgentsAlarm(true);
    group.SetAvailableAgentsThreshold(30);
    // An alarm is written only while it is on, as its number, a colon and its threshold.
    EXPECT_EQ(CString(u"312:30;"), group.GetAlarmsText());
    group.SetBusyAgentsAlarm(true);
    group.SetBusyAgentsThreshold(40);
    // The text follows the alarm numbers and not the order in which the alarms were set: 311 comes
    // first though 312 was switched on earlier.
    EXPECT_EQ(CString(u"311:40;312:30;"), group.GetAlarmsText());

    struct {
        const char16_t* pszText;
        bool bBusy;
        LONG nBusy;
        bool bAvailable;
        // Each case starts with both alarms on and the thresholds 40 and 30. Reading first turns
        // both off, then a good entry turns its own on again; a refused entry leaves the old
        // threshold. In "311:5;311:6;" the last one wins, "312:9:1" has a number too many, and
        // "312:12" is read without its closing semicolon.
        LONG nAvailable;
    } const arrCases[] = {
        {u"", false, 40, false, 30},
        {u"311:x;312:30;7:1;", false, 40, true, 30},
        {u"311:5;311:6;", true, 6, false, 30},
        {u"312:9:1;311:", false, 40, false, 30},
        {u"312:12", false, 40, true, 12},
    };
    for (const auto& c : arrCases) {
        // A new copy for each case, so that the thresholds read in one do not become the starting
        // values of the next.
        COutboundGroup read(group);
        read.SetAlarmsText(CString(c.pszText));
        const std::string strCase = CString(c.pszText).ToUtf8();
        EXPECT_EQ(c.bBusy, read.IsBusyAgentsAlarm()) << strCase;
        EXPECT_EQ(c.nBusy, read.GetBusyAgentsThreshold()) << strCase;
        EXPECT_EQ(c.bAvailable, read.IsAvailableAgentsAlarm()) << strCase;
        EXPECT_EQ(c.nAvailable, read.GetAvailableAgentsThreshold()) << strCase;
    }
}

TEST_F(GroupObjectsTest, ListOrderTextLeavesOutListsThatAreGoneOrDeleted)
{
    COutboundGroup group;
    // The sign carries the active flag, so -4 is list 4 switched off, and 0 can only be active.
    // Empty and non-numeric parts are skipped, and so is -2147483648, whose positive counterpart
    // does not fit into 32 bits.
    group.SetListsOrder(CString(u"3;-4;0;x;;-2147483648"));
    EXPECT_EQ((std::vector<std::pair<LONG, bool>>{{3, true}, {4, false}, {0, true}}), Entries(group));

    group.SetListsOrder(CString(u"5;-8;9"));
    // Before the contact lists are known to the process, every entry is written.
    EXPECT_EQ(CString(u"5;-8;9"), group.GetListsOrder());
    // List 9 is deleted (the id query without deleted lists leaves it out).
    CTestObjectIds::Set<EObjectType::ContactList>({5, 8});
    EXPECT_EQ(CString(u"5;-8"), group.GetListsOrder());
    // Known but empty is not the same as not yet known: now each entry counts as gone and the text
    // is empty.
    CTestObjectIds::Set<EObjectType::ContactList>({});
    EXPECT_EQ(CString(), group.GetListsOrder());
    // The raw entries stay until they are set anew.
    EXPECT_EQ(3u, Entries(group).size());
}

TEST_F(GroupObjectsTest, FinishFirstFlagInForceComesFromTheTaskUnlessOverridden)
{
    // The group stores just a task id, so the task has to be registered before the group can find
    // its flag. The task's flag is true and the group's own false, so the result tells which one
    // was used.
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(12);
    pTask->SetName(CString(u"Survey"));
    pTask->SetLinkedListsFlag(true);
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));

    COutboundGroup group;
    group.SetListsFinishFirst(false);
    group.SetTaskId(12);
    EXPECT_TRUE(group.IsListsFinishFirst());
    group.SetOverrideTaskListsSettings(true);
    EXPECT_FALSE(group.IsListsFinishFirst());
    // The override is switched off again first; otherwise the own flag would be used for that
    // reason and the unknown task would prove nothing.
    group.SetOverrideTaskListsSettings(false);
    group.SetTaskId(13);  // no such task: the group's own flag
    EXPECT_FALSE(group.IsListsFinishFirst());
}

TEST_F(GroupObjectsTest, OutboundCopyOwnsItsDiallingProperties)
{
    COutboundGroup group(4);
    group.SetListsOrder(CString(u"1;-2"));
    COutboundGroup copy(group);
    // Different objects with equal contents: a change to the dialling properties of the copy must
    // not reach the source.
    EXPECT_NE(group.GetOwnDialingSettings(), copy.GetOwnDialingSettings());
    EXPECT_TRUE(group.GetOwnDialingSettings()->IsEqual(copy.GetOwnDialingSettings().get()));
    EXPECT_EQ(Entries(group), Entries(copy));
    EXPECT_EQ(4, copy.GetId());
}

TEST_F(GroupObjectsTest, InboundGroupDefaultsAndAlarmText)
{
    CInboundGroup group;
    EXPECT_EQ(1, group.GetObjectType());
    EXPECT_EQ(0, group.GetQueueType());
    EXPECT_EQ(1, group.GetMinQueueLength());
    EXPECT_EQ(1, group.GetMaxQueueLength());
    EXPECT_EQ(10, group.GetQueueConstant());
    EXPECT_EQ(-1, group.GetQueueProjectId());
    EXPECT_EQ(10, group.GetMinAgentPercentage());
    EXPECT_EQ(5, group.GetMoveAgentToOutboundFloorLevel());
    EXPECT_EQ(8, group.GetRecoverAgentFromOutboundLevel());
    EXPECT_EQ(5, group.GetSecondsBetweenRecovers());
    EXPECT_EQ(10, group.GetMaxRecoverValue());
    EXPECT_EQ(5, group.GetMaxReleaseValue());
    EXPECT_EQ(100, group.GetQueueSizeThreshold());
    EXPECT_EQ(CString(), group.GetAlarmsString());

    group.SetQueueTimeAlarm(true);
    group.SetQueueTimeThreshold(Seconds(125));
    // The threshold is a time span in the object and whole seconds in the text.
    EXPECT_EQ(CString(u"209:125;"), group.GetAlarmsString());
    group.SetAvailableAgentsAlarm(true);
    group.SetAvailableAgentsThreshold(2);
    group.SetResponseTimeAlarm(true);
    group.SetResponseTimeThreshold(Seconds(61));
    group.SetBusyAgentsAlarm(true);
    group.SetBusyAgentsThreshold(50);
    group.SetQueueSizeAlarm(true);
    // The queue size alarm was switched on without a threshold, so its default of 100 is written.
    // The order is again that of the numbers.
    EXPECT_EQ(CString(u"208:61;209:125;210:100;211:50;212:2;"), group.GetAlarmsString());

    // Only 208 and 210 are read; the others are off and keep their thresholds.
    group.SetAlarmsFromString(CString(u"208:90;210:80;212:x;9999:3;209:30:1;"));
    EXPECT_TRUE(group.IsResponseTimeAlarm());
    EXPECT_EQ(90, static_cast<LONG>(group.GetResponseTimeThreshold().GetTotalSeconds()));
    EXPECT_TRUE(group.IsQueueSizeAlarm());
    EXPECT_EQ(80, group.GetQueueSizeThreshold());
    // These three were on before. Alarm 211 is not in the text, 212 has no number and 209 has one
    // too many, so each is turned off without losing its threshold.
    EXPECT_FALSE(group.IsQueueTimeAlarm());
    EXPECT_FALSE(group.IsBusyAgentsAlarm());
    EXPECT_FALSE(group.IsAvailableAgentsAlarm());
    EXPECT_EQ(125, static_cast<LONG>(group.GetQueueTimeThreshold().GetTotalSeconds()));
    EXPECT_EQ(50, group.GetBusyAgentsThreshold());
    EXPECT_EQ(2, group.GetAvailableAgentsThreshold());
}

// Each group class names its own membership type, so one helper serves all three. The group
// receives a shared pointer to a new object with each call.
template <class TGroup>
void AddMember(TGroup& group, LONG nId, LONG nAgentId, bool bActive = true, bool bDeleted = false)
{
    auto pMembership = std::make_shared<typename TGroup::Membership>();
    pMembership->SetId(nId);
    pMembership->SetAgentId(nAgentId);
    pMembership->SetActive(bActive);
    pMembership->SetDeleted(bDeleted);
    group.AddMembership(pMembership);
}

// Runs the same checks on each group class, since they are expected to treat memberships alike.
template <class TGroup>
void ExpectMembershipsOwnedAndComparedInAnyOrder()
{
    TGroup group;
    group.SetId(3);
    AddMember(group, 1, 10);
    AddMember(group, 2, 11, false);
    TGroup copy(group);
    ASSERT_EQ(2, copy.GetMembershipCount());
    // Different pointers show that the memberships were copied and not shared; the change through
    // GetEditableMembership below confirms it, as member 2 stays inactive in the source.
    EXPECT_NE(group.GetMembership(0), copy.GetMembership(0));
    EXPECT_TRUE(copy.IsEqualTo(group));
    copy.GetEditableMembership(1)->SetActive(true);
    EXPECT_FALSE(group.GetMembership(1)->IsActive());
    EXPECT_FALSE(copy.IsEqualTo(group));

    TGroup reversed;
    reversed.SetId(3);
    AddMember(reversed, 2, 11, false);
    AddMember(reversed, 1, 10);
    // The same two members added the other way round still make an equal group. A third member
    // then makes it unequal, so a comparison cannot stop once it has found the members of the
    // smaller group.
    EXPECT_TRUE(reversed.IsEqualTo(group));
    AddMember(reversed, 5, 12);
    EXPECT_FALSE(reversed.IsEqualTo(group));
    // With two members the valid indexes are 0 and 1; one past the end and a negative index both
    // give null, so callers have to check.
    EXPECT_EQ(nullptr, group.GetMembership(2));
    EXPECT_EQ(nullptr, group.GetMembership(-1));
}

TEST_F(GroupObjectsTest, GroupsOwnTheirMembershipsAndCompareThemInAnyOrder)
{
    ExpectMembershipsOwnedAndComparedInAnyOrder<CInboundGroup>();
    ExpectMembershipsOwnedAndComparedInAnyOrder<CCapiGroup>();
    ExpectMembershipsOwnedAndComparedInAnyOrder<CCodingGroup>();
    EXPECT_TRUE(CInboundMembership().IsActive());
    EXPECT_EQ(CString(u"CodingMembership"), CCodingMembership().GetXmlClassName());
}

TEST_F(GroupObjectsTest, AnotherSurveyEmptiesTheCodingContext)
{
    CCodingGroup group;
    EXPECT_EQ(-1, group.GetSurveyId());
    EXPECT_EQ(CCodingGroup::COMPLETED_ONLY, group.GetIncludedInterviews());
    group.SetSurveyId(4);
    // Set after the survey, because changing the survey empties the context and the coded
    // question. Code that loads a group has to keep this order.
    group.SetContext(CString(u"Q1;Q2"));
    group.SetCodedQuestion(CString(u"7"));
    // Setting the same survey again is no change and keeps both texts; only the move from 4 to 5
    // empties them.
    group.SetSurveyId(4);
    EXPECT_EQ(CString(u"Q1;Q2"), group.GetContext());
    group.SetSurveyId(5);
    EXPECT_EQ(CString(), group.GetContext());
    EXPECT_EQ(CString(), group.GetCodedQuestion());
}

TEST_F(GroupObjectsTest, CapiGroupKeepsNoAlarms)
{
    CCapiGroup group;
    EXPECT_EQ(0, group.GetSurveyId());
    // The call is accepted and the text dropped, even though the entry is one an outbound group
    // would take. A CAPI group also starts with survey id 0, where a coding group starts with -1.
    group.SetAlarmsText(CString(u"311:1;"));
    EXPECT_EQ(CString(), group.GetAlarmsText());
}

}  // namespace
