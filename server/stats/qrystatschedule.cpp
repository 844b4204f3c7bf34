/*
 * Pairs the members with the columns of Statistic_JobSchedule; it adds no filter of its own, and
 * both ids start at -1 rather than 0.
 */
#include "server/stats/qrystatschedule.h"

CQryStatSchedule::CQryStatSchedule(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_JobSchedule") {}

void CQryStatSchedule::BindColumns(CStatExchange& x)
{
    x.Column(u"ScheduleID", m_ScheduleID);
    x.Column(u"LastJobInstanceId", m_LastJobInstanceId);
    x.Column(u"LastStartTimeUTC", m_LastStartTimeUTC);
    x.Column(u"LastStopTimeUTC", m_LastStopTimeUTC);
    x.Column(u"NextStartTimeUTC", m_NextStartTimeUTC);
    x.Column(u"NextStopTimeUTC", m_NextStopTimeUTC);
}
