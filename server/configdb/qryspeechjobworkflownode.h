// CQrySpeechJobWorkflowNode: the binding of [dbo].[SpeechJobWorkflowNode]: the nodes of a workflow, numbered by the workflow.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechJobWorkflowNode : public CConfigBinding {
public:
    explicit CQrySpeechJobWorkflowNode(CDatabase* pDatabase);
    ~CQrySpeechJobWorkflowNode() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechJobWorkflowNodeID = 0;
    LONG m_SpeechJobWorkflowID = 0;
    CString m_Name;
    BOOL m_IsEnabled = FALSE;
    LONG m_AmountOfPreviousNodesToBeFulfilled = 0;
    LONG m_ShouldBeSaidBy = 0;
    LONG m_ValidWhenAmountOfKeywordCriteria = 0;
    LONG m_OccurenceType = 0;
    LONG m_AnonymizeLength = 0;
    LONG m_AnonymizeStartOffset = 0;
    CString m_Comment;
};
