// CQryStatLocation: the binding of [Statistic_Location], one row per location a call reached.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatLocation : public CStatDualBinding {
public:
    explicit CQryStatLocation(CDatabase* pDatabase);

    // "[StatLocationID] = %d"; -1 matches no row.
    BOOL FilterByStatLocationID(LONG statLocationId);

    LONG m_StatLocationID = 0;
    LONG m_CallID = 0;
    LONG m_LocationID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_Ringing_Time = 0;
    LONG m_Speaking_Time = 0;
    LONG m_On_Hold_Time = 0;
    BOOL m_DiversionOnBusy = FALSE;
    BOOL m_DiversionOnNoAnswer = FALSE;
    BOOL m_LocationDisconnected = FALSE;
    LONG m_Number_Entering_Time = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
