// What the face-to-face client's connection needs of the surveys it serves: whether a survey is loaded
// and the request to load it, its revision and a free interview seed, the data image clients take with
// its checksum, its resources, the store of uploaded interviews and the counts in it, and the request
// for its quota from the survey's own thread. The server installs the surveys' run-time here; tests
// install stand-ins.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

// Shared by the messages of one survey-list or quota-list request: counted down once per survey, and
// the decrement that reaches zero completes the request.
using CCapiRequestCounter = std::shared_ptr<std::atomic<LONG>>;

// The payload of main-thread messages 1350 and 1344: one survey of a request.
struct CCapiReadyRequest {
    LONG nSurveyId = -1;
    LONG nAgentId = -1;
    CCapiRequestCounter pCounter;
};

class ICapiSurveys {
public:
    virtual ~ICapiSurveys() = default;

    virtual bool IsLoaded(LONG nSurveyId) = 0;
    // Loads the survey when needed, then posts the main-thread message with wParam 1 (ready) or 0 (could
    // not be made ready) and the payload as lParam. False when it cannot be asked: the caller keeps the
    // payload.
    virtual bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) = 0;
    // The outputs stay as they are for a survey without state.
    virtual void GetRevision(LONG nSurveyId, LONG& nRevisionId, COleDateTime& odtRevisionDate) = 0;
    virtual LONG GetAvailableSeedForCapi(LONG nSurveyId, LONG nAgentId) = 0;
    // The survey's data image (its questionnaire as clients take it) with the image's checksum.
    virtual bool WriteTaskData(LONG nSurveyId, std::vector<BYTE>& arrImage, DWORD& dwChecksum) = 0;
    virtual bool GetTaskDataChecksum(LONG nSurveyId, DWORD& dwChecksum) = 0;
    // "%ld:%u;" (resource id, checksum) per resource.
    virtual bool GetResourceChecksums(LONG nSurveyId, CString& strText) = 0;
    // The resource's bytes and its path (the client takes the last component as its file name).
    virtual bool GetResourceFile(LONG nSurveyId, LONG nResourceId, std::vector<BYTE>& arrData, CString& strPath) = 0;
    // Stores an interview a face-to-face interviewer collected; true when stored (the data is then taken).
    // An interview of the same id that another agent uploaded is never replaced: false.
    virtual bool WriteInterviewFromMemory(LONG nSurveyId, LONG nInterviewId, std::vector<BYTE>& arrData,
                                          LONG nAgentId, bool bCompleted) = 0;
    virtual LONG GetInterviewsForAgent(LONG nSurveyId, LONG nAgentId) = 0;
    // Has the survey's thread send its quota to the agent (CQelApp::SendCapiSurveyQuota with the three
    // values). False when it cannot.
    virtual bool PostCapiQuotaRequest(LONG nSurveyId, LONG nAgentId, const CCapiRequestCounter& pCounter) = 0;

    // The installed surveys' run-time; the survey files' store when none is installed.
    static ICapiSurveys& Get();
    // Null puts the survey files' store back.
    static void Install(ICapiSurveys* pSurveys);
};
