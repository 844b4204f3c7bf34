/*
 * Binds the workflows of speech jobs. Their ids are renumbered at every save, so an id kept from
 * an earlier load may no longer name the same workflow.
 */
#include "server/configdb/qryspeechjobworkflow.h"

CQrySpeechJobWorkflow::CQrySpeechJobWorkflow(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SpeechJobWorkflow", ETableText::Dbo)
{
    // Matches the five Bind calls below.
    m_nFields = 5;
}

CQrySpeechJobWorkflow::~CQrySpeechJobWorkflow() = default;

void CQrySpeechJobWorkflow::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SpeechJobWorkflowID", m_SpeechJobWorkflowID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"IsAllBranchesToBeFulfilled", m_IsAllBranchesToBeFulfilled);
    Bind(pFX, u"Comment", m_Comment);
    Bind(pFX, u"SpeechJobID", m_SpeechJobID);
}
