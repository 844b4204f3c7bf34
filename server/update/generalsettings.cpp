// The update handler of general settings: a changed setting is locked, saved, kept in step with the undo
// list, published, recorded and announced, and then takes effect in the running server at once.
#include <memory>

#include "infra/threads/monitoringapi.h"
#include "infra/log/logfile.h"
#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/saveerror.h"
#include "model/registry/lfobjectedit.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/task.h"
#include "platform/msgloop.h"
#include "server/base/inifile.h"
#include "server/base/supervisoractionlog.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/configdb/qeldbthread.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/surveytaskstate.h"
#include "server/update/generalsettingappliers.h"
#include "server/update/qelaction.h"
#include "server/update/supervisorsessions.h"

namespace {

constexpr SHORT TYPE_GENERAL_SETTING = static_cast<SHORT>(EObjectType::GeneralSetting);

// The block ends of the reserved ids: an undo would move a block end back, and a restart would then
// hand out ids again that are in use.
bool IsReservedIdSetting(LONG nId)
{
    return nId == GS_NEXT_CALL_ID || nId == GS_NEXT_SESSION_ID || nId == GS_NEXT_SUPERVISOR_SESSION_ID ||
           nId == GS_NEXT_API_SESSION_ID || nId == GS_NEXT_OBJECT_GROUP_ID;
}

}  // namespace

// Takes a change through in a fixed order: lock, save, undo list, registry, notices, unlock,
// effect. Once the lock is held, every way out releases it, and a new early return must do so too.
// With a null setting or an unknown source it returns false and leaves nResult as the caller set
// it.
bool CQelApp::UpdateGeneralSetting(int nSourceId, std::shared_ptr<CGeneralSetting> pSetting, int& nResult)
{
    if (!pSetting)
        return false;
    const LONG nId = pSetting->GetId();
    if (nId > 0 && !CGeneralSetting::Exists(nId))
        CSettings::CreateGeneralSettings();
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource)
        return false;
    // The lock and the undo rule go by the agent, while the action log gets the source id. Two
    // sessions of one agent therefore ask for the lock under the same owner.
    const LONG nSupervisorId = pSource->GetAgentId();
    CString strHolder;
    if (!LockObject(nSupervisorId, TYPE_GENERAL_SETTING, nId, nResult, strHolder, 2))
        return false;
    std::shared_ptr<IQelDb> pDb = OpenConfigDb();
    // The save comes before anything in memory changes, so a database that cannot be opened or
    // written leaves the registry and the undo list as they were, and no one is notified.
    if (!pDb || !pDb->SaveGeneralSetting(*pSetting)) {
        nResult = SAVEERROR_106;
        UnlockObject(nSupervisorId, TYPE_GENERAL_SETTING, nId);
        return false;
    }
    // Must be fetched before the loop below publishes the new version. It is the old value for the
    // undo action, for the change text and for ApplyGeneralSetting.
    std::shared_ptr<const CGeneralSetting> pStored = CSettings::GetGeneralSetting(nId);
    // A change by the built-in user adds an undo step with its own copy of the old version. A
    // change by another agent instead removes the undo steps of this setting, as they would put
    // back a value older than that change. For a reserved id, or without a stored version, the
    // built-in user's change leaves the list alone.
    if (nSupervisorId != CAgent::BUILTIN_USER_ID)
        RemoveActions(ACTIONTYPE_GENERALSETTING, nId);
    else if (pStored && !IsReservedIdSetting(nId))
        AddAction(std::make_shared<CQelAction>(ACTIONTYPE_GENERALSETTING, std::make_shared<CGeneralSetting>(*pStored),
                                               static_cast<ULONGLONG>(static_cast<LONGLONG>(nId))));
    // A concurrent replacement makes Replace fail: read the newer version and go again.
    for (;;) {
        // The current version is read anew in each round: Add serves an id that is not registered,
        // Replace one that is. Each round writes the same pSetting, so a version that came in
        // between is replaced as a whole, not merged.
        std::shared_ptr<const CGeneralSetting> pCurrent = CGeneralSetting::GetObject(nId, false);
        if (!pCurrent ? CGeneralSetting::Add(pSetting, true) : CGeneralSetting::Replace(pCurrent, pSetting))
            break;
    }
    const CString strChange = CXmlSerializable::WriteDeltaXml(pSetting.get(), pStored.get());
    // Settings that are neither visible nor open to clients stay out of the action log, but the
    // notices below go out for them as well.
    if (pSetting->IsVisible() || pSetting->IsClientAccessible())
        LogSupervisorAction(nSourceId, TYPE_GENERAL_SETTING, nId, pSetting->IsDeleted() ? ISupervisorActionLog::ACTION_DELETED : ISupervisorActionLog::ACTION_CHANGED,
                            strChange);
    SendGeneralSettingUpdateToSupervisors(nSupervisorId, nId);
    NotifyApiSocketsObjectUpdate(nSupervisorId, TYPE_GENERAL_SETTING, strChange);
    UnlockObject(nSupervisorId, TYPE_GENERAL_SETTING, nId);
    // Has to follow the registry loop, because most steps read the value again through CSettings
    // instead of taking it from pSetting. It runs after the unlock, so the edit lock does not
    // cover it.
    ApplyGeneralSetting(nId, pStored, pSetting);
    PublishMonitoringProperties(true);
    return true;
}

