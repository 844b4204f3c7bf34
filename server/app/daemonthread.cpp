/*
 * Runs the server's periodic chores on a thread with a message loop. A one-shot timer leads
 * through OnTick to RunChores, which compares the current second with a due time kept for each
 * timed chore, and the timer is set again afterwards. Outbound statistics form a cycle of their
 * own: a chore posts a request to the statistics thread, the answer comes back as a thread
 * message, and handling that answer schedules the next request. A second message switches the
 * cycle on or off.
 */
#include "server/app/daemonthread.h"

#include <ctime>

#include "infra/threads/monitoringapi.h"
#include "infra/threads/threadname.h"
#include "model/alarms/alarm.h"
#include "model/groups/outboundgroup.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/alarms/alarmcentre.h"
#include "server/base/serverservices.h"
#include "server/base/statisticssink.h"
#include "server/base/stopsignal.h"
#include "server/stats/statmessages.h"
#include "server/configdb/qeldb.h"
#include "server/surveys/surveytaskstate.h"

namespace {

// These periods are in seconds, as they are added to Now(); only the tick itself is given in
// milliseconds.
constexpr LONG NOTIFICATION_PERIOD = 300;
constexpr LONG UPDATE_CHECK_PERIOD = 300;
constexpr LONG FAST_CHORE_PERIOD = 5;
constexpr LONG STATISTICS_AFTER_ANSWER = 15;
constexpr LONG STATISTICS_AFTER_EMPTY_ANSWER = 60;
constexpr LONG STATISTICS_AFTER_FAILED_POST = 300;
constexpr LONG EXTERNAL_NOTIFICATION_ALARM = 601;

}  // namespace

CDaemonThread::CDaemonThread(CAlarmCentre& centre, std::function<std::shared_ptr<IQelDb>()> fnOpenDb)
    : m_centre(centre), m_fnOpenDb(std::move(fnOpenDb))
{
}

CDaemonThread::~CDaemonThread() = default;

BOOL CDaemonThread::InitInstance()
{
    SetThreadName(GetCurrentThreadId(), u"Deamon thread");
    GetMonitoringApi().RegisterThread(u"Deamon thread");
    m_nTimer = ::SetTimer(0, 0);  // the first tick at once
    return TRUE;
}

int CDaemonThread::ExitInstance()
{
    // Clearing the id as well as killing the timer makes a WM_TIMER message still in the queue
    // fail the test in OnThreadMessage.
    if (m_nTimer) ::KillTimer(m_nTimer);
    m_nTimer = 0;
    GetMonitoringApi().UnregisterThread();
    SetThreadName(GetCurrentThreadId(), u"");
    return CWinThread::ExitInstance();
}

// Marks the thread active before each message, and OnIdle marks it idle again, so a long chore
// shows as activity for its whole length.
BOOL CDaemonThread::PreTranslateMessage(MSG& msg)
{
    GetMonitoringApi().SetThreadStatus(CMonitoringApi::ThreadStatusActive);
    return CWinThread::PreTranslateMessage(msg);
}

BOOL CDaemonThread::OnIdle(LONG lCount)
{
    GetMonitoringApi().SetThreadStatus(CMonitoringApi::ThreadStatusIdle);
    return CWinThread::OnIdle(lCount);
}

BOOL CDaemonThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case WM_TIMER:
        // A tick from a timer already killed carries an old id or meets a zero m_nTimer; it is
        // swallowed without running the chores.
        if (m_nTimer != 0 && static_cast<UINT_PTR>(wParam) == m_nTimer) OnTick();
        return TRUE;
    case WM_DAEMON_OUTBOUND_STATISTICS:
        OnOutboundStatistics(lParam);
        return TRUE;
    case WM_DAEMON_OUTBOUND_STATISTICS_SWITCH:
        OnOutboundStatisticsSwitch(lParam);
        return TRUE;
    default:
        return CWinThread::OnThreadMessage(nMsg, wParam, lParam);
    }
}

