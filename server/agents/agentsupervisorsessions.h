// The application's way to the supervisors' consoles (ISupervisorSessions): each call finds the agent in
// the registry and goes through its hub with the console senders. Unlike the agent's own forwarders, these
// answer whether a console was there to send on.
#pragma once

#include "server/update/supervisorsessions.h"

class CAgentSupervisorSessions : public ISupervisorSessions {
public:
    bool IsSupervisorConnected(LONG nAgentId, bool bDataConnection) override;
    bool SendObjectListToSupervisor(LONG nAgentId, SHORT nObjectType) override;
    bool SendRestrictionToSupervisor(LONG nAgentId, LONG nSenderId, LONG nProfileId) override;
    bool SendObjectUpdateToSupervisor(LONG nAgentId, LONG nOriginatorId, SHORT nObjectType, LONG nObjectId) override;
    bool SendLineToSupervisor(LONG nAgentId, const CString& strLine) override;
    bool SendNoRightsProfile(LONG nAgentId) override;
    bool SendProblemNoticeToSupervisor(LONG nAgentId, int nKind, LONG nListId, const CString& strText) override;
};
