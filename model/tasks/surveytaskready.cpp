// Set ready of a survey task: the reply modes, the requests queued while a reload runs on its own thread,
// and that thread.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "infra/log/applog.h"
#include "infra/threads/threadname.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/qxsharedapp.h"
#include "model/tasks/surveyreloadrecord.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskservices.h"
#include "platform/archive.h"
#include "platform/comerror.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/winthread.h"

namespace {

// Not owned, and null until SetReloads is called, so users of GetReloads have to test the pointer.
std::atomic<ISurveyReloads*> g_pSurveyReloads{nullptr};

// Reply codes 0 to 2 are answered by the result; any other is a main-thread message.
bool IsReplyMessage(int nReply)
{
    return nReply != 0 && nReply != 1 && nReply != 2;
}

void PostSetReadyReply(int nReply, bool bReady, LPARAM lReplyData)
{
    if (IsReplyMessage(nReply)) PostToMainThread(static_cast<UINT>(nReply), bReady ? 1 : 0, lReplyData);
}

// What the reload thread starts with.
struct CSetReadyThreadStart {
    std::unique_ptr<CSurveyReloadRecord> pRecord;
    std::shared_ptr<const CSurveyTask> pVersion;
};

// The record goes to the main thread, which owns it once the post went through.
void PostReloadDone(std::unique_ptr<CSurveyReloadRecord> pRecord, bool bReady)
{
    // After a failed post the unique_ptr still holds the record and frees it. After a successful
    // one the main thread may already have deleted it, so nothing here may touch the record again
    // except to let go of the pointer.
    if (PostToMainThread(WM_MAIN_SURVEY_RELOAD_DONE, bReady ? 1 : 0, reinterpret_cast<LPARAM>(pRecord.get())))
        pRecord.release();
}

// The survey's load, with every exception turned into an error line and a failure.
bool LoadOnReloadThread(const CSurveyTask& survey, LONG nFlags)
{
    CAppLog* pLog = GetAppLog();
    try {
        return survey.Load((nFlags & CSurveyTask::RELOAD_WITH_DATA) != 0, true);
    } catch (const _com_error& e) {
        if (pLog)
            pLog->LogError(u"Error in SetReadyOnThread for survey '%s': [%s] %s", survey.GetName(), e.Source(),
                           e.Description());
    } catch (const CFileException& e) {
        if (pLog) pLog->LogError(u"Error in SetReadyOnThread for survey '%s': %s", survey.GetName(), e.GetErrorMessage().Left(255));
    } catch (const CArchiveException& e) {
        if (pLog)
            pLog->LogError(u"Error in SetReadyOnThread for survey '%s': %s", survey.GetName(),
                           CString::FromUtf8(e.what()).Left(255));
    } catch (...) {
        // Nothing may escape to the thread function: it still has to post the result and end the
        // reload, or the queued requests would stay unanswered.
        if (pLog) pLog->LogError(u"Error in SetReadyOnThread for survey '%s'", survey.GetName());
    }
    return false;
}

}  // namespace

void CSurveyTask::SetReloads(ISurveyReloads* pReloads)
{
    g_pSurveyReloads.store(pReloads);
}

ISurveyReloads* CSurveyTask::GetReloads()
{
    return g_pSurveyReloads.load();
}

// Reply code 0 wants no answer, 1 wants the outcome as the return value, 2 is 1 with a debug line
// if the survey is not loaded, and any other code is the message to post. The tests run in a fixed
// order: reload in progress, deleted, already loaded, and only then a load through the state. For
// a request that meets a running reload, true means accepted, not loaded.
bool CSurveyTask::SetReady(int nReply, LPARAM lReplyData) const
{
    const auto pState = std::dynamic_pointer_cast<CSurveyTaskSharedState>(GetState());
    if (!pState) return false;
    CAppLog* pLog = GetAppLog();
    if (nReply == 2) {
        if (!IsLoaded() && pLog)
            pLog->LogDebug(1, u"Survey %s (%ld) not ready when it should be (action: %ld) ... loading now", GetName(),
                           GetId(), static_cast<LONG>(lReplyData));
        nReply = 1;
    }
    // Has to follow the block above, where code 2 still uses the value as the action number in its
    // log line.
    if (!IsReplyMessage(nReply)) lReplyData = 0;

    // The first test is made without the lock: the flag is rarely set.
    if (m_bSetReadyOnThread.value.load()) {
        std::unique_lock lock(m_csSetReady.value);
        // The second test counts: EndSetReadyOnThread answers the queue and clears the flag under
        // this same lock. Without it, a request could join the queue just after it was emptied and
        // wait for an answer that does not come.
        if (m_bSetReadyOnThread.value.load()) {
            // A caller that needs the outcome on return cannot be queued, so it is refused.
            if (nReply == 1) {
                if (pLog)
                    pLog->LogDebug(1,
                                   u"SetReady(WAIT) received for survey %s (ID %ld) while SetReadyOnThread is in "
                                   u"progress - SetReady failed!",
                                   GetName(), GetId());
                return false;
            }
            if (pLog)
                pLog->LogDebug(1, u"SetReady received for survey %s (ID %ld) while SetReadyOnThread in progress!",
                               GetName(), GetId());
            // Code 0 has no message to answer with, so it is accepted without an entry.
            if (nReply != 0) m_lstPendingSetReady.value.push_back({static_cast<UINT>(nReply), lReplyData});
            return true;
        }
    }
    if (IsDeleted()) {
        if (pLog) pLog->LogDebug(1, u"SetReady received for deleted survey %s (ID %ld)!", GetName(), GetId());
        PostSetReadyReply(nReply, false, lReplyData);
        return false;
    }
    if (IsLoaded()) {
        if (pLog)
            pLog->LogDebug(2, u"SetReady received for task %s (ID %ld), which is already loaded", GetName(), GetId());
        PostSetReadyReply(nReply, true, lReplyData);
        return true;
    }
    if (pLog) pLog->LogDebug(2, u"SetReady received for task %s (ID %ld) - loading task now", GetName(), GetId());
    // The reply code goes along, since no answer has been posted on this path.
    return pState->SetReady(nReply, lReplyData);
}

