// The application's answers to supervisors who asked for something (IAgentConnections): each finds the
// agent in the registry and sends through its hub with the console senders; an agent without a console
// gets nothing.
#pragma once

#include "server/base/requesterlinks.h"

class CAgentRequesterConnections : public IAgentConnections {
public:
    void SendSurveyModel(LONG nAgentId, int nSurveyId, bool bFlag) override;
    // The survey's monitoring text; the quota lines are the interviewer connection's own.
    void SendSurveyModelToClient(LONG nAgentId, int nSurveyId) override;
    // The console walks these lists itself; they wait for the console connection.
    void SendAlarmList(LONG nAgentId, const CAlarmList& list) override;
    void SendRecordingList(LONG nAgentId, const CRecordingList& list) override;
    void SendMessageList(LONG nAgentId, LONG nValue, const CMessageList& list) override;
    // A message with its attachments waits for the console connection's byte sender of attachments.
    void SendMessage(LONG nAgentId, const std::shared_ptr<CMessage>& pMessage, LONG nValue,
                     const std::vector<LONG>& arrRecipients) override;
    void SendMessageState(LONG nAgentId, LONG nMessageId, bool bFlag) override;
    void SendSlaValues(LONG nAgentId, LONG nSlaId, const CString& strValues) override;
    void SendToSupervisor(LONG nAgentId, const CString& strLine) override;
    // The interviews' block waits for the survey data writer.
    void SendSurveyData(LONG nAgentId, LONG nValue1, LONG nValue2, LONG nValue3, const std::vector<LONG>& arrIds) override;
    void SendListExportResult(LONG nAgentId, LONG nListId, bool bFailed, const CString& strText,
                              const CString& strPath) override;
    void SendReportResult(LONG nAgentId, LONG nReportId, const CString& strResultFile,
                          const CString& strTargetFile) override;
    void SendReportError(LONG nAgentId, LONG nReportId, LONG nErrorCode, const CString& strErrorText) override;
    void SendMailingOptions(LONG nAgentId, const CMailingOptions& options) override;
    void SendTimeSync(LONG nAgentId) override;
};
