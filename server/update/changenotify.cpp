// Change notifications: the telephony server's delayed reload, the supervisors who may see the object and
// the API clients learn of a stored change, on the calling thread.
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/rights/restriction.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelapp.h"
#include "server/update/apisessions.h"
#include "server/update/supervisorsessions.h"

namespace {

constexpr LONG RELOAD_AGENT = 0;        // "RELAGE %d\r"
constexpr LONG RELOAD_RESTRICTION = 7;  // "RELARE %d\r"

}  // namespace

void CQelApp::NotifyObjectChanged(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId, const CString& strText,
                                  bool bNotifySupervisors, bool bScheduleReload, bool bNotifyApi)
{
    if (bScheduleReload)
        ScheduleObjectReload(nOriginatorId, nObjectType, nObjectId);
    if (bNotifySupervisors)
        SendObjectUpdateToSupervisors(nOriginatorId, nObjectType, nObjectId);
    if (bNotifyApi && !strText.IsEmpty())
        NotifyApiSocketsObjectUpdate(nOriginatorId, nObjectType, strText);
}

void CQelApp::ScheduleObjectReload(LONG /*nOriginatorId*/, SHORT nObjectType, LONG nObjectId)
{
    if (!m_pVocatraSocketThread || nObjectId <= 0)
        return;
    // Modules, job links, schedules, connection configurations and speech jobs are not the telephony
    // server's; other kinds have their own notifications.
    if (static_cast<EObjectType>(nObjectType) == EObjectType::Agent)
        ScheduleDelayedMessage(RELOAD_AGENT, nObjectId);
}

void CQelApp::SendObjectUpdateToSupervisors(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId)
{
    ISupervisorSessions* pSessions = GetSupervisorSessions();
    if (!pSessions)
        return;
    CAgent::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent)
            continue;
        const LONG nAgentId = pAgent->GetId();
        if (!pSessions->IsSupervisorConnected(nAgentId, false) || !pAgent->IsObjectAllowed(nObjectType, nObjectId))
            continue;
        pSessions->SendObjectUpdateToSupervisor(nAgentId, nOriginatorId, nObjectType, nObjectId);
    }
}

void CQelApp::SendRestrictionUpdateToSupervisors(LONG nOriginatorId, LONG nProfileId)
{
    std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(nProfileId, false);
    if (!pProfile)
        return;
    if (m_pVocatraSocketThread && pProfile->GetCati().GetSendChangesToManager())
        ScheduleDelayedMessage(RELOAD_RESTRICTION, nProfileId);
    ISupervisorSessions* pSessions = GetSupervisorSessions();
    if (!pSessions)
        return;
    CAgent::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent || !pSessions->IsSupervisorConnected(pAgent->GetId(), false))
            continue;
        if (pAgent->IsObjectAllowed(static_cast<SHORT>(EObjectType::Restriction), nProfileId))
            pSessions->SendRestrictionToSupervisor(pAgent->GetId(), nOriginatorId, nProfileId);
        // Its own profile reaches a supervisor whether or not it may view it.
        if (pAgent->GetRestrictionId() == nProfileId)
            pSessions->SendRightsProfileToSupervisor(pAgent->GetId(), nProfileId);
    }
}

void CQelApp::NotifyApiSocketsObjectUpdate(LONG nOriginatorId, SHORT /*nObjectType*/, const CString& strText)
{
    IApiSessions* pSessions = m_pApiSessions.load();
    if (!pSessions)
        return;
    for (const std::shared_ptr<IApiConnection>& pConnection : pSessions->GetApiSockets())
        if (pConnection) pConnection->SendObjectUpdate(nOriginatorId, strText);
}

void CQelApp::LogSupervisorAction(int /*nSourceId*/, SHORT /*nObjectType*/, LONG /*nObjectId*/, LONG /*nAction*/,
                                  const CString& /*strText*/)
{
    // The supervisor-action statistics are stored by the statistics writer, which arrives with its
    // subsystem; until then there is nobody to record them.
}
