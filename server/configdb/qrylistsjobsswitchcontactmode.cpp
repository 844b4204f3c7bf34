/*
 * Ties six columns of the table to members through DoFieldExchange and narrows the rows to one job
 * with a text condition handed to the base class.
 */
#include "server/configdb/qrylistsjobsswitchcontactmode.h"

CQryListsJobsSwitchContactMode::CQryListsJobsSwitchContactMode(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ListsJobsSwitchContactMode", ETableText::Dbo)
{
    // Must equal the number of Bind calls in DoFieldExchange, so a new column changes both.
    m_nFields = 6;
}

CQryListsJobsSwitchContactMode::~CQryListsJobsSwitchContactMode() = default;

void CQryListsJobsSwitchContactMode::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"JobID", m_JobID);
    Bind(pFX, u"SwitchContactModeType", m_SwitchContactModeType);
    Bind(pFX, u"WebIncludeMailedNoReply", m_WebIncludeMailedNoReply);
    Bind(pFX, u"WebIncludeAbandoned", m_WebIncludeAbandoned);
    Bind(pFX, u"TelIncludeSettings", m_TelIncludeSettings);
    Bind(pFX, u"TelIncludeCalledResults", m_TelIncludeCalledResults);
}

BOOL CQryListsJobsSwitchContactMode::FilterByJobID(int nId)
{
    CString strFilter;
    // Job 42 gives "[JobID] = 42".
    strFilter.Format(u"[JobID] = %d", nId);
    return ApplyFilter(strFilter);
}
