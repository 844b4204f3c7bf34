// A coding client's request for interviews to code: prepared on the caller's thread (the survey made
// ready, the request's working questionnaire with its source and target questions, every interview of
// the survey as a candidate), then searched on a worker thread of its own, which posts the "LSTINT" reply
// to the main thread and, when the prepared pool did not suffice, prepares five times as many for later
// requests. The survey side is reached through ICodingSurveys, which the survey engine serves.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"
#include "server/base/requesterlinks.h"
#include "server/groups/codinginterviews.h"

class CQuestionnaire;
class CCodingGroup;

// One request's survey side, shared by its reply search and its preparation pass.
class ICodingRequestData {
public:
    virtual ~ICodingRequestData() = default;
    // The request's questionnaire: the group's context questions and those its filter script reads.
    virtual const CQuestionnaire& GetQuestionnaire() const = 0;
    // A reader of the survey data for the calling thread, applying the group's filter script.
    virtual std::unique_ptr<ICodingInterviewSource> CreateSource() = 0;
    // The survey-data connections the calling thread holds, in any survey.
    virtual void ReleaseThreadDataStores() = 0;
};

class ICodingSurveys {
public:
    virtual ~ICodingSurveys() = default;
    // Loads the survey now when it is not; false when it cannot be made ready.
    virtual bool MakeReady(LONG nSurveyId) = 0;
    // The working questionnaire of these questions, with the questions the script reads added and the
    // script compiled against it as the filter (no filter when it does not compile); null on failure.
    virtual std::shared_ptr<ICodingRequestData> PrepareRequest(LONG nSurveyId, const CString& strInterviewScript,
                                                               const std::vector<LONG>& vecIds,
                                                               const std::vector<CString>& vecShortcuts) = 0;
    // Every interview of the survey, as the requester may see them.
    virtual void ListInterviews(LONG nSurveyId, int nRequesterId, std::vector<CCodingCandidate>& vecCandidates) = 0;
};

// What a request needs of the application.
class ICodingRequestHost {
public:
    virtual ~ICodingRequestHost() = default;
    // False for an unknown action source; nCoderSessionId is the API session of an API connection's
    // source, else 0.
    virtual bool FindRequester(int nSourceId, LONG& nCoderSessionId) = 0;
    // The application's own source, the requester of the preparation passes.
    virtual int GetLocalSourceId() = 0;
    virtual bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    // Runs the request's worker; false when no thread could be started.
    virtual bool StartWorker(std::function<void()> fnWorker) = 0;
    // 15-bit values of a generator seeded for this request.
    virtual std::function<int()> NewRandom15() = 0;
};

// "LSTINT" reply codes.
constexpr int CODING_REPLY_OK = 0;
constexpr int CODING_REPLY_FAILED = 117;

// The prepared request that the worker owns.
struct CCodingRequest {
    LONG nGroupId = 0;
    LONG nSurveyId = 0;
    int nRequesterId = -1;
    int nCount = 0;
    LONG nTag = 0;
    int nSourceIndex = -2;
    int nTargetIndex = -2;
    std::vector<CCodingCandidate> vecCandidates;
    std::shared_ptr<ICodingRequestData> pData;
};

namespace codinggroups {

// Position of the last source (role 0) and target (role 1) context question in the questionnaire;
// -2 when the context names none.
void FindSourceAndTarget(const CQuestionnaire& questionnaire, const std::vector<LONG>& vecIds,
                         const std::vector<LONG>& vecRoles, int& nSourceIndex, int& nTargetIndex);

// Prepares the request and starts its worker. True when the worker will reply; false (the caller replies
// failure) when the group, its survey or the survey's interviews are missing, the survey cannot be made
// ready or its questionnaire cannot be built.
bool GetInterviews(LONG nGroupId, int nRequesterId, int nCount, LONG nTag, ICodingSurveys& surveys,
                   ICodingRequestHost& host);

// The worker: the reply search, the reply posted to the main thread, then the preparation pass.
void RunInterviewRequest(CCodingRequest& request, ICodingRequestHost& host);

}  // namespace codinggroups

// The coding groups' side of the requester links: a request goes to the survey side installed here;
// without one (until the survey engine serves it) every request is refused and answered as failed.
class CCodingGroupRuntime : public ICodingGroupRuntime {
public:
    // The application's host: action sources, the local source, posts to the main thread, worker threads.
    static ICodingRequestHost& ApplicationHost();

    explicit CCodingGroupRuntime(ICodingRequestHost& host) : m_host(host) {}
    void SetSurveys(ICodingSurveys* pSurveys) { m_pSurveys = pSurveys; }
    bool HasSurveys() const { return m_pSurveys != nullptr; }
    bool RequestInterviews(LONG nGroupId, int nSourceId, LONG nValue, LONG nRequestId) override;

private:
    ICodingRequestHost& m_host;
    ICodingSurveys* m_pSurveys = nullptr;
};
