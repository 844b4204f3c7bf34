// The indexes and the rows of the statistics tables.
#include "server/stats/statdbschema.h"

namespace {

// Neither clustered nor, unless marked, unique; every key column ascending.
// clang-format off
constexpr CSchemaIndexDecl s_indexes[] = {
    {u"Statistic_Annotation", u"IX_Annotation", nullptr, 0},
    {u"Statistic_Annotation", u"IX_Annotation", u"CallId", 0},
    {u"Statistic_WebInterview", u"IX_WebFarm_Seed", nullptr, 0},
    {u"Statistic_WebInterview", u"IX_WebFarm_Seed", u"WebFarm", 0},
    {u"Statistic_WebInterview", u"IX_WebFarm_Seed", u"Seed", 0},
    {u"Statistic_WebInterview", u"IX_ListId_PanelId", nullptr, 0},
    {u"Statistic_WebInterview", u"IX_ListId_PanelId", u"ListId", 0},
    {u"Statistic_WebInterview", u"IX_ListId_PanelId", u"PanelId", 0},
    {u"Statistic_WebInterview", u"IX_Broker_BrokerPanelId", nullptr, 0},
    {u"Statistic_WebInterview", u"IX_Broker_BrokerPanelId", u"Broker", 0},
    {u"Statistic_WebInterview", u"IX_Broker_BrokerPanelId", u"BrokerPanelId", 0},
    {u"Statistic_WebInterviewSession", u"IX_WebFarm_Seed_StartTime", nullptr, 0},
    {u"Statistic_WebInterviewSession", u"IX_WebFarm_Seed_StartTime", u"WebFarm", 0},
    {u"Statistic_WebInterviewSession", u"IX_WebFarm_Seed_StartTime", u"Seed", 0},
    {u"Statistic_WebInterviewSession", u"IX_WebFarm_Seed_StartTime", u"StartTimeUTC", 0},
    {u"Statistic_WebInterviewSession", u"IX_ListId_PanelId_StartTime", nullptr, 0},
    {u"Statistic_WebInterviewSession", u"IX_ListId_PanelId_StartTime", u"ListId", 0},
    {u"Statistic_WebInterviewSession", u"IX_ListId_PanelId_StartTime", u"PanelId", 0},
    {u"Statistic_WebInterviewSession", u"IX_ListId_PanelId_StartTime", u"StartTimeUTC", 0},
    {u"Statistic_WebInterviewSession", u"IX_Broker_BrokerPanelId_StartTime", nullptr, 0},
    {u"Statistic_WebInterviewSession", u"IX_Broker_BrokerPanelId_StartTime", u"Broker", 0},
    {u"Statistic_WebInterviewSession", u"IX_Broker_BrokerPanelId_StartTime", u"BrokerPanelId", 0},
    {u"Statistic_WebInterviewSession", u"IX_Broker_BrokerPanelId_StartTime", u"StartTimeUTC", 0},
    {u"Statistic_RecordedConversations", u"IX_Call_Agent", nullptr, 0},
    {u"Statistic_RecordedConversations", u"IX_Call_Agent", u"CallId", 0},
    {u"Statistic_RecordedConversations", u"IX_Call_Agent", u"AgentId", 0},
    {u"Statistic_Messages", u"IX_Sender", nullptr, 0},
    {u"Statistic_Messages", u"IX_Sender", u"SenderId", 0},
    {u"Statistic_Messages", u"IX_Message", nullptr, 0},
    {u"Statistic_Messages", u"IX_Message", u"MessageId", 0},
    {u"Statistic_MessagesRecipients", u"IX_Message_Agent", nullptr, 0},
    {u"Statistic_MessagesRecipients", u"IX_Message_Agent", u"MessageId", 0},
    {u"Statistic_MessagesRecipients", u"IX_Message_Agent", u"AgentId", 0},
    {u"Statistic_MessagesRecipients", u"IX_Message", nullptr, 0},
    {u"Statistic_MessagesRecipients", u"IX_Message", u"MessageId", 0},
    {u"Statistic_MessagesAttachments", u"IX_Message", nullptr, 0},
    {u"Statistic_MessagesAttachments", u"IX_Message", u"MessageId", 0},
    {u"Statistic_AgentInterview", u"IX_Interview", nullptr, 1},
    {u"Statistic_AgentInterview", u"IX_Interview", u"TaskId", 0},
    {u"Statistic_AgentInterview", u"IX_Interview", u"InterviewGuid", 0},
    {u"Statistic_Session", u"IX_Agent_StartTime", nullptr, 1},
    {u"Statistic_Session", u"IX_Agent_StartTime", u"AgentId", 0},
    {u"Statistic_Session", u"IX_Agent_StartTime", u"StartTime", 0},
    {u"Statistic_Alarms", u"IX_Time", nullptr, 0},
    {u"Statistic_Alarms", u"IX_Time", u"TimeUTC", 0},
    {u"Statistic_AgentInterview", u"IX_Task_Interview", nullptr, 0},
    {u"Statistic_AgentInterview", u"IX_Task_Interview", u"TaskId", 0},
    {u"Statistic_AgentInterview", u"IX_Task_Interview", u"InterviewGuid", 0},
    {u"Statistic_OutboundGroup", u"IX_GetOutboundStats", nullptr, 0},
    {u"Statistic_OutboundGroup", u"IX_GetOutboundStats", u"OutboundGroupID", 0},
    {u"Statistic_OutboundGroup", u"IX_GetOutboundStats", u"StartTimeUTC", 0},
    {u"Statistic_Appointment", u"IX_Appointment", nullptr, 0},
    {u"Statistic_Appointment", u"IX_Appointment", u"ListID", 0},
    {u"Statistic_Appointment", u"IX_Appointment", u"CallID", 0},
    {u"Statistic_Appointment", u"IX_Appointment", u"TimeUTC", 0},
    {u"Statistic_Appointment", u"IX_Appointment", u"AgentID", 0},
};

// The version row: inserted once with DataId 1, its version and stamp rewritten on every run.
constexpr CSchemaDataDecl s_data[] = {
    {u"statistic_Version", u"statistic_Version", 1, CSchemaDataDecl::CONFIGURATION_DATA, u"DBVersion,UpdateTimeUTC", u"'5.6.1.0',GETUTCDATE()"},
    {u"statistic_Version", u"statistic_Version", 1, CSchemaDataDecl::CONSTANT_DATA, u"DBVersion", u"'5.6.1.0'"},
    {u"statistic_Version", u"statistic_Version", 1, CSchemaDataDecl::CONSTANT_DATA, u"UpdateTimeUTC", u"GETUTCDATE()"},
};

// IX_FindCall, which the index check makes sure of on its own connection.
constexpr CStatFindCallIndex s_findCall[] = {
    {u"statistic_Call", {u"CallID", u"Inbound"}},
    {u"statistic_Agent", {u"CallID", u"Inbound", u"AgentID"}},
    {u"statistic_InboundGroup", {u"CallID", u"AgentID"}},
    {u"statistic_OutboundGroup", {u"CallID", u"AgentID"}},
};
// clang-format on

}  // namespace

