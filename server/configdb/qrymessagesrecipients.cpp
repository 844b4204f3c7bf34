/*
 * Maps pairs of message and agent to members, read as a snapshot by default.
 */
#include "server/configdb/qrymessagesrecipients.h"

CQryMessagesRecipients::CQryMessagesRecipients(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"MessagesRecipients")
{
    m_nFields = 2;
    // Used when Open is given no explicit type; a snapshot is a static, scrollable result.
    m_nDefaultType = snapshot;
}

CQryMessagesRecipients::~CQryMessagesRecipients() = default;

void CQryMessagesRecipients::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"MessageId", m_MessageId);
    Bind(pFX, u"AgentId", m_AgentId);
}
