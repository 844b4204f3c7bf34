// The agent's run-time state: waiting statistics against the test clock, the two session comparisons,
// the property-list exchange with its location rules, and the output-only "ObjectState" element.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "model/agents/agentsharedstate.h"
#include "model/agents/location.h"
#include "platform/timeutil.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"
#include "xmltestutil.h"

using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;

namespace {

constexpr double kSecond = 1.0 / 86400.0;

class AgentSharedStateTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CLocation::EraseAll();
    }
    void TearDown() override
    {
        CLocation::EraseAll();
        CAssertCounter::TearDown();
    }
    static void AddLocation(LONG nId, bool bDeleted)
    {
        auto pLocation = std::make_shared<CLocation>();
        pLocation->SetId(nId);
        pLocation->SetName(CString(u"L") + IdText(nId));
        pLocation->SetDeleted(bDeleted);
        ASSERT_TRUE(CLocation::Add(pLocation, true));
    }
    static CString IdText(LONG nId)
    {
        CString str;
        str.Format(u"%ld", nId);
        return str;
    }
    // Ends one wait of the given length (milliseconds) with window nWindow.
    void Wait(CAgentSharedState& state, DWORD dwMilliseconds, LONG nWindow = 100)
    {
        EXPECT_TRUE(state.UpdateWaiting(true, nWindow));
        m_clock.Advance(dwMilliseconds);
        EXPECT_TRUE(state.UpdateWaiting(false, nWindow));
    }
    static double Seconds(const COleDateTimeSpan& span) { return static_cast<double>(span) / kSecond; }

    CTestClock m_clock{2026, 3, 1, 8, 0, 0};
};

TEST_F(AgentSharedStateTest, NewStateIsLoggedOffWithNothingCounted)
{
    CAgentSharedState state(7);
    EXPECT_EQ(7, state.GetParentId());
    EXPECT_EQ(0, state.GetStatusId());
    EXPECT_EQ(-1, state.GetLocationId());
    EXPECT_EQ(-1, state.GetSupervisorLocationId());
    EXPECT_EQ(0, state.GetCurrentPauseId());
    EXPECT_EQ(-1, state.GetCurrentInboundGroupId());
    EXPECT_TRUE(state.GetInterviewState().IsEmpty());
    EXPECT_TRUE(state.GetHostName().IsEmpty());
    EXPECT_EQ(COleDateTime::null, state.GetLogOnTime().GetStatus());
    EXPECT_EQ(COleDateTime::null, state.GetStartWaitingTime().GetStatus());
    EXPECT_FALSE(state.IsWaiting());
    for (const COleDateTimeSpan& span : {state.GetMinWaitingTime(), state.GetMaxWaitingTime(),
                                         state.GetAverageWaitingTime(), state.GetCurrentWaitingTime()})
        EXPECT_EQ(0.0, static_cast<double>(span));
}

TEST_F(AgentSharedStateTest, WaitsStartOnceAndCountWhenTheyEnd)
{
    CAgentSharedState state(1);
    // Ending a wait that never started changes nothing.
    EXPECT_FALSE(state.UpdateWaiting(false, 100));
    EXPECT_EQ(0, state.GetWaitCount());

    EXPECT_TRUE(state.UpdateWaiting(true, 100));
    const COleDateTime odtStart = state.GetStartWaitingTime();
    m_clock.Advance(1000);
    EXPECT_FALSE(state.UpdateWaiting(true, 100));  // still the first start
    EXPECT_EQ(static_cast<double>(odtStart), static_cast<double>(state.GetStartWaitingTime()));
    m_clock.Advance(2000);
    EXPECT_NEAR(3.0, Seconds(state.GetCurrentWaitingTime()), 1e-3);
    EXPECT_TRUE(state.UpdateWaiting(false, 100));
    EXPECT_EQ(1, state.GetWaitCount());
    for (const COleDateTimeSpan& span : {state.GetMinWaitingTime(), state.GetMaxWaitingTime(), state.GetAverageWaitingTime()})
        EXPECT_NEAR(3.0, Seconds(span), 1e-3);
    EXPECT_EQ(0.0, static_cast<double>(state.GetCurrentWaitingTime()));
}

