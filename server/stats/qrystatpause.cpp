/*
 * Binds the pauses of agents to the members of one object and finds a single pause by its id.
 */
#include "server/stats/qrystatpause.h"

CQryStatPause::CQryStatPause(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_Pause") {}

BOOL CQryStatPause::FilterByPauseId(LONG pauseId) { return SetFilter(FormatFilter(u"[PauseId] = %d", pauseId)); }

void CQryStatPause::BindColumns(CStatExchange& x)
{
    x.Column(u"PauseId", m_PauseId);
    x.Column(u"Description", m_Description);
    x.Column(u"SessionId", m_SessionId);
    x.Column(u"Start_Time", m_Start_Time);
    x.Column(u"Stop_Time", m_Stop_Time);
    x.Column(u"OutboundSurveyID", m_OutboundSurveyID);
    // A numeric column separate from the key PauseId above, despite the similar name.
    x.Column(u"Pause", m_Pause);
}