void CDaemonThread::OnTick()
{
    ::KillTimer(m_nTimer);
    // The timer is off while the chores run and starts again only after them, so TICK_MS counts
    // from the end of the work and slow chores cannot pile up ticks.
    m_nTimer = 0;
    RunChores();
    m_nTimer = ::SetTimer(0, TICK_MS);
}

LONG CDaemonThread::Now()
{
    return static_cast<LONG>(GetWallClockSeconds());
}

bool CDaemonThread::IsStopRequested()
{
    // The signal may not be registered; a null pointer then means that no stop was asked for.
    const IStopSignal* pStop = ServerServices().pStopSignal.load();
    return pStop && pStop->IsStopRequested();
}

int CDaemonThread::GetCurrentLocalHour()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st.wHour;
}

// The request belongs to the receiver only when this returns true. On false, also when there is no
// statistics sink, the caller still owns it and must delete it.
bool CDaemonThread::PostStatisticsRequest(COutboundStatisticsRequest* pRequest)
{
    IStatisticsSink* pStatistics = ServerServices().pStatistics.load();
    return pStatistics && pStatistics->PostToStatDbThread(WM_STAT_GET_OUTBOUND_STATS, 0, reinterpret_cast<LPARAM>(pRequest));
}

void CDaemonThread::RunChores()
{
    if (IsStopRequested()) return;
    const LONG nNow = Now();

    DialBroadcastLists();
    // The keep-alive to an external watchdog window belongs to the GUI mode, which has no window here.

    if (nNow >= m_nNextNotificationCheck) {
        // The next time is counted from now and set before the chore runs: a check at second 1000
        // makes the next one due at 1300, and periods missed in between are not made up.
        m_nNextNotificationCheck = nNow + NOTIFICATION_PERIOD;
        CheckExternalNotifications();
    }
    if (nNow >= m_nNextUpdateCheck) {
        m_nNextUpdateCheck = nNow + UPDATE_CHECK_PERIOD;
        CheckSelfUpdate(nNow);
    }
    // Asked for on every tick and compared with the last heartbeat, so a changed interval counts
    // from the next tick on. Zero or less turns heartbeats off.
    const LONG nHeartbeat = CSettings::GetInt(GS_CATI_HEARTBEAT_INTERVAL);
    if (nHeartbeat > 0 && nNow - m_nLastHeartbeat >= nHeartbeat) {
        m_nLastHeartbeat = nNow;
        SendHeartbeats();
    }
    if (nNow >= m_nNextSpeechCheck) {
        m_nNextSpeechCheck = nNow + FAST_CHORE_PERIOD;
        CheckSpeechAnalyticsConnection();
    }
    if (m_bStatisticsOn && m_nNextStatisticsRequest != -1 && nNow >= m_nNextStatisticsRequest) {
        // -1 means that a request is under way. It blocks further requests until
        // OnOutboundStatistics sets a new time, so no two overlap through this path.
        m_nNextStatisticsRequest = -1;
        auto pRequest = new COutboundStatisticsRequest;
        pRequest->m_odtTo = COleDateTime::FromTimeTUtc(static_cast<std::time_t>(nNow));
        // The request covers the hour that ends now.
        pRequest->m_odtFrom = pRequest->m_odtTo - COleDateTimeSpan(0, 1, 0, 0);
        if (!PostStatisticsRequest(pRequest)) {
            delete pRequest;
            m_nNextStatisticsRequest = nNow + STATISTICS_AFTER_FAILED_POST;
        }
    }
    if (nNow >= m_nNextSurveyDataCheck) {
        m_nNextSurveyDataCheck = nNow + FAST_CHORE_PERIOD;
        CloseIdleSurveyDataStores();
    }
    if (nNow >= m_nNextWebEndDateCheck) {
        m_nNextWebEndDateCheck = nNow + FAST_CHORE_PERIOD;
        TakeExpiredWebSurveysOffline();
    }
}

void CDaemonThread::CloseIdleSurveyDataStores()
{
    CSurveyTaskState::CloseIdleDBData();
}

