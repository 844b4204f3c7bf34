#include <gtest/gtest.h>

#include <functional>

#include "model/registry/lfobjectedit.h"
#include "server/alarms/alarmround.h"
#include "server/tests/alarmtestcentre.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace alarmevaluationtest {

namespace {

using namespace alarmtest;

// Holds the call most tests start from. The two leg pointers own nothing: they point at legs that
// belong to the call, so they are good only as long as that call lives, and they are null until
// SetUpCall has run.
class AlarmEvaluation : public CAlarmEngineTest {
public:
    // A call 7 with an agent leg of agent 3, a group leg of group 4, over inbound number 5.
    void SetUpCall()
    {
        m_pAgent = m_centre.Add(m_centre.m_mapAgents, 3, u"Ann Agent");
        m_pGroup = m_centre.Add(m_centre.m_mapInboundGroups, 4, u"Sales");
        m_pNumber = m_centre.Add(m_centre.m_mapInboundNumbers, 5, u"0800 123");
        m_pCall = m_centre.Add(m_centre.m_mapCalls, 7);
        // This ties the call to number 5, whose own settings then decide the call's parked alarm,
        // code 403.
        m_pCall->m_nInboundNumberId = 5;
        m_pAgentLeg = &m_pCall->AddAgentLeg(3);
        m_pGroupLeg = &m_pCall->AddGroupLeg(4);
    }
    // One round is one call of CheckAlarms at the current test time. Time does not pass by itself
    // between two rounds.
    void Round() { CheckAlarms(m_centre); }
    LONG Inserted() { return static_cast<LONG>(m_writer.Inserted().size()); }

    std::shared_ptr<CTestAgent> m_pAgent;
    std::shared_ptr<CTestInboundGroup> m_pGroup;
    std::shared_ptr<CTestInboundNumber> m_pNumber;
    std::shared_ptr<CTestCall> m_pCall;
    CTestLeg* m_pAgentLeg = nullptr;
    CTestLeg* m_pGroupLeg = nullptr;
};

TEST_F(AlarmEvaluation, TimeThresholdsAreStrict)
{
    using CArm = std::function<IOpenAlarms&(AlarmEvaluation&)>;
    // Each entry pairs a code with the timer that feeds it and the owner that keeps its Id: the
    // agent leg for 1, 102 and 105, the group leg for 9 and 208, the call for 403, the agent for
    // 107 and 109. In this table the codes below 100 are set by the general option text, the
    // others by the settings of the agent, group or number.
    const struct {
        LONG nCode;
        CArm fnArm;  // switches the entry on at 60 seconds, starts its timer, answers the map it uses
    } cases[] = {
        {1, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_centre.Option().SetFromString(u"1:60;");
             t.m_pAgentLeg->m_timers.Start(ALARM_TIMER_TALKING);
             return *t.m_pAgentLeg;
         }},
        {102, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_pAgent->m_settings.SetTime(102, 60);
             t.m_pAgentLeg->m_timers.Start(ALARM_TIMER_CLERICAL);
             return *t.m_pAgentLeg;
         }},
        {105, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_pAgent->m_settings.SetTime(105, 60);
             t.m_pAgentLeg->m_timers.Start(ALARM_TIMER_DIALING);
             return *t.m_pAgentLeg;
         }},
        {9, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_centre.Option().SetFromString(u"9:60;");
             t.m_pGroupLeg->m_timers.Start(ALARM_TIMER_QUEUE);
             return *t.m_pGroupLeg;
         }},
        {208, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_pGroup->m_settings.SetTime(208, 60);
             t.m_pGroupLeg->m_timers.Start(ALARM_TIMER_RESPONSE);
             return *t.m_pGroupLeg;
         }},
        {403, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_pNumber->m_settings.SetTime(403, 60);
             t.m_pCall->m_timers.Start(ALARM_TIMER_PARKED);
             return *t.m_pCall;
         }},
        {107, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_pAgent->m_settings.SetTime(107, 60);
             t.m_pAgent->StartSessionTimer(&CAlarmSessionTimers::m_timerReady);
             return *t.m_pAgent;
         }},
        {109, [](AlarmEvaluation& t) -> IOpenAlarms& {
             t.m_pAgent->m_settings.SetTime(109, 60);
             t.m_pAgent->StartSessionTimer(&CAlarmSessionTimers::m_timerSelectingNumber);
             return *t.m_pAgent;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCode);
        // The registry is shared by all cases, so the alarms of the previous one are dropped
        // before the call is set up anew.
        CAlarm::EraseAll();
        SetUpCall();
        // An empty text switches off what an earlier case armed. It has to come before fnArm,
        // which may write its own option text.
        m_centre.Option().SetFromString(u"");
        IOpenAlarms& owner = c.fnArm(*this);
        // The writer keeps the rows of the earlier cases, so the count is compared with this
        // starting point and not with zero.
        const LONG nBefore = Inserted();
        // At exactly 60 seconds the value equals the threshold and nothing opens. One second later
        // 61 is above 60 and the alarm is raised.
        AdvanceSeconds(60);
        Round();
        EXPECT_EQ(Inserted(), nBefore);
        EXPECT_EQ(OpenId(owner, c.nCode), -1);
        AdvanceSeconds(1);
        Round();
        ASSERT_EQ(Inserted(), nBefore + 1);
        const CAlarm inserted = m_writer.Inserted().back();
        EXPECT_EQ(inserted.GetCode(), c.nCode);
        EXPECT_EQ(inserted.GetThreshold(), 60);
        EXPECT_EQ(OpenId(owner, c.nCode), inserted.GetId());
        EXPECT_EQ(Stored(inserted.GetId())->GetValue(), 61);
    }
}

