// The live call record: state and timers per event, the call-level fields, the parts of its
// participants and the order in which they reach the statistics writer.
#include <gtest/gtest.h>

#include "server/callflow/livecallstats.h"
#include "server/sockets/catisocket.h"
#include "server/tests/kvcalltestenv.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace livecallrecordtest {

using namespace kvcalltest;

using Strings = std::vector<std::string>;

// The reading for a state is the time from its own event to the next one that leaves it. With
// events at 0, 10, 15, 45 and 60 seconds this gives queue 10 - 0, ringing 15 - 10, speaking 45 -
// 15, and clerical and processing 60 - 45.
TEST_F(CKvCallTest, TimersMeasureTheTimeOfEachKindOfState)
{
    auto pCall = NewCall(true);
    EXPECT_FALSE(Apply(*pCall, Event(1, 0)));
    EXPECT_TRUE(pCall->GetQueueTimer()->IsRunning()) << "the first event counts like any other";
    Apply(*pCall, Event(13, 10));
    Apply(*pCall, Event(2, 15));
    Apply(*pCall, Event(15, 45));
    EXPECT_EQ(pCall->GetStateStartTime(), At(45));
    // The result reports the end of the call: false for code 1 above, true for code 3.
    EXPECT_TRUE(Apply(*pCall, Event(3, 60)));

    EXPECT_EQ(pCall->GetStartTime(), At(0));
    // Read at 90, half a minute after the last event, so that a timer left running would show: the
    // queue would read 90, not 10.
    EXPECT_EQ(Seconds(pCall->GetQueueTimer(), 90), 10);
    EXPECT_EQ(Seconds(pCall->GetRingingTimer(), 90), 5);
    EXPECT_EQ(Seconds(pCall->GetSpeakingTimer(), 90), 30);
    EXPECT_EQ(Seconds(pCall->GetClericalTimer(), 60), 15);
    EXPECT_EQ(Seconds(pCall->GetProcessingTimer(), 60), 15);
    EXPECT_EQ(Seconds(pCall->GetScenarioTimer(), 90), 0);
    EXPECT_EQ(Seconds(pCall->GetTotalTimer(), 60), 60) << "the total timer is never stopped";
    EXPECT_EQ(Seconds(pCall->GetCallTimer(), 60), 60);
    EXPECT_EQ(pCall->GetCallState(), 15) << "code 3 is no state";
    EXPECT_EQ(m_writer.m_vecMessages, Strings{"1026"});
}

TEST_F(CKvCallTest, EventFieldsAreCopiedUnderTheirRules)
{
    auto pCall = NewCall(true);
    CKvCallEvent event = Event(2, 0);
    event.strCaller = CString(u"0301");
    event.strCalled = CString(u"0800");
    event.nAOCPulses = 3;
    event.nTelephonyChannel = 9;
    event.nInboundNumberId = 14;
    event.nTaskId = 5;
    event.nDisconnectCause = 16;
    event.mapExtraCallInfo = {{CString(u"k"), CString(u"v")}};
    Apply(*pCall, event);

    // A fresh event, not the old one altered. Its disconnect cause and extra information are back
    // at their defaults, so the checks below can show that these two are overwritten even when the
    // event brings nothing.
    event = Event(41, 5);
    // For these three fields -1 or 0 means that nothing was reported, and the record keeps 3, 9
    // and 14 from the first event. The task id and the caller bring new values and replace the old
    // ones.
    event.nAOCPulses = -1;
    event.nTelephonyChannel = 0;
    event.nInboundNumberId = 0;
    event.nTaskId = 6;
    event.strCaller = CString(u"0302");
    Apply(*pCall, event);
    EXPECT_EQ(pCall->GetCallState(), 2) << "a code outside 0..40 changes no state";
    EXPECT_EQ(pCall->GetAOCPulses(), 3);
    EXPECT_EQ(pCall->GetTelephonyChannel(), 9);
    EXPECT_EQ(pCall->GetInboundNumberId(), 14);
    EXPECT_EQ(pCall->GetTaskId(), 6);
    EXPECT_EQ(pCall->GetCLI(), CString(u"0302"));
    EXPECT_EQ(pCall->GetDisconnectCause(), 0);
    EXPECT_TRUE(pCall->GetExtraCallInfo().empty()) << "the whole map is replaced";
    EXPECT_EQ(m_writer.m_vecBroadcasts, (Strings{"2 A0", "41 A0"}));
}

