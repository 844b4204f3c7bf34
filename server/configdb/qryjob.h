// CQryJob: the binding of [dbo].[Jobs]: the jobs of every kind: the common row of each job (its kind's own settings stand in the kind's table under the same Id).
#pragma once

#include "server/configdb/configbinding.h"

class CQryJob : public CConfigBinding {
public:
    explicit CQryJob(CDatabase* pDatabase);
    ~CQryJob() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_JobID = 0;
    CString m_Name;
    BOOL m_Deleted = FALSE;
    CString m_Description;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    LONG m_Type = 0;
};
