// CQrySpeechKeywordGroup: the binding of [dbo].[SpeechKeywordGroup]: the speech keyword groups.
#pragma once

#include "server/configdb/configbinding.h"

// Holds one keyword group. Its variants and the jobs that use it are in other tables that carry
// its id, so nothing here shows whether a group is in use.
class CQrySpeechKeywordGroup : public CConfigBinding {
public:
    explicit CQrySpeechKeywordGroup(CDatabase* pDatabase);
    ~CQrySpeechKeywordGroup() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechKeywordGroupID = 0;
    CString m_Name;
    BOOL m_Deleted = FALSE;
    CString m_Description;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
};