TEST_F(AgentSharedStateTest, TheAverageMovesOverTheWindowWhileMinimumAndMaximumKeepEveryWait)
{
    CAgentSharedState state(1);
    Wait(state, 500'000);  // the longest, first
    for (int i = 0; i < 100; ++i)
        Wait(state, 2000);
    EXPECT_EQ(100, state.GetWaitCount());
    EXPECT_NEAR(200.0, state.GetWaitTotal() / kSecond, 1e-3);
    EXPECT_NEAR(500.0, Seconds(state.GetMaxWaitingTime()), 1e-3);
    EXPECT_NEAR(2.0, Seconds(state.GetMinWaitingTime()), 1e-3);
    EXPECT_NEAR(2.0, Seconds(state.GetAverageWaitingTime()), 1e-3);

    // Without a window every wait counts.
    CAgentSharedState all(2);
    for (DWORD dw : {1000u, 3000u, 5000u})
        Wait(all, dw, 0);
    EXPECT_EQ(3, all.GetWaitCount());
    EXPECT_NEAR(3.0, Seconds(all.GetAverageWaitingTime()), 1e-3);
}

TEST_F(AgentSharedStateTest, ResetDuringAWaitKeepsItRunningAsTheOnlyCountedWait)
{
    CAgentSharedState state(1);
    Wait(state, 9000);
    EXPECT_TRUE(state.UpdateWaiting(true, 100));
    m_clock.Advance(1000);
    state.ResetWaitingStatistics();
    EXPECT_TRUE(state.IsWaiting());
    EXPECT_EQ(0, state.GetWaitCount());
    m_clock.Advance(3000);
    EXPECT_TRUE(state.UpdateWaiting(false, 100));
    EXPECT_EQ(1, state.GetWaitCount());
    EXPECT_NEAR(4.0, Seconds(state.GetMaxWaitingTime()), 1e-3);
    EXPECT_NEAR(4.0, Seconds(state.GetMinWaitingTime()), 1e-3);
}

TEST_F(AgentSharedStateTest, SessionPartsCompareApartAndTimesWithinHalfASecond)
{
    CAgentSharedState a(1), b(1);
    EXPECT_TRUE(a.IsSameAs(b));
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    a.SetLogOnTime(odtNow);
    b.SetLogOnTime(COleDateTime(static_cast<double>(odtNow) + 0.4 * kSecond));
    EXPECT_TRUE(a.IsSameAs(b));
    b.SetLogOnTime(COleDateTime(static_cast<double>(odtNow) + 0.6 * kSecond));
    EXPECT_FALSE(a.IsSameAs(b));
    b.SetLogOnTime(odtNow);

    // The total and the history of the waits do not count; the count does.
    b.UpdateWaiting(true, 0);
    b.UpdateWaiting(false, 0);
    a.UpdateWaiting(true, 0);
    m_clock.Advance(200);
    a.UpdateWaiting(false, 0);
    EXPECT_TRUE(a.IsSameAs(b));
    a.UpdateWaiting(true, 0);
    a.UpdateWaiting(false, 0);
    EXPECT_FALSE(a.IsAgentPartEqual(b));
    b.UpdateWaiting(true, 0);
    b.UpdateWaiting(false, 0);
    EXPECT_TRUE(a.IsAgentPartEqual(b));

    // Interviewer-session fields leave the supervisor part equal, and the other way round.
    b.SetHostName(CString(u"ws1"));
    EXPECT_TRUE(a.IsSupervisorPartEqual(b));
    EXPECT_FALSE(a.IsAgentPartEqual(b));
    b.SetHostName(CString());
    b.SetSupervisorLocationId(4);
    EXPECT_TRUE(a.IsAgentPartEqual(b));
    EXPECT_FALSE(a.IsSupervisorPartEqual(b));
    EXPECT_FALSE(a.IsSameAs(b));

    // An invalid time matches nothing, not even itself.
    COleDateTime odtInvalid;
    odtInvalid.SetStatus(COleDateTime::invalid);
    a.SetStatusChangeTime(odtInvalid);
    EXPECT_FALSE(a.IsSameAs(a));
}

TEST_F(AgentSharedStateTest, PropertyListWritesLocationsThatExistAndMarksUnknownOnesReceived)
{
    AddLocation(5, false);
    AddLocation(6, true);
    CAgentSharedState state(1);
    state.SetStatusId(CAgentSharedState::STATUS_PAUSE);
    state.SetCurrentPauseId(CAgentSharedState::PAUSE_COVERAGE);
    state.SetInterviewState(CString(u"Q12 of 40"));
    state.SetAvailableForOutbound(true);
    state.SetIPAddress(CString(u"10.0.0.7"));
    state.SetSupervisorHostName(CString(u"sup host"));
    state.SetLogOnTime(CTimeTools::GetCurrentTimeUTC());
    state.SetCurrentInboundGroupId(33);
    Wait(state, 4000);
    state.UpdateWaiting(true, 100);

    // location id -> written id
    const struct {
        LONG nId;
        LONG nWritten;
    } s_cases[] = {{5, 5}, {6, -1}, {9, -1}, {0, 0}, {-1, -1}};
    for (const auto& c : s_cases) {
        state.SetLocationId(c.nId);
        state.SetSupervisorLocationId(c.nId);
        CPropertyList list;
        state.ToPropertyList(list);
        EXPECT_EQ(c.nWritten, list.GetPropertyLong(u"Location", 99)) << c.nId;
        EXPECT_EQ(c.nWritten, list.GetPropertyLong(u"LocationSupervisor", 99)) << c.nId;
    }

    state.SetLocationId(5);
    CPropertyList list;
    state.ToPropertyList(list);
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    const char16_t* s_keys[] = {u"State",       u"IntState",    u"AvForOutb", u"AvForKeyIn",      u"CurrentPause",
                                u"Location",    u"LocationSupervisor",       u"IPAdd",           u"SupIPAdd",
                                u"HostName",    u"SupHostName", u"LogOnTime", u"StateChangeTime", u"WaitTime",
                                u"WaitMin",     u"WaitMax",     u"WaitTot",   u"WaitCnt"};
    ASSERT_EQ(static_cast<INT_PTR>(std::size(s_keys)), arrNames.GetSize());
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        EXPECT_EQ(CString(s_keys[i]), arrNames[i]);

    CAgentSharedState copy(1);
    copy.SetCurrentInboundGroupId(44);
    copy.FromPropertyList(CPropertyList(list.GetString(), false));
    EXPECT_EQ(44, copy.GetCurrentInboundGroupId());  // not part of the form
    copy.SetCurrentInboundGroupId(33);
    EXPECT_TRUE(copy.IsSameAs(state));
    EXPECT_TRUE(copy.IsWaiting());
    EXPECT_NEAR(4.0, Seconds(copy.GetAverageWaitingTime()), 1e-3);

    // Missing keys read as their defaults; a location no location has is -2, a deleted one stays.
    CAgentSharedState received(1);
    received.SetLocationId(5);
    received.FromPropertyList(CPropertyList(u"", false));
    EXPECT_EQ(0, received.GetLocationId());
    EXPECT_EQ(0, received.GetSupervisorLocationId());
    CPropertyList unknown;
    unknown.SetProperty(u"Location", int32_t{9});
    unknown.SetProperty(u"LocationSupervisor", int32_t{6});
    unknown.SetProperty(u"State", int32_t{-2});
    received.FromPropertyList(unknown);
    EXPECT_EQ(-2, received.GetLocationId());
    EXPECT_EQ(6, received.GetSupervisorLocationId());
    EXPECT_EQ(-2, received.GetStatusId());
}

TEST_F(AgentSharedStateTest, ObjectStateOfANewStateAndWholeSecondsOfWaits)
{
    CAgentSharedState state(1);
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&state)),
              "<ObjectState><AgentState AvailableForKeyIn=\"false\" AvailableForOutbound=\"false\" "
              "AverageWaitingTime=\"0\" CurrentPauseId=\"0\" HostName=\"\" InterviewState=\"\" IPAddress=\"\" "
              "LocationId=\"-1\" LogOnTime=\"0001-01-01T00:00:00\" MaxWaitingTime=\"0\" MinWaitingTime=\"0\" "
              "StartWaitingTime=\"0001-01-01T00:00:00\" StatusChangeTime=\"0001-01-01T00:00:00\" StatusId=\"0\" />"
              "<SupervisorState HostName=\"\" IPAddress=\"\" LocationId=\"-1\" /></ObjectState>");

    AddLocation(5, true);
    state.SetLocationId(5);
    state.SetSupervisorLocationId(0);
    state.SetHostName(CString(u"a&b<c"));
    Wait(state, 90'400);
    CString strXml = CXmlSerializable::ObjectToXml(&state);
    for (const char* psz : {"HostName=\"a&amp;b&lt;c\"", "AgentState AvailableForKeyIn", "MinWaitingTime=\"90\"",
                            "MaxWaitingTime=\"90\"", "AverageWaitingTime=\"90\"", "<SupervisorState HostName=\"\" IPAddress=\"\" LocationId=\"0\""})
        EXPECT_NE(std::string::npos, U8(strXml).find(psz)) << psz << "\n" << U8(strXml);
    EXPECT_NE(std::string::npos, U8(strXml).find("LocationId=\"-1\" LogOnTime"));

    CAgentSharedState longer(2);
    Wait(longer, 90'600);
    EXPECT_NE(std::string::npos, U8(CXmlSerializable::ObjectToXml(&longer)).find("MinWaitingTime=\"91\""));

    // Output only: loading other values changes nothing.
    state.LoadFromXml(Parse(u"<ObjectState><AgentState StatusId=\"4\" HostName=\"x\" LocationId=\"7\"/>"
                            u"<SupervisorState HostName=\"y\"/></ObjectState>")
                          .get());
    EXPECT_EQ(0, state.GetStatusId());
    EXPECT_EQ(CString(u"a&b<c"), state.GetHostName());
    EXPECT_TRUE(state.GetSupervisorHostName().IsEmpty());
    EXPECT_EQ(5, state.GetLocationId());
}

TEST_F(AgentSharedStateTest, SupervisorStateComparesOnlyTheSupervisorSession)
{
    CAgentSharedState a(1), b(1);
    b.SetStatusId(4);
    b.SetIPAddress(CString(u"10.1.1.1"));
    CSupervisorStateSerializer supA(&a), supB(&b);
    CAgentStateSerializer agentA(&a), agentB(&b);
    EXPECT_TRUE(supA.IsEqual(&supB));
    EXPECT_FALSE(agentA.IsEqual(&agentB));
    EXPECT_TRUE(agentA.IsEqual(&agentA));
    b.SetSupervisorIPAddress(CString(u"10.2.2.2"));
    EXPECT_FALSE(supA.IsEqual(&supB));
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(AgentSharedStateTest, ReadersOnOtherThreadsSeeWholeValues)
{
    CAgentSharedState state(1);
    const CString strA(u"workstation-a"), strB(u"the-other-workstation-b");
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            state.SetHostName(i % 2 ? strA : strB);
            state.SetStatusId(i % 19);
            state.UpdateWaiting(i % 2 == 0, 100);
        }
    });
    int nTorn = 0;
    for (int i = 0; i < 2000; ++i) {
        const CString strHost = state.GetHostName();
        if (!strHost.IsEmpty() && strHost != strA && strHost != strB)
            ++nTorn;
        CPropertyList list;
        state.ToPropertyList(list);
        (void)state.IsSameAs(state);
    }
    writer.join();
    EXPECT_EQ(0, nTorn);
    EXPECT_EQ(100, state.GetWaitCount());  // 1000 waits ended, the last 100 kept
}

}  // namespace