TEST_F(AlarmEvaluation, AnAlarmIsRaisedRefreshedAndClosedThroughItsOwnersMap)
{
    SetUpCall();
    m_centre.Option().SetFromString(u"1:60;");
    m_pAgentLeg->m_timers.Start(ALARM_TIMER_TALKING);
    // The 61 seconds are the smallest whole number above the threshold of 60, and the same figure
    // appears below as the stored value.
    AdvanceSeconds(61);
    Round();

    // Raised: recorded synchronously, which gives it its Id, then entered and refreshed.
    ASSERT_EQ(m_writer.Inserted().size(), 1u);
    const CAlarm inserted = m_writer.Inserted()[0];
    const LONG nId = inserted.GetId();
    EXPECT_EQ(U8(inserted.GetName()), "Agent has been talking for too long (general)");
    EXPECT_EQ(inserted.GetCallId(), 7);
    EXPECT_EQ(inserted.GetObjectId(), 3);
    EXPECT_EQ(U8(inserted.GetSource()), "Ann Agent");
    EXPECT_EQ(inserted.GetUTCOff(), 60);
    EXPECT_EQ(inserted.GetTime(), GetAlarmTimeUtc());
    EXPECT_EQ(OpenId(*m_pAgentLeg, 1), nId);
    EXPECT_EQ(Stored(nId)->GetValue(), 61);
    EXPECT_EQ(m_centre.Updates(), std::vector<LONG>{nId});
    EXPECT_EQ(m_centre.Shown(), std::vector<LONG>{nId});

    // Refreshed while the leg keeps talking: a new version, an update, no statistics write.
    AdvanceSeconds(1);
    Round();
    EXPECT_EQ(Stored(nId)->GetValue(), 62);
    // The list grows with every update: the first entry comes from the round that raised the
    // alarm, the second from this refresh.
    EXPECT_EQ(m_centre.Updates(), (std::vector<LONG>{nId, nId}));
    EXPECT_EQ(m_writer.Inserted().size(), 1u);
    EXPECT_TRUE(m_writer.Posted().empty());

    // Closed when the talking stops: written once more, out of the map, still in the registry.
    m_pAgentLeg->m_timers.Stop(ALARM_TIMER_TALKING);
    AdvanceSeconds(5);
    Round();
    ASSERT_EQ(m_writer.PostedOf(nId).size(), 1u);
    // The closing row carries 62, the value of the last refresh. The five seconds that passed
    // after the timer stopped are not added.
    EXPECT_EQ(m_writer.PostedOf(nId)[0].GetValue(), 62);
    EXPECT_EQ(OpenId(*m_pAgentLeg, 1), -1);
    EXPECT_TRUE(CAlarm::Exists(nId));
    // With the entry gone from the map, another round finds nothing to close, so the row is not
    // posted a second time.
    Round();
    EXPECT_EQ(m_writer.Posted().size(), 1u);
    EXPECT_EQ(m_writer.Inserted().size(), 1u);
}

