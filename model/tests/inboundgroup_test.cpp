// Inbound groups: their queue statistics and agent distribution as versioned values, the run-time state
// that all versions share, the XML, property-list and text forms with the call-blending block, the
// membership queries, and the server's queue figures with the supervisors' queue lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/alarms/alarm.h"
#include "model/core/objecttype.h"
#include "model/groups/callblendingdetailsserializer.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundgroupstate.h"
#include "model/rights/restriction.h"
#include "model/tasks/project.h"
#include "model/tests/xmltestutil.h"
#include "platform/clist.h"
#include "testsupport/alarmtestsupport.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::Parse;
using xmltest::U8;

namespace {

using xmltest::Xml;

// The element of that name, with its attributes, as written.
std::string Element(const std::string& strXml, const std::string& strName)
{
    // The blank after the name keeps a longer name with the same beginning from matching. It also
    // means that an element without attributes is not found.
    const size_t nBegin = strXml.find("<" + strName + " ");
    if (nBegin == std::string::npos)
        return std::string();
    // The text ends with the first '>' after the name, so children and the closing tag are left
    // out.
    return strXml.substr(nBegin, strXml.find('>', nBegin) + 1 - nBegin);
}

COleDateTimeSpan SecondsSpan(double dSeconds)
{
    // The span is measured in days, and a day has 86400 seconds: 30 seconds are 30 / 86400.
    return COleDateTimeSpan(dSeconds / 86400.0);
}

// The agent is not looked up here, so tests can add members whose agent is missing or deleted.
// Entries keep the order of these calls, on which the index checks below depend.
void AddMember(CInboundGroup& group, LONG nId, LONG nAgentId, bool bActive = true, bool bDeleted = false)
{
    auto pMembership = std::make_shared<CInboundMembership>();
    pMembership->SetId(nId);
    pMembership->SetAgentId(nAgentId);
    pMembership->SetActive(bActive);
    pMembership->SetDeleted(bDeleted);
    group.AddMembership(pMembership);
}

std::vector<LONG> AgentsOf(const CInboundGroup& group)
{
    // Deleted entries are included, as nothing is filtered.
    std::vector<LONG> vec;
    for (INT_PTR i = 0; i < group.GetMembershipCount(); ++i)
        vec.push_back(group.GetMembership(i)->GetAgentId());
    return vec;
}

// Records the queue lines; every supervisor in vecConnected counts as connected.
class CConsoles : public IInboundQueueConsoles {
public:
    bool IsSupervisorConnected(const CAgent& supervisor) override
    {
        return std::find(m_vecConnected.begin(), m_vecConnected.end(), supervisor.GetId()) != m_vecConnected.end();
    }
    // Turns each call into one line: supervisor, UPDIGE, group, queued calls, maximum. "50 UPDIGE
    // 4 4 5" tells supervisor 50 that group 4 has 4 calls queued out of 5.
    bool SendInboundGroupQueueUpdate(const CAgent& supervisor, LONG nGroupId, LONG nQueued, LONG nMax) override
    {
        CString strLine;
        strLine.Format(u"%ld UPDIGE %d %d %d", supervisor.GetId(), nGroupId, nQueued, nMax);
        m_vecLines.push_back(U8(strLine));
        return true;
    }
    // Ids of the supervisors that count as connected. It starts empty, so nobody is connected
    // until a test fills it.
    std::vector<LONG> m_vecConnected;
    // Lines pile up over the whole test; clear them before a step whose lines are to be compared
    // alone.
    std::vector<std::string> m_vecLines;
};

// The fixture registers its recording consoles with CInboundGroup and offers helpers that fill the
// registries of agents, projects and groups. Those registries are static, so whatever a test adds
// has to be removed in TearDown, or the next test would start with it.
class InboundGroupTest : public alarmtest::CAlarmTest {
protected:
    void SetUp() override
    {
        alarmtest::CAlarmTest::SetUp();
        CInboundGroup::SetQueueConsoles(&m_consoles);
    }
    void TearDown() override
    {
        // CInboundGroup holds the address of a member of this fixture, and gtest destroys the
        // fixture after the test. The address therefore has to be withdrawn here.
        CInboundGroup::SetQueueConsoles(nullptr);
        CInboundGroup::EraseAll();
        CSupervisors::EraseAll(true);
        CAgent::EraseAll();
        CProject::EraseAll();
        CRestriction::EraseAll();
        // The base class is set up first and torn down last, so its parts exist for as long as the
        // registries above are in use.
        alarmtest::CAlarmTest::TearDown();
    }

    // An agent in the registry with its run-time state.
    static std::shared_ptr<const CAgent> AddAgent(LONG nId, LONG nStatus = 0, bool bOutbound = false, bool bDeleted = false)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        CString strName;
        strName.Format(u"Agent %ld", nId);
        pAgent->SetName(strName);
        pAgent->SetDeleted(bDeleted);
        // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        // Status and outbound availability are set on the agent fetched from the registry. Both
        // calls work on a const agent, as the run-time state may change while the version itself
        // does not.
        std::shared_ptr<const CAgent> pStored = CAgent::GetObject(nId);
        pStored->SetStatusId(nStatus);
        pStored->GetAgentState()->SetAvailableForOutbound(bOutbound);
        return pStored;
    }

    // A project marked deleted still enters the registry. The tests need this to tell a deleted
    // project from one that does not exist.
    static void AddProject(LONG nId, bool bDeleted)
    {
        auto pProject = std::make_shared<CProject>();
        pProject->SetId(nId);
        CString strName;
        strName.Format(u"Project %ld", nId);
        pProject->SetName(strName);
        pProject->SetDeleted(bDeleted);
        EXPECT_TRUE(CProject::Add(pProject, true));
    }

