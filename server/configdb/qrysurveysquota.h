// CQrySurveysQuota: the binding of [SurveysQuota]: the nodes of survey quota trees: the root (token 0) and every response,
// with the fields of its question repeated.
#pragma once

#include "server/configdb/configbinding.h"

// Holds one node at a time; a caller that needs the whole tree must copy the members out before
// moving to the next row.
class CQrySurveysQuota : public CConfigBinding {
public:
    explicit CQrySurveysQuota(CDatabase* pDatabase);
    ~CQrySurveysQuota() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SurveyId = 0;
    LONG m_QuotaToken = 0;
    // A node directly below the root has 0 here, so recognise the root by its own token and not by
    // this value.
    LONG m_QuotaParentToken = 0;
    // The question's fields are repeated on each of its responses, so a change to them has to
    // reach all those rows.
    LONG m_QuestionId = 0;
    LONG m_QuestionType = 0;
    CString m_QuestionShortcut;
    CString m_QuestionImport;
    LONG m_QuestionImportType = 0;
    LONG m_QuestionClosedImportType = 0;
    LONG m_ResponseId = 0;
    CString m_ResponseText;
    LONG m_MinimumTargetCount = 0;
    // A float keeps about seven significant digits; avoid exact comparison.
    float m_MinimumTargetPercentage = 0;
    LONG m_MinimumTargetType = 0;
    LONG m_MaximumTargetCount = 0;
    float m_MaximumTargetPercentage = 0;
    LONG m_MaximumTargetType = 0;
    LONG m_Priority = 0;
    LONG m_AllowOverQuota = 0;
    LONG m_CompletedCount = 0;
    LONG m_IncompletedCount = 0;
    LONG m_AppointmentCount = 0;
    LONG m_AppointmentInQuotaCount = 0;
    LONG m_AvailableForTelephonyCount = 0;
    LONG m_AvailableForWebCount = 0;
    LONG m_AvailableCount = 0;
    LONG m_AllocatedForFexaMinimumCount = 0;
    LONG m_AllocatedForFexaMaximumCount = 0;
    LONG m_AllocatedForWebMinimumCount = 0;
    LONG m_AllocatedForWebMaximumCount = 0;
};
