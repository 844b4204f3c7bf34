// CQryStatMessages: the binding of [Statistic_Messages], one row per message agents and supervisors send each other.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatMessages : public CStatBinding {
public:
    explicit CQryStatMessages(CDatabase* pDatabase);

    LONG m_MessageId = 0;
    CString m_MessageText;
    COleDateTime m_MessageTime = StatNullDate();
    LONG m_SenderId = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
