/*
 * Ties the job instance table to the members of one object: the filter narrows it to a single
 * instance, and BindColumns pairs each column named there with the member that carries its value.
 */
#include "server/stats/qryjobinstance.h"

CQryJobInstance::CQryJobInstance(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_JobInstances") {}

BOOL CQryJobInstance::FilterByJobInstanceID(LONG jobInstanceId)
{
    return SetFilter(FormatFilter(u"[JobInstanceID]=%d", jobInstanceId));
}

void CQryJobInstance::BindColumns(CStatExchange& x)
{
    x.Column(u"JobInstanceID", m_JobInstanceID);
    x.Column(u"JobLinkID", m_JobLinkID);
    x.Column(u"CreatorID", m_CreatorID);
    x.Column(u"Deleted", m_Deleted);
    x.Column(u"JobType", m_JobType);
    x.Column(u"LastJobState", m_LastJobState);
    x.Column(u"LastErrorCode", m_LastErrorCode);
    // The member starts at -1, where the other ids here start at 0.
    x.Column(u"ManagedByScheduleId", m_ManagedByScheduleId);
    x.Column(u"PauseCount", m_PauseCount);
    x.Column(u"CreationTimeUTC", m_CreationTimeUTC);
    x.Column(u"LastModificationTimeUTC", m_LastModificationTimeUTC);
}
