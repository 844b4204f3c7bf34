// CQryStatSessionAPI: the binding of [Statistic_SessionAPI], one row per API-client session.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatSessionAPI : public CStatDualBinding {
public:
    CQryStatSessionAPI(bool bAccess, CDatabase* pDatabase);

    LONG m_SessionApiID = 0;
    COleDateTime m_StartTime = StatNullDate();
    COleDateTime m_EndTime = StatNullDate();
    LONG m_AgentID = 0;
    BOOL m_isTimedOut = FALSE;

    bool m_bAccess;  // kept as given; the binding has no filter

protected:
    void BindColumns(CStatExchange& x) override;
};
