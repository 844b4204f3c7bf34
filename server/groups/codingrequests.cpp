/*
 * Answers a coder's request in two stages joined by one shared CCodingRequest. GetInterviews
 * gathers what the search needs on the caller's thread and refuses early when a part is lacking;
 * RunInterviewRequest then takes the record over on the worker. Both of its passes go through
 * SearchFor, which looks up the requester anew and hands the group's shared CCodingGroupState to
 * SearchInterviews. The worker finds the group again by Id, as it may have gone since the request
 * was made.
 */
#include "server/groups/codingrequests.h"

#include <utility>

#include "model/core/mainthreadmessages.h"
#include "model/groups/codinggroup.h"
#include "model/groups/codinggroupstate.h"
#include "model/tasks/surveytask.h"
#include "server/base/mainthreadfeeds.h"
#include "tevcmn/questionnaire.h"

namespace codinggroups {
namespace {

constexpr LONG ROLE_SOURCE = 0;
constexpr LONG ROLE_TARGET = 1;
// The preparation pass after a search readies this many requests' worth for later coders.
constexpr int PREPARATION_FACTOR = 5;

// Null when the group has no state or one of another type; GetInterviews and SearchFor both refuse
// the request then.
std::shared_ptr<CCodingGroupState> StateOf(const CCodingGroup& group)
{
    return std::dynamic_pointer_cast<CCodingGroupState>(group.GetState());
}

bool SearchFor(const CCodingGroup& group, const CCodingRequest& request, int nRequesterId, int nCount,
               ICodingRequestHost& host, CString& strResult, bool& bServedFromCache)
{
    bServedFromCache = false;
    LONG nCoderSessionId = 0;
    if (!host.FindRequester(nRequesterId, nCoderSessionId))
        return false;
    const std::shared_ptr<CCodingGroupState> pState = StateOf(group);
    if (!pState || !request.pData)
        return false;
    CCodingSearch search;
    search.nCoderSessionId = nCoderSessionId;
    search.nCount = nCount;
    search.nSourceIndex = request.nSourceIndex;
    search.nTargetIndex = request.nTargetIndex;
    search.nQuestionCount = request.pData->GetQuestionnaire().GetNbreQuestion();
    search.nIncludedInterviews = group.GetIncludedInterviews();
    // A reader serves the thread that creates it, so each pass makes its own here on the worker
    // instead of receiving one from GetInterviews.
    const std::unique_ptr<ICodingInterviewSource> pSource = request.pData->CreateSource();
    if (!pSource)
        return false;
    return SearchInterviews(*pState, search, request.vecCandidates, *pSource, host.NewRandom15(), strResult,
                            bServedFromCache);
}

void PostReply(ICodingRequestHost& host, const CCodingRequest& request, bool bSuccess, const CString& strText)
{
    auto pRecord = std::make_unique<CInterviewListRecord>();
    pRecord->nSourceId = request.nRequesterId;
    pRecord->nRequestId = request.nTag;
    pRecord->nFlag = bSuccess ? CODING_REPLY_OK : CODING_REPLY_FAILED;
    pRecord->strText = strText;
    // Once posted, the record belongs to the receiver of the message, so the pointer gives it up;
    // if the post fails, the pointer still owns the record and frees it.
    if (host.PostToMainThread(WM_MAIN_NOTIFY_LSTINT, 0, reinterpret_cast<LPARAM>(pRecord.get())))
        pRecord.release();
}

}  // namespace

// Walks the two parallel arrays: Ids 10, 20, 30 with roles 0, 1, 0 give nSourceIndex the position
// of 30, which replaces that of 10, and nTargetIndex that of 20.
void FindSourceAndTarget(const CQuestionnaire& questionnaire, const std::vector<LONG>& vecIds,
                         const std::vector<LONG>& vecRoles, int& nSourceIndex, int& nTargetIndex)
{
    nSourceIndex = -2;
    nTargetIndex = -2;
    for (size_t k = 0; k < vecRoles.size() && k < vecIds.size(); ++k) {
        if (vecRoles[k] != ROLE_SOURCE && vecRoles[k] != ROLE_TARGET)
            continue;
        // An id the questionnaire lacks gives the position it reports, as a later entry overrides.
        int nIndex = -2;
        questionnaire.FindQuestionById(vecIds[k], nIndex);
        (vecRoles[k] == ROLE_TARGET ? nTargetIndex : nSourceIndex) = nIndex;
    }
}

bool GetInterviews(LONG nGroupId, int nRequesterId, int nCount, LONG nTag, ICodingSurveys& surveys,
                   ICodingRequestHost& host)
{
    const std::shared_ptr<const CCodingGroup> pGroup = CCodingGroup::GetObject(nGroupId);
    if (!pGroup || !StateOf(*pGroup))
        return false;
    const LONG nSurveyId = pGroup->GetSurveyId();
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    // MakeReady comes last since it may load the survey, which is spared for a missing or deleted
    // one.
    if (!pSurvey || pSurvey->IsDeleted() || !surveys.MakeReady(nSurveyId))
        return false;

    CArray<LONG, LONG> arrIds, arrRoles;
    CStringArray arrShortcuts;
    pGroup->GetContextQuestions(arrIds, arrShortcuts, arrRoles);
    std::vector<LONG> vecIds, vecRoles;
    std::vector<CString> vecShortcuts;
    for (INT_PTR i = 0; i < arrIds.GetSize(); ++i) vecIds.push_back(arrIds[i]);
    for (INT_PTR i = 0; i < arrRoles.GetSize(); ++i) vecRoles.push_back(arrRoles[i]);
    for (INT_PTR i = 0; i < arrShortcuts.GetSize(); ++i) vecShortcuts.push_back(arrShortcuts[i]);

    // Shared because std::function must be able to copy the lambda that holds it; the last copy
    // frees the request. The host is held by reference and must outlive the worker.
    auto pRequest = std::make_shared<CCodingRequest>();
    pRequest->pData = surveys.PrepareRequest(nSurveyId, pGroup->GetInterviewScript(), vecIds, vecShortcuts);
    if (!pRequest->pData)
        return false;
    FindSourceAndTarget(pRequest->pData->GetQuestionnaire(), vecIds, vecRoles, pRequest->nSourceIndex,
                        pRequest->nTargetIndex);
    surveys.ListInterviews(nSurveyId, nRequesterId, pRequest->vecCandidates);
    if (pRequest->vecCandidates.empty())
        return false;
    pRequest->nGroupId = nGroupId;
    pRequest->nSurveyId = nSurveyId;
    pRequest->nRequesterId = nRequesterId;
    pRequest->nCount = nCount;
    pRequest->nTag = nTag;
    // Started last: from here the worker may read and change the request, so its fields have to be
    // set by now.
    return host.StartWorker([pRequest, &host] { RunInterviewRequest(*pRequest, host); });
}

void RunInterviewRequest(CCodingRequest& request, ICodingRequestHost& host)
{
    CString strResult;
    bool bServedFromCache = false;
    bool bSuccess = false;
    // A group deleted before the worker ran is answered as a failure, without a search.
    const std::shared_ptr<const CCodingGroup> pGroup = CCodingGroup::GetObject(request.nGroupId);
    if (pGroup)
        bSuccess = SearchFor(*pGroup, request, request.nRequesterId, request.nCount, host, strResult, bServedFromCache);
    FlattenReplyText(strResult);
    PostReply(host, request, bSuccess, strResult);

    // A first pass refused before searching leaves bServedFromCache false, so preparation is tried
    // after such a failure too. A request for 20 interviews prepares 20 * 5 = 100; the text goes
    // to strScratch and is dropped.
    if (pGroup && !bServedFromCache) {
        CString strScratch;
        bool bScratch = false;
        SearchFor(*pGroup, request, host.GetLocalSourceId(), request.nCount * PREPARATION_FACTOR, host, strScratch,
                  bScratch);
    }
    // Comes after both passes, since they read through connections held by this thread.
    if (request.pData)
        request.pData->ReleaseThreadDataStores();
}

}  // namespace codinggroups
