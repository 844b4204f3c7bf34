/*
 * Exercises the call record's base class without any real event processing: a small derived record
 * writes the inherited state and the per-agent marks directly, and the queries are then read back.
 * From there the tests check how one state number drives the predicates, the state text and the
 * decision whether a code ends an agent's leg. They also cover the values a new record starts with
 * and what a copy or an assignment carries over.
 */
#include <gtest/gtest.h>

#include "model/contacts/kvcallbase.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"

namespace {

// A record whose state and after-call-work marks a test sets as the derived record would.
class CTestCall : public CKvCallBase {
public:
    explicit CTestCall(bool bInbound = true) : CKvCallBase(bInbound) {}
    void SetState(SHORT nState) { m_nState = nState; }
    // Clearing a mark stores false and leaves the agent's key in the map, so the record has to
    // read the value and not merely find the key.
    void SetProcessing(LONG nAgentId, bool b) { m_mapAgentProcessing[nAgentId] = b; }
};

TEST(KvCallBase, StartsInScenarioOrAtTheOutboundStart)
{
    // Set before the records are made, because the state start time is compared with the current
    // time for equality.
    CTestClock clock(2026, 3, 1, 10, 0, 0);
    const CTestCall inbound(true);
    EXPECT_EQ(inbound.GetCallState(), 5);
    EXPECT_TRUE(inbound.IsInScenario());
    EXPECT_EQ(inbound.GetStateStartTime(), CTimeTools::GetCurrentTimeUTC());
    EXPECT_EQ(inbound.GetStartTime(), COleDateTime()) << "the statistics start with the first event";
    EXPECT_EQ(inbound.GetAgentId(), -1);
    EXPECT_EQ(inbound.GetInboundGroupId(), -1);
    EXPECT_EQ(inbound.GetBlackListId(), -1);

    const CTestCall outbound(false);
    EXPECT_EQ(outbound.GetCallState(), 30);
    EXPECT_TRUE(outbound.IsOutboundStart());
    EXPECT_FALSE(outbound.IsInScenario());
}

TEST(KvCallBase, StateCodesAndEventCodes)
{
    // The two lists together name each code from 0 to 41 once, with -1 added to the second. A new
    // state code therefore has to move from the second list to the first.
    for (SHORT nCode : {1, 2, 4, 5, 13, 14, 15, 16, 19, 20, 23, 26, 30, 33, 34, 37, 39, 40})
        EXPECT_FALSE(CKvCallBase::IsEventCode(nCode)) << nCode;
    for (SHORT nCode : {0, 3, 6, 7, 8, 9, 10, 11, 12, 17, 18, 21, 22, 24, 25, 27, 28, 29, 31, 32, 35, 36, 38, 41, -1})
        EXPECT_TRUE(CKvCallBase::IsEventCode(nCode)) << nCode;
}

TEST(KvCallBase, PredicatesFollowTheState)
{
    // A state may satisfy two predicates: 15 is clerical and processing, 16 is speaking and
    // processing. 34 satisfies none of the six.
    const struct {
        SHORT nState;
        bool bQueued, bSpeaking, bOnHold, bRinging, bClerical, bProcessing;
    } cases[] = {
        {1, true, false, false, false, false, false},  {2, false, true, false, false, false, false},
        {4, false, false, true, false, false, false},  {13, false, false, false, true, false, false},
        {15, false, false, false, false, true, true},  {16, false, true, false, false, false, true},
        {19, false, true, false, false, false, false}, {20, false, false, true, false, false, false},
        {23, false, false, false, true, false, false}, {26, false, false, true, false, false, false},
        {33, false, false, false, true, false, false}, {34, false, false, false, false, false, false},
    };
    // One record serves all rows, so a predicate that kept anything from the previous state would
    // fail in the next row.
    CTestCall call;
    for (const auto& c : cases) {
        call.SetState(c.nState);
        EXPECT_EQ(call.IsQueued(), c.bQueued) << c.nState;
        EXPECT_EQ(call.IsSpeaking(), c.bSpeaking) << c.nState;
        EXPECT_EQ(call.IsOnHold(), c.bOnHold) << c.nState;
        EXPECT_EQ(call.IsRinging(), c.bRinging) << c.nState;
        EXPECT_EQ(call.IsClerical(), c.bClerical) << c.nState;
        EXPECT_EQ(call.IsProcessing(), c.bProcessing) << c.nState;
    }
}

TEST(KvCallBase, AnAgentInAfterCallWorkKeepsItsLegThroughOverflows)
{
    CTestCall call;
    call.SetState(2);
    EXPECT_TRUE(call.EndsLegFor(3, 7));
    EXPECT_TRUE(call.EndsLegFor(36, 7));
    EXPECT_TRUE(call.EndsLegFor(10, 7)) << "an agent without a mark";
    EXPECT_FALSE(call.EndsLegFor(2, 7));
    call.SetProcessing(7, true);
    // Code 10 ended the leg of agent 7 just above. The mark is the only thing changed since, so it
    // alone turns the answer.
    for (SHORT nCode : {9, 10, 11, 22, 25, 27, 28, 29}) EXPECT_FALSE(call.EndsLegFor(nCode, 7)) << nCode;
    EXPECT_TRUE(call.EndsLegFor(10, 8)) << "another agent";
    call.SetProcessing(7, false);
    EXPECT_TRUE(call.EndsLegFor(10, 7));

    // Code 24 follows the state alone.
    call.SetProcessing(7, true);
    EXPECT_FALSE(call.EndsLegFor(24, 7));
    // The mark stays set while the state goes from 2 to 15, so the change from false to true comes
    // from the state.
    call.SetState(15);
    EXPECT_TRUE(call.EndsLegFor(24, 7));
}

TEST(KvCallBase, StateTextsDependOnStateAndCallType)
{
    CTestCall call;
    call.SetState(13);
    call.SetCallType(1);
    const CString strRingingInbound = call.GetStateText();
    call.SetCallType(2);
    EXPECT_FALSE(strRingingInbound.IsEmpty());
    EXPECT_NE(call.GetStateText(), strRingingInbound);

    call.SetState(15);
    const CString strClericalType2 = call.GetStateText();
    call.SetCallType(0);
    EXPECT_NE(call.GetStateText(), strClericalType2);
    EXPECT_FALSE(call.GetStateText().IsEmpty());

    // 3 and 38 are both event codes to IsEventCode, yet only 38 has a text. An empty text
    // therefore does not tell events from states.
    call.SetState(3);
    EXPECT_TRUE(call.GetStateText().IsEmpty());
    call.SetState(38);
    EXPECT_FALSE(call.GetStateText().IsEmpty()) << "event code 38 has a text too";
}

TEST(KvCallBase, CopiesTakeTheFieldsAndSettersKeepTheRules)
{
    CTestCall call(false);
    call.SetCallId(-12);
    call.SetAOCPulses(4);
    call.SetAOCPulses(-1);
    EXPECT_EQ(call.GetAOCPulses(), 4) << "a negative count is no report";
    call.SetTag(CString(u"tag"));
    call.SetExtraCallInfo({{CString(u"a"), CString(u"1")}});
    call.SetProcessing(3, true);

    CTestCall copy(call);
    EXPECT_EQ(copy.GetCallId(), -12);
    EXPECT_FALSE(copy.IsInbound());
    EXPECT_EQ(copy.GetAOCPulses(), 4);
    EXPECT_EQ(copy.GetTag(), CString(u"tag"));
    EXPECT_EQ(copy.GetExtraCallInfo().size(), 1u);
    EXPECT_TRUE(copy.IsAgentProcessing(3));

    // Made inbound, so it starts in state 5; the 30 read after the assignment can only come from
    // the outbound record.
    CTestCall other(true);
    other = call;
    EXPECT_EQ(other.GetCallId(), -12);
    EXPECT_EQ(other.GetCallState(), 30);
}

}  // namespace
