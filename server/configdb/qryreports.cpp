/*
 * Ties rows of the Reports table to members: the constructor fixes the column count,
 * DoFieldExchange binds that many, and FilterByReportID hands ApplyFilter a condition on the id.
 */
#include "server/configdb/qryreports.h"

CQryReports::CQryReports(CDatabase* pDatabase, bool bWithFile)
    : CConfigBinding(pDatabase, u"Reports"), m_bWithFile(bWithFile)
{
    // Must match the Bind calls below: seven, plus ReportFile when the flag is set.
    m_nFields = bWithFile ? 8 : 7;
    // A default COleDateTime counts as a valid date; null marks that there is no value yet.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryReports::~CQryReports() = default;

void CQryReports::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ReportID", m_ReportID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"IsDeleted", m_IsDeleted);
    Bind(pFX, u"Type", m_Type);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    if (m_bWithFile) Bind(pFX, u"ReportFile", m_ReportFile);
}

BOOL CQryReports::FilterByReportID(int nReportId)
{
    CString strFilter;
    strFilter.Format(u"[ReportID] = %d", nReportId);
    return ApplyFilter(strFilter);
}