    // A stored group, with its server state.
    static std::shared_ptr<const CInboundGroup> Store(const CInboundGroup& group)
    {
        // The registry gets a copy, so the caller's group remains outside it and may be changed
        // and stored again.
        auto pGroup = std::make_shared<CInboundGroup>(group);
        // An unnamed group gets a name made from its id, so groups with different ids have
        // different names.
        if (pGroup->GetName().IsEmpty()) {
            CString strName;
            strName.Format(u"Group %ld", group.GetId());
            pGroup->SetName(strName);
        }
        // An id already in the registry is replaced by the new version, otherwise it is added.
        // Tests that store the same id twice rely on this to get a second version instead of a
        // failed Add.
        if (CInboundGroup::GetObject(group.GetId()))
            EXPECT_TRUE(CInboundGroup::Replace(CInboundGroup::GetObject(group.GetId()), pGroup));
        else
            EXPECT_TRUE(CInboundGroup::Add(pGroup, true));
        return CInboundGroup::GetObject(group.GetId());
    }

    CConsoles m_consoles;
};

}  // namespace

// ---- Queue statistics and agent distribution ------------------------------------------------------------

TEST_F(InboundGroupTest, QueueStatisticsCountTheirVersionTheDistributionDoesNot)
{
    CQueueStats stats;
    EXPECT_EQ(Xml(stats), "<QueueStats LiveMaxQueueTime=\"0\" LiveTotalCalls=\"0\" />");
    stats.SetLiveTotalCalls(3);
    stats.SetLiveMaxQueueTime(40);
    stats.SetVersion(6);
    // The reset copy has both figures at 0 and a version one higher, 6 to 7, while its source
    // keeps its values.
    const std::shared_ptr<CQueueStats> pReset = CQueueStats::MakeResetCopy(stats);
    EXPECT_EQ(0, pReset->GetLiveTotalCalls());
    EXPECT_EQ(0, pReset->GetLiveMaxQueueTime());
    EXPECT_EQ(7, pReset->GetVersion());
    EXPECT_EQ(6, stats.GetVersion());

    CQueueStats same(stats);
    EXPECT_TRUE(same == stats);
    // For the queue statistics the version is part of the comparison, so equal figures with
    // versions 6 and 9 differ.
    same.SetVersion(9);
    EXPECT_FALSE(same.Equals(stats));

    CInboundGroupAgentDistribution a, b;
    a.m_nReadyMembers = b.m_nReadyMembers = 2;
    // Here the version does not count. UpdateAgentDistribution can thus compare a freshly counted
    // distribution, still at version 0, with a stored one of a higher version.
    b.SetVersion(5);
    EXPECT_TRUE(a.Equals(b));
    b.m_nMembers = 1;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(Xml(a), "<AgentDistribution LoggedOnInactiveMembersInInbound=\"0\" LoggedOnMembers=\"0\" "
                      "LoggedOnMembersInInbound=\"0\" Members=\"0\" MembersBusyForOtherInboundGroup=\"0\" "
                      "MembersBusyForThisInboundGroup=\"0\" MembersInOutbound=\"0\" PauseMembers=\"0\" ReadyMembers=\"2\" />");

    // Reading sets what is present.
    CQueueStats read(stats);
    // The parsed document is a temporary that lives until the end of this statement, so the raw
    // pointer from get() must not be kept beyond it. The absent LiveMaxQueueTime leaves the copied
    // 40 in place.
    read.LoadFromXml(Parse(u"<QueueStats LiveTotalCalls=\"8\"/>").get());
    EXPECT_EQ(8, read.GetLiveTotalCalls());
    EXPECT_EQ(40, read.GetLiveMaxQueueTime());
}

// ---- Run-time state -------------------------------------------------------------------------------------

TEST_F(InboundGroupTest, StateNumbersEachStoredValueAboveTheOneItReplaces)
{
    CInboundGroupState state(4);
    EXPECT_EQ(nullptr, state.GetQueueStats());
    EXPECT_EQ(nullptr, state.GetAgentDistribution());
    EXPECT_EQ(Xml(state), "<ObjectState></ObjectState>");
    EXPECT_EQ(0, state.m_nMemberCount.load() + state.m_nLoggedOnMemberCount.load() + state.m_nQueuedCallCount.load() +
                     state.m_nMaxQueueLength.load());
    LONG nAlarmId = 55;
    // When no alarm is open for the code, the output argument is left alone, so callers must look
    // at the return value first.
    EXPECT_FALSE(state.GetOpenAlarmId(208, nAlarmId));
    EXPECT_EQ(55, nAlarmId);

    auto pFirst = std::make_shared<CInboundGroupAgentDistribution>();
    state.SetAgentDistribution(pFirst);
    EXPECT_EQ(0, state.GetAgentDistribution()->GetVersion());

    auto pStats = std::make_shared<CQueueStats>();
    // The first value stored has no predecessor and keeps its own version, here 10.
    pStats->SetVersion(10);
    state.SetQueueStats(pStats);
    auto pNext = std::make_shared<CQueueStats>();
    // This 99 is discarded: the value replaces one of version 10 and is stored with 11. Versions
    // thus rise by one with each replacement, whatever the caller had set.
    pNext->SetVersion(99);
    pNext->SetLiveTotalCalls(2);
    // Holding the old pointer shows that a replacement puts in a new object instead of changing
    // the one that readers may still hold.
    const std::shared_ptr<const CQueueStats> pKept = state.GetQueueStats();
    state.SetQueueStats(pNext);
    EXPECT_EQ(11, state.GetQueueStats()->GetVersion());
    EXPECT_EQ(10, pKept->GetVersion());  // a reader's copy outlives the replacement

    const std::string strXml = Xml(state);
    EXPECT_EQ(strXml, "<ObjectState><AgentDistribution LoggedOnInactiveMembersInInbound=\"0\" LoggedOnMembers=\"0\" "
                      "LoggedOnMembersInInbound=\"0\" Members=\"0\" MembersBusyForOtherInboundGroup=\"0\" "
                      "MembersBusyForThisInboundGroup=\"0\" MembersInOutbound=\"0\" PauseMembers=\"0\" ReadyMembers=\"0\" />"
                      "<QueueStats LiveMaxQueueTime=\"0\" LiveTotalCalls=\"2\" /></ObjectState>");
    // Never read back.
    state.LoadFromXml(Parse(u"<ObjectState><QueueStats LiveTotalCalls=\"7\"/><AgentDistribution Members=\"3\"/></ObjectState>").get());
    EXPECT_EQ(2, state.GetQueueStats()->GetLiveTotalCalls());
    EXPECT_EQ(0, state.GetAgentDistribution()->m_nMembers);

    // States are never compared.
    xmltest::g_nAsserts = 0;
    EXPECT_FALSE(state.Equals(state));
    EXPECT_EQ(AssertsInDebug(1), xmltest::g_nAsserts);
    xmltest::g_nAsserts = 0;
}

