// CQryStatNumber: the binding of [Statistic_ExternalNumber], one row per external number a call was connected to.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatNumber : public CStatDualBinding {
public:
    explicit CQryStatNumber(CDatabase* pDatabase);

    // "[StatExternalNumberID] = %d"; -1 matches no row.
    BOOL FilterByStatExternalNumberID(LONG statExternalNumberId);

    LONG m_StatExternalNumberID = 0;
    LONG m_CallID = 0;
    CString m_ExternalNumber;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_Ringing_Time = 0;
    LONG m_Speaking_Time = 0;
    BOOL m_DiversionOnBusy = FALSE;
    BOOL m_DiversionOnNoAnswer = FALSE;
    LONG m_AOC_pulses = 0;
    int m_DisconnectCause = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
