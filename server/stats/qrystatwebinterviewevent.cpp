/*
 * Pairs the members with the columns of Statistic_WebInterviewEvent and adds no filter of its own.
 * Besides WebInterviewId and WebSessionId, the row repeats the keys by which an interview can be
 * looked up: list and panel, broker and broker panel id, web farm and seed.
 */
#include "server/stats/qrystatwebinterviewevent.h"

CQryStatWebInterviewEvent::CQryStatWebInterviewEvent(CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_WebInterviewEvent") {}

void CQryStatWebInterviewEvent::BindColumns(CStatExchange& x)
{
    x.Column(u"EventId", m_EventId);
    x.Column(u"WebFarm", m_WebFarm);
    x.Column(u"WebServer", m_WebServer);
    x.Column(u"IPAddress", m_IPAddress);
    x.Column(u"WebSessionId", m_WebSessionId);
    x.Column(u"WebInterviewId", m_WebInterviewId);
    x.Column(u"EventType", m_EventType);
    x.Column(u"EventTime", m_EventTime);
    x.Column(u"Seed", m_Seed);
    x.Column(u"ListId", m_ListId);
    x.Column(u"PanelId", m_PanelId);
    x.Column(u"Broker", m_Broker);
    x.Column(u"BrokerPanelId", m_BrokerPanelId);
    x.Column(u"TaskId", m_TaskId);
    x.Column(u"CodeQuestionPosition", m_CodeQuestionPosition);
    x.Column(u"ReminderNumber", m_ReminderNumber);
    x.Column(u"DodevePosition", m_DodevePosition);
    x.Column(u"QuestionPosition", m_QuestionPosition);
}
