// The agent as an account: its display name, stored password and the two alarm texts with which the
// configuration database and the clients carry its alarms.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/agentmembership.h"
#include "model/agents/agentsharedstate.h"
#include "model/agents/location.h"
#include "model/core/objecttype.h"
#include "model/core/storedpassword.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "testsupport/objectidsource.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;

namespace {

// The registries are shared by the whole test program, so they are erased before and after each
// test; otherwise one test would find the objects of another. Agents are not in the list because
// the tests here use them as plain local objects and add none to a registry.
class AgentTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        EraseRegistries();
    }
    void TearDown() override
    {
        EraseRegistries();
        // Tests replace the known ids of a kind through Set. Without the reset, the next test
        // would still see only pauses 3 and 7, for example.
        CTestObjectIds::ResetAll();
        CAssertCounter::TearDown();
    }
    static void EraseRegistries()
    {
        // A kind that a test adds objects of has to be listed here, or its objects live on into
        // the next test.
        for (void (*pfnErase)() : {&CSkill::EraseAll, &COutboundGroup::EraseAll, &CInboundGroup::EraseAll,
                                   &CCapiGroup::EraseAll, &CCodingGroup::EraseAll, &CRoute::EraseAll,
                                   &CRestriction::EraseAll, &CLocation::EraseAll})
            pfnErase();
    }
    template <class T>
    static std::shared_ptr<T> AddObject(LONG nId, bool bDeleted = false)
    {
        auto pObject = std::make_shared<T>();
        pObject->SetId(nId);
        CString strName;
        strName.Format(u"%s %ld", T().GetXmlClassName().GetString(), nId);
        pObject->SetName(strName);
        pObject->SetDeleted(bDeleted);
        // EXPECT and not ASSERT, because the fatal macros of GoogleTest return without a value and
        // this function returns the object.
        EXPECT_TRUE(T::Add(pObject, true));
        return pObject;
    }
    static void AddSkill(LONG nId, SHORT nDefault, bool bDynamic = false, bool bDeleted = false)
    {
        auto pSkill = std::make_shared<CSkill>();
        pSkill->SetId(nId);
        CString strName;
        strName.Format(u"Skill %ld", nId);
        pSkill->SetName(strName);
        pSkill->SetDefaultValue(nDefault);
        pSkill->SetDynamic(bDynamic);
        pSkill->SetDeleted(bDeleted);
        // A failure here ends this helper only; the calling test runs on.
        ASSERT_TRUE(CSkill::Add(pSkill, true));
    }
    // A group of kind T with memberships (agent id, active).
    template <class T>
    static void AddGroup(LONG nId, std::initializer_list<std::pair<LONG, bool>> members)
    {
        auto pGroup = std::make_shared<T>();
        pGroup->SetId(nId);
        CString strName;
        strName.Format(u"G%ld", nId);
        pGroup->SetName(strName);
        for (const auto& [nAgentId, bActive] : members) {
            auto pMembership = std::make_shared<typename T::Membership>();
            pMembership->SetAgentId(nAgentId);
            pMembership->SetActive(bActive);
            pGroup->AddMembership(pMembership);
        }
        ASSERT_TRUE(T::Add(pGroup, true));
    }
    // An agent as if it were stored: Lock gives it its state, and does so only when the id is set
    // before, as id 0 gets none. The agent is in no registry, and copies of it share the state.
    static CAgent StoredAgent(LONG nId)
    {
        CAgent agent;
        agent.SetId(nId);
        agent.SetLastName(CString(u"Lee"));
        agent.Lock();
        return agent;
    }
    // An OLE time span counts in days, so the seconds are divided by the 86400 of a day; half a
    // day is 43200 seconds or 0.5.
    static COleDateTimeSpan Seconds(double dSeconds) { return COleDateTimeSpan(dSeconds / 86400.0); }
};

TEST_F(AgentTest, NewAgentHoldsTheAccountDefaultsAndAnEncryptedEmptyPassword)
{
    CAgent agent;
    EXPECT_EQ(5, agent.GetMaxNumberOfSimultaneousContacts());
    EXPECT_TRUE(agent.IsSoftPhoneTraceEnabled());
    EXPECT_EQ(-1, agent.GetOutboundGroupId());
    EXPECT_EQ(-1, agent.GetCoverageRouteId());
    EXPECT_EQ(-1, agent.GetRestrictionId());
    EXPECT_TRUE(agent.GetAlarmsString().IsEmpty());
    // Starts with a text, so that the empty result below can only come from the decryption. An
    // empty password is still stored as a non-empty encrypted text.
    CString strPlain(u"x");
    ASSERT_FALSE(agent.GetEncryptedPassword().IsEmpty());
    ASSERT_TRUE(DecryptString(agent.GetEncryptedPassword(), strPlain));
    EXPECT_TRUE(strPlain.IsEmpty());

    agent.SetPassword(CString(u"s3cret"));
    ASSERT_TRUE(DecryptString(agent.GetEncryptedPassword(), strPlain));
    EXPECT_EQ(CString(u"s3cret"), strPlain);
    // The plain text must not show up inside the stored one.
    EXPECT_EQ(-1, agent.GetEncryptedPassword().Find(u"s3cret"));
}

