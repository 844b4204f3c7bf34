/*
 * Answers questions about supervisors from the agent registry and the current sessions, looking
 * the agent up again for each question, so an agent who is unknown gets false.
 */
#include "server/update/editlockdirectory.h"

#include "model/agents/agent.h"
#include "server/update/supervisorsessions.h"

bool CEditLockDirectory::IsSupervisorConnected(LONG nAgentId, bool bDataConnection) const
{
    // The pointer is loaded once, so the null test and the call see the same sessions even if
    // another thread replaces them.
    ISupervisorSessions* pSessions = m_pSessions.load();
    return pSessions != nullptr && pSessions->IsSupervisorConnected(nAgentId, bDataConnection);
}

bool CEditLockDirectory::GetConnectedHolderName(LONG nAgentId, CString& strName)
{
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    // An agent without a supervisor connection counts as no holder, and strName then keeps its
    // value.
    if (!pAgent || !IsSupervisorConnected(nAgentId, false))
        return false;
    strName = pAgent->GetDisplayName();
    return true;
}

bool CEditLockDirectory::IsKnownAgent(LONG nAgentId)
{
    return CAgent::Exists(nAgentId);
}

bool CEditLockDirectory::IsObjectEditAllowed(LONG nAgentId, SHORT nObjectType, LONG nObjectId)
{
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    return pAgent && pAgent->IsObjectEditAllowed(nObjectType, nObjectId);
}

bool CEditLockDirectory::IsDefaultEditAllowed(LONG nAgentId, SHORT nObjectType)
{
    std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    return pAgent && pAgent->IsDefaultEditAllowed(nObjectType);
}
