/*
 * Maps the three columns of a data-update job to members and can limit the rows to a single job.
 */
#include "server/configdb/qrylistsjobsupdatedata.h"

CQryListsJobsUpdateData::CQryListsJobsUpdateData(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ListsJobsUpdateData", ETableText::Dbo)
{
    // One for each Bind call below; keep the two in step.
    m_nFields = 3;
}

CQryListsJobsUpdateData::~CQryListsJobsUpdateData() = default;

void CQryListsJobsUpdateData::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"JobID", m_JobID);
    Bind(pFX, u"AddCount", m_AddCount);
    Bind(pFX, u"UpdateFields", m_UpdateFields);
}

BOOL CQryListsJobsUpdateData::FilterByJobID(int nId)
{
    CString strFilter;
    // The Id is written as decimal digits, so job 7 gives "[JobID] = 7".
    strFilter.Format(u"[JobID] = %d", nId);
    return ApplyFilter(strFilter);
}