TEST_F(AgentTest, NameIsTheDisplayNameAfterEveryNameChange)
{
    // first, last, user -> display name
    const std::tuple<const char16_t*, const char16_t*, const char16_t*, const char16_t*> cases[] = {
        {u"Ann", u"", u"", u"Ann"},
        {u"", u"Lee", u"", u"Lee"},
        {u"Ann", u"Lee", u"", u"Ann Lee"},
        {u" Ann ", u"Lee ", u"", u"Ann  Lee"},  // trimmed at both ends only
        {u"Ann", u"Lee", u"  ann.lee\t", u"ann.lee"},
        {u"Ann", u"Lee", u"   ", u""},  // a user name of blanks: the full name is not used
    };
    for (const auto& [pszFirst, pszLast, pszUser, pszDisplay] : cases) {
        CAgent agent;
        // The user name is set first, so the two later setters have to work out the name again and
        // still let the user name win. In the fourth case the parts are joined to " Ann  Lee " and
        // then trimmed, which leaves both inner blanks.
        agent.SetUserName(CString(pszUser));
        agent.SetFirstName(CString(pszFirst));
        agent.SetLastName(CString(pszLast));
        EXPECT_EQ(CString(pszDisplay), agent.GetDisplayName()) << CString(pszFirst).ToUtf8() << "|" << CString(pszLast).ToUtf8();
        EXPECT_EQ(agent.GetDisplayName(), agent.GetName());
    }
    CAgent agent;
    agent.SetFirstName(CString(u"Ann"));
    // UpdateName stores its text as the user name, which then goes before the first name "Ann".
    agent.UpdateName(CString(u"annie"));
    EXPECT_EQ(CString(u"annie"), agent.GetUserName());
    EXPECT_EQ(CString(u"annie"), agent.GetName());
}