// Sends a registered setting through the full update under the given source. The registry hands
// out const objects, so the edit object supplies the changeable one that UpdateGeneralSetting
// takes. The result code is dropped: callers learn success or failure, not the reason.
bool CQelApp::SaveGeneralSetting(int nSourceId, LONG nSettingId)
{
    CLFObjectEdit<CGeneralSetting> edit(CGeneralSetting::GetObject(nSettingId, false));
    if (!edit.HasObject())
        return false;
    int nResult = SAVEERROR_101;
    return UpdateGeneralSetting(nSourceId, edit.GetWorking(), nResult);
}

bool CQelApp::SaveGeneralSettingOfServer(int nSettingId)
{
    CQelApp* pApp = GetQelApp();
    // Uses the server's own supervisor session as the source, so the server's changes pass the
    // same lock, save and log steps as a supervisor's. Without an application object the answer is
    // false.
    return pApp && pApp->SaveGeneralSetting(pApp->GetLocalSupervisorSessionId(), nSettingId);
}

bool CQelApp::IsOnMainThread() const
{
    // While m_nThreadID is still 0 no thread counts as the main one, and ApplyGeneralSetting then
    // sets its pending flags instead of touching timers.
    return m_nThreadID != 0 && m_nThreadID == GetCurrentThreadId();
}

// Runs on the thread that made the change, so steps bound to another thread are posted or flagged.
// The new value comes from CSettings; pOld and pNew are compared just for the soft-phone trace.
void CQelApp::ApplyGeneralSetting(LONG nSettingId, std::shared_ptr<const CGeneralSetting> pOld,
                                  std::shared_ptr<const CGeneralSetting> pNew)
{
    const generalsettingappliers::SApplier* pApplier = generalsettingappliers::Find(nSettingId);
    if (!pApplier || !pNew)
        return;  // read through the settings access each time
    using namespace generalsettingappliers;
    switch (pApplier->nApply) {
    case APPLY_COPY:
        CopyCachedSetting(nSettingId);
        break;
    case APPLY_LOG_PATHS:
        ApplyLogSettings();
        break;
    case APPLY_DEBUG_LEVEL: {
        const SHORT nLevel = static_cast<SHORT>(CSettings::GetDebuggingLevel());
        SetDebugLevel(nLevel);
        // Level 0 switches the debug log off, and 1 or higher switches it on.
        m_pLogDebug->Enable(nLevel >= 1);
        PublishLogFiles();
        break;
    }
    case APPLY_DEBUG_FLUSH:
        m_pLogDebug->SetFlushLines(CSettings::GetDebugFlushInterval());
        break;
    case APPLY_DEBUG_ROLLOVER:
        m_pLogDebug->SetFilePeriod(CSettings::GetDebugFileInterval());
        break;
    case APPLY_LOG_MAINTENANCE:
        // The maintenance re-arms a timer of the main thread: another thread leaves it to the next tick.
        if (IsOnMainThread())
            RunLogMaintenance();
        else
            m_bLogMaintenancePending = true;
        break;
    case APPLY_QUEUE_STATUS_TIMER:
        // The same split as for the log maintenance. The flag carries no value:
        // ApplyPendingSettings reads the delay when it runs, so several changes before that end in
        // one call with the latest delay.
        if (IsOnMainThread())
            SetQueueStatusTimer(CSettings::GetCatiQueueUpdateDelay());
        else
            m_bQueueStatusTimerPending = true;
        break;
    case APPLY_MONITORING_ENDPOINT:
        // Port and local-only flag share this step. Comparing with the ini file avoids a restart
        // when a save changed neither, and the ini file is written first so that it holds the new
        // values when the endpoint restarts.
        if (CIniFile::GetInt(CIniFile::MonitoringApiPort) != CSettings::GetMonitoringApiPort() ||
            CIniFile::GetBool(CIniFile::MonitoringApiLocalOnly) != CSettings::IsMonitoringApiLocalOnly()) {
            CIniFile::SetInt(CIniFile::MonitoringApiPort, CSettings::GetMonitoringApiPort());
            CIniFile::SetBool(CIniFile::MonitoringApiLocalOnly, CSettings::IsMonitoringApiLocalOnly());
            RestartMonitoringEndpoint();
        }
        break;
    case APPLY_CONNECT_VOCATRA:
        // Leaves the connecting to the main thread by posting the message for a closed socket. If
        // a socket thread exists already, or the setting was switched off, nothing is posted and
        // the present state stays.
        if (CSettings::IsVocatraUsed() && !m_pVocatraSocketThread && IsServerMode())
            PostToMainThread(WM_MAIN_VOCATRA_SOCKET_CLOSED, 0, 0);
        break;
    case APPLY_QUOTA_FLUSH_PERIOD:
        PostToQelDbThread(CQelDbThread::WM_DB_FLUSH_QUOTA_RUNNING_COUNTS, 0, 0);
        break;
    case APPLY_SOFTPHONE_TRACE:
        // A setting saved for the first time has no old version, and then no client is told.
        // Saving an equal value tells no one either.
        if (pOld && pOld->GetLongValue() != pNew->GetLongValue())
            TellSoftphoneTraceMode(pOld->GetLongValue(), pNew->GetLongValue());
        break;
    case APPLY_TASK_TIMEOUTS: {
        // The tasks keep copies, taken only here, for the work on their survey data.
        CLFObjectLoop<CTask> loop(CTasks::GetRegistry(), true);
        while (loop.HasNext()) {
            // GetNext may return null even after HasNext said yes; such an entry is skipped and
            // the loop goes on.
            if (std::shared_ptr<const CTask> pTask = loop.GetNext())
                pTask->UpdateStateTimeouts();
        }
        break;
    }
    case APPLY_SURVEY_DATA_IDLE_TIME:
        CSurveyTaskState::SetDBDataIdleTime(CSettings::GetDatabaseConnectionTimeout());
        break;
    case APPLY_RESOURCE_CACHE:
        CTaskState::CreateResourceCache();
        break;
    case APPLY_NOT_YET:
        // Its holders (connections, lists, tasks, the telephony link, views) arrive with their subsystems.
        break;
    }
}

