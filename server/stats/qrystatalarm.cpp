/*
 * Binds the alarm rows and can limit how many of them are read. The limit is part of the statement
 * text, so it has to be set before GetDefaultSQL is asked for that text. The single-alarm filter
 * is separate from the limit and leaves it as it is.
 */
#include "server/stats/qrystatalarm.h"

CQryStatAlarm::CQryStatAlarm(CDatabase* pDatabase) : CStatDualBinding(pDatabase, u"Statistic_Alarms") {}

BOOL CQryStatAlarm::FilterByAlarmID(LONG alarmId) { return SetFilter(FormatFilter(u"[AlarmID] = %d", alarmId)); }

CString CQryStatAlarm::GetDefaultSQL()
{
    const CString strTable = CStatDualBinding::GetDefaultSQL();
    // Zero or a negative limit hands back the base class's text unchanged.
    if (m_nTopRows <= 0) return strTable;
    CString strSql;
    strSql.Format(u"SELECT TOP %ld ", m_nTopRows);
    for (const CStatColumnDecl& decl : GetTableDecl().m_columns) strSql += CString(u"[") + decl.m_pszColumn + u"],";
    // The loop leaves a comma after the last column, which would be a syntax error before FROM, so
    // a space replaces it: a limit of 5 with columns A and B turns "SELECT TOP 5 [A],[B]," into
    // "SELECT TOP 5 [A],[B] ".
    strSql.SetAt(strSql.GetLength() - 1, u' ');
    return strSql + u"FROM " + strTable;
}

void CQryStatAlarm::BindColumns(CStatExchange& x)
{
    x.Column(u"AlarmID", m_AlarmID);
    x.Column(u"AlarmCode", m_AlarmCode);
    x.Column(u"Name", m_Name);
    x.Column(u"TimeUTC", m_TimeUTC);
    x.Column(u"UTCOffsetAgent", m_UTCOffsetAgent);
    x.Column(u"CallID", m_CallID);
    x.Column(u"AgentID", m_AgentID);
    x.Column(u"InboundGroupID", m_InboundGroupID);
    x.Column(u"OutboundGroupID", m_OutboundGroupID);
    x.Column(u"InboundNumberID", m_InboundNumberID);
    x.Column(u"EmailBoxID", m_EmailBoxID);
    x.Column(u"Value", m_Value);
    x.Column(u"Threshold", m_Threshold);
    x.Column(u"Acknowledged", m_Acknowledged);
    x.Column(u"Deleted", m_Deleted);
    x.Column(u"SurveyID", m_SurveyID);
    x.Column(u"Source", m_Source);
}
