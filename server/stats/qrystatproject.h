// CQryStatProject: the binding of [Statistic_Project], one row per project a call ran.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatProject : public CStatDualBinding {
public:
    explicit CQryStatProject(CDatabase* pDatabase);

    // "[StatProjectID] = %d"; -1 matches no row.
    BOOL FilterByStatProjectID(LONG statProjectId);

    LONG m_StatProjectID = 0;
    LONG m_CallID = 0;
    LONG m_ProjectID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_Scenario_Time = 0;
    BOOL m_ProjectDisconnected = FALSE;

protected:
    void BindColumns(CStatExchange& x) override;
};
