/*
 * Reads skill requirements, either one by its own id or all those of a survey. Both filter methods
 * replace the whole filter, so the later call wins and the two conditions never combine.
 */
#include "server/configdb/qrysurveysskillsminimum.h"

CQrySurveysSkillsMinimum::CQrySurveysSkillsMinimum(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysSkillsMinimum")
{
    m_nFields = 6;
}

CQrySurveysSkillsMinimum::~CQrySurveysSkillsMinimum() = default;

void CQrySurveysSkillsMinimum::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SkillMinimumId", m_SkillMinimumId);
    Bind(pFX, u"SurveyId", m_SurveyId);
    Bind(pFX, u"QuestionCode", m_QuestionCode);
    Bind(pFX, u"QuestionResponse", m_QuestionResponse);
    Bind(pFX, u"SkillId", m_SkillId);
    Bind(pFX, u"SkillMinimum", m_SkillMinimum);
}

BOOL CQrySurveysSkillsMinimum::FilterBySkillMinimumId(LONG nSkillMinimumId)
{
    CString strFilter;
    strFilter.Format(u"[SkillMinimumId]=%d", nSkillMinimumId);
    m_strFilter = strFilter;
    // Requery runs an open recordset again with the new filter; a closed one must be opened, and
    // the null SQL argument makes it build its default query.
    return IsOpen() ? Requery() : Open(AFX_DB_USE_DEFAULT_TYPE, nullptr, none);
}

// Can yield several rows, so the caller has to step through them.
BOOL CQrySurveysSkillsMinimum::FilterBySurveyId(LONG nSurveyId)
{
    CString strFilter;
    strFilter.Format(u"[SurveyId]=%d", nSurveyId);
    m_strFilter = strFilter;
    return IsOpen() ? Requery() : Open(AFX_DB_USE_DEFAULT_TYPE, nullptr, none);
}
