// CQryStatOutboundGroup: the binding of [Statistic_OutboundGroup], one row per outbound call of an agent of an
// outbound group.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatOutboundGroup : public CStatDualBinding {
public:
    explicit CQryStatOutboundGroup(CDatabase* pDatabase);

    // "[StatOutboundID] = %d"; -1 matches no row.
    BOOL FilterByStatOutboundID(LONG statOutboundId);

    LONG m_StatOutboundID = 0;
    LONG m_CallID = 0;
    LONG m_OutboundGroupID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_AgentID = 0;
    LONG m_Scenario_Time = 0;
    LONG m_Ringing_Time = 0;
    LONG m_Speaking_Time = 0;
    LONG m_Processing_Time = 0;
    LONG m_Clerical_Time = 0;
    LONG m_TaskID = 0;
    int m_TaskResult = 0;
    BOOL m_AgentDisconnected = FALSE;
    LONG m_Number_Entering_Time = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
