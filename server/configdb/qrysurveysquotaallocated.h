// CQrySurveysQuotaAllocated: the binding of [SurveysQuotaAllocated]: the targets and counts of quota nodes allotted to single agents.
// The table keeps MaximumTargetCount as a float column: it is bound to a double, which holds every
// 32-bit count exactly.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySurveysQuotaAllocated : public CConfigBinding {
public:
    explicit CQrySurveysQuotaAllocated(CDatabase* pDatabase);
    ~CQrySurveysQuotaAllocated() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SurveyId = 0;
    LONG m_QuotaToken = 0;
    LONG m_AgentId = 0;
    LONG m_Mode = 0;
    LONG m_MinimumTargetCount = 0;
    float m_MinimumTargetPercentage = 0;
    LONG m_MinimumTargetType = 2;
    double m_MaximumTargetCount = 0;
    float m_MaximumTargetPercentage = 0;
    LONG m_MaximumTargetType = 2;
    LONG m_CompletedCount = 0;
    LONG m_IncompletedCount = 0;
};
