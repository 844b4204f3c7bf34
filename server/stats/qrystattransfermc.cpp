/*
 * Pairs the members with the columns of Statistic_TransferMC and filters on statTransferID. That
 * name is spelt with a small s in both filter and binding, unlike StatTransferID in
 * Statistic_Transfer.
 */
#include "server/stats/qrystattransfermc.h"

CQryStatTransferMC::CQryStatTransferMC(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_TransferMC") {}

BOOL CQryStatTransferMC::FilterBystatTransferID(LONG statTransferId)
{
    return SetFilter(FormatFilter(u"[statTransferID] = %d", statTransferId));
}

void CQryStatTransferMC::BindColumns(CStatExchange& x)
{
    x.Column(u"statTransferID", m_statTransferID);
    x.Column(u"CallID1", m_CallID1);
    x.Column(u"CallID2", m_CallID2);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"LocationID", m_LocationID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"Total_Time", m_Total_Time);
    x.Column(u"DisconnectOfCallID1", m_DisconnectOfCallID1);
}
