// CQryListsJobsUpdateData: the binding of [dbo].[ListsJobsUpdateData]: the settings of the data-update jobs of contact lists, keyed by the job's Id.
#pragma once

#include "server/configdb/configbinding.h"

class CQryListsJobsUpdateData : public CConfigBinding {
public:
    explicit CQryListsJobsUpdateData(CDatabase* pDatabase);
    ~CQryListsJobsUpdateData() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[JobID] = %d"
    BOOL FilterByJobID(int nId);

    LONG m_JobID = 0;
    LONG m_AddCount = 0;
    CString m_UpdateFields;
};
