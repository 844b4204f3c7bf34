/*
 * Binds the columns of ReportsFilter and can restrict the query to the entries of one report.
 * Sequence is bound as plain data; this class sets no sort on it.
 */
#include "server/configdb/qryreportsfilter.h"

CQryReportsFilter::CQryReportsFilter(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ReportsFilter")
{
    // Twelve, the number of Bind calls in DoFieldExchange; the two have to change together.
    m_nFields = 12;
}

CQryReportsFilter::~CQryReportsFilter() = default;

void CQryReportsFilter::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ComparisonOperator", m_ComparisonOperator);
    Bind(pFX, u"FieldName", m_FieldName);
    Bind(pFX, u"FieldType", m_FieldType);
    Bind(pFX, u"IsOperator", m_IsOperator);
    Bind(pFX, u"nValue1", m_nValue1);
    Bind(pFX, u"nValue2", m_nValue2);
    Bind(pFX, u"ReportID", m_ReportID);
    Bind(pFX, u"Sequence", m_Sequence);
    Bind(pFX, u"strValue", m_strValue);
    Bind(pFX, u"TableName", m_TableName);
    Bind(pFX, u"ValueType", m_ValueType);
    Bind(pFX, u"strFormulaName", m_strFormulaName);
}

BOOL CQryReportsFilter::FilterByReportID(int nReportId)
{
    CString strFilter;
    // An id of 7 gives [ReportID]=7; a number needs no quotes in the condition.
    strFilter.Format(u"[ReportID]=%d", nReportId);
    return ApplyFilter(strFilter);
}
