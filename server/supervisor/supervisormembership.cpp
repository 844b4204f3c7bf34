// A supervisor removes several agents from one group in one command. Each agent's edit lock is taken and
// released one agent at a time; the group itself is not locked, its working copy is published after each
// removal, and at the end the group's memberships are written once with an undo step.
#include <memory>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/registry/lfobjectedit.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/supervisorsessions.h"
#include "tevcmn/statictools.h"

namespace {

constexpr SHORT AGENT_LOCK_CODE = static_cast<SHORT>(EObjectType::Agent);
constexpr SHORT MEMBERSHIP_REMOVED = 2;

// The agents of the list that exist, in list order.
std::vector<std::shared_ptr<const CAgent>> ListedAgents(const CString& strAgents)
{
    CStringArray arrIds;
    CStaticTools::LireChaineSeparateurString(strAgents, u';', arrIds);
    std::vector<std::shared_ptr<const CAgent>> vecAgents;
    for (INT_PTR i = 0; i < arrIds.GetSize(); ++i)
        if (std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(CStaticTools::ToLong(arrIds[i]), false))
            vecAgents.push_back(std::move(pAgent));
    return vecAgents;
}

// Walks the agents: each one the supervisor may edit is locked, handed to fnRemove, and released;
// those refused for lack of rights are named in one "ERPERM" line at the end, other refusals are
// answered with an unsolicited "RQLOCK" line each.
template <class TRemove>
void ForEachLockedAgent(CQelApp& app, LONG nRequesterId, const CString& strAgents, TRemove fnRemove)
{
    ISupervisorSessions* pSessions = app.GetSupervisorSessions();
    CString strNames;
    for (const auto& pAgent : ListedAgents(strAgents)) {
        const LONG nAgentId = pAgent->GetId();
        int nResult = SAVEERROR_NONE;
        CString strText;
        app.LockObject(nRequesterId, AGENT_LOCK_CODE, nAgentId, nResult, strText, 2);
        if (nResult == SAVEERROR_112) {
            // The line goes out unescaped: a line break in a name would end it early and start another.
            CString strName = pAgent->GetDisplayName();
            strName.Replace(u"\r", u" ");
            strName.Replace(u"\n", u" ");
            strNames += strName + u", ";
            continue;
        }
        if (nResult != SAVEERROR_NONE) {
            CString strLine;
            strLine.Format(u"RQLOCK %d %d %s\r", 0, nResult, CAsyncSocketEx::EncodeParameter(CString()).GetString());
            if (pSessions) pSessions->SendLineToSupervisor(nRequesterId, strLine);
            continue;
        }
        fnRemove(nAgentId);
        app.UnlockObject(nRequesterId, AGENT_LOCK_CODE, nAgentId);
    }
    if (strNames.IsEmpty() || !pSessions)
        return;
    CString strLine;
    strLine.Format(u"ERPERM %s\r",
                   (LoadStringText(IDS_NO_RIGHTS_TO_EDIT) + strNames.Left(strNames.GetLength() - 2)).GetString());
    pSessions->SendLineToSupervisor(nRequesterId, strLine);
}

// Inbound, CAPI and coding groups: the memberships live in the group.
template <class TGroup>
void RemoveMembers(CQelApp& app, int nSourceId, LONG nGroupId, const CString& strAgents,
                   bool (CQelApp::*pfnApply)(std::shared_ptr<TGroup>, bool, bool),
                   void (CQelApp::*pfnNotify)(LONG, LONG))
{
    CLFObjectEdit<TGroup> edit(TGroup::GetObject(nGroupId, false));
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!edit.HasObject() || !pSource)
        return;
    const SHORT nGroupType = edit->GetObjectType();
    const bool bUndo = pSource->GetSessionType() == CSupervisorActionSource::SOURCE_LOCAL_USER;
    ForEachLockedAgent(app, pSource->GetAgentId(), strAgents, [&](LONG nAgentId) {
        for (INT_PTR i = 0; i < edit->GetMembershipCount(); ++i) {
            auto pMembership = edit->GetEditableMembership(i);
            if (pMembership && pMembership->GetAgentId() == nAgentId && !pMembership->IsDeleted()) {
                pMembership->SetDeleted(true);
                break;
            }
        }
        // Published at once; the database learns of all removals together at the end.
        (app.*pfnApply)(std::make_shared<TGroup>(*edit), bUndo, false);
        (app.*pfnNotify)(nGroupId, nAgentId);
        app.RecordGroupMembershipChange(nSourceId, MEMBERSHIP_REMOVED, nGroupType, nGroupId, nAgentId);
    });
    (app.*pfnApply)(std::make_shared<TGroup>(*edit), true, true);
}

}  // namespace

void CQelApp::RemoveAgentsFromInboundGroup(int nSourceId, LONG nGroupId, const CString& strAgents)
{
    RemoveMembers<CInboundGroup>(*this, nSourceId, nGroupId, strAgents, &CQelApp::ApplyInboundGroupMemberships,
                                 &CQelApp::SendInboundGroupMembershipUpdate);
}

void CQelApp::RemoveAgentsFromCapiGroup(int nSourceId, LONG nGroupId, const CString& strAgents)
{
    RemoveMembers<CCapiGroup>(*this, nSourceId, nGroupId, strAgents, &CQelApp::ApplyCapiGroupMemberships,
                              &CQelApp::SendCapiGroupMembershipUpdate);
}

void CQelApp::RemoveAgentsFromCodingGroup(int nSourceId, LONG nGroupId, const CString& strAgents)
{
    RemoveMembers<CCodingGroup>(*this, nSourceId, nGroupId, strAgents, &CQelApp::ApplyCodingGroupMemberships,
                                &CQelApp::SendCodingGroupMembershipUpdate);
}

void CQelApp::RemoveAgentsFromOutboundGroup(int nSourceId, LONG nGroupId, const CString& strAgents)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!COutboundGroup::Exists(nGroupId) || !pSource)
        return;
    ForEachLockedAgent(*this, pSource->GetAgentId(), strAgents,
                       [&](LONG nAgentId) { ChangeAgentOutboundGroup(nSourceId, nAgentId, -1); });
}
