// CQryStatWebInterviewSession: the binding of [Statistic_WebInterviewSession], one row per web session of an
// interview (a respondent's visit), found again by the interview's keys and the session's start time.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatWebInterviewSession : public CStatDualBinding {
public:
    CQryStatWebInterviewSession(bool bAccess, CDatabase* pDatabase);

    // "[ListId]=%ld AND [PanelId]=%ld AND [StartTime]=?".
    BOOL FilterByListIdAndPanelIdAndStartTime(LONG listId, LONG panelId, const COleDateTime& startTime);
    // "[Broker]=? AND [BrokerPanelId]=? AND [StartTime]=?".
    BOOL FilterByBrokerAndBrokerPanelIdAndStartTime(const CString& broker, const CString& brokerPanelId,
                                                      const COleDateTime& startTime);
    // "[WebFarm]=? AND [Seed]=%ld AND [StartTime]=?".
    BOOL FilterByWebFarmAndSeedAndStartTime(const CString& webFarm, LONG seed, const COleDateTime& startTime);

    // Whether the data source is a file database; the bound values need no date syntax of its own.
    bool m_bAccess;
    LONG m_WebSessionId = 0;
    LONG m_WebInterviewId = 0;
    COleDateTime m_StartTime = StatNullDate();
    COleDateTime m_EndTime = StatNullDate();
    LONG m_HitCount = 0;
    LONG m_DodevePosition = 0;
    CString m_QuestionPosition;
    LONG m_CodeQuestionPosition = 0;
    LONG m_LastState = 0;
    LONG m_ListId = 0;
    LONG m_PanelId = 0;
    CString m_Broker;
    CString m_BrokerPanelId;
    LONG m_TaskId = 0;
    LONG m_Seed = 0;
    CString m_WebFarm;
    CString m_WebServer;
    CString m_IPAddress;

protected:
    void BindColumns(CStatExchange& x) override;
};
