// CQryStatWebInterview: the binding of [Statistic_WebInterview], one row per web interview, found again by the
// respondent's list and panel, by the broker and the broker's panel id, or by the web farm and the seed.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatWebInterview : public CStatDualBinding {
public:
    explicit CQryStatWebInterview(CDatabase* pDatabase);

    // "[ListId]=%ld AND [PanelId]=%ld".
    BOOL FilterByListIdAndPanelId(LONG listId, LONG panelId);
    // "[Broker]=? AND [BrokerPanelId]=?", the texts bound as they are.
    BOOL FilterByBrokerAndBrokerPanelId(const CString& broker, const CString& brokerPanelId);
    // "[WebFarm]=? AND [Seed]=%ld", the farm's name bound as it is.
    BOOL FilterByWebFarmAndSeed(const CString& webFarm, LONG seed);

    LONG m_WebInterviewId = 0;
    CString m_WebFarm;
    CString m_WebServer;
    CString m_IPAddress;
    COleDateTime m_StartTime = StatNullDate();
    COleDateTime m_EndTime = StatNullDate();
    LONG m_Seed = 0;
    LONG m_ListId = 0;
    LONG m_PanelId = 0;
    CString m_Broker;
    CString m_BrokerPanelId;
    LONG m_TaskId = 0;
    LONG m_DodevePosition = 0;
    CString m_QuestionPosition;
    LONG m_CodeQuestionPosition = 0;
    LONG m_LastState = 0;
    COleDateTime m_SendEmailDate = StatNullDate();
    COleDateTime m_SendReminder1Date = StatNullDate();
    COleDateTime m_SendReminder2Date = StatNullDate();
    LONG m_SessionCount = 0;

protected:
    void BindColumns(CStatExchange& x) override;
};
