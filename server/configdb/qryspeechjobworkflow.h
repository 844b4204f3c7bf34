// CQrySpeechJobWorkflow: the binding of [dbo].[SpeechJobWorkflow]: the keyword workflows of a speech job; renumbered at every save.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechJobWorkflow : public CConfigBinding {
public:
    explicit CQrySpeechJobWorkflow(CDatabase* pDatabase);
    ~CQrySpeechJobWorkflow() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechJobWorkflowID = 0;
    CString m_Name;
    BOOL m_IsAllBranchesToBeFulfilled = FALSE;
    CString m_Comment;
    LONG m_SpeechJobID = 0;
};
