// The requests that posters hand to the statistics writer for its queries and the records of its smaller
// writes. Each owns its heap parts, so the handler frees a request with everything in it by deleting it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "platform/window.h"

class CFindSurveyFeedbackConditions;
class CJobInstance;
class CPropertyList;
class CRecording;
class CStatCall;

// The outbound statistics the daemon thread asks for (1069): the hour to count, in UTC. The answer is the
// daemon thread's own message, lParam a COutboundStatisticsMap (owned) or 0 when there is none.
struct COutboundStatisticsRequest {
    COleDateTime m_odtFrom;
    COleDateTime m_odtTo;
};
inline constexpr UINT WM_DAEMON_STAT_OUTBOUND_STATISTICS = 1026;

// An alarm, recording or message list (1042, 1043, 1052); the requester travels in lParam.
struct CStatListRequest {
    int nMaxRows = 0;  // 0: all
    CString strSortColumn;
    bool bAscending = true;
};

// One message for an agent (1053); nValue travels with the answer.
struct CStatMessageRequest {
    LONG nAgentId = -1;
    LONG nMessageId = 0;
    LONG nValue = 0;
};

// The read flag of one message (1054).
struct CStatMessageReadRequest {
    LONG nAgentId = -1;
    LONG nMessageId = 0;
    bool bRead = false;
};

// Messages of an agent to delete (1056).
struct CStatDeleteMessagesRequest {
    LONG nAgentId = -1;
    std::unique_ptr<std::vector<LONG>> pMessageIds;
    int nMode = 0;
};

// A coding query of an API connection (1058 with the times, 1059 and 1060 with one value).
struct CStatCodingRequest {
    LONGLONG nConnectionIdentity = 0;
    LONG nRequestId = 0;
    LONG nValue1 = 0;
    LONG nValue2 = 0;
    std::unique_ptr<COleDateTime> pFrom;
    std::unique_ptr<COleDateTime> pTo;
};

// The window of the server's own user interface that a query answers.
struct CStatWindowHolder {
    HWND hWnd = nullptr;
};

// Predictive statistics of an outbound group (1068); the requester travels in wParam.
struct CStatPredictiveRequest {
    LONG nOutboundGroupId = 0;
    std::unique_ptr<COleDateTime> pFrom;
    std::unique_ptr<COleDateTime> pTo;
    std::unique_ptr<CStatWindowHolder> pWindow;
    UINT nWindowMessage = 0;
};

// A survey-feedback search of an API client (1080).
struct CStatFindSurveyFeedbackRequest {
    int nRequesterId = -1;  // supervisor-action source id
    LONG nRequestId = 0;
    LONG nFirstFeedbackId = 0;
    int nMaxCount = 0;
    std::unique_ptr<std::shared_ptr<CFindSurveyFeedbackConditions>> pConditions;
};

// The file of one survey feedback for an API client (1081).
struct CStatSurveyFeedbackFileRequest {
    int nRequesterId = -1;  // supervisor-action source id
    LONG nRequestId = 0;
    LONG nSurveyId = 0;
    LONG nFeedbackId = 0;
    int nKind = 0;
};

// The outcome of an RTP stream request (1084).
struct CStatRtpStreamResults {
    LONG nCallId = 0;
    SHORT nResult = 0;
    std::unique_ptr<CString> pStreamId;
    std::unique_ptr<CString> pServerAddress;
    int nPort = 0;
    int nAction = 0;
};

// A call search (1065); the requester's supervisor-action source id travels in wParam.
struct CStatFindCallsRequest {
    std::unique_ptr<CPropertyList> pCriteria;
    LONG nFirstCallId = 0;
    LONG nMaxResults = 0;
    std::unique_ptr<CStatWindowHolder> pWindow;
    UINT nWindowMessage = 0;
    std::unique_ptr<std::vector<CStatCall>> pResults;
};

// The recordings a starting speech job instance has to process (1088).
struct CStatRecordingsToProcessRequest {
    int nRequesterId = -1;
    std::unique_ptr<std::shared_ptr<CJobInstance>> pJobInstance;
    std::unique_ptr<std::set<int>> pTechnologies;
};

// A new recording for the running speech job instances (1089).
struct CStatRecordingSegmentsRequest {
    std::unique_ptr<std::shared_ptr<CRecording>> pRecording;
    std::unique_ptr<std::map<std::shared_ptr<CJobInstance>, std::set<int>>> pJobInstances;
};