TEST_F(InboundGroupTest, OpenAlarmsAreOverwrittenRemovedAndSavedOnceMore)
{
    CInboundGroupState state(4);
    // Alarm 21 belongs to code 208 and alarm 22 to code 210; alarm 30, used below for code 209, is
    // left out of the registry.
    for (LONG nId : {21, 22}) {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetId(nId);
        pAlarm->SetCode(nId == 21 ? 208 : 210);
        EXPECT_TRUE(CAlarm::Add(pAlarm, false));
    }
    state.SetOpenAlarmId(208, 20);
    // One alarm id is held per code, so 21 takes the place of 20.
    state.SetOpenAlarmId(208, 21);
    state.SetOpenAlarmId(209, 30);  // gone from the registry
    state.SetOpenAlarmId(210, 22);
    // No alarm is open for 211; removing it leaves the other codes as they are.
    state.RemoveOpenAlarmId(211);
    LONG nAlarmId = 0;
    EXPECT_TRUE(state.GetOpenAlarmId(208, nAlarmId));
    EXPECT_EQ(21, nAlarmId);
    state.SaveOpenAlarms();
    const std::vector<CAlarm> arrPosted = m_writer.Posted();
    // Codes 208 and 210 lead to alarms 21 and 22, which are posted in that order. Code 209 is
    // passed over because its alarm 30 cannot be found. The check is fatal, as the next lines
    // index the vector.
    ASSERT_EQ(2u, arrPosted.size());
    EXPECT_EQ(21, arrPosted[0].GetId());
    EXPECT_EQ(22, arrPosted[1].GetId());
    EXPECT_TRUE(state.GetOpenAlarmId(209, nAlarmId));  // saving changes nothing
    CAlarm::EraseAll();
}

// ---- The group object -----------------------------------------------------------------------------------

TEST_F(InboundGroupTest, MembershipTextKeepsPiecesOfExistingAgentsOnly)
{
    AddAgent(12);
    AddAgent(99, 0, false, true);
    CInboundGroup group;
    // Each piece is entry id, agent id and active flag. Of the seven, 5:12:1 and 8:12:0 remain.
    // Agents 13 and 0 are not in the registry, agent 99 is deleted, "9:12" lacks its flag and "x"
    // is no number. A bad piece is skipped without ending the parse, since 8:12:0 comes after
    // several of them.
    group.SetMembershipsFromString(CString(u"5:12:1;0:13:1;6:0:1;7:99:0;8:12:0;9:12;x:12:1;"));
    ASSERT_EQ(2, group.GetMembershipCount());
    EXPECT_EQ(5, group.GetMembership(0)->GetId());
    EXPECT_TRUE(group.GetMembership(0)->IsActive());
    EXPECT_EQ(8, group.GetMembership(1)->GetId());
    EXPECT_FALSE(group.GetMembership(1)->IsActive());
    // This entry is marked deleted and names an agent that does not exist; it is missing from the
    // text although it is in the list.
    AddMember(group, 10, 40, true, true);
    EXPECT_EQ(CString(u"5:12:1;8:12:0;"), group.GetMembershipsString());
    EXPECT_EQ(CString(), CInboundGroup().GetMembershipsString());
}

TEST_F(InboundGroupTest, MembershipQueriesWalkTheEntriesInOrder)
{
    CInboundGroup group;
    AddMember(group, 1, 7, true, true);
    AddMember(group, 2, 7, false);
    AddMember(group, 3, 8);
    AddMember(group, 4, 8, false);
    // The first live entry answers; the deleted one before it is passed over.
    EXPECT_FALSE(group.IsMemberActive(7));
    EXPECT_TRUE(group.IsMemberActive(8));
    EXPECT_FALSE(group.IsMemberActive(9));
    INT_PTR nIndex = -1;
    // Unlike IsMemberActive, the search does not pass over deleted entries: agent 7 is found at
    // index 0, the deleted one. When nothing matches, the index ends at the number of entries,
    // here 4, and must not be used to access an entry.
    EXPECT_TRUE(group.FindMembership(7, nIndex));
    EXPECT_EQ(0, nIndex);
    EXPECT_FALSE(group.FindMembership(9, nIndex));
    EXPECT_EQ(4, nIndex);
    // Removing marks the first entry of the agent deleted and keeps it in the list. Agent 8 has a
    // second entry at index 3, which stays live, so IsMember still holds.
    group.RemoveMember(8);
    EXPECT_TRUE(group.GetMembership(2)->IsDeleted());
    EXPECT_FALSE(group.GetMembership(3)->IsDeleted());
    EXPECT_TRUE(group.IsMember(8));
    // After the removal, entries 1 and 3 are active and deleted, 2 and 4 inactive and live. The
    // vector is added to, not replaced, and an id it already holds is not repeated: the 4 stays in
    // front and just 2 is appended.
    std::vector<LONG> vecIds = {4};
    group.GetMembershipIds(vecIds, false, true);
    EXPECT_EQ((std::vector<LONG>{4, 2}), vecIds);
    // Without this the ids of the first query would still stand before the new ones.
    vecIds.clear();
    group.GetMembershipIds(vecIds, true, false);
    EXPECT_EQ((std::vector<LONG>{1, 3}), vecIds);
}

