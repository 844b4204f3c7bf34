// Calls of lists that want the agent to acknowledge a call before it is put through: the agent's client
// shows the contact's message, and its answer lets the telephony server connect the call, or, without a
// telephony server, starts it here. The two maps are never locked together, and no lock is held while a
// line is sent.
#include <memory>

#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/tasks/task.h"
#include "server/agents/agentruntime.h"
#include "server/app/qelapp.h"
#include "server/callflow/callflow.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/timetools.h"

void CQelApp::OnTelephonyCallAck(LONG nCallId, LONG nVocatraCallId, LONG nAgentId)
{
    CSmartPtr<CContact> pContact = FindCall(nCallId);
    if (pContact.IsEmpty()) return;
    pContact->SetVocatraCallId(nVocatraCallId);
    if (!CAgent::GetObject(nAgentId)) return;
    if (!m_pAgentRuntime || !m_pAgentRuntime->HasCatiSocket(nAgentId)) return;
    m_pAgentRuntime->SendCallAcknowledgement(nAgentId, nVocatraCallId, pContact->GetCallAcknowledgementMessage());
    std::lock_guard<std::mutex> lock(m_csCallAcks);
    m_mapCallAcks[nVocatraCallId] = pContact;
}

void CQelApp::OnAgentCallAck(LONG nAgentId, LONG nVocatraCallId)
{
    CSmartPtr<CContact> pContact;
    {
        std::lock_guard<std::mutex> lock(m_csCallAcks);
        const auto it = m_mapCallAcks.find(nVocatraCallId);
        if (it == m_mapCallAcks.end()) return;
        pContact = it->second;
        m_mapCallAcks.erase(it);
    }
    const LONG nTaskId = pContact->GetTaskId();
    if (!CTasks::GetObject(nTaskId)) return;
    if (!CAgent::GetObject(nAgentId)) return;
    if (m_pTelephonyLink) {
        m_pTelephonyLink->SendCallAcknowledgement(nVocatraCallId, nAgentId);
        return;
    }
    if (!m_pCallFlow) return;
    const LONG nCallId = pContact->GetCallId();
    m_pCallFlow->OnResultDial(nCallId, nVocatraCallId, nAgentId, 0);
    if (pContact->IsInterviewFiltered()) return;
    CCallStatRecord record;
    record.nKind = CCallStatRecord::KIND_CALL_STARTED;
    record.nCallId = nCallId;
    record.odtTimeUtc = CTimeTools::GetCurrentTimeUTC();
    record.nUtcOffset = pContact->GetCurrentUTCOffset();
    record.SetAgent(nAgentId, m_pAgentRuntime);
    record.nTaskId = nTaskId;
    record.nListId = pContact->GetListId();
    m_pCallFlow->OnCallStat(record);
}

bool CQelApp::IsCallAwaitingAck(LONG nVocatraCallId)
{
    std::lock_guard<std::mutex> lock(m_csCallAcks);
    return m_mapCallAcks.count(nVocatraCallId) != 0;
}
