/*
 * Turns requests made by survey id into calls on the survey task or its server state, looked up
 * afresh each time. When the lookup finds nothing, the request is dropped or answered with false.
 * The second half consists of refusals that touch no survey; they differ in what happens to data
 * handed in, which is either left with the caller or freed.
 */
#include "server/surveys/surveyruntime.h"

#include "model/tasks/surveytask.h"
#include "server/surveys/surveytaskstate.h"

CSurveyRuntime& CSurveyRuntime::Get()
{
    static CSurveyRuntime s_runtime;
    return s_runtime;
}

bool CSurveyRuntime::IsLoaded(LONG nSurveyId)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    // An unknown survey is answered like one that is not loaded.
    return pSurvey && pSurvey->IsLoaded();
}

bool CSurveyRuntime::SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) return false;
    // These modes carry no reply data, so lParam is not passed on.
    if (nMessage <= 2) return pSurvey->SetReady(static_cast<int>(nMessage), 0);
    // Without the server's state nothing would answer the message: the caller keeps its data.
    if (!std::dynamic_pointer_cast<CSurveyTaskState>(pSurvey->GetSurveyState())) return false;
    // The result is left out on purpose: from another thread the state's SetReady posts the
    // request and returns false although the answer will still come. True here means that the
    // reply message takes over lParam, so the caller must not free it.
    pSurvey->SetReady(static_cast<int>(nMessage), lParam);
    return true;
}

bool CSurveyRuntime::UpdateCompleted(LONG nSurveyId, bool bFlag)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    return pSurvey && pSurvey->UpdateCompleted(bFlag);
}

void CSurveyRuntime::CompleteSurveyReload(int nSourceId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                                          LONG nOptions)
{
    // Without a registered reload handler the reload ends here, with no report to the caller.
    if (ISurveyReloads* pReloads = CSurveyTask::GetReloads())
        pReloads->ContinueSurveyReload(nSourceId, nSurveyId, arrListIds, nOptions);
}

void CSurveyRuntime::StopSurveyThreads(LONG nSurveyId, bool bFlag1, bool bFlag2)
{
    if (const std::shared_ptr<CSurveyTaskState> pState = CSurveyTaskState::Find(nSurveyId))
        pState->StopThreads(bFlag1, bFlag2);
}

void CSurveyRuntime::UpdateQuotaForContact(LONG nSurveyId, const CContact& contact, bool bSkipReachedCheck)
{
    if (const std::shared_ptr<CSurveyTaskState> pState = CSurveyTaskState::Find(nSurveyId))
        pState->UpdateQuotaForContact(contact, bSkipReachedCheck);
}

// No reply is sent either, so a caller must not wait for one.
void CSurveyRuntime::SendInterviewData(LONG, int, LONG, LONG, int, bool) {}

bool CSurveyRuntime::WriteInterviewFromMemory(LONG, LONG, std::vector<BYTE>&, LONG, LONG, LONG, LONG, BYTE, LONGLONG)
{
    // Not taken: the bytes stay the caller's.
    return false;
}

void CSurveyRuntime::AddInterview(LONG, LONG, const CString&, LONG) {}

void CSurveyRuntime::DeleteInterviews(LONG, int, const std::vector<int>&) {}

void CSurveyRuntime::SendInterviewToSupervisor(LONG, int, LONG) {}

void CSurveyRuntime::UpdateEncryptionData(LONG) {}

void CSurveyRuntime::RequestInterviewForWeb(LONG, LONG, LONG, LONG, const std::vector<LONG>&) {}

bool CSurveyRuntime::IsQuotaBeingEdited(LONG)
{
    return false;
}

void CSurveyRuntime::SetQuotaRecomputePending(LONG, bool) {}

bool CSurveyRuntime::SynchroniseQuotaAgents(LONG)
{
    return false;
}

void CSurveyRuntime::RefreshQuotaRuntimeValues(LONG) {}

void CSurveyRuntime::BroadcastSurveyQuota(LONG) {}

void CSurveyRuntime::ReceiveSurveyFile(LONG, int, std::vector<BYTE>& arrData, LONG, bool, const CString&, LONGLONG)
{
    // Clearing alone keeps the vector's capacity; shrink_to_fit asks for the memory itself to be
    // given back. The caller's vector is empty afterwards, unlike in WriteInterviewFromMemory.
    arrData.clear();
    arrData.shrink_to_fit();
}

void CSurveyRuntime::ReceiveFile(LONG, int, std::vector<BYTE>& arrData, LONG, LONGLONG)
{
    arrData.clear();
    arrData.shrink_to_fit();
}

void CSurveyRuntime::RejectFile(LONG, int, LONGLONG) {}