TEST_F(AlarmEvaluation, FailuresLeaveTheMapSoTheNextRoundTriesAgain)
{
    SetUpCall();
    m_centre.Option().SetFromString(u"1:60;");
    m_pAgentLeg->m_timers.Start(ALARM_TIMER_TALKING);
    AdvanceSeconds(61);

    // The row could not be inserted: nothing recorded, nothing entered.
    m_writer.FailInsert(true);
    Round();
    EXPECT_EQ(OpenId(*m_pAgentLeg, 1), -1);
    EXPECT_EQ(CAlarm::GetRegistry().GetCount(), 0);
    EXPECT_TRUE(m_centre.Updates().empty());
    m_writer.FailInsert(false);
    // No time is added before this retry: the timer still stands at 61 seconds, and the empty map
    // entry is what lets the round raise the alarm again.
    Round();
    const LONG nId = OpenId(*m_pAgentLeg, 1);
    ASSERT_GT(nId, 0);

    // The registry lost the alarm: no refresh, the entry stays until the condition ends.
    CAlarm::Remove(nId);
    m_centre.ClearRecords();
    Round();
    EXPECT_TRUE(m_centre.Updates().empty());
    EXPECT_EQ(OpenId(*m_pAgentLeg, 1), nId);
    m_pAgentLeg->m_timers.Stop(ALARM_TIMER_TALKING);
    Round();
    EXPECT_EQ(OpenId(*m_pAgentLeg, 1), -1);
    // The close clears the map entry even though the registry has no alarm left, and then there is
    // no row to post.
    EXPECT_TRUE(m_writer.Posted().empty());
}

TEST_F(AlarmEvaluation, ACloseTheWriterCannotTakeIsTriedAgain)
{
    SetUpCall();
    m_centre.Option().SetFromString(u"8:30;");
    m_pGroupLeg->m_timers.Start(ALARM_TIMER_RESPONSE);
    AdvanceSeconds(31);
    Round();
    const LONG nId = OpenId(*m_pGroupLeg, 8);
    ASSERT_GT(nId, 0);

    m_pGroupLeg->m_timers.Stop(ALARM_TIMER_RESPONSE);
    // While the writer refuses, the round must keep the entry. The map is how the next round finds
    // the alarm that still has to be closed.
    m_writer.Refuse(true);
    Round();
    EXPECT_EQ(OpenId(*m_pGroupLeg, 8), nId);
    m_writer.Refuse(false);
    Round();
    EXPECT_EQ(OpenId(*m_pGroupLeg, 8), -1);
    // Exactly one row is recorded for the two attempts, with the 31 seconds from the round that
    // raised the alarm.
    ASSERT_EQ(m_writer.PostedOf(nId).size(), 1u);
    EXPECT_EQ(m_writer.PostedOf(nId)[0].GetValue(), 31);
}

TEST_F(AlarmEvaluation, PauseAlarmsOfAPauseReason)
{
    SetUpCall();
    m_pauses.Set({{7, u"Coffee"}, {9, u"Lunch"}});
    CAlarmOption& option = m_centre.Option();
    // The span's arguments are days, hours, minutes and seconds, so the general alarm for reason 7
    // opens above 300 seconds and the agent's own, set below, above 120.
    option.SetPauseAlarm(7, true, COleDateTimeSpan(0, 0, 5, 0));
    option.SetFromString(u"6:60;");
    m_pAgent->m_settings.SetTime(106, 60);
    m_pAgent->m_pauseSettings.SetPauseAlarm(7, true, COleDateTimeSpan(0, 0, 2, 0));
    // Reason 9 has a threshold of one second, so it would show up at once if the check did not go
    // by the agent's current pause reason, 7.
    m_pAgent->m_pauseSettings.SetPauseAlarm(9, true, COleDateTimeSpan(0, 0, 0, 1));
    m_pAgent->m_nPauseId = 7;
    m_pAgent->StartSessionTimer(&CAlarmSessionTimers::m_timerPause);

    // The agent's own pause alarm of the reason first; 6 and 106 are not checked while the pause has one.
    AdvanceSeconds(121);
    Round();
    ASSERT_EQ(m_writer.Inserted().size(), 1u);
    EXPECT_EQ(m_writer.Inserted()[0].GetCode(), 108);
    EXPECT_EQ(U8(m_writer.Inserted()[0].GetName()), "Coffee");
    EXPECT_EQ(m_writer.Inserted()[0].GetValue(), 121);
    EXPECT_EQ(m_writer.Inserted()[0].GetThreshold(), 120);

    // The pause now stands at 121 + 180 = 301 seconds, just above the general 300, so code 14
    // joins the agent's own alarm.
    AdvanceSeconds(180);
    Round();
    ASSERT_EQ(m_writer.Inserted().size(), 2u);
    const CAlarm general = m_writer.Inserted()[1];
    EXPECT_EQ(general.GetCode(), 14);
    EXPECT_EQ(U8(general.GetName()), "Coffee (General)");
    EXPECT_EQ(general.GetThreshold(), 300);
    EXPECT_EQ(OpenId(*m_pAgent, 14), general.GetId());
    EXPECT_EQ(OpenId(*m_pAgent, 6), -1);
    EXPECT_EQ(OpenId(*m_pAgent, 106), -1);

    // Without a login session nothing is checked, nothing closed.
    m_pAgent->m_bSession = false;
    // Stopping the pause timer ends the alarm's condition. From here on, any round that really
    // checks the agent would close code 14.
    m_pAgent->m_session.m_timerPause.SetRunning(false, GetAlarmTimeUtc());
    Round();
    EXPECT_EQ(OpenId(*m_pAgent, 14), general.GetId());
    // An agent that is not logged on is not checked by the round.
    m_pAgent->m_bSession = true;
    m_pAgent->m_nStatus = 0;
    Round();
    EXPECT_EQ(OpenId(*m_pAgent, 14), general.GetId());
    // With both the session and the logged-on status back, the agent is checked again and the
    // close that was held up takes place.
    m_pAgent->m_nStatus = 1;
    Round();
    EXPECT_EQ(OpenId(*m_pAgent, 14), -1);
}

