// The application's supervisor sessions over the agents' hubs.
#include "server/agents/agentsupervisorsessions.h"

#include <functional>
#include <memory>

#include "model/agents/agent.h"
#include "server/agents/agentsockets.h"
#include "server/agents/consolesenders.h"
#include "server/agents/supervisorconsole.h"

namespace {

// The sender runs only for an agent whose hub holds a console; the answer says whether it did.
bool WithConsole(LONG nAgentId, const std::function<void(const CAgent&)>& send)
{
    // The shared pointer keeps the agent alive until the sender has returned.
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
    // An unknown id and an agent without a hub both end as a null hub, which the next test turns
    // into false.
    CAgentSockets* pSockets = pAgent ? pAgent->GetSockets().get() : nullptr;
    // The callback only looks for a console and sends nothing. The sender fetches the connection
    // again for itself, and as it returns nothing, its own outcome doesn't reach the answer.
    if (!pSockets || !pSockets->WithSupervisorConnections([](IAgentConnection* pConsole, IAgentConnection*) {
            return pConsole != nullptr;
        }))
        return false;
    send(*pAgent);
    return true;
}

}  // namespace

bool CAgentSupervisorSessions::IsSupervisorConnected(LONG nAgentId, bool bDataConnection)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
    // The hub is tested before the agent is handed on, so an unknown agent or one without a hub
    // answers false.
    return pAgent && pAgent->GetSockets() && serveragent::IsSupervisorConnected(*pAgent, bDataConnection);
}

bool CAgentSupervisorSessions::SendObjectListToSupervisor(LONG nAgentId, SHORT nObjectType)
{
    return WithConsole(nAgentId, [&](const CAgent& agent) { serveragent::SendObjectNames(agent, nObjectType); });
}

bool CAgentSupervisorSessions::SendRestrictionToSupervisor(LONG nAgentId, LONG nSenderId, LONG nProfileId)
{
    return WithConsole(nAgentId, [&](const CAgent& agent) {
        serveragent::SendRightsProfileUpdate(agent, nSenderId, nProfileId, false);
    });
}

bool CAgentSupervisorSessions::SendObjectUpdateToSupervisor(LONG nAgentId, LONG nOriginatorId, SHORT nObjectType,
                                                            LONG nObjectId)
{
    return WithConsole(nAgentId, [&](const CAgent& agent) {
        serveragent::SendObjectUpdate(agent, nOriginatorId, nObjectType, nObjectId);
    });
}

bool CAgentSupervisorSessions::SendLineToSupervisor(LONG nAgentId, const CString& strLine)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId, false);
    CAgentSockets* pSockets = pAgent ? pAgent->GetSockets().get() : nullptr;
    // The line goes in as the argument of "%s", so a percent sign in it isn't read as a format.
    // The answer here is that of the send itself, not of a test for a console.
    return pSockets && pSockets->SendFormattedV(u"%s", MakeFormatArgs(strLine));
}

bool CAgentSupervisorSessions::SendNoRightsProfile(LONG nAgentId)
{
    // The id serves twice: it picks the console to send to and the agent whose name the line
    // carries.
    return WithConsole(nAgentId, [&](const CAgent& agent) { serveragent::SendNoRights(agent, nAgentId); });
}

bool CAgentSupervisorSessions::SendProblemNoticeToSupervisor(LONG nAgentId, int nKind, LONG nListId,
                                                             const CString& strText)
{
    return WithConsole(nAgentId, [&](const CAgent& agent) {
        // The kind and the list id become the first two values of the line, ahead of the text.
        serveragent::SendMailingCheck(agent, nKind, nListId, strText);
    });
}
