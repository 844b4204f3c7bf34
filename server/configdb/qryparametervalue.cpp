/*
 * Maps five columns of a parameter value to members and selects the values of one route.
 */
#include "server/configdb/qryparametervalue.h"

CQryParameterValue::CQryParameterValue(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ParameterValues")
{
    // Equals the number of Bind calls below.
    m_nFields = 5;
}

CQryParameterValue::~CQryParameterValue() = default;

void CQryParameterValue::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ParameterValueID", m_ParameterValueID);
    Bind(pFX, u"ParameterID", m_ParameterID);
    Bind(pFX, u"Value", m_Value);
    Bind(pFX, u"RouteID", m_RouteID);
    Bind(pFX, u"Deleted", m_Deleted);
}

BOOL CQryParameterValue::FilterByRouteID(int nRouteID)
{
    CString strFilter;
    // Deleted is not part of the condition, so the caller has to test m_Deleted to leave such rows
    // out.
    strFilter.Format(u"[RouteID] = %d", nRouteID);
    return ApplyFilter(strFilter);
}
