// What the management part lists for a whole object kind: the option rows and objects of the rights
// pages, and the objects a holder may use an option on.
#include <gtest/gtest.h>

#include <map>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/jobs/joblink.h"
#include "model/rights/restrictionmanagement.h"
#include "model/rights/rightsobjects.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "rightstestsupport.h"
#include "xmltestutil.h"

using rightstest::CRelations;
using rightstest::Ids;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::U8;

namespace {

// Outbound groups stand in for their registry, which this build does not hold yet: Id -> (name, task).
std::map<LONG, std::pair<CString, LONG>>& Groups()
{
    // The map is a function static so that the captureless lambdas in SetUp can reach it. It
    // outlives a single test, so TearDown has to clear it.
    static std::map<LONG, std::pair<CString, LONG>> s_groups;
    return s_groups;
}

// Gives each test a replaceable source of outbound groups and takes it away afterwards. Agents,
// tasks, settings and job links sit in registries reached by static calls, so TearDown empties
// them; a leftover object would turn up in the exact id lists of the next test.
class ManagementListsTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        rightsobjects::SetKindSource(
            EObjectType::OutboundGroup,
            [](std::vector<rightsobjects::CObjectRow>& rows) {
                // The last field carries the group's task id, from which group mode works out
                // which task options apply; -1 stands for no task.
                for (const auto& [nId, group] : Groups())
                    rows.push_back({nId, group.first, 0, group.second});
            },
            [](LONG nId) { return Groups().count(nId) ? Groups()[nId].first : CString(); });
    }
    void TearDown() override
    {
        rightsobjects::SetKindSource(EObjectType::OutboundGroup, nullptr, nullptr);
        Groups().clear();
        CSurveyTask::EraseAll(false);
        CVBScriptTask::EraseAll(false);
        CTasks::EraseAll();
        CAgent::EraseAll();
        CGeneralSetting::EraseAll();
        CJobLinks::EraseAll();
        CAssertCounter::TearDown();
    }

    static void AddAgent(LONG nId, const char16_t* pszName)
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(pszName);
        // A failed ASSERT_TRUE leaves just this helper, not the calling test, which would go on
        // without the agent.
        ASSERT_TRUE(CAgent::Add(pAgent, true));
    }
    template <class TTask>
    static void AddTask(LONG nId, const char16_t* pszName)
    {
        auto pTask = std::make_shared<TTask>();
        pTask->SetId(nId);
        pTask->SetName(pszName);
        ASSERT_TRUE(TTask::Add(pTask, true));
    }
};

}  // namespace

TEST_F(ManagementListsTest, OptionRowsPerKindAndMode)
{
    CRestrictionManagement management;
    // The last two arguments are the view and edit defaults of the kind. They come back below as
    // the defaults of options 1 and 2, true and false.
    management.SetObjectSettings(ObjectTypeCode(EObjectType::InboundGroup), false, false, true, false);
    CRightsOptionRows rows;
    // The stale 99 shows that GetOptions replaces old content rather than appending to it.
    rows.arrOptions = {99};
    management.GetOptions(ObjectTypeCode(EObjectType::InboundGroup), rows);
    EXPECT_EQ((std::vector<LONG>{1, 2}), rows.arrOptions);
    EXPECT_EQ((std::vector<UINT>{62561, 62560}), rows.arrNameIds);
    EXPECT_EQ((std::vector<bool>{true, true}), rows.arrHasDefault);
    EXPECT_EQ((std::vector<bool>{true, false}), rows.arrDefault);

    management.GetOptions(ObjectTypeCode(EObjectType::OutboundGroup), rows);
    EXPECT_EQ(2u, rows.GetCount());
    management.GetOptions(ObjectTypeCode(EObjectType::Agent), rows);
    EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4, 5, 6, 7}), rows.arrOptions);
    EXPECT_EQ((std::vector<UINT>{62561, 62560, 64252, 64244, 64245, 64246, 64247}), rows.arrNameIds);
    // For agents, options 1 and 2 alone have a default; SetObjectSettings takes no value for
    // options 3 to 7.
    EXPECT_EQ((std::vector<bool>{true, true, false, false, false, false, false}), rows.arrHasDefault);
    management.GetOptions(ObjectTypeCode(EObjectType::SurveyTask), rows);
    EXPECT_EQ((std::vector<LONG>{1, 2, 18, 20, 9, 10, 8, 13, 14, 15, 16, 17, 19, 21, 22, 23, 24, 25}),
              rows.arrOptions);
    // Index 10 is option 16, as the rows are not in numeric order. A name id depends on the kind
    // as well as the option: option 16 is 64274 here but 64273 in group mode below, and option 12
    // is 64274 for contact lists but 64269 there.
    EXPECT_EQ(64274u, rows.arrNameIds[10]);
    management.GetOptions(ObjectTypeCode(EObjectType::ContactList), rows);
    EXPECT_EQ((std::vector<LONG>{1, 2, 11, 12}), rows.arrOptions);
    EXPECT_EQ((std::vector<UINT>{62561, 62560, 64251, 64274}), rows.arrNameIds);

    management.SetObjectRestrictionType(CRestrictionManagement::RESTRICT_BY_OUTBOUND_GROUP);
    // In group mode the outbound group page grows from 2 rows to 20. It takes over the agents'
    // options 3 to 7, the contact lists' 11 and 12, and the survey task options except 21 to 25.
    management.GetOptions(ObjectTypeCode(EObjectType::OutboundGroup), rows);
    EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4, 5, 6, 7, 18, 20, 9, 10, 8, 11, 12, 13, 14, 15, 16, 17, 19}),
              rows.arrOptions);
    EXPECT_EQ((std::vector<UINT>{62561, 62560, 64252, 64244, 64245, 64246, 64247, 64403, 64603, 64248, 64249,
                                 64250, 64251, 64269, 64270, 64271, 64272, 64273, 63393, 63395}),
              rows.arrNameIds);
    management.GetOptions(ObjectTypeCode(EObjectType::InboundGroup), rows);
    // The view default set to true at the start is no longer reported in group mode.
    EXPECT_EQ((std::vector<bool>{false, false}), rows.arrDefault);
}

