/*
 * Binds a row of Statistic_WebInterviewSession and offers three filters, one for each pair of
 * interview keys, each narrowed by the session's start time. Numbers go into the text, while texts
 * and times are bound as parameters. The start time tells apart sessions that share the same
 * interview keys; it is compared for equality, so the caller must pass the stored value.
 */
#include "server/stats/qrystatwebinterviewsession.h"

CQryStatWebInterviewSession::CQryStatWebInterviewSession(bool bAccess, CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_WebInterviewSession"), m_bAccess(bAccess) {}

BOOL CQryStatWebInterviewSession::FilterByListIdAndPanelIdAndStartTime(LONG listId, LONG panelId,
                                                                       const COleDateTime& startTime)
{
    // List 3 and panel 15 give [ListId]=3 AND [PanelId]=15 AND [StartTime]=?, with the time as the
    // single parameter.
    return SetFilter(FormatFilter(u"[ListId]=%ld AND [PanelId]=%ld AND [StartTime]=?", listId, panelId),
                     {DateParam(startTime)});
}

BOOL CQryStatWebInterviewSession::FilterByBrokerAndBrokerPanelIdAndStartTime(const CString& broker,
                                                                             const CString& brokerPanelId,
                                                                             const COleDateTime& startTime)
{
    // No number goes in here, so the text is constant; the three parameters follow the order of
    // the question marks.
    return SetFilter(CString(u"[Broker]=? AND [BrokerPanelId]=? AND [StartTime]=?"),
                     {TextParam(broker), TextParam(brokerPanelId), DateParam(startTime)});
}

BOOL CQryStatWebInterviewSession::FilterByWebFarmAndSeedAndStartTime(const CString& webFarm, LONG seed,
                                                                     const COleDateTime& startTime)
{
    // The seed is already in the text and takes no parameter: the farm fills the first mark, the
    // time the second.
    return SetFilter(FormatFilter(u"[WebFarm]=? AND [Seed]=%ld AND [StartTime]=?", seed),
                     {TextParam(webFarm), DateParam(startTime)});
}

void CQryStatWebInterviewSession::BindColumns(CStatExchange& x)
{
    x.Column(u"WebSessionId", m_WebSessionId);
    x.Column(u"WebInterviewId", m_WebInterviewId);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"EndTime", m_EndTime);
    x.Column(u"HitCount", m_HitCount);
    x.Column(u"DodevePosition", m_DodevePosition);
    x.Column(u"QuestionPosition", m_QuestionPosition);
    x.Column(u"CodeQuestionPosition", m_CodeQuestionPosition);
    x.Column(u"LastState", m_LastState);
    x.Column(u"ListId", m_ListId);
    x.Column(u"PanelId", m_PanelId);
    x.Column(u"Broker", m_Broker);
    x.Column(u"BrokerPanelId", m_BrokerPanelId);
    x.Column(u"TaskId", m_TaskId);
    x.Column(u"Seed", m_Seed);
    x.Column(u"WebFarm", m_WebFarm);
    x.Column(u"WebServer", m_WebServer);
    x.Column(u"IPAddress", m_IPAddress);
}
