#include "server/surveys/surveytaskstate.h"

#include "infra/log/applog.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "server/surveys/surveyquotaruntime.h"

std::shared_ptr<CSurveyTaskState> CSurveyTaskState::Find(LONG nSurveyId)
{
    const auto pTask = CSurveyTask::GetObject(nSurveyId);
    return pTask ? std::dynamic_pointer_cast<CSurveyTaskState>(pTask->GetSurveyState()) : nullptr;
}

bool CSurveyTaskState::IsWebSurvey() const
{
    CWriteLockGuard guard(m_webLock);
    return !m_setWebPublications.empty();
}

void CSurveyTaskState::SetWebPublication(LONG nWebConnectionId, bool bPublished)
{
    CWriteLockGuard guard(m_webLock);
    if (bPublished)
        m_setWebPublications.insert(nWebConnectionId);
    else
        m_setWebPublications.erase(nWebConnectionId);
}

void CSurveyTaskState::ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nInterviewId,
                                                  bool* pbStarted)
{
    if (pbStarted) *pbStarted = false;
    CAppLog* pLog = GetAppLog();
    if (!pLog) return;
    CString strMessage;
    if (nInterviewId >= 1)
        strMessage.Format(u"%s : Encountered an invalid quota category %s for survey %ld on interview %ld", strCaller,
                          category.ToHexString(), GetParentId(), nInterviewId);
    else
        strMessage.Format(u"%s : Encountered an invalid quota category %s for survey %ld", strCaller, category.ToHexString(),
                          GetParentId());
    pLog->LogError(u"%s", strMessage);
}

void CSurveyTaskState::RegisterQuotaCategory(const CContactCategory& category, const std::vector<int>& arrTokens)
{
    {
        std::lock_guard<std::mutex> lock(m_mutexQuotaCategories);
        if (!m_mapQuotaCategories.emplace(category, arrTokens).second) return;
    }
    if (IQuotaCategoryStore* pStore = surveyquota::GetCategoryStore())
        pStore->QueueQuotaCategoryMapping(GetParentId(), category, arrTokens);
}

bool CSurveyTaskState::GetRegisteredQuotaCategory(const CContactCategory& category, std::vector<int>& arrTokens) const
{
    std::lock_guard<std::mutex> lock(m_mutexQuotaCategories);
    const auto it = m_mapQuotaCategories.find(category);
    if (it == m_mapQuotaCategories.end()) return false;
    arrTokens = it->second;
    return true;
}

void CSurveyTaskState::PostCompletedState(bool bCompleted) { SetCompleted(bCompleted); }

void CSurveyTaskState::QueueRunningWebInterviewAdd(const GUID& guidInterview, const CContactCategory& category,
                                                   const CString& strBroker)
{
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    if (!pQuota) return;
    const bool bNew = true;
    pQuota->UpdateCategoryForRunningWebInterview(guidInterview, category, CQuotaQel::REQUEST_ADD, strBroker, &bNew);
}

namespace surveystate {

namespace {

std::shared_ptr<CSurveyTaskSharedState> MakeSurveyTaskState(LONG nTaskId)
{
    return std::make_shared<CSurveyTaskState>(nTaskId);
}

}  // namespace

void InstallStateFactory()
{
    CSurveyTask::SetStateFactory(&MakeSurveyTaskState);
}

}  // namespace surveystate