TEST_F(AlarmEvaluation, InboundGroupValueThresholdsAreStrict)
{
    // Codes 11 and 12, and 211 and 212, open below their threshold; 10 and 210 open above it. The
    // percentage for 11 and 211 is the second and third numbers over the sum: {2, 3, 0} gives 3 of
    // 5 and {2, 1, 2} gives 3 of 5, both 60. So 60 opens below 61 but not below 60, and an
    // occupation of 80 opens above 79 but not above 80.
    const struct {
        CAlarmAgentDistribution distribution;
        double dOccupation;
        LONG nCode;
        LONG nThreshold;
        bool bRaised;
        double dValue;
    } cases[] = {
        {{2, 3, 0}, 0, 11, 60, false, 0},     {{2, 3, 0}, 0, 11, 61, true, 60},
        {{2, 1, 2}, 0, 211, 61, true, 60},    {{0, 0, 0}, 0, 11, 100, false, 0},  // no members: 100 percent
        {{2, 0, 0}, 0, 12, 2, false, 0},      {{2, 0, 0}, 0, 12, 3, true, 2},
        {{2, 0, 0}, 0, 212, 3, true, 2},      {{1, 0, 0}, 80, 10, 80, false, 0},
        {{1, 0, 0}, 80, 10, 79, true, 80},    {{1, 0, 0}, 80, 210, 79, true, 80},
    };
    LONG nGroupId = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCode);
        SCOPED_TRACE(c.nThreshold);
        // Every case gets a fresh group Id, from 101 upward, so no case meets an alarm left open
        // by another. The check below is called for this Id alone.
        auto pGroup = m_centre.Add(m_centre.m_mapInboundGroups, ++nGroupId, u"Support");
        pGroup->m_distribution = c.distribution;
        pGroup->m_dOccupation = c.dOccupation;
        CString strText;
        if (c.nCode < 100)
            strText.Format(u"%ld:%ld;", c.nCode, c.nThreshold);
        else
            pGroup->m_settings.SetCount(c.nCode, c.nThreshold);
        // For the group's own codes the text is still empty, which switches off the general entry
        // that an earlier case may have set.
        m_centre.Option().SetFromString(strText);
        CAlarmIdList listNew;
        // The check is called directly, without a round. It adds the Ids of newly raised alarms to
        // the list, so an empty list means that nothing opened.
        m_centre.Option().CheckInboundGroup(nGroupId, listNew);
        EXPECT_EQ(listNew.size(), c.bRaised ? 1u : 0u);
        if (listNew.empty())
            continue;
        std::shared_ptr<const CAlarm> pAlarm = Stored(listNew[0]);
        EXPECT_EQ(pAlarm->GetCode(), c.nCode);
        EXPECT_EQ(pAlarm->GetValue(), c.dValue);
        EXPECT_EQ(pAlarm->GetThreshold(), c.nThreshold);
        EXPECT_EQ(pAlarm->GetObjectId(), nGroupId);
        EXPECT_EQ(U8(pAlarm->GetSource()), "Support");
        EXPECT_EQ(OpenId(*pGroup, c.nCode), listNew[0]);
        m_centre.m_mapInboundGroups.erase(nGroupId);
    }

    // A group whose run-time state has no distribution is not checked and keeps its alarms.
    auto pGroup = m_centre.Add(m_centre.m_mapInboundGroups, 200, u"Night");
    // The group's untouched distribution counts fewer than 5 ready members, so 212 opens on the
    // first check.
    pGroup->m_settings.SetCount(212, 5);
    CAlarmIdList listNew;
    m_centre.Option().CheckInboundGroup(200, listNew);
    const LONG nId = OpenId(*pGroup, 212);
    ASSERT_GT(nId, 0);
    pGroup->m_bDistribution = false;
    // Nine ready members are above the threshold of 5 and would close the alarm if the
    // distribution were still read.
    pGroup->m_distribution.m_nReadyMembers = 9;
    m_centre.Option().CheckInboundGroup(200, listNew);
    EXPECT_EQ(OpenId(*pGroup, 212), nId);
}

