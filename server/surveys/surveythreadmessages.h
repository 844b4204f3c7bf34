// The messages of a survey's two worker threads and their payloads. A payload is one heap object that the
// poster makes with new; the handler takes it into a unique_ptr first thing and frees it on every path,
// also when the survey task is gone. A poster whose post failed frees it itself.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "platform/cstring.h"
#include "platform/guid.h"
#include "tevcmn/guid.h"
#include "platform/types.h"
#include "server/surveys/surveythreads.h"

class CContact;
class CDodeveSaisie;
class CFindSurveyInterviewsFilter;
class CSurveyDataInterview;
class CSurveyTaskState;
struct CWebInterviewRequest;

// ---- Survey thread (1025 to 1052 carry the envelope; 1053 and 1054 lie outside the range) ----
constexpr UINT WM_SURVEY_REMOVE_INTERVIEW = 1025;               // call id / survey interview id
constexpr UINT WM_SURVEY_ADD_CONTACT_IN_INTERVIEW = 1027;       // CSurveyContactPayload / 0
constexpr UINT WM_SURVEY_RESET_INTERVIEW_STATE = 1028;          // call id / survey interview id
constexpr UINT WM_SURVEY_END_KEYIN = 1029;                      // CSurveyEndKeyInPayload / 0
constexpr UINT WM_SURVEY_END_INTERVIEW = 1030;                  // CSurveyEndInterviewPayload / 0
constexpr UINT WM_SURVEY_SEND_INTERVIEW_TO_AGENT = 1031;        // CSurveyInterviewToAgentPayload / 0
constexpr UINT WM_SURVEY_SEND_INTERVIEW_TO_SUPERVISOR = 1033;   // CSurveyInterviewToSupervisorPayload / 0
constexpr UINT WM_SURVEY_SEND_FOUND_INTERVIEWS = 1034;          // CSurveyFoundInterviewsPayload / 0
constexpr UINT WM_SURVEY_READ_INTERVIEW_FROM_CATI = 1035;       // 0 / CInterviewHandOff
constexpr UINT WM_SURVEY_SET_READY = 1036;                      // action / reply data, or 0 / CSurveySetReadySlot*
constexpr UINT WM_SURVEY_RELOAD_QUOTA_RUNTIME_VALUES = 1037;    // 0 / 0
constexpr UINT WM_SURVEY_UPDATE_AGENT_SKILLS = 1039;            // survey id / 1 or 0
constexpr UINT WM_SURVEY_DELETE_QUOTA_CATEGORY_MAPPING = 1047;  // 0 / 0
constexpr UINT WM_SURVEY_START_COMPLETION_TIMER = 1048;         // milliseconds / 0
constexpr UINT WM_SURVEY_SET_COMPLETED = 1049;                  // 0 or 1 / 0
constexpr UINT WM_SURVEY_UPDATE_QUOTA_COUNTS = 1050;            // CQuotaCountUpdate / 0
constexpr UINT WM_SURVEY_SEND_FOUND_INTERVIEW_IDS = 1051;       // CSurveyFoundInterviewIdsPayload / 0
constexpr UINT WM_SURVEY_ANSWER_INTERVIEW_DATA_REQUEST = 1052;  // CSurveyInterviewDataRequestPayload / 0
constexpr UINT WM_SURVEY_FIND_INTERVIEWS_FOR_API = 1053;        // CSurveyApiSearchPayload / 0
constexpr UINT WM_SURVEY_REQUEST_INTERVIEW_FOR_WEB = 1054;      // CSurveyWebInterviewPayload / 0

// ---- Survey write thread (1025 to 1034) ----
constexpr UINT WM_SURVEYWRITE_READ_INTERVIEW_FROM_CATI = 1025;        // 0 / CInterviewHandOff
constexpr UINT WM_SURVEYWRITE_WRITE_INTERVIEW_FROM_MEMORY = 1026;     // 0 / CSurveyMemoryInterviewPayload
constexpr UINT WM_SURVEYWRITE_WRITE_INTERVIEW_RESULT = 1027;          // 0 / CSurveyInterviewResultPayload
constexpr UINT WM_SURVEYWRITE_WRITE_CONTACT_INTERVIEW = 1028;         // 0 / CSurveyContactPayload
constexpr UINT WM_SURVEYWRITE_DELETE_INTERVIEWS = 1030;               // source id / CSurveyInterviewIdsPayload
constexpr UINT WM_SURVEYWRITE_SEND_CAPI_QUOTA = 1031;                 // CSurveyCapiQuotaPayload / 0
constexpr UINT WM_SURVEYWRITE_RECALCULATE_QUOTA_CATEGORIES = 1032;    // CSurveyListIdsPayload / refresh flag
constexpr UINT WM_SURVEYWRITE_REFRESH_CONTACT_LIST_CATEGORIES = 1033; // flag / flag
constexpr UINT WM_SURVEYWRITE_UPDATE_ENCRYPTION = 1034;               // 0 / 0

