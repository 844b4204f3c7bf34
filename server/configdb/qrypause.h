// CQryPause: the binding of [Pauses]: the pause reasons agents choose from.
#pragma once

#include "server/configdb/configbinding.h"

class CQryPause : public CConfigBinding {
public:
    explicit CQryPause(CDatabase* pDatabase);
    ~CQryPause() override;

    void DoFieldExchange(CFieldExchange* pFX) override;
    // "[PauseID] = %d"
    BOOL FilterByPauseID(int nPauseId);

    LONG m_PauseID = 0;
    CString m_Name;
    BOOL m_Deleted = FALSE;
    CString m_Description;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