TEST_F(ManagementListsTest, ObjectsInNaturalNameOrderWithTheirSurveyOptions)
{
    AddAgent(1, u"agent 10");
    AddAgent(2, u"Agent 2");
    AddAgent(3, u"Bea");
    AddAgent(4, u"Ann");
    AddTask<CSurveyTask>(20, u"Survey");
    AddTask<CVBScriptTask>(21, u"Script");
    CRestrictionManagement management;
    CRightsObjectRows rows;
    management.GetObjects(ObjectTypeCode(EObjectType::Agent), rows);
    // Digits compare as numbers and case is ignored: "Agent 2" comes before "agent 10", and "Ann"
    // follows both. A plain character comparison would put "agent 10" last.
    EXPECT_EQ((std::vector<LONG>{2, 1, 4, 3}), rows.arrIds);
    EXPECT_EQ("agent 10", U8(rows.arrNames[1]));
    EXPECT_TRUE(rows.mapApplies.empty());

    management.GetObjects(ObjectTypeCode(EObjectType::Task), rows);
    EXPECT_EQ((std::vector<LONG>{21, 20}), rows.arrIds);
    // mapApplies is keyed by name id, and its flags run parallel to arrIds: false for script 21,
    // true for survey 20. The size has to be checked before the loop, since operator[] adds
    // missing keys.
    ASSERT_EQ(7u, rows.mapApplies.size());
    for (UINT nNameId : {64403u, 64603u, 64248u, 64249u, 64250u, 64270u, 63393u})
        EXPECT_EQ((std::vector<bool>{false, true}), rows.mapApplies[nNameId]) << nNameId;

    Groups() = {{5, {u"Outbound", 20}}, {6, {u"Callback", 21}}, {7, {u"Idle", -1}}};
    management.GetObjects(ObjectTypeCode(EObjectType::OutboundGroup), rows);
    EXPECT_EQ((std::vector<LONG>{6, 7, 5}), rows.arrIds);
    EXPECT_TRUE(rows.mapApplies.empty());
    management.SetObjectRestrictionType(CRestrictionManagement::RESTRICT_BY_OUTBOUND_GROUP);
    management.GetObjects(ObjectTypeCode(EObjectType::OutboundGroup), rows);
    // A group is judged by its task: 6 runs a script, 7 has no task, and 5 runs survey 20, so just
    // the third flag is true.
    EXPECT_EQ((std::vector<bool>{false, false, true}), rows.mapApplies[64403]);
    EXPECT_EQ(0, g_nAsserts);

    // Kinds the pages do not list.
    for (SHORT nType : {ObjectTypeCode(EObjectType::Module), ObjectTypeCode(EObjectType::JobLink)}) {
        management.GetObjects(nType, rows);
        EXPECT_TRUE(rows.arrIds.empty() && rows.arrNames.empty() && rows.mapApplies.empty()) << nType;
    }
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

TEST_F(ManagementListsTest, AllowedObjectsOfAKind)
{
    AddAgent(1, u"A");
    AddAgent(2, u"B");
    AddAgent(3, u"C");
    AddTask<CSurveyTask>(20, u"Survey");
    AddTask<CVBScriptTask>(21, u"Script");
    // Once another test has marked the settings loaded, making a task reads (and so creates) settings.
    CGeneralSetting::EraseAll();
    // Settings 2 and 81 belong to the fixed viewable ids; 3 and 500 do not. The mix tells a fixed
    // id list from a walk over existing settings.
    for (LONG nId : {2, 3, 81, 500}) {
        auto pSetting = std::make_shared<CGeneralSetting>();
        pSetting->SetId(nId);
        ASSERT_TRUE(CGeneralSetting::Add(pSetting, true));
    }
    CRestrictionManagement management;
    // The ids are exceptions that turn the fourth argument around: here agents are allowed except
    // agent 2.
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Agent), false, true, Ids({2}));
    management.SetOptionSettings(9, ObjectTypeCode(EObjectType::Task), false, true, Ids({}));
    struct {
        const char* pszCase;
        LONG nOption;
        SHORT nType;
        std::set<LONG> setIds;
    } const cases[] = {
        {"viewable settings, whether they exist or not", 1, ObjectTypeCode(EObjectType::GeneralSetting),
         {2, 7, 19, 81, 82, 83, 84, 85, 86}},
        {"settings, edit", 2, ObjectTypeCode(EObjectType::GeneralSetting), {}},
        {"agents but the exception", 1, ObjectTypeCode(EObjectType::Agent), {1, 3}},
        {"an option without entry", 2, ObjectTypeCode(EObjectType::Agent), {}},
        {"survey tasks read the tasks' entry", 9, ObjectTypeCode(EObjectType::SurveyTask), {20}},
        {"all tasks", 9, ObjectTypeCode(EObjectType::Task), {20, 21}},
    };
    std::set<LONG> setIds;
    for (const auto& c : cases) {
        setIds = {99};
        management.GetAllowedObjectIds(c.nOption, c.nType, setIds);
        EXPECT_EQ(c.setIds, setIds) << c.pszCase;
    }
    management.SetAllowGeneralChanges(true);
    // With the flag on, the answer comes from the settings that exist, so 7 and 19 are absent and
    // 500 is present.
    management.GetAllowedObjectIds(2, ObjectTypeCode(EObjectType::GeneralSetting), setIds);
    EXPECT_EQ((std::set<LONG>{2, 3, 81, 500}), setIds);
    EXPECT_EQ(0, g_nAsserts);

    // Job links are judged one by one through what they work on; unresolvable ones are not allowed.
    auto pLink = std::make_shared<CJobLink>();
    pLink->SetId(70);
    pLink->SetJobType(2);
    ASSERT_TRUE(CJobLinks::Add(pLink, true));
    management.GetAllowedObjectIds(1, ObjectTypeCode(EObjectType::JobLink), setIds);
    EXPECT_TRUE(setIds.empty());

    // Jobs and web connections have no walk.
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::WebConnection), false, true, Ids({}));
    management.GetAllowedObjectIds(1, ObjectTypeCode(EObjectType::Job), setIds);
    EXPECT_TRUE(setIds.empty());
    // The entry for web connections allows them, so the empty result does not come from a missing
    // entry.
    management.GetAllowedObjectIds(1, ObjectTypeCode(EObjectType::WebConnection), setIds);
    EXPECT_TRUE(setIds.empty());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

