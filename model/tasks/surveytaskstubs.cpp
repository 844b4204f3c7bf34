// The survey task's set-ready, reload and completion operations and the survey state's loading that are
// not built yet: each answers what the survey answered before them (nothing loaded, nothing posted), so
// that callers can be written against them now.
#include <atomic>
#include <utility>

#include "model/core/stringtable.h"
#include "model/tasks/surveyreloadrecord.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

namespace {

std::atomic<CSurveyTask::SurveyDataConnectionsHook> g_pfnCloseIdleSurveyData{nullptr};
std::atomic<CSurveyTask::SurveyDataConnectionsHook> g_pfnReleaseThreadSurveyData{nullptr};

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
    return CTaskState::Unload(bTask, bResources);
}

bool CSurveyTaskSharedState::ReadQuestionnaire()
{
    return GetQuestionnaire() != nullptr;
}

// ---- CSurveyTask ----

bool CSurveyTask::SetReady(int /*nReply*/, LPARAM /*lReplyData*/) const
{
    return false;
}

bool CSurveyTask::Load(bool bReload, bool bAnyThread) const
{
    const std::shared_ptr<CSurveyTaskSharedState> pState = SurveyStateOfTask(*this);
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

void CSurveyTask::StartSetReadyOnThread(int /*nSession*/, LONG /*nSurveyId*/, std::vector<LONG> /*arrListIds*/,
                                        LONG /*nFlags*/) const
{
}

UINT CSurveyTask::SetReadyOnThread(std::unique_ptr<CSurveyReloadRecord> /*pRecord*/)
{
    return 0;
}

bool CSurveyTask::UpdateCompleted(bool /*bCheckFlag*/) const
{
    return IsCompleted();
}

void CSurveyTask::CopyStateValuesFrom(const CSurveyTask& /*other*/) const {}

CString CSurveyTask::GetPropertiesString() const
{
    CPropertyList list;
    WriteStateProperties(list);
    return list.GetString();
}

int CSurveyTask::EndDataImport(bool bClearFlag) const
{
    return CTask::EndDataImport(bClearFlag);
}

void CSurveyTask::GetQuestionnaireError(CString& strError) const
{
    strError = LoadStringText(IDS_UNKNOWN_ERROR);
}

void CSurveyTask::SetSurveyDataConnectionsHooks(SurveyDataConnectionsHook pfnCloseIdle,
                                                SurveyDataConnectionsHook pfnReleaseThread)
{
    g_pfnCloseIdleSurveyData.store(pfnCloseIdle);
    g_pfnReleaseThreadSurveyData.store(pfnReleaseThread);
}

void CSurveyTask::CloseIdleSurveyDataConnections()
{
    if (const SurveyDataConnectionsHook pfn = g_pfnCloseIdleSurveyData.load())
        pfn();
}

void CSurveyTask::ReleaseThreadSurveyDataConnections()
{
    if (const SurveyDataConnectionsHook pfn = g_pfnReleaseThreadSurveyData.load())
        pfn();
}

void CSurveyTask::OnMainThreadNotice(int /*nValue1*/, int /*nValue2*/, void* /*pData*/, bool /*bFlag*/) const {}
