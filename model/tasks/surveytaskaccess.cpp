// The survey task object's accessors over its survey state.
#include "model/tasks/surveytaskbase.h"
#include "model/tasks/surveytaskstate.h"
#include "platform/debug.h"

std::shared_ptr<CSurveyTaskSharedState> CSurveyTaskBase::GetSurveyState() const
{
    return std::dynamic_pointer_cast<CSurveyTaskSharedState>(GetState());
}

std::shared_ptr<CSurveyTaskSharedState> CSurveyTaskBase::AccessSurveyState() const
{
    // A stored survey gets its state when it is locked; an accessor that finds none is a fault.
    ASSERT(m_nId <= 0 || GetState());
    return GetSurveyState();
}

LONG CSurveyTaskBase::GetInterviewsCompletedCount() const
{
    auto pState = AccessSurveyState();
    return pState ? pState->GetInterviewsCompletedCount() : 0;
}

bool CSurveyTaskBase::SetInterviewsCompletedCount(LONG n) const
{
    auto pState = AccessSurveyState();
    if (!pState)
        return false;
    pState->SetInterviewsCompletedCount(n);
    return true;
}

bool CSurveyTaskBase::SetWebSurvey(bool bWebSurvey) const
{
    auto pState = AccessSurveyState();
    if (!pState)
        return false;
    pState->SetWebSurvey(bWebSurvey);
    return true;
}

bool CSurveyTaskBase::IsWebSurvey() const
{
    auto pState = AccessSurveyState();
    return pState && pState->IsWebSurvey();
}

COleDateTime CSurveyTaskBase::GetRevisionDate() const
{
    auto pState = AccessSurveyState();
    // Without a state: a valid date of value 0, not the null date.
    return pState ? pState->GetLatestRevisionDate() : COleDateTime(0.0);
}

CReaderWriterLock& CSurveyTaskBase::GetSurveyLock() const
{
    auto pState = AccessSurveyState();
    return pState ? pState->GetSurveyLock() : m_ownSurveyLock.Get();
}

std::shared_ptr<const CQuestionnaire> CSurveyTaskBase::GetQuestionnaire() const
{
    auto pState = AccessSurveyState();
    return pState ? pState->GetQuestionnaire() : nullptr;
}

bool CSurveyTaskBase::SetQuota(std::shared_ptr<CQuota> pQuota) const
{
    auto pState = AccessSurveyState();
    if (!pState)
        return false;
    pState->SetQuota(std::move(pQuota));
    return true;
}

bool CSurveyTaskBase::HasQuota() const
{
    auto pState = AccessSurveyState();
    return pState && pState->HasQuota();
}

bool CSurveyTaskBase::HasQuotaQuestions() const
{
    auto pState = AccessSurveyState();
    return pState && pState->HasQuotaQuestions();
}

std::shared_ptr<CQuota> CSurveyTaskBase::GetQuota() const
{
    auto pState = AccessSurveyState();
    return pState ? pState->GetQuota() : nullptr;
}

std::shared_ptr<void> CSurveyTaskBase::GetVisualiseDataHandle() const
{
    auto pState = AccessSurveyState();
    return pState ? pState->GetVisualiseDataHandle() : nullptr;
}

bool CSurveyTaskBase::SetVisualiseDataHandle(std::shared_ptr<void> p) const
{
    auto pState = AccessSurveyState();
    if (!pState)
        return false;
    pState->SetVisualiseDataHandle(std::move(p));
    return true;
}

bool CSurveyTaskBase::SetSemiOpenWindow(std::shared_ptr<CSurveySemiOpenDlg> p) const
{
    auto pState = AccessSurveyState();
    if (!pState)
        return false;
    pState->SetSemiOpenWindow(std::move(p));
    return true;
}
