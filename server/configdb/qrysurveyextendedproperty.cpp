/*
 * Reads the extended properties of survey tasks, a row per value; FilterBySurveyID formats the
 * condition and the base class applies it.
 */
#include "server/configdb/qrysurveyextendedproperty.h"

CQrySurveyExtendedProperty::CQrySurveyExtendedProperty(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SurveysExtendedProperties")
{
    // Must equal the number of Bind calls below; a new column changes both.
    m_nFields = 3;
}

CQrySurveyExtendedProperty::~CQrySurveyExtendedProperty() = default;

void CQrySurveyExtendedProperty::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SurveyID", m_SurveyID);
    Bind(pFX, u"ValueID", m_ValueID);
    Bind(pFX, u"Value", m_Value);
}

BOOL CQrySurveyExtendedProperty::FilterBySurveyID(LONG nSurveyId)
{
    CString strFilter;
    // Survey 42 gives "[SurveyID] = 42".
    strFilter.Format(u"[SurveyID] = %d", nSurveyId);
    return ApplyFilter(strFilter);
}
