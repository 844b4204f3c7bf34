// CQryCapiGroup: the binding of [CapiGroups]: the groups of CAPI (personal-interviewing) interviewers.
#pragma once

#include "server/configdb/configbinding.h"

class CQryCapiGroup : public CConfigBinding {
public:
    explicit CQryCapiGroup(CDatabase* pDatabase);
    ~CQryCapiGroup() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_CapiGroupID = 0;
    CString m_Name;
    CString m_Description;
    LONG m_SurveyID = 0;
    CString m_Alarms;
    BOOL m_Deleted = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
