// CQryStatPause: the binding of [Statistic_Pause], one row per pause an agent took.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatPause : public CStatDualBinding {
public:
    explicit CQryStatPause(CDatabase* pDatabase);

    // "[PauseId] = %d"; -1 matches no row.
    BOOL FilterByPauseId(LONG pauseId);

    LONG m_PauseId = 0;
    CString m_Description;
    LONG m_SessionId = 0;
    COleDateTime m_Start_Time = StatNullDate();
    COleDateTime m_Stop_Time = StatNullDate();
    LONG m_OutboundSurveyID = 0;
    LONG m_Pause = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
