/*
 * Reads the share of a quota node given to an agent, with its targets and its counts.
 */
#include "server/configdb/qrysurveysquotaallocated.h"

CQrySurveysQuotaAllocated::CQrySurveysQuotaAllocated(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysQuotaAllocated")
{
    // Equals the twelve Bind calls below.
    m_nFields = 12;
}

CQrySurveysQuotaAllocated::~CQrySurveysQuotaAllocated() = default;

void CQrySurveysQuotaAllocated::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SurveyId", m_SurveyId);
    // Together with SurveyId this leads to the node in SurveysQuota; the token alone does not name
    // the survey.
    Bind(pFX, u"QuotaToken", m_QuotaToken);
    Bind(pFX, u"AgentId", m_AgentId);
    Bind(pFX, u"Mode", m_Mode);
    Bind(pFX, u"MinimumTargetCount", m_MinimumTargetCount);
    Bind(pFX, u"MinimumTargetPercentage", m_MinimumTargetPercentage);
    Bind(pFX, u"MinimumTargetType", m_MinimumTargetType);
    // Bound to a double, unlike the minimum count, so convert before using it as a whole number.
    Bind(pFX, u"MaximumTargetCount", m_MaximumTargetCount);
    Bind(pFX, u"MaximumTargetPercentage", m_MaximumTargetPercentage);
    Bind(pFX, u"MaximumTargetType", m_MaximumTargetType);
    Bind(pFX, u"CompletedCount", m_CompletedCount);
    Bind(pFX, u"IncompletedCount", m_IncompletedCount);
}
