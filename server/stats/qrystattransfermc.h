// CQryStatTransferMC: the binding of [Statistic_TransferMC], one row per monitored transfer, which joins two calls;
// its table text carries the schema name.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatTransferMC : public CStatDualBinding {
public:
    explicit CQryStatTransferMC(CDatabase* pDatabase);

    // "[statTransferID] = %d"; -1 matches no row.
    BOOL FilterBystatTransferID(LONG statTransferId);

    LONG m_statTransferID = 0;
    LONG m_CallID1 = 0;
    LONG m_CallID2 = 0;
    LONG m_AgentID = 0;
    LONG m_LocationID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_Total_Time = 0;
    BOOL m_DisconnectOfCallID1 = FALSE;

protected:
    void BindColumns(CStatExchange& x) override;
};
