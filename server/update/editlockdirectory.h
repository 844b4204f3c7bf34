// The server's answers to the edit-lock token: agents from the agent registry, their rights from their
// rights profiles, their supervisor connections from the sessions the application knows.
#pragma once

#include <atomic>

#include "model/core/qelobject.h"

class ISupervisorSessions;

class CEditLockDirectory : public CQelLocker::IDirectory {
public:
    void SetSessions(ISupervisorSessions* pSessions) { m_pSessions.store(pSessions); }
    ISupervisorSessions* GetSessions() const { return m_pSessions.load(); }
    // False without sessions.
    bool IsSupervisorConnected(LONG nAgentId, bool bDataConnection) const;

    bool GetConnectedHolderName(LONG nAgentId, CString& strName) override;
    bool IsKnownAgent(LONG nAgentId) override;
    bool IsObjectEditAllowed(LONG nAgentId, SHORT nObjectType, LONG nObjectId) override;
    bool IsDefaultEditAllowed(LONG nAgentId, SHORT nObjectType) override;

private:
    std::atomic<ISupervisorSessions*> m_pSessions{nullptr};
};