TEST_F(AgentTest, AlarmTextKeepsKnownCodesInItsOwnOrderAndWholeSeconds)
{
    CAgent agent;
    // Set beforehand to show that the text replaces the whole set: the parked alarm is not named
    // in it and must be off afterwards.
    agent.SetAlarm(CAgent::AGENT_ALARM_PARKED, true, Seconds(5));
    // Only 104:90 and 101:30 take effect. 108 is no known code, 102 has no number as its
    // threshold, 7:1:2 has a part too many, one item is empty and 106 has no threshold.
    agent.SetAlarmsFromString(CString(u"104:90;101:30;108:5;102:x;7:1:2;;106"));
    // Only the talking and ringing alarms are on; every other alarm is off at zero, 103 included.
    EXPECT_EQ(CString(u"101:30;104:90;"), agent.GetAlarmsString());
    // Starts as true, so that the false below is known to have been written by GetAlarm.
    bool bEnabled = true;
    COleDateTimeSpan span;
    ASSERT_TRUE(agent.GetAlarm(CAgent::AGENT_ALARM_PARKED, bEnabled, span));
    EXPECT_FALSE(bEnabled);
    EXPECT_EQ(0.0, static_cast<double>(span));
    EXPECT_FALSE(agent.GetAlarm(108, bEnabled, span));

    // Thresholds leave as whole seconds, halves away from zero; a later item of a code wins.
    agent.SetAlarm(CAgent::AGENT_ALARM_TALKING, true, Seconds(29.6));
    // 29.6 seconds leave as 30, 29.4 as 29 and 0.6 as 1. Code 109 stands before 106 in the text,
    // so the order is fixed by the class and not by the number.
    agent.SetAlarm(CAgent::AGENT_ALARM_NUMBER_SELECTING, true, Seconds(29.4));
    agent.SetAlarm(CAgent::AGENT_ALARM_PAUSE, true, Seconds(0.6));
    EXPECT_EQ(CString(u"101:30;104:90;109:29;106:1;"), agent.GetAlarmsString());
    // The new text drops the four alarms set above, and the second item of 105 overwrites the
    // first.
    agent.SetAlarmsFromString(CString(u"105:1;105:2;"));
    EXPECT_EQ(CString(u"105:2;"), agent.GetAlarmsString());
    // Malformed items are skipped without a debug assertion, since such text can come from
    // outside.
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(AgentTest, PauseAlarmTextCountsOnlyPauseReasonsThatExist)
{
    CAgent agent;
    agent.SetPauseAlarm(7, true, Seconds(10));
    // Unlike SetAlarmsFromString, this merges into the entries that are there. 3 and 4 are added,
    // the last item leaves 4 at 0:0, and the result is ordered by pause id.
    agent.SetPauseAlarmsFromString(CString(u"3:1:60;4:0:0;5:120;4:2:9x;"));
    // The two-number item is skipped; the entry of pause 7 stays.
    EXPECT_EQ(CString(u"3:1:60;4:0:0;7:1:10;"), agent.GetPauseAlarmsString());

    // From here on only pauses 3 and 7 exist, so the entry of pause 4 disappears from the text
    // although the agent still holds it.
    CTestObjectIds::Set<EObjectType::Pause>({7, 3});
    EXPECT_EQ(CString(u"3:1:60;7:1:10;"), agent.GetPauseAlarmsString());

    // Entries of pauses that are gone do not make two agents differ.
    CAgent other(agent);
    // Pause 4 is not among the known ids, so its 99 seconds do not count in the comparison.
    other.SetPauseAlarm(4, true, Seconds(99));
    EXPECT_TRUE(agent.IsEqualTo(other));
    other.SetPauseAlarm(3, true, Seconds(61));
    EXPECT_FALSE(agent.IsEqualTo(other));
    // Thresholds are compared as whole seconds: 60.4 counts as 60 and equals the other agent's 60,
    // while the 61 before it did not.
    other.SetPauseAlarm(3, true, Seconds(60.4));
    EXPECT_TRUE(agent.IsEqualTo(other));
}

TEST_F(AgentTest, EqualityCoversTheAccountFields)
{
    // The skill has to exist for its value to count: values of unknown skills are left out of the
    // comparison, and the change from 7 to 8 below would go unnoticed.
    AddSkill(3, 0);
    AddObject<COutboundGroup>(2);
    CAgent agent = StoredAgent(4);
    agent.SetSkillValue(3, 7);
    // Each function changes one field of a fresh copy, so the index printed on failure names the
    // field the comparison misses. A new account field that should count needs an entry here.
    const std::vector<void (*)(CAgent&)> changes = {
        [](CAgent& a) { a.SetBroker(CString(u"b")); },
        [](CAgent& a) { a.SetEmailAddress(CString(u"e")); },
        [](CAgent& a) { a.SetPassword(CString(u"p")); },
        [](CAgent& a) { a.SetRestrictionId(2); },
        [](CAgent& a) { a.SetOutboundGroupId(2); },
        [](CAgent& a) { a.SetRecordAllCallsInStereo(true); },
        [](CAgent& a) { a.SetSoftPhoneTraceEnabled(false); },
        [](CAgent& a) { a.SetSkillValue(3, 8); },
        [](CAgent& a) { a.SetAlarm(CAgent::AGENT_ALARM_READY, true, COleDateTimeSpan()); },
        [](CAgent& a) { a.SetPauseAlarm(1, false, COleDateTimeSpan()); },
        [](CAgent& a) { a.SetDescription(CString(u"d")); },
        [](CAgent& a) { a.SetAlarm(CAgent::AGENT_ALARM_TALKING, false, COleDateTimeSpan(0, 0, 0, 1)); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        CAgent other(agent);
        // Equal before the change, so the difference found afterwards comes from this one
        // function. Alarm settings count even when they are off, as with the disabled talking
        // alarm that differs by one second.
        EXPECT_TRUE(agent.IsEqualTo(other));
        changes[i](other);
        EXPECT_FALSE(agent.IsEqualTo(other)) << i;
    }
}

TEST_F(AgentTest, BuiltInUserAndStoredAgentsGetTheirStateWithTheToken)
{
    // Both the built-in user and an ordinary id above 0 get a state from Lock.
    for (LONG nId : {LONG(CAgent::BUILTIN_USER_ID), LONG(9)}) {
        CAgent agent;
        agent.SetId(nId);
        agent.Lock();
        EXPECT_TRUE(agent.IsLocked()) << nId;
        EXPECT_NE(nullptr, agent.GetState()) << nId;
    }
    CAgent defaultAgent;
    // Id 0 takes the lock call without a state and without an assertion.
    defaultAgent.SetId(0);
    defaultAgent.Lock();
    EXPECT_EQ(nullptr, defaultAgent.GetState());
    EXPECT_EQ(AssertsInDebug(0), g_nAsserts);
}

TEST_F(AgentTest, EqualityLeavesOutSkillsThatAreDeletedOrDynamicAndNeedsOneState)
{
    // Three kinds of skill: 1 is an ordinary one with default 5, 2 is dynamic and 3 is deleted.
    // Only the first gets its default below; 2 and 3 stay at 0 in spite of their defaults 6 and 7.
    AddSkill(1, 5);
    AddSkill(2, 6, true);
    AddSkill(3, 7, false, true);
    CAgent agent = StoredAgent(4);
    agent.SetSkillValue(4, 1);  // no such skill
    agent.SetDefaultSkillValues();
    EXPECT_EQ(5, agent.GetSkillValue(1));
    EXPECT_EQ(0, agent.GetSkillValue(2));
    EXPECT_EQ(0, agent.GetSkillValue(3));
    EXPECT_EQ(1, agent.GetSkillValue(4));  // values of other skills stay

    CAgent other(agent);
    // The values of skills 2, 3 and 4 now differ, and yet the agents stay equal: the skills are
    // dynamic, deleted and unknown. Skill 1 is the first difference that counts.
    other.SetSkillValue(2, 9);
    other.SetSkillValue(3, 9);
    other.SetSkillValue(4, 9);
    EXPECT_TRUE(agent.IsEqualTo(other));
    other.SetSkillValue(1, 0);
    EXPECT_FALSE(agent.IsEqualTo(other));
    EXPECT_FALSE(agent == other);
    EXPECT_FALSE(agent.Equals(other));

    // Copies with states of their own differ even when every field matches.
    CAgent fresh;
    fresh.CopyValues(agent);
    EXPECT_TRUE(fresh.IsEqualTo(agent));
    CAgent relocked = StoredAgent(4);
    relocked.CopyValues(agent);
    // Unlock and Lock give this agent a state of its own, while the copied fields still match. The
    // inequality below can therefore only come from the state.
    relocked.Unlock();
    relocked.Lock();
    EXPECT_FALSE(relocked.IsEqualTo(agent));
    // With false, two separate states with the same values are equal; with true they are not.
    EXPECT_TRUE(relocked.IsStateEqual(agent, false));
    EXPECT_FALSE(relocked.IsStateEqual(agent, true));
    // The status counts in the state comparison but not in the supervisor's one.
    relocked.SetStatusId(1);
    EXPECT_FALSE(relocked.IsStateEqual(agent, false));
    EXPECT_TRUE(relocked.IsSupervisorStateEqual(agent, false));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(AgentTest, ValidationRefusesOtherKindsAndNamesOrAccountsInUse)
{
    CAgent stored;
    stored.SetId(1);
    stored.SetUserName(CString(u"Ann"));
    stored.SetNTAccount(CString(u"CORP\\ann"));
    // candidate user name, account, id -> refused, code
    const struct {
        const char16_t* pszUser;
        const char16_t* pszAccount;
        LONG nId;
        bool bRefused;
        // User names and accounts are compared without regard to case: ANN meets Ann with 601, and
        // corp\ANN meets CORP\ann with 602. The second case has the same name but also the same
        // id, so it is the agent itself and passes.
        int nCode;
    } s_cases[] = {{u"ANN", u"", 2, true, 601},         {u"ann", u"", 1, false, 0},
                   {u"Bo", u"corp\\ANN", 2, true, 602}, {u"Bo", u"", 2, false, 0}};
    for (const auto& c : s_cases) {
        CAgent candidate;
        candidate.SetId(c.nId);
        candidate.SetUserName(CString(c.pszUser));
        candidate.SetNTAccount(CString(c.pszAccount));
        // A value no outcome gives, so the 0 expected for accepted candidates shows that the code
        // is written then too.
        int nCode = -5;
        // ValidateAgainst returns true for a refusal, not for a valid candidate.
        EXPECT_EQ(c.bRefused, stored.ValidateAgainst(candidate, nCode)) << U8(CString(c.pszUser));
        EXPECT_EQ(c.nCode, nCode);
    }
    // Empty accounts never conflict.
    CAgent noAccount, other;
    noAccount.SetId(1);
    noAccount.SetUserName(CString(u"x"));
    other.SetId(2);
    other.SetUserName(CString(u"y"));
    int nCode = -5;
    EXPECT_FALSE(noAccount.ValidateAgainst(other, nCode));

    CRoute route;
    // An object of another kind is refused with 101, whatever its name.
    EXPECT_TRUE(stored.ValidateAgainst(route, nCode));
    EXPECT_EQ(101, nCode);
}

TEST_F(AgentTest, StateOperationsReachTheSharedStateOrAnswerNeutrally)
{
    CAgent agent = StoredAgent(6);
    // A copy shares the state of its source, so the setters called on the copy are read back
    // through the original.
    CAgent copy(agent);
    copy.SetStatusId(2);
    copy.SetHostName(CString(u"ws6"));
    copy.SetAvailableForKeyIn(true);
    EXPECT_EQ(2, agent.GetStatusId());
    EXPECT_EQ(CString(u"ws6"), agent.GetHostName());
    EXPECT_TRUE(agent.IsAvailableForKeyIn());
    EXPECT_EQ(0, agent.GetCurrentPauseId());  // the state's own default

    CPropertyList list;
    // The state's values travel through the list into the separate state of agent 7, which had no
    // host name set before.
    agent.WriteStateToPropertyList(list);
    EXPECT_EQ(2, list.GetPropertyLong(u"State", 0));
    CAgent other = StoredAgent(7);
    other.ReadStateFromPropertyList(list);
    EXPECT_EQ(CString(u"ws6"), other.GetHostName());

    // Id 0 and below without a state: neutral values, no assertion.
    CAgent unstored;
    EXPECT_EQ(0, unstored.GetStatusId());
    EXPECT_EQ(-1, unstored.GetLocationId());
    // Without a state the pause is -1, whereas a state starts with 0, as checked above.
    EXPECT_EQ(-1, unstored.GetCurrentPauseId());
    EXPECT_EQ(-1, unstored.GetCurrentInboundGroupId());
    EXPECT_FALSE(unstored.IsWaiting());
    // Without a state the setter has nowhere to store the value and drops it, so the status stays
    // 0.
    unstored.SetStatusId(3);
    EXPECT_EQ(0, unstored.GetStatusId());
    EXPECT_EQ(0, g_nAsserts);
    // The time getters check for the state anyway.
    EXPECT_EQ(COleDateTime::invalid, unstored.GetLogOnTime().GetStatus());
    // The counter runs on through the test: the time getter raises the first assertion, even for
    // an agent that is not stored, and the stray agent the second.
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    // A stored agent without a state is a debug check as well.
    CAgent stray;
    // An id above 0 without a call of Lock: the answer is still neutral, but the missing state is
    // reported.
    stray.SetId(9);
    EXPECT_EQ(-1, stray.GetLocationId());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

TEST_F(AgentTest, MembershipsComeFromTheGroups)
{
    AddObject<COutboundGroup>(3);
    // Agent 4 is active in group 5 and inactive in group 9. Agent 8 is in group 5 as well, so a
    // lookup has to match the agent id and not just find some membership.
    AddGroup<CInboundGroup>(5, {{4, true}, {8, false}});
    AddGroup<CInboundGroup>(9, {{4, false}});
    AddGroup<CCapiGroup>(2, {{4, true}});
    AddGroup<CCodingGroup>(6, {{8, true}});
    CAgent agent = StoredAgent(4);
    // The outbound group is held by the agent itself, while the other memberships are held by the
    // groups.
    agent.SetOutboundGroupId(3);
    // type, group, active only -> member
    const struct {
        EObjectType nType;
        LONG nGroupId;
        bool bActiveOnly;
        bool bMember;
    } s_cases[] = {{EObjectType::OutboundGroup, 3, true, true}, {EObjectType::InboundGroup, 5, true, true},
                   {EObjectType::InboundGroup, 9, false, true},  {EObjectType::InboundGroup, 9, true, false},
                   {EObjectType::InboundGroup, 77, false, false}, {EObjectType::CapiGroup, 2, true, true},
                   {EObjectType::CodingGroup, 6, false, false},  {EObjectType::Skill, 5, false, false}};
    // Group 9 shows the flag: agent 4 is a member, but not when active memberships alone count.
    // Group 77 does not exist, coding group 6 has only agent 8, and a skill is no group even
    // though 5 is the id of one.
    for (const auto& c : s_cases)
        EXPECT_EQ(c.bMember, agent.IsMemberOf(static_cast<SHORT>(c.nType), c.nGroupId, c.bActiveOnly))
            << static_cast<int>(c.nType) << " " << c.nGroupId;
    // The outbound group is compared by id even when it no longer exists.
    agent.SetOutboundGroupId(44);
    EXPECT_TRUE(agent.IsMemberOf(0, 44, true));
    // The valid id needs a group that exists. Number 44 does not, so the answer is -1 and no
    // outbound task is found either.
    EXPECT_EQ(-1, agent.GetValidOutboundGroupId());
    EXPECT_EQ(-1, agent.GetOutboundTaskId());

    CAgentGroupMemberships map;
    agent.GetInboundGroupMemberships(map);
    // The map goes from group id to the active flag, and inactive memberships are listed too.
    EXPECT_EQ((CAgentGroupMemberships{{5, true}, {9, false}}), map);
    CAgent other = StoredAgent(8);
    EXPECT_FALSE(agent.IsMembershipEqual(other));
}

TEST_F(AgentTest, XmlCarriesAttributesChildrenAndTheStateButNoPassword)
{
    CTestObjectIds::Set<EObjectType::Pause>({3, 7});
    // A deleted route: the agent keeps id 11, but the XML gives -1 for it.
    AddObject<CRoute>(11, true);
    AddObject<CRestriction>(12);
    AddGroup<CInboundGroup>(5, {{4, true}});
    CAgent agent = StoredAgent(4);
    agent.SetFirstName(CString(u"Ann"));
    agent.SetPassword(CString(u"pw"));
    agent.SetCoverageRouteId(11);
    agent.SetRestrictionId(12);
    // This group is never added, and the memberships element names it all the same.
    agent.SetOutboundGroupId(3);
    agent.SetSkillValue(2, 8);
    agent.SetAlarm(CAgent::AGENT_ALARM_PAUSE, true, Seconds(29.6));
    agent.SetPauseAlarm(7, false, Seconds(60));
    agent.SetPauseAlarm(8, true, Seconds(60));  // no such pause
    agent.SetHostName(CString(u"ws"));

    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&agent));
    for (const char* psz :
         {"<Agent ", "CoverageRouteId=\"-1\"", "RestrictionId=\"12\"", "UserName=\"\"", "MaxNumberOfSimultaneousContacts=\"5\"",
          "SoftPhoneTraceEnabled=\"true\"", "<Memberships CapiGroups=\"\" CodingGroups=\"\" InboundGroups=\"5:1\" OutboundGroupId=\"3\" />",
          "<AlarmSetting Enabled=\"true\" Id=\"106\" Threshold=\"30\" />",
          "<PauseAlarmSettings><AlarmSetting Enabled=\"false\" Id=\"7\" Threshold=\"60\" /></PauseAlarmSettings>",
          "<ObjectState><AgentState ", "HostName=\"ws\"", "<ObjectSkillValue"})
        EXPECT_NE(std::string::npos, strXml.find(psz)) << psz << "\n" << strXml;
    // The password must be missing both by name and by value, so the encrypted text is searched
    // for as well.
    EXPECT_EQ(std::string::npos, strXml.find("Password"));
    EXPECT_EQ(std::string::npos, strXml.find(U8(agent.GetEncryptedPassword())));
    size_t nAlarms = 0;
    // Counts the entries between the start and the end of the alarm block. The blank in the search
    // text keeps the block's own element out, and a failed find gives npos, the largest value,
    // which ends the loop.
    for (size_t n = strXml.find("<AlarmSettings>"); (n = strXml.find("<AlarmSetting ", n + 1)) < strXml.find("</AlarmSettings>");)
        ++nAlarms;
    // All eight alarms are written, although only the pause alarm is on.
    EXPECT_EQ(8u, nAlarms);

    CAgent read;
    read.SetId(-1);
    // On before the reading. Since the XML names every alarm, this one is switched off, and only
    // 106 remains in the text below.
    read.SetAlarm(CAgent::AGENT_ALARM_READY, true, Seconds(5));
    read.LoadFromXml(Parse(CString::FromUtf8(strXml)).get());
    EXPECT_EQ(CString(u"Ann"), read.GetFirstName());
    EXPECT_EQ(-1, read.GetCoverageRouteId());
    EXPECT_EQ(12, read.GetRestrictionId());
    EXPECT_EQ(8, read.GetSkillValue(2));
    EXPECT_EQ(CString(u"106:30;"), read.GetAlarmsString());
    // The entry of pause 8 was not written because that pause does not exist, so only 7 comes
    // back.
    EXPECT_EQ(CString(u"7:0:60;"), read.GetPauseAlarmsString());
    EXPECT_EQ(-1, read.GetOutboundGroupId());  // memberships do not go into the agent
    EXPECT_EQ(nullptr, read.GetState());

    CAgent empty;
    const std::string strEmpty = U8(CXmlSerializable::ObjectToXml(&empty));
    EXPECT_NE(std::string::npos, strEmpty.find("LastName=\"\""));
    // The block of pause alarms is written even without entries, but an agent without a state has
    // no state element.
    EXPECT_NE(std::string::npos, strEmpty.find("<PauseAlarmSettings></PauseAlarmSettings>")) << strEmpty;
    EXPECT_EQ(std::string::npos, strEmpty.find("ObjectState"));
}

TEST_F(AgentTest, DeltaXmlNamesChangedBlocksButNeverTheState)
{
    AddGroup<CInboundGroup>(5, {{4, true}});
    CAgent agent = StoredAgent(4);
    CAgent changed(agent);
    // The one change that may show in the delta, as entry 107. The other blocks are the same in
    // both versions and must be left out.
    changed.SetAlarm(CAgent::AGENT_ALARM_READY, true, Seconds(20));
    changed.SetHostName(CString(u"ws"));  // the shared state: seen by both versions anyway
    std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&changed, &agent));
    EXPECT_NE(std::string::npos, strDelta.find("<AlarmSetting Enabled=\"true\" Id=\"107\" Threshold=\"20\" />")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("ObjectState")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("Memberships")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("PauseAlarmSettings")) << strDelta;

    CAgent other = StoredAgent(8);
    other.CopyValues(agent);
    // The id is set after the values are copied, so that the groups are searched for agent 8. It
    // is in none of them, while agent 4 is in group 5, and this makes the memberships differ.
    other.SetId(8);
    strDelta = U8(CXmlSerializable::WriteDeltaXml(&other, &agent));
    EXPECT_NE(std::string::npos, strDelta.find("<Memberships ")) << strDelta;
}