// Survey thread 1035 and write thread 1025: an interview handed over at the end of a call or a key-in.
// The handler deletes the contact copy with the block; it passes the fields on in the order of
// CSurveyTaskState::DoReadInterviewFromCati (client agent first).
struct CInterviewHandOff {
    LONG nInterviewerId = 0;  // agent B: credited with the interview
    bool bAppointment = false;
    bool bCompletedCall = false;
    bool bHandOver = true;
    std::shared_ptr<CContact> pContact;
    bool bKeyIn = false;
    LONG nLocationId = 0;       // agent B's
    LONG nOutboundGroupId = 0;  // agent B's
    LONG nClientAgentId = 0;    // agent A: its interviewer client sent the interview
};

namespace surveythreads {

// Hands the block's values to the state in the order DoReadInterviewFromCati takes them; the block must
// hold its contact.
bool ReadInterviewFromCati(CSurveyTaskState& state, const CInterviewHandOff& handOff);

}  // namespace surveythreads

// 1027 (survey thread) and 1028 (write thread): a contact copy.
struct CSurveyContactPayload {
    std::shared_ptr<CContact> pContact;
};

// 1029.
struct CSurveyEndKeyInPayload {
    LONG nInterviewId = 0;
    LONG nAgentId = 0;
    std::shared_ptr<CDodeveSaisie> pMask;
};

// An interview record an interviewer client stored, with its completed flag.
struct CEndedInterview {
    std::shared_ptr<CDodeveSaisie> pMask;
    bool bCompleted = false;
};

// 1030.
struct CSurveyEndInterviewPayload {
    LONG nCallId = 0;
    LONG nInterviewId = 0;
    std::unique_ptr<CEndedInterview> pEnded;
};

// 1031.
struct CSurveyInterviewToAgentPayload {
    LONG nAgentId = 0;
    LONG nInterviewId = 0;
    LONG nCallId = 0;
};

// 1033.
struct CSurveyInterviewToSupervisorPayload {
    int nSourceId = -1;
    LONG nInterviewId = 0;
};

// 1034.
struct CSurveyFoundInterviewsPayload {
    int nSourceId = -1;
    int nValue = 0;
    std::vector<DWORD> arrInterviewIds;
    SHORT nFlags = 0;
    CString strText;
};

// 1036 sent for a wait request: the handler stores the result (1 or 0) before the send returns.
struct CSurveySetReadySlot {
    int64_t nResult = 0;
};

// 1050.
struct CQuotaCountUpdate {
    CGuid guidInterview;
    CContactCategory category;
    CString strBroker;
};

// 1051.
struct CSurveyFoundInterviewIdsPayload {
    int nSourceId = -1;
    int nValue = 0;
    std::shared_ptr<CFindSurveyInterviewsFilter> pFilter;
};

// 1052.
struct CSurveyInterviewDataRequestPayload {
    int nSourceId = -1;
    LONG nReference = 0;
    LONG nInterviewId = 0;
    int nFormat = 0;
    bool bRestricted = false;
};

// 1053: one request shared by every survey it was posted to. Each survey thread adds its results under
// the lock and counts down; the thread whose own decrement gives 0 answers and frees the request.
struct CSurveyApiSearchRequest {
    std::atomic<int> nRemaining{0};
    std::mutex mutex;
    // Survey id to its interviews found, under the mutex.
    std::map<LONG, std::shared_ptr<std::vector<CSurveyDataInterview>>> mapResults;
    int nMode = 0;  // 0 telephone question, 1 e-mail question
    bool bContains = false;
    CString strText;
};
struct CSurveyApiSearchPayload {
    int nSourceId = -1;
    LONG nRequestId = 0;
    CSurveyApiSearchRequest* pRequest = nullptr;
};

// 1054.
struct CSurveyWebInterviewPayload {
    LONG nInterviewId = 0;
    LONG nListId = 0;
    LONG nContactId = 0;
    std::set<int> setWebConnectionIds;
};

// Write thread 1026. When the write answers false, or the survey task is gone, the handler frees the
// bytes with the payload.
struct CSurveyMemoryInterviewPayload {
    LONG nAgentId = 0;
    std::vector<BYTE> arrData;
    LONG nInterviewId = 0;
    int nCompletionMode = 0;
    int nSourceId = -1;
    bool bExisting = false;
    std::shared_ptr<CWebInterviewRequest> pWebRequest;
};

// Write thread 1027: the call result the list wrote for the interview.
struct CSurveyInterviewResultPayload {
    int nInterviewId = 0;
    int nResult = 0;
    int nSubResult = 0;
    int nValue4 = 0;
};

// Write thread 1030.
struct CSurveyInterviewIdsPayload {
    std::vector<int> arrInterviewIds;
};

// Write thread 1031: runs without looking the survey task up.
struct CSurveyCapiQuotaPayload {
    LONG nSurveyId = 0;
    LONG nAgentId = 0;
    std::shared_ptr<std::atomic<LONG>> pCounter;
};

// Write thread 1032.
struct CSurveyListIdsPayload {
    std::vector<LONG> arrListIds;
};
