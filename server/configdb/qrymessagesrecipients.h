// CQryMessagesRecipients: the binding of [MessagesRecipients]: one row per agent that has still to receive a
// stored message.
#pragma once

#include "server/configdb/configbinding.h"

class CQryMessagesRecipients : public CConfigBinding {
public:
    explicit CQryMessagesRecipients(CDatabase* pDatabase);
    ~CQryMessagesRecipients() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_MessageId = 0;
    LONG m_AgentId = 0;
};
