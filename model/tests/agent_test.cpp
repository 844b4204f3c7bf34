// The agent as an account: its display name, stored password and the two alarm texts with which the
// configuration database and the clients carry its alarms.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/storedpassword.h"
#include "objectidsource.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

class AgentTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        CTestObjectIds::ResetAll();
        CAssertCounter::TearDown();
    }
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
    CString strPlain(u"x");
    ASSERT_FALSE(agent.GetEncryptedPassword().IsEmpty());
    ASSERT_TRUE(DecryptString(agent.GetEncryptedPassword(), strPlain));
    EXPECT_TRUE(strPlain.IsEmpty());

    agent.SetPassword(CString(u"s3cret"));
    ASSERT_TRUE(DecryptString(agent.GetEncryptedPassword(), strPlain));
    EXPECT_EQ(CString(u"s3cret"), strPlain);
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
        agent.SetUserName(CString(pszUser));
        agent.SetFirstName(CString(pszFirst));
        agent.SetLastName(CString(pszLast));
        EXPECT_EQ(CString(pszDisplay), agent.GetDisplayName()) << CString(pszFirst).ToUtf8() << "|" << CString(pszLast).ToUtf8();
        EXPECT_EQ(agent.GetDisplayName(), agent.GetName());
    }
    CAgent agent;
    agent.SetFirstName(CString(u"Ann"));
    agent.UpdateName(CString(u"annie"));
    EXPECT_EQ(CString(u"annie"), agent.GetUserName());
    EXPECT_EQ(CString(u"annie"), agent.GetName());
}

TEST_F(AgentTest, AlarmTextKeepsKnownCodesInItsOwnOrderAndWholeSeconds)
{
    CAgent agent;
    agent.SetAlarm(CAgent::AGENT_ALARM_PARKED, true, Seconds(5));
    agent.SetAlarmsFromString(CString(u"104:90;101:30;108:5;102:x;7:1:2;;106"));
    // Only the talking and ringing alarms are on; every other alarm is off at zero, 103 included.
    EXPECT_EQ(CString(u"101:30;104:90;"), agent.GetAlarmsString());
    bool bEnabled = true;
    COleDateTimeSpan span;
    ASSERT_TRUE(agent.GetAlarm(CAgent::AGENT_ALARM_PARKED, bEnabled, span));
    EXPECT_FALSE(bEnabled);
    EXPECT_EQ(0.0, static_cast<double>(span));
    EXPECT_FALSE(agent.GetAlarm(108, bEnabled, span));

    // Thresholds leave as whole seconds, halves away from zero; a later item of a code wins.
    agent.SetAlarm(CAgent::AGENT_ALARM_TALKING, true, Seconds(29.6));
    agent.SetAlarm(CAgent::AGENT_ALARM_NUMBER_SELECTING, true, Seconds(29.4));
    agent.SetAlarm(CAgent::AGENT_ALARM_PAUSE, true, Seconds(0.6));
    EXPECT_EQ(CString(u"101:30;104:90;109:29;106:1;"), agent.GetAlarmsString());
    agent.SetAlarmsFromString(CString(u"105:1;105:2;"));
    EXPECT_EQ(CString(u"105:2;"), agent.GetAlarmsString());
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(AgentTest, PauseAlarmTextCountsOnlyPauseReasonsThatExist)
{
    CAgent agent;
    agent.SetPauseAlarm(7, true, Seconds(10));
    agent.SetPauseAlarmsFromString(CString(u"3:1:60;4:0:0;5:120;4:2:9x;"));
    // The two-number item is skipped; the entry of pause 7 stays.
    EXPECT_EQ(CString(u"3:1:60;4:0:0;7:1:10;"), agent.GetPauseAlarmsString());

    CTestObjectIds::Set<EObjectType::Pause>({7, 3});
    EXPECT_EQ(CString(u"3:1:60;7:1:10;"), agent.GetPauseAlarmsString());

    // Entries of pauses that are gone do not make two agents differ.
    CAgent other(agent);
    other.SetPauseAlarm(4, true, Seconds(99));
    EXPECT_TRUE(agent.IsEqualTo(other));
    other.SetPauseAlarm(3, true, Seconds(61));
    EXPECT_FALSE(agent.IsEqualTo(other));
    other.SetPauseAlarm(3, true, Seconds(60.4));
    EXPECT_TRUE(agent.IsEqualTo(other));
}

TEST_F(AgentTest, EqualityCoversTheAccountFields)
{
    CAgent agent;
    agent.SetId(4);
    agent.SetLastName(CString(u"Lee"));
    agent.SetSkillValue(3, 7);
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
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        CAgent other(agent);
        EXPECT_TRUE(agent.IsEqualTo(other));
        changes[i](other);
        EXPECT_FALSE(agent.IsEqualTo(other)) << i;
    }
}

TEST_F(AgentTest, BuiltInUserAndStoredAgentsGetTheirStateWithTheToken)
{
    for (LONG nId : {LONG(CAgent::BUILTIN_USER_ID), LONG(9)}) {
        CAgent agent;
        agent.SetId(nId);
        agent.Lock();
        EXPECT_TRUE(agent.IsLocked()) << nId;
        EXPECT_NE(nullptr, agent.GetState()) << nId;
    }
    CAgent defaultAgent;
    defaultAgent.SetId(0);
    defaultAgent.Lock();
    EXPECT_EQ(nullptr, defaultAgent.GetState());
    EXPECT_EQ(AssertsInDebug(0), g_nAsserts);
}

}  // namespace
