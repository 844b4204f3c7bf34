/*
 * Reads quota trees stored as flat rows, each naming its own node and its parent. The constructor
 * gives the base class the table and the column count, and DoFieldExchange ties the columns to the
 * members. The class has no filter method, so rows of different surveys can come mixed unless a
 * filter is set through the base class.
 */
#include "server/configdb/qrysurveysquota.h"

CQrySurveysQuota::CQrySurveysQuota(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysQuota")
{
    // Thirty Bind calls follow; the recordset relies on this count, so add or remove a column in
    // both places.
    m_nFields = 30;
}

CQrySurveysQuota::~CQrySurveysQuota() = default;

void CQrySurveysQuota::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SurveyId", m_SurveyId);
    Bind(pFX, u"QuotaToken", m_QuotaToken);
    // The parent token links the rows: token 5 with parent 3, and token 3 with parent 0, give the
    // path 0, 3, 5 from the root. Tokens must be matched within one SurveyId.
    Bind(pFX, u"QuotaParentToken", m_QuotaParentToken);
    Bind(pFX, u"QuestionId", m_QuestionId);
    Bind(pFX, u"QuestionType", m_QuestionType);
    Bind(pFX, u"QuestionShortcut", m_QuestionShortcut);
    Bind(pFX, u"QuestionImport", m_QuestionImport);
    Bind(pFX, u"QuestionImportType", m_QuestionImportType);
    Bind(pFX, u"QuestionClosedImportType", m_QuestionClosedImportType);
    Bind(pFX, u"ResponseId", m_ResponseId);
    Bind(pFX, u"ResponseText", m_ResponseText);
    Bind(pFX, u"MinimumTargetCount", m_MinimumTargetCount);
    Bind(pFX, u"MinimumTargetPercentage", m_MinimumTargetPercentage);
    Bind(pFX, u"MinimumTargetType", m_MinimumTargetType);
    Bind(pFX, u"MaximumTargetCount", m_MaximumTargetCount);
    Bind(pFX, u"MaximumTargetPercentage", m_MaximumTargetPercentage);
    Bind(pFX, u"MaximumTargetType", m_MaximumTargetType);
    Bind(pFX, u"Priority", m_Priority);
    Bind(pFX, u"AllowOverQuota", m_AllowOverQuota);
    Bind(pFX, u"CompletedCount", m_CompletedCount);
    Bind(pFX, u"IncompletedCount", m_IncompletedCount);
    Bind(pFX, u"AppointmentCount", m_AppointmentCount);
    Bind(pFX, u"AppointmentInQuotaCount", m_AppointmentInQuotaCount);
    Bind(pFX, u"AvailableForTelephonyCount", m_AvailableForTelephonyCount);
    Bind(pFX, u"AvailableForWebCount", m_AvailableForWebCount);
    Bind(pFX, u"AvailableCount", m_AvailableCount);
    Bind(pFX, u"AllocatedForFexaMinimumCount", m_AllocatedForFexaMinimumCount);
    Bind(pFX, u"AllocatedForFexaMaximumCount", m_AllocatedForFexaMaximumCount);
    Bind(pFX, u"AllocatedForWebMinimumCount", m_AllocatedForWebMinimumCount);
    Bind(pFX, u"AllocatedForWebMaximumCount", m_AllocatedForWebMaximumCount);
}
