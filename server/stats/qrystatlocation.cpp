/*
 * Binds the locations a call reached to the members of one object; the filter finds one such visit
 * by its row key.
 */
#include "server/stats/qrystatlocation.h"

CQryStatLocation::CQryStatLocation(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_Location") {}

BOOL CQryStatLocation::FilterByStatLocationID(LONG statLocationId)
{
    // StatLocationID is the key of the visit, while LocationID names the location and can repeat
    // across calls, so the two are not interchangeable here.
    return SetFilter(FormatFilter(u"[StatLocationID] = %d", statLocationId));
}

void CQryStatLocation::BindColumns(CStatExchange& x)
{
    x.Column(u"StatLocationID", m_StatLocationID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"LocationID", m_LocationID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"Ringing_Time", m_Ringing_Time);
    x.Column(u"Speaking_Time", m_Speaking_Time);
    x.Column(u"On_Hold_Time", m_On_Hold_Time);
    x.Column(u"DiversionOnBusy", m_DiversionOnBusy);
    x.Column(u"DiversionOnNoAnswer", m_DiversionOnNoAnswer);
    x.Column(u"LocationDisconnected", m_LocationDisconnected);
    x.Column(u"Number_Entering_Time", m_Number_Entering_Time);
}