TEST_F(InboundGroupTest, EqualityIgnoresMembershipOrderAndHalfSeconds)
{
    // Each membership takes the agent's id as its own, so two groups built from the same agents
    // have matching entries.
    const auto make = [](std::initializer_list<LONG> agents) {
        CInboundGroup group;
        group.SetId(3);
        for (LONG nAgent : agents) AddMember(group, nAgent, nAgent);
        return group;
    };
    EXPECT_TRUE(make({1, 2}) == make({2, 1}));
    EXPECT_TRUE(make({1, 1}) == make({1, 2}));
    EXPECT_FALSE(make({1}) == make({1, 2}));

    CInboundGroup a = make({}), b = make({});
    a.SetQueueTimeThreshold(SecondsSpan(30));
    // The threshold is compared in whole seconds after rounding: 30.4 becomes 30 and equals the
    // other, 30.6 becomes 31 and does not.
    b.SetQueueTimeThreshold(SecondsSpan(30.4));
    EXPECT_TRUE(a == b);
    b.SetQueueTimeThreshold(SecondsSpan(30.6));
    EXPECT_FALSE(a == b);

    // The explicit project is not carried into a copy, which then differs from its source.
    a.SetQueueProjectChanged(true);
    const CInboundGroup copy(a);
    EXPECT_FALSE(copy.IsQueueProjectChanged());
    EXPECT_FALSE(copy == a);
}

TEST_F(InboundGroupTest, MembershipsLeaveXmlLastFirstWithoutHiddenAgents)
{
    AddAgent(1);
    AddAgent(2);
    AddAgent(3);
    // Of the five members below, three must not appear in the XML: entry 12 is itself deleted,
    // entry 14 names this deleted agent, and entry 15 an agent that does not exist. That leaves 13
    // and 11, the later one first.
    AddAgent(4, 0, false, true);
    CInboundGroup group;
    group.SetId(6);
    AddMember(group, 11, 1);
    AddMember(group, 12, 2, true, true);
    AddMember(group, 13, 3, false);
    AddMember(group, 14, 4);
    AddMember(group, 15, 5);  // no such agent
    const std::string strXml = Xml(group);
    EXPECT_NE(strXml.find("<InboundMemberships><InboundMembership Active=\"false\" AgentId=\"3\" Deleted=\"false\" Id=\"13\" />"
                          "<InboundMembership Active=\"true\" AgentId=\"1\" Deleted=\"false\" Id=\"11\" /></InboundMemberships>"),
              std::string::npos)
        << strXml;
    CInboundGroup read;
    // This entry has to disappear: a membership block that is read replaces the list instead of
    // adding to it.
    AddMember(read, 99, 1);
    read.LoadFromXml(Parse(CString::FromUtf8(strXml.c_str())).get());
    // Reading keeps the order of the XML, and writing turned it round, so the order of the members
    // is reversed by one trip.
    EXPECT_EQ((std::vector<LONG>{3, 1}), AgentsOf(read));
}

TEST_F(InboundGroupTest, QueueProjectOfAnUpdateIsCheckedAndMarked)
{
    AddProject(7, false);
    AddProject(8, true);
    // Columns: the attribute as received, the project id held after reading, the attribute as
    // written again, and the value in the property list. The two written forms differ for project
    // 0, which XML keeps as 0 and the property list gives as -1. Of these values, just the
    // existing project 7 passes through unchanged in both.
    struct {
        const char16_t* pszValue;
        LONG nRead;
        const char* pszXml;
        LONG nProperty;
    } const arrCases[] = {
        {u"42", -2, "QueueProjectId=\"-2\"", -1},  // names nothing
        {u"8", 8, "QueueProjectId=\"-1\"", -1},    // deleted: kept on reading, hidden on writing
        {u"7", 7, "QueueProjectId=\"7\"", 7},
        {u"0", 0, "QueueProjectId=\"0\"", -1},
        {u"-1", -1, "QueueProjectId=\"-1\"", -1},
    };
    for (const auto& c : arrCases) {
        const std::string strCase = CString(c.pszValue).ToUtf8();
        CInboundGroup group;
        group.LoadFromXml(Parse(CString(u"<InboundGroup QueueProjectId=\"") + c.pszValue + u"\"/>").get());
        EXPECT_EQ(c.nRead, group.GetQueueProjectId()) << strCase;
        // The mark is set by the presence of the attribute, even when its value names no project.
        // MergeUpdate later decides whether such a value is taken over.
        EXPECT_TRUE(group.IsQueueProjectChanged()) << strCase;
        EXPECT_NE(Xml(group).find(c.pszXml), std::string::npos) << strCase;
        // The default 99 would show up if the key were missing, which tells a missing key from a
        // written -1.
        EXPECT_EQ(c.nProperty, CPropertyList(group.ToPropertyList(), false).GetPropertyLong(u"QueueProject", 99)) << strCase;
    }
    // Never a difference of its own.
    CInboundGroup a, b;
    b.SetQueueProjectId(7);
    // Project 7 differs from the default in a, yet the delta does not mention it. A changed
    // project therefore cannot be learned from a delta.
    EXPECT_EQ(std::string::npos, U8(CXmlSerializable::WriteDeltaXml(&b, &a)).find("QueueProjectId"));
    // A list without the key gives project 0; the flag comes from its own key.
    CInboundGroup fromList;
    fromList.FromPropertyList(CString());
    EXPECT_EQ(0, fromList.GetQueueProjectId());
    EXPECT_FALSE(fromList.IsQueueProjectChanged());
}

