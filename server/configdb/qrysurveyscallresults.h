// CQrySurveysCallResults: the binding of [SurveysCallResults]: the call-result list of each task, one row per result.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySurveysCallResults : public CConfigBinding {
public:
    explicit CQrySurveysCallResults(CDatabase* pDatabase);
    ~CQrySurveysCallResults() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[SurveyId] = %d"
    BOOL FilterBySurveyId(LONG nSurveyId);

    LONG m_SurveyId = 0;
    LONG m_Result = 0;
    LONG m_SubResult = 0;
    CString m_Description;
    BOOL m_ShowOnCati = TRUE;
    BOOL m_DropCall = FALSE;
};
