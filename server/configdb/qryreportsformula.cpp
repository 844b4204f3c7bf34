/*
 * Binds ReportsFormula rows and can limit them to a single report: the count is set in the
 * constructor, the columns in DoFieldExchange, and the condition goes to ApplyFilter.
 */
#include "server/configdb/qryreportsformula.h"

CQryReportsFormula::CQryReportsFormula(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ReportsFormula")
{
    // One for each Bind in DoFieldExchange.
    m_nFields = 6;
}

CQryReportsFormula::~CQryReportsFormula() = default;

void CQryReportsFormula::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ReportID", m_ReportID);
    Bind(pFX, u"Formula", m_Formula);
    Bind(pFX, u"Value", m_Value);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"AskValue", m_AskValue);
    Bind(pFX, u"Prompt", m_Prompt);
}

BOOL CQryReportsFormula::FilterByReportID(int nReportId)
{
    CString strFilter;
    strFilter.Format(u"[ReportID]=%d", nReportId);
    // The result of ApplyFilter goes back unchanged, so the caller has to check it.
    return ApplyFilter(strFilter);
}
