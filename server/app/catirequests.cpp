// The application's side of the interviewer client's key-in, message and annotation commands: a key-in
// that waited for its survey, the key-in's call from the telephony server, messages to their recipients,
// and annotation saves handed to the statistics writer and answered on the client's connection.
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/annotation.h"
#include "model/messages/message.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/stats/statannotation.h"
#include "server/telephony/telephonylink.h"

namespace {

// The message view of the server's own user.
constexpr LONG SUPERVISORS = -3;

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

void CQelApp::DeliverMessage(const CMessage& message, LONG nRecipientId)
{
    std::vector<LONG> arrRecipients;
    if (nRecipientId > 0 && CAgent::GetObject(nRecipientId)) {
        arrRecipients.push_back(nRecipientId);
    } else {
        for (POSITION pos = message.GetRecipients().GetHeadPosition(); pos;)
            arrRecipients.push_back(message.GetRecipients().GetNext(pos));
        if (arrRecipients.empty()) arrRecipients.push_back(SUPERVISORS);
    }
    CMessage delivered(message, true);
    delivered.SetId(GetNextMessageId());
    if (delivered.GetTime().GetStatus() != COleDateTime::valid) delivered.SetTimeNow();
    std::vector<LONG> arrStored;
    for (LONG nId : arrRecipients) {
        if (nId == SUPERVISORS) {
            arrStored.push_back(nId);
            continue;
        }
        CAgentSockets* pSockets = nId > 0 ? SocketsOf(nId) : nullptr;
        if (!pSockets) continue;
        if (pSockets->SendCatiMessage(delivered)) continue;
        // The message waits in the configuration database for the agent's next logon.
        arrStored.push_back(nId);
    }
    if (arrStored.empty()) return;
    const std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    if (!pDb || !pDb->SaveMessage(delivered, arrStored))
        LogError(u"Message %ld of agent %ld could not be stored for its recipients", delivered.GetId(),
                 delivered.GetSenderId());
}

int CQelApp::QueueAnnotationSave(LONG nRequestId, const CAnnotation& annotation, bool bFlag, int nRequestKind,
                                 int nSourceId)
{
    auto pRequest = std::make_unique<CStatAnnotationSave>();
    pRequest->nRequestId = nRequestId;
    pRequest->pAnnotation = std::make_shared<CAnnotation>(annotation);
    pRequest->bFlag = bFlag;
    pRequest->nRequestKind = nRequestKind;
    pRequest->nSourceId = nSourceId;
    if (!PostToStatDbThread(CStatAnnotationSave::WM_STAT_SAVE_ANNOTATION, 0, reinterpret_cast<LPARAM>(pRequest.get())))
        return -1;
    pRequest.release();
    return 0;
}

void CQelApp::OnAnnotationSaved(LONG nAgentId, bool bSuccess, LONG nRequestId, const CAnnotation& annotation)
{
    if (CAgentSockets* pSockets = SocketsOf(nAgentId))
        pSockets->SendCatiAnnotationUpdate(bSuccess, static_cast<int>(nRequestId), annotation);
}
