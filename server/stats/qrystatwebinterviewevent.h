// CQryStatWebInterviewEvent: the binding of [Statistic_WebInterviewEvent], one row per event of a web interview;
// rows are only added.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatWebInterviewEvent : public CStatDualBinding {
public:
    explicit CQryStatWebInterviewEvent(CDatabase* pDatabase);

    LONG m_EventId = 0;
    CString m_WebFarm;
    CString m_WebServer;
    CString m_IPAddress;
    LONG m_WebSessionId = 0;
    LONG m_WebInterviewId = 0;
    LONG m_EventType = 0;
    COleDateTime m_EventTime = StatNullDate();
    LONG m_Seed = 0;
    LONG m_ListId = 0;
    LONG m_PanelId = 0;
    CString m_Broker;
    CString m_BrokerPanelId;
    LONG m_TaskId = 0;
    LONG m_CodeQuestionPosition = 0;
    LONG m_ReminderNumber = 0;
    LONG m_DodevePosition = 0;
    CString m_QuestionPosition;

protected:
    void BindColumns(CStatExchange& x) override;
};
