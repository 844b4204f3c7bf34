/*
 * Binds the links that lead into workflow nodes. SpeechJobWorkflowNodeID is the node a link enters
 * and SourceNodeID the one it comes from; both are numbers that count only within the workflow
 * named in the same row.
 */
#include "server/configdb/qryspeechjobworkflownodelink.h"

CQrySpeechJobWorkflowNodeLink::CQrySpeechJobWorkflowNodeLink(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechJobWorkflowNodeLink", ETableText::Dbo)
{
    m_nFields = 9;
}

CQrySpeechJobWorkflowNodeLink::~CQrySpeechJobWorkflowNodeLink() = default;

void CQrySpeechJobWorkflowNodeLink::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SpeechJobWorkflowNodeLinkID", m_SpeechJobWorkflowNodeLinkID);
    Bind(pFX, u"SpeechJobWorkflowID", m_SpeechJobWorkflowID);
    Bind(pFX, u"SpeechJobWorkflowNodeID", m_SpeechJobWorkflowNodeID);
    Bind(pFX, u"Length", m_Length);
    Bind(pFX, u"TimeOffset", m_TimeOffset);
    Bind(pFX, u"SourceNodeID", m_SourceNodeID);
    Bind(pFX, u"SourceTagType", m_SourceTagType);
    Bind(pFX, u"SourceLinkType", m_SourceLinkType);
    // The one text column of the row; the eight before it are LONG.
    Bind(pFX, u"SourceData", m_SourceData);
}
