// A survey's reload in two stages: the first checks the request, logs it, unloads the parts asked for and
// starts the load on a thread of its own; the second runs on the main thread once that load succeeded.
// The requester's rights, the edit lock and the pause of the survey's threads and lists are not taken
// here yet.
#include <cmath>

#include "model/agents/agent.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/surveytaskstate.h"
#include "tevcmn/timetools.h"

namespace {

// Reload options.
constexpr LONG RELOAD_LISTS = 0x2;
// Setting this bit also reloads the quotas, because ReloadSurvey tests its quota flag against both
// bits.
constexpr LONG RELOAD_TASKS = 0x4;
constexpr LONG RELOAD_RESOURCES = 0x8;
constexpr LONG RELOAD_DATA = 0x10;
constexpr LONG RELOAD_QUOTAS = 0x20;
constexpr LONG RELOAD_SEMI_OPENS = 0x40;
// A reload closer than this to the last one is refused, unless the server asks for it.
constexpr double RECENT_RELOAD_SECONDS = 20.0;

// Gives 1 when at least one bit of nMask is set, so a combined mask acts as an "or". Options 0x6
// with mask 0x4 give 1, with mask 0x8 they give 0.
int ReloadOption(LONG nOptions, LONG nMask)
{
    return (nOptions & nMask) != 0 ? 1 : 0;
}

// The requester as the log lines name it.
CString ReloadRequesterName(const CSupervisorActionSource& source)
{
    // The built-in user is named from the string table before any agent lookup. An agent that is
    // not found gives an empty name, and the log line still goes out.
    if (source.GetSessionType() == CSupervisorActionSource::SOURCE_LOCAL_USER) return LoadStringText(IDS_BUILTIN_USER_NAME);
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(source.GetAgentId());
    return pAgent ? pAgent->GetName() : CString();
}

// Without a run-time state there is no reload time to compare, so the reload is let through.
bool IsRecentReload(const CSurveyTaskState* pState)
{
    if (!pState) return false;
    const COleDateTime odtLast = pState->GetTimeLastReload();
    if (odtLast.m_dt == 0.0) return false;
    const double dSeconds = (CTimeTools::GetCurrentTimeUTC() - odtLast).GetTotalSeconds();
    // The sign is dropped, so a stored time slightly ahead of the clock counts too: 5 seconds
    // ahead gives -5, then 5, which is recent. Exactly 20 seconds is no longer recent.
    return std::fabs(dSeconds) < RECENT_RELOAD_SECONDS;
}

}  // namespace

// A return of 0 means the load was started, not that it finished; ContinueSurveyReload handles the
// outcome. The refusals are 111 for an unknown source, 103 for an unknown survey, 201 for a reload
// too soon after the last and 105 for a failed unload.
int CQelApp::ReloadSurvey(int nSourceId, LONG nSurveyId, LONG nOptions)
{
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource) return 111;
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) return 103;
    const bool bInternal = pSource->GetSessionType() == CSupervisorActionSource::SOURCE_SERVER;
    const std::shared_ptr<CSurveyTaskState> pState = CSurveyTaskState::Find(nSurveyId);
    const CString strRequester = bInternal ? CString() : ReloadRequesterName(*pSource);
    if (!bInternal && IsRecentReload(pState.get())) {
        LogDebug(2, u"Reload of survey %s (%ld) by %s blocked because of recent reload.", pSurvey->GetName(), nSurveyId,
                 strRequester);
        return 201;
    }
    // This value is only logged here; the list option itself travels on inside nOptions.
    const int nLists = ReloadOption(nOptions, RELOAD_LISTS);
    const int nTasks = ReloadOption(nOptions, RELOAD_TASKS);
    const int nResources = ReloadOption(nOptions, RELOAD_RESOURCES);
    const int nData = ReloadOption(nOptions, RELOAD_DATA);
    const int nQuotas = ReloadOption(nOptions, RELOAD_QUOTAS | RELOAD_TASKS);
    const int nSemiOpens = ReloadOption(nOptions, RELOAD_SEMI_OPENS);
    if (bInternal)
        LogDebug(2,
                 u"Internal reload of survey %s (ID %ld). Options: lists:%d, tasks:%d, resources:%d, data:%d, quotas:%d, "
                 u"semi-opens:%d",
                 pSurvey->GetName(), nSurveyId, nLists, nTasks, nResources, nData, nQuotas, nSemiOpens);
    else
        LogDebug(2,
                 u"Reload of survey %s (ID %ld) requested by %s. Options: lists:%d, tasks:%d, resources:%d, data:%d, "
                 u"quotas:%d, semi-opens:%d",
                 pSurvey->GetName(), nSurveyId, strRequester, nLists, nTasks, nResources, nData, nQuotas, nSemiOpens);

    LogDebug(2, u"Reload of survey %s (ID %ld) : unload ...", pSurvey->GetName(), nSurveyId);
    // The unload has to succeed before the load may start. When it fails, no load is started and
    // the survey's threads are stopped through its state, if it has one.
    if (!pSurvey->Unload(nTasks != 0, nResources != 0, nData != 0, nQuotas != 0, nSemiOpens != 0)) {
        LogDebug(2, u"Reload of survey %s (ID %ld) aborted - unload failed", pSurvey->GetName(), nSurveyId);
        if (pState) pState->StopThreads(false, true);
        return 105;
    }
    pSurvey->StartSetReadyOnThread(nSourceId, nSurveyId, std::vector<LONG>(), nOptions);
    return 0;
}

void CQelApp::ContinueSurveyReload(int nSourceId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                                   LONG /*nOptions*/)
{
    if (!FindSupervisorActionSource(nSourceId)) return;
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    const std::shared_ptr<CSurveyTaskState> pState = CSurveyTaskState::Find(nSurveyId);
    // The survey is looked up and tested again because the load ran on another thread in the
    // meantime. If it is gone or not loaded, its threads and those of the passed lists that still
    // exist are stopped, and no reload time is recorded.
    if (!pSurvey || !pSurvey->IsLoaded()) {
        if (pState) pState->StopThreads(false, true);
        if (IContactListRuntime* pLists = m_pRequesterLinks->pLists) {
            for (LONG nListId : arrListIds)
                if (CContactList::GetObject(nListId)) pLists->StopThreads(nListId, false);
        }
        return;
    }
    // Only this success path sets the time that IsRecentReload reads, so a failed load does not
    // hold back the next attempt.
    if (pState) pState->SetTimeLastReload(CTimeTools::GetCurrentTimeUTC());
}
