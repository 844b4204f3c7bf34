/*
 * Names the table Statistic_Project to the base class, pairs its columns with the members and
 * filters on StatProjectID, whose value is written into the condition as a number.
 */
#include "server/stats/qrystatproject.h"

CQryStatProject::CQryStatProject(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_Project") {}

BOOL CQryStatProject::FilterByStatProjectID(LONG statProjectId)
{
    return SetFilter(FormatFilter(u"[StatProjectID] = %d", statProjectId));
}

void CQryStatProject::BindColumns(CStatExchange& x)
{
    x.Column(u"StatProjectID", m_StatProjectID);
    x.Column(u"CallID", m_CallID);
    x.Column(u"ProjectID", m_ProjectID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"Scenario_Time", m_Scenario_Time);
    x.Column(u"ProjectDisconnected", m_ProjectDisconnected);
}
