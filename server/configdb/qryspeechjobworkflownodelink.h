// CQrySpeechJobWorkflowNodeLink: the binding of [dbo].[SpeechJobWorkflowNodeLink]: the links into the nodes of a workflow.
#pragma once

#include "server/configdb/configbinding.h"

class CQrySpeechJobWorkflowNodeLink : public CConfigBinding {
public:
    explicit CQrySpeechJobWorkflowNodeLink(CDatabase* pDatabase);
    ~CQrySpeechJobWorkflowNodeLink() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_SpeechJobWorkflowNodeLinkID = 0;
    LONG m_SpeechJobWorkflowID = 0;
    LONG m_SpeechJobWorkflowNodeID = 0;
    LONG m_Length = 0;
    LONG m_TimeOffset = 0;
    LONG m_SourceNodeID = 0;
    LONG m_SourceTagType = 0;
    LONG m_SourceLinkType = 0;
    CString m_SourceData;
};