TEST_F(InboundGroupTest, PropertyListRoundTripsAndResetsAlarmsAndMembers)
{
    // Agent and project must exist before the round trip: memberships of unknown agents are
    // dropped from the text, and a project that cannot be found is written as -1.
    AddAgent(12);
    AddProject(7, false);
    CInboundGroup group;
    group.SetId(9);
    group.SetName(CString(u"Sales"));
    group.SetDescription(CString(u"Desk; two"));
    group.SetQueueType(1);
    group.SetMinQueueLength(2);
    group.SetMaxQueueLength(30);
    group.SetQueueConstant(15);
    group.SetEntranceMessagePath(CString(u"/snd/in.wav"));
    group.SetQueueMessagePath(CString(u"/snd/wait.wav"));
    group.SetQueueProjectId(7);
    group.SetMinAgentPercentage(11);
    group.SetMoveAgentToOutboundFloorLevel(6);
    group.SetRecoverAgentFromOutboundLevel(9);
    group.SetSecondsBetweenRecovers(12);
    group.SetHarmonicMean(true);
    group.SetMaxRecoverValue(13);
    group.SetMaxReleaseValue(14);
    group.SetAllocateToAgentImmediately(true);
    // The alarm has to be switched on to appear in the alarm text; with its threshold of 125
    // seconds it becomes "209:125;".
    group.SetQueueTimeAlarm(true);
    group.SetQueueTimeThreshold(SecondsSpan(125));
    group.SetScript(CString(u"Sub Main\r\nEnd Sub"));
    AddMember(group, 5, 12, false);
    CInboundGroup read;
    read.FromPropertyList(group.ToPropertyList());
    EXPECT_TRUE(read == group);
    EXPECT_EQ(CString(u"209:125;"), read.GetAlarmsString());
    EXPECT_EQ(CString(u"5:12:0;"), read.GetMembershipsString());

    CPropertyList list(group.ToPropertyList(), false);
    // Checks that each of these keys is present, under exactly this spelling. A key renamed in the
    // writer but not in the reader would lose its field on the way.
    for (const char16_t* pszKey : {u"Id", u"Name", u"Desc", u"QueueType", u"QueueMin", u"QueueMax", u"QueueConstant",
                                   u"EntranceMessage", u"QueueMessage", u"QueueProject", u"QueueProjectChanged",
                                   u"MinAgentPercentage", u"OutFreeAgent", u"RecoverAgent", u"SecBetweenRecovers",
                                   u"HarmonicMean", u"MaxRecoverValue", u"MaxReleaseValue", u"AutoAllocation", u"Deleted",
                                   u"Alarms", u"Members", u"Script"}) {
        CString strValue;
        EXPECT_TRUE(list.GetProperty(pszKey, strValue)) << CString(pszKey).ToUtf8();
    }

    // Alarms and members are always parsed; other keys that are absent keep their fields.
    CPropertyList partial;
    // With this single key the constant goes from 15 to 40 and the maximum length stays 30, but
    // alarms and members end up empty. A sender of a partial list has to include both, or they are
    // lost.
    partial.SetProperty(u"QueueConstant", static_cast<int32_t>(40));
    read.FromPropertyList(partial.GetString());
    EXPECT_EQ(40, read.GetQueueConstant());
    EXPECT_EQ(30, read.GetMaxQueueLength());
    EXPECT_EQ(CString(), read.GetAlarmsString());
    EXPECT_EQ(0, read.GetMembershipCount());
}

TEST_F(InboundGroupTest, CallBlendingTravelsAsOneBlock)
{
    CInboundGroup group;
    // A new group already writes the whole block with its default figures, on which the
    // expectations for a partial block below build.
    EXPECT_EQ(Element(Xml(group), "CallBlendingSettings"),
              "<CallBlendingSettings HarmonicMean=\"false\" MaxRecoverValue=\"10\" MaxReleaseValue=\"5\" "
              "MinAgentPercentage=\"10\" MoveAgentToOutboundFloorLevel=\"5\" RecoverAgentFromOutboundLevel=\"8\" "
              "SecondsBetweenRecovers=\"5\" />");
    // The block names two of its seven values; the others keep what the group had, such as 10 for
    // MaxRecoverValue.
    group.LoadFromXml(Parse(u"<InboundGroup><CallBlendingSettings MaxReleaseValue=\"9\" HarmonicMean=\"true\"/></InboundGroup>").get());
    EXPECT_EQ(9, group.GetMaxReleaseValue());
    EXPECT_TRUE(group.IsHarmonicMean());
    EXPECT_EQ(10, group.GetMaxRecoverValue());
    EXPECT_EQ(10, group.GetMinAgentPercentage());

    CInboundGroup a, b;
    // Allocation to an agent is not part of the block, so the two serializers still compare equal
    // although the groups differ in this setting.
    b.SetAllocateToAgentImmediately(true);
    // The serializer is a view made around a group's address for the duration of the statement;
    // comparing two of them compares the block's values in the two groups.
    EXPECT_TRUE(CCallBlendingDetailsSerializer(&a).Equals(CCallBlendingDetailsSerializer(&b)));
    b.SetHarmonicMean(true);
    EXPECT_FALSE(CCallBlendingDetailsSerializer(&a).Equals(CCallBlendingDetailsSerializer(&b)));
    EXPECT_FALSE(a == b);
    // A change in the block sends the block.
    EXPECT_NE(U8(CXmlSerializable::WriteDeltaXml(&b, &a)).find("<CallBlendingSettings "), std::string::npos);
}

TEST_F(InboundGroupTest, AlarmBlockAppliesKnownEntriesOnly)
{
    CInboundGroup group;
    // The threshold is written even though the alarm is off, so Id 209 carries 30 with Enabled
    // false. The block lists its five alarms from the highest code down.
    group.SetQueueTimeThreshold(SecondsSpan(30));
    EXPECT_NE(Xml(group).find("<AlarmSettings><AlarmSetting Enabled=\"false\" Id=\"212\" Threshold=\"0\" />"
                              "<AlarmSetting Enabled=\"false\" Id=\"211\" Threshold=\"0\" />"
                              "<AlarmSetting Enabled=\"false\" Id=\"210\" Threshold=\"100\" />"
                              "<AlarmSetting Enabled=\"false\" Id=\"209\" Threshold=\"30\" />"
                              "<AlarmSetting Enabled=\"false\" Id=\"208\" Threshold=\"0\" /></AlarmSettings>"),
              std::string::npos);
    xmltest::g_nAsserts = 0;
    // Three entries take three ways. 208 is enabled with threshold 90. 311 is unknown, raises the
    // one assertion and does not stop the entries after it. 210 has no Enabled attribute, so it
    // takes the threshold 70 and stays off, which is why the alarm text holds just "208:90;".
    group.LoadFromXml(Parse(u"<InboundGroup><AlarmSettings><AlarmSetting Id=\"208\" Enabled=\"true\" Threshold=\"90\"/>"
                            u"<AlarmSetting Id=\"311\" Enabled=\"true\"/><AlarmSetting Id=\"210\" Threshold=\"70\"/>"
                            u"</AlarmSettings></InboundGroup>").get());
    EXPECT_EQ(AssertsInDebug(1), xmltest::g_nAsserts);
    xmltest::g_nAsserts = 0;
    EXPECT_EQ(CString(u"208:90;"), group.GetAlarmsString());
    EXPECT_EQ(70, group.GetQueueSizeThreshold());
    // Alarm 209 is not named in the update, so its threshold is untouched.
    EXPECT_EQ(30, static_cast<LONG>(group.GetQueueTimeThreshold().GetTotalSeconds()));
}

