// CQryStatSchedule: the binding of [Statistic_JobSchedule], the run-time state of each job schedule; written through
// its ADO side only, with every column, the key included.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatSchedule : public CStatDualBinding {
public:
    explicit CQryStatSchedule(CDatabase* pDatabase);

    LONG m_ScheduleID = -1;
    LONG m_LastJobInstanceId = -1;
    COleDateTime m_LastStartTimeUTC = StatNullDate();
    COleDateTime m_LastStopTimeUTC = StatNullDate();
    COleDateTime m_NextStartTimeUTC = StatNullDate();
    COleDateTime m_NextStopTimeUTC = StatNullDate();

protected:
    void BindColumns(CStatExchange& x) override;
};