// For call type 3 the two address fields change their meaning: the called number is read as the id
// of a mail box, whose name becomes the DID, and the caller becomes the email reference, which
// leaves the CLI empty.
TEST_F(CKvCallTest, AnEmailContactNamesItsBox)
{
    AddNamed<CEmailBox>(5, u"Sales");
    auto pCall = NewCall(true);
    CKvCallEvent event = Event(1, 0);
    event.nCallType = 3;
    event.strCaller = CString(u"77");
    event.strCalled = CString(u"5");
    Apply(*pCall, event);
    EXPECT_EQ(pCall->GetDID(), CString(u"Sales"));
    EXPECT_TRUE(pCall->GetCLI().IsEmpty());
    EXPECT_EQ(pCall->GetEmailReference(), CString(u"77"));

    // No box has id 6. The DID has to be emptied, since keeping "Sales" from the event before
    // would name the wrong box.
    event.strCalled = CString(u"6");
    Apply(*pCall, event);
    EXPECT_TRUE(pCall->GetDID().IsEmpty());
}

// The third argument of Event is the agent id. Current and previous agent go from 7 alone to 8 and
// 7, then to -1 and 8: an event with agent 0 means that nobody has the call, and the record holds
// that as -1. Agent 7 keeps its part when 8 takes over.
TEST_F(CKvCallTest, AgentsFollowTheCall)
{
    AddAgent(7);
    AddAgent(8, u"bob");
    auto pCall = NewCall(true);
    Apply(*pCall, Event(13, 0, 7));
    EXPECT_EQ(pCall->GetAgentId(), 7);
    Apply(*pCall, Event(13, 5, 8));
    EXPECT_EQ(pCall->GetAgentId(), 8);
    EXPECT_EQ(pCall->GetPreviousAgentId(), 7);
    EXPECT_EQ(pCall->GetAgentParts().size(), 2u);
    EXPECT_EQ(pCall->GetAgentsSeen(), (std::vector<LONG>{7, 8}));

    Apply(*pCall, Event(2, 8, 0));
    EXPECT_EQ(pCall->GetAgentId(), -1);
    EXPECT_EQ(pCall->GetPreviousAgentId(), 8);

    Apply(*pCall, Event(2, 9, 99));
    EXPECT_TRUE(m_app->HasLine("CKvCall::UpdateAgentInformation Statistic Error Unknown Agent for ID 99"));
    EXPECT_EQ(pCall->GetAgentParts().count(99), 0u);
}

// Agent 8 has the call and agent 7 had it before. Code 35 tells only agent 7, with a call
// information of code 3, and then forgets it as the previous agent.
TEST_F(CKvCallTest, MonitoredTransferOnlyNotifiesThePreviousAgent)
{
    AddAgent(7);
    AddAgent(8, u"bob");
    auto pCall = NewCall(true);
    Apply(*pCall, Event(2, 0, 7));
    Apply(*pCall, Event(2, 1, 8));
    // A copy, not a reference: the writer's list may still grow, and only a copy can show that
    // code 35 added nothing.
    const auto broadcasts = m_writer.m_vecBroadcasts;
    CKvCallEvent event = Event(35, 2, 8);
    event.nSecondCallId = 41;
    Apply(*pCall, event);
    EXPECT_EQ(pCall->GetTransferMCs().size(), 1u);
    EXPECT_EQ(pCall->GetPreviousAgentId(), -1);
    EXPECT_EQ(m_writer.m_vecCallInfos, Strings{"3 A7"});
    EXPECT_EQ(m_writer.m_vecBroadcasts, broadcasts) << "no broadcast for code 35";
    // Code 35 lies within 0..40 and still leaves the state at 2, so the range alone does not make
    // a code a state.
    EXPECT_EQ(pCall->GetCallState(), 2);
}

TEST_F(CKvCallTest, EndOfAnOutboundCallHandsOverInOrder)
{
    AddAgent(7);
    AddAgent(8, u"bob");
    AddNamed<CRoute>(60, u"r60");
    AddNamed<CRoute>(61, u"r61");
    auto pCall = NewCall(false, -40);
    CKvCallEvent event = Event(30, 0, 7);
    event.nRouteId = 61;
    Apply(*pCall, event);
    Apply(*pCall, Event(2, 5, 8));
    event = Event(35, 6, 8);
    event.nSecondCallId = 41;
    Apply(*pCall, event);
    event = Event(2, 7, 8);
    event.nRouteId = 60;
    Apply(*pCall, event);
    ASSERT_TRUE(m_writer.m_vecMessages.empty());

    event = Event(3, 20, 7);
    event.nRouteId = 60;
    EXPECT_TRUE(Apply(*pCall, event));
    // The monitored transfer goes first, then agent 7, whom the closing event names, then the
    // call's own row 1026, and after it the participants still open: agent 8 and the routes. For
    // both agents 1036 comes directly before 1027. Route 61 was opened before route 60 but follows
    // it.
    EXPECT_EQ(m_writer.m_vecMessages,
              (Strings{"1034 M41", "1036 A7", "1027 A7", "1026", "1036 A8", "1027 A8", "1035 R60", "1035 R61"}));
    EXPECT_TRUE(pCall->GetAgentParts().empty());
    EXPECT_TRUE(pCall->GetRouteParts().empty());
    EXPECT_EQ(m_writer.m_vecBroadcasts.back(), "3 A7");
}

