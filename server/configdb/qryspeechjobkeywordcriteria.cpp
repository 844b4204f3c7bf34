/*
 * Binds the keyword criteria of workflow nodes; each row refers by id to its workflow, its node
 * and a keyword group.
 */
#include "server/configdb/qryspeechjobkeywordcriteria.h"

CQrySpeechJobKeywordCriteria::CQrySpeechJobKeywordCriteria(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechJobKeywordCriteria", ETableText::Dbo)
{
    m_nFields = 6;
}

CQrySpeechJobKeywordCriteria::~CQrySpeechJobKeywordCriteria() = default;

void CQrySpeechJobKeywordCriteria::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SpeechJobKeywordCriteriaID", m_SpeechJobKeywordCriteriaID);
    Bind(pFX, u"SpeechJobWorkflowID", m_SpeechJobWorkflowID);
    // Nodes are numbered by their workflow, so this id finds a node only together with
    // SpeechJobWorkflowID.
    Bind(pFX, u"SpeechJobWorkflowNodeID", m_SpeechJobWorkflowNodeID);
    Bind(pFX, u"SpeechKeywordGroupID", m_SpeechKeywordGroupID);
    // Reads Notify where the analytics settings have Notifying; the two literals cannot be
    // swapped.
    Bind(pFX, u"AmountOfOccurenceBeforeNotifyAgent", m_AmountOfOccurenceBeforeNotifyAgent);
    Bind(pFX, u"AmountOfOccurenceBeforeNotifySupervisor", m_AmountOfOccurenceBeforeNotifySupervisor);
}
