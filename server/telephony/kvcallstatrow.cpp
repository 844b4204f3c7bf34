/*
 * Turns a call, or one agent's entry in a call, into a flat row for the statistics. Both builders
 * only read their arguments and return the row by value. They share the helper that reduces a
 * timer to whole seconds. The durations of a row are all taken at the one instant odtEnd, so they
 * fit together, and the call's row and its agents' rows agree when the caller passes the same
 * instant for each.
 */
#include <limits>

#include "model/contacts/stattimer.h"
#include "server/stats/statagentrow.h"
#include "server/stats/statcallrow.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/kvcallparts.h"

namespace {

// Whole seconds of the timer at the instant, half a second rounded away from zero; 0 for a timer never made.
// A span beyond 32 bits (a timer started at a bogus date) is held at the nearest limit.
LONG StatRowTimerSeconds(const CStatTimer* pTimer, const COleDateTime& odtAt)
{
    if (!pTimer) return 0;
    // The cast at the end only drops a fraction and does not round, so the rounding depends on
    // what GetTotalSeconds returns.
    const double d = pTimer->GetDurationAt(odtAt).GetTotalSeconds();
    // The limits are compared as doubles before the cast, because converting a double that does
    // not fit the integer type is undefined in C++. A timer started 100 years ago gives about
    // 3,155,760,000 seconds and is stored as 2,147,483,647.
    if (d > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (d < static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<LONG>(d);
}

}  // namespace

// odtEnd serves the durations only; the start time and the counters are the call's values at the
// moment of this function call, so build the row once they are final.
CStatCallRow MakeStatCallRow(const CKvCall& call, const COleDateTime& odtEnd)
{
    CStatCallRow row;
    row.m_nCallId = call.GetCallId();
    row.m_bInbound = call.IsInbound();
    row.m_strDID = call.GetDID();
    row.m_strCLI = call.GetCLI();
    // The call hands out its timers as pointers, and a null one becomes 0. The row therefore does
    // not tell a phase that never began from one that took less than half a second.
    row.m_nQueueTime = StatRowTimerSeconds(call.GetQueueTimer(), odtEnd);
    row.m_nScenarioTime = StatRowTimerSeconds(call.GetScenarioTimer(), odtEnd);
    row.m_nSpeakingTime = StatRowTimerSeconds(call.GetSpeakingTimer(), odtEnd);
    row.m_nCallType = call.GetCallType();
    row.m_nTotalTime = StatRowTimerSeconds(call.GetTotalTimer(), odtEnd);
    row.m_nAOCPulses = call.GetAOCPulses();
    row.m_nRingingTime = StatRowTimerSeconds(call.GetRingingTimer(), odtEnd);
    row.m_nProcessingTime = StatRowTimerSeconds(call.GetProcessingTimer(), odtEnd);
    row.m_nClericalTime = StatRowTimerSeconds(call.GetClericalTimer(), odtEnd);
    row.m_nOnHoldTime = StatRowTimerSeconds(call.GetOnHoldTimer(), odtEnd);
    row.m_nCallTime = StatRowTimerSeconds(call.GetCallTimer(), odtEnd);
    row.m_nDiversionsOnBusy = call.GetDiversionsOnBusy();
    row.m_nDiversionsOnNoAnswer = call.GetDiversionsOnNoAnswer();
    row.m_nDiversionsOnAgentPaused = call.GetDiversionsOnAgentPaused();
    row.m_bMaxOverflowsReached = call.IsMaxOverflowsReached();
    row.m_nOverflowsNoMember = call.GetOverflowsNoMember();
    row.m_nOverflowsQueueFull = call.GetOverflowsQueueFull();
    row.m_nOverflowsNoQualifiedMember = call.GetOverflowsNoQualifiedMember();
    row.m_nFirstRoutePathId = call.GetFirstRoutePathId();
    row.m_nDisconnectCause = call.GetDisconnectCause();
    row.m_nTaskId = call.GetTaskId();
    row.m_nTaskResult = call.GetTaskResult();
    row.m_nTaskSubResult = call.GetTaskSubResult();
    row.m_nInboundNumberId = call.GetInboundNumberId();
    row.m_odtStartUTC = call.GetStartTime();
    row.m_nBlackListId = call.GetBlackListId();
    row.m_bMaxIncomingCallsReached = call.IsMaxIncomingCallsReached();
    row.m_strTag = call.GetTag();
    row.m_nTelephonyChannel = call.GetTelephonyChannel();
    row.m_nListId = call.GetListId();
    row.m_nDialingMode = call.GetDialingMode();
    // Without extra info no XML is built and the field keeps the value a new row has.
    if (!call.GetExtraCallInfo().empty()) row.m_strExtraData = call.GetExtraCallInfoXml();
    return row;
}

// Joins two sources: the agent's entry gives the timers, offsets and diversion flags, the call
// gives its id, direction, dialing mode, list and task.
CStatAgentRow MakeStatAgentRow(const CKvCallAgent& agent, const CKvCall& call, const COleDateTime& odtEnd)
{
    CStatAgentRow row;
    row.m_nCallId = call.GetCallId();
    row.m_bInbound = call.IsInbound();
    row.m_nDialingMode = call.GetDialingMode();
    row.m_nAgentId = agent.m_nAgentId;
    row.m_bAgentDisconnected = agent.m_bAgentDisconnected;
    // All timers of an entry start when it is made: the processing timer's start is the entry's.
    row.m_odtStartUTC = agent.m_timerProcessing.GetStartTime();
    row.m_nUTCOffsetAgent = agent.m_nUTCOffsetAgent;
    row.m_nUTCOffsetRespondent = agent.m_nUTCOffsetRespondent;
    // The entry holds its timers as members, so the helper gets addresses and its null case does
    // not arise here.
    row.m_nRingingTime = StatRowTimerSeconds(&agent.m_timerRinging, odtEnd);
    row.m_nSpeakingTime = StatRowTimerSeconds(&agent.m_timerSpeaking, odtEnd);
    row.m_nOnHoldTime = StatRowTimerSeconds(&agent.m_timerOnHold, odtEnd);
    row.m_nClericalTime = StatRowTimerSeconds(&agent.m_timerClerical, odtEnd);
    row.m_nProcessingTime = StatRowTimerSeconds(&agent.m_timerProcessing, odtEnd);
    // The task and its results belong to the call, so rows of several agents built from the same
    // state of a call carry the same values.
    row.m_nTaskId = call.GetTaskId();
    row.m_nTaskResult = call.GetTaskResult();
    row.m_nTaskSubResult = call.GetTaskSubResult();
    row.m_nListId = call.GetListId();
    row.m_bDiversionOnBusy = agent.m_bDiversionOnBusy;
    row.m_bDiversionOnNoAnswer = agent.m_bDiversionOnNoAnswer;
    row.m_bDiversionOnAgentPaused = agent.m_bDiversionOnAgentPaused;
    row.m_bOverflowNoMember = agent.m_bOverflowNoMember;
    row.m_nSessionIdAgent = agent.m_nSessionIdAgent;
    return row;
}