TEST_F(CKvCallTest, AnAgentInAfterCallWorkKeepsItsPartWhileOthersClose)
{
    AddAgent(7);
    AddNamed<CLocation>(3, u"desk");
    AddNamed<CProject>(4, u"project");
    auto pCall = NewCall(true);
    CKvCallEvent event = Event(15, 0, 7);
    event.nLocationId = 3;
    event.nProjectId = 4;
    Apply(*pCall, event);
    EXPECT_TRUE(pCall->IsAgentProcessing(7));

    event.nCode = 9;
    event.odtTime = At(5);
    Apply(*pCall, event);
    EXPECT_EQ(pCall->GetAgentParts().count(7), 1u);
    // Code 9 names the agent, the location and the project, as the event is reused, but only the
    // last two are closed. A 1027 here would mean that the agent's part ended during its
    // after-call work.
    EXPECT_EQ(m_writer.m_vecMessages, (Strings{"1029 L3", "1030 P4"}));
    EXPECT_EQ(pCall->GetOverflowsNoMember(), 1);

    // Code 2 clears the mark, and code 24 closes nothing outside the clerical state; the next overflow
    // then closes the part.
    Apply(*pCall, Event(2, 6, 7));
    Apply(*pCall, Event(24, 7, 7));
    EXPECT_FALSE(pCall->IsAgentProcessing(7));
    EXPECT_EQ(pCall->GetAgentParts().count(7), 1u);
    Apply(*pCall, Event(9, 8, 7));
    EXPECT_EQ(m_writer.m_vecMessages.back(), "1027 A7");
}

TEST_F(CKvCallTest, CodeThirtySixOpensNoPartForItsAgentOrGroup)
{
    AddAgent(7);
    auto pGroup = std::make_shared<CInboundGroup>();
    pGroup->SetId(11);
    pGroup->SetName(CString(u"g11"));
    ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    AddNamed<CLocation>(3, u"desk");
    auto pCall = NewCall(true);
    CKvCallEvent event = Event(36, 0, 7);
    event.nInboundGroupId = 11;
    event.nLocationId = 3;
    Apply(*pCall, event);
    EXPECT_TRUE(pCall->GetAgentParts().empty());
    EXPECT_TRUE(pCall->GetInboundGroupParts().empty());
    // Empty maps cannot tell a part that was never opened from one opened and closed at once; the
    // rows can. An agent or group part closed at once would have left a 1027 or 1028 beside the
    // location's row.
    EXPECT_EQ(m_writer.m_vecMessages, Strings{"1029 L3"}) << "a location is opened and closed at once";
    EXPECT_EQ(m_writer.m_vecCallInfos, Strings{"3 A7"});
    EXPECT_TRUE(m_writer.m_vecBroadcasts.empty());
}

// Code 9 is the first event of the call, so agent 7 has no part to close yet. One is opened for it
// all the same, and its row reaches the statistics.
TEST_F(CKvCallTest, AClosingEventOpensAndClosesAPartAtOnce)
{
    AddAgent(7);
    auto pCall = NewCall(true);
    Apply(*pCall, Event(9, 0, 7));
    EXPECT_EQ(m_writer.m_vecMessages, Strings{"1027 A7"}) << "inbound calls have no outbound-group row";
    EXPECT_TRUE(pCall->GetAgentParts().empty());
}

