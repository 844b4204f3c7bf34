/*
 * Reads the links between quota categories and quota nodes.
 */
#include "server/configdb/qrysurveysquotacategory.h"

CQrySurveysQuotaCategory::CQrySurveysQuotaCategory(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysQuotaCategory")
{
    // Kept equal to the Bind calls below.
    m_nFields = 3;
}

CQrySurveysQuotaCategory::~CQrySurveysQuotaCategory() = default;

void CQrySurveysQuotaCategory::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SurveyId", m_SurveyId);
    // Raw bytes, not text: compare length and content.
    Bind(pFX, u"QuotaCategory", m_QuotaCategory);
    Bind(pFX, u"QuotaToken", m_QuotaToken);
}
