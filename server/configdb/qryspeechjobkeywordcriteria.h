// CQrySpeechJobKeywordCriteria: the binding of [dbo].[SpeechJobKeywordCriteria]: the keyword criteria of the nodes of a workflow.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechJobKeywordCriteria : public CConfigBinding {
public:
    explicit CQrySpeechJobKeywordCriteria(CDatabase* pDatabase);
    ~CQrySpeechJobKeywordCriteria() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechJobKeywordCriteriaID = 0;
    LONG m_SpeechJobWorkflowID = 0;
    LONG m_SpeechJobWorkflowNodeID = 0;
    LONG m_SpeechKeywordGroupID = 0;
    LONG m_AmountOfOccurenceBeforeNotifyAgent = 0;
    LONG m_AmountOfOccurenceBeforeNotifySupervisor = 0;
};
