// CQryStatTransfer: the binding of [Statistic_Transfer], one row per transfer of a call.
#pragma once

#include "server/stats/statbinding.h"

// Holds one row of Statistic_Transfer in public members, while BindColumns tells the base which
// column belongs to which member. A new object starts with zeros, FALSE, an empty number text and
// StatNullDate() as its start time, so members left unset keep those values.
class CQryStatTransfer : public CStatDualBinding {
public:
    explicit CQryStatTransfer(CDatabase* pDatabase);

    // "[StatTransferID] = %d"; -1 matches no row.
    BOOL FilterByStatTransferID(LONG statTransferId);

    LONG m_StatTransferID = 0;
    LONG m_CallID = 0;
    LONG m_AgentID = 0;
    LONG m_LocationID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_Number_Entering_Time = 0;
    CString m_TransferNumber;
    LONG m_TransferAgentID = 0;
    LONG m_TransferLocationID = 0;
    LONG m_TransferInboundGroupID = 0;
    LONG m_TransferProjectID = 0;
    LONG m_Ringing_Time = 0;
    LONG m_Backtalk_Time = 0;
    LONG m_On_Hold_Time = 0;
    LONG m_ExternalSpeakingTime = 0;
    LONG m_AOC_pulses = 0;
    LONG m_DisconnectCause = 0;
    BOOL m_TransferExecuted = FALSE;

protected:
    // A member that is not named in this method takes no part in the exchange.
    void BindColumns(CStatExchange& x) override;
};
