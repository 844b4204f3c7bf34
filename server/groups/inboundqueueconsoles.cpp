/*
 * Carries the inbound groups' supervisor checks and queue figures to the serveragent functions,
 * through one static object that InstallInboundQueueConsoles hands to CInboundGroup.
 */
#include "server/groups/inboundqueueconsoles.h"

#include "model/groups/inboundgroup.h"
#include "server/agents/supervisorconsole.h"

namespace {

class CInboundQueueConsoles : public IInboundQueueConsoles {
public:
    bool IsSupervisorConnected(const CAgent& supervisor) override
    {
        return serveragent::IsSupervisorConnected(supervisor, false);
    }
    // Group 5 with 3 queued calls and a maximum of 10 is sent as "UPDIGE 5 3 10" and a carriage
    // return.
    bool SendInboundGroupQueueUpdate(const CAgent& supervisor, LONG nGroupId, LONG nQueuedCalls, LONG nMaxQueueLength) override
    {
        return serveragent::SendToSupervisor(supervisor, u"UPDIGE %d %d %d\r", nGroupId, nQueuedCalls, nMaxQueueLength);
    }
};

CInboundQueueConsoles g_consoles;

}  // namespace

namespace servergroups {

void InstallInboundQueueConsoles()
{
    CInboundGroup::SetQueueConsoles(&g_consoles);
}

}  // namespace servergroups
