// The survey task object's accessors over its survey state.
#include "model/tasks/statesetter.h"
#include "model/tasks/surveytaskbase.h"
#include "model/tasks/surveytaskstate.h"
#include "platform/debug.h"

std::shared_ptr<CSurveyTaskSharedState> CSurveyTaskBase::GetSurveyState() const
{
    // Null has two causes: the task has no state, or its state is not of the survey type.
    return std::dynamic_pointer_cast<CSurveyTaskSharedState>(GetState());
}

// Used by accessors that expect a state. The assertion exempts ids of 0 or below and looks at the
// uncast state, so a state of another type passes it and still yields null; callers therefore test
// the result.
std::shared_ptr<CSurveyTaskSharedState> CSurveyTaskBase::AccessSurveyState() const
{
    // A stored survey gets its state when it is locked; an accessor that finds none is a fault.
    ASSERT(m_nId <= 0 || GetState());
    return GetSurveyState();
}

LONG CSurveyTaskBase::GetInterviewsCompletedCount() const
{
    auto pState = AccessSurveyState();
    // A 0 can mean no completed interviews or no state; the two look alike to the caller.
    return pState ? pState->GetInterviewsCompletedCount() : 0;
}

bool CSurveyTaskBase::SetInterviewsCompletedCount(LONG n) const
{
    // The count lives in the state and not in this object, which is why a const method can set it.
    // The other setters here work the same way.
    return SetInState(AccessSurveyState(), &CSurveyTaskSharedState::SetInterviewsCompletedCount, n);
}

bool CSurveyTaskBase::SetWebSurvey(bool bWebSurvey) const
{
    return SetInState(AccessSurveyState(), &CSurveyTaskSharedState::SetWebSurvey, bWebSurvey);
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
    // Without a state the reference is to this object's own lock, so it must not be used after the
    // object is gone.
    return pState ? pState->GetSurveyLock() : m_ownSurveyLock.Get();
}

std::shared_ptr<const CQuestionnaire> CSurveyTaskBase::GetQuestionnaire() const
{
    auto pState = AccessSurveyState();
    return pState ? pState->GetQuestionnaire() : nullptr;
}

bool CSurveyTaskBase::SetQuota(std::shared_ptr<CQuotaQel> pQuota) const
{
    return SetInState(AccessSurveyState(), &CSurveyTaskSharedState::SetQuota, std::move(pQuota));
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

std::shared_ptr<CQuotaQel> CSurveyTaskBase::GetQuota() const
{
    auto pState = AccessSurveyState();
    // The caller shares ownership, so the quota it received stays valid after SetQuota installs
    // another.
    return pState ? pState->GetQuota() : nullptr;
}

std::shared_ptr<void> CSurveyTaskBase::GetVisualiseDataHandle() const
{
    auto pState = AccessSurveyState();
    // A shared pointer to void still destroys the object as its original type, so this class need
    // not know that type.
    return pState ? pState->GetVisualiseDataHandle() : nullptr;
}

bool CSurveyTaskBase::SetVisualiseDataHandle(std::shared_ptr<void> p) const
{
    return SetInState(AccessSurveyState(), &CSurveyTaskSharedState::SetVisualiseDataHandle, std::move(p));
}

bool CSurveyTaskBase::SetSemiOpenWindow(std::shared_ptr<CSurveySemiOpenDlg> p) const
{
    // Moving hands over this method's reference instead of adding another one.
    return SetInState(AccessSurveyState(), &CSurveyTaskSharedState::SetSemiOpenWindow, std::move(p));
}