void CDaemonThread::CheckExternalNotifications()
{
    std::shared_ptr<IQelDb> pDb = m_fnOpenDb ? m_fnOpenDb() : nullptr;
    if (!pDb) return;
    // A database error ends the pass; the database layer has logged it.
    CExternalNotification notification;
    // Each call takes one notification out of the database and returns false when none is left,
    // which ends the loop.
    while (pDb->GetFirstExternalNotificationAndRemove(notification)) {
        auto pAlarm = std::make_shared<CAlarm>();
        pAlarm->SetCode(EXTERNAL_NOTIFICATION_ALARM);
        pAlarm->SetName(notification.m_strMessage);
        pAlarm->SetSource(notification.m_strSource);
        pAlarm->SetTime(notification.m_odtTime);
        const LONG nAlarmId = pAlarm->Store();
        // Only an alarm stored with a positive id goes on. It is added to the centre first,
        // because the two calls after it pass nothing but the id.
        if (nAlarmId > 0) {
            m_centre.AddAlarm(pAlarm, true);
            m_centre.PostAlarmUpdate(nAlarmId);
            m_centre.AddAlarmToView(nAlarmId);
        }
        // Starts the next round with an empty record, so a field the next call does not fill
        // cannot keep this notification's value.
        notification = CExternalNotification();
    }
}

void CDaemonThread::CheckSelfUpdate(LONG /*nNow*/)
{
    // The update mode is a choice; every mode but 0 checks for updates.
    if (CSettings::GetInt(GS_QEL_AUTO_UPDATE_UPDATE_MODE) == 0 ||
        GetCurrentLocalHour() != CSettings::GetInt(GS_QEL_AUTO_UPDATE_HOUR_TO_CHECK_FOR_UPDATES_0_23)) {
        m_bUpdateStartedThisHour = false;
        return;
    }
    // Once in the life of the thread: the downloader it started is kept.
    if (m_bUpdateStartedThisHour || m_pUpdateDownloader) return;
    // With the hour set to 3, checks between 3:00 and 3:59 come here. If no downloader starts,
    // both guards stay clear and the next check, 300 seconds later, tries again.
    m_pUpdateDownloader = StartUpdateDownloader();
    m_bUpdateStartedThisHour = m_pUpdateDownloader != nullptr;
}

void CDaemonThread::OnOutboundStatistics(LPARAM lParam)
{
    // Takes ownership of the map sent with the message, so it is freed on leaving the function. A
    // null pointer is a valid answer without figures.
    std::unique_ptr<COutboundStatisticsMap> pMap(reinterpret_cast<COutboundStatisticsMap*>(lParam));
    // The live calls per group arrive with the call flow; until then the count is unknown (-1).
    CList<std::shared_ptr<const COutboundGroup>> listGroups;
    COutboundGroup::GetObjects(listGroups, false);
    for (POSITION pos = listGroups.GetHeadPosition(); pos;) {
        const auto& pGroup = listGroups.GetNext(pos);
        // Groups missing from the answer are set as well, to -1, so figures from an earlier answer
        // do not linger.
        std::array<LONG, 4> arrValues = {-1, -1, -1, -1};
        if (pMap) {
            const auto it = pMap->find(pGroup->GetId());
            if (it != pMap->end()) arrValues = it->second;
        }
        SetOutboundStatistics(pGroup->GetId(), -1, arrValues);
    }
    // Replaces the -1 set when the request was posted and so lets the cycle go on: 15 seconds
    // after an answer with a map, 60 after an empty one.
    m_nNextStatisticsRequest = Now() + (pMap ? STATISTICS_AFTER_ANSWER : STATISTICS_AFTER_EMPTY_ANSWER);
}

void CDaemonThread::OnOutboundStatisticsSwitch(LPARAM lParam)
{
    const bool bOn = lParam > 0;
    // Only a change from off to on makes a request due; a repeated "on" must not disturb the -1 of
    // a request under way.
    if (bOn && !m_bStatisticsOn) m_nNextStatisticsRequest = 0;  // due at once
    m_bStatisticsOn = bOn;
}
