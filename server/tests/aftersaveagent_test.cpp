// The after-save work of agents, schedules and connection configurations: memberships from the context,
// the new agent's outbound group, the console's rights profile, the deleted agent's logoff and membership
// texts, quota categories, the lists' scheduled-job flags, the scheduler and the contact-list thread.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/core/saveerror.h"
#include "model/jobs/jobschedule.h"
#include "server/tests/idleagentruntime.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/updatetestenv.h"
#include "server/update/apisessions.h"

namespace {

using updatetest::Code;
using updatetest::U8;

class CAgentStates : public CIdleAgentRuntime {
public:
    void ForceLogoff(LONG nAgentId, LONG nSupervisorId) override
    {
        m_vecCalls.push_back("ForceLogoff " + std::to_string(nAgentId) + " " + std::to_string(nSupervisorId));
    }
    void UpdateOutboundQuotaCategories(LONG nAgentId) override
    {
        m_vecCalls.push_back("UpdateOutboundQuotaCategories " + std::to_string(nAgentId));
    }
    void ApplyGroupMemberships(int nSourceId, LONG nAgentId, SHORT nGroupType, const CMembershipMap& map) override
    {
        // Only the size of the map is noted, so a test sees how many memberships arrived but not
        // which: two of group type 1 end in " 1 2".
        m_vecCalls.push_back("Apply " + std::to_string(nSourceId) + " " + std::to_string(nAgentId) + " " +
                             std::to_string(nGroupType) + " " + std::to_string(map.size()));
    }
    std::vector<std::string> m_vecCalls;
};

// One object plays both the list of API sessions and the single connection in it, so whatever is
// sent to the API clients ends up in m_vecLines.
class CApiLines : public IApiSessions, public IApiConnection {
public:
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() override
    {
        // The aliasing constructor with an empty owner gives a pointer that is not null but owns
        // nothing. An ordinary shared_ptr to this would delete a member of the fixture when its
        // last copy went.
        return {std::shared_ptr<IApiConnection>(std::shared_ptr<IApiConnection>(), this)};
    }
    void SendObjectUpdate(LONG nOriginatorId, const CString& strText) override
    {
        m_vecLines.push_back(std::to_string(nOriginatorId) + " " + U8(strText));
    }
    std::vector<std::string> m_vecLines;
};

class AfterSaveAgentTest : public updatetest::CUpdateTestT<CConfigTablesTest> {
protected:
    void SetUp() override
    {
        CUpdateTestT::SetUp();
        // A skip or a fatal failure in the base SetUp ends only that function, so it has to be
        // checked before the application is used here.
        if (IsSkipped() || HasFatalFailure()) return;
        AddProfile(1, u"First", [](CRestrictionManagement&) {});
        AddProfile(2, u"Second", [](CRestrictionManagement& rights) {
            AllowAll(rights, static_cast<SHORT>(EObjectType::Agent), false);
        });
        // Group 5 is live and group 6 is present but marked deleted; the test of new agents needs
        // both cases, and uses 99 for a group that was not added.
        AddOutboundGroup(5);
        auto pGone = std::make_shared<COutboundGroup>(6);
        pGone->SetName(CString(u"gone"));
        pGone->SetDeleted(true);
        ASSERT_TRUE(COutboundGroup::Add(pGone, true));
        m_app->SetContactHandoverLinks(&m_agents, nullptr, nullptr);
        m_app->SetApiSessions(&m_api);

        CAgent agent;
        agent.SetUserName(CString(u"walt"));
        agent.SetRestrictionId(1);
        // Saving comes first because it supplies the id under which the agent is then added to the
        // store and its console connected.
        ASSERT_TRUE(m_pDb->SaveAgent(agent, false));
        m_nAgentId = agent.GetId();
        ASSERT_TRUE(CAgent::Add(std::make_shared<CAgent>(agent), true));
        m_sessions.Connect({m_nAgentId});
    }
    void TearDown() override
    {
        if (m_app) {
            m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
            m_app->SetApiSessions(nullptr);
        }
        CUpdateTestT::TearDown();
    }
    bool Update(const std::function<void(CAgent&)>& change)
    {
        // The change is made on a copy, so the stored agent still has its old values for the save
        // to compare with. The agent must be in the store, as the result is dereferenced at once.
        auto pAgent = std::make_shared<CAgent>(*CAgent::GetObject(m_nAgentId));
        change(*pAgent);
        int nSaveError = SAVEERROR_NONE;
        return m_app->UpdateObject<CAgent>(m_app->GetLocalSupervisorSessionId(), pAgent, nSaveError, false);
    }
    // Takes what was sent to the consoles since the last call and keeps the lines about profiles;
    // the others are lost. The tests rely on this emptying when they compare against a single
    // line.
    std::vector<std::string> ConsoleLines()
    {
        std::vector<std::string> vec;
        for (const std::string& str : m_sessions.TakeSent())
            if (str.find("profile") != std::string::npos) vec.push_back(str);
        return vec;
    }
    // Puts a group with one membership of the test agent straight into the store, without the
    // application's update path. The type needs a nested Membership, as the inbound, CAPI and
    // coding groups have.
    template <class TGroup>
    void AddGroupWith(LONG nGroupId, bool bMembershipDeleted, bool bGroupDeleted)
    {
        auto pGroup = std::make_shared<TGroup>();
        pGroup->SetId(nGroupId);
        pGroup->SetName(CString::FromUtf8("g" + std::to_string(nGroupId)));
        pGroup->SetDeleted(bGroupDeleted);
        auto pMembership = std::make_shared<typename TGroup::Membership>();
        pMembership->SetAgentId(m_nAgentId);
        pMembership->SetDeleted(bMembershipDeleted);
        pGroup->AddMembership(pMembership);
        ASSERT_TRUE(TGroup::Add(pGroup, true));
    }

