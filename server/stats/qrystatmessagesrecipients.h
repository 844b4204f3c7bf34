// CQryStatMessagesRecipients: the binding of [Statistic_MessagesRecipients], the recipients of a message (its users
// write and read them with statements of their own).
#pragma once

#include "server/stats/statbinding.h"

class CQryStatMessagesRecipients : public CStatBinding {
public:
    explicit CQryStatMessagesRecipients(CDatabase* pDatabase);

    LONG m_MessageId = 0;
    LONG m_AgentId = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