TEST_F(AlarmEvaluation, OutboundGroupBusyShareLeavesSetAsideAgentsOut)
{
    auto pGroup = m_centre.Add(m_centre.m_mapOutboundGroups, 6, u"Outbound A");
    pGroup->m_count = {4, 1, 1, 2};  // all, free, set aside, busy: 2 of 3 busy
    // Both alarms open below their threshold and both values sit just on the safe side: 66.67
    // percent busy is not below 66, and one free member is not below 1.
    pGroup->m_settings.SetCount(311, 66);
    pGroup->m_settings.SetCount(312, 1);
    Round();
    EXPECT_TRUE(m_writer.Inserted().empty());

    // Raising each threshold by one is enough: 66.67 is below 67 and 1 is below 2.
    pGroup->m_settings.SetCount(311, 67);
    pGroup->m_settings.SetCount(312, 2);
    Round();
    ASSERT_EQ(m_writer.Inserted().size(), 2u);
    EXPECT_EQ(m_writer.Inserted()[0].GetCode(), 312);  // free members are checked first
    EXPECT_EQ(m_writer.Inserted()[1].GetCode(), 311);
    EXPECT_NEAR(Stored(OpenId(*pGroup, 311))->GetValue(), 66.67, 0.01);
    EXPECT_EQ(Stored(OpenId(*pGroup, 312))->GetValue(), 1);

    // Everyone set aside counts as fully busy.
    pGroup->m_count = {2, 0, 2, 0};
    Round();
    EXPECT_EQ(OpenId(*pGroup, 311), -1);
}

TEST_F(AlarmEvaluation, EmailCallsUseTheAlarmSettingsOfTheirBox)
{
    SetUpCall();
    auto pBox = m_centre.Add(m_centre.m_mapEmailBoxes, 12, u"Sales mail");
    pBox->m_settings.SetTime(501, 120);
    pBox->m_settings.SetTime(502, 60);
    m_pCall->m_nCallState = IAlarmCall::CALL_STATE_EMAIL;
    m_pCall->m_strTarget = u"Sales mail";
    // The box is found through the target Id, which is text here while the box is stored under the
    // number 12.
    m_pCall->m_strTargetId = u"12";
    m_pGroupLeg->m_timers.Start(ALARM_TIMER_QUEUE);
    m_pAgentLeg->m_timers.Start(ALARM_TIMER_CLERICAL);

    // Both timers stand at 61 seconds. That is above the 60 of code 502 on the agent leg but not
    // above the 120 of code 501 on the group leg.
    AdvanceSeconds(61);
    Round();
    ASSERT_EQ(m_writer.Inserted().size(), 1u);
    EXPECT_EQ(m_writer.Inserted()[0].GetCode(), 502);
    EXPECT_EQ(OpenId(*m_pAgentLeg, 502), m_writer.Inserted()[0].GetId());

    // The queue timer reaches 121 seconds and passes 120. The 502 alarm is already open, so only
    // 501 adds a row.
    AdvanceSeconds(60);
    Round();
    ASSERT_EQ(m_writer.Inserted().size(), 2u);
    const CAlarm waiting = m_writer.Inserted()[1];
    EXPECT_EQ(waiting.GetCode(), 501);
    // Although the alarm is kept on the leg of group 4, its source and object Id are those of the
    // box.
    EXPECT_EQ(U8(waiting.GetSource()), "Sales mail");
    EXPECT_EQ(waiting.GetObjectId(), 12);
    EXPECT_EQ(waiting.GetCallId(), 7);
    EXPECT_EQ(waiting.GetThreshold(), 120);
    EXPECT_EQ(OpenId(*m_pGroupLeg, 501), waiting.GetId());
    // The centre's general option ends up showing the box's waiting time of 120 seconds as well.
    EXPECT_TRUE(m_centre.Option().GetMailAlarms().m_bMailWaitingTime);
    EXPECT_EQ(m_centre.Option().GetMailAlarms().m_spanMailWaitingTime.GetTotalSeconds(), 120);

    // A call that is no e-mail is not checked against the box.
    auto pOther = m_centre.Add(m_centre.m_mapCalls, 8);
    pOther->AddGroupLeg(4).m_timers.Start(ALARM_TIMER_QUEUE);
    // 500 seconds is far above the box's 120, so the call's kind is what keeps 501 closed, not its
    // waiting time.
    AdvanceSeconds(500);
    Round();
    EXPECT_EQ(OpenId(*pOther->m_arrGroupLegs[0], 501), -1);
}

