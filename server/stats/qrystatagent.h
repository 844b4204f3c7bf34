// CQryStatAgent: the binding of [Statistic_Agent], one row per agent leg of a call; the row's key (spelled
// "StatAgendID") stays with the agent entry so that the row can be updated later.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatAgent : public CStatDualBinding {
public:
    explicit CQryStatAgent(CDatabase* pDatabase);

    // "[StatAgendID] = %d"; -1 matches no row.
    BOOL FilterByStatAgendID(LONG statAgendId);

    LONG m_CallID = 0;
    LONG m_AgentID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_StatAgendID = 0;
    LONG m_Speaking_Time = 0;
    BOOL m_Inbound = FALSE;
    BOOL m_AgentDisconnected = FALSE;
    LONG m_Clerical_Time = 0;
    BOOL m_DiversionOnAgentPaused = FALSE;
    BOOL m_DiversionOnBusy = FALSE;
    BOOL m_DiversionOnNoAnswer = FALSE;
    LONG m_On_Hold_Time = 0;
    BOOL m_OverflowNoMember = FALSE;
    LONG m_Processing_Time = 0;
    LONG m_Ringing_Time = 0;
    LONG m_TaskID = 0;
    LONG m_TaskResult = 0;
    LONG m_TaskSubResult = 0;
    LONG m_ListID = 0;
    LONG m_DialingMode = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
