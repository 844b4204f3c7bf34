/*
 * Pairs the members with the columns of Statistic_Transfer and filters on StatTransferID through
 * the base's SetFilter.
 */
#include "server/stats/qrystattransfer.h"

CQryStatTransfer::CQryStatTransfer(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_Transfer") {}

BOOL CQryStatTransfer::FilterByStatTransferID(LONG statTransferId)
{
    // The id is formatted as a number and needs no quoting; for id 12 the text reads
    // [StatTransferID] = 12.
    return SetFilter(FormatFilter(u"[StatTransferID] = %d", statTransferId));
}

// The strings are the table's own column names, some with underscores and some without. A member
// may be renamed freely, but the string beside it must stay as the table has it.
void CQryStatTransfer::BindColumns(CStatExchange& x)
{
    x.Column(u"StatTransferID", m_StatTransferID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"LocationID", m_LocationID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"Number_Entering_Time", m_Number_Entering_Time);
    x.Column(u"TransferNumber", m_TransferNumber);
    x.Column(u"TransferAgentID", m_TransferAgentID);
    x.Column(u"TransferLocationID", m_TransferLocationID);
    x.Column(u"TransferInboundGroupID", m_TransferInboundGroupID);
    x.Column(u"TransferProjectID", m_TransferProjectID);
    x.Column(u"Ringing_Time", m_Ringing_Time);
    x.Column(u"Backtalk_Time", m_Backtalk_Time);
    x.Column(u"On_Hold_Time", m_On_Hold_Time);
    x.Column(u"ExternalSpeakingTime", m_ExternalSpeakingTime);
    x.Column(u"AOC_pulses", m_AOC_pulses);
    x.Column(u"DisconnectCause", m_DisconnectCause);
    x.Column(u"TransferExecuted", m_TransferExecuted);
}
