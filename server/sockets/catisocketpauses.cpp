// An interviewer's pauses: the request and the end of a pause, and the pauses its rights profile lets it
// take. The handlers only record the requested pause; the application's pause handling changes the
// status, through the telephony server when there is one, and "AGSTAT" tells the client.
#include <memory>
#include <mutex>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/agents/pause.h"
#include "model/contacts/contact.h"
#include "model/core/objecttype.h"
#include "model/rights/restriction.h"
#include "server/agents/agentstate.h"
#include "server/base/serverservices.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/clientrequests.h"
#include "server/telephony/vocatrasocketthread.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

constexpr LONG STATUS_PAUSE_REQUESTED = 16;
// The second value of "LSTPAU" that gives the number selection up first.
constexpr LONG LIST_AFTER_SELECTION = -1;

}  // namespace

void CCatiSocket::AddSelectedContact(const CSmartPtr<CContact>& pContact)
{
    if (pContact.IsEmpty()) return;
    std::unique_lock lock(m_mtxSelectedContacts);
    m_arrSelectedContacts.push_back(pContact);
}

void CCatiSocket::ReleaseSelectedContacts()
{
    IClientRequests* pRequests = ClientRequests();
    std::unique_lock lock(m_mtxSelectedContacts);
    if (pRequests) pRequests->ReleaseUnusedContacts(m_arrSelectedContacts, nullptr);
    m_arrSelectedContacts.clear();
}

void CCatiSocket::ProcessCommandREQPAU(CStringArray& arrArgs)
{
    const LONG nAgentId = GetAgentId();
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return;
    const LONG nPauseId = CStaticTools::ToLong(arrArgs[0]);
    const SHORT nMode = static_cast<SHORT>(CStaticTools::ToInt(arrArgs[1]));
    CAgentState* pState = pAgent->GetServerState().get();
    if (pState) pState->SetRequestedPauseId(nPauseId);
    // A key-in release held back while the agent waited goes out with the pause.
    const bool bKeyInLeaveDeferred = pState && pState->IsKeyInLeaveDeferred();
    IClientRequests* pRequests = ClientRequests();
    if (pRequests) {
        pRequests->OnPauseRequest(true, nAgentId, nMode);
        if (bKeyInLeaveDeferred) pRequests->RequestAgentKeyIn(nAgentId, false);
    }
    if (nMode == 0) ReleaseSelectedContacts();
}

void CCatiSocket::ProcessCommandENDPAU(CStringArray& /*arrArgs*/)
{
    const LONG nAgentId = GetAgentId();
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return;
    CAgentState* pState = pAgent->GetServerState().get();
    IClientRequests* pRequests = ClientRequests();
    const LONG nStatus = pAgent->GetStatusId();
    if (nStatus == CAgentSharedState::STATUS_PAUSE || nStatus == STATUS_PAUSE_REQUESTED) {
        if (pRequests) pRequests->OnPauseRequest(false, nAgentId, 0);
    } else if (pState && pState->GetRequestedPauseId() != 0) {
        // The telephony server withdraws the request it still holds.
        if (CVocatraSocketThread* pThread = pRequests ? pRequests->GetVocatraSocketThread() : nullptr)
            pThread->SendCREQPA(nAgentId);
    }
    if (pState) pState->SetRequestedPauseId(0);
}

void CCatiSocket::ProcessCommandLSTPAU(CStringArray& arrArgs)
{
    const LONG nFirst = CStaticTools::ToLong(arrArgs[0]);
    const LONG nSecond = CStaticTools::ToLong(arrArgs[1]);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(GetAgentId());
    const std::shared_ptr<const CRestriction> pProfile =
        CRestriction::GetObject(pAgent ? pAgent->GetRestrictionId() : -1);
    if (!pProfile) {
        SendFormatted(u"LSTPAU %ld %d %s\r", nFirst, static_cast<int>(nSecond), EncodeParameter(CString()));
        return;
    }
    const CAgentState* pState = pAgent->GetServerState().get();
    if (nSecond == LIST_AFTER_SELECTION && pState && pState->IsSelectingNumber()) ReleaseSelectedContacts();
    const CRestrictionCati& cati = pProfile->GetCati();
    CPropertyList list;
    CPause::Loop pauses(false);
    while (pauses.HasNext()) {
        const std::shared_ptr<const CPause> pPause = pauses.GetNext();
        if (!pPause ||
            !cati.HasObjectRight(CRestrictionObjectSettings::OPTION_VIEW, static_cast<SHORT>(EObjectType::Pause),
                                 pPause->GetId()))
            continue;
        CString strKey;
        strKey.Format(u"%d", static_cast<int>(pPause->GetId()));
        list.SetProperty(strKey, pPause->GetName());
    }
    SendFormatted(u"LSTPAU %ld %d %s\r", nFirst, static_cast<int>(nSecond), EncodeParameter(list.GetString()));
}
