// The records that threads post with the answers and continuations of the main thread. Each is one heap
// object that owns its parts: the handler deletes it on every path, and a poster whose post failed deletes
// it itself. A continuation's wParam is the ready flag of the task it waited for (1 ready, 0 failed).
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "model/tasks/surveyreloadrecord.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/guid.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/base/requesterlinks.h"

class IQelQueryStatisticsObject;

// The record of a message, owned by the handler from its first line.
template <class T>
std::unique_ptr<T> TakeRecord(UINT_PTR nParam)
{
    return std::unique_ptr<T>(reinterpret_cast<T*>(nParam));
}

// WM_MAIN_API_NOTIFICATION, by wParam.
enum EApiNotificationKind : int {
    API_NOTIFY_NEW_INTERVIEW = 1,
    API_NOTIFY_QUESTION_CHANGED = 2,
    API_NOTIFY_QUOTA_UPDATED = 3,
    API_NOTIFY_RESULT_FILE = 4,
    API_NOTIFY_TASK_MODIFIED = 5,  // no record: lParam is the task id
    API_NOTIFY_OBJECT_LIST = 6,
};
struct CApiQuestionChangedRecord {
    LONG nSurveyId = 0;
    LONG nQuestionId = 0;
    CString strText;
};
struct CApiQuotaUpdatedRecord {
    int nSourceId = -1;
    LONG nValue1 = 0;
    LONG nValue2 = 0;
    CString strText;
};
struct CApiResultFileRecord {
    LONGLONG nConnection = 0;
    LONG nRequestId = 0;
    std::unique_ptr<CFile> pFile;  // null: no result file
    LONG nValue = 0;
};
struct CApiObjectListRecord {
    LONGLONG nConnection = 0;
    LONG nValue1 = 0;
    LONG nValue2 = 0;
    CString strText;
};

// WM_MAIN_NOTIFY_LSTINT
struct CInterviewListRecord {
    int nSourceId = -1;
    LONG nRequestId = 0;
    int nFlag = 0;
    CString strText;
};
// WM_MAIN_NOTIFY_SURQES
struct CSurveyQuestionsRecord {
    LONGLONG nConnection = 0;
    LONG nRequestId = 0;
    int nSurveyId = 0;
    std::vector<CString> arrTexts;
};
// WM_MAIN_NOTIFY_BATCOM
struct CBatchCommandsRecord {
    LONGLONG nConnection = 0;
    LONG nRequestId = 0;
    int nSurveyId = 0;
    LONG nValue = 0;
    std::vector<CString> arrCommands;
};
// WM_MAIN_CODING_NOTIFY_LSTINT
struct CCodingInterviewListRecord {
    int nSourceId = -1;
    LONG nRequestId = 0;
    LONG nCodingGroupId = 0;
    LONG nValue = 0;
};
// WM_MAIN_REQUEST_INTERVIEW_FOR_WEB
struct CWebInterviewRequestRecord {
    LONG nValue1 = 0;
    LONG nValue2 = 0;
    LONG nValue3 = 0;
    LONG nSurveyId = 0;
    std::vector<LONG> key;
};
// WM_MAIN_NOTIFY_LCKSUR
struct CLockSurveyRecord {
    LONGLONG nConnection = 0;
    LONG nRequestId = 0;
    int nSurveyId = 0;
    CString strText;
    LONG nValue1 = 0;
    LONG nValue2 = 0;
};
// WM_MAIN_NOTIFY_UPDSUR
struct CUpdateSurveyRecord {
    int nSourceId = -1;
    LONG nRequestId = 0;
    int nSurveyId = 0;
    LONG nValue = 0;
    CString strText;
};
// WM_MAIN_NOTIFY_GTFSUR: one per survey of the request, all sharing the request.
struct CQuotaCountRecord {
    LONGLONG nConnection = 0;
    LONG nRequestId = 0;
    CQuotaCountRequest::CKey key;
    std::shared_ptr<CQuotaCountRequest> pRequest;
};
// WM_MAIN_NOTIFY_GTINID
struct CInterviewIdsRecord {
    LONGLONG nConnection = 0;
    LONG nRequestId = 0;
    int nSurveyId = 0;
    SHORT nFlags = 0;
    double dNumber = 0;
    LONGLONG nValue = 0;
};
// WM_MAIN_API_NOTIFICATION of kind API_NOTIFY_NEW_INTERVIEW: an interview stored for a survey whose new
// interviews API connections follow. The key copy is not sent.
struct CApiNewInterviewRecord {
    LONG nSurveyId = 0;
    LONG nInterviewId = 0;
    GUID guidKey{};
    bool bCompleted = false;
    std::shared_ptr<CDodeveSaisie> pMask;
};
// WM_MAIN_NOTIFY_SURIND: the data of the interviews of a period an API connection asked for.
struct CSurIndRecord {
    LONG nRequestId = 0;
    int nValue = 0;
    LONG nSurveyId = 0;
    std::set<long> setInterviewIds;
    std::set<long> setQuestionIds;
    COleDateTime odtStart;
    COleDateTime odtEnd;
    int nValue3 = 0;
    int nValue4 = 0;
};
// WM_MAIN_NOTIFY_SURINT
struct CInterviewDataRecord {
    int nSourceId = -1;
    LONG nRequestId = 0;
    int nSurveyId = 0;
    LONG nValue1 = 0;
    int nFormat = 0;
    bool bFlag = false;
};
// WM_MAIN_SEND_SURVEY_MODEL
struct CSurveyModelRecord {
    enum : int { REQUESTER_API = 0, REQUESTER_INTERVIEWER = 1, REQUESTER_SUPERVISOR = 2 };
    int nRequesterKind = REQUESTER_API;
    int nRequester = -1;  // an action-source id for the API, else an agent id
    int nSurveyId = 0;
    bool bFlag = false;
};
// WM_MAIN_NOTIFY_STAJOB (wParam 0: the query succeeded)
struct CStatisticsQueryHolder {
    std::shared_ptr<IQelQueryStatisticsObject> pQuery;
};

