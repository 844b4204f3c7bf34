#include "server/surveys/surveytaskstate.h"

#include "model/tasks/surveytask.h"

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
