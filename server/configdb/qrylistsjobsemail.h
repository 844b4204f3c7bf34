// CQryListsJobsEmail: the binding of [dbo].[ListsJobsEmail]: the settings of the mailing jobs of contact lists, keyed by the job's Id.
#pragma once

#include "server/configdb/configbinding.h"

class CQryListsJobsEmail : public CConfigBinding {
public:
    explicit CQryListsJobsEmail(CDatabase* pDatabase);
    ~CQryListsJobsEmail() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[JobID] = %d"
    BOOL FilterByJobID(int nId);

    LONG m_JobID = 0;
    LONG m_EmailType = 0;
    LONG m_MaxNrOfMails = 0;
    LONG m_MinTimeSinceLastCall = 0;
    LONG m_TelIncludeSettings = 2;
    CString m_TelIncludeResults;
};
