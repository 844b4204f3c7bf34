// CContactListGlobalThread: the one thread that works for all contact lists together. It keeps one
// connection per contact-list database, the helper tables of every such database (AgentsLoggedOn, which
// the selection reads to hand an absent agent's appointments to others, and Numbers, which cuts packed id
// and category sets), checks each database's clock, rebuilds the views over all lists, runs the next-call
// simulations for supervisors, and recounts the lists whose own worker does not run.
//
// Every post starts it when it does not run, and its start-up message is handled first; it closes its
// connections after 5 s and ends after 60 s without messages.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "db/ado/adocommand.h"
#include "db/ado/adoconnection.h"
#include "infra/threads/winthreadex.h"
#include "model/contacts/monitornextcalldata.h"
#include "platform/oledatetime.h"

class CDatabaseConnectionConfiguration;
class CQuotaTokenAvailabilityDetails;
class CSupervisorActionSource;
struct SurveyAvailabilityRequest;

// 1030: the next calls of an agent, simulated over lists, for a requester.
struct NextCallStatRequest {
    static constexpr LONG REQUESTER_GUI = -3;
    LONG nAgentId = 0;
    std::vector<LONG>* pListIds = nullptr;
    bool bListsFinishFirst = false;
    LONG nRequester = 0;
    LONGLONG* pReference = nullptr;
    UINT nReplyMessage = 0;
    ~NextCallStatRequest()
    {
        delete pListIds;
        delete pReference;
    }
};

// 1033: call statistics over lists (per agent, all time and since a time) for a requester.
struct CallsStatRequest {
    LONG nAgentId = -1;
    COleDateTime* pSince = nullptr;
    std::vector<LONG>* pListIds = nullptr;
    LONG nRequester = 0;
    LONGLONG* pReference = nullptr;
    UINT nReplyMessage = 0;
    ~CallsStatRequest()
    {
        delete pSince;
        delete pListIds;
        delete pReference;
    }
};

// 1034: contact statistics of a kind over lists for a requester.
struct ContactsStatRequest {
    static constexpr LONG KIND_AGENT = -1;
    LONG nRequester = 0;
    LONG nRequesterKind = KIND_AGENT;
    LONGLONG* pReference = nullptr;
    UINT nReplyMessage = 0;
    LONG nKind = 0;
    std::vector<LONG>* pListIds = nullptr;
    COleDateTime* pSince = nullptr;
    ~ContactsStatRequest()
    {
        delete pReference;
        delete pListIds;
        delete pSince;
    }
};

// 1032: where the end of a view rebuild is told.
struct ViewsRebuildCompletion {
    UINT nMessage = 0;
    LONGLONG nValue = 0;
};

class CContactListGlobalThread : public CWinThreadEx {
public:
    static constexpr UINT WM_LISTGLOBAL_FIRST = 1025;
    static constexpr UINT WM_LISTGLOBAL_INIT = 1025;
    static constexpr UINT WM_LISTGLOBAL_AGENT_ADD = 1026;
    static constexpr UINT WM_LISTGLOBAL_AGENT_SET_OUTBOUND_TASK = 1027;
    static constexpr UINT WM_LISTGLOBAL_AGENTS_SET_OUTBOUND_TASK = 1028;
    static constexpr UINT WM_LISTGLOBAL_AGENT_REMOVE = 1029;
    static constexpr UINT WM_LISTGLOBAL_NEXT_CALL_STAT = 1030;
    static constexpr UINT WM_LISTGLOBAL_REBUILD_VIEWS = 1032;
    static constexpr UINT WM_LISTGLOBAL_CALLS_STAT = 1033;
    static constexpr UINT WM_LISTGLOBAL_CONTACTS_STAT = 1034;
    static constexpr UINT WM_LISTGLOBAL_MAINTENANCE = 1035;
    static constexpr UINT WM_LISTGLOBAL_SURVEY_APPOINTMENT_COUNTS = 1036;
    static constexpr UINT WM_LISTGLOBAL_SURVEY_CATEGORY_SIZES = 1037;
    static constexpr UINT WM_LISTGLOBAL_SURVEY_AVAILABILITY = 1038;
    static constexpr UINT WM_LISTGLOBAL_CONNECTION_CHANGED = 1039;
    static constexpr UINT RETRY_MS = 1000;
    static constexpr UINT WM_LISTGLOBAL_LAST = 1039;

    static constexpr UINT CLOSE_IDLE_MS = 5000;
    static constexpr UINT QUIT_IDLE_MS = 60000;
    static constexpr UINT MAINTENANCE_FIRST_MS = 30000;
    static constexpr UINT MAINTENANCE_DUE_MS = 30000;
    static constexpr UINT MAINTENANCE_IDLE_MS = 3600000;
    static constexpr LONG NUMBERS = 100000;
    // Server alarms of the clock check: the database answered slowly, its clock is ahead.
    static constexpr LONG ALARM_DATABASE_SLOW = 94;
    static constexpr LONG ALARM_DATABASE_CLOCK = 93;