TEST_F(AlarmEvaluation, OverflowFlagsRaiseOnceAndPostWhileTheyStaySet)
{
    auto pNumber = m_centre.Add(m_centre.m_mapInboundNumbers, 5, u"0800 123");
    pNumber->m_settings.SetAlarmEnabled(413, true);
    pNumber->m_nMaxOverflowDepth = 8;
    pNumber->m_bOverflow = true;
    auto pBox = m_centre.Add(m_centre.m_mapEmailBoxes, 12, u"Sales mail");
    pBox->m_settings.SetAlarmEnabled(503, true);
    pBox->m_nMaxOverflowDepth = 4;
    pBox->m_bOverflow = true;

    Round();
    const LONG nNumberAlarm = OpenId(*pNumber, 413);
    const LONG nBoxAlarm = OpenId(*pBox, 503);
    ASSERT_GT(nNumberAlarm, 0);
    ASSERT_GT(nBoxAlarm, 0);
    // An overflow has no measured amount, so the alarm reports the configured depth both as its
    // threshold and as its value: 8 for the number, 4 for the box.
    EXPECT_EQ(Stored(nNumberAlarm)->GetThreshold(), 8);
    EXPECT_EQ(Stored(nNumberAlarm)->GetValue(), 8);
    EXPECT_EQ(Stored(nBoxAlarm)->GetValue(), 4);
    EXPECT_EQ(pBox->m_nVersions, 1);  // the box's new version holds the alarm

    std::shared_ptr<const CAlarm> pVersion = Stored(nNumberAlarm);
    m_centre.ClearRecords();
    Round();
    Round();
    // This compares the pointers, not the contents: the same object is still stored after two more
    // rounds, although each of them sent an update.
    EXPECT_EQ(Stored(nNumberAlarm), pVersion);  // no new versions
    // The four updates are two rounds of two alarms, and in each round the box comes before the
    // number.
    EXPECT_EQ(m_centre.Updates(), (std::vector<LONG>{nBoxAlarm, nNumberAlarm, nBoxAlarm, nNumberAlarm}));
    EXPECT_EQ(m_writer.Inserted().size(), 2u);

    pNumber->m_bOverflow = false;
    pBox->m_bOverflow = false;
    Round();
    EXPECT_EQ(OpenId(*pNumber, 413), -1);
    EXPECT_EQ(OpenId(*pBox, 503), -1);
    // Closing changes the map of open alarms, and for a box that again means a new version, its
    // second.
    EXPECT_EQ(pBox->m_nVersions, 2);
    EXPECT_EQ(m_writer.Posted().size(), 2u);
}

TEST_F(AlarmEvaluation, TooFewWebConnectionsForThirtySeconds)
{
    m_centre.Option().SetFromString(u"80:2;");
    m_centre.m_nWebServers = 1;
    // The clock advances after every pass, so these rounds run at 0, 10 and 20 seconds and leave
    // the clock at 30 for the round that raises the alarm.
    for (int i = 0; i < 3; ++i, AdvanceSeconds(10))
        Round();
    EXPECT_TRUE(m_writer.Inserted().empty());
    Round();  // 30 seconds
    ASSERT_EQ(m_writer.Inserted().size(), 1u);
    const LONG nId = m_centre.Option().GetWebAlarmId();
    const CAlarm inserted = m_writer.Inserted()[0];
    EXPECT_EQ(inserted.GetId(), nId);
    EXPECT_EQ(inserted.GetCode(), 80);
    EXPECT_EQ(U8(inserted.GetName()), "Number of WebLive connections below");
    EXPECT_EQ(U8(inserted.GetSource()), "WebLive");
    EXPECT_EQ(inserted.GetObjectId(), -1);
    EXPECT_EQ(inserted.GetThreshold(), 2);
    EXPECT_EQ(inserted.GetValue(), 1);
    EXPECT_EQ(inserted.GetTime(), GetAlarmTimeUtc());
    EXPECT_EQ(m_centre.Updates(), std::vector<LONG>{nId});

    AdvanceSeconds(10);
    Round();
    // Unlike the first insert, a refresh moves the alarm's time forward to the current round.
    EXPECT_EQ(Stored(nId)->GetTime(), GetAlarmTimeUtc());
    // Two connections are not below the threshold of 2, so this is enough to close the alarm.
    m_centre.m_nWebServers = 2;
    Round();
    EXPECT_EQ(m_centre.Updates(), std::vector<LONG>{nId});  // none on refresh or close
    EXPECT_EQ(m_writer.PostedOf(nId).size(), 1u);
    EXPECT_EQ(m_centre.Option().GetWebAlarmId(), -1);

    // Switched off while open: forgotten without being written again.
    m_centre.m_nWebServers = 0;
    // The count starts anew after the close: the rounds run at 0, 10, 20 and 30 seconds, and the
    // fourth opens the alarm again.
    for (int i = 0; i < 4; ++i, AdvanceSeconds(10))
        Round();
    ASSERT_GT(m_centre.Option().GetWebAlarmId(), 0);
    m_centre.Option().SetFromString(u"");
    Round();
    EXPECT_EQ(m_centre.Option().GetWebAlarmId(), -1);
    // The single posted row is the one from the earlier close; switching the option off adds none.
    EXPECT_EQ(m_writer.Posted().size(), 1u);
}

