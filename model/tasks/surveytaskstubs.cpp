// The shared survey state's loading defaults (the server's state loads; the model's own loads nothing),
// the survey task's forwarders to them, and the hooks of the per-thread survey data connections.
#include <atomic>
#include <utility>

#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

// Atomic because one thread may set the hooks while another calls them. Null, the starting value,
// means there is nothing to call.
std::atomic<CSurveyTask::SurveyDataConnectionsHook> g_pfnCloseIdleSurveyData{nullptr};
std::atomic<CSurveyTask::SurveyDataConnectionsHook> g_pfnReleaseThreadSurveyData{nullptr};

// Empty when the task has no state or one of another kind; the forwarders below then answer false.
// The returned reference also keeps the state alive during the forwarded call.
std::shared_ptr<CSurveyTaskSharedState> SurveyStateOfTask(const CSurveyTask& task)
{
    return std::dynamic_pointer_cast<CSurveyTaskSharedState>(task.GetState());
}

}  // namespace

// ---- CSurveyTaskSharedState ----

bool CSurveyTaskSharedState::SetReady(int /*nReply*/, LPARAM /*lReplyData*/)
{
    ASSERT(!"CSurveyTaskSharedState::SetReady: the server's survey state loads");
    return false;
}

bool CSurveyTaskSharedState::Load(bool /*bReload*/, bool /*bAnyThread*/)
{
    return false;
}

bool CSurveyTaskSharedState::Unload(bool bTask, bool bResources, bool /*bData*/, bool /*bQuota*/, bool /*bSemiOpens*/)
{
    // Just the first two flags have an effect here. Asking for data, quota or semi-opens alone
    // passes false for both and empties none of those parts.
    return CTaskState::Unload(bTask, bResources);
}

bool CSurveyTaskSharedState::ReadQuestionnaire()
{
    // Nothing is read here: the answer is whether a questionnaire has already been set.
    return GetQuestionnaire() != nullptr;
}

// ---- CSurveyTask ----

bool CSurveyTask::Load(bool bReload, bool bAnyThread) const
{
    const std::shared_ptr<CSurveyTaskSharedState> pState = SurveyStateOfTask(*this);
    // The call is virtual, so a derived state's own loading runs from here without the task
    // knowing its type.
    return pState && pState->Load(bReload, bAnyThread);
}

bool CSurveyTask::Unload(bool bTask, bool bResources, bool bData, bool bQuota, bool bSemiOpens) const
{
    const std::shared_ptr<CSurveyTaskSharedState> pState = SurveyStateOfTask(*this);
    return pState && pState->Unload(bTask, bResources, bData, bQuota, bSemiOpens);
}

bool CSurveyTask::ReadQuestionnaire() const
{
    const std::shared_ptr<CSurveyTaskSharedState> pState = SurveyStateOfTask(*this);
    return pState && pState->ReadQuestionnaire();
}

void CSurveyTask::SetSurveyDataConnectionsHooks(SurveyDataConnectionsHook pfnCloseIdle,
                                                SurveyDataConnectionsHook pfnReleaseThread)
{
    // The two stores are separate, so another thread may briefly see one new hook beside one old.
    // Passing null switches a hook off.
    g_pfnCloseIdleSurveyData.store(pfnCloseIdle);
    g_pfnReleaseThreadSurveyData.store(pfnReleaseThread);
}

void CSurveyTask::CloseIdleSurveyDataConnections()
{
    // Loaded once into a local, so the pointer tested is the pointer called even if the hook is
    // replaced in between.
    if (const SurveyDataConnectionsHook pfn = g_pfnCloseIdleSurveyData.load())
        pfn();
}

void CSurveyTask::ReleaseThreadSurveyDataConnections()
{
    if (const SurveyDataConnectionsHook pfn = g_pfnReleaseThreadSurveyData.load())
        pfn();
}

void CSurveyTask::OnMainThreadNotice(int /*nValue1*/, int /*nValue2*/, void* /*pData*/, bool /*bFlag*/) const {}
