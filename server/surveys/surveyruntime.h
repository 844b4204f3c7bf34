// CSurveyRuntime: the surveys' run-time as the other areas of the server ask for it (ISurveyRuntime),
// served from the survey tasks and their states. What later work builds (interview reads, writes and
// deletions, files sent for a survey, the quota's edits) answers its refusal here and frees what it was
// handed.
#pragma once

#include "server/base/requesterlinks.h"

class CSurveyRuntime : public ISurveyRuntime {
public:
    // The one server the start-up installs.
    static CSurveyRuntime& Get();

    bool IsLoaded(LONG nSurveyId) override;
    // Modes 0 to 2 answer the survey's set-ready result; a message is answered whenever the survey task
    // has its server state (true), and not at all without one (false).
    bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) override;
    bool UpdateCompleted(LONG nSurveyId, bool bFlag) override;
    void CompleteSurveyReload(int nSourceId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                              LONG nOptions) override;
    // bWait, bAlsoWriteThread.
    void StopSurveyThreads(LONG nSurveyId, bool bFlag1, bool bFlag2) override;
    void UpdateQuotaForContact(LONG nSurveyId, const CContact& contact, bool bSkipReachedCheck) override;

    // ---- Refused until their work is built ----
    void SendInterviewData(LONG nSurveyId, int nSourceId, LONG nRequestId, LONG nValue, int nFormat,
                           bool bFlag) override;
    bool WriteInterviewFromMemory(LONG nSurveyId, LONG nSourceValue, std::vector<BYTE>& arrData, LONG nValue2,
                                  LONG nValue3, LONG nValue4, LONG nValue5, BYTE nFlag, LONGLONG nValue6) override;
    void AddInterview(LONG nSurveyId, LONG nValue, const CString& strXml, LONG nValue2) override;
    void DeleteInterviews(LONG nSurveyId, int nSourceId, const std::vector<int>& arrInterviewIds) override;
    void SendInterviewToSupervisor(LONG nSurveyId, int nSourceId, LONG nInterviewId) override;
    void UpdateEncryptionData(LONG nSurveyId) override;
    void RequestInterviewForWeb(LONG nSurveyId, LONG nValue1, LONG nValue2, LONG nValue3,
                                const std::vector<LONG>& key) override;
    bool IsQuotaBeingEdited(LONG nSurveyId) override;
    void SetQuotaRecomputePending(LONG nSurveyId, bool bPending) override;
    bool SynchroniseQuotaAgents(LONG nSurveyId) override;
    void RefreshQuotaRuntimeValues(LONG nSurveyId) override;
    void BroadcastSurveyQuota(LONG nSurveyId) override;
    void ReceiveSurveyFile(LONG nTaskId, int nSourceId, std::vector<BYTE>& arrData, LONG nValue1, bool bAllocated,
                           const CString& strFileName, LONGLONG nValue2) override;
    void ReceiveFile(LONG nTaskId, int nSourceId, std::vector<BYTE>& arrData, LONG nValue1, LONGLONG nValue2) override;
    void RejectFile(LONG nTaskId, int nSourceId, LONGLONG nValue2) override;
};
