/*
 * Binds the key-in sessions to the members of one object; a session is found by its KeyInID, and
 * its timing, counts and agents are tied to members in BindColumns.
 */
#include "server/stats/qrystatkeyin.h"

CQryStatKeyIn::CQryStatKeyIn(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_KeyIn") {}

BOOL CQryStatKeyIn::FilterByKeyInID(LONG keyInId) { return SetFilter(FormatFilter(u"[KeyInID] = %d", keyInId)); }

void CQryStatKeyIn::BindColumns(CStatExchange& x)
{
    x.Column(u"KeyInID", m_KeyInID);
    x.Column(u"SeedID", m_SeedID);
    x.Column(u"TaskID", m_TaskID);
    // The agent who keyed in and the agent who verified have separate columns, so one row can name
    // two different agents.
    x.Column(u"KeyInAgentID", m_KeyInAgentID);
    x.Column(u"VerifyAgentID", m_VerifyAgentID);
    x.Column(u"LocationID", m_LocationID);
    x.Column(u"OutboundGroupID", m_OutboundGroupID);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"TotalTime", m_TotalTime);
    x.Column(u"Questions", m_Questions);
    x.Column(u"EntryPositions", m_EntryPositions);
    x.Column(u"KeyStrokeCount", m_KeyStrokeCount);
    x.Column(u"KeyInReason", m_KeyInReason);
    x.Column(u"ErrorsOnVerifyCount", m_ErrorsOnVerifyCount);
    x.Column(u"QesErrorsOnVerifyCount", m_QesErrorsOnVerifyCount);
    x.Column(u"IsForVerification", m_IsForVerification);
}
