// The server's side of an agent (CAgent): its run-time companions, made when the agent enters its
// registry and shared by every version of it; status texts; the rights question with a right code; the
// pause-alarm text of the configuration database; the merge of a supervisor's edit with the stored
// agent; the outbound skill categories and the reasons why the agent gets no outbound call.
//
// The model's agent class is shared with the administration GUI, so these live here as functions of the
// agent rather than as members.
#pragma once

#include <memory>

#include "model/agents/agent.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "server/agents/agentstate.h"

class CRoundRobinIdList;
class CAgentSockets;

// One reason why an object gets no outbound call: the code and three texts (the agent fills the first).
struct CReasonNoCall {
    SHORT m_nReason = 0;
    CString m_strText1;
    CString m_strText2;
    CString m_strText3;
};

// The heap payload of the main-thread message that refreshes an agent's outbound categories.
struct CAgentQuotaCategoriesRequest {
    LONGLONG nAgentId;
    LONGLONG nRefill;  // 0 or 1
};

// What an agent's outbound work needs of the tasks, surveys and outbound groups. The application serves it
// unless a test installs its own (serveragent::SetOutboundServices).
class IAgentOutboundServices {
public:
    virtual ~IAgentOutboundServices() = default;
    virtual bool IsMainThread() = 0;
    // False when the message could not be queued (the payload stays the caller's).
    virtual bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool IsTaskLoaded(LONG nTaskId) = 0;
    virtual bool IsTaskImporting(LONG nTaskId) = 0;
    // Loads the task and then posts the message with wParam = whether it is loaded; false when it cannot
    // be asked (the payload stays the caller's).
    virtual bool SetTaskReady(LONG nTaskId, UINT nMessage, LPARAM lParam) = 0;
    // The survey's skill categories for the agent; a survey without skill questions gives the empty one.
    virtual void GetSurveySkillCategories(LONG nTaskId, const CAgent& agent, CContactCategoryArray& arrOut) = 0;
    // The survey's completion check, which also refreshes its completed flag.
    virtual bool IsSurveyTargetReached(LONG nTaskId) = 0;
    virtual CString GetSurveyQuotaStatus(LONG nTaskId, const CAgent& agent) = 0;
    // The outbound group's own reasons for the agent.
    virtual void GetOutboundGroupReasonsNoCall(LONG nGroupId, const CAgent& agent, CList<CReasonNoCall>& listOut) = 0;
};

namespace serveragent {

// Agents that enter the registry from now on get their companions.
void InstallCompanionFactory();
// Null restores the application's.
void SetOutboundServices(IAgentOutboundServices* pServices);

// Status codes 3 to 13.
bool IsWorking(const CAgent& agent);
// The pause's name (or "Coverage", or "Having a break") for status 2; empty for an unknown code.
CString GetStatusText(const CAgent& agent);
CString GetPauseText(const CAgent& agent);
// The shared state's property list as one text.
CString GetStateText(const CAgent& agent);
bool HasRight(const CAgent& agent, LONG nRight, SHORT nObjectType, LONG nObjectId);
// 0 for an empty text; -1 when no agent's display name matches (ignoring case).
LONG FindIdByDisplayName(const CString& strDisplayName);

// The configuration database's form: "pause:seconds;" for the enabled alarms of existing pauses.
CString GetPauseAlarmsText(const CAgent& agent);
// Reads "pause:seconds" and "pause:enabled:seconds" entries; unreadable ones and pauses not named are left.
void SetPauseAlarmsFromText(CAgent& agent, const CString& strText);

// Unresolved ids and the skills the supervisor may not see (or sent as -1) come from the stored agent.
void TakeHiddenValuesFrom(CAgent& agent, const CAgent& stored, LONG nSupervisorId);
// -2 or below changes nothing; -1 or an existing, not deleted outbound group goes to the application.
bool ChangeOutboundGroup(const CAgent& agent, int nSourceId, LONG nGroupId);
// The agent's memberships of the kind's groups become the requested ones (group id -> active) for the
// source: each differing group, locked for the source's supervisor, gets the membership added or switched,
// or loses it when the request leaves it out. False when a group's lock was refused (that group is left);
// for the built-in user the refusal is reported.
bool SetInboundGroupMemberships(const CAgent& agent, int nSourceId, const CAgentGroupMemberships* pRequested);
bool SetCapiGroupMemberships(const CAgent& agent, int nSourceId, const CAgentGroupMemberships* pRequested);
bool SetCodingGroupMemberships(const CAgent& agent, int nSourceId, const CAgentGroupMemberships* pRequested);

// Computed on the main thread only: other threads post the main-thread message, and a task that is not
// loaded is asked to load first.
void UpdateOutboundQuotaCategories(const CAgent& agent, bool bRefill);
// The main-thread message's handler: frees the payload and refreshes the agent when wParam is set.
void OnUpdateAgentQuotaCategories(WPARAM wParam, LPARAM lParam);
// The caller deletes the list.
CList<CReasonNoCall>* GetReasonsNoCall(const CAgent& agent);
// The text logged at debug level 4 before the reasons.
CString DumpOutboundState(const CAgent& agent);

}  // namespace serveragent
