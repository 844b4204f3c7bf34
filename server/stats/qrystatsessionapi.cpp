/*
 * Pairs the members with the columns of Statistic_SessionAPI; the constructor gives the base the
 * database and table name and keeps bAccess itself.
 */
#include "server/stats/qrystatsessionapi.h"

CQryStatSessionAPI::CQryStatSessionAPI(bool bAccess, CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_SessionAPI"), m_bAccess(bAccess) {}

void CQryStatSessionAPI::BindColumns(CStatExchange& x)
{
    x.Column(u"SessionApiID", m_SessionApiID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"EndTime", m_EndTime);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"isTimedOut", m_isTimedOut);
}
