/*
 * Binds pairs of message and receiving agent to the members of one object.
 */
#include "server/stats/qrystatmessagesrecipients.h"

CQryStatMessagesRecipients::CQryStatMessagesRecipients(CDatabase* pDatabase)
    : CStatBinding(pDatabase, u"Statistic_MessagesRecipients")
{
    // An Open without an explicit type uses this one; a snapshot keeps its rows fixed until it is
    // queried again.
    m_nDefaultType = snapshot;
}

void CQryStatMessagesRecipients::BindColumns(CStatExchange& x)
{
    x.Column(u"MessageId", m_MessageId);
    x.Column(u"AgentId", m_AgentId);
}
