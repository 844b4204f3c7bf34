/*
 * Binds a row of Statistic_WebInterview and offers three filters, each on a different pair of
 * keys. Numbers are formatted into the condition, while texts are passed as parameters, so a quote
 * in a broker or farm name needs no escaping.
 */
#include "server/stats/qrystatwebinterview.h"

CQryStatWebInterview::CQryStatWebInterview(CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_WebInterview") {}

BOOL CQryStatWebInterview::FilterByListIdAndPanelId(LONG listId, LONG panelId)
{
    return SetFilter(FormatFilter(u"[ListId]=%ld AND [PanelId]=%ld", listId, panelId));
}

BOOL CQryStatWebInterview::FilterByBrokerAndBrokerPanelId(const CString& broker, const CString& brokerPanelId)
{
    // The parameters stand in the order of the question marks, broker first; swapped, each column
    // would be compared with the other's value.
    return SetFilter(CString(u"[Broker]=? AND [BrokerPanelId]=?"), {TextParam(broker), TextParam(brokerPanelId)});
}

BOOL CQryStatWebInterview::FilterByWebFarmAndSeed(const CString& webFarm, LONG seed)
{
    // For seed 42 the text becomes [WebFarm]=? AND [Seed]=42, which leaves one question mark for
    // the farm's name.
    return SetFilter(FormatFilter(u"[WebFarm]=? AND [Seed]=%ld", seed), {TextParam(webFarm)});
}

void CQryStatWebInterview::BindColumns(CStatExchange& x)
{
    x.Column(u"WebInterviewId", m_WebInterviewId);
    x.Column(u"WebFarm", m_WebFarm);
    x.Column(u"WebServer", m_WebServer);
    x.Column(u"IPAddress", m_IPAddress);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"EndTime", m_EndTime);
    x.Column(u"Seed", m_Seed);
    x.Column(u"ListId", m_ListId);
    x.Column(u"PanelId", m_PanelId);
    x.Column(u"Broker", m_Broker);
    x.Column(u"BrokerPanelId", m_BrokerPanelId);
    x.Column(u"TaskId", m_TaskId);
    x.Column(u"DodevePosition", m_DodevePosition);
    x.Column(u"QuestionPosition", m_QuestionPosition);
    x.Column(u"CodeQuestionPosition", m_CodeQuestionPosition);
    x.Column(u"LastState", m_LastState);
    x.Column(u"SendEmailDate", m_SendEmailDate);
    x.Column(u"SendReminder1Date", m_SendReminder1Date);
    x.Column(u"SendReminder2Date", m_SendReminder2Date);
    x.Column(u"SessionCount", m_SessionCount);
}