TEST_F(AgentTest, XmlReadsReceivedReferencesAndPartialAlarmEntries)
{
    AddObject<CRoute>(11, true);
    CAgent agent;
    // Off, with 45 seconds. The XML entry below has Enabled but no Threshold, so the alarm is
    // switched on and keeps its 45.
    agent.SetAlarm(CAgent::AGENT_ALARM_PAUSE, false, Seconds(45));
    agent.LoadFromXml(Parse(u"<Agent CoverageRouteId=\"11\" RestrictionId=\"40\" RecordAllCalls=\"TRUE\">"
                            u"<AlarmSettings><AlarmSetting Id=\"106\" Enabled=\"true\"/></AlarmSettings></Agent>")
                          .get());
    EXPECT_EQ(11, agent.GetCoverageRouteId());  // deleted routes count as held
    // Restriction 40 does not exist, and a received id without an object becomes -2, not the -1
    // that stands for none.
    EXPECT_EQ(-2, agent.GetRestrictionId());
    // The value is compared with its case: "TRUE" does not count as true.
    EXPECT_FALSE(agent.IsRecordAllCalls());
    EXPECT_EQ(CString(u"106:45;"), agent.GetAlarmsString());
    agent.LoadFromXml(Parse(u"<Agent CoverageRouteId=\"0\"/>").get());
    // Id 0 is taken as it is and not turned into -2, although no route 0 was added.
    EXPECT_EQ(0, agent.GetCoverageRouteId());
}

