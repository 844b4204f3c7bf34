/*
 * Reads the call results defined for the tasks, narrowed to one task through FilterBySurveyId.
 */
#include "server/configdb/qrysurveyscallresults.h"

CQrySurveysCallResults::CQrySurveysCallResults(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysCallResults")
{
    // Matches the six Bind calls below and must change with them.
    m_nFields = 6;
}

CQrySurveysCallResults::~CQrySurveysCallResults() = default;

void CQrySurveysCallResults::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SurveyId", m_SurveyId);
    // Result and SubResult are separate columns, so a lookup by Result alone can meet several rows
    // of one task.
    Bind(pFX, u"Result", m_Result);
    Bind(pFX, u"SubResult", m_SubResult);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"ShowOnCati", m_ShowOnCati);
    Bind(pFX, u"DropCall", m_DropCall);
}

BOOL CQrySurveysCallResults::FilterBySurveyId(LONG nSurveyId)
{
    CString strFilter;
    strFilter.Format(u"[SurveyId] = %d", nSurveyId);
    return ApplyFilter(strFilter);
}
