// CQryStatInboundGroup: the binding of [Statistic_InboundGroup], one row per inbound group a call passed through.
#pragma once

#include "server/stats/statbinding.h"

// One passage of a call through a group, held in public members that callers read or fill
// themselves; the class does not check the values against each other.
class CQryStatInboundGroup : public CStatDualBinding {
public:
    explicit CQryStatInboundGroup(CDatabase* pDatabase);

    // "[StatInboundID] = %d"; -1 matches no row.
    BOOL FilterByStatInboundID(LONG statInboundId);

    // Identifies the passage itself. The call id below can repeat, since a call that passes
    // through two groups has two rows.
    LONG m_StatInboundID = 0;
    LONG m_CallID = 0;
    LONG m_InboundGroupID = 0;
    LONG m_Queue_Time = 0;
    LONG m_Scenario_Time = 0;
    LONG m_Speaking_Time = 0;
    // Starts from StatNullDate(), so it differs from a default COleDateTime, which is a valid
    // time.
    COleDateTime m_StartTime = StatNullDate();
    BOOL m_AgentDisconnected = FALSE;
    LONG m_AgentID = 0;
    LONG m_Clerical_Time = 0;
    BOOL m_CoverageRoute = FALSE;
    BOOL m_OverflowNoMember = FALSE;
    BOOL m_OverflowNoQualifiedMember = FALSE;
    BOOL m_OverflowQueueFull = FALSE;
    LONG m_Processing_Time = 0;
    LONG m_Ringing_Time = 0;
    LONG m_TaskID = 0;
    LONG m_TaskResult = 0;
    LONG m_TimeInQueueBeforeRecord = 0;
    LONG m_On_Hold_Time = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
