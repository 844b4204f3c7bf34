// CQrySurveysQuotaCategory: the binding of [SurveysQuotaCategory]: which quota nodes the contacts of a quota category count for,
// one row per survey, category and node. Read forward-only.
#pragma once

#include <vector>

#include "server/configdb/configbinding.h"

class CQrySurveysQuotaCategory : public CConfigBinding {
public:
    explicit CQrySurveysQuotaCategory(CDatabase* pDatabase);
    ~CQrySurveysQuotaCategory() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SurveyId = 0;
    std::vector<BYTE> m_QuotaCategory;
    LONG m_QuotaToken = 0;
};
