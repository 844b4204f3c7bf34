// CQrySurveysQuotaOptions: the binding of [SurveysQuotaOptions]: the quota options of a survey, one row per survey.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySurveysQuotaOptions : public CConfigBinding {
public:
    explicit CQrySurveysQuotaOptions(CDatabase* pDatabase);
    ~CQrySurveysQuotaOptions() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SurveyId = 0;
    BOOL m_UseInInterviewData = FALSE;
    BOOL m_SingleTarget = FALSE;
    LONG m_NoTargetLineDistribution = 0;
    BOOL m_AutoGroupUnusedLines = FALSE;
    LONG m_DelaySaveCachedValues = 0;
    LONG m_QuotaTreeRevisionNumber = 0;
    BOOL m_ShowQuotaInTevraClient = FALSE;
    LONG m_InterviewQuotaType = 1;
    BOOL m_QuotaSaveCounts = TRUE;
    LONG m_DefaultAllowOverQuota = 2;
};
