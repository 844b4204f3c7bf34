// CQrySpeechJob: the binding of [dbo].[SpeechJob]: the options of the speech-analytics jobs, keyed by the job's Id.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechJob : public CConfigBinding {
public:
    explicit CQrySpeechJob(CDatabase* pDatabase);
    ~CQrySpeechJob() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechJobID = 0;
    BOOL m_IsEmailReporting = FALSE;
    BOOL m_IsDemographicInformation = FALSE;
    BOOL m_IsTextBasedAnalytics = FALSE;
    BOOL m_IsRealTimeProcessing = FALSE;
    BOOL m_IsVoiceBiometryProcessing = FALSE;
};
