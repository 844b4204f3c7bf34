/*
 * Ties the columns of the coding operation table to the members of one row object and can narrow
 * the rows to one API session.
 */
#include "server/stats/qrycodingoperation.h"

CQryCodingOperation::CQryCodingOperation(BOOL bAccess, CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_CodingOperation"), m_bAccess(bAccess) {}

BOOL CQryCodingOperation::FilterBySessionApiID(LONG sessionApiId)
{
    return SetFilter(FormatFilter(u"[SessionApiID] = %d", sessionApiId));
}

void CQryCodingOperation::BindColumns(CStatExchange& x)
{
    // Columns are paired with members by name, so a renamed column must change here too, or its
    // member loses its binding.
    x.Column(u"OperationID", m_OperationID);
    x.Column(u"SessionApiID", m_SessionApiID);
    x.Column(u"CodingGroupID", m_CodingGroupID);
    x.Column(u"SurveyID", m_SurveyID);
    x.Column(u"OperationTime", m_OperationTime);
    x.Column(u"OperationTimeUTC", m_OperationTimeUTC);
    x.Column(u"OperationType", m_OperationType);
    x.Column(u"InterviewID", m_InterviewID);
    x.Column(u"LoopIDs", m_LoopIDs);
    x.Column(u"QuestionID", m_QuestionID);
    x.Column(u"DataType", m_DataType);
    x.Column(u"DataBefore", m_DataBefore);
    x.Column(u"DataAfter", m_DataAfter);
}