    static CContactListGlobalThread& GetInstance();
    // Set while the application runs the thread: the lists' table verification asks it for views only then.
    static void SetInService(bool bInService);
    static bool IsInService();

    // The application raises the server alarms of the clock check; without a raiser they are logged only.
    void SetAlarmRaiser(std::function<void(LONG nCode)> fnRaise);
    // Where the next calls of a request go when an agent asked (a window of the administration GUI gets
    // them by the window's own message); without a receiver they are dropped.
    using NextCallStatsReceiver =
        std::function<void(LONG nRequester, LONGLONG nReference, UINT nReplyMessage, std::vector<CMonitorNextCallData>& arrCalls)>;
    void SetNextCallStatsReceiver(NextCallStatsReceiver fnReceive);
    // Where the call (1033) and contact (1034, with its kind) statistics go when an agent asked; the
    // administration GUI's windows come with the GUI. Without a receiver they are dropped.
    using StatsReceiver = std::function<void(bool bContacts, LONG nRequester, LONG nKind, LONGLONG nReference, UINT nReplyMessage,
                                             std::vector<std::vector<int>>& arrStats)>;
    void SetStatsReceiver(StatsReceiver fnReceive);

    // Posts that start the thread when it does not run.
    BOOL PostRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    bool SendRangeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    static BOOL PostAgentAdd(LONG nAgentId);
    static BOOL PostAgentSetOutboundTask(LONG nAgentId, LONG nTaskId);
    static BOOL PostAgentsSetOutboundTask(const std::vector<LONG>& arrAgentIds, LONG nTaskId);
    static BOOL PostAgentRemove(LONG nAgentId);
    static BOOL PostRebuildViews(const std::vector<LONG>& arrListIds, const ViewsRebuildCompletion* pCompletion = nullptr);
    static BOOL PostConnectionChanged(LONG nConfigurationId);
    // The availability details per quota token of the survey's lists for a supervisor or API source; channel
    // 1 telephony, 2 web, else both. One answer per list that is ready.
    static BOOL PostSurveyAvailabilityRequest(int nRequester, LONG nRequestId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                                              int nChannel);

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    int ExitInstance() override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // The clock check of one connection: false when the statement failed. Public for its tests, which
    // give the database time and the round trip.
    bool CheckClock(const COleDateTime& odtDatabaseUtc, double dElapsedMs);

protected:
    CContactListGlobalThread();
    void GetThreadName() override;
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitialize();
    void OnAgentCommand(UINT nMsg, WPARAM wParam, LPARAM lParam);
    void OnNextCallStat(NextCallStatRequest* pRequest);
    void OnCallsStat(CallsStatRequest* pRequest);
    // listsurveyavailability.cpp
    void OnGetSurveyAppCounts(LONG nSurveyId, bool bWaited);
    void OnUpdateSurveyCategorySizes(LONG nSurveyId, bool bReset);
    void OnGetSurveyAvailabilityDetails(SurveyAvailabilityRequest* pRequest, bool bRetry);
    void SendAvailabilityDetails(const CSupervisorActionSource& source, LONG nRequestId, LONG nSurveyId, LONG nListId,
                                 const std::map<LONG, CQuotaTokenAvailabilityDetails>& details);
    void OnContactsStat(ContactsStatRequest* pRequest);
    void OnRebuildViews(std::vector<LONG>* pListIds, ViewsRebuildCompletion* pCompletion);
    void OnMaintenance();
    void OnConnectionChanged(LONG nConfigurationId);
    void OnTimer(UINT_PTR nTimerId);

    std::shared_ptr<CADOConnection> GetConnection(LONG nConfigurationId);
    std::shared_ptr<CADOConnection> OpenConnection(const CDatabaseConnectionConfiguration& configuration);
    bool HasOpenConnections();
    bool CloseConnections();
    bool VerifyConnection(const CDatabaseConnectionConfiguration& configuration, bool bFull);
    bool VerifyCreateNumbersTable(CADOConnection& connection);
    bool VerifyCreateAgentsTable(CADOConnection& connection);
    bool VerifyQelAndDbTime(CADOConnection& connection);
    void ReportComError(const char16_t* pszOperation, const _com_error& e);
    void ArmTimer(UINT_PTR& nTimer, UINT nMs);
    void KillTimer(UINT_PTR& nTimer);

    UINT_PTR m_nCloseTimer = 0;
    UINT_PTR m_nQuitTimer = 0;
    UINT_PTR m_nMaintenanceTimer = 0;
    UINT_PTR m_nRetryTimer = 0;
    // Availability requests waiting for a retry, oldest first; while any waits the thread does not end.
    std::deque<SurveyAvailabilityRequest*> m_pendingAvailability;
    bool m_bFirstStartDone = false;
    std::map<LONG, COleDateTime> m_mapLastTimeChecks;
    std::map<LONG, std::shared_ptr<CADOConnection>> m_mapConnections;
    std::set<LONG> m_setVerifiedDatabases;
    std::mutex m_mutexHooks;
    std::function<void(LONG)> m_fnRaiseAlarm;
    NextCallStatsReceiver m_fnNextCallStats;
    StatsReceiver m_fnStats;
};
