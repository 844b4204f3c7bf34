// CQryEmailBox: the binding of [EMailboxes]: the e-mail boxes whose mails are routed to agents.
#pragma once

#include "server/configdb/configbinding.h"

// Serves as the buffer of one row: a caller reads the members once the recordset stands on a row,
// or fills them between AddNew or Edit and Update. Numbers start at 0 and flags at FALSE; the two
// times get their null status in the constructor.
class CQryEmailBox : public CConfigBinding {
public:
    explicit CQryEmailBox(CDatabase* pDatabase);
    ~CQryEmailBox() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_EMailboxID = 0;
    CString m_EMailboxName;
    CString m_Sender;
    CString m_Subject;
    CString m_Name;
    CString m_Description;
    LONG m_RouteID = 0;
    LONG m_Priority = 0;
    CString m_SkillWeights;
    CString m_SkillMinimums;
    LONG m_ScriptID = 0;
    LONG m_MaxOverflowDepth = 0;
    LONG m_CheckOrder = 0;
    BOOL m_Deleted = FALSE;
    CString m_Alarms;
    BOOL m_AutoReply = FALSE;
    BOOL m_OriginalMessage = FALSE;
    CString m_MessageAutoReply;
    CString m_SubjectAutoReply;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
