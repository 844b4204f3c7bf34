// The dialling calls of the rest of the server (ITelephonyLink), carried to the telephony server over the
// command channel. Without a connected command socket the lines are dropped, as every send is.
#pragma once

#include "server/telephony/telephonylink.h"

class CVocatraSocketThread;

class CVocatraLink : public ITelephonyLink {
public:
    explicit CVocatraLink(CVocatraSocketThread* pThread) : m_pThread(pThread) {}

    // AUTDIA flags: 1 the agent chose the contact, 2 it carries a call-acknowledgement message.
    void SendAutoDial(LONG nCallId, LONG nAgentId, const CString& strPhoneNumber, const CString& strRecordFile,
                      LONG nTaskId, LONG nListId, bool bSelectedByAgent, bool bAcknowledge, const CString& strCli,
                      LONG nUtcOffset) override;
    // NOTDIA flags: 1 announce without automatic dialling (clear for a brief contact), 2 acknowledgement
    // message, 4 the agent chose the contact.
    void SendNotifyDial(LONG nCallId, LONG nAgentId, bool bHandDial, bool bAcknowledge, bool bSelectedByAgent,
                        LONG nTaskId, LONG nListId) override;
    void SendAgentSelection(LONG nAgentId) override;
    void SendDialBroadcast(const CContact& contact, const CPropertyList& properties, LONG nUtcOffset) override;
    void SendCallAcknowledgement(LONG nVocatraCallId, LONG nAgentId) override;
    void SendPredictiveStart(LONG nGroupId) override;
    void SendPredictiveStop(LONG nGroupId) override;
    // Each contact's category text and recording file come from the application.
    void SendPredictiveContacts(LONG nGroupId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                const std::vector<CSmartPtr<CContact>>& arrContacts) override;
    void SendLogoff(LONG nAgentId) override;
    void SendAgentLogon(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nExtension) override;
    void SendSupervisorLogon(LONG nAgentId, LONG nLocationId, const CString& strAddress, LONG nExtension) override;
    void SendManualDial(LONG nCallId, LONG nAgentId, const CString& strNumber, const CString& strText) override;
    void SendStartInterviewResult(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, SHORT nResult) override;
    void SendOutboundRequest(LONG nAgentId) override;
    void SendKeyInRequest(LONG nAgentId, bool bKeyIn) override;
    void SendStreamStartAnswer(LONG nVocatraCallId, SHORT nStatus, const CString& strAudioServer,
                               const CString& strStreamIds) override;
    void SendStreamStopAnswer(LONG nVocatraCallId, SHORT nStatus) override;
    void SendDiallingTrigger(bool bStart, LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue) override;
    void SendQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath) override;
    void SendQuestionRecordingEnd(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId) override;
    void SendLine(const CString& strLine) override;
    void SendEndInterview(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, bool bTaskExists, bool bChecked,
                          SHORT nResult, SHORT nSubResult, LONG nUtcOffset) override;
    void SendEndBrief(LONG nVocatraCallId, LONG nAgentId) override;
    void SendRequestPause(LONG nAgentId, LONG nPauseId) override;
    void SendCancelRequestPause(LONG nAgentId) override;
    void SendKeyInStart(LONG nAgentId, LONG nTaskId, LONG nKeyInValue) override;
    void SendKeyInStop(LONG nVocatraCallId, LONG nAgentId) override;
    void SendCallList(LONG nVocatraCallId, LONG nListId) override;
    bool IsConnected() override;

private:
    CVocatraSocketThread* m_pThread;
};