TEST_F(CKvCallTest, InboundGroupCountsTheCallWhileItWaits)
{
    auto pGroup = std::make_shared<CInboundGroup>();
    pGroup->SetId(11);
    pGroup->SetName(CString(u"g11"));
    ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    const auto pStored = CInboundGroup::GetObject(11);
    auto pCall = NewCall(true);
    CKvCallEvent event = Event(1, 0);
    event.nInboundGroupId = 11;
    Apply(*pCall, event);
    EXPECT_EQ(pStored->GetQueuedCallCount(), 1);
    EXPECT_EQ(pCall->GetInboundGroupId(), 11);
    event.nCode = 12;
    event.odtTime = At(7);
    Apply(*pCall, event);
    EXPECT_EQ(pCall->GetInboundGroupParts().at(11)->m_nTimeInQueueBeforeRecord, 7);
    // The same event once more: a call is counted once in its group, so the count stays at 1.
    Apply(*pCall, event);
    EXPECT_EQ(pStored->GetQueuedCallCount(), 1);

    event.nCode = 2;
    event.odtTime = At(9);
    Apply(*pCall, event);
    EXPECT_EQ(pStored->GetQueuedCallCount(), 0);
    EXPECT_TRUE(Apply(*pCall, Event(3, 12)));
    EXPECT_EQ(m_writer.m_vecMessages, (Strings{"1026", "1028 G11"}));
    // Code 2 already took the call out of the queue. The end of the call must not subtract it
    // again, which would give -1.
    EXPECT_EQ(pStored->GetQueuedCallCount(), 0);
}

TEST_F(CKvCallTest, TransfersOpenOneAtATime)
{
    auto pCall = NewCall(true);
    Apply(*pCall, Event(4, 0));
    Apply(*pCall, Event(4, 1));
    EXPECT_EQ(pCall->GetTransfers().size(), 1u);
    CKvCallEvent event = Event(20, 2, 8);
    event.strExternalNumber = CString(u"555");
    Apply(*pCall, event);
    EXPECT_EQ(pCall->GetTransfers().back()->m_strTransferNumber, CString(u"555"));
    EXPECT_EQ(pCall->GetTransfers().back()->m_nTransferAgentId, 8);
    // Codes 29 and 27 both finish the open transfer, with different rows, 1032 and 1033. Only
    // after that may another one open, which the next code 4 relies on.
    Apply(*pCall, Event(29, 3));
    EXPECT_EQ(m_writer.m_vecMessages, Strings{"1032 T-1"});
    EXPECT_TRUE(pCall->IsTransferMayOpen());
    Apply(*pCall, Event(4, 4));
    Apply(*pCall, Event(27, 5));
    EXPECT_EQ(m_writer.m_vecMessages.back(), "1033 T-1");
    EXPECT_TRUE(pCall->GetTransfers().empty());
}

TEST_F(CKvCallTest, NumbersJoinOnlyWhileRingingATransferTarget)
{
    auto pCall = NewCall(true);
    CKvCallEvent event = Event(2, 0);
    event.strExternalNumber = CString(u"555");
    Apply(*pCall, event);
    EXPECT_TRUE(pCall->GetNumberParts().empty());
    // The event keeps its number, so the three runs differ in their code alone: 2 ignores the
    // number, 23 opens a part for it, and 17 marks that part and counts the diversion at the call
    // as well.
    event.nCode = 23;
    Apply(*pCall, event);
    EXPECT_EQ(pCall->GetNumberParts().size(), 1u);
    event.nCode = 17;
    Apply(*pCall, event);
    EXPECT_TRUE(pCall->GetNumberParts().at(CString(u"555"))->m_bDiversionOnBusy);
    EXPECT_EQ(pCall->GetDiversionsOnBusy(), 1);
}

TEST_F(CKvCallTest, CopiesKeepCallDataAndTimersButNoParts)
{
    AddAgent(7);
    auto pCall = NewCall(true);
    Apply(*pCall, Event(2, 0, 7));
    Apply(*pCall, Event(17, 1, 7));
    pCall->SetAlarmId(1, 500);

    CKvCall copy(*pCall);
    EXPECT_EQ(copy.GetDiversionsOnBusy(), 1);
    EXPECT_TRUE(copy.GetAgentParts().empty());
    EXPECT_TRUE(copy.GetAgentsSeen().empty());
    LONG nAlarmId = 0;
    EXPECT_FALSE(copy.GetAlarmId(1, nAlarmId));
    ASSERT_NE(copy.GetSpeakingTimer(), nullptr);
    EXPECT_NE(copy.GetSpeakingTimer(), pCall->GetSpeakingTimer()) << "copied, not shared";
    EXPECT_EQ(Seconds(copy.GetSpeakingTimer(), 10), 10);
    // The original moves on after the copy was made; the copy's own timer has to run on untouched.
    Apply(*pCall, Event(4, 5, 7));
    EXPECT_TRUE(copy.GetSpeakingTimer()->IsRunning());
}

