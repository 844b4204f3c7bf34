/*
 * Exchanges the e-mail settings of list jobs with members and can narrow the recordset to one job.
 */
#include "server/configdb/qrylistsjobsemail.h"

CQryListsJobsEmail::CQryListsJobsEmail(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ListsJobsEmail", ETableText::Dbo)
{
    m_nFields = 6;
}

CQryListsJobsEmail::~CQryListsJobsEmail() = default;

void CQryListsJobsEmail::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"JobID", m_JobID);
    Bind(pFX, u"EmailType", m_EmailType);
    Bind(pFX, u"MaxNrOfMails", m_MaxNrOfMails);
    Bind(pFX, u"MinTimeSinceLastCall", m_MinTimeSinceLastCall);
    Bind(pFX, u"TelIncludeSettings", m_TelIncludeSettings);
    Bind(pFX, u"TelIncludeResults", m_TelIncludeResults);
}

// With nId 5 the condition reads "[JobID] = 5". The caller gets the result of ApplyFilter and
// should test it before relying on the members.
BOOL CQryListsJobsEmail::FilterByJobID(int nId)
{
    CString strFilter;
    strFilter.Format(u"[JobID] = %d", nId);
    return ApplyFilter(strFilter);
}
