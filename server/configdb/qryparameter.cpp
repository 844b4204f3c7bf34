/*
 * Maps four parameter columns to members and selects the parameters of one project.
 */
#include "server/configdb/qryparameter.h"

CQryParameter::CQryParameter(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Parameters")
{
    // Equals the number of Bind calls below.
    m_nFields = 4;
}

CQryParameter::~CQryParameter() = default;

void CQryParameter::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ParameterID", m_ParameterID);
    Bind(pFX, u"ParameterName", m_ParameterName);
    Bind(pFX, u"ParameterDefault", m_ParameterDefault);
    Bind(pFX, u"ProjectID", m_ProjectID);
}

BOOL CQryParameter::FilterByProjectID(int nProjectID)
{
    CString strFilter;
    // Project 8 gives "[ProjectID] = 8", which can match several rows, one for each parameter.
    strFilter.Format(u"[ProjectID] = %d", nProjectID);
    return ApplyFilter(strFilter);
}