// ---- Agent distribution ---------------------------------------------------------------------------------

TEST_F(InboundGroupTest, DistributionClassifiesEachMemberOnce)
{
    CInboundGroup base;
    base.SetId(4);
    // Group 5 must be in the registry for the case of an agent busy with another group's call;
    // group 77 is missing on purpose, and both are counted the same way.
    const std::shared_ptr<const CInboundGroup> pOther = Store([] {
        CInboundGroup other;
        other.SetId(5);
        return other;
    }());
    // An inactive member counts as inactive even while busy with this group's call. For agents
    // available for outbound, pause is looked at before work: in pause they count as paused or
    // inactive depending on the membership, and none of these cases counts as logged on inbound.
    // Status 0 is logged off and adds to the member count alone.
    struct {
        const char* pszCase;
        LONG nStatus;
        bool bOutbound;
        bool bActive;
        LONG nCurrentGroup;  // the group whose call a busy agent handles
        // Pointers to the counters that a case should raise, besides the members and logged-on
        // counts. Unused places are null by aggregate initialisation and are skipped when the
        // expected value is built.
        int CInboundGroupAgentDistribution::*pmCounted[3];
    } const arrCases[] = {
        {"logged off", 0, false, true, -1, {nullptr}},
        {"ready inbound", 1, false, true, -1, {&CInboundGroupAgentDistribution::m_nLoggedOnMembersInInbound,
                                                &CInboundGroupAgentDistribution::m_nReadyMembers}},
        {"pause inbound", 2, false, true, -1, {&CInboundGroupAgentDistribution::m_nLoggedOnMembersInInbound,
                                                &CInboundGroupAgentDistribution::m_nPauseMembers}},
        {"inactive inbound", 3, false, false, 4, {&CInboundGroupAgentDistribution::m_nLoggedOnMembersInInbound,
                                                   &CInboundGroupAgentDistribution::m_nLoggedOnInactiveMembersInInbound}},
        {"busy for this group", 3, false, true, 4, {&CInboundGroupAgentDistribution::m_nLoggedOnMembersInInbound,
                                                     &CInboundGroupAgentDistribution::m_nMembersBusyForThisInboundGroup}},
        {"busy for another group", 3, false, true, 5, {&CInboundGroupAgentDistribution::m_nLoggedOnMembersInInbound,
                                                        &CInboundGroupAgentDistribution::m_nMembersBusyForOtherInboundGroup}},
        {"busy without a group", 4, false, true, -1, {&CInboundGroupAgentDistribution::m_nLoggedOnMembersInInbound,
                                                       &CInboundGroupAgentDistribution::m_nMembersBusyForOtherInboundGroup}},
        {"busy for a group gone", 3, false, true, 77, {&CInboundGroupAgentDistribution::m_nLoggedOnMembersInInbound,
                                                        &CInboundGroupAgentDistribution::m_nMembersBusyForOtherInboundGroup}},
        {"outbound in pause, active", 2, true, true, -1, {&CInboundGroupAgentDistribution::m_nPauseMembers}},
        {"outbound in pause, inactive", 2, true, false, -1, {&CInboundGroupAgentDistribution::m_nLoggedOnInactiveMembersInInbound}},
        {"outbound working, inactive", 4, true, false, -1, {&CInboundGroupAgentDistribution::m_nMembersInOutbound}},
    };
    for (const auto& c : arrCases) {
        // AddAgent returns the stored agent, so the current group goes into the run-time state
        // that the distribution reads.
        AddAgent(20, c.nStatus, c.bOutbound)->SetCurrentInboundGroupId(c.nCurrentGroup);
        CInboundGroup group(base);
        AddMember(group, 1, 20, c.bActive);
        const std::shared_ptr<const CInboundGroup> pGroup = Store(group);
        EXPECT_TRUE(pGroup->UpdateAgentDistribution()) << c.pszCase;
        CInboundGroupAgentDistribution expected;
        expected.m_nMembers = 1;
        // Any status in the table other than 0 counts as logged on, whether inbound or outbound.
        if (c.nStatus != 0)
            expected.m_nLoggedOnMembers = 1;
        for (auto pm : c.pmCounted)
            if (pm) expected.*pm += 1;
        // Comparing the XML covers all nine counters at once, so a member counted in a place too
        // many also fails, and the message shows which counter is off.
        EXPECT_EQ(Xml(expected), Xml(*pGroup->GetAgentDistribution())) << c.pszCase;
        // Group and agent are removed so that the next case can add the same ids again and starts
        // with a state that holds no distribution.
        CInboundGroup::Erase(4);
        CAgent::Erase(20);
    }
    (void)pOther;
}

