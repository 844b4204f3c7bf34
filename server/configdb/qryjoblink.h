// CQryJobLink: the binding of [dbo].[JobLink]: the job links: a job applied to one object.
#pragma once

#include "server/configdb/configbinding.h"

class CQryJobLink : public CConfigBinding {
public:
    explicit CQryJobLink(CDatabase* pDatabase);
    ~CQryJobLink() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_JobLinkID = 0;
    CString m_Name;
    BOOL m_Deleted = FALSE;
    CString m_Description;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    LONG m_JobType = 0;
    LONG m_JobId = 0;
    LONG m_ObjectType = 0;
    LONG m_ObjectId = 0;
    CString m_NotificationRecipients;
};
