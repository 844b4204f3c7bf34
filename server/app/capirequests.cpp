// The main thread's side of the face-to-face clients: the idle close, the completions of the survey-list
// and quota-list requests, and the delivery of the messages agents send.
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/messages/message.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/base/mainthreadfeeds.h"
#include "server/configdb/qeldb.h"
#include "server/sockets/capisurveys.h"

namespace {

constexpr LONG SUPERVISORS = -3;

CAgentSockets* CapiSockets(LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    return pAgent ? pAgent->GetSockets().get() : nullptr;
}

}  // namespace

void CQelApp::OnCapiIdleTimeout(WPARAM /*wParam*/, LPARAM lParam)
{
    if (CAgentSockets* pSockets = CapiSockets(static_cast<LONG>(lParam))) pSockets->CloseCapiConnection();
}

void CQelApp::OnCapiSurveyList(WPARAM /*wParam*/, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CCapiReadyRequest>(static_cast<UINT_PTR>(lParam));
    if (!pRecord || !pRecord->pCounter) return;
    // Ready or not, the survey has answered; the last answer sends the list.
    if (pRecord->pCounter->fetch_sub(1) != 1) return;
    if (CAgentSockets* pSockets = CapiSockets(pRecord->nAgentId)) pSockets->SendCapiSurveyList();
}

void CQelApp::OnListQuotaBroadcast(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CCapiReadyRequest>(static_cast<UINT_PTR>(lParam));
    if (!pRecord || !pRecord->pCounter) return;
    if (wParam != 0)
        SendCapiSurveyQuota(pRecord->nSurveyId, pRecord->nAgentId, pRecord->pCounter);
    else
        CountDownCapiQuotaRequest(pRecord->nAgentId, pRecord->pCounter);
}

void CQelApp::SendCapiSurveyQuota(LONG nSurveyId, LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter)
{
    const bool bLast = pCounter && pCounter->fetch_sub(1) == 1;
    CAgentSockets* pSockets = CapiSockets(nAgentId);
    if (!pSockets) return;
    pSockets->SendCapiSurveyQuota(nSurveyId);
    if (bLast) pSockets->SendToCapi(u"LSTQTA\r");
}

void CQelApp::CountDownCapiQuotaRequest(LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter)
{
    if (!pCounter || pCounter->fetch_sub(1) != 1) return;
    if (CAgentSockets* pSockets = CapiSockets(nAgentId)) pSockets->SendToCapi(u"LSTQTA\r");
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
        // The server's own message view (-3) needs the administration window: kept for it, as for an
        // agent who is away.
        if (nId == SUPERVISORS) {
            arrStored.push_back(nId);
            continue;
        }
        const std::shared_ptr<const CAgent> pAgent = nId > 0 ? CAgent::GetObject(nId) : nullptr;
        if (!pAgent) continue;
        CAgentSockets* pSockets = pAgent->GetSockets().get();
        if (pSockets && (pSockets->SendCatiMessage(delivered) || pSockets->SendCapiMessage(delivered, -1))) continue;
        // The message waits in the configuration database for the agent's next logon.
        arrStored.push_back(nId);
    }
    if (arrStored.empty()) return;
    const std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    if (!pDb || !pDb->SaveMessage(delivered, arrStored))
        LogError(u"Message %ld of agent %ld could not be stored for its recipients", delivered.GetId(),
                 delivered.GetSenderId());
}
