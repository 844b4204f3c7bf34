// The details of a call a supervisor, an API client or the administration window asks for: a live call
// fills them at once; an ended one is read by the statistics writer. The main thread masks them by the
// requester's rights and answers.
#include <cstdlib>
#include <memory>

#include "model/agents/agent.h"
#include "model/contacts/calldetails.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/qxsharedapp.h"
#include "model/rights/restriction.h"
#include "model/rights/restrictionmanagement.h"
#include "server/agents/consolesenders.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/callflow/telephonycalls.h"
#include "server/stats/stattelephony.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/kvcall.h"
#include "server/telephony/livecalls.h"

namespace {

constexpr SHORT c_nObjectTypeCall = 1001;
constexpr LONG c_nActionCallDetails = 28;
constexpr LONG c_nNoSuchCall = 103;
constexpr LONG c_nNotAllowed = 111;

// Blanks what the profile may not see; false when the call may not be shown at all.
bool FilterCallDetails(const CRestrictionManagement& rights, CCallDetails& details)
{
    CRestrictionManagement::CCallReferences call;
    for (const CCallDetailsAgentEntry& entry : details.GetAgents()) call.arrAgentIds.push_back(entry.GetAgentId());
    call.arrInboundGroupIds = details.GetInboundGroupIds();
    call.arrOutboundGroupIds = details.GetOutboundGroupIds();
    call.nTaskId = details.GetTaskId();
    call.nInboundNumberId = details.GetInboundNumberId();
    call.nContactListId = details.GetListId();
    const bool bVisible = rights.IsCallVisible(call);
    for (size_t i = 0; i < call.arrAgentIds.size(); ++i) details.GetAgents()[i].SetAgentId(call.arrAgentIds[i]);
    details.GetInboundGroupIds() = call.arrInboundGroupIds;
    details.GetOutboundGroupIds() = call.arrOutboundGroupIds;
    details.SetTaskId(call.nTaskId);
    details.SetInboundNumberId(call.nInboundNumberId);
    details.SetListId(call.nContactListId);
    return bVisible;
}

}  // namespace

void CQelApp::RequestCallDetails(int nSourceId, LONG nCallId, LONGLONG nTag)
{
    LogSupervisorAction(nSourceId, c_nObjectTypeCall, nCallId, c_nActionCallDetails, CString());
    auto pRequest = std::make_unique<CCallDetailsRequest>();
    pRequest->pDetails = std::make_unique<CCallDetails>();
    pRequest->pDetails->SetCallId(nCallId);
    pRequest->nTag = nTag;
    {
        // An inbound call is kept under its id, an outbound one under the negated id.
        CLockedCallPtr pCall;
        if (GetLockedCall(std::labs(nCallId), pCall) || GetLockedCall(-std::labs(nCallId), pCall)) {
            pCall->GetCallDetails(*pRequest->pDetails);
            pCall.Unlock();
            if (PostToMainThread(WM_MAIN_NOTIFY_CALDET, static_cast<WPARAM>(nSourceId),
                                 reinterpret_cast<LPARAM>(pRequest.get())))
                pRequest.release();
            return;
        }
    }
    pRequest->pDetails->SetStatus(CCallDetails::STATUS_ENDED);
    if (PostToStatDbThread(WM_STAT_GET_CALL_DETAILS, static_cast<WPARAM>(nSourceId), reinterpret_cast<LPARAM>(pRequest.get()))) {
        pRequest.release();
        return;
    }
    // Nobody can read the ended call: the requester hears that there is no such call instead of nothing.
    pRequest->pDetails->SetCallId(0);
    if (PostToMainThread(WM_MAIN_NOTIFY_CALDET, static_cast<WPARAM>(nSourceId), reinterpret_cast<LPARAM>(pRequest.get())))
        pRequest.release();
}

void CQelApp::OnNotifyCallDetails(WPARAM wParam, LPARAM lParam)
{
    std::unique_ptr<CCallDetailsRequest> pRequest(reinterpret_cast<CCallDetailsRequest*>(lParam));
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(static_cast<int>(wParam));
    if (!pRequest || !pSource) {
        ASSERT(FALSE);
        return;
    }
    CCallDetails* pDetails = pRequest->pDetails.get();
    LONG nCode = pDetails && pDetails->GetCallId() > 0 ? 0 : c_nNoSuchCall;
    const int nKind = pSource->GetSessionType();
    if (nCode == 0 && nKind != CSupervisorActionSource::SOURCE_LOCAL_USER && nKind != CSupervisorActionSource::SOURCE_SPEECH_ANALYTICS) {
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pSource->GetAgentId());
        const std::shared_ptr<const CRestriction> pProfile =
            pAgent ? CRestriction::GetObject(pAgent->GetRestrictionId()) : nullptr;
        if (!pProfile || !FilterCallDetails(pProfile->GetManagement(), *pDetails)) {
            nCode = c_nNotAllowed;
            pRequest->pDetails = std::make_unique<CCallDetails>();
            pDetails = pRequest->pDetails.get();
        }
    }
    switch (nKind) {
    case CSupervisorActionSource::SOURCE_LOCAL_USER:
        // The administration window shows them; there is none here.
        break;
    case CSupervisorActionSource::SOURCE_SUPERVISOR:
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pSource->GetAgentId()))
            serveragent::SendCallDetails(*pAgent, pDetails->ToPropertyList());
        break;
    case CSupervisorActionSource::SOURCE_API:
        if (const std::shared_ptr<IApiSocket> pSocket = FindApiSocket(pSource->GetConnectionKey()))
            pSocket->SendCallDetails(pRequest->nTag, nCode, CXmlSerializable::ObjectToXml(pDetails));
        break;
    default:
        ASSERT(FALSE);
        break;
    }
}