// Continuations of survey operations that waited for the survey to load.
// WM_MAIN_WRITE_INTERVIEW
struct CWriteInterviewRecord {
    LONG nSurveyId = 0;
    LONG nSourceValue = 0;
    std::vector<BYTE> arrData;
    LONG nValue2 = 0;
    LONG nValue3 = 0;
    LONG nValue4 = 0;
    LONG nValue5 = 0;
    BYTE nFlag = 0;
    LONGLONG nValue6 = 0;
};
// WM_MAIN_ADD_INTERVIEW
struct CAddInterviewRecord {
    LONG nSurveyId = 0;
    LONG nValue1 = 0;
    CString strXml;
    LONG nValue2 = 0;
};
// WM_MAIN_DELETE_INTERVIEWS
struct CDeleteInterviewsRecord {
    int nSourceId = -1;
    LONG nSurveyId = 0;
    std::vector<int> arrInterviewIds;
};
// WM_MAIN_SURVEY_RELOAD_DONE: CSurveyReloadRecord (model/tasks/surveyreloadrecord.h)
// WM_MAIN_RECEIVE_SURVEY_FILE (lParam; wParam the ready flag)
struct CSurveyFileRecord {
    LONG nTaskId = 0;
    std::vector<BYTE> arrData;  // the file's bytes
    LONG nValue1 = 0;
    int nSourceId = -1;
    bool bAllocated = false;
    CString strFileName;
    LONGLONG nValue2 = 0;
};
// WM_MAIN_SEND_INTERVIEW_TO_SUPERVISOR
struct CInterviewToSupervisorRecord {
    int nSourceId = -1;
    LONG nSurveyId = 0;
    LONG nInterviewId = 0;
};

// The object type whose view right a supervisor needs to receive an alarm of the type code; -1 when every
// logged-on supervisor receives it. False for a type code of no known alarm.
bool GetAlarmObjectType(LONG nTypeCode, SHORT& nObjectType);

// Results of other threads for supervisors and the administration window (requester -3).
// WM_MAIN_MESSAGE_LIST_RESULT (wParam)
struct CMessageListRecord {
    LONG nRequesterId = -1;
    LONG nValue = 0;
    std::unique_ptr<CMessageList> pList;  // null: nothing read
};
// WM_MAIN_MESSAGE_RESULT (wParam)
struct CMessageResultRecord {
    LONG nRequesterId = -1;
    std::shared_ptr<CMessage> pMessage;
    LONG nValue = 0;
    std::unique_ptr<std::vector<LONG>> pRecipients;  // null: none
    // The recipients the requester may not see, and those no longer known; 0 without a list.
    int nHiddenRecipients = 0;
    int nUnknownRecipients = 0;
};
// WM_MAIN_MESSAGE_STATE_RESULT (wParam)
struct CMessageStateRecord {
    LONG nAgentId = -1;  // the message's owner; -3 the administration window
    LONG nMessageId = 0;
    bool bFlag = false;
};
// WM_MAIN_SEND_SURVEY_DATA (lParam)
struct CSurveyDataRecord {
    LONG nSupervisorId = -1;
    LONG nValue1 = 0;
    LONG nValue2 = 0;
    LONG nValue3 = 0;
    std::vector<LONG> arrIds;
};
// WM_MAIN_LIST_EXPORT_DONE (wParam)
struct CListExportRecord {
    LONG nListId = 0;
    bool bSuccess = false;
    int nSourceId = -1;
    CString strText;
    CString strPath;
    bool bDeleteAfterExport = false;
};

// WM_MAIN_RUN_REPORT (wParam): a finished report run.
struct CReportRunResult {
    LONG nRequesterId = -1;   // -3 the administration window, else the supervisor who asked
    LONGLONG nIdentity = -1;  // the API connection that asked; negative for none
    LONG nReportId = 0;
    LONG nErrorCode = 0;      // 0 success, 116 the reporting service's connection closed
    CString strErrorText;
    CString strResultFile;    // a temporary file of the application
    CString strTargetFile;    // empty: show the result
};
// WM_MAIN_REPORT_CONTINUE_RUN (lParam; wParam the run flag)
struct CReportRunContinuation {
    LONG nRequesterId = -1;
    LONGLONG nIdentity = -1;
    LONG nReportId = 0;
    LONG nObjectId = 0;               // 0: the report object is not stored, the definition comes with it
    std::unique_ptr<CFile> pDefinition;
    CString strParameters;
};
