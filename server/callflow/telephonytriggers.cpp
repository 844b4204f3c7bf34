// Requests of a running interview that only the telephony server can carry out: record the answer to a
// question (or stop), trigger (or cancel) the dialling of the next predictive call at a point of the
// interview, and a number the agent dials by hand. The application adds what only it knows and forwards
// each as one line; without a telephony server nothing is sent.
#include <memory>

#include "infra/sockets/asyncsocketex.h"
#include "model/agents/agent.h"
#include "model/tasks/task.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/telephony/vocatrasocketthread.h"

void CQelApp::OnStartDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread())
        pThread->SendCommand(u"PDTRIG %d %d %d %d\r", static_cast<int>(nVocatraCallId), static_cast<int>(nAgentId),
                             static_cast<int>(nTaskId), static_cast<int>(nValue));
}

void CQelApp::OnCancelDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread())
        pThread->SendCommand(u"PDCTRI %d %d %d %d\r", static_cast<int>(nVocatraCallId), static_cast<int>(nAgentId),
                             static_cast<int>(nTaskId), static_cast<int>(nValue));
}

void CQelApp::OnReceiveStartQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId, LONG nTaskId,
                                              const CString& strFileName)
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask) {
        LogError(u"%s Task %ld not found.", u"CQelApp::OnReceiveStartQuestionRecording", nTaskId);
        return;
    }
    // The telephony server names its files the Windows way, whatever the folder ends with.
    const CString strPath = pTask->GetWorkingDirectory() + u"\\" + strFileName;
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread())
        pThread->SendCommand(u"QRESTA %d %d %d %s\r", static_cast<int>(nQuestion), static_cast<int>(nVocatraCallId),
                             static_cast<int>(nAgentId), CAsyncSocketEx::EncodeParameter(strPath));
}

void CQelApp::OnReceiveEndQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId)
{
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread())
        pThread->SendCommand(u"QREEND %d %d %d\r", static_cast<int>(nQuestion), static_cast<int>(nVocatraCallId),
                             static_cast<int>(nAgentId));
}

void CQelApp::RequestManualCall(LONG nAgentId, LONG nCallId, const CString& strNumber, const CString& strText)
{
    if (nCallId <= 0) nCallId = GetNextCallId();
    if (CVocatraSocketThread* pThread = GetVocatraSocketThread()) {
        pThread->SendMANDIA(nCallId, nAgentId, strNumber, strText);
        return;
    }
    // Without a telephony server the dial fails at once.
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
        if (const std::shared_ptr<CAgentSockets>& pSockets = pAgent->GetSockets()) pSockets->SendManualDial(-1);
}

void CQelApp::AnswerApiManualCall(LONG /*nCallId*/, LONG /*nCode*/, LONG /*nVocatraCallId*/)
{
    // API clients' manual calls are not kept yet: no request waits for an answer.
}
