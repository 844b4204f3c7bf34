/*
 * Maps four message columns to members; Deleted is bound like the rest, so callers can tell
 * deleted texts apart.
 */
#include "server/configdb/qrypredefinedmessage.h"

CQryPredefinedMessage::CQryPredefinedMessage(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"PredefinedMessages")
{
    // Equals the number of Bind calls below.
    m_nFields = 4;
}

CQryPredefinedMessage::~CQryPredefinedMessage() = default;

void CQryPredefinedMessage::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"MessageID", m_MessageID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Text", m_Text);
    Bind(pFX, u"Deleted", m_Deleted);
}
