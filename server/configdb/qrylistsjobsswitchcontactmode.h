// CQryListsJobsSwitchContactMode: the binding of [dbo].[ListsJobsSwitchContactMode]: the settings of the contact-mode switch jobs of contact lists, keyed by the job's Id.
#pragma once

#include "server/configdb/configbinding.h"

class CQryListsJobsSwitchContactMode : public CConfigBinding {
public:
    explicit CQryListsJobsSwitchContactMode(CDatabase* pDatabase);
    ~CQryListsJobsSwitchContactMode() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[JobID] = %d"
    BOOL FilterByJobID(int nId);

    LONG m_JobID = 0;
    LONG m_SwitchContactModeType = 0;
    BOOL m_WebIncludeMailedNoReply = FALSE;
    BOOL m_WebIncludeAbandoned = FALSE;
    LONG m_TelIncludeSettings = 2;
    CString m_TelIncludeCalledResults;
};