    CAgentStates m_agents;
    CApiLines m_api;
    LONG m_nAgentId = -1;
};

// The steps build on one another: the profile goes from 1 to 2, to -1, to the unknown 77 and back
// to 1, and each step reads only its own lines.
TEST_P(AfterSaveAgentTest, TheConsoleLearnsItsNewRightsProfileOrThatItHasNone)
{
    const std::string strTo = " to " + std::to_string(m_nAgentId);
    ASSERT_TRUE(Update([](CAgent& a) { a.SetDescription(CString(u"same profile")); }));
    EXPECT_TRUE(ConsoleLines().empty());
    ASSERT_TRUE(Update([](CAgent& a) { a.SetRestrictionId(2); }));
    EXPECT_EQ(std::vector<std::string>{"own profile 2 marked" + strTo}, ConsoleLines())
        << "a newly held profile goes with every entry marked";
    EXPECT_FALSE(CRestriction::GetObject(2, false)->GetManagement().IsChanged(static_cast<SHORT>(EObjectType::Agent)))
        << "the marks are the copy's, not the stored profile's";
    ASSERT_TRUE(Update([](CAgent& a) { a.SetRestrictionId(-1); }));
    EXPECT_EQ(std::vector<std::string>{"no profile" + strTo}, ConsoleLines());
    ASSERT_TRUE(Update([](CAgent& a) { a.SetRestrictionId(77); }));
    EXPECT_TRUE(ConsoleLines().empty()) << "a profile that does not exist is not -1: nothing to say";
    // The console leaves before the last change because profile 1 exists and would otherwise be
    // announced; the silence can then only come from the missing console.
    m_sessions.Disconnect(m_nAgentId);
    ASSERT_TRUE(Update([](CAgent& a) { a.SetRestrictionId(1); }));
    EXPECT_TRUE(ConsoleLines().empty()) << "no console logged on";
}

TEST_P(AfterSaveAgentTest, ADeletedAgentIsLoggedOffAndOnlyTheLiveGroupsThatHoldItAreAnnounced)
{
    AddGroupWith<CInboundGroup>(12, false, false);
    AddGroupWith<CInboundGroup>(13, false, true);   // deleted group
    AddGroupWith<CCapiGroup>(14, true, false);      // membership deleted
    AddGroupWith<CCodingGroup>(15, false, false);
    // Clears the hooks left by the preparation, so that the counts below belong to the deletion
    // alone.
    m_app->TakeHooks();
    ASSERT_TRUE(Update([](CAgent& a) { a.SetDeleted(true); }));

    const std::string strId = std::to_string(m_nAgentId);
    EXPECT_EQ((std::vector<std::string>{"ForceLogoff " + strId + " -1"}), m_agents.m_vecCalls);
    EXPECT_EQ(std::vector<std::string>{"own profile 1 to " + strId}, ConsoleLines()) << "deleted: pushed again";
    std::vector<std::string> vecGroups;
    // The search for the blank starts at index 4 to pass the one after the originator: "-3
    // <InboundGroup ..." has blanks at index 2 and after the tag name, and is cut to "-3
    // <InboundGroup".
    for (const std::string& strLine : m_api.m_vecLines)
        if (strLine.find("Memberships>") != std::string::npos) vecGroups.push_back(strLine.substr(0, strLine.find(' ', 4)));
    EXPECT_EQ((std::vector<std::string>{"-3 <InboundGroup", "-3 <CodingGroup"}), vecGroups)
        << ::testing::PrintToString(m_api.m_vecLines);
    const auto hooks = m_app->TakeHooks();
    // Two recounts match the two live groups, 12 and 15, while the outbound work is looked at
    // again once for the whole deletion.
    EXPECT_EQ(2, std::count(hooks.begin(), hooks.end(), "RecountGroupMembers")) << ::testing::PrintToString(hooks);
    EXPECT_EQ(1, std::count(hooks.begin(), hooks.end(), "ReevaluateOutboundWork"));
}

TEST_P(AfterSaveAgentTest, ChangedSkillValuesRefreshTheQuotaCategories)
{
    ASSERT_TRUE(Update([](CAgent& a) { a.SetDescription(CString(u"x")); }));
    // The list of calls is not cleared in between, so this check also ensures that the single
    // entry expected below comes from the skill change.
    EXPECT_TRUE(m_agents.m_vecCalls.empty());
    ASSERT_TRUE(Update([](CAgent& a) { a.SetSkillValue(3, 80); }));
    EXPECT_EQ(std::vector<std::string>{"UpdateOutboundQuotaCategories " + std::to_string(m_nAgentId)}, m_agents.m_vecCalls);
}

TEST_P(AfterSaveAgentTest, ANewAgentMovesToItsOutboundGroupWhenThatExistsOrIsNone)
{
    const int nSource = m_app->GetLocalSupervisorSessionId();
    // -1 stands for no group and counts as a move, whereas -2 does not. Of the real numbers only
    // the live group 5 does; 6 is deleted and 99 is unknown.
    struct {
        LONG nGroupId;
        bool bMoved;
    } const cases[] = {{-2, false}, {-1, true}, {5, true}, {6, false}, {99, false}};
    int nName = 0;
    for (const auto& c : cases) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetUserName(CString::FromUtf8("new" + std::to_string(++nName)));
        pAgent->SetOutboundGroupId(c.nGroupId);
        int nSaveError = SAVEERROR_NONE;
        m_app->TakeHooks();
        ASSERT_TRUE(m_app->UpdateObject<CAgent>(nSource, pAgent, nSaveError, false));
        const auto hooks = m_app->TakeHooks();
        // The text is built after the save because the agent has no id of its own before it.
        const std::string strMove = "ChangeAgentOutboundGroup " + std::to_string(nSource) + " " +
                                    std::to_string(pAgent->GetId()) + " " + std::to_string(c.nGroupId);
        EXPECT_EQ(c.bMoved ? 1 : 0, std::count(hooks.begin(), hooks.end(), strMove)) << c.nGroupId;
        EXPECT_EQ(1, std::count(hooks.begin(), hooks.end(), "ReevaluateOutboundWork")) << c.nGroupId;
    }
}