TEST_F(CKvCallTest, TheHandlerKeepsOneRecordPerCallKeyUntilTheCallEnds)
{
    CLiveCallStatHandler& handler = GetLiveCallStatHandler();
    // Fills in the arguments that do not matter here, so the calls below vary only in id,
    // direction, code and time.
    const auto send = [&](LONG nCallId, bool bInbound, SHORT nCode, int nSeconds) {
        return handler.OnCallStat(nCallId, 0, 0, bInbound, nCode, CString(), CString(), At(nSeconds), 0, 0, 0, 0,
                                  CString(), 0, 0, 0, 0, 0, -1, 0, 0, 0, false, CString(), 0, 0, 0, 0, 0, 0, {});
    };
    EXPECT_EQ(send(0, true, 1, 0), 0);
    EXPECT_EQ(CKvCall::GetMap().GetCount(), 0);

    send(12, true, 1, 0);
    send(12, false, 2, 3);
    CList<LONG, LONG> listIds;
    GetLiveCallIds(listIds);
    EXPECT_EQ(listIds.GetCount(), 2) << "inbound and outbound calls of one id are two records";
    CLockedCallPtr pCall;
    // Records are kept under the signed id: inbound call 12 under 12, outbound call 12 under -12.
    // Asserted because pCall is dereferenced next.
    ASSERT_TRUE(GetLockedCall(-12, pCall));
    EXPECT_EQ(pCall->GetStartTime(), At(3));
    EXPECT_TRUE(pCall->GetSpeakingTimer()->IsRunning());
    // The lock is given back before the handler is called again, as the removal of -12 further
    // down works on this same record.
    pCall.Unlock();

    send(12, true, 3, 10);
    EXPECT_EQ(m_writer.m_nDeletedRecords, 1);
    EXPECT_FALSE(CKvCall::Exists(12));
    EXPECT_TRUE(CKvCall::Exists(-12));
    send(12, true, 2, 11);
    EXPECT_TRUE(CKvCall::Exists(12)) << "a later event starts a new record";

    handler.RemoveLiveCall(-12, false);
    EXPECT_TRUE(m_app->HasLine("Outbound call 12 forcefully removed"));
    EXPECT_EQ(m_writer.m_nDeletedRecords, 2);
}

namespace {

// An interviewer connection that notes the call-information lines it is asked to send.
class CCallInfoCati : public CStandInCati {
public:
    // Notes event, call id, agent id and state-change flag: "12 40 7 1" is code 12 of call 40 for
    // agent 7 with the flag set.
    void SendCallInfo(int nEvent, const CCallInfo& call) override
    {
        m_vecLines.push_back(std::to_string(nEvent) + " " + std::to_string(call.nCallId) + " " +
                             std::to_string(call.nAgentId) + " " + std::to_string(call.bStateChange12));
    }
    Strings m_vecLines;
};

}  // namespace

TEST_F(CKvCallTest, TheAgentsOfTheCallHearOfItsEvents)
{
    // In the other tests m_writer collects the call information. With no services set, it is
    // expected at the agents' own connections instead.
    CKvCall::SetServices(nullptr);
    const auto pAnn = AddAgent(7);
    const auto pBob = AddAgent(8, u"bob");
    auto pAnnCati = std::make_shared<CCallInfoCati>();
    pAnn->GetSockets()->SetCatiConnection(pAnnCati, 7);
    auto pBobCati = std::make_shared<CCallInfoCati>();
    pBob->GetSockets()->SetCatiConnection(pBobCati, 8);

    auto pCall = NewCall(true);
    Apply(*pCall, Event(12, 0, 7));
    Apply(*pCall, Event(13, 1, 7));
    EXPECT_EQ(pAnnCati->m_vecLines, (Strings{"12 40 7 1", "13 40 7 1"})) << "the current agent hears each event";
    // The whole list of agent 8 is compared, which also shows that it got nothing of the two
    // events before it had the call.
    Apply(*pCall, Event(2, 2, 8));
    EXPECT_EQ(pBobCati->m_vecLines, Strings{"2 40 8 1"});
    Apply(*pCall, Event(36, 3, 8));
    EXPECT_EQ(pBobCati->m_vecLines.back(), "3 40 8 1") << "code 36 ends the call for its agent";
    // The services are set for the class, not for one call, so without this line the null would
    // stay in force after the test body.
    CKvCall::SetServices(&m_writer);
}

}  // namespace livecallrecordtest
