// What the edit locks and the rights-profile follow-up ask of the connections and of running objects.
// The supervisor connections and the running lists and surveys belong to the sockets and the run-time
// states; the application reaches them through these interfaces, and without them nobody is connected
// and nothing runs.
#pragma once

#include "model/rights/restriction.h"
#include "platform/cstring.h"
#include "platform/types.h"

class ISupervisorSessions {
public:
    virtual ~ISupervisorSessions() = default;
    // The agent's supervisor connection is present and logged on (and, when asked, its data connection).
    virtual bool IsSupervisorConnected(LONG nAgentId, bool bDataConnection) = 0;
    // "UPDREN" with the kind's object list to the agent's supervisor connection; false without one.
    virtual bool SendObjectListToSupervisor(LONG nAgentId, SHORT nObjectType) = 0;
    // "UPDRES" with the stored rights profile to the agent's supervisor connection; false without one.
    virtual bool SendRestrictionToSupervisor(LONG nAgentId, LONG nSenderId, LONG nProfileId) = 0;
    // The stored rights profile as the agent's own, which tells its console its modules and rights; false
    // without a connection.
    virtual bool SendRightsProfileToSupervisor(LONG /*nAgentId*/, LONG /*nProfileId*/) { return false; }
    // The same with a working copy of the profile, whose management entries carry the marks the console
    // goes by.
    virtual bool SendRightsProfileCopyToSupervisor(LONG nAgentId, const CRestriction& profile)
    {
        return SendRightsProfileToSupervisor(nAgentId, profile.GetId());
    }
    // The kind's update line for the object (or its default-object line) to the agent's supervisor
    // connection, sent under the agent's socket-set lock; false without a connection.
    virtual bool SendObjectUpdateToSupervisor(LONG /*nAgentId*/, LONG /*nOriginatorId*/, SHORT /*nObjectType*/,
                                              LONG /*nObjectId*/)
    {
        return false;
    }
    // One formatted line ("UPDOGR %d %s\r", ...) to the agent's supervisor connection, sent under the
    // agent's socket-set lock; false (nothing sent) without one.
    virtual bool SendLineToSupervisor(LONG /*nAgentId*/, const CString& /*strLine*/) { return false; }
    // Tells the agent's console that it has no rights profile; false without a connection.
    virtual bool SendNoRightsProfile(LONG /*nAgentId*/) { return false; }
    // "CHKLGF %d %ld %s\r" (kind 0 a logged problem, 1 a mailing problem; list id; text) to the agent's
    // supervisor connection when it has one; false when the agent has no connections at all.
    virtual bool SendProblemNoticeToSupervisor(LONG /*nAgentId*/, int /*nKind*/, LONG /*nListId*/,
                                               const CString& /*strText*/)
    {
        return false;
    }
};

class IRunningObjects {
public:
    virtual ~IRunningObjects() = default;
    // The list's telephony is running or a mailing is under way.
    virtual bool IsContactListActive(LONG nListId) = 0;
    // The survey task has a quota and its run-time quota has a lock holder.
    virtual bool IsSurveyQuotaLocked(LONG nTaskId) = 0;
};
