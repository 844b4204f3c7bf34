// CQryProject: the binding of [Projects]: the projects.
#pragma once

#include "server/configdb/configbinding.h"

class CQryProject : public CConfigBinding {
public:
    explicit CQryProject(CDatabase* pDatabase);
    ~CQryProject() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_ProjectID = 0;
    // A separate column from m_ProjectID; do not use one number in place of the other.
    LONG m_KvProjectID = 0;
    CString m_ProjectName;
    CString m_Description;
    BOOL m_Deleted = FALSE;
    LONG m_MaxSimultaneousCalls = 0;
    CString m_ProjectCallBackOptions;
    CString m_ProjectCallBackScript;
    // The only flag here that starts as TRUE.
    BOOL m_NoFreshCallsOutsideShifts = TRUE;
    LONG m_NoAnswerTime = 0;
    BOOL m_AnswerMachineDetection = FALSE;
    BOOL m_FaxDetection = FALSE;
    LONG m_ScriptID = 0;
    BOOL m_IsForceUnusedContacts = FALSE;
    // Starts at 0.1 rather than zero, and is a double because a LONG would cut 0.1 to 0.
    double m_ForceUnusedContactsLevel = 0.1;
};
