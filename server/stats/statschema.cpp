// The statistics tables as their bindings bind them, table after table, each table's columns in binding order.
#include "server/stats/statschema.h"

#include <string>
#include <unordered_map>

namespace {

// clang-format off
constexpr CStatColumnDecl s_agent[] = {
    {u"Statistic_Agent", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Agent", u"StatAgendID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_Agent", u"Speaking_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"Inbound", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Agent", u"AgentDisconnected", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Agent", u"Clerical_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"DiversionOnAgentPaused", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Agent", u"DiversionOnBusy", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Agent", u"DiversionOnNoAnswer", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Agent", u"On_Hold_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"OverflowNoMember", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Agent", u"Processing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"Ringing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"TaskID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"TaskResult", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"TaskSubResult", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"ListID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Agent", u"DialingMode", StatBind::Long, 0, StatKey::None},
};

// The array follows binding order, so moving a row changes the position its column is bound at. No
// row is marked Identity or Numbered, CallID included, so code that looks for a key column must
// accept finding none here. Start_Time is the one DateTime; every column named as a time total is
// a plain Long, so the declaration gives it no unit. AOC_pulses is Double here but Long in
// s_transfer and s_externalnumber, so the same name cannot share one variable type across the
// tables.
constexpr CStatColumnDecl s_call[] = {
    {u"Statistic_Call", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"Inbound", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Call", u"DID", StatBind::Text, 255, StatKey::None},
    {u"Statistic_Call", u"CLI", StatBind::Text, 255, StatKey::None},
    {u"Statistic_Call", u"Total_Queue_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"Total_Scenario_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"Total_Speaking_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"CallType", StatBind::Int, 0, StatKey::None},
    {u"Statistic_Call", u"Total_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"AOC_pulses", StatBind::Double, 0, StatKey::None},
    {u"Statistic_Call", u"Start_Time", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Call", u"Total_Ringing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"Total_Processing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"Total_Clerical_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"Total_On_Hold_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"Total_Call_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"NumberOfDiversionsOnBusy", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"NumberOfDiversionsOnNoAnswer", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"NumberOfDiversionsOnAgentPaused", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"MaxOverflowsReached", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Call", u"NumberOfOverFlowsNoMember", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"NumberOfOverflowsQueueFull", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"NumberOfOverflowsNoQualifiedMember", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"NumberOfTransfers", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"FirstRoutePathID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"DisconnectCause", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"TaskID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"TaskResult", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"TaskSubResult", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"InboundNumberId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"BlackListId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"MaxIncomingCallsForDIDReached", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Call", u"Tag", StatBind::Text, 255, StatKey::None},
    {u"Statistic_Call", u"TelephonyChannel", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"ListID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Call", u"DialingMode", StatBind::Long, 0, StatKey::None},
};

// StatTransferID is the Identity column and stands first, whereas s_agent has its Identity column
// fourth; look a key up by its StatKey mark, not by position. The target of a transfer is spread
// over TransferNumber and four separate id columns (agent, location, inbound group, project), and
// no column says which of them applies. LocationID and AgentID without the prefix are columns of
// their own, and all of these ids are Long, so a mix-up would not show as a type mismatch.
constexpr CStatColumnDecl s_transfer[] = {
    {u"Statistic_Transfer", u"StatTransferID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_Transfer", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"LocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Transfer", u"Number_Entering_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"TransferNumber", StatBind::Text, 255, StatKey::None},
    {u"Statistic_Transfer", u"TransferAgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"TransferLocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"TransferInboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"TransferProjectID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"Ringing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"Backtalk_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"On_Hold_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"ExternalSpeakingTime", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"AOC_pulses", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"DisconnectCause", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Transfer", u"TransferExecuted", StatBind::Bool, 0, StatKey::None},
};

// Two calls are named in one row, CallID1 and CallID2, and DisconnectOfCallID1 refers to the first
// of them by its name, so the order of the pair matters. The Identity column starts with a
// lower-case s, unlike StatTransferID in s_transfer, which counts wherever names are compared by
// exact text.
constexpr CStatColumnDecl s_transfermc[] = {
    {u"Statistic_TransferMC", u"statTransferID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_TransferMC", u"CallID1", StatBind::Long, 0, StatKey::None},
    {u"Statistic_TransferMC", u"CallID2", StatBind::Long, 0, StatKey::None},
    {u"Statistic_TransferMC", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_TransferMC", u"LocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_TransferMC", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_TransferMC", u"Total_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_TransferMC", u"DisconnectOfCallID1", StatBind::Bool, 0, StatKey::None},
};

// The three overflow columns are Bool flags for one pass through a group, while s_call holds Long
// counts under similar names, such as OverflowQueueFull here and NumberOfOverflowsQueueFull there.
// The row has a TaskResult but no TaskSubResult, unlike s_agent and s_call, so code shared between
// them cannot expect both. Queue_Time and TimeInQueueBeforeRecord are separate Long values twelve
// rows or more apart.
constexpr CStatColumnDecl s_inboundgroup[] = {
    {u"Statistic_InboundGroup", u"StatInboundID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_InboundGroup", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"InboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"Queue_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"Scenario_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"Speaking_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"AgentDisconnected", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"Clerical_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"CoverageRoute", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"OverflowNoMember", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"OverflowNoQualifiedMember", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"OverflowQueueFull", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"Processing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"Ringing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"TaskID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"TaskResult", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"TimeInQueueBeforeRecord", StatBind::Long, 0, StatKey::None},
    {u"Statistic_InboundGroup", u"On_Hold_Time", StatBind::Long, 0, StatKey::None},
};

// TaskResult is bound as Int here but as Long in s_agent, s_call and s_inboundgroup, so the
// variable bound to it must have the type of this table. There is neither an On_Hold_Time nor a
// TaskSubResult column. Number_Entering_Time comes last, after the flag, although the other time
// values stand together; the order is that of the bindings and not a grouping by meaning.
constexpr CStatColumnDecl s_outboundgroup[] = {
    {u"Statistic_OutboundGroup", u"StatOutboundID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_OutboundGroup", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"OutboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"Scenario_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"Ringing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"Speaking_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"Processing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"Clerical_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"TaskID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"TaskResult", StatBind::Int, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"AgentDisconnected", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_OutboundGroup", u"Number_Entering_Time", StatBind::Long, 0, StatKey::None},
};

// The layout resembles s_externalnumber, but this table has On_Hold_Time, LocationDisconnected and
// Number_Entering_Time and no AOC_pulses or DisconnectCause. StatLocationID identifies the row and
// LocationID the location, so one location can appear in many rows; the two Long ids must not be
// exchanged.
constexpr CStatColumnDecl s_location[] = {
    {u"Statistic_Location", u"StatLocationID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_Location", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Location", u"LocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Location", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Location", u"Ringing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Location", u"Speaking_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Location", u"On_Hold_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Location", u"DiversionOnBusy", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Location", u"DiversionOnNoAnswer", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Location", u"LocationDisconnected", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Location", u"Number_Entering_Time", StatBind::Long, 0, StatKey::None},
};

// The number itself is stored as text of up to 255, since there is no id column for it.
// DisconnectCause is Int here and Long in s_call and s_transfer, while AOC_pulses is Long here and
// Double in s_call. Copying a binding from one of those tables therefore needs its types checked
// column by column.
constexpr CStatColumnDecl s_externalnumber[] = {
    {u"Statistic_ExternalNumber", u"StatExternalNumberID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_ExternalNumber", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_ExternalNumber", u"ExternalNumber", StatBind::Text, 255, StatKey::None},
    {u"Statistic_ExternalNumber", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_ExternalNumber", u"Ringing_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_ExternalNumber", u"Speaking_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_ExternalNumber", u"DiversionOnBusy", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_ExternalNumber", u"DiversionOnNoAnswer", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_ExternalNumber", u"AOC_pulses", StatBind::Long, 0, StatKey::None},
    {u"Statistic_ExternalNumber", u"DisconnectCause", StatBind::Int, 0, StatKey::None},
};

// StatProjectID identifies the row, and ProjectID the project, so a project that handles several
// calls gets several rows. Scenario_Time is the only duration declared; there is no speaking or
// ringing time as in the agent and group tables.
constexpr CStatColumnDecl s_project[] = {
    {u"Statistic_Project", u"StatProjectID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_Project", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Project", u"ProjectID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Project", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Project", u"Scenario_Time", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Project", u"ProjectDisconnected", StatBind::Bool, 0, StatKey::None},
};

// The six Stat... columns after StartTime correspond by name to row ids of the other call tables.
// StatLocationID, StatExternalNumberID, StatProjectID and StatTransferID are spelt exactly like
// the Identity columns there, but StatInboundGroupID is called StatInboundID in s_inboundgroup and
// StatAgentID is StatAgendID in s_agent. A join therefore has to name both sides. Nothing in the
// declaration records these relations, and there is no column for an outbound group.
constexpr CStatColumnDecl s_routepath[] = {
    {u"Statistic_RoutePath", u"StatRoutePathID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_RoutePath", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RoutePath", u"RouteID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RoutePath", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_RoutePath", u"StatAgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RoutePath", u"StatInboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RoutePath", u"StatLocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RoutePath", u"StatExternalNumberID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RoutePath", u"StatProjectID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RoutePath", u"StatTransferID", StatBind::Long, 0, StatKey::None},
};

// A pause carries no AgentID; the way to the agent is SessionId, which has the name of the
// Numbered column in s_session, where AgentID is kept. Both ends are DateTime columns spelt
// Start_Time and Stop_Time, not StartTime and EndTime as in the session tables. The column Pause
// is a Long next to the text Description, not a duration type of its own.
constexpr CStatColumnDecl s_pause[] = {
    {u"Statistic_Pause", u"PauseId", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_Pause", u"Description", StatBind::Text, 255, StatKey::None},
    {u"Statistic_Pause", u"SessionId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Pause", u"Start_Time", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Pause", u"Stop_Time", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Pause", u"OutboundSurveyID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Pause", u"Pause", StatBind::Long, 0, StatKey::None},
};

// A row describes a group over the interval from StartTime to EndTime, and no column is marked as
// key. The intensity and both percentages are Double, so a fraction survives; binding 2.5 as a
// Long would lose the .5. The column names are database text, and their spelling has to stay as it
// is here, PercentageAbandonned included.
constexpr CStatColumnDecl s_predictive[] = {
    {u"Statistic_Predictive", u"OutboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Predictive", u"PredictiveIntensity", StatBind::Double, 0, StatKey::None},
    {u"Statistic_Predictive", u"MaxTotalDialingNumbers", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Predictive", u"PercentageNuisance", StatBind::Double, 0, StatKey::None},
    {u"Statistic_Predictive", u"PercentageAbandonned", StatBind::Double, 0, StatKey::None},
    {u"Statistic_Predictive", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Predictive", u"EndTime", StatBind::DateTime, 0, StatKey::None},
};

// Two agents can be named in one row, EventAgentID and AgentID, both Long, so exchanging them
// raises no type error but changes the meaning of the row. The group is one GroupID with a
// GroupType beside it, where s_alarms and s_keyin use columns named after the kind of group. Read
// GroupID together with GroupType.
constexpr CStatColumnDecl s_groupmembership[] = {
    {u"Statistic_GroupMembership", u"StatGroupMembershipID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_GroupMembership", u"Event", StatBind::Long, 0, StatKey::None},
    {u"Statistic_GroupMembership", u"EventTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_GroupMembership", u"EventAgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_GroupMembership", u"GroupType", StatBind::Long, 0, StatKey::None},
    {u"Statistic_GroupMembership", u"GroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_GroupMembership", u"AgentID", StatBind::Long, 0, StatKey::None},
};

// KeyInAgentID and VerifyAgentID are separate columns, so the two steps can belong to different
// agents, and IsForVerification is the only flag. There is a StartTime but no end column; the
// length is the Long TotalTime. ErrorsOnVerifyCount and QesErrorsOnVerifyCount stand side by side
// with the same type, so a swap in the binding order would pass unnoticed.
constexpr CStatColumnDecl s_keyin[] = {
    {u"Statistic_KeyIn", u"KeyInID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_KeyIn", u"SeedID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"TaskID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"KeyInAgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"VerifyAgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"LocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"OutboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_KeyIn", u"TotalTime", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"Questions", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"EntryPositions", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"KeyStrokeCount", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"KeyInReason", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"ErrorsOnVerifyCount", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"QesErrorsOnVerifyCount", StatBind::Long, 0, StatKey::None},
    {u"Statistic_KeyIn", u"IsForVerification", StatBind::Bool, 0, StatKey::None},
};

// The time is stored twice, as OperationTime and as OperationTimeUTC, both plain DateTime, so only
// the name tells a reader which of them is UTC. SessionApiID has the name of the Numbered column
// in s_sessionapi. LoopIDs is text although QuestionID and InterviewID are numbers. DataBefore and
// DataAfter are declared with 262144, which is 256 * 1024, against 255 for the short text.
constexpr CStatColumnDecl s_codingoperation[] = {
    {u"Statistic_CodingOperation", u"OperationID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_CodingOperation", u"SessionApiID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"CodingGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"SurveyID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"OperationTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"OperationTimeUTC", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"OperationType", StatBind::Long, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"InterviewID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"LoopIDs", StatBind::Text, 255, StatKey::None},
    {u"Statistic_CodingOperation", u"QuestionID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"DataType", StatBind::Long, 0, StatKey::None},
    {u"Statistic_CodingOperation", u"DataBefore", StatBind::Text, 262144, StatKey::None},
    {u"Statistic_CodingOperation", u"DataAfter", StatBind::Text, 262144, StatKey::None},
};

// The subject of an alarm is spread over seven id columns: call, agent, inbound group, outbound
// group, inbound number, e-mail box and survey. Deleted is a flag in the row, so a row can still
// be in the table once it is set, and a reader has to look at the flag. SurveyID and Source follow
// the flags instead of standing with the other ids and the name; that is their binding order. Name
// and Source both use the large text size of 262144.
constexpr CStatColumnDecl s_alarms[] = {
    {u"Statistic_Alarms", u"AlarmID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_Alarms", u"AlarmCode", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"Name", StatBind::Text, 262144, StatKey::None},
    {u"Statistic_Alarms", u"TimeUTC", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Alarms", u"UTCOffsetAgent", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"InboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"OutboundGroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"InboundNumberID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"EmailBoxID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"Value", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"Threshold", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"Acknowledged", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Alarms", u"Deleted", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_Alarms", u"SurveyID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Alarms", u"Source", StatBind::Text, 262144, StatKey::None},
};

// SessionId is marked Numbered, not Identity; only the three session tables use that mark, so code
// that handles keys has to treat it as a case of its own. Mind the order of like-typed neighbours:
// EndTime is bound before StartTime, and OutboundInterviewsCompleted before its inbound
// counterpart, while the other pairs put inbound first. As each pair shares one type, binding in
// the expected instead of the declared order would store exchanged values without an error.
constexpr CStatColumnDecl s_session[] = {
    {u"Statistic_Session", u"SessionId", StatBind::Long, 0, StatKey::Numbered},
    {u"Statistic_Session", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"TimeInInbound", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"TimeInOutbound", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"InboundCalls", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"OutboundCalls", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"OutboundInterviewsCompleted", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"InboundInterviewsCompleted", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"InboundInterviewsStarted", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"OutboundInterviewsStarted", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"TimeSpeakingInInbound", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"TimeSpeakingInOutbound", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"EndTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Session", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Session", u"PausingTime", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"RingingTime", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"WaitingTime", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"SelectingTime", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"LocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"OutboundTaskID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"InboundPulseCount", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"OutboundPulseCount", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Session", u"IPAddress", StatBind::Text, 255, StatKey::None},
    {u"Statistic_Session", u"HostName", StatBind::Text, 255, StatKey::None},
};

// This table takes the Numbered mark like s_session but binds StartTime before EndTime, the
// reverse of the order there, so binding code cannot be copied between the two as it stands. It
// has none of the counters and time totals of an agent session, only the ends, the ids and the two
// text columns for address and host.
constexpr CStatColumnDecl s_sessionsupervisor[] = {
    {u"Statistic_SessionSupervisor", u"SessionSupervisorId", StatBind::Long, 0, StatKey::Numbered},
    {u"Statistic_SessionSupervisor", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_SessionSupervisor", u"EndTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_SessionSupervisor", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_SessionSupervisor", u"LocationID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_SessionSupervisor", u"IPAddress", StatBind::Text, 255, StatKey::None},
    {u"Statistic_SessionSupervisor", u"HostName", StatBind::Text, 255, StatKey::None},
};

// Compared with s_sessionsupervisor there is no location, address or host, but a flag isTimedOut.
// The flag begins with a lower-case letter, unlike the other columns of this table, and matters
// when names are compared exactly. SessionApiID is also the column by which s_codingoperation
// names its session.
constexpr CStatColumnDecl s_sessionapi[] = {
    {u"Statistic_SessionAPI", u"SessionApiID", StatBind::Long, 0, StatKey::Numbered},
    {u"Statistic_SessionAPI", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_SessionAPI", u"EndTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_SessionAPI", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_SessionAPI", u"isTimedOut", StatBind::Bool, 0, StatKey::None},
};

// The row holds one state for the whole interview: the last position, LastState and SessionCount,
// with the single sessions and events in the two tables that follow. Reminders have a fixed column
// each, so a third reminder date would need a new column here. QuestionPosition is text while
// CodeQuestionPosition is Long, despite the similar names. ListId, PanelId and TaskId end in a
// small d, unlike ListID and TaskID in the call tables.
constexpr CStatColumnDecl s_webinterview[] = {
    {u"Statistic_WebInterview", u"WebInterviewId", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_WebInterview", u"WebFarm", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterview", u"WebServer", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterview", u"IPAddress", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterview", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterview", u"EndTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterview", u"Seed", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterview", u"ListId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterview", u"PanelId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterview", u"Broker", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterview", u"BrokerPanelId", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterview", u"TaskId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterview", u"DodevePosition", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterview", u"QuestionPosition", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterview", u"CodeQuestionPosition", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterview", u"LastState", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterview", u"SendEmailDate", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterview", u"SendReminder1Date", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterview", u"SendReminder2Date", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterview", u"SessionCount", StatBind::Long, 0, StatKey::None},
};

// WebInterviewId is an ordinary column here and the Identity column in s_webinterview, so several
// sessions can point to one interview; WebSessionId identifies the row. List, panel, broker, task,
// seed and server columns are repeated from the interview, which lets a session be read without a
// join but means a change to one table does not reach the other. The farm, server and address
// columns come last here and near the front in s_webinterview.
constexpr CStatColumnDecl s_webinterviewsession[] = {
    {u"Statistic_WebInterviewSession", u"WebSessionId", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_WebInterviewSession", u"WebInterviewId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"StartTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"EndTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"HitCount", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"DodevePosition", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"QuestionPosition", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewSession", u"CodeQuestionPosition", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"LastState", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"ListId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"PanelId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"Broker", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewSession", u"BrokerPanelId", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewSession", u"TaskId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"Seed", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewSession", u"WebFarm", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewSession", u"WebServer", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewSession", u"IPAddress", StatBind::Text, 255, StatKey::None},
};

// An event names both its session and its interview, so it can be matched to the interview without
// going through the session row. It has one EventTime where the other two tables have a start and
// an end, and no LastState. ReminderNumber gives the reminder as a number, where s_webinterview
// has one date column for each. The position columns are in another order than in
// s_webinterviewsession: CodeQuestionPosition comes first here and DodevePosition later.
constexpr CStatColumnDecl s_webinterviewevent[] = {
    {u"Statistic_WebInterviewEvent", u"EventId", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_WebInterviewEvent", u"WebFarm", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"WebServer", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"IPAddress", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"WebSessionId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"WebInterviewId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"EventType", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"EventTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"Seed", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"ListId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"PanelId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"Broker", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"BrokerPanelId", StatBind::Text, 255, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"TaskId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"CodeQuestionPosition", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"ReminderNumber", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"DodevePosition", StatBind::Long, 0, StatKey::None},
    {u"Statistic_WebInterviewEvent", u"QuestionPosition", StatBind::Text, 255, StatKey::None},
};

// MessageId is not marked Identity or Numbered, so nothing here tells key-handling code that the
// database or a counter supplies it. The same MessageId ties the attachment and recipient rows to
// the message. The text is declared with the large size of 262144, so a variable sized for the
// usual 255 would not hold every value.
constexpr CStatColumnDecl s_messages[] = {
    {u"Statistic_Messages", u"MessageId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_Messages", u"MessageText", StatBind::Text, 262144, StatKey::None},
    {u"Statistic_Messages", u"MessageTime", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_Messages", u"SenderId", StatBind::Long, 0, StatKey::None},
};

// File is the only Blob column in these declarations. Its size field is 0 as for every type except
// Text, so a 0 must not be read as an empty or zero-length column. FILE is also a reserved word in
// Transact-SQL, so a statement that names this column has to put it in brackets. No column is
// marked as key, and several files can share one MessageId.
constexpr CStatColumnDecl s_messagesattachments[] = {
    {u"Statistic_MessagesAttachments", u"MessageId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_MessagesAttachments", u"FileName", StatBind::Text, 255, StatKey::None},
    {u"Statistic_MessagesAttachments", u"File", StatBind::Blob, 0, StatKey::None},
};

// One row stands for one pair of message and agent, so a message to three agents takes three rows
// with the same MessageId. Neither column is marked as key, and the sender is not repeated here;
// it is SenderId in s_messages.
constexpr CStatColumnDecl s_messagesrecipients[] = {
    {u"Statistic_MessagesRecipients", u"MessageId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_MessagesRecipients", u"AgentId", StatBind::Long, 0, StatKey::None},
};

// The row keeps the last run and the next run side by side, each with a start and a stop time, and
// the names mark all four as UTC. All four are DateTime neighbours, so an exchange of Last and
// Next would bind without complaint. ScheduleID carries no key mark, and LastJobInstanceId has the
// same type as JobInstanceID in s_jobinstances.
constexpr CStatColumnDecl s_jobschedule[] = {
    {u"Statistic_JobSchedule", u"ScheduleID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_JobSchedule", u"LastJobInstanceId", StatBind::Long, 0, StatKey::None},
    {u"Statistic_JobSchedule", u"LastStartTimeUTC", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_JobSchedule", u"LastStopTimeUTC", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_JobSchedule", u"NextStartTimeUTC", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_JobSchedule", u"NextStopTimeUTC", StatBind::DateTime, 0, StatKey::None},
};

// ManagedByScheduleId is bound as Int, although ScheduleID in s_jobschedule is Long, so the
// variable behind it must follow this table. JobType, LastJobState, LastErrorCode and PauseCount
// are Int as well, while the other ids are Long. Deleted is a flag in the row, so a list of
// instances has to look at it to leave out deleted ones.
constexpr CStatColumnDecl s_jobinstances[] = {
    {u"Statistic_JobInstances", u"JobInstanceID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_JobInstances", u"JobLinkID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_JobInstances", u"CreatorID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_JobInstances", u"Deleted", StatBind::Bool, 0, StatKey::None},
    {u"Statistic_JobInstances", u"JobType", StatBind::Int, 0, StatKey::None},
    {u"Statistic_JobInstances", u"LastJobState", StatBind::Int, 0, StatKey::None},
    {u"Statistic_JobInstances", u"LastErrorCode", StatBind::Int, 0, StatKey::None},
    {u"Statistic_JobInstances", u"ManagedByScheduleId", StatBind::Int, 0, StatKey::None},
    {u"Statistic_JobInstances", u"PauseCount", StatBind::Int, 0, StatKey::None},
    {u"Statistic_JobInstances", u"CreationTimeUTC", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_JobInstances", u"LastModificationTimeUTC", StatBind::DateTime, 0, StatKey::None},
};

// The recording itself is not in the row: MessageFile is text of up to 255, and there is no Blob
// column. GroupID stands without a type column, unlike in s_groupmembership, so the declaration
// does not say which kind of group it names. DateTimeUTC says in its name that it is UTC, while
// DeletionDate does not. NumberOfChannels and RecordingSource are Int among Long ids.
constexpr CStatColumnDecl s_recordedconversations[] = {
    {u"Statistic_RecordedConversations", u"ConversationID", StatBind::Long, 0, StatKey::Identity},
    {u"Statistic_RecordedConversations", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RecordedConversations", u"AgentID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RecordedConversations", u"MessageFile", StatBind::Text, 255, StatKey::None},
    {u"Statistic_RecordedConversations", u"GroupID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RecordedConversations", u"DID", StatBind::Text, 255, StatKey::None},
    {u"Statistic_RecordedConversations", u"DateTimeUTC", StatBind::DateTime, 0, StatKey::None},
    {u"Statistic_RecordedConversations", u"NumberOfChannels", StatBind::Int, 0, StatKey::None},
    {u"Statistic_RecordedConversations", u"RecordingSource", StatBind::Int, 0, StatKey::None},
    {u"Statistic_RecordedConversations", u"DeletionDate", StatBind::DateTime, 0, StatKey::None},
};

// A row belongs to a call and a job instance together, so one call can have a row for each
// instance that works on it. Each technology has its own Int state column, so another technology
// means another column here as well as in the statements that use the table. No column is marked
// as key; a search for one finds nothing.
constexpr CStatColumnDecl s_recordingprocessingstatus[] = {
    {u"Statistic_RecordingProcessingStatus", u"CallID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RecordingProcessingStatus", u"JobInstanceID", StatBind::Long, 0, StatKey::None},
    {u"Statistic_RecordingProcessingStatus", u"StateTAE", StatBind::Int, 0, StatKey::None},
    {u"Statistic_RecordingProcessingStatus", u"StateKWS", StatBind::Int, 0, StatKey::None},
    {u"Statistic_RecordingProcessingStatus", u"StateSTT", StatBind::Int, 0, StatKey::None},
    {u"Statistic_RecordingProcessingStatus", u"StateSQE", StatBind::Int, 0, StatKey::None},
};

// Ties each column array to its table, under the bare name and under the quoted form for
// statements. An array takes effect only through its entry here, so a new table needs both. The
// quoted form is written out and not derived from the name: Statistic_TransferMC is the one entry
// that carries the schema, [dbo].[Statistic_TransferMC], so adding brackets to the bare name would
// not give the same text. The column arrays are referred to and must be defined above this point.
constexpr CStatTableDecl s_tables[] = {
    {u"Statistic_Agent", u"[Statistic_Agent]", s_agent},
    {u"Statistic_Call", u"[Statistic_Call]", s_call},
    {u"Statistic_Transfer", u"[Statistic_Transfer]", s_transfer},
    {u"Statistic_TransferMC", u"[dbo].[Statistic_TransferMC]", s_transfermc},
    {u"Statistic_InboundGroup", u"[Statistic_InboundGroup]", s_inboundgroup},
    {u"Statistic_OutboundGroup", u"[Statistic_OutboundGroup]", s_outboundgroup},
    {u"Statistic_Location", u"[Statistic_Location]", s_location},
    {u"Statistic_ExternalNumber", u"[Statistic_ExternalNumber]", s_externalnumber},
    {u"Statistic_Project", u"[Statistic_Project]", s_project},
    {u"Statistic_RoutePath", u"[Statistic_RoutePath]", s_routepath},
    {u"Statistic_Pause", u"[Statistic_Pause]", s_pause},
    {u"Statistic_Predictive", u"[Statistic_Predictive]", s_predictive},
    {u"Statistic_GroupMembership", u"[Statistic_GroupMembership]", s_groupmembership},
    {u"Statistic_KeyIn", u"[Statistic_KeyIn]", s_keyin},
    {u"Statistic_CodingOperation", u"[Statistic_CodingOperation]", s_codingoperation},
    {u"Statistic_Alarms", u"[Statistic_Alarms]", s_alarms},
    {u"Statistic_Session", u"[Statistic_Session]", s_session},
    {u"Statistic_SessionSupervisor", u"[Statistic_SessionSupervisor]", s_sessionsupervisor},
    {u"Statistic_SessionAPI", u"[Statistic_SessionAPI]", s_sessionapi},
    {u"Statistic_WebInterview", u"[Statistic_WebInterview]", s_webinterview},
    {u"Statistic_WebInterviewSession", u"[Statistic_WebInterviewSession]", s_webinterviewsession},
    {u"Statistic_WebInterviewEvent", u"[Statistic_WebInterviewEvent]", s_webinterviewevent},
    {u"Statistic_Messages", u"[Statistic_Messages]", s_messages},
    {u"Statistic_MessagesAttachments", u"[Statistic_MessagesAttachments]", s_messagesattachments},
    {u"Statistic_MessagesRecipients", u"[Statistic_MessagesRecipients]", s_messagesrecipients},
    {u"Statistic_JobSchedule", u"[Statistic_JobSchedule]", s_jobschedule},
    {u"Statistic_JobInstances", u"[Statistic_JobInstances]", s_jobinstances},
    {u"Statistic_RecordedConversations", u"[Statistic_RecordedConversations]", s_recordedconversations},
    {u"Statistic_RecordingProcessingStatus", u"[Statistic_RecordingProcessingStatus]", s_recordingprocessingstatus},
};
// clang-format on

}  // namespace

// Gives a view of the static array, with no copy made. The entries and the texts they point to
// last as long as the program, so a caller may keep the span or pointers into it, and must not
// free anything. The entries come in the order of s_tables.
std::span<const CStatTableDecl> GetStatTableDecls() { return s_tables; }

// Looks the name up in an index built from s_tables and returns a pointer to the entry there,
// which stays valid for the whole program and is not the caller's to delete. The comparison is by
// exact text, although SQL Server often ignores case: "statistic_agent" gives nullptr even though
// Statistic_Agent is declared. An empty or unknown name also gives nullptr, so the result has to
// be tested before use.
const CStatTableDecl* FindStatTableDecl(std::u16string_view table)
{
    // The index is built by the lambda on the first call and kept for later ones. C++ runs the
    // initialiser of a local static once even when several threads arrive together; afterwards the
    // map is const and only read, so lookups need no lock. The keys are views and hold no
    // characters of their own, which works because the texts they refer to are literals.
    static const std::unordered_map<std::u16string_view, const CStatTableDecl*> s_byName = [] {
        // Maps a table name to the address of its entry, so the declarations are not duplicated
        // and a lookup yields the same objects that GetStatTableDecls shows.
        std::unordered_map<std::u16string_view, const CStatTableDecl*> map;
        // The loop variable has to be a reference: &t is then the address of the element in
        // s_tables, whereas with a copy it would point to a local that is gone after each pass.
        // emplace leaves an existing key alone, so if two entries had the same name, the first
        // would be found and the second would be reachable only through GetStatTableDecls.
        for (const CStatTableDecl& t : s_tables) map.emplace(t.m_pszTable, &t);
        // Returning the map by value leaves the stored pointers valid, since they point into
        // s_tables and not into the map.
        return map;
    }();
    // find leaves the index unchanged for an unknown name, whereas operator[] would insert a null
    // entry and is not available on a const map. The view passed in is used only during the call,
    // so the caller's text may be temporary.
    const auto it = s_byName.find(table);
    // The end iterator refers to no element, so it is compared before second is read; an unknown
    // table becomes nullptr instead of an exception.
    return it == s_byName.end() ? nullptr : it->second;
}