// Carries out what other threads left to the main thread, so it must be called on that thread.
void CQelApp::ApplyPendingSettings()
{
    // The exchange reads and clears the flag in one step, before the work. A change that arrives
    // during the work sets it again and is served by the next call; clearing it afterwards would
    // lose that change.
    if (m_bLogMaintenancePending.exchange(false))
        RunLogMaintenance();
    if (m_bQueueStatusTimerPending.exchange(false))
        SetQueueStatusTimer(CSettings::GetCatiQueueUpdateDelay());
}

// Each id marked APPLY_COPY in the appliers table needs a case or a range here, as an unknown id
// passes through the default without any effect.
void CQelApp::CopyCachedSetting(LONG nSettingId)
{
    switch (nSettingId) {
    case GS_NEW_OBJECT_DEPTH: m_nGuiSlotLimit = CSettings::GetInt(nSettingId); break;
    case GS_MINIMUM_TIME_BETWEEN_ALARMS_WHEN_WRITING_ERROR_TO_LOG_FILE:
        m_nErrorAlarmInterval = CSettings::GetInt(nSettingId);
        break;
    case 24: m_nSetting24 = CSettings::GetInt(nSettingId); break;
    case 117: m_nTaskPushInterval = CSettings::GetInt(nSettingId); break;
    case 118: m_nListPushInterval = CSettings::GetInt(nSettingId); break;
    case 119: m_nAgentPushInterval = CSettings::GetInt(nSettingId); break;
    case 176: m_nSetting176 = CSettings::GetInt(nSettingId); break;
    case 310: m_bSetting310 = CSettings::GetBool(nSettingId); break;
    case 321: m_bSetting321 = CSettings::GetBool(nSettingId); break;
    case 350: m_nSetting350 = static_cast<SHORT>(CSettings::GetInt(nSettingId)); break;
    case 351: m_bSetting351 = CSettings::GetBool(nSettingId); break;
    case 504: m_bSetting504 = CSettings::GetBool(nSettingId); break;
    case 507: m_bSetting507 = CSettings::GetBool(nSettingId); break;
    default:
        // Two id ranges share one array without a gap: 301 to 309 fill the indexes 0 to 8, and 311
        // to 319 fill 9 to 17, so 311 gives 9 + 311 - 311 = 9. Id 310 lies between them and has
        // its own member above. The array needs at least 18 elements.
        if (nSettingId >= 301 && nSettingId <= 309)
            m_bStatisticsSwitch[nSettingId - 301] = CSettings::GetBool(nSettingId);
        else if (nSettingId >= 311 && nSettingId <= 319)
            m_bStatisticsSwitch[9 + nSettingId - 311] = CSettings::GetBool(nSettingId);
        break;
    }
}
