// The agent's console forwarders.
#include "server/agents/supervisorconsole.h"

#include "platform/debug.h"
#include "server/agents/agentsockets.h"

namespace {

// The result is a plain pointer that takes no share in ownership, so use it within the call and
// don't store it. A missing hub is asserted but still returned as null, which is why each caller
// tests the pointer again.
CAgentSockets* Hub(const CAgent& agent)
{
    CAgentSockets* pSockets = agent.GetSockets().get();
    ASSERT(pSockets);
    return pSockets;
}

// The forwarding rule: the call when the hub is there; true then, whatever the hub answered.
template <class Call>
bool Forward(const CAgent& agent, Call call)
{
    CAgentSockets* pSockets = Hub(agent);
    // Stops before the callable runs, so the lambdas below can take the hub by reference without a
    // test of their own.
    if (!pSockets)
        return false;
    call(*pSockets);
    return true;
}

}  // namespace

namespace serveragent {

bool SendToSupervisorV(const CAgent& agent, LPCTSTR pszFormat, CFormatArgs args)
{
    // Capturing by reference is enough because Forward runs the lambda before it returns; a lambda
    // kept for later would need its own copies.
    return Forward(agent, [&](CAgentSockets& hub) { hub.SendFormattedV(pszFormat, args); });
}

bool IsSupervisorConnected(const CAgent& agent, bool bWithData)
{
    CAgentSockets* pSockets = Hub(agent);
    // False has two meanings here: the agent has no hub, or the hub answered no.
    return pSockets && pSockets->IsSupervisorConnected(bWithData);
}

bool IsWebInfoRequested(const CAgent& agent)
{
    CAgentSockets* pSockets = Hub(agent);
    return pSockets && pSockets->IsWebInfoRequested();
}

bool IsSupervisorConnection(const CAgent& agent, std::shared_ptr<ISupervisorConnection> pConnection)
{
    CAgentSockets* pSockets = Hub(agent);
    return pSockets && pSockets->IsSupervisorConnection(pConnection);
}

CString GetSupervisorAddress(const CAgent& agent)
{
    CAgentSockets* pSockets = Hub(agent);
    return pSockets ? pSockets->GetSupervisorAddress() : CString();
}

int GetSupervisorActionSourceId(const CAgent& agent)
{
    CAgentSockets* pSockets = Hub(agent);
    // Without a hub the answer is -1, not 0.
    return pSockets ? pSockets->GetSupervisorActionSourceId() : -1;
}

bool SetSupervisorDataConnection(const CAgent& agent, std::shared_ptr<ISupervisorDataConnection> pConnection)
{
    // The reference capture lets the move empty this function's own parameter, handing its share
    // to the hub call. Without a hub nothing is moved, and that share ends with the parameter.
    return Forward(agent, [&](CAgentSockets& hub) { hub.SetSupervisorDataConnection(std::move(pConnection)); });
}

bool SetSupervisorLoggedOn(const CAgent& agent, bool bLoggedOn)
{
    return Forward(agent, [&](CAgentSockets& hub) { hub.SetSupervisorLoggedOn(bLoggedOn); });
}

bool SetSupervisorActionSourceId(const CAgent& agent, int nId)
{
    return Forward(agent, [&](CAgentSockets& hub) { hub.SetSupervisorActionSourceId(nId); });
}

bool SetCatiActionSourceId(const CAgent& agent, int nId)
{
    return Forward(agent, [&](CAgentSockets& hub) { hub.SetCatiActionSourceId(nId); });
}

bool SetInputLogFile(const CAgent& agent, const CString& strPath)
{
    return Forward(agent, [&](CAgentSockets& hub) { hub.SetSupervisorInputLogFile(strPath); });
}

bool SetOutputLogFile(const CAgent& agent, const CString& strPath)
{
    return Forward(agent, [&](CAgentSockets& hub) { hub.SetSupervisorOutputLogFile(strPath); });
}

bool SendCatiPermissions(const CAgent& agent)
{
    // The restriction id is read inside the lambda, at the moment of sending, and not at all when
    // the hub is missing.
    return Forward(agent, [&](CAgentSockets& hub) { hub.SendCatiPermissions(agent.GetRestrictionId()); });
}

}  // namespace serveragent
