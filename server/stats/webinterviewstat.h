// The records of one web-interview statistics message: the row of [Statistic_WebInterview], the row of
// [Statistic_WebInterviewEvent], and the set that carries them with the web interview the session row is
// made from. The facade writes the interview row first, then the session row, then the event row.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CWebInterview;

class CWebInterviewStat {
public:
    CWebInterviewStat(LONG nListId, LONG nPanelId, LONG nTaskId)
        : m_nListId(nListId), m_nPanelId(nPanelId), m_nTaskId(nTaskId)
    {
    }

    // Non-zero: only the mail and reminder dates are written.
    LONG m_nMailDatesOnly = 0;
    CString m_strWebFarm;
    CString m_strWebServer;
    CString m_strIPAddress;
    COleDateTime m_odtStart;
    COleDateTime m_odtEnd;
    LONG m_nUTCOffsetRespondent = 0;
    LONG m_nSeed = 0;
    LONG m_nListId;
    LONG m_nPanelId;
    LONG m_nTaskId;
    CString m_strBroker;
    CString m_strBrokerPanelId;
    LONG m_nDodevePosition = 0;
    CString m_strQuestionPosition;
    LONG m_nCodeQuestionPosition = 0;
    LONG m_nLastState = 0;
    COleDateTime m_odtSendEmailDate;
    COleDateTime m_odtSendReminder1Date;
    COleDateTime m_odtSendReminder2Date;
};

class CWebInterviewEventStat {
public:
    CWebInterviewEventStat(LONG nListId, LONG nPanelId, LONG nTaskId, LONG nEventType)
        : m_nEventType(nEventType), m_nListId(nListId), m_nPanelId(nPanelId), m_nTaskId(nTaskId)
    {
    }

    CString m_strWebFarm;
    CString m_strWebServer;
    CString m_strIPAddress;
    LONG m_nWebSessionId = 0;
    LONG m_nWebInterviewId = 0;
    LONG m_nEventType;
    COleDateTime m_odtEventTime;
    LONG m_nSeed = 0;
    LONG m_nListId;
    LONG m_nPanelId;
    CString m_strBroker;
    CString m_strBrokerPanelId;
    LONG m_nTaskId;
    LONG m_nDodevePosition = 0;
    CString m_strQuestionPosition;
    LONG m_nCodeQuestionPosition = 0;
    LONG m_nReminderNumber = 0;
    LONG m_nResponseTime = 0;
};

// Owns the parts it was given; each may be null.
class CWebInterviewStatSet {
public:
    CWebInterviewStatSet(std::unique_ptr<CWebInterviewStat> pStat, std::unique_ptr<CWebInterview> pInterview,
                         std::unique_ptr<CWebInterviewEventStat> pEvent);
    ~CWebInterviewStatSet();

    std::unique_ptr<CWebInterviewStat> m_pStat;
    std::unique_ptr<CWebInterview> m_pInterview;
    std::unique_ptr<CWebInterviewEventStat> m_pEvent;
};