void CSurveyTask::StartSetReadyOnThread(int nSession, LONG nSurveyId, std::vector<LONG> arrListIds, LONG nFlags) const
{
    auto pRecord = std::make_unique<CSurveyReloadRecord>();
    pRecord->nSourceId = nSession;
    pRecord->nSurveyId = nSurveyId;
    pRecord->arrListIds = std::move(arrListIds);
    pRecord->nOptions = nFlags;
    // The thread keeps the version it marks alive, so that its queued requests are answered even when a
    // newer version replaces it meanwhile.
    std::shared_ptr<const CSurveyTask> pVersion = GetObject(nSurveyId);
    if (!pVersion) {
        PostReloadDone(std::move(pRecord), false);
        return;
    }
    // Set before the thread starts, so that requests arriving before its first step are queued
    // too. From here on each path must reach EndSetReadyOnThread on this same version.
    pVersion->m_bSetReadyOnThread.value.store(true);
    auto* pStart = new CSetReadyThreadStart{std::move(pRecord), pVersion};
    if (!AfxBeginThread(&CSurveyTask::SetReadyThreadEntry, pStart)) {
        // No thread will take the start data over, so it is owned again here and freed at the end
        // of the block.
        std::unique_ptr<CSetReadyThreadStart> pOwned(pStart);
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Error in SetReadyOnThread for survey '%s'", pVersion->GetName());
        PostReloadDone(std::move(pOwned->pRecord), false);
        pVersion->EndSetReadyOnThread(false);
    }
}

UINT CSurveyTask::SetReadyThreadEntry(LPVOID pParam)
{
    // Takes over the start data allocated by StartSetReadyOnThread.
    std::unique_ptr<CSetReadyThreadStart> pStart(static_cast<CSetReadyThreadStart*>(pParam));
    return SetReadyOnThread(std::move(pStart->pRecord), std::move(pStart->pVersion));
}

UINT CSurveyTask::SetReadyOnThread(std::unique_ptr<CSurveyReloadRecord> pRecord,
                                   std::shared_ptr<const CSurveyTask> pVersion)
{
    const DWORD dwThreadId = GetCurrentThreadId();
    SetThreadName(dwThreadId, u"SetReadyOnThread for survey %d", static_cast<int>(pRecord->nSurveyId));
    // Looked up again because a newer version may have come in since the start: the current one is
    // loaded, while the flag and the queue are those of pVersion.
    const std::shared_ptr<const CSurveyTask> pSurvey = GetObject(pRecord->nSurveyId);
    if (!pSurvey) {
        PostReloadDone(std::move(pRecord), false);
        pVersion->EndSetReadyOnThread(false);
        SetThreadName(dwThreadId, u"");
        return 0;
    }
    // The options must be read before the next line gives the record away.
    const bool bReady = LoadOnReloadThread(*pSurvey, pRecord->nOptions);
    PostReloadDone(std::move(pRecord), bReady);
    ReleaseThreadSurveyDataConnections();
    SetThreadName(dwThreadId, u"");
    // Comes after the post above, so the reload's own result is posted ahead of the answers to the
    // queued requests.
    pVersion->EndSetReadyOnThread(bReady);
    return 1;
}

// Gives each queued request the same outcome: after a failed load, three waiting messages are all
// posted with 0. Posting, emptying the queue and clearing the flag share one hold of the lock, so
// SetReady either gets its request in before the answers go out or finds the flag cleared and goes
// on by itself.
void CSurveyTask::EndSetReadyOnThread(bool bReady) const
{
    std::lock_guard lock(m_csSetReady.value);
    for (const PendingSetReady& pending : m_lstPendingSetReady.value)
        PostToMainThread(pending.nReplyMessage, bReady ? 1 : 0, pending.lReplyData);
    m_lstPendingSetReady.value.clear();
    m_bSetReadyOnThread.value.store(false);
}

bool CSurveyTask::Reload(bool bWithLists)
{
    ISurveyReloads* pReloads = GetReloads();
    ITaskServices* pServices = ITaskServices::Get();
    // Both services are needed, one to do the reload and one to name its source; without either
    // the answer is false.
    if (!pReloads || !pServices) return false;
    const int nResult =
        pReloads->ReloadSurvey(pServices->GetOwnSource(), GetId(), bWithLists ? RELOAD_ALL_WITH_LISTS : RELOAD_ALL);
    CQxSharedApp* pApp = GetSharedApp();
    // A result of 0 is success; any other is reported to the application only in run mode 2, and
    // otherwise shows only in the return value.
    if (nResult != 0 && pApp && pApp->GetRunMode() == 2) pApp->ReportSaveError(nResult, GetName(), CString());
    return nResult == 0;
}
