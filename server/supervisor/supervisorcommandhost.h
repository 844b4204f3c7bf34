// What the supervisor console's delete, reorder and membership commands ask of the application; the
// socket that received the line hands it to ProcessSupervisorCommand with the command's source.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// Separates the console's command handlers from the application: a handler reads its arguments and
// calls these members, which do the locking, saving and notifying. Two kinds of id must not be
// mixed up. A source id names an entry of the action source registry, while a requester or
// originator id is the agent id read from that entry.
class ISupervisorCommandHost {
public:
    virtual void DeleteAlarm(int nSourceId, LONG nAlarmId) = 0;
    virtual void AcknowledgeAlarm(int nSourceId, LONG nAlarmId) = 0;
    virtual void DeleteRoute(int nSourceId, LONG nId) = 0;
    virtual void DeleteSkill(int nSourceId, LONG nId) = 0;
    virtual void DeleteWeb(int nSourceId, LONG nId) = 0;
    virtual void DeleteInboundNumber(int nSourceId, LONG nId) = 0;
    // Returns 0 on success; any other value goes back to the console in a DELRES line.
    virtual int DeleteRestriction(int nSourceId, LONG nId) = 0;
    virtual void DeleteTask(int nSourceId, LONG nId) = 0;
    virtual void DeleteList(int nSourceId, LONG nId) = 0;
    virtual void DeleteEmailBox(int nSourceId, LONG nId) = 0;
    virtual void DeleteSLA(int nSourceId, LONG nId) = 0;
    virtual void DeleteReport(int nSourceId, LONG nId) = 0;
    virtual void MoveEmailBoxUp(int nSourceId, LONG nId) = 0;
    virtual void MoveEmailBoxDown(int nSourceId, LONG nId) = 0;
    virtual void SwapEmailBoxes(int nSourceId, LONG nFirstId, LONG nSecondId) = 0;
    virtual void RemoveSurveyFromWebConnections(LONG nTaskId) = 0;
    // True when the lock is granted; on refusal nResult holds the reason, which a caller may pass
    // on as its own result.
    virtual bool LockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId, int& nResult, CString& strText,
                            int nMode) = 0;

    // In the four removals strAgents is the console's argument as received, with the agent ids
    // separated by ";".
    virtual void RemoveAgentsFromInboundGroup(int nSourceId, LONG nGroupId, const CString& strAgents) = 0;
    virtual void RemoveAgentsFromOutboundGroup(int nSourceId, LONG nGroupId, const CString& strAgents) = 0;
    virtual void RemoveAgentsFromCapiGroup(int nSourceId, LONG nGroupId, const CString& strAgents) = 0;
    virtual void RemoveAgentsFromCodingGroup(int nSourceId, LONG nGroupId, const CString& strAgents) = 0;
    // The agent comes before the group here, while the console line names the group first; the
    // handlers swap the two.
    virtual bool AddAgentToInboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    virtual bool AddAgentToCapiGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    virtual bool AddAgentToCodingGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    virtual bool ChangeAgentOutboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId) = 0;
    virtual bool SetInboundMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    virtual bool SetCapiMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    virtual bool SetCodingMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) = 0;
    // The text left in strError is sent back to the console behind the 1 or 0.
    virtual bool DeleteCapiGroup(int nSourceId, LONG nGroupId, CString& strError) = 0;
    virtual bool DeleteCodingGroup(int nSourceId, LONG nGroupId, CString& strError) = 0;
    virtual void SendCapiGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId) = 0;
    // An agent id of -1 addresses all members of the group, here and in the inbound and coding
    // variants.
    virtual void SendCapiGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) = 0;
    virtual void UpdateCapiGroupSurveyQuota(LONG nGroupId) = 0;
    virtual void SendInboundGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId, bool bScheduleReload) = 0;
    virtual void SendInboundGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) = 0;
    virtual void SendCodingGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId) = 0;
    virtual void SendCodingGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) = 0;

protected:
    // Protected and not virtual, so nobody can delete the application through this interface; a
    // handler only borrows it.
    ~ISupervisorCommandHost() = default;
};