// Each row with a null column opens an index, and the rows after it with the same table and index
// name give its key columns in key order. IX_WebFarm_Seed, for example, takes three rows: the null
// one, then WebFarm, then Seed. The last field is 1 only on the opening rows of the unique
// indexes, IX_Interview and IX_Agent_StartTime. An index name alone identifies nothing, since
// IX_Message occurs on three tables, so look rows up by table and name together. The span views a
// constant array with static lifetime, so a caller may keep it and frees nothing.
std::span<const CSchemaIndexDecl> GetStatIndexDecls() { return s_indexes; }

// The three rows describe one database row. The CONFIGURATION_DATA row lists both columns and both
// values, paired by position, while each CONSTANT_DATA row carries one column. The values are SQL
// text: the version has its own quotes inside the string, whereas GETUTCDATE() stands bare so that
// the server evaluates it. The version appears twice, so change both places together; otherwise
// the insert and the rewrite would disagree.
std::span<const CSchemaDataDecl> GetStatDataDecls() { return s_data; }

// The column arrays have three places, and aggregate initialisation fills those not named with
// null: statistic_Call yields CallID, Inbound, null. statistic_Agent uses all three and therefore
// has no null at the end, so a loop over the columns must stop at the first null or after three
// entries, whichever comes first. The order within the braces is the key order, so CallID leads in
// each index. A fourth key column would need a wider array in CStatFindCallIndex.
std::span<const CStatFindCallIndex> GetStatFindCallIndexes() { return s_findCall; }