TEST_F(AlarmEvaluation, MemoryAboveTheThresholdForThirtySeconds)
{
    m_centre.Option().SetFromString(u"91:1024;");
    m_centre.m_nMemory = 1100;
    // The thirty seconds are counted from the first round that sees the memory above 1024. This
    // round only starts the count, the one at 29 seconds is still too early, and the one at 30
    // raises the alarm.
    Round();
    AdvanceSeconds(29);
    Round();
    EXPECT_TRUE(m_writer.Inserted().empty());
    AdvanceSeconds(1);
    Round();
    const LONG nId = m_centre.Option().GetMemoryAlarmId();
    ASSERT_GT(nId, 0);
    EXPECT_EQ(Stored(nId)->GetValue(), 1100);
    EXPECT_EQ(Stored(nId)->GetThreshold(), 1024);
    EXPECT_EQ(U8(Stored(nId)->GetSource()), "Qel");
    EXPECT_EQ(m_centre.Updates(), std::vector<LONG>{nId});  // the first refresh posts

    // A supervisor deletes it: it comes back while its cause lasts.
    CLFObjectEdit<CAlarm> edit(CAlarm::GetObject(nId));
    edit->SetDeleted(true);
    ASSERT_TRUE(edit.Save(false));
    EXPECT_TRUE(Stored(nId)->IsDeleted());
    Round();
    // The refresh clears the deleted mark under the same Id and sends an update, the second after
    // the one that followed the raise.
    EXPECT_FALSE(Stored(nId)->IsDeleted());
    EXPECT_EQ(m_centre.Updates().size(), 2u);

    // 1024 is equal to the threshold and not above it, which already ends the condition.
    m_centre.m_nMemory = 1024;
    Round();
    EXPECT_EQ(m_centre.Option().GetMemoryAlarmId(), -1);
    EXPECT_EQ(m_writer.PostedOf(nId).size(), 1u);
    EXPECT_EQ(m_centre.Updates().size(), 3u);  // posted on close as well

    // Rising again starts the thirty seconds anew.
    m_centre.m_nMemory = 2000;
    Round();
    AdvanceSeconds(29);
    Round();
    EXPECT_EQ(m_centre.Option().GetMemoryAlarmId(), -1);
    AdvanceSeconds(1);
    Round();
    // The higher Id shows that a new alarm was opened and the closed one was not taken up again.
    EXPECT_GT(m_centre.Option().GetMemoryAlarmId(), nId);
}

