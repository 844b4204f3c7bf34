/*
 * Binds the external numbers a call was connected to; one connection is found by its row key, not
 * by the number dialled.
 */
#include "server/stats/qrystatnumber.h"

CQryStatNumber::CQryStatNumber(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_ExternalNumber") {}

BOOL CQryStatNumber::FilterByStatExternalNumberID(LONG statExternalNumberId)
{
    return SetFilter(FormatFilter(u"[StatExternalNumberID] = %d", statExternalNumberId));
}

void CQryStatNumber::BindColumns(CStatExchange& x)
{
    x.Column(u"StatExternalNumberID", m_StatExternalNumberID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"ExternalNumber", m_ExternalNumber);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"Ringing_Time", m_Ringing_Time);
    x.Column(u"Speaking_Time", m_Speaking_Time);
    x.Column(u"DiversionOnBusy", m_DiversionOnBusy);
    x.Column(u"DiversionOnNoAnswer", m_DiversionOnNoAnswer);
    // Bound to a LONG, so it holds whole pulses, while CQryStatCall uses a double for its column
    // of this name.
    x.Column(u"AOC_pulses", m_AOC_pulses);
    x.Column(u"DisconnectCause", m_DisconnectCause);
}
