/*
 * Binds the message rows to the members of one object and adds no filter of its own.
 */
#include "server/stats/qrystatmessages.h"

CQryStatMessages::CQryStatMessages(CDatabase* pDatabase) : CStatBinding(pDatabase, u"Statistic_Messages") {}

void CQryStatMessages::BindColumns(CStatExchange& x)
{
    x.Column(u"MessageId", m_MessageId);
    x.Column(u"MessageText", m_MessageText);
    x.Column(u"MessageTime", m_MessageTime);
    x.Column(u"SenderId", m_SenderId);
}