TEST_P(AfterSaveAgentTest, MembershipsThatCameWithTheAgentAreAppliedAndTheContextEmptied)
{
    CMembershipContext context;
    context.mapInbound = CMembershipMap{{12, nullptr}, {13, nullptr}};
    context.mapCoding = CMembershipMap{};
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(m_nAgentId);
    const int nSource = m_app->GetLocalSupervisorSessionId();
    // The same agent is passed as the old and the new state, so no difference between the two adds
    // calls of its own.
    EXPECT_TRUE(m_app->UpdateObject_AfterSave(nSource, false, pAgent, pAgent, &context));
    const std::string strArgs = std::to_string(nSource) + " " + std::to_string(m_nAgentId);
    EXPECT_EQ((std::vector<std::string>{"Apply " + strArgs + " 1 2", "Apply " + strArgs + " 33 0"}), m_agents.m_vecCalls)
        << "inbound, then coding; no CAPI map, no CAPI change";
    EXPECT_FALSE(context.mapInbound.has_value());
    EXPECT_FALSE(context.mapCoding.has_value());

    // An unknown source makes the call return false and leaves a trace line.
    EXPECT_FALSE(m_app->UpdateObject_AfterSave(9999, false, pAgent, pAgent, &context));
    EXPECT_TRUE(m_app->HasLine("UpdateObject_AfterSaveAgent: Source with ID <9999> not found!"));
}

