// CQryRecordingProcessingStatus: the binding of [Statistic_RecordingProcessingStatus], the processing state of one
// recorded call in one speech-analytics job instance.
#pragma once

#include "server/stats/statbinding.h"

class CQryRecordingProcessingStatus : public CStatDualBinding {
public:
    explicit CQryRecordingProcessingStatus(CDatabase* pDatabase);

    LONG m_CallID = 0;
    LONG m_JobInstanceID = 0;
    int m_StateTAE = 2;
    int m_StateKWS = 2;
    int m_StateSTT = 2;
    int m_StateSQE = 2;

protected:
    void BindColumns(CStatExchange& x) override;
};