TEST_F(InboundGroupTest, UnchangedDistributionIsNotStoredAgain)
{
    AddAgent(20, 1);
    CInboundGroup group;
    group.SetId(4);
    AddMember(group, 1, 20);
    AddMember(group, 2, 21);  // no such agent: a member, nothing more
    // A deleted second entry for agent 20. It does not count, so the group has two members: 20 and
    // the missing 21.
    AddMember(group, 3, 20, true, true);
    const std::shared_ptr<const CInboundGroup> pGroup = Store(group);
    EXPECT_TRUE(pGroup->UpdateAgentDistribution());
    const std::shared_ptr<const CInboundGroupAgentDistribution> pFirst = pGroup->GetAgentDistribution();
    EXPECT_EQ(2, pFirst->m_nMembers);
    EXPECT_EQ(1, pFirst->m_nReadyMembers);
    EXPECT_FALSE(pGroup->UpdateAgentDistribution());
    // Compares the pointers, not the contents: the stored object has to be the very same one. A
    // new but equal object would mean that the version had been raised for nothing.
    EXPECT_EQ(pFirst, pGroup->GetAgentDistribution());
    // Going from ready to pause changes two counters, so a new distribution is stored, with
    // version 1 after the first one's 0.
    CAgent::GetObject(20)->SetStatusId(2);
    EXPECT_TRUE(pGroup->UpdateAgentDistribution());
    EXPECT_EQ(1, pGroup->GetAgentDistribution()->GetVersion());

    // A group outside the registry has no state: nothing to compare with or store.
    EXPECT_TRUE(CInboundGroup().UpdateAgentDistribution());
    EXPECT_EQ(nullptr, CInboundGroup().GetAgentDistribution());
    // Nothing holds this value afterwards, and the call must cope with the group having no state.
    CInboundGroup().SetQueueStats(std::make_shared<CQueueStats>());
    EXPECT_EQ(nullptr, CInboundGroup().GetQueueStats());
    pGroup->SetQueueStats(std::make_shared<CQueueStats>());
    // Every version of the group sees the state.
    EXPECT_NE(nullptr, CInboundGroup(*pGroup).GetQueueStats());
    EXPECT_NE(std::string::npos, Xml(*pGroup).find("<ObjectState><AgentDistribution "));
}

// ---- The server's queue figures -------------------------------------------------------------------------

TEST_F(InboundGroupTest, GroupWithoutStateAnswersNeutralFigures)
{
    const CInboundGroup group;
    // The maximum is 1 rather than 0, so that a share of the queue can be worked out by dividing
    // by it.
    EXPECT_EQ(1, group.GetCurrentMaxQueueLength());
    EXPECT_EQ(0, group.GetQueuedCallCount());
    EXPECT_EQ(0.0, group.GetQueueFillPercent());
    LONG nAlarmId = 3;
    // Accepted but stored nowhere: the query below finds no alarm and leaves the 3 in its
    // argument.
    group.SetOpenAlarmId(208, 9);
    EXPECT_FALSE(group.GetOpenAlarmId(208, nAlarmId));
    EXPECT_EQ(3, nAlarmId);
    group.OnCallQueued();
    EXPECT_EQ(0, group.GetQueuedCallCount());
}

TEST_F(InboundGroupTest, MaximumQueueLengthFollowsTheLoggedOnActiveMembers)
{
    // Agents 1 to 20 logged on; 30 logged off; 31 marked deleted but still logged on.
    for (LONG nAgent = 1; nAgent <= 20; ++nAgent) AddAgent(nAgent, 1);
    AddAgent(30, 0);
    AddAgent(31, 3, false, true);
    // Type 0 takes the constant as it is, so 25 stands although the maximum is 20. Type 1 counts
    // the constant per ten members and keeps the result between minimum and maximum: three members
    // at 15 give 4.5, which becomes 4; none gives 0, raised to 2; twenty give 30, cut to 20.
    struct {
        const char* pszCase;
        SHORT nType;
        std::vector<LONG> vecActive;
        LONG nExpected;
    } const arrCases[] = {
        {"static", 0, {1, 2, 3}, 25},
        {"three", 1, {1, 2, 3}, 4},
        {"none", 1, {}, 2},
        {"twenty", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 20},
        {"logged off and deleted agent", 1, {30, 31, 32}, 2},
    };
    for (const auto& c : arrCases) {
        CInboundGroup group;
        group.SetId(4);
        group.SetQueueType(c.nType);
        group.SetQueueConstant(c.nType == 0 ? 25 : 15);
        group.SetMinQueueLength(2);
        group.SetMaxQueueLength(20);
        LONG nId = 1;
        for (LONG nAgent : c.vecActive) AddMember(group, nId++, nAgent);
        // Agents 4 and 5 are logged on, so just the inactive and the deleted entry keep these two
        // from counting. In the case "three" they would otherwise raise 4 to 7.
        AddMember(group, nId++, 4, false);       // inactive
        AddMember(group, nId++, 5, true, true);  // deleted
        const std::shared_ptr<const CInboundGroup> pGroup = Store(group);
        // The length is worked out from the members' status at this moment; the stored group is
        // the one that has the state to hold it.
        pGroup->RecalculateMaxQueueLength();
        EXPECT_EQ(c.nExpected, pGroup->GetCurrentMaxQueueLength()) << c.pszCase;
        CInboundGroup::Erase(4);
    }

    // A deleted agent still in the registry and logged on counts: four at 15 per ten.
    CInboundGroup group;
    // The last row of the table cannot show whether agent 31 counts, as 1.5 and 0 both end at the
    // minimum of 2. Here four members give 4 * 15 / 10 = 6, while three would give 4.
    group.SetId(4);
    group.SetQueueType(1);
    group.SetQueueConstant(15);
    group.SetMinQueueLength(1);
    group.SetMaxQueueLength(20);
    for (LONG nAgent : {1, 2, 3, 31}) AddMember(group, nAgent, nAgent);
    Store(group)->RecalculateMaxQueueLength();
    EXPECT_EQ(6, CInboundGroup::GetObject(4)->GetCurrentMaxQueueLength());
}

