// The agents' run-time as the contact hand-over and the change notifications ask it: each question finds
// the agent in its registry and answers from its shared state, server state or socket hub.
#pragma once

#include "server/agents/agentruntime.h"

class CRegistryAgentRuntime : public IAgentRuntime {
public:
    LONG GetStatusId(LONG nAgentId) const override;
    void SetDialInProgress(LONG nAgentId, bool bSet) override;
    void SetAwaitingContactChoice(LONG nAgentId, bool bSet) override;
    void SetNumberSelectionByDaemon(LONG nAgentId, bool bSet) override;
    LONG GetSessionId(LONG nAgentId) const override;
    LONG GetLocationId(LONG nAgentId) const override;
    // The location of the agent's login session.
    LONG GetLoggedOnLocationId(LONG nAgentId) const override;
    // The previewed contact goes out through the interviewer connection's own sender, which is still to
    // come; until then nothing is sent.
    void SendContactForChoice(LONG nAgentId, LONG nTaskId, const CSmartPtr<CContact>& pContact, bool bFirst,
                              bool bConfirm) override;
    bool HasCatiSocket(LONG nAgentId) const override;
    void SendCallAcknowledgement(LONG nAgentId, LONG nVocatraCallId, const CString& strMessage) override;
    void SendCatiPermissions(LONG nAgentId) override;
    // The agent's connection reset, on behalf of the given action source.
    void ForceLogoff(LONG nAgentId, LONG nSupervisorId) override;
    void UpdateOutboundQuotaCategories(LONG nAgentId) override;
    void ApplyGroupMemberships(int nSourceId, LONG nAgentId, SHORT nGroupType,
                               const CMembershipMap& mapMemberships) override;
};
