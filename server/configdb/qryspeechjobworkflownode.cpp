/*
 * Binds the nodes of keyword workflows with the conditions attached to each. The conditions are
 * carried as stored values; nothing here evaluates them.
 */
#include "server/configdb/qryspeechjobworkflownode.h"

CQrySpeechJobWorkflowNode::CQrySpeechJobWorkflowNode(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechJobWorkflowNode", ETableText::Dbo)
{
    m_nFields = 11;
}

CQrySpeechJobWorkflowNode::~CQrySpeechJobWorkflowNode() = default;

void CQrySpeechJobWorkflowNode::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // Numbered by the workflow, so a lookup needs the workflow id from the next column as well.
    Bind(pFX, u"SpeechJobWorkflowNodeID", m_SpeechJobWorkflowNodeID);
    Bind(pFX, u"SpeechJobWorkflowID", m_SpeechJobWorkflowID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"IsEnabled", m_IsEnabled);
    // Concerns the nodes before this one, whereas ValidWhenAmountOfKeywordCriteria below concerns
    // the keyword criteria.
    Bind(pFX, u"AmountOfPreviousNodesToBeFulfilled", m_AmountOfPreviousNodesToBeFulfilled);
    Bind(pFX, u"ShouldBeSaidBy", m_ShouldBeSaidBy);
    Bind(pFX, u"ValidWhenAmountOfKeywordCriteria", m_ValidWhenAmountOfKeywordCriteria);
    Bind(pFX, u"OccurenceType", m_OccurenceType);
    Bind(pFX, u"AnonymizeLength", m_AnonymizeLength);
    Bind(pFX, u"AnonymizeStartOffset", m_AnonymizeStartOffset);
    Bind(pFX, u"Comment", m_Comment);
}
