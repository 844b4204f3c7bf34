/*
 * Carries requests from the task layer to the parts of the server that can fulfil them. An update
 * result travels back to the session that asked for it, a changed task is announced to agents and
 * supervisor consoles, and outbound groups working on a task are told to check their agents at
 * once. The service object keeps no data: each call looks up sources, agents, groups or server
 * services afresh. Install registers the object with ITaskServices and has to run before callers
 * can reach it there.
 */
#include "server/surveys/taskservices.h"

#include <memory>

#include "model/agents/agent.h"
#include "model/groups/outboundgroup.h"
#include "model/tasks/taskservices.h"
#include "platform/debug.h"
#include "server/agents/agentsessions.h"
#include "server/agents/consolesenders.h"
#include "server/agents/supervisorconsole.h"
#include "server/base/requesterlinks.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/groups/outboundgroupserver.h"
#include "server/groups/outboundgroupstate.h"
#include "server/lists/apisocketdirectory.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// The object type of tasks in the rights.
constexpr SHORT kTaskObjectType = 7;

class CTaskServices : public ITaskServices {
public:
    // The session type of the source picks the route. The request id is used on the API route
    // alone and the task id on the supervisor route alone.
    void DeliverUpdateResult(LONG nTaskId, int nSource, int nRequestId, int nResult, const CString& strText) override
    {
        const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSource);
        if (!pSource) {
            ASSERT(!"CTaskState::NotifyUpdateResult: unknown supervisor-action source");
            return;
        }
        switch (pSource->GetSessionType()) {
        case CSupervisorActionSource::SOURCE_API:
            // The pointer is loaded once and tested, so the same value is used for the lookup. If
            // the service or the socket is gone, the result is dropped without a message.
            if (IApiSocketDirectory* pSockets = ServerServices().pApiSockets.load()) {
                if (const std::shared_ptr<IApiSocket> pSocket = pSockets->FindApiSocket(pSource->GetConnectionKey()))
                    pSocket->SendUpdateResult(nRequestId, nResult, strText);
            }
            break;
        case CSupervisorActionSource::SOURCE_SUPERVISOR:
            if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pSource->GetAgentId(), false))
                serveragent::SendSurveyUnlock(*pAgent, static_cast<int>(nTaskId), nResult, strText);
            break;
        default:
            // The administration window's update dialog hears of it there; other sources get nothing.
            break;
        }
    }

    void NotifyAgentsTaskUpdated(LONG nTaskId) override
    {
        CAgent::Loop loop(false);
        while (loop.HasNext()) {
            const std::shared_ptr<const CAgent> pAgent = loop.GetNext();
            if (!pAgent)
                continue;
            // Only a client that works on the task takes the new definition.
            if (pAgent->GetStatusId() != 0)
                serveragent::SendTaskUpdate(*pAgent, nTaskId, false);
            // This test is separate from the status test above: a connected supervisor with status
            // 0 still gets the object update, and one with another status can get both messages.
            if (serveragent::IsSupervisorConnected(*pAgent, false) && pAgent->IsObjectAllowed(kTaskObjectType, nTaskId))
                serveragent::SendTaskObjectUpdate(*pAgent, 0, static_cast<int>(nTaskId));
        }
    }

    void WakeOutboundGroupsOfTask(LONG nTaskId) override
    {
        COutboundGroup::Loop loop(false);
        while (loop.HasNext()) {
            const std::shared_ptr<const COutboundGroup> pGroup = loop.GetNext();
            if (!pGroup || pGroup->GetTaskId() != nTaskId)
                continue;
            if (const std::shared_ptr<COutboundGroupState> pState = outboundgroup::GetState(*pGroup))
                pState->CheckAgentsNow();
        }
    }

    // No export engine is linked to the server yet: no export starts.
    int ExportTaskData(int /*nRequester*/, LONG /*nTaskId*/, int /*nOption*/) override { return -1; }

    // Returns -1 when no action log is set, so callers must accept -1 as a source.
    int GetOwnSource() override
    {
        ISupervisorActionLog* pLog = ServerServices().pActionLog.load();
        return pLog ? pLog->GetLocalSupervisorSessionId() : -1;
    }
};

}  // namespace

namespace taskservices {

void Install()
{
    // A function-local static lives until the program ends, so the pointer given to ITaskServices
    // stays valid, and a second Install hands over the same object.
    static CTaskServices s_services;
    ITaskServices::Install(&s_services);
}

}  // namespace taskservices