TEST_F(InboundGroupTest, SupervisorsAllowedToSeeTheGroupHearQueueChanges)
{
    auto pProfile = std::make_shared<CRestriction>();
    pProfile->SetId(2);
    pProfile->SetName(CString(u"Group 4 only"));
    CList<LONG, LONG> listIds;
    // The rights profile lists group 4 and no other, which is the group stored below with this id.
    listIds.AddTail(4);
    pProfile->GetManagement().SetOptionSettings(1, static_cast<SHORT>(EObjectType::InboundGroup), false, false, listIds);
    ASSERT_TRUE(CRestriction::Add(pProfile, true));
    for (LONG nId : {50, 51, 52}) {
        auto pSupervisor = std::make_shared<CAgent>();
        pSupervisor->SetId(nId);
        CString strName;
        strName.Format(u"Supervisor %ld", nId);
        pSupervisor->SetName(strName);
        // Supervisors 50 and 51 share the profile, 52 gets none. Together with the connections set
        // below, one condition fails for 51 and another for 52, so that lines can reach 50 alone.
        pSupervisor->SetRestrictionId(nId == 52 ? -1 : 2);
        ASSERT_TRUE(CAgent::Add(pSupervisor, true));
        ASSERT_TRUE(CSupervisors::AddFilter(nId));
    }
    m_consoles.m_vecConnected = {50, 52};  // 51 is not connected, 52 has no rights profile
    // Seven agents are logged on, but the first version of the group has just five of them as
    // members. Agents 6 and 7 are kept for the second version.
    for (LONG nAgent : {1, 2, 3, 4, 5, 6, 7}) AddAgent(nAgent, 1);

    CInboundGroup group;
    group.SetId(4);
    group.SetQueueType(1);
    group.SetQueueConstant(10);
    group.SetMinQueueLength(1);
    group.SetMaxQueueLength(20);
    for (LONG nAgent : {1, 2, 3, 4, 5}) AddMember(group, nAgent, nAgent);
    const std::shared_ptr<const CInboundGroup> pGroup = Store(group);
    // Five members at 10 per ten give 5.
    pGroup->RecalculateMaxQueueLength();  // from a state never computed: nobody hears
    EXPECT_EQ(5, pGroup->GetCurrentMaxQueueLength());
    EXPECT_TRUE(m_consoles.m_vecLines.empty());
    // Setting the count directly sends no line; the one line expected below comes from
    // OnCallQueued, which raises it to 4. With a maximum of 5 this fills the queue to 80 percent.
    pGroup->SetQueuedCallCount(3);
    pGroup->OnCallQueued();
    EXPECT_EQ((std::vector<std::string>{"50 UPDIGE 4 4 5"}), m_consoles.m_vecLines);
    EXPECT_DOUBLE_EQ(80.0, pGroup->GetQueueFillPercent());

    m_consoles.m_vecLines.clear();
    // The copy becomes a second version with seven members, while pGroup keeps its five. The 4
    // queued calls belong to the shared state and therefore appear in the lines of both.
    CInboundGroup more(*pGroup);
    AddMember(more, 6, 6);
    AddMember(more, 7, 7);
    // Storing replaces the registry's version of group 4. The recalculation then moves the maximum
    // from 5 to 7 and tells the supervisor.
    Store(more)->RecalculateMaxQueueLength();
    // An older version works on the same state: back to 5.
    pGroup->RecalculateMaxQueueLength();
    EXPECT_EQ((std::vector<std::string>{"50 UPDIGE 4 4 7", "50 UPDIGE 4 4 5"}), m_consoles.m_vecLines);

    m_consoles.m_vecLines.clear();
    pGroup->OnCallLeftQueue();
    pGroup->AddQueuedCalls(-5);  // below zero: stored and passed on as it is
    pGroup->OnCallLeftQueue();
    // The count goes 4, 3, -2, -3. AddQueuedCalls makes the step to -2 without a line of its own,
    // so two lines are expected for the three calls.
    EXPECT_EQ((std::vector<std::string>{"50 UPDIGE 4 3 5", "50 UPDIGE 4 -3 5"}), m_consoles.m_vecLines);
}

TEST_F(InboundGroupTest, MergeKeepsTheStoredProjectUnlessTheUpdateSetAnExistingOne)
{
    AddProject(7, false);
    AddProject(8, true);
    CInboundGroup stored;
    stored.SetQueueProjectId(7);
    // The stored group has project 7. With the mark, -1 removes it and 8 is taken because a
    // deleted project is still in the registry. -2, which reading gives for a value that names
    // nothing, and the missing 42 both fall back to 7. Without the mark the update's project is
    // ignored.
    struct {
        const char* pszCase;
        LONG nProject;
        bool bChanged;
        LONG nExpected;
    } const arrCases[] = {
        {"flag off", 8, false, 7},
        {"removed", -1, true, -1},
        {"unknown", -2, true, 7},
        {"deleted project counts as present", 8, true, 8},
        {"missing project", 42, true, 7},
    };
    for (const auto& c : arrCases) {
        CInboundGroup update;
        update.SetQueueProjectId(c.nProject);
        update.SetQueueProjectChanged(c.bChanged);
        // The update is the object that gets changed: it takes what it needs from the stored
        // group, which is then no longer consulted.
        update.MergeUpdate(stored, 50);
        EXPECT_EQ(c.nExpected, update.GetQueueProjectId()) << c.pszCase;
    }
}

TEST_F(InboundGroupTest, CopiedSettingsKeepMembershipsAndTheProjectFlag)
{
    CInboundGroup other;
    other.SetId(4);
    other.SetName(CString(u"Other"));
    other.SetQueueConstant(12);
    other.SetScript(CString(u"x"));
    other.SetQueueProjectChanged(true);
    AddMember(other, 1, 1);
    CInboundGroup group;
    group.SetId(4);
    AddMember(group, 2, 2);
    AddMember(group, 3, 3);
    // Stored first, so that the copy made from it has a run-time state to answer the queue length
    // at the end.
    const std::shared_ptr<const CInboundGroup> pStored = Store(group);
    CInboundGroup copy(*pStored);
    // Name, script and constant come from the other group, but its single membership does not
    // replace the two here. Its project mark, which is set, is not taken over either.
    copy.CopySettingsFrom(other);
    EXPECT_EQ(CString(u"Other"), copy.GetName());
    EXPECT_EQ(CString(u"x"), copy.GetScript());
    EXPECT_FALSE(copy.IsQueueProjectChanged());
    EXPECT_EQ(2, copy.GetMembershipCount());
    // The length follows the copied constant of 12 without a call to RecalculateMaxQueueLength.
    EXPECT_EQ(12, copy.GetCurrentMaxQueueLength());
}
