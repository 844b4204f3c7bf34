// CQryJobInstance: the binding of [Statistic_JobInstances], one row per run of a job link.
#pragma once

#include "server/stats/statbinding.h"

class CQryJobInstance : public CStatDualBinding {
public:
    explicit CQryJobInstance(CDatabase* pDatabase);

    // "[JobInstanceID]=%d".
    BOOL FilterByJobInstanceID(LONG jobInstanceId);

    LONG m_JobInstanceID = 0;
    LONG m_JobLinkID = 0;
    LONG m_CreatorID = 0;
    BOOL m_Deleted = FALSE;
    int m_JobType = 0;
    int m_LastJobState = 0;
    int m_LastErrorCode = 0;
    int m_ManagedByScheduleId = -1;
    int m_PauseCount = 0;
    COleDateTime m_CreationTimeUTC = StatNullDate();
    COleDateTime m_LastModificationTimeUTC = StatNullDate();

protected:
    void BindColumns(CStatExchange& x) override;
};