TEST_F(AgentTest, ReceivedMembershipsGoIntoTheCallersParameters)
{
    CAgent agent;
    // The inbound list holds 5 twice, and the later 5:0 wins over 5:1; x and :1 are left out. The
    // attribute name is matched in spite of its lower case, and Other is ignored.
    const auto pXml = Parse(u"<Agent><Memberships OutboundGroupId=\"7\" inboundgroups=\"5:1,9:0,x,5:0,:1\" "
                            u"CodingGroups=\"\" Other=\"1\"/></Agent>");
    agent.LoadFromXml(pXml.get());  // without a context array: no effect, nothing left behind

    CAgentMembershipArray arr;
    // The array travels as a plain number in the context parameter. It must outlive the call,
    // because the memberships are stored in it and read through the parameters below.
    agent.LoadFromXml(pXml.get(), reinterpret_cast<UINT_PTR>(&arr));
    CAgentMembershipParams params(&arr, false);
    ASSERT_EQ(8, arr.GetSize());
    EXPECT_TRUE(params.HasOutboundGroupId());
    EXPECT_EQ(7, params.GetOutboundGroupId());
    ASSERT_TRUE(params.HasInboundGroups());
    EXPECT_EQ((CAgentGroupMemberships{{5, false}, {9, false}}), *params.GetInboundGroups());
    // A missing attribute and an empty one differ: CapiGroups is absent and has no map, while
    // CodingGroups is present as an empty map.
    EXPECT_FALSE(params.HasCapiGroups());
    EXPECT_EQ(nullptr, params.GetCapiGroups());
    ASSERT_TRUE(params.HasCodingGroups());
    EXPECT_TRUE(params.GetCodingGroups()->empty());
    EXPECT_EQ(-1, agent.GetOutboundGroupId());
    // The maps made during the reading are released by this call, not by the array; afterwards the
    // parameters count as not given.
    params.FreeMaps();
    EXPECT_FALSE(params.HasInboundGroups());

    CAgentMembershipArray wrongSize;
    // The parameters need an array of 8 entries. With 3, the setter stores nothing.
    wrongSize.SetSize(3);
    CAgentMembershipParams unused(&wrongSize, false);
    unused.SetInboundGroups(new CAgentGroupMemberships{{1, true}});
    EXPECT_FALSE(unused.HasInboundGroups());
}

