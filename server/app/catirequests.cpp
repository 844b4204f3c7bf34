// The application's side of the interviewer client's key-in and annotation commands: a key-in that waited
// for its survey or for the key-in's call from the telephony server, and the answer to an annotation save
// on the client's connection.
#include <memory>

#include "model/agents/agent.h"
#include "model/agents/annotation.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/telephony/telephonylink.h"

namespace {

CAgentSockets* SocketsOf(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    return pAgent ? pAgent->GetSockets().get() : nullptr;
}

}  // namespace

void CQelApp::OnKeyInState(WPARAM wParam, LPARAM lParam)
{
    const std::unique_ptr<CKeyInStateRecord> pRecord(reinterpret_cast<CKeyInStateRecord*>(lParam));
    if (!pRecord) return;
    const LONG nAgentId = static_cast<LONG>(pRecord->nAgentId);
    const LONG nTaskId = wParam != 0 ? static_cast<LONG>(pRecord->nTaskId) : -1;
    const LONG nKeyInValue = static_cast<LONG>(pRecord->nKeyInValue);
    if (wParam != 0 && m_pTelephonyLink) {
        m_pTelephonyLink->SendKeyInStart(nAgentId, nTaskId, nKeyInValue);
        return;
    }
    if (CAgentSockets* pSockets = SocketsOf(nAgentId))
        pSockets->StartCatiKeyIn(nTaskId, nKeyInValue, static_cast<LONG>(pRecord->nVocatraCallId));
}

void CQelApp::StartKeyInForAgent(LONG nAgentId, LONG nTaskId, LONG nKeyInValue)
{
    if (m_pTelephonyLink) {
        m_pTelephonyLink->SendKeyInStart(nAgentId, nTaskId, nKeyInValue);
        return;
    }
    if (CAgentSockets* pSockets = SocketsOf(nAgentId)) pSockets->StartCatiKeyIn(nTaskId, nKeyInValue, -1);
}

void CQelApp::OnAnnotationSaved(LONG nAgentId, bool bSuccess, LONG nRequestId, const CAnnotation& annotation)
{
    if (CAgentSockets* pSockets = SocketsOf(nAgentId))
        pSockets->SendCatiAnnotationUpdate(bSuccess, static_cast<int>(nRequestId), annotation);
}
