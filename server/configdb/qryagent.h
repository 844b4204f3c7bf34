// CQryAgent: the binding of the agents table, [Agents]. Like every table binding it names its table, binds
// its columns in a fixed order to public members (m_ and the column name) and holds no logic; the column
// types and lengths are the table's (CConfigBinding). The configuration database reads and writes agents
// through it. It never opens a connection of its own.
#pragma once

#include "server/configdb/configbinding.h"

class CQryAgent : public CConfigBinding {
public:
    explicit CQryAgent(CDatabase* pDatabase);
    ~CQryAgent() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_AgentID = 0;
    CString m_Name;
    CString m_FirstName;
    CString m_Address1;
    CString m_Address2;
    CString m_Email;
    CString m_Description;
    CString m_SkillValues;
    LONG m_OutboundGroupID = 0;
    LONG m_RestrictionsID = 0;
    LONG m_CoverageRoute = 0;
    CString m_Password;
    CString m_EncryptedPassword;
    BOOL m_Deleted = FALSE;
    BOOL m_Record = FALSE;
    BOOL m_RecordStereo = FALSE;
    BOOL m_SoftphoneTrace = FALSE;
    CString m_Alarms;
    CString m_NTAccount;
    CString m_PauseAlarms;
    // The member's starting value, a new agent's number of contacts; it never reaches the table, whose
    // column default (2) fills a row added without it, since AddNew resets every member.
    LONG m_MaxNumberOfContacts = 5;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    CString m_UserName;
    CString m_Broker;
};
