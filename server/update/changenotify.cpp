// Change notifications: the telephony server's delayed reload, the supervisors who may see the object and
// the API clients learn of a stored change, on the calling thread.
#include <memory>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "model/registry/lfobjectedit.h"
#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/core/objecttype.h"
#include "model/rights/restriction.h"
#include "server/app/delayedmessage.h"
#include "server/agents/agentruntime.h"
#include "server/app/qelapp.h"
#include "server/update/apisessions.h"
#include "server/update/membershipxml.h"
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
    CLFObjectEdit<CRestriction> edit(CRestriction::GetObject(nProfileId, false));
    if (!edit.HasObject())
        return;
    if (m_pVocatraSocketThread && edit->GetCati().GetSendChangesToManager())
        ScheduleDelayedMessage(RELOAD_RESTRICTION, nProfileId);
    ISupervisorSessions* pSessions = GetSupervisorSessions();
    CAgent::Loop loop(false);
    while (pSessions && loop.HasNext()) {
        std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        if (!pAgent || !pSessions->IsSupervisorConnected(pAgent->GetId(), false))
            continue;
        if (pAgent->IsObjectAllowed(static_cast<SHORT>(EObjectType::Restriction), nProfileId))
            pSessions->SendRestrictionToSupervisor(pAgent->GetId(), nOriginatorId, nProfileId);
        // Its own profile reaches a supervisor whether or not it may view it.
        if (pAgent->GetRestrictionId() == nProfileId)
            pSessions->SendRightsProfileCopyToSupervisor(pAgent->GetId(), *edit);
    }
    // The interviewer clients of the profile's holders learn their permissions anew.
    if (IAgentRuntime* pAgents = m_pAgentRuntime) {
        CAgent::Loop interviewers(false);
        while (interviewers.HasNext()) {
            std::shared_ptr<const CAgent> pAgent = interviewers.GetNext();
            if (pAgent && pAgent->GetRestrictionId() == nProfileId && pAgents->HasCatiSocket(pAgent->GetId()))
                pAgents->SendCatiPermissions(pAgent->GetId());
        }
    }
    // Announced: the change marks start afresh. A failed publication reloads the copy from the newer
    // version, which is marked again; a profile removed meanwhile leaves nothing to publish.
    do {
        if (!edit.HasObject())
            break;
        edit->GetManagement().ResetChanged();
    } while (!edit.Save(true));
}

void CQelApp::SendLocationUpdate(LONG nLocationId, LONG nAgentId)
{
    std::shared_ptr<const CLocation> pLocation = CLocation::GetObject(nLocationId, false);
    if (!pLocation)
        return;
    constexpr LONG ORIGINATOR_SERVER = -3;
    const SHORT nLocationType = static_cast<SHORT>(EObjectType::Location);
    CString strStored, strGone;
    strStored.Format(u"UPDLOC %d %s\r", ORIGINATOR_SERVER,
                     CAsyncSocketEx::EncodeParameter(pLocation->ToPropertyList()).GetString());
    if (ISupervisorSessions* pSessions = GetSupervisorSessions()) {
        CAgent::Loop loop(false);
        while (loop.HasNext()) {
            std::shared_ptr<const CAgent> pSupervisor = loop.GetNext();
            if (!pSupervisor || !pSessions->IsSupervisorConnected(pSupervisor->GetId(), false))
                continue;
            if (pSupervisor->IsObjectAllowed(nLocationType, nLocationId)) {
                pSessions->SendLineToSupervisor(pSupervisor->GetId(), strStored);
                continue;
            }
            // A console that sees locations by outbound group drops the one its agent left.
            std::shared_ptr<const CRestriction> pProfile =
                CRestriction::GetObject(pSupervisor->GetRestrictionId(), false);
            if (!CAgent::Exists(nAgentId) || !pProfile ||
                pProfile->GetManagement().GetObjectRestrictionType() !=
                    CRestrictionManagement::RESTRICT_BY_OUTBOUND_GROUP)
                continue;
            if (strGone.IsEmpty()) {
                CLocation gone(*pLocation);
                gone.SetDeleted(true);
                strGone.Format(u"UPDLOC %d %s\r", ORIGINATOR_SERVER,
                               CAsyncSocketEx::EncodeParameter(gone.ToPropertyList()).GetString());
            }
            pSessions->SendLineToSupervisor(pSupervisor->GetId(), strGone);
        }
    }
    const std::vector<std::shared_ptr<IApiConnection>> vecClients = GetApiSockets();
    if (!vecClients.empty()) {
        // Sent even when empty: the clients learn the location has no state to show.
        const CString strState = ObjectToXmlWithRequestTemplate(ERequestTemplate::Location, pLocation);
        for (const auto& pClient : vecClients)
            pClient->SendObjectStateUpdate(ORIGINATOR_SERVER, nLocationId, strState);
    }
    // The location views belong to the administration window, which this server does not have.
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

void CQelApp::LogSupervisorAction(LONG /*nSupervisorId*/, int /*nSourceKind*/, LONG /*nSourceValue*/,
                                  SHORT /*nObjectType*/, LONG /*nObjectId*/, LONG /*nAction*/, const CString& /*strText*/)
{
    // As above: recorded once the statistics writer arrives.
}