TEST_F(ManagementListsTest, AllowedObjectsThroughOutboundGroups)
{
    CRelations relations;
    relations.AddGroup(5, 20);
    relations.AddGroup(6);
    // Agent 3 has no group, and group 6 has no task, so both breaks in the chain are covered.
    relations.m_agentGroups = {{1, 5}, {2, 6}};
    AddAgent(1, u"A");
    AddAgent(2, u"B");
    AddAgent(3, u"C");
    AddTask<CSurveyTask>(20, u"Survey");
    CRestrictionManagement management;
    management.SetOptionSettings(4, ObjectTypeCode(EObjectType::OutboundGroup), false, true, Ids({6}));
    management.SetOptionSettings(4, ObjectTypeCode(EObjectType::Agent), false, true, Ids({}));
    management.SetObjectRestrictionType(CRestrictionManagement::RESTRICT_BY_OUTBOUND_GROUP);
    std::set<LONG> setIds;
    management.GetAllowedObjectIds(4, ObjectTypeCode(EObjectType::Agent), setIds);
    // Agent 1 passes through group 5; agent 2 falls with the excepted group 6, and agent 3 has no
    // group. The agents' own entry, which would allow all three, is ignored in this mode.
    EXPECT_EQ((std::set<LONG>{1}), setIds);
    management.GetAllowedObjectIds(4, ObjectTypeCode(EObjectType::Task), setIds);
    EXPECT_EQ((std::set<LONG>{20}), setIds);
    management.GetAllowedObjectIds(5, ObjectTypeCode(EObjectType::Agent), setIds);
    EXPECT_TRUE(setIds.empty());
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(ManagementListsTest, ObjectListsAreCheckedAgainstTheAllowedSet)
{
    AddAgent(1, u"A");
    AddAgent(2, u"B");
    CRestrictionManagement management;
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Agent), false, false, Ids({1}));
    management.SetObjectSettings(ObjectTypeCode(EObjectType::Agent), false, false, false, true);
    // Id 0 asks for the kind's default: refused for option 1 because the view default is false,
    // granted for options 2 and 3, with the edit default true. An empty list passes, and one
    // refused id, such as 2 in {1, 2}, refuses the whole list.
    struct {
        LONG nOption;
        std::vector<LONG> arrIds;
        bool bAllowed;
    } const cases[] = {
        {1, {}, true},     {1, {1}, true},  {1, {1, 2}, false}, {1, {0}, false},
        {2, {0}, true},    {3, {0}, true},  {2, {1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bAllowed, management.AreObjectsAllowed(c.nOption, ObjectTypeCode(EObjectType::Agent), c.arrIds))
            << c.nOption << " " << c.arrIds.size();
}