TEST_P(AfterSaveAgentTest, SchedulesKeepTheirListsFlagAndTheSchedulerInStep)
{
    auto pList = std::make_shared<CContactList>(40);
    pList->SetName(CString(u"spring"));
    ASSERT_TRUE(CContactList::Add(pList, true));
    auto pLink = std::make_shared<CJobLink>();
    pLink->SetName(CString(u"mailing of spring"));
    pLink->SetJobType(3);
    pLink->SetTargetObjectType(Code(EObjectType::ContactList));
    pLink->SetTargetObjectId(40);
    // The link must be saved before the schedule is built, since the schedule refers to it by the
    // id it gets here. The way from schedule to list runs through this link's target type and
    // target id.
    ASSERT_TRUE(m_pDb->SaveJobLink(*pLink));
    ASSERT_TRUE(CJobLinks::Add(pLink, true));
    const int nSource = m_app->GetLocalSupervisorSessionId();

    auto pSchedule = std::make_shared<CJobSchedule>();
    pSchedule->SetId(-1);
    pSchedule->SetName(CString(u"nightly"));
    pSchedule->SetJobLinkId(pLink->GetId());
    pSchedule->SetEnabled(true);
    int nSaveError = SAVEERROR_NONE;
    m_app->TakeHooks();
    ASSERT_TRUE(m_app->UpdateObject<CJobSchedule>(nSource, pSchedule, nSaveError, false));
    EXPECT_TRUE(CContactList::GetObject(40)->HasSchedules());
    EXPECT_EQ(std::vector<std::string>{"UpdateScheduledEventsForJobSchedule " + std::to_string(pSchedule->GetId())},
              m_app->TakeHooks());

    // The link is deleted through a copy, like the agents above; the update then marks the
    // schedule deleted too, and with it the list loses its flag.
    auto pDeletedLink = std::make_shared<CJobLink>(*CJobLinks::GetObject(pLink->GetId()));
    pDeletedLink->SetDeleted(true);
    ASSERT_TRUE(m_app->UpdateJobLink(nSource, pDeletedLink, nSaveError, false));
    EXPECT_TRUE(CJobSchedule::GetObject(pSchedule->GetId())->IsDeleted());
    EXPECT_FALSE(CContactList::GetObject(40)->HasSchedules()) << "its only schedule went with the link";
}

TEST_P(AfterSaveAgentTest, OnlyListSourceConnectionConfigurationsAreAnnouncedToTheListThread)
{
    for (LONG nType : {1, 3}) {
        auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
        pConfiguration->SetId(20 + nType);
        pConfiguration->SetType(nType);
        m_app->TakeHooks();
        EXPECT_TRUE(m_app->UpdateObject_AfterSave(m_app->GetLocalSupervisorSessionId(), false, pConfiguration,
                                                  pConfiguration, nullptr));
        const auto hooks = m_app->TakeHooks();
        // The 23 in the text is the configuration's id, 20 + 3. Type 1, with id 21, must post
        // nothing.
        if (nType == 3)
            EXPECT_EQ(std::vector<std::string>{"PostToContactListGlobalThread 1039 23 0"}, hooks);
        else
            EXPECT_TRUE(hooks.empty());
    }
}

QEL_INSTANTIATE_BACKENDS(AfterSaveAgentTest);

}  // namespace
