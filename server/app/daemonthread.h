// CDaemonThread: the housekeeping thread. A tick every 250 ms (counted from the end of the previous
// tick's chores, so a long chore delays the next tick instead of piling up ticks) runs the chores whose
// time has come: broadcast dialling, external notifications into alarms, the daily self-update check,
// heartbeats to interviewer connections, the speech-analytics connection check, the outbound-group
// statistics that supervisors watch, idle survey-data stores and web end dates. All times start at 0, so
// every chore that is switched on runs on the first tick, which comes at once.
//
// Chores of subsystems that do not exist yet are virtual and do nothing here.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "platform/oledatetime.h"
#include "platform/winthread.h"
#include "server/stats/statrequests.h"
#include "server/stats/statvirtual.h"

class CAlarmCentre;
class IQelDb;

// lParam of the statistics answer: outbound-group id -> Called, Connected, Completed, Agents.
class CDaemonThread : public CWinThread {
public:
    static constexpr UINT WM_DAEMON_OUTBOUND_STATISTICS = WM_DAEMON_STAT_OUTBOUND_STATISTICS;
    static constexpr UINT WM_DAEMON_OUTBOUND_STATISTICS_SWITCH = 1027;  // lParam: supervisors watching
    static constexpr UINT TICK_MS = 250;

    // fnOpenDb opens a new connection to the configuration database for one notification pass.
    CDaemonThread(CAlarmCentre& centre, std::function<std::shared_ptr<IQelDb>()> fnOpenDb);
    ~CDaemonThread() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // The chores of one tick, in their order; nothing while the application is asked to stop.
    void RunChores();

    bool IsOutboundStatisticsOn() const { return m_bStatisticsOn; }
    // Seconds since 1970; -1 while a request is outstanding.
    LONG GetNextStatisticsRequest() const { return m_nNextStatisticsRequest; }

protected:
    // The current time in whole seconds since 1970.
    virtual LONG Now();
    virtual bool IsStopRequested();
    virtual int GetCurrentLocalHour();
    // Hands the request to the statistics writer; false (the caller frees it) when it cannot.
    virtual bool PostStatisticsRequest(COutboundStatisticsRequest* pRequest);
    // The self-update downloader, started; null when it cannot be started.
    virtual CWinThread* StartUpdateDownloader() { return nullptr; }
    virtual void DialBroadcastLists() {}
    virtual void SendHeartbeats() {}
    virtual void CheckSpeechAnalyticsConnection() {}
    virtual void CloseIdleSurveyDataStores();
    virtual void TakeExpiredWebSurveysOffline() {}
    // The counts of one outbound group for its supervisors; nothing while groups have no run-time state.
    virtual void SetOutboundStatistics(LONG /*nGroupId*/, LONG /*nLiveCalls*/, const std::array<LONG, 4>& /*arrValues*/) {}

private:
    void OnTick();
    void CheckExternalNotifications();
    void CheckSelfUpdate(LONG nNow);
    void OnOutboundStatistics(LPARAM lParam);
    void OnOutboundStatisticsSwitch(LPARAM lParam);

    CAlarmCentre& m_centre;
    std::function<std::shared_ptr<IQelDb>()> m_fnOpenDb;
    UINT_PTR m_nTimer = 0;
    LONG m_nNextNotificationCheck = 0;
    LONG m_nNextStatisticsRequest = 0;
    bool m_bStatisticsOn = false;
    CWinThread* m_pUpdateDownloader = nullptr;
    bool m_bUpdateStartedThisHour = false;
    LONG m_nNextUpdateCheck = 0;
    LONG m_nLastHeartbeat = 0;
    LONG m_nNextSpeechCheck = 0;
    LONG m_nNextSurveyDataCheck = 0;
    LONG m_nNextWebEndDateCheck = 0;
};
