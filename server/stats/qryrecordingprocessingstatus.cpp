/*
 * Pairs the processing states of a call within a job instance with their members; it adds no
 * filter of its own.
 */
#include "server/stats/qryrecordingprocessingstatus.h"

CQryRecordingProcessingStatus::CQryRecordingProcessingStatus(CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_RecordingProcessingStatus") {}

void CQryRecordingProcessingStatus::BindColumns(CStatExchange& x)
{
    x.Column(u"CallID", m_CallID);
    x.Column(u"JobInstanceID", m_JobInstanceID);
    // The four state members start at 2, not 0, in a new object.
    x.Column(u"StateTAE", m_StateTAE);
    x.Column(u"StateKWS", m_StateKWS);
    x.Column(u"StateSTT", m_StateSTT);
    x.Column(u"StateSQE", m_StateSQE);
}
