// The survey state's per-thread survey-data engines: the hand-out, the idle sweep and the thread-end
// deletion.
#include <atomic>

#include "infra/log/applog.h"
#include "model/tasks/surveytask.h"
#include "platform/msgloop.h"
#include "server/surveys/dbdata.h"
#include "server/surveys/surveytaskstate.h"

namespace {

// Seconds; the start-up and every change of the database connection time-out set it.
std::atomic<int> g_nDBDataIdleTime{30};

// Runs fn on the state of every survey task that has one.
template <class Fn>
void ForEachSurveyState(Fn&& fn)
{
    CSurveyTask::Loop loop(true);
    while (loop.HasNext()) {
        const auto pTask = loop.GetNext();
        if (!pTask) continue;
        if (auto pState = std::dynamic_pointer_cast<CSurveyTaskState>(pTask->GetSurveyState())) fn(*pState);
    }
}

}  // namespace

CDBData* CSurveyTaskState::GetDBData(bool bReader)
{
    const DWORD dwThreadId = GetCurrentThreadId();
    CDBData* pData = nullptr;
    {
        std::lock_guard lock(m_csDBDataMap);
        std::unique_ptr<CDBData>& pSlot = (bReader ? m_mapDBDataRead : m_mapDBDataWrite)[dwThreadId];
        if (!pSlot) pSlot = std::make_unique<CDBData>(GetParentId());
        pData = pSlot.get();
        pData->SetInUse(true);
    }
    // Opening takes the connection's time: outside the lock.
    if ((!pData->IsOpenFlag() || !pData->IsOpen()) && !pData->Open(bReader)) {
        if (CAppLog* pLog = GetAppLog()) {
            const LONG nSurveyId = pData->GetSurveyId();
            pLog->LogError(bReader ? u"%s: Could not open CDBData reader for survey %s (ID %ld). Error: %s"
                                   : u"%s: Could not open CDBData writer for survey %s (ID %ld). Error: %s",
                           u"CSurveyTaskState::GetDBData", CSurveyTask::GetName(nSurveyId), nSurveyId,
                           pData->GetLastError());
        }
    }
    pData->SetLastUse(COleDateTime::GetCurrentTime());
    return pData;
}

int CSurveyTaskState::GetDBDataIdleTime()
{
    return g_nDBDataIdleTime.load(std::memory_order_relaxed);
}

void CSurveyTaskState::SetDBDataIdleTime(int nSeconds)
{
    g_nDBDataIdleTime.store(nSeconds, std::memory_order_relaxed);
}

void CSurveyTaskState::CloseIdleDBData()
{
    const COleDateTime odtCutOff = COleDateTime::GetCurrentTime() - COleDateTimeSpan(0, 0, 0, GetDBDataIdleTime());
    ForEachSurveyState([&](CSurveyTaskState& state) {
        std::lock_guard lock(state.m_csDBDataMap);
        for (auto* pMap : {&state.m_mapDBDataRead, &state.m_mapDBDataWrite}) {
            for (auto& [dwThreadId, pData] : *pMap) {
                // The keep-open flag first: the other flags belong to the owning thread while it works.
                if (pData && pData->IsKeptOpen() && pData->IsOpenFlag() && !pData->IsInUse() &&
                    pData->GetLastUse() < odtCutOff)
                    pData->Close();
            }
        }
    });
}

void CSurveyTaskState::DeleteThreadDBData()
{
    const DWORD dwThreadId = GetCurrentThreadId();
    ForEachSurveyState([&](CSurveyTaskState& state) {
        std::lock_guard lock(state.m_csDBDataMap);
        state.m_mapDBDataRead.erase(dwThreadId);
        state.m_mapDBDataWrite.erase(dwThreadId);
    });
}

size_t CSurveyTaskState::GetDBDataCount()
{
    std::lock_guard lock(m_csDBDataMap);
    return m_mapDBDataRead.size() + m_mapDBDataWrite.size();
}

void CSurveyTaskState::DeleteAllDBData()
{
    std::lock_guard lock(m_csDBDataMap);
    m_mapDBDataRead.clear();
    m_mapDBDataWrite.clear();
}
