/*
 * Reads the quota settings of surveys, which apply to a survey's quota as a whole and not to
 * single nodes.
 */
#include "server/configdb/qrysurveysquotaoptions.h"

CQrySurveysQuotaOptions::CQrySurveysQuotaOptions(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysQuotaOptions")
{
    // Must stay equal to the eleven Bind calls below.
    m_nFields = 11;
}

CQrySurveysQuotaOptions::~CQrySurveysQuotaOptions() = default;

void CQrySurveysQuotaOptions::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SurveyId", m_SurveyId);
    Bind(pFX, u"UseInInterviewData", m_UseInInterviewData);
    Bind(pFX, u"SingleTarget", m_SingleTarget);
    Bind(pFX, u"NoTargetLineDistribution", m_NoTargetLineDistribution);
    Bind(pFX, u"AutoGroupUnusedLines", m_AutoGroupUnusedLines);
    Bind(pFX, u"DelaySaveCachedValues", m_DelaySaveCachedValues);
    Bind(pFX, u"QuotaTreeRevisionNumber", m_QuotaTreeRevisionNumber);
    Bind(pFX, u"ShowQuotaInTevraClient", m_ShowQuotaInTevraClient);
    // This member, QuotaSaveCounts and DefaultAllowOverQuota start at 1, TRUE and 2, so an object
    // that has not read a row is not all zeros.
    Bind(pFX, u"InterviewQuotaType", m_InterviewQuotaType);
    Bind(pFX, u"QuotaSaveCounts", m_QuotaSaveCounts);
    Bind(pFX, u"DefaultAllowOverQuota", m_DefaultAllowOverQuota);
}