TEST_F(AgentTest, PropertyListRoundTripAndItsMissingKeys)
{
    CTestObjectIds::Set<EObjectType::Pause>({3});
    AddObject<COutboundGroup>(2);
    AddObject<CRoute>(11, true);
    CAgent agent;
    agent.SetId(4);
    agent.SetFirstName(CString(u"Ann"));
    agent.SetLastName(CString(u"Lee"));
    agent.SetDescription(CString(u"night shift"));
    agent.SetOutboundGroupId(2);
    agent.SetCoverageRouteId(11);
    agent.SetRestrictionId(-1);
    agent.SetSkillValue(1, 3);
    agent.SetAlarmsFromString(CString(u"101:30;"));
    agent.SetPauseAlarm(3, true, Seconds(60));
    agent.SetSoftPhoneTraceEnabled(false);
    agent.SetPassword(CString(u"pw"));

    CStringArray arrNames, arrValues;
    CPropertyList(agent.ToPropertyList(), false).GetNamesAndValues(arrNames, arrValues);
    const char16_t* s_keys[] = {u"Id",        u"LastName",        u"FirstName",     u"UserName", u"Desc",   u"Broker",
                                u"Address1",  u"Address2",        u"Email",         u"MaxNrOfContacts",     u"EncrPwd",
                                u"NTAccount", u"OutboundGroupId", u"RouteId",       u"RestrictionId",       u"Record",
                                u"RecordStereo", u"Deleted",      u"Skills",        u"Alarms",   u"AlarmPauses",
                                u"IsSoftPhoneTrace"};
    // Has to be fatal: with more names than expected, the loop below would read beyond the end of
    // the key table. Names and order are both fixed.
    ASSERT_EQ(static_cast<INT_PTR>(std::size(s_keys)), arrNames.GetSize());
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        EXPECT_EQ(CString(s_keys[i]), arrNames[i]);
    const CPropertyList list(agent.ToPropertyList(), false);
    EXPECT_EQ(-1, list.GetPropertyLong(u"RouteId", 0));  // the route is deleted
    // Unlike the XML, the property list carries the password, in its encrypted form.
    EXPECT_EQ(agent.GetEncryptedPassword(), list.GetPropertyString(u"EncrPwd"));

    CAgent read;
    read.FromPropertyList(agent.ToPropertyList());
    // The list has no display name that was set directly; the reader forms it from the first and
    // last name.
    EXPECT_EQ(CString(u"Ann Lee"), read.GetName());
    EXPECT_EQ(CString(u"night shift"), read.GetDescription());
    EXPECT_EQ(2, read.GetOutboundGroupId());
    EXPECT_EQ(-1, read.GetCoverageRouteId());
    EXPECT_EQ(3, read.GetSkillValue(1));
    EXPECT_EQ(CString(u"101:30;"), read.GetAlarmsString());
    EXPECT_EQ(CString(u"3:1:60;"), read.GetPauseAlarmsString());
    EXPECT_FALSE(read.IsSoftPhoneTraceEnabled());
    EXPECT_EQ(agent.GetEncryptedPassword(), read.GetEncryptedPassword());

    // Missing keys: outbound group 0, alarms off, skills emptied, pause alarms kept.
    CPropertyList partial;
    // FirstLame goes before FirstName when both are present, so "Ignored" is not used.
    partial.SetProperty(u"FirstLame", CString(u"Bo"));
    partial.SetProperty(u"FirstName", CString(u"Ignored"));
    partial.SetProperty(u"RouteId", int32_t{99});
    read.FromPropertyList(partial.GetString());
    EXPECT_EQ(CString(u"Bo"), read.GetFirstName());
    // The last name is missing from this list and is kept, so the name is formed from the new "Bo"
    // and the old "Lee".
    EXPECT_EQ(CString(u"Bo Lee"), read.GetName());
    EXPECT_EQ(0, read.GetOutboundGroupId());
    // Route 99 does not exist and becomes -2, whereas the missing restriction key gives 0.
    EXPECT_EQ(-2, read.GetCoverageRouteId());
    EXPECT_EQ(0, read.GetRestrictionId());
    EXPECT_TRUE(read.GetAlarmsString().IsEmpty());
    EXPECT_FALSE(read.GetSkillValues().HasSkillValues());
    EXPECT_EQ(CString(u"3:1:60;"), read.GetPauseAlarmsString());
    CPropertyList onlyFirst;
    onlyFirst.SetProperty(u"FirstName", CString(u"Cy"));
    // Without FirstLame the reader falls back to FirstName.
    read.FromPropertyList(onlyFirst.GetString());
    EXPECT_EQ(CString(u"Cy"), read.GetFirstName());
}

}  // namespace
