// What an interviewer asks of the telephone through its client: a pause and its end, a transfer, the
// conference commands, holding, taking back, rejecting and taking calls, the next call, the recording of
// a call, and the move to another outbound group. The interviewer connection parses the lines and calls
// these with its agent; each goes to the telephony server as one line, and without one the pauses are
// decided here and everything else is dropped.
#include <cstdlib>
#include <memory>

#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/core/objecttype.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/restriction.h"
#include "server/agents/agentstate.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/vocatrasocketthread.h"

namespace {

constexpr LONG STATUS_PAUSE_REQUESTED = 16;
constexpr SHORT OBJECT_CALL = 1001;
constexpr LONG ACTION_RECORD_CALL = 18;

}  // namespace

void CQelApp::OnPauseRequest(bool bRequest, LONG nAgentId, SHORT nMode)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return;
    CAgentState* pState = pAgent->GetServerState().get();
    const LONG nRequestedPauseId = pState ? pState->GetRequestedPauseId() : -1;
    const LONG nProfileId = pAgent->GetRestrictionId();
    if (bRequest && nProfileId > 0) {
        const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(nProfileId);
        if (!pProfile) return;
        if (!pProfile->GetCati().HasObjectRight(CRestrictionObjectSettings::OPTION_VIEW,
                                                static_cast<SHORT>(EObjectType::Pause), nRequestedPauseId)) {
            if (pState) pState->SetRequestedPauseId(0);
            return;
        }
    }
    if (pState) pState->SetSelectingNumber(false);
    const LONG nAvailable = pAgent->IsAvailableForKeyIn() ? CAgentSharedState::STATUS_KEY_IN : CAgentSharedState::STATUS_READY;
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) {
        // A pause the telephony server has not granted yet ends here; any other goes through it.
        if (!bRequest && pAgent->GetStatusId() == STATUS_PAUSE_REQUESTED)
            SetAgentStatus(nAgentId, nAvailable);
        else if (!bRequest)
            pThread->SendENDPAU(nAgentId);
        else
            pThread->SendREQPAU(nAgentId, nMode, nRequestedPauseId);
        return;
    }
    if (!bRequest)
        SetAgentStatus(nAgentId, nAvailable);
    else if (nMode == 0)
        SetAgentStatus(nAgentId, CAgentSharedState::STATUS_PAUSE);
    // A pause for later waits for the telephony server's word, which never comes without one.
}

void CQelApp::JoinOutboundGroup(int nSourceId, LONG nGroupId)
{
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pSource->GetAgentId());
    if (!pAgent || pAgent->IsDeleted()) return;
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(pAgent->GetRestrictionId());
    if (!pProfile || !pProfile->GetCati().GetAllowChangeOutboundGroup()) return;
    // The groups the interviewer's list offers, no others: the group exists and the profile allows it.
    const bool bGroupExists = nGroupId == -1 || COutboundGroup::ExistsNotDeleted(nGroupId);
    if (!bGroupExists || !pProfile->GetCati().MayChangeToOutboundGroup(nGroupId)) {
        LogDebug(1, u"Agent %ld may not join outbound group %ld: %s", pAgent->GetId(), nGroupId,
                 bGroupExists ? u"its rights profile does not allow it" : u"no such outbound group");
        return;
    }
    ChangeAgentOutboundGroup(nSourceId, pAgent->GetId(), nGroupId);
}

void CQelApp::TransferCall(LONG nFirst, LONG nSecond, LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendTRACAL(nFirst, nSecond, nAgentId);
}

void CQelApp::ConferenceAdd(LONG nFirst, LONG nSecond, LONG nAgentId)
{
    // The agent stands between the two values here, last in the other conference lines.
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendCONADD(nFirst, nAgentId, nSecond);
}

void CQelApp::ConferenceAgent(LONG nFirst, LONG nSecond, LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendCONAGP(nFirst, nSecond, nAgentId);
}

void CQelApp::ConferenceCapture(LONG nFirst, LONG nSecond, LONG nThird, LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread())
        pThread->SendCONCAP(nFirst, nSecond, nThird, nAgentId);
}

void CQelApp::SendHoldCall(LONG nVocatraCallId, LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendONHOLD(nVocatraCallId, nAgentId);
}

void CQelApp::SendTakeBackCall(LONG nVocatraCallId, LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendTAKBAC(nVocatraCallId, nAgentId);
}

void CQelApp::SendNextCall(LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendNEXCAL(nAgentId);
}

void CQelApp::SendRejectCall(LONG nVocatraCallId, LONG nAgentId, LONG nValue)
{
    // The call id keeps its sign here.
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendREJCAL(nVocatraCallId, nAgentId, nValue);
}

void CQelApp::SendTakeCall(LONG nVocatraCallId, LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) pThread->SendTAKCAL(nVocatraCallId, nAgentId);
}

void CQelApp::RecordCall(int nSourceId, LONG nVocatraCallId, LONG nMode)
{
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) return;
    LogSupervisorAction(nSourceId, OBJECT_CALL, nVocatraCallId, ACTION_RECORD_CALL, CString());
    CVocatraSocketThread* pThread = GetVocatraSocketThread();
    if (!pThread) return;
    // An interviewer's own request names its agent in the third field, any other requester in the fourth.
    const bool bInterviewer = pSource->GetSessionType() == CSupervisorActionSource::SOURCE_INTERVIEWER;
    const int nAgentId = pSource->GetAgentId();
    pThread->SendCommand(u"RECCAL %ld %d %d %d\r", static_cast<long>(nMode),
                         static_cast<int>(std::labs(nVocatraCallId)), bInterviewer ? nAgentId : -1,
                         bInterviewer ? -1 : nAgentId);
}
