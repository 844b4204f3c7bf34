// Requests of a running interview that only the telephony server can carry out: record the answer to a
// question (or stop), trigger (or cancel) the dialling of the next predictive call at a point of the
// interview. The application adds what only it knows and forwards each as one line; without a telephony
// server nothing is sent.
#include <memory>

#include "model/tasks/task.h"
#include "server/app/qelapp.h"
#include "server/telephony/telephonylink.h"

void CQelApp::OnStartDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue)
{
    if (m_pTelephonyLink) m_pTelephonyLink->SendDiallingTrigger(true, nVocatraCallId, nAgentId, nTaskId, nValue);
}

void CQelApp::OnCancelDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue)
{
    if (m_pTelephonyLink) m_pTelephonyLink->SendDiallingTrigger(false, nVocatraCallId, nAgentId, nTaskId, nValue);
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
    if (m_pTelephonyLink) m_pTelephonyLink->SendQuestionRecording(nQuestion, nVocatraCallId, nAgentId, strPath);
}

void CQelApp::OnReceiveEndQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId)
{
    if (m_pTelephonyLink) m_pTelephonyLink->SendQuestionRecordingEnd(nQuestion, nVocatraCallId, nAgentId);
}
