// What the main thread's hand-over of picked contacts needs of the agents' run-time state, by agent id.
// The flags are shared with the outbound-group thread, which asks for no contact while the dial-in-progress
// or awaiting-contact-choice flag is set.
#pragma once

#include "model/core/smartptr.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "server/update/membershipcontext.h"

class CContact;

class IAgentRuntime {
public:
    static constexpr LONG STATUS_IDLE = 1;
    static constexpr LONG STATUS_SELECTING_NUMBER = 16;

    virtual ~IAgentRuntime() = default;
    // 0 for an agent without run-time state.
    virtual LONG GetStatusId(LONG nAgentId) const = 0;
    virtual void SetDialInProgress(LONG nAgentId, bool bSet) = 0;
    virtual void SetAwaitingContactChoice(LONG nAgentId, bool bSet) = 0;
    virtual void SetNumberSelectionByDaemon(LONG nAgentId, bool bSet) = 0;
    // -1 without a login session.
    virtual LONG GetSessionId(LONG nAgentId) const = 0;
    // The location of the agent's run-time state; 0 without state.
    virtual LONG GetLocationId(LONG nAgentId) const = 0;
    // The location the agent is logged on at; -1 when unknown.
    virtual LONG GetLoggedOnLocationId(LONG nAgentId) const = 0;
    // One previewed contact to the agent's interviewer client; the first of a batch carries the task's
    // columns and, with bConfirm, the confirmation request.
    virtual void SendContactForChoice(LONG nAgentId, LONG nTaskId, const CSmartPtr<CContact>& pContact, bool bFirst,
                                      bool bConfirm) = 0;
    // The agent's interviewer-client connection (without asking for its data connection).
    virtual bool HasCatiSocket(LONG nAgentId) const = 0;
    // "CALACK": shows the call's acknowledgement message to the agent's interviewer client.
    virtual void SendCallAcknowledgement(LONG nAgentId, LONG nVocatraCallId, const CString& strMessage) = 0;

    // What the change notifications and the agents' after-save work need; nothing without run-time state.
    // "SETPER": the permission flags of the agent's rights profile to its interviewer client.
    virtual void SendCatiPermissions(LONG /*nAgentId*/) {}
    // Ends the agent's API sessions and closes its interviewer and supervisor connections; a supervisor id
    // of 0 or more records a supervisor action.
    virtual void ForceLogoff(LONG /*nAgentId*/, LONG /*nSupervisorId*/) {}
    virtual void UpdateOutboundQuotaCategories(LONG /*nAgentId*/) {}
    // Changes, saves, announces and records the memberships of every group of the kind (1 inbound, 29
    // CAPI, 33 coding) whose membership of the agent differs from the map, on behalf of the source.
    virtual void ApplyGroupMemberships(int /*nSourceId*/, LONG /*nAgentId*/, SHORT /*nGroupType*/,
                                       const CMembershipMap& /*mapMemberships*/)
    {
    }
};