TEST_F(AlarmEvaluation, ChangedOptionsSaveTheirRowsOnly)
{
    std::vector<CTestAlarmStore::CRow>& rows = m_centre.m_arrRows;
    CAlarmOption& option = m_centre.Option();
    option.SetFromString(u"50:2;1:60;807:0;");
    // Setting the first text saves rows of its own. They are cleared so that what follows shows
    // only the rows of the next change.
    rows.clear();

    // Only the value of 50 differs, 2 becoming 5, so 1 and 807 are not saved again.
    option.SetFromString(u"50:5;1:60;807:0;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_nAlarmId, 50);
    EXPECT_TRUE(rows[0].m_bAlarmOn);
    EXPECT_EQ(rows[0].m_nValue, 5);
    EXPECT_EQ(U8(rows[0].m_strAlarmName), "Vocatra: Unread Email");

    // A threshold of voice quality brings its switch's row and all five thresholds.
    rows.clear();
    option.SetFromString(u"50:5;1:60;807:0;809:150;");
    ASSERT_EQ(rows.size(), 6u);
    // Only 807 and 809 are in the text. The values of 808, 810, 811 and 812 are those the option
    // holds itself, and they are saved along with them.
    const LONG expected[][2] = {{807, 0}, {808, 1}, {809, 150}, {810, 30}, {811, 40}, {812, 80}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].m_nAlarmId, expected[i][0]);
        EXPECT_EQ(rows[i].m_nValue, expected[i][1]);
        EXPECT_TRUE(rows[i].m_bAlarmOn);
    }
    EXPECT_EQ(U8(rows[2].m_strAlarmName), "Cati: Voip Voice Quality Latency Treshold");

    // Switching off saves the switch with the kept value, in the order of the rows.
    rows.clear();
    option.SetFromString(u"");
    // The eight rows are 1, 50 and the six from 807 to 812. Row 1 still has its 60, so the
    // threshold survives being switched off.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].m_nAlarmId, 1);
    EXPECT_FALSE(rows[0].m_bAlarmOn);
    EXPECT_EQ(rows[0].m_nValue, 60);
    EXPECT_EQ(rows[1].m_nAlarmId, 50);
    EXPECT_EQ(rows[2].m_nAlarmId, 807);
}

TEST_F(AlarmEvaluation, PauseAlarmRowsFollowTheHalfSecondRule)
{
    m_pauses.Set({{5, u"Lunch"}});
    std::vector<CTestAlarmStore::CRow>& rows = m_centre.m_arrRows;
    CAlarmOption& option = m_centre.Option();
    // A span built from one number counts days, so 90.4 / 86400 is 90.4 seconds. The next value,
    // 90, differs by 0.4 and is taken as unchanged, so no row is saved.
    option.SetPauseAlarm(5, true, COleDateTimeSpan(90.4 / 86400.0));
    rows.clear();
    option.SetPauseAlarm(5, true, COleDateTimeSpan(0, 0, 0, 90));
    EXPECT_TRUE(rows.empty());

    option.SetPauseAlarm(5, true, COleDateTimeSpan(0, 0, 0, 91));
    rows.clear();
    // The text reads as reason 5, switched on, 90 seconds. That is a full second away from the 91
    // just set, so a row is saved, with the Id 1000 + 5.
    option.SetPauseString(u"5:1:90;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_nAlarmId, 1005);
    EXPECT_TRUE(rows[0].m_bAlarmOn);
    EXPECT_EQ(rows[0].m_nValue, 90);
    EXPECT_EQ(U8(rows[0].m_strAlarmName), "Dynamic Pause");
}

TEST_F(AlarmEvaluation, TheRoundChecksNothingWithoutAlarmOptions)
{
    SetUpCall();
    m_centre.Option().SetFromString(u"1:60;91:10;");
    m_pAgentLeg->m_timers.Start(ALARM_TIMER_TALKING);
    m_centre.m_nMemory = 100;
    // Talking for 100 seconds is above 60 and a memory of 100 is above 10, so both alarms have
    // cause to open and only the absent option holds them back.
    AdvanceSeconds(100);
    m_centre.m_bOption = false;
    Round();
    EXPECT_EQ(m_centre.m_nCallChecks, 0);
    EXPECT_TRUE(m_writer.Inserted().empty());
    m_centre.m_bOption = true;
    Round();
    EXPECT_EQ(m_centre.m_nCallChecks, 1);
    // Only the talking alarm opens. The memory alarm needs thirty seconds from the first round
    // that checks it, and this is that round.
    EXPECT_EQ(m_writer.Inserted().size(), 1u);
}

TEST_F(AlarmEvaluation, MemoryUsageIsTheProcesssPrivateMemory)
{
    CTestAlarmCentre centre;
    // The qualified name calls the base class's own measurement and bypasses any override in the
    // test centre.
    const LONG nBefore = centre.CAlarmCentre::GetMemoryUsage();
    EXPECT_GT(nBefore, 0);
    std::vector<char> arrHeld(64u << 20, 1);  // touched, so it is in use
    // The block is 64 MiB, but the bound asks for an increase of only 32, which leaves room for
    // memory the process already held and could use again.
    EXPECT_GE(centre.CAlarmCentre::GetMemoryUsage(), nBefore + 32);
    // Reading an element after the measurement keeps the block in use up to here, so filling it
    // cannot be dropped as unneeded.
    EXPECT_EQ(arrHeld[arrHeld.size() - 1], 1);
}

}  // namespace

}  // namespace alarmevaluationtest
