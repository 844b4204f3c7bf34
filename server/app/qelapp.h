// CQelApp: the one application object of the process, for every run mode. In the service, debug and GUI
// modes it runs as a thread of its own, the server's main thread: InitInstance is the start-up, its
// message loop the main thread, ExitInstance the shut-down. The settings editor and the command-line
// tools construct it on the primary thread and do not start it.
//
// Work reaches the main thread as thread messages, dispatched through the application's one message map
// (GetMessageMap); once start-up has completed, a message whose handling takes longer than general
// setting 23 is logged. The application is also the process's log (CAppLog): until its log files are
// open, lines go to standard output; a tool writes none.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "infra/log/applog.h"
#include "model/core/qxsharedapp.h"
#include "model/core/smartptr.h"
#include "model/tasks/surveyreloads.h"
#include "platform/clist.h"
#include "platform/oledatetime.h"
#include "platform/timeutil.h"
#include "server/agents/agentmembershiphost.h"
#include "server/agents/agentstatesettings.h"
#include "server/base/runmode.h"
#include "server/app/startoptions.h"
#include "server/base/qelmessages.h"
#include "server/base/runtimelinks.h"
#include "server/base/statisticsanswers.h"
#include "server/base/statisticssink.h"
#include "server/base/stopsignal.h"
#include "server/base/supervisoractionlog.h"
#include "server/configdb/configdbsource.h"
#include "server/configdb/messageidsource.h"
#include "server/groups/outboundgrouphost.h"
#include "server/lists/apisocketdirectory.h"
#include "server/lists/datafoldersource.h"
#include "server/lists/listglobalposts.h"
#include "server/sockets/capiquotarequests.h"
#include "server/sockets/clientrequests.h"
#include "server/sockets/clientupdates.h"
#include "server/stats/statisticsswitches.h"
#include "server/supervisor/supervisorcommandhost.h"
#include "server/telephony/livecallhost.h"
#include "server/telephony/vocatralinkhost.h"
#include "server/update/actionexchangehost.h"
#include "server/update/membershipmap.h"

class CAlarmOption;
struct CReasonNoCall;
class CAlarmThread;
class CBeaconThread;
class CSLAThread;
class ISLAView;
class CStatAlarmWriter;
class CStatDb;
class CAsyncSocketEx;
class CAnnotation;
class CCall;
class CContact;
class CContactCategory;
class CPropertyList;
class CKvCall;
class CAnnotation;
class ITspConnection;
struct CApiManualCall;
struct CTelephonyCalls;
class CTask;
struct CStatAppointment;
class IAgentRuntime;
class ICallFlow;
class ICallStatHandler;
class ICapiConnection;
class ICatiConnection;
class ITelephonyLink;
class CVocatraLink;
class CVocatraSocketThread;
class CLogFile;
struct CRequesterLinks;
class CMailingOptions;
class IQelQueryStatisticsObject;
class CDelayedMessage;
class CListenSocketThread;
class CNamedMutex;
class CQelAlarmCentre;
class CQelApp;
struct CQelMessageMapEntry;
class CQelService;
class CWinThread;
namespace listevents {
class CContactListEventsExecutionThread;
}
class CWinThreadEx;
class IQelDb;
class CDatabaseConnectionConfiguration;
class CEditLockDirectory;
struct CMembershipContext;
class CQelObject;
class CRestriction;
class CSupervisorActionSource;
class CSurveyFeedback;
class IApiSessions;
class IApiConnection;
class CAgent;
class CAnnotation;
class CAuthenticationToken;
class CMailMessage;
class CMessage;
class CWorkspace;
class CJob;
class CJobLink;
class CJobSchedule;
class IRunningObjects;
class ISupervisorSessions;
class IGroupRuntime;
enum class EKindNotification;
class CQelAction;
class CInboundGroup;
class CCapiGroup;
class CCodingGroup;
class CGeneralSetting;
class _tagXMLNode;

// Besides its own members, the application serves the areas the small interfaces they reach it through
// (server/base/serverservices.h), from its construction to its destruction.
class CQelApp : public CQxSharedApp,
                public CAppLog,
                public IVocatraLinkHost,
                public IStopSignal,
                public IStatisticsSink,
                public IRuntimeLinks,
                public ISupervisorActionLog,
                public IMessageIdSource,
                public IApiSocketDirectory,
                public IStatisticsAnswers,
                public IClientUpdates,
                public ICapiQuotaRequests,
                public IAgentStateSettings,
                public IClientRequests,
                public IConfigDbSource,
                public IListGlobalPosts,
                public ILiveCallHost,
                public IOutboundGroupHost,
                public IAgentMembershipHost,
                public IActionExchangeHost,
                public IDataFolderSource,
                public IStatisticsSwitches,
                public ISupervisorCommandHost,
                public ISurveyReloads {
public:
    explicit CQelApp(RunMode nRunMode, CQelService* pService = nullptr);
    ~CQelApp() override;

    // ---- Run mode ----
    int GetRunMode() const override { return CAppLog::GetRunMode(); }
    bool IsGuiMode() const { return GetRunMode() == static_cast<int>(RunMode::Gui); }
    // Modes 0 to 2: the server runs (the shared base's own IsServerMode means modes 0 and 1).
    bool IsServerMode() const { return GetRunMode() <= static_cast<int>(RunMode::Gui); }
    // Modes 0 and 1: no window.
    bool IsUnattendedServerMode() const { return GetRunMode() <= static_cast<int>(RunMode::Debug); }
    CQelService* GetService() const { return m_pService; }

    // ---- Set by the process entry before the application starts ----
    void SetBrand(int nBrand) { CQxSharedApp::SetBrand(nBrand); }
    void SetMailingDisabled(bool bDisabled) { m_bDisableMailing = bDisabled; }
    bool IsMailingDisabled() const { return m_bDisableMailing; }
    void SetDatabaseConnectionString(const CString& strConnect) { m_strDatabaseConnectionString = strConnect; }
    const CString& GetDatabaseConnectionString() const { return m_strDatabaseConnectionString; }
    // The data folder: the working directory's default, the single-instance lock, the machine profile's
    // place when /etc/qel is not writable.
    void SetDataFolder(const CString& strFolder) { m_strDataFolder = strFolder; }
    const CString& GetDataFolder() const override { return m_strDataFolder; }
    void SetStartOptions(const CQelStartOptions& options) { m_startOptions = options; }

    // ---- Life cycle ----
    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;
    BOOL PreTranslateMessage(MSG& msg) override;
    BOOL OnIdle(LONG lCount) override;
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    // The stop request (service stop, SIGTERM, a debug-mode quit): the first call sets the stop and exit
    // flags and then ends the main thread's loop; later calls do nothing. A start-up under way sees the
    // flags between two of its steps and ends without completing.
    void RequestStop();
    bool IsStopRequested() const override { return m_bStopRequested.load(); }
    bool IsExitRequested() const { return m_bExitRequested.load(); }
    bool IsStartupCompleted() const { return m_bStartupCompleted.load(); }
    // False after reporting "QEL is already running on this computer" when another process holds the
    // data folder's lock; the lock is then kept for the life of the application.
    bool CheckSingleInstance();

    // ---- Worker threads ----
    // Posts (or sends) to the statistics writer, the configuration-database thread or the housekeeping
    // thread; a writer that ended after its idle time is started again (the statistics post not once an
    // exit was requested). Non-zero when delivered; a failure is logged.
    BOOL PostToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    BOOL SendToStatDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam);
    BOOL PostToQelDbThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    BOOL PostToDaemonThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    // Ends the housekeeping and alarm threads and waits for each (the other secondary threads arrive with
    // their subsystems).
    void StopSecondaryThreads();
    // Every outbound group's thread, each waited for (server/groups/outboundgroupapp.cpp).
    void StopOutboundGroupThreads();
    // The open SLA view; none without the administration window.
    ISLAView* GetSLAView() const override { return m_pSLAView.load(); }
    void SetSLAView(ISLAView* pView) { m_pSLAView = pView; }
    // Ends the telephony-server command thread (waited for only when the quit was posted) and forgets it.
    void StopVocatraSocketThread();

    // ---- Start-up services ----
    // Connects the telephony server: makes the link's thread when missing, then attempts every 4 s (the
    // first 4 s after the call) until both channels are up or both the stop and the exit are requested;
    // the main thread's messages run meanwhile. False when not connected (server/app/vocatraconnect.cpp).
    bool ConnectToVocatra();
    // The link's thread, installed as the process's telephony link; null when no telephony server is used.
    CVocatraSocketThread* GetVocatraSocketThread() const override;
    // The list-events execution thread, created and started on the first call (by any thread, once); it
    // stays until the exit. Process-wide, so that list events run also where no application object is
    // (server/lists/listevents.cpp).
    static listevents::CContactListEventsExecutionThread* GetListEventsExecutionThread();
    // Message 1229: the command channel closed (or setting 85 was switched on): reconnect, then tell the
    // telephony server again which agents and supervisors are logged on.
    void OnVocatraSocketClosed(WPARAM wParam, LPARAM lParam);
    void AnnounceStateToVocatra();
    // What the link asks of the application.
    CString GetVocatraHost() override;
    UINT GetVocatraPort() override;
    LONG GetQelId() override;
    // General text setting 26; a configuration database without one gets a new GUID, saved.
    CString GetDatabaseIdentity() override;
    LONG GetMaxStatisticsCallId() override;
    LONG GetMaxStatisticsSessionId() override;
    LONG GetMaxStatisticsSupervisorSessionId() override;
    DWORD GetSlowProcessingWarningTime() override;
    CString GetMessageText(UINT nId) override;
    void ReportErrorId(UINT nId) override;
    // On the link's thread: posts message 1229.
    void OnVocatraSocketClosed() override;
    CString GetFileChannelStartTime() override;
    CString GetFileChannelEndTime() override;
    CString GetRecordingsFolder() override;
    LONG GetPredictiveDiallingValue() override { return m_nSetting24; }
    // The batch's category text and recording file of the contact (server/callflow/predictivecontacts.cpp).
    void DescribePredictiveContact(LONG nGroupId, const CContact& contact, CPredictiveContactEntry& entry) override;
    // On the link's thread: the answer to a dial reaches the call flow with the contact's agent.
    void OnResultDial(LONG nCallId, LONG nVocatraCallId, LONG nValue, SHORT nResult) override;
    // The telephony server's other events on the link's thread (server/app/vocatraevents.cpp).
    void SetAgentStatusDetail(LONG nAgentId, LONG nDetail) override;
    void OnAgentStatus(LONG nAgentId, LONG nStatus) override;
    void SetAgentOutboundRequested(LONG nAgentId, bool bRequested) override;
    void SetAgentKeyInRequested(LONG nAgentId, bool bRequested) override;
    bool IsAgentAvailableForKeyIn(LONG nAgentId) override;
    bool IsAgentKeyInLeaveDeferred(LONG nAgentId) override;
    void OnResultAgentLogon(LONG nAgentId, LONG nLocationId, LONG nUtcOffset, SHORT nResult, const CString& strText,
                            LONG nSessionId) override;
    void OnResultSupervisorLogon(LONG nAgentId, LONG nLocationId, LONG nUtcOffset, SHORT nResult,
                                 const CString& strText, LONG nSessionId) override;
    bool DisconnectAgent(LONG nAgentId) override;
    void SetStopRequested(bool bStop) override;
    void OnCallAcknowledged(LONG nCallId, LONG nVocatraCallId, LONG nAgentId) override;
    bool OnPredictiveContactRequest(LONG nGroupId, LONG nAgentId, LONG nCount) override;
    void OnTransferCall(LONG nVocatraCallId, LONG nSecondCallId, LONG nAgentId, LONG nValue) override;
    bool IsManualDialTaskTrigger(LONG nAgentId) override;
    ICallStatHandler* GetCallStatHandler() override;
    // Lines for one person's client (server/app/vocatrarelays.cpp); the administration window's listen-in
    // dialog has no window here.
    void RelayToAgent(LONG nAgentId, const CString& strLine) override;
    void RelayToSupervisor(LONG nSupervisorId, const CString& strLine, bool bSupervisorView) override;
    bool StartAgentKeyIn(LONG nAgentId, LONG nTaskId, LONG nInterviewId, LONG nVocatraCallId) override;
    // Listen-in and recording reports (server/app/vocatrarecordings.cpp).
    void OnListenInResult(bool bAgent, LONG nSupervisorId, LONG nSourceId, LONG nCallId, LONG nFirstId,
                          LONG nSecondId, LONG nCode) override;
    void ShowAdministrationMessage(const CString& strText, bool bError) override;
    // Codes 700 and 701 change nothing; any other is reported and the supervisor's lock on the recording
    // released.
    void OnRecordListenResult(LONG nSupervisorId, LONG nObjectId, LONG nCode) override;
    void OnRecordCallResult(LONG nCallId, LONG nAgentId, LONG nSupervisorId, int nState) override;
    void OnRecordingEnded(LONG nVocatraCallId, LONG nAgentId, const CString& strFilePath, const COleDateTime& odtTime,
                          LONG nInboundGroupId, LONG nOutboundGroupId, const CString& strDID, SHORT nChannels) override;
    void QueueRecordingAnnotation(const CAnnotation& annotation) override;
    void OnStartRtpStream(LONG nVocatraCallId, LONG nTaskId, SHORT nValue) override;
    void OnStopRtpStream(LONG nVocatraCallId) override;
    // Survey-task queries, call-me requests and alarms of the telephony server (server/app/vocatraqueries.cpp).
    SHORT SaveInterviewResponse(LONG nTaskId, const CString& strGuid, const CString& strQuestion,
                                const CString& strValue) override;
    bool GetInterviewResponse(LONG nTaskId, const CString& strGuid, const CString& strQuestion,
                              CString& strValue) override;
    SHORT SetInterviewCompleted(LONG nTaskId, const CString& strGuid) override;
    bool AddCallMeContact(LONG nListId, const CString& strPhone, const COleDateTime& odtAppointment,
                          const CPropertyList& fields, const CString& strReplyPrefix, CStringArray& arrTrace) override;
    void OnVocatraAlarmEvent(LONG nType, const CString& strText) override;
    // The alarm text and its two values for an "ADDALA" of the type; false for a type without an alarm.
    static bool FormatVocatraAlarm(LONG nType, const CString& strText, CString& strAlarm, double& dValue,
                                   double& dThreshold);
    // An alarm id the telephony server announces raises its alarm once, until it is deleted.
    void OnNewVocatraAlarm(const CString& strAlarmId, LONG nLevel, const CString& strText) override;
    void OnDeleteVocatraAlarm(const CString& strAlarmId) override;
    bool PostToStatisticsWriter(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    bool GetSupervisorListenInInfo(LONG nSupervisorId, LONG& nSessionId, LONG& nUtcOffset) override;
    bool GetAgentUtcOffset(LONG nAgentId, LONG& nUtcOffset) override;
    bool OutboundGroupExists(LONG nGroupId) override;
    void SetPredictiveStatistics(LONG nGroupId, const CPredictiveStat& sample, double dIntensity, SHORT nValue1,
                                 SHORT nValue2) override;
    void SetPredictiveCounters(LONG nGroupId, double dIntensity, SHORT nValue1, SHORT nValue2) override;
    // ---- The calls the telephony server starts, places or reports, and its agent answers
    // (server/callflow: telephonystarts, dialresults, manualcalls, livecallevents, telephonyagents,
    // telephonyreloads) ----
    // "STAINT" for an interview without list contact; a survey still loading answers through message 1336.
    SHORT OnStartInterview(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, const CPropertyList& properties) override;
    void OnNotifyStaInt(WPARAM wParam, LPARAM lParam);
    // "STAINT" for a call the agent dialled by hand; false when its task, agent or outbound group is missing.
    bool OnStartOutboundCall(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId) override;
    // The answer to a dial for an agent, reached through the call flow.
    void ProcessDialResult(LONG nCallId, LONG nVocatraCallId, SHORT nResult);
    void OnPredictiveDialResult(LONG nCallId, LONG nVocatraCallId, SHORT nResult, LONG nAgentId) override;
    void OnResultDialBroadcast(LONG nCallId, LONG nVocatraCallId, SHORT nResult) override;
    void OnEndBroadcast(LONG nVocatraCallId, SHORT nEndCode, const CPropertyList& properties) override;
    // Manual dials: the interviewer client's request, the telephony server's outcome, and those API
    // clients asked for, answered once each.
    void RequestManualCall(LONG nAgentId, LONG nCallId, const CString& strNumber, const CString& strText) override;
    void OnResultManualDial(LONG nCallId, LONG nVocatraCallId, LONG nAgentId, SHORT nResult) override;
    void StartApiManualCall(int nSourceId, LONG nRequestId, const CString& strNumber, const CString& strText);
    bool FindApiManualCall(LONG nAgentId, const CString& strNumber, LONG& nCallId);
    bool TakeApiManualCall(LONG nCallId, int& nSourceId, LONG& nRequestId, bool bRemove);
    void AnswerApiManualCall(LONG nCallId, LONG nCode, LONG nVocatraCallId) override;
    // "LMANDI" to the TSP connections of the location.
    void SendManualDialToTsp(LONG nLocationId, LONG nCallId, LONG nValue) override;
    void AddTspConnection(LONG nLocationId, std::shared_ptr<ITspConnection> pConnection);
    void RemoveTspConnection(LONG nLocationId, const ITspConnection* pConnection);
    // A live call's event to the consoles that may see it, the subscribed API clients, its agents and the
    // TSP connections of its locations; and every live call to an API client that subscribes.
    void OnLiveCallEvent(SHORT nEvent, const COleDateTime& odtTime, LONG nAgentId, const CKvCall& call) override;
    void SendLiveCallsToApiClient(const std::shared_ptr<IApiConnection>& pConnection);
    CTelephonyCalls& GetTelephonyCalls();
    // The details of a call for a requester: a live call's at once through message 1157, an ended one's
    // through the statistics writer (server/callflow/calldetailsrequest.cpp).
    void RequestCallDetails(int nSourceId, LONG nCallId, LONGLONG nTag);
    // Message 1157: the details masked by the requester's rights and sent to it.
    void OnNotifyCallDetails(WPARAM wParam, LPARAM lParam);
    // The contact the application holds for the telephony call id, while it dials it; empty otherwise.
    CSmartPtr<CContact> GetContactInCall(LONG nVocatraCallId) override;
    // The contact's list marks it in call (and in telephony mode unless brief).
    void SetContactInCall(const CSmartPtr<CContact>& pContact);
    void PrepareSurveyContact(LONG nTaskId, CContact& contact);
    // A running interview's requests for the telephony server (server/callflow/telephonytriggers.cpp);
    // nothing without a telephony link.
    void OnStartDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue) override;
    void OnCancelDiallingTrigger(LONG nVocatraCallId, LONG nAgentId, LONG nTaskId, LONG nValue) override;
    void OnReceiveStartQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId, LONG nTaskId,
                                         const CString& strFileName) override;
    void OnReceiveEndQuestionRecording(LONG nQuestion, LONG nVocatraCallId, LONG nAgentId) override;
    // Availability agreed with the telephony server; answered at once without one.
    void RequestOutboundAvailability(LONG nAgentId);
    void RequestInboundAvailability(LONG nAgentId);
    void RequestAgentKeyIn(LONG nAgentId, bool bKeyIn) override;
    void OnAgentAssignedOutbound(LONG nAgentId) override;
    void OnAgentAssignedInbound(LONG nAgentId) override;
    void OnAgentAssignedKeyIn(LONG nAgentId, bool bKeyIn) override;
    // On the main thread; from another thread they are posted there (messages 1161 and 1160).
    void ReloadProjects(LONG nSourceId) override;
    void ReloadLocations() override;
    void OnReloadProjects(WPARAM wParam, LPARAM lParam);
    void OnReloadAllowedLocations(WPARAM wParam, LPARAM lParam);
    // The receiver of the call-statistics records (the live calls); null: none, a record is then
    // confirmed without being kept.
    void SetCallStatHandler(ICallStatHandler* pHandler) { m_pCallStatHandler = pHandler; }
    // Opens a listening socket of the main thread on the port (1 to 65535; 0 switches the kind off) and
    // keeps it; the application owns the socket in every case. Null when not listening: a port in use is
    // reported ("%s socket on port %ld is blocked. Please, reboot your computer!").
    CAsyncSocketEx* OpenListenSocket(const CString& strName, CAsyncSocketEx* pSocket, LONG nPort);
    // Copies the values an older installation kept in its profile into the general settings, once.
    void MigrateLegacyRegistrySettings();
    // Recreates the linked servers of the reporting server when a database lives on another server.
    void UpdateLinkedServers();
    CString GetReportingConnectionString();

    // ---- Probes ----
    LONG GetTotalAlarmCount();
    LONG GetTotalRecordingCount();
    LONG GetStatisticsMaxCallId();
    LONG GetStatisticsMaxSessionId();
    LONG GetStatisticsMaxSupervisorSessionId();
    LONG GetStatisticsMaxApiSessionId();
    LONG GetMaxObjectGroupId();
    // The process's private memory (anonymous pages, resident or swapped out) in whole MiB; 0 when the
    // query fails.
    LONG GetProcessMemoryMB();
    // No printers here: nothing to set.
    void SetLandscapePrinterDefaults() {}
    // The debug log file the application writes through (its settings follow the general settings).
    const CLogFile& GetDebugLog() const { return *m_pLogDebug; }

    // ---- Main thread ----
    // The application's own map (entries of base classes are not in it).
    virtual const CQelMessageMapEntry* GetMessageMap() const;
    // Runs the thread-message handler of the id, or logs that there is none.
    void ProcessMessage(UINT nMessage, WPARAM wParam, LPARAM lParam);
    // A timer of the main thread; without a main window the system chooses the id, which is returned.
    UINT_PTR SetMainTimer(UINT_PTR nIdEvent, UINT nElapse);
    // Asks the main frame to rebuild its workspace menu; nothing without a main frame.
    void RefreshWorkspaceMenu();
    // Shows and animates the tray icon on a new alarm when user setting 525 allows; nothing without one.
    void SignalAlarmInTray();

    // ---- Timers of the main thread ----
    static constexpr UINT_PTR TIMER_ONE_SECOND = 101;
    static constexpr UINT_PTR TIMER_LOG_MAINTENANCE = 102;
    static constexpr UINT_PTR TIMER_QUEUE_STATUS = 103;
    // Start-up's arming: the tick every second, the queue status every general setting 155 ms (0: off),
    // the first log maintenance after 1 s.
    void SetTimers();
    // Timer 103 again with the period (setting 155 changed); 0 switches it off.
    void SetQueueStatusTimer(LONG nPeriod);
    // The message map's timer entry: wParam is the timer's id; an id of none of the three does nothing.
    void OnTimer(WPARAM wParam, LPARAM lParam);
    // The heartbeat: watchdog, due delayed commands, pushes and per-second jobs, exit completion.
    void OnOneSecondTimer();
    void SendQueueStatusToAgents();
    // Queues a reload command for the telephony server, due general setting 104 seconds from now (UTC)
    // behind every queued one due no later; only while the telephony link's thread exists. False (and
    // nothing queued) otherwise.
    bool QueueDelayedMessage(LONG nKind, LONG nObjectId);

    // ---- Log-file maintenance ----
    void RunLogMaintenance();
    void CleanUpLogFiles(const CString& strLabel, const CString& strPath, LONG nDays, bool bCompress);
    // Appends the dated files of the configured path whose date is before the limit (every dated file
    // for a null limit).
    void FindDatedLogFiles(const CString& strPath, const CString& strExtension, const COleDateTime& odtLimit,
                           std::vector<CString>& arrFiles);
    CString Get7ZipPath();
    void CleanUpAgentLogFiles(LONG nDays);
    bool HasAgentLogFiles(LONG nAgentId);
    CString GetNewestAgentLogFile(LONG nRequesterId, LONG nAgentId);
    // The root of the agents' log folders, where the softphone traces go (setting 804, else "Softphone/"
    // beside the main log; a relative folder in the data folder), ending in a separator; empty when the
    // folder does not exist (and, with bCreate, cannot be made).
    CString GetAgentLogFolder(bool bCreate = false) override;
    // Milliseconds from the UTC time to 300 s after the next UTC midnight, the seconds to midnight cut to
    // whole seconds.
    static ULONGLONG GetLogMaintenanceDelay(const SYSTEMTIME& stNowUtc);

    // ---- Identities ----
    int GetCurrentSupervisorId() const override { return m_nCurrentUserId; }
    int GetLocalSupervisorSessionId() const override { return m_nLocalSupervisorSessionId; }
    int GetServerActionSourceId() const override { return m_nServerActionSourceId; }
    // The server's next message id; the counter moves on by one.
    LONG GetNextMessageId() override { return m_nNextMessageId++; }

    // ---- Logging and errors ----
    template <class... Args>
    void ReportErrorId(UINT nId, const Args&... args)
    {
        ReportErrorText(FormatMessageId(nId, args...));
    }
    // Logged; in service mode also written to the event log. There is no window for a message box.
    void ReportErrorText(LPCTSTR pszText) override;
    void WriteLogLine(const CString& strText, int nLevel) override;
    void LogSharedErrorV(LPCTSTR pszFormat, CFormatArgs args) override;
    // An error line was written: the main thread raises the error alarm (message 1169).
    void OnErrorLogged() override;

    // ---- Edit locks and the checks of object updates (server/update) ----
    // Takes the edit lock of the object for the requester (an agent id, -3 the built-in user) after the
    // rights the mode asks for; lock code and modes as in server/update/editlocktable.h. nResult is set
    // on every call: 0 or 2 (a running list) with true, else 103, 105, 111, 112 or 502 (strText then
    // names the holder).
    bool LockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId, int& nResult, CString& strText,
                    int nMode) override;
    // Releases the lock when the requester holds it; silent otherwise.
    void UnlockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId) override;
    bool LockObjectLocal(SHORT nLockCode, LONG nObjectId, int& nResult, CString* pText, int nMode) override;
    void UnlockObjectLocal(SHORT nLockCode, LONG nObjectId) override;
    // The first check of an update: may the source's agent create, change or delete the object (or the
    // kind's default object)? False with 111, 112, 114 or 115; the server's own sources always may.
    bool UpdateObject_CheckRights(std::shared_ptr<CSupervisorActionSource> pSource,
                                  std::shared_ptr<const CQelObject> pObject, bool bNew, bool bDefault,
                                  int& nSaveError);
    // False with 601 or 602 when a stored object of the kind clashes, 114 for a kind not handled here.
    bool UpdateObject_ValidateUniqueness(std::shared_ptr<const CQelObject> pObject, SHORT nObjectType,
                                         int& nSaveError);
    // Per kind: refuses what would leave the configuration inconsistent (110, 105, 103, 112, 115; 111 for
    // an unknown supervisor) and completes the working copy. pContext: the memberships that come with an
    // agent, or null.
    bool UpdateObject_BeforeSave(int nSourceId, std::shared_ptr<CQelObject> pObject, CMembershipContext* pContext,
                                 int& nSaveError);
    // Every group of the map exists, is not deleted and, unless the source is the built-in user, may be
    // edited by the source's agent (110, 112; 111 for an unknown source or profile).
    bool UpdateObject_ValidateSetGroupPermissions(int nSourceId, SHORT nGroupType, const CMembershipMap& mapMemberships,
                                                  int& nSaveError);
    // Writes the object through a connection of its own; the object receives its Id and dates.
    bool UpdateObject_SaveInDb(LONG nSupervisorId, std::shared_ptr<CQelObject> pObject);
    // Rights profiles and the supervisors' object lists after a created, deleted or renamed object.
    void AdjustRestrictionForNewObject(LONG nSupervisorId, SHORT nObjectType, LONG nObjectId) override;
    void RefreshSupervisorsAfterDelete(LONG nSupervisorId, SHORT nObjectType, LONG nObjectId) override;
    void SendObjectListToSupervisors(SHORT nObjectType);
    // Stores a new version of a rights profile for the source: rights, edit lock, database, registry.
    bool UpdateRestriction(int nSourceId, std::shared_ptr<CRestriction> pProfile, int& nSaveError, bool bDefault);
    // The supervisors' connections and the running lists and surveys; null: none.
    void SetSupervisorSessions(ISupervisorSessions* pSessions);
    ISupervisorSessions* GetSupervisorSessions() const;
    void SetRunningObjects(IRunningObjects* pRunning) { m_pRunningObjects.store(pRunning); }
    // ---- The interfaces between the areas (server/app/servedinterfaces.cpp) ----
    // Fills the empty ones whose servers are here; a test's stand-in stays.
    void InstallInterfaceServers();
    // The names of those that nothing serves, in a fixed order.
    std::vector<CString> GetUnservedInterfaces() const;
    // One warning for each: "Startup: Interface %s is not served".
    void LogUnservedInterfaces();
    // General setting 350, the copy start-up and the settings applier keep.
    SHORT GetSessionSaveInterval() const override { return m_nSetting350; }
    // The copies of general settings 301 to 309 and 311 to 319; every other setting governs no record.
    bool IsOn(int nSetting) const override;
    bool IsSupervisorConnected(LONG nAgentId, bool bDataConnection) const;

    // ---- A list's dialling started and stopped (server/callflow/listtelephonystate.cpp) ----
    // Any thread; nState 1 stops, 2 starts; a schedule id above 0 names the job schedule that asks, else
    // the request is by hand. The state changes on the main thread once the list's survey is ready.
    void ChangeListTelephonyState(int nSourceId, LONG nListId, LONG nState, LONG nScheduleId);
    void OnContinueListTelephonyState(WPARAM wParam, LPARAM lParam);
    void ContinueListTelephonyState(LONG nListId, LONG nState);
    // The start-up's restart of the lists kept as running, when the setting asks for it.
    void RestartRunningLists();

    // ---- Contacts picked for agents (server/callflow/contacthandover.cpp) ----
    using CContactArray = std::vector<CSmartPtr<CContact>>;
    // The lParam of WM_MAIN_CONTACTS_FOR_AGENT; the handler deletes the record and the array.
    using CContactsForAgentRecord = ::CContactsForAgentRecord;
    void OnContactForAgent(WPARAM wParam, LPARAM lParam);
    void OnContactsForAgent(WPARAM wParam, LPARAM lParam);
    void OnBroadcastContact(WPARAM wParam, LPARAM lParam);
    // An agent's outbound categories, refreshed on the main thread (server/agents/serveragent.cpp).
    void OnUpdateAgentQuotaCategories(WPARAM wParam, LPARAM lParam);
    void HandleContactForAgent(CSmartPtr<CContact> pContact);
    void HandleContactsForAgent(LONG nAgentId, CContactArray& arrContacts, bool bConfirm);
    void DialBroadcastContact(CSmartPtr<CContact> pContact, const CPropertyList& properties);
    // Gives the contact a new call id, enters it in the call map and tells the telephony server to dial
    // (bUsingTelephony) or that the agent dials; without a telephony server completes the dial itself.
    void DialContactForAgent(CSmartPtr<CContact> pContact, LONG nAgentId, bool bUsingTelephony, LONG nTaskId,
                             bool bSelectedByAgent);
    // Returns every contact but the kept one to its list; the array ends empty.
    void ReleaseUnusedContacts(CContactArray& arrContacts, const CContact* pKeep) override;
    // A new server call id, unique across restarts; any thread.
    LONG GetNextCallId() override;
    // On the outbound group's thread: enters each contact in the call map under its call id, then answers
    // the telephony server's batch request (server/callflow/predictivecontacts.cpp).
    void SendPredictiveContacts(LONG nGroupId, LONG nTaskId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                const CContactArray& arrContacts) override;
    // The telephony server asks for a batch: false when the group is missing or deleted or its task is
    // missing or completed, else whether the group's thread took the request.
    bool RequestPredictiveContacts(LONG nGroupId, LONG nAgentId, LONG nCount);
    CSmartPtr<CContact> FindCall(LONG nCallId);
    CSmartPtr<CContact> FindBroadcastCall(LONG nCallId);
    bool IsRecordedCall(LONG nCallId);
    // The mono recording of a whole interview and the stereo recording's file name.
    CString GetWholeInterviewRecordingPath(LONG nTaskId, const CContact& contact);
    CString GetStereoRecordingFileName(LONG nTaskId, const CContact& contact) override;
    // The parts of other subsystems the hand-over calls; null: none (no telephony server, ...).
    void SetContactHandoverLinks(IAgentRuntime* pAgents, ICallFlow* pCallFlow, ITelephonyLink* pTelephony)
    {
        m_pAgentRuntime = pAgents;
        m_pCallFlow = pCallFlow;
        m_pTelephonyLink = pTelephony;
    }
    ITelephonyLink* GetTelephonyLink() const override { return m_pTelephonyLink; }
    IAgentRuntime* GetAgentRuntime() const override { return m_pAgentRuntime; }
    // A call that needs the agent's acknowledgement is ready (the telephony server's "CALACK", or the
    // server's own dial without one): the agent's client is shown the message.
    void OnTelephonyCallAck(LONG nCallId, LONG nVocatraCallId, LONG nAgentId);
    // The agent's client acknowledged the call: the telephony server connects it, or the server starts it.
    void OnAgentCallAck(LONG nAgentId, LONG nVocatraCallId) override;
    bool IsCallAwaitingAck(LONG nVocatraCallId);
    // ---- Interviewer sessions and agent status (server/callflow/catisessions.cpp) ----
    // The logon of an interviewer client: 0 logged on, -1 handed to the telephony server (its answer
    // completes it through OnAgentLogon), else the refusal code. Location -1 lets the server (or the
    // telephony server) choose. The telephony server counts as used while the application holds a link.
    SHORT CreateCatiSession(std::shared_ptr<ICatiConnection> pConnection, LONG nAgentId, LONG nLocationId,
                            LONG nExtension) override;
    // The agent's interviewer connection closed or was closed.
    void CloseCatiSession(LONG nAgentId) override;
    // The logon of a face-to-face client by the agent's name: 0, or the refusal 1, 6 or 103. A refused
    // logon of an agent who already has a client probes that client with a heartbeat.
    SHORT CreateCapiSession(std::shared_ptr<ICapiConnection> pConnection, const CString& strLoginName,
                            LONG nClientValue) override;
    void CloseCapiSession(LONG nAgentId) override;
    // ---- Face-to-face clients (capirequests.cpp) ----
    // Message 1135 (lParam: agent id): the agent's face-to-face client fell silent and is disconnected.
    void OnCapiIdleTimeout(WPARAM wParam, LPARAM lParam);
    // Message 1350 (lParam: a CCapiReadyRequest): one survey of a survey-list request answered; the last
    // one sends the list.
    void OnCapiSurveyList(WPARAM wParam, LPARAM lParam);
    // Message 1344 (wParam: the survey became ready; lParam: a CCapiReadyRequest): one survey of a
    // quota-list request.
    void OnListQuotaBroadcast(WPARAM wParam, LPARAM lParam);
    // The survey's quota to the agent's face-to-face client; the call that counts the request down to zero
    // ends the exchange with "LSTQTA".
    void SendCapiSurveyQuota(LONG nSurveyId, LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter) override;
    // A survey of a quota-list request that sends nothing counts down all the same.
    void CountDownCapiQuotaRequest(LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter) override;
    // A message from an agent: to the recipient alone when it is an existing agent, else to the recipients
    // the message lists, else to the supervisors. A connected interviewer or face-to-face client gets it at
    // once; other existing agents find it stored at their next logon.
    void DeliverMessage(const CMessage& message, LONG nRecipientId) override;
    // The outcome of a logon (0 and 9 succeed; 9 carries the client's voice-over-IP text).
    void OnAgentLogon(LONG nAgentId, LONG nLocationId, LONG nExtension, SHORT nOutcome, const CString& strText,
                      LONG nSessionId);
    // After a logon: the agent hears of the waiting calls of the inbound groups it is an active member of
    // (of every group it is a member of while general setting 805 is on).
    void UpdateAgentInboundGroups(LONG nAgentId);
    // Every status change the server itself decides; 0 ends the session.
    void SetAgentStatus(LONG nAgentId, LONG nStatus) override;
    // ---- An interviewer's requests of the telephone (server/callflow/agentrequests.cpp); each goes to
    // the telephony server, and without one only a pause changes anything ----
    // A pause (bRequest) for the agent's requested pause, once its rights profile allows that pause, or
    // the end of one (mode 0).
    void OnPauseRequest(bool bRequest, LONG nAgentId, SHORT nMode) override;
    // The source's agent moves to the group when its rights profile lets it change its outbound group.
    void JoinOutboundGroup(int nSourceId, LONG nGroupId) override;
    void TransferCall(LONG nFirst, LONG nSecond, LONG nAgentId) override;
    void ConferenceAdd(LONG nFirst, LONG nSecond, LONG nAgentId) override;
    void ConferenceAgent(LONG nFirst, LONG nSecond, LONG nAgentId) override;
    void ConferenceCapture(LONG nFirst, LONG nSecond, LONG nThird, LONG nAgentId) override;
    void SendHoldCall(LONG nVocatraCallId, LONG nAgentId) override;
    void SendTakeBackCall(LONG nVocatraCallId, LONG nAgentId) override;
    void SendNextCall(LONG nAgentId) override;
    void SendRejectCall(LONG nVocatraCallId, LONG nAgentId, LONG nValue) override;
    void SendTakeCall(LONG nVocatraCallId, LONG nAgentId) override;
    // Records the action for the source, then asks the telephony server to record the live call.
    void RecordCall(int nSourceId, LONG nVocatraCallId, LONG nMode) override;
    // ---- The end of a call (server/callflow/endinterview.cpp) ----
    // The result of one call of the contact (an interview the interviewer client ended, a call written
    // again after a lost connection, a dial that failed) becomes the contact's new state, its write-back
    // to the list, the survey's interview, the telephony server's end of the interview and the agent's next
    // status. nAgentId reports the end; nCallAgentId is the agent of the call. Any thread.
    void OnEndInterview(LONG nAgentId, LONG nCallAgentId, SHORT nResult, SHORT nSubResult, LONG nTaskId,
                        std::shared_ptr<CContact> pContact, bool bSaved, LONG nPosition,
                        const CString& strAppointmentMessage, const COleDateTime& odtAppointment,
                        SHORT nImportance, bool bInIvr, bool bAppointmentForAgent,
                        const CString& strCallAckMessage, LONG nUtcOffset, bool bAfterConnectionLost,
                        const CString& strPhone) override;
    // With general setting 504: the call's time and result text appended to the appointment message.
    void AppendCallResultToAppointmentMessage(LONG nTaskId, CContact& contact, const CCall& call);
    // To the statistics writer, when there is one (the second takes the list over).
    void SaveAppointmentStatistics(std::shared_ptr<CStatAppointment> pRecord);
    void SaveImportedAppointmentStatistics(std::vector<std::shared_ptr<CStatAppointment>>* pRecords);
    // The call closed by the call flow leaves the call map and the recorded calls.
    void RemoveAutoDialCall(LONG nCallId);
    // A copy of the annotation to the statistics writer: 0 queued, -1 not (no writer, or the post failed).
    int QueueAnnotationSave(LONG nRequestId, const CAnnotation& annotation, bool bFlag, int nRequestKind,
                            int nSourceId) override;
    // ---- The update pipeline and change notifications (server/update) ----
    static constexpr UINT WM_MAIN_UPDATE_OBJECT = 1163;
    // Checks, locks, saves in the configuration database, publishes in the kind's registry (or as its
    // default object), records and announces a new version of an object for the source. False with the
    // refusing step's save error; instantiated for the kinds of server/update/updateobject.cpp.
    template <class T>
    bool UpdateObject(int nSourceId, std::shared_ptr<T> pObject, int& nSaveError, bool bDefault);
    // The typed pipeline chosen by the object's type code; 114 for a kind it does not serve.
    bool UpdateObjectOfKind(int nSourceId, std::shared_ptr<CQelObject> pObject, int& nSaveError, bool bDefault);
    // The kind's follow-up after a stored update; false for a missing object or a kind without any.
    bool UpdateObject_AfterSave(int nSourceId, bool bNew, std::shared_ptr<const CQelObject> pNew,
                                std::shared_ptr<const CQelObject> pReplaced, CMembershipContext* pContext);
    bool UpdateObject_AfterSaveJobLink(int nSourceId, std::shared_ptr<const CJobLink> pNew,
                                       std::shared_ptr<const CJobLink> pReplaced);
    bool UpdateObject_AfterSaveJob(int nSourceId, std::shared_ptr<const CJob> pNew, std::shared_ptr<const CJob> pReplaced);
    // The memberships that came with the agent, the new agent's outbound group, the rights profile pushed
    // to its console, the logoff and membership texts of a deleted agent, group counts and quota
    // categories; false for an unregistered source or a missing agent.
    bool UpdateObject_AfterSaveAgent(int nSourceId, bool bNew, std::shared_ptr<const CAgent> pNew,
                                     std::shared_ptr<const CAgent> pReplaced, CMembershipContext* pContext);
    // The scheduled-job flags of the lists the schedule's job links work on, and the scheduler's events.
    bool UpdateObject_AfterSaveJobSchedule(int nSourceId, std::shared_ptr<const CJobSchedule> pNew,
                                           std::shared_ptr<const CJobSchedule> pReplaced);
    // A configuration of type 3 is announced to the contact-list global thread (its message 1039).
    bool UpdateObject_AfterSaveDatabaseConnectionConfiguration(
        int nSourceId, std::shared_ptr<const CDatabaseConnectionConfiguration> pNew);
    // ---- What the after-save work asks of subsystems still to come; each does nothing until it exists ----
    // The member counts of every outbound and inbound group and the task totals.
    virtual void RecountGroupMembers() {}
    // Whether each logged-on agent's outbound group's task can serve it.
    virtual void ReevaluateOutboundWork() { CheckOutboundAgents(); }
    // For every logged-on agent: outbound work when its group's task is open and the group has a running
    // list, is a key-in group or the agent serves no inbound group; key-in mode as its group says; else
    // out of outbound work. A request whose answer is pending is not asked again
    // (server/update/outboundagents.cpp).
    void CheckOutboundAgents();
    // The job scheduler queues the schedule's start and stop events again.
    virtual void UpdateScheduledEventsForJobSchedule(LONG /*nScheduleId*/) {}
    // The lists' global thread, started again when it ended after its idle time; FALSE when the
    // application does not run it (tools, tests) or the post failed.
    BOOL PostToContactListGlobalThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    // Deletes, through the pipeline, the job links that work on the object and the contact-list jobs that
    // only those links used; false for a missing object.
    bool DeleteRelatedJobLinks(int nSourceId, std::shared_ptr<const CQelObject> pObject);
    bool UpdateJobLink(int nSourceId, std::shared_ptr<CJobLink> pLink, int& nSaveError, bool bDefault);
    // Records a supervisor action (10 created, 11 changed, 12 deleted) with the source's values.
    void LogSupervisorAction(int nSourceId, SHORT nObjectType, LONG nObjectId, LONG nAction,
                             const CString& strText) override;
    // The same for an action without a registered source: the acting supervisor, the source's kind and
    // its identifying value are given.
    void LogSupervisorAction(LONG nSupervisorId, int nSourceKind, LONG nSourceValue, SHORT nObjectType,
                             LONG nObjectId, LONG nAction, const CString& strText) override;
    // Tells the telephony server, the supervisors who may see the object and the API clients.
    void NotifyObjectChanged(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId, const CString& strText,
                             bool bNotifySupervisors, bool bScheduleReload, bool bNotifyApi) override;
    void ScheduleObjectReload(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId);
    void SendObjectUpdateToSupervisors(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId) override;
    void NotifyApiSocketsObjectUpdate(LONG nOriginatorId, SHORT nObjectType, const CString& strText);
    // "UPDRES" to the logged-on supervisors that may see the profile, the profile itself to those whose
    // own profile it is, and the telephony reload when its interviewer part asks for it.
    void SendRestrictionUpdateToSupervisors(LONG nOriginatorId, LONG nProfileId) override;
    void ScheduleDelayedMessage(LONG nKind, LONG nObjectId) { QueueDelayedMessage(nKind, nObjectId); }
    void SetApiSessions(IApiSessions* pSessions) { m_pApiSessions.store(pSessions); }
    IApiSessions* GetApiSessions() const { return m_pApiSessions.load(); }
    // The groups' run-time state; null: none.
    void SetGroupRuntime(IGroupRuntime* pGroups) { m_pGroupRuntime.store(pGroups); }
    IGroupRuntime* GetGroupRuntime() const { return m_pGroupRuntime.load(); }

    // ---- Change-notification helpers (server/update/notifyhelpers.cpp) ----
    // Keeps each outbound group's predictive dialling at the telephony server in step with its task and
    // lists; the start of the group nDelayedGroupId (0: none) is sent after the reload delay.
    void UpdatePredictiveDialling(LONG nDelayedGroupId);
    // Records the agent's and the group's supervisor actions of a membership change (kinds 1 to 4) and
    // hands the change to the statistics writer; false only for an unregistered source.
    bool RecordGroupMembershipChange(int nSourceId, SHORT nKind, SHORT nGroupType, LONG nGroupId, LONG nAgentId);
    bool RecordGroupMembershipAdded(int nSourceId, SHORT nGroupType, LONG nGroupId, LONG nAgentId);
    bool RecordGroupMembershipRemoved(int nSourceId, SHORT nGroupType, LONG nGroupId, LONG nAgentId) override;

    // ---- Membership texts for the API clients (server/update/membershipxml.cpp) ----
    // A copy of the connected API clients, taken under their lock; empty without any.
    std::vector<std::shared_ptr<IApiConnection>> GetApiSockets();
    // "UPDOBJ" with -3 and the agent's memberships to every API client; an agent not in the registry is
    // passed over.
    void SendAgentMembershipToApi(LONG nAgentId) override;
    void SendAgentMembershipsToApi(const std::vector<LONG>& vecAgentIds);
    // The group's memberships, then those of the agent: -1 every member not marked deleted, 0 none.
    void SendInboundGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) override;
    void SendCapiGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) override;
    void SendCodingGroupMembershipUpdate(LONG nGroupId, LONG nAgentId) override;
    // The group's memberships, then those of each listed agent; an inbound group's also queue the
    // telephony server's "RELMEM" reload, whether or not an API client is connected.
    void SendInboundGroupMembershipsToApi(LONG nGroupId, const std::vector<LONG>& vecAgentIds);
    void SendCapiGroupMembershipsToApi(LONG nGroupId, const std::vector<LONG>& vecAgentIds);
    void SendCodingGroupMembershipsToApi(LONG nGroupId, const std::vector<LONG>& vecAgentIds);

    // ---- Per-kind change notifications (server/update/kindnotify.cpp, changenotify.cpp) ----
    // The kind's reload (when asked and the telephony link exists) and its line to the supervisors, by the
    // kind's entry of server/update/kindnotify.h.
    void NotifyKindChanged(EKindNotification nKind, LONG nOriginatorId, LONG nObjectId, bool bScheduleReload);
    void SendInboundGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId, bool bScheduleReload) override;
    void SendOutboundGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId);
    void SendCapiGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId) override;
    void SendCodingGroupUpdateToSupervisors(LONG nOriginatorId, LONG nGroupId) override;
    void SendInboundNumberUpdateToSupervisors(LONG nOriginatorId, LONG nNumberId);
    // Also tells the windows registered for the list (message 1569).
    void SendContactListUpdateToSupervisors(LONG nOriginatorId, LONG nListId);
    void SendTaskUpdateToSupervisors(LONG nOriginatorId, LONG nTaskId);
    void SendSkillUpdateToSupervisors(LONG nOriginatorId, LONG nSkillId);
    void SendRouteUpdateToSupervisors(LONG nOriginatorId, LONG nRouteId);
    void SendProjectUpdateToSupervisors(LONG nOriginatorId, LONG nProjectId);
    void SendEmailBoxUpdateToSupervisors(LONG nOriginatorId, LONG nBoxId);
    void SendWebUpdateToSupervisors(LONG nOriginatorId, LONG nWebId);
    void SendCallResultTemplateUpdateToSupervisors(LONG nOriginatorId, LONG nTemplateId);
    void SendGeneralSettingUpdateToSupervisors(LONG nOriginatorId, LONG nSettingId) override;
    void SendBlackListUpdateToSupervisors(LONG nOriginatorId, LONG nEntryId) override;
    void SendSLAUpdateToSupervisors(LONG nOriginatorId, LONG nSlaId);
    void SendPredefinedMessageUpdateToSupervisors(LONG nOriginatorId, LONG nMessageId) override;
    void SendReportUpdateToSupervisors(LONG nOriginatorId, LONG nReportId);
    void SendReportUpdate(LONG nOriginatorId, LONG nReportId);
    // Rebuilds the report lists by report code first.
    void SendReportUpdateWithReindex(LONG nOriginatorId, LONG nReportId);
    void SendWorkspaceUpdateToSupervisors(LONG nOriginatorId, LONG nWorkspaceId);
    void SendTimezoneMatchingSetUpdateToSupervisors(LONG nOriginatorId, LONG nSetId);
    // The location as stored to the supervisors who may view it, marked deleted to those who may not when
    // nAgentId (the agent whose relation to it changed, or 0) exists and their profile restricts by
    // outbound group; then its state to every API client ("UPSOBJ").
    void SendLocationUpdate(LONG nLocationId, LONG nAgentId);
    void ScheduleProjectParameterValueReload(LONG nValueId);
    // The message map's entry of an update posted from a worker thread.
    void OnMainUpdateObject(WPARAM wParam, LPARAM lParam);

    // ---- Answers to requesters and continuations of survey work (apianswers.cpp, surveycontinuations.cpp) ----
    void SetRequesterLinks(const CRequesterLinks& links);
    ISurveyRuntime* GetSurveyRuntime() const override;
    IContactListRuntime* GetContactListRuntime() const override;
    // The API connection of the identity; null when it closed or no API connections exist.
    std::shared_ptr<IApiSocket> FindApiSocket(LONGLONG nIdentity) override;
    void AnnounceSurveyFeedback(const CSurveyFeedback& feedback) override;
    bool SendPredictiveStatsToAgent(LONG nAgentId,
                                    std::unique_ptr<std::vector<std::unique_ptr<CPredictiveStat>>>& pStats) override;
    bool SendAnnotationResultToAgent(LONG nAgentId, bool bSuccess, int nRequestId, const CAnnotation& annotation) override;
    // The application's completion of the statistics queries it asked for itself (job instances and the
    // like); nothing until the job scheduler takes them.
    virtual void CompleteStatisticsQuery(bool /*bSuccess*/, std::shared_ptr<IQelQueryStatisticsObject> /*pQuery*/) {}
    void OnApiNotification(WPARAM wParam, LPARAM lParam);
    void OnNotifyLstInt(WPARAM wParam, LPARAM lParam);
    // Message 1231 (wParam: the agent's Id): the agent's login session belongs to another outbound task
    // than its current one and is replaced by a new one.
    void OnAgentNewSession(WPARAM wParam, LPARAM lParam);
    void OnStatisticsQueryDone(WPARAM wParam, LPARAM lParam);
    void OnNotifySurQes(WPARAM wParam, LPARAM lParam);
    void OnNotifyBatCom(WPARAM wParam, LPARAM lParam);
    void OnCodingNotifyLstInt(WPARAM wParam, LPARAM lParam);
    void OnNotifyLckSur(WPARAM wParam, LPARAM lParam);
    void OnNotifyUpdSur(WPARAM wParam, LPARAM lParam);
    void OnNotifyGtfSur(WPARAM wParam, LPARAM lParam);
    void OnNotifyGtInId(WPARAM wParam, LPARAM lParam);
    void OnNotifySurInt(WPARAM wParam, LPARAM lParam);
    void OnSendSurveyModel(WPARAM wParam, LPARAM lParam);
    void OnWriteInterview(WPARAM wParam, LPARAM lParam);
    // wParam: survey id; lParam: CSemiOpenList*, owned.
    void OnSemiOpenResponsesFound(WPARAM wParam, LPARAM lParam);
    void OnAddInterview(WPARAM wParam, LPARAM lParam);
    void OnDeleteInterviews(WPARAM wParam, LPARAM lParam);
    void OnSendInterviewToSupervisor(WPARAM wParam, LPARAM lParam);
    void OnRequestInterviewForWeb(WPARAM wParam, LPARAM lParam);
    // The computer's clock changed: the telephony server is asked for the new synchronisation, or, without
    // one, everybody is told at once.
    void OnSystemTimeChanged(WPARAM wParam, LPARAM lParam);
    // The statistics writer, the agents' clients, the API connections and the agent monitors get the new
    // time-synchronisation data.
    void OnTimeSyncChanged(WPARAM wParam, LPARAM lParam);
    // An ERROR line was logged: alarm 90, at most once per the error-alarm interval.
    void OnLogError(WPARAM wParam, LPARAM lParam);
    void OnUpdateSurveyEncryption(WPARAM wParam, LPARAM lParam);
    void OnSurveyCheckCompleted(WPARAM wParam, LPARAM lParam);
    void OnSurveyReloadDone(WPARAM wParam, LPARAM lParam);
    // ---- Survey reloads (server/update/surveyreload.cpp) ----
    int ReloadSurvey(int nSourceId, LONG nSurveyId, LONG nOptions) override;
    void ContinueSurveyReload(int nSourceId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                              LONG nOptions) override;
    void OnReceiveSurveyFile(WPARAM wParam, LPARAM lParam);
    // Brings the survey's quota in line with its CAPI groups, stores and announces it; a survey not loaded
    // is loaded first, a quota being edited is marked to be recomputed when the edit ends (surveyquota.cpp).
    void RecomputeSurveyQuota(LONG nSurveyId, bool bForceAnnouncement);
    void OnRecomputeSurveyQuota(WPARAM wParam, LPARAM lParam);
    // The survey quotas' changed running counts and new categories, saved by the configuration-database
    // thread; nothing without it (servedinterfaces.cpp).
    void QueueQuotaRunningCounts(LONG nSurveyId, const std::set<int>& tokens);
    void QueueQuotaCategoryMapping(LONG nSurveyId, const CContactCategory& category, const std::vector<int>& arrTokens);
    // The global mailing options (mailingoptionsapply.cpp). Applied when the supervisor holds their edit
    // lock, else the supervisor is sent the current ones back; any thread.
    void SetMailingOptions(const CString& strOptions, LONG nSupervisorId);
    // To the mailing daemon and every supervisor.
    void ApplyMailingOptions(const CMailingOptions& options);
    // Report runs (reportruns.cpp).
    void OnReportDone(WPARAM wParam, LPARAM lParam);
    void OnReportContinueRun(WPARAM wParam, LPARAM lParam);
    // Results for supervisors and the administration window (supervisorfeeds.cpp).
    void OnAlarmListResult(WPARAM wParam, LPARAM lParam);
    void OnRecordingListResult(WPARAM wParam, LPARAM lParam);
    void OnMessageListResult(WPARAM wParam, LPARAM lParam);
    void OnMessageResult(WPARAM wParam, LPARAM lParam);
    void OnMessageStateResult(WPARAM wParam, LPARAM lParam);
    void OnSlaResult(WPARAM wParam, LPARAM lParam);
    void OnAlarmUpdate(WPARAM wParam, LPARAM lParam);
    void OnSendSurveyData(WPARAM wParam, LPARAM lParam);
    void OnListExportDone(WPARAM wParam, LPARAM lParam);
    // The end of a list export for its requester: a message box in the window, "LSTEXP" to a supervisor.
    void ReportListExportDone(LONG nListId, bool bSuccess, int nSourceId, const CString& strText,
                              const CString& strPath, bool bDeleteAfterExport);
    // ---- The kinds' own update handlers (server/update/kindhandlers.cpp) ----
    // The flags of a kind's own update handler.
    enum : UINT {
        KINDUPDATE_DEFAULT = 0x1,       // the copy is the kind's default object
        KINDUPDATE_RECORD_UNDO = 0x2,   // record an undo step
        KINDUPDATE_TAKE_LOCK = 0x4,     // take the edit lock before and release it after
    };
    // The update handler of a kind that has one of its own (routes, skills, webs, inbound numbers, rights
    // profiles, tasks, lists, e-mail boxes, SLAs, reports, workspaces): validates, saves, records, notifies
    // and releases the source's edit lock of the object. Those handlers are not here yet: this one releases
    // the lock and refuses with 114.
    virtual bool UpdateKindObject(int nSourceId, std::shared_ptr<CQelObject> pCopy, int& nSaveError, UINT nFlags);

    // ---- One agent's place in the groups (server/update/membershipchanges.cpp, membershipapply.cpp) ----
    // Each acts for the action source without rights check or edit lock (callers that need one hold it):
    // the membership is written to the configuration database first, then published; the built-in user's
    // source (kind 1) gets an undo step. False, and nothing changed or sent, for an unknown source, group
    // or agent, a missing membership (activation) or a refused write.
    bool AddAgentToInboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) override;
    bool AddAgentToCapiGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) override;
    bool AddAgentToCodingGroup(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) override;
    bool SetInboundMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) override;
    bool SetCapiMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) override;
    bool SetCodingMembershipActive(int nSourceId, LONG nAgentId, LONG nGroupId, bool bActive) override;
    // The administration window's forms: the local user's source.
    bool SetInboundMembershipActive(LONG nAgentId, LONG nGroupId, bool bActive) override;
    bool SetCapiMembershipActive(LONG nAgentId, LONG nGroupId, bool bActive) override;
    bool SetCodingMembershipActive(LONG nAgentId, LONG nGroupId, bool bActive) override;
    // Moves the agent to the outbound group (-1 none): saved, published, the logged-on agents of both
    // groups moved, recorded and announced. True without any of it when the agent is already there.
    bool ChangeAgentOutboundGroup(int nSourceId, LONG nAgentId, LONG nGroupId) override;
    // The group marked deleted goes to the kind's update handler; strError is left as given.
    bool DeleteCapiGroup(int nSourceId, LONG nGroupId, CString& strError) override;
    bool DeleteCodingGroup(int nSourceId, LONG nGroupId, CString& strError) override;
    // The quota of the CAPI group's survey follows the group's members.
    void UpdateCapiGroupSurveyQuota(LONG nGroupId) override;
    // The member and logged-on member counts and the queue length of every inbound group.
    void RecountInboundGroupMembers();
    // Publish a complete new version of the group whose memberships the caller changed: with bSave the
    // memberships are written first (a refusal changes nothing) and the change is announced afterwards;
    // bUndo records the replaced version. An inbound group the registry lacks is added; a CAPI or coding
    // group it lacks is refused.
    bool ApplyInboundGroupMemberships(std::shared_ptr<CInboundGroup> pGroup, bool bUndo, bool bSave) override;
    bool ApplyCapiGroupMemberships(std::shared_ptr<CCapiGroup> pGroup, bool bUndo, bool bSave) override;
    bool ApplyCodingGroupMemberships(std::shared_ptr<CCodingGroup> pGroup, bool bUndo, bool bSave) override;

    // ---- Supervisor delete, reorder and membership commands (server/supervisor/supervisordeletes.cpp,
    // supervisormembership.cpp) ----
    // Each acts for the supervisor-action source: lock, change a working copy, hand it to the kind's
    // update handler (alarms are saved here); nothing changes when the object or the source is unknown
    // or the lock is refused. DeleteRestriction returns 0 or the refusal (111, 105, the lock's code).
    void DeleteAlarm(int nSourceId, LONG nAlarmId) override;
    void AcknowledgeAlarm(int nSourceId, LONG nAlarmId) override;
    void DeleteRoute(int nSourceId, LONG nId) override;
    void DeleteSkill(int nSourceId, LONG nId) override;
    void DeleteWeb(int nSourceId, LONG nId) override;
    void DeleteInboundNumber(int nSourceId, LONG nId) override;
    int DeleteRestriction(int nSourceId, LONG nId) override;
    void DeleteTask(int nSourceId, LONG nId) override;
    void DeleteList(int nSourceId, LONG nId) override;
    void DeleteEmailBox(int nSourceId, LONG nId) override;
    void DeleteSLA(int nSourceId, LONG nId) override;
    void DeleteReport(int nSourceId, LONG nId) override;
    void MoveEmailBoxUp(int nSourceId, LONG nId) override;
    void MoveEmailBoxDown(int nSourceId, LONG nId) override;
    void SwapEmailBoxes(int nSourceId, LONG nFirstId, LONG nSecondId) override;
    // Takes the survey off every web connection before it is deleted; nothing until the web link exists.
    void RemoveSurveyFromWebConnections(LONG /*nTaskId*/) override {}
    // Announces a changed alarm to the main thread (WM_MAIN_ALARM_UPDATE); what the posting returns.
    BOOL PostAlarmUpdate(LONG nAlarmId);
    // Agents (ids separated by ";") leave the group; agents the source may not edit are named in one
    // "ERPERM" line, other refusals go back as "RQLOCK 0 <code>" lines.
    void RemoveAgentsFromInboundGroup(int nSourceId, LONG nGroupId, const CString& strAgents) override;
    void RemoveAgentsFromOutboundGroup(int nSourceId, LONG nGroupId, const CString& strAgents) override;
    void RemoveAgentsFromCapiGroup(int nSourceId, LONG nGroupId, const CString& strAgents) override;
    void RemoveAgentsFromCodingGroup(int nSourceId, LONG nGroupId, const CString& strAgents) override;

    // ---- Alarms that peers report (server/app/peeralarms.cpp) ----
    // Each queues the codes its peer may raise with the alarm thread, the gated ones only while their
    // alarm option is on; other codes, and every code before the alarm thread exists, are ignored.
    void RaiseWebServerAlarm(LONG nCode, const CString& strText, LONG nObjectId);
    void RaiseReportingServiceAlarm(LONG nCode, const CString& strLabel, const CString& strText);
    void RaiseExportServiceAlarm(LONG nCode, const CString& strLabel, const CString& strText);
    void RaiseInterviewerClientAlarm(LONG nCode, const CString& strText, LONG nAgentId, double dValue) override;
    void RaiseAgentMonitoringServiceAlarm(LONG nCode, const CString& strText, LONG nObjectId) override;
    void RaiseRecordingManagementServiceAlarm(LONG nCode, const CString& strText, LONG nObjectId);
    // The alarm options' text the interviewer clients are sent; empty while there are none.
    CString GetAlarmOptionsText() const override;

    // ---- What the interviewer client's number, key-in and message commands ask of the application ----
    // The previewed contact the agent chose or refused (server/callflow/numberselection.cpp): 0 done, 1 no
    // agent, 2 no outbound group, 3 no list, 4 the list's task is missing or not the group's, 5 the
    // contact cannot be had. The chosen one is dialled; the refused one ends as a call with result 24.
    SHORT SelectContact(LONG nAgentId, LONG nListId, LONG nContactId, CSmartPtr<CContact> pContact) override;
    SHORT RefuseContact(LONG nAgentId, LONG nListId, LONG nContactId, CSmartPtr<CContact> pContact) override;
    // The call's ad-hoc contact becomes the list's contact, with the call's ids and the fields the caller's
    // properties name, and the call goes on as an outbound call of it.
    void SwitchInboundToOutbound(const std::shared_ptr<CContact>& pContact, LONG nListId, LONG nContactId) override;
    // Message 1353: a key-in that waited for its survey to load goes on (server/app/catirequests.cpp).
    // wParam 0: the survey could not be made ready; lParam: the CKeyInStateRecord, freed here.
    using CKeyInStateRecord = ::CKeyInStateRecord;
    void OnKeyInState(WPARAM wParam, LPARAM lParam) override;
    // Asks the telephony server for the key-in call, or without one starts the key-in on the agent's
    // interviewer connection at once.
    void StartKeyInForAgent(LONG nAgentId, LONG nTaskId, LONG nKeyInValue) override;
    // The mail the interviewer client asked for, composed and queued.
    void SendContactMail(const CMailMessage& mail) override { SendAgentMail(mail); }
    // After the writer stored an annotation a client asked for (kind 2): the answer to the agent's client.
    void OnAnnotationSaved(LONG nAgentId, bool bSuccess, LONG nRequestId, const CAnnotation& annotation);

    // ---- Mails that peers ask for (server/app/outgoingmail.cpp) ----
    // One message each, composed as asked and queued for the mail sender thread; nothing is validated.
    void SendWebServerMail(const CString& strFrom, const CString& strTo, const CString& strBcc,
                           const CString& strSubject, const CString& strBody, LONG nSurveyId, LONG nListId,
                           LONG nContactId);
    void SendAgentMail(const CMailMessage& mail);

    // ---- Services for clients (server/app/clientservices.cpp) ----
    // Writes an interviewer's stereo recording of a call (a WAV image) into the client-recordings folder
    // under the file name, a plain name (one with a path in it is refused), and registers it for the call;
    // false, nothing registered, when the folder is not set or does not exist or the image is no WAV.
    bool SaveAgentStereoRecording(LONG nAgentId, LONG nCallId, const CString& strExtra, const COleDateTime& odtTime,
                                  const CString& strFileName, const BYTE* pData, LONG nBytes, LONG nValue) override;
    // Appends an interviewer's stereo recording of an interview (a WAV image) to the file of that name, a
    // plain name, in the task's working folder (an empty file takes the image's format) and tells the
    // agent's interviewer client; false, logged, when the file cannot be written.
    bool AddTaskStereoRecord(const CTask& task, LONG nAgentId, const CString& strFileName, const BYTE* pData, LONG nBytes) override;
    // Records a recording file of a call (kind 2 an interviewer's stereo recording); nothing until the call
    // flow keeps its recordings.
    virtual void RegisterRecording(LONG /*nCallId*/, LONG /*nAgentId*/, const CString& /*strFile*/,
                                   const COleDateTime& /*odtTime*/, LONG /*nValue1*/, LONG /*nValue2*/,
                                   const CString& /*strExtra*/, int /*nKind*/, int /*nFlag*/, LONG /*nValue*/)
    {
    }
    // Creates, changes or deletes (its deleted flag) an API authentication token for the source; false
    // with 101, 114, 115 or 106, and then neither the registry nor the database changed.
    bool SaveAuthenticationToken(int nSourceId, const CAuthenticationToken* pToken, int& nError);
    // "SETAUT" with the token and its XML (none for a deleted token) to every API connection.
    void NotifyApiSocketsTokenChange(const CAuthenticationToken& token);
    // The administration window's workspace commands, acting as the built-in user.
    virtual void SaveWorkspaceAsServer(std::shared_ptr<CWorkspace> pWorkspace);
    virtual void DeleteWorkspace(LONG nWorkspaceId);
    // ---- The generic update entry (server/update/updatebase.cpp) ----
    // The update of an object whose kind is known only at run time (agents, modules, job links, speech job
    // links, schedules, connection configurations, contact-list jobs), for the source: checks, edit lock,
    // database, registry (retried on a concurrent change), after-save work, record and announcement.
    // False with the refusing step's save error. pContext: memberships that came with an agent, or null.
    bool UpdateObject_Base(int nSourceId, std::shared_ptr<CQelObject> pObject, int& nSaveError, CString& strError,
                           bool bDefault, CMembershipContext* pContext = nullptr);
    // The API's XML form of the same entry; nId receives the object's Id (a new one for a created object).
    bool UpdateObjectFromXml(int nSourceId, const CString& strXml, int& nSaveError, CString& strError, LONG& nId);
    bool ReadObjectXmlHeader(const _tagXMLNode* pRoot, LONG& nId, SHORT& nObjectType, int& nSaveError,
                             CString& strText);
    static bool GetObjectTypeOfXmlElement(const _tagXMLNode* pRoot, SHORT& nObjectType);

    // Why no outbound call is made for an outbound group (kind 0), an agent (2) or a contact list (10); null
    // for another kind, an unknown object, or a group or list that can call. The caller deletes the list.
    static CList<CReasonNoCall>* GetReasonsNoCall(SHORT nObjectType, LONG nId);
    bool StoreObjectInRegistry(std::shared_ptr<CQelObject> pObject, std::shared_ptr<const CQelObject> pCurrent,
                               bool bNew);

    // ---- Undo and redo (server/update/qelaction.cpp) ----
    // The list keeps at most this many actions; the oldest go first. Nobody undoes without a window, so
    // an unbounded list would only grow in a long-running server.
    static constexpr size_t MAX_UNDO_ACTIONS = 1000;
    static constexpr UINT ID_EDIT_UNDO = 57643;
    static constexpr UINT ID_EDIT_REDO = 57644;
    // Drops the undone actions and appends the action (the application owns it from here).
    void AddAction(std::shared_ptr<CQelAction> pAction);
    void ClearActions();
    // Drops every action of the kind whose object has the Id.
    void RemoveActions(SHORT nKind, int nId);
    bool CanUndo();
    bool CanRedo();
    // The commands: execute the last action in effect, or the first undone one; false when there is none
    // or its step failed (the list is then as it was).
    bool OnEditUndo();
    bool OnEditRedo();
    // The agent after-save's part: the built-in user's new agent can be undone (the action holds it marked
    // deleted); another actor's change drops the agent's actions.
    void RecordAgentUndoAction(LONG nSupervisorId, bool bNew, const CQelObject& agent);
    size_t GetActionCount();
    LONGLONG GetActionPosition();
    // A writable configuration-database connection of its own, connected, errors only logged.
    std::shared_ptr<IQelDb> OpenConfigDb() override { return CreateConfigDb(false, true); }

    // ---- General settings (server/update/generalsettings.cpp) ----
    // The update handler of general settings: lock, database, undo list, registry, record, announcement,
    // and the value applied to the running server at once.
    bool UpdateGeneralSetting(int nSourceId, std::shared_ptr<CGeneralSetting> pSetting, int& nResult);
    // Saves and applies the value the registry holds for the setting.
    bool SaveGeneralSetting(int nSourceId, LONG nSettingId);
    // The settings access's saver: the value the registry holds, saved and applied for the built-in user.
    static bool SaveGeneralSettingOfServer(int nSettingId);
    // What a changed setting changes in the running server.
    void ApplyGeneralSetting(LONG nSettingId, std::shared_ptr<const CGeneralSetting> pOld,
                             std::shared_ptr<const CGeneralSetting> pNew) override;
    // The server's configuration properties for the monitoring endpoint; bSkipVocatraAddress leaves the
    // telephony server's address as it is.
    void PublishMonitoringProperties(bool bSkipVocatraAddress);
    // The main thread's part of settings changed on another thread (timers are the main thread's); the
    // one-second tick runs it.
    void ApplyPendingSettings();
    bool IsOnMainThread() const override;

    // ---- Client updates (server/app/clientupdates.cpp) ----
    // The newest program ("*.exe") in the update folder (or its platform folder) whose first three
    // version numbers are the server's and whose maker is accepted; false, outputs unchanged, for none.
    bool FindNewestCompatibleExecutable(const CString& strFolder, const CString& strPlatform, CString& strPath,
                                        CString& strVersion) override;
    // A program's file version ("a.b.c.d") and company name; false when it carries none.
    virtual bool ReadExecutableVersion(const CString& strPath, CString& strVersion, CString& strCompany);

    // A problem for the recipient (-3 the built-in user): kind 0 a logged error, 1 a mailing problem of the
    // list. True for the built-in user, and for a supervisor whose connections exist; false otherwise.
    bool NotifyProblem(LONG nRecipientId, int nKind, LONG nListId, const CString& strText);

    // ---- Reserved id blocks (server/update/reservedids.cpp) ----
    // Each hands out ids above every id it handed out before in this process and above the end of the
    // block its general setting kept, so that a restart (however abrupt) never repeats one.
    LONG GetNextSessionId(LONG nAgentId);
    LONG GetNextSupervisorSessionId();
    LONG GetNextApiSessionId();
    LONG GetNextObjectGroupId();

    // ---- Shared application base ----
    bool IsMailingEnabled() override { return true; }
    int GetMemoryAlarmId() override { return -1; }

protected:
    // ---- What start-up makes; tests put their own ----
    // A writable connection to the configuration database: start-up's (errors reported through the
    // application, connected at once only with a window) and shut-down's (errors only logged, connected).
    virtual std::shared_ptr<IQelDb> CreateConfigDb(bool bShowErrors, bool bConnectNow);
    // The configuration-database and statistics writer threads, not started; null while the program has
    // none of that kind.
    virtual CWinThreadEx* CreateDbThread();
    virtual CWinThreadEx* CreateStatDbThread();
    // The main thread's facade, the writer thread and the alarm writer that reaches it.
    void StartStatistics();
    // The writer loads the saved state of every job schedule.
    void PostJobScheduleIds();
    // One more than the largest message id of both databases.
    void InitNextMessageId();
    // The create-and-check run of the configuration database.
    virtual bool RunCreateAndCheckScript();
    // ---- What the general-settings applier reaches in other subsystems; nothing until they exist ----
    // Stops the monitoring endpoint and starts it again with the profile's port and local-only flag.
    virtual void RestartMonitoringEndpoint() {}
    // Tells the interviewer clients their effective soft-phone trace after setting 807 changed.
    virtual void TellSoftphoneTraceMode(LONG /*nOldMode*/, LONG /*nNewMode*/) {}
    // ---- The tick's work that belongs to other subsystems; each does nothing until its subsystem exists ----
    // The telephony command of a due delayed message; dropped while there is no telephony link.
    virtual void SendDelayedMessage(const CDelayedMessage& message);
    virtual bool HasCallsInProgress();
    // The changed run-time states to the supervisor consoles ("STATSK", "UPDLSI"/"STALST", "STAAGE") and
    // to the API connections ("UPSOBJ"), each recipient at most once per object and kind's interval
    // (server/app/statepushes.cpp).
    virtual void PushStatesToSupervisors();
    virtual void PushStatesToApiClients();
    virtual void ReevaluateAgents() { CheckOutboundAgents(); }
    // The outbound groups' thread watchdog: a group whose thread checked no agent for more than 10 s is
    // made to check now (server/groups/outboundgroupapp.cpp).
    virtual void CheckOutboundGroupThreads();
    virtual void PushInboundGroupStates() {}
    virtual void CheckWebConnections() {}
    virtual void EndTimedOutApiSessions() {}
    virtual void DistributeQuotaUpdates() {}
    virtual void CheckScheduledJobEvents() {}
    // Starts a compression run of the 7-Zip program, not waited for; false when it cannot start.
    virtual bool StartCompression(const CString& strCommandLine);
    // The listening-socket thread of a kind, started; null when it cannot be made.
    virtual CListenSocketThread* CreateListenSocketThread(int nKind);
    // The listeners the main thread serves itself (the face-to-face clients').
    virtual void OpenMainThreadListeners();
    // The housekeeping thread, not started; null while there is none.
    virtual CWinThread* CreateDaemonThread();
    // The discovery beacon's thread, started; null when it cannot be made.
    virtual CBeaconThread* CreateBeaconThread();
    // The SLA thread, not started; null while there is none.
    virtual CSLAThread* CreateSLAThread();
    void StartSecondaryThreads();
    // Start-up's listening sockets: the main thread's and one thread per kind.
    void OpenListeningSockets();
    void StopListenSocketThreads();

    // The loading of the configuration; false when start-up cannot go on.
    bool LoadConfiguration(IQelDb& db);
    // Marks start-up as completed: messages are timed from here on.
    void SetStartupCompleted() { m_bStartupCompleted = true; }

public:
    // ---- Accessors of the private state at the end, for the areas and tests outside the members ----
    // The exit alone, without the stop: the tick ends its pushes and, once no call is in progress, the loop.
    void SetExitRequested() { m_bExitRequested = true; }
    // The writer threads; null until start-up makes them and after shut-down deletes them.
    CWinThreadEx* GetDbThread() const { return m_pDbThread; }
    CWinThreadEx* GetStatDbThread() const { return m_pStatDbThread; }
    // Threads and alarm options installed from outside stay the caller's: it removes them (null) before
    // the application ends.
    void SetStatDbThread(CWinThreadEx* pThread) { m_pStatDbThread = pThread; }
    void SetVocatraSocketThread(CWinThread* pThread) { m_pVocatraSocketThread = pThread; }
    void SetAlarmThread(CAlarmThread* pThread) { m_pAlarmThread = pThread; }
    CAlarmOption* GetAlarmOption() const { return m_pAlarmOption; }
    void SetAlarmOption(CAlarmOption* pOption) { m_pAlarmOption = pOption; }
    // The delayed telephony commands: one appended (owned by the queue from here on) whatever its due
    // time, their number, the due time (UTC) of one by its queue position, and their command texts in
    // queue order (bTake empties the queue).
    void AddDelayedMessage(std::unique_ptr<CDelayedMessage> pMessage);
    size_t GetDelayedMessageCount();
    COleDateTime GetDelayedMessageDueTime(size_t nIndex);
    std::vector<CString> FormatDelayedMessages(bool bTake);
    // The calls in progress and the broadcast calls: one added under its call id, and their numbers.
    void AddCall(const CSmartPtr<CContact>& pContact);
    void AddBroadcastCall(const CSmartPtr<CContact>& pContact);
    size_t GetCallCount();
    size_t GetBroadcastCallCount();
    // The main thread's timers (the one-second tick, the log maintenance, the queue status); 0 while off.
    UINT_PTR GetOneSecondTimerId() const { return m_nTimer101; }
    UINT_PTR GetLogMaintenanceTimerId() const { return m_nTimer102; }
    UINT_PTR GetQueueStatusTimerId() const { return m_nTimer103; }
    // A timer armed elsewhere taken as the log maintenance's: its next arming kills it.
    void SetLogMaintenanceTimerId(UINT_PTR nId) { m_nTimer102 = nId; }
    // The timers forgotten without killing them, when they ended with the thread's loop.
    void ForgetTimers() { m_nTimer101 = m_nTimer102 = m_nTimer103 = 0; }
    // The server's location (-1 for none), the error alarms' interval (minutes) and the time of the last
    // error alarm (null until the first).
    int GetLocationId() const { return m_nLocationId; }
    int GetErrorAlarmInterval() const { return m_nErrorAlarmInterval; }
    const COleDateTime& GetLastErrorAlarmTime() const { return m_timeLastErrorAlarm; }
    // The holder of the mailing options' edit lock; -1 for none.
    void SetMailingOptionsLockHolder(int nHolder);
    // The copies of general settings 117, 504, 507 and 351.
    int GetTaskPushInterval() const { return m_nTaskPushInterval; }
    void SetSetting504(bool bValue) { m_bSetting504 = bValue; }
    void SetSetting507(bool bValue) { m_bSetting507 = bValue; }
    void SetSetting351(bool bValue) { m_bSetting351 = bValue; }

private:
    friend class CQelLoaderHost;

    // The application's own entries of the server's services: filled by the constructor, emptied by the
    // destructor (those another application took over meanwhile stay).
    void InstallOwnServices();
    void RemoveOwnServices();

    // The steps of start-up in their two halves; false ends it.
    bool PrepareProcess();
    // The installation's secrets and the socket base's values, from the machine profile (startupsecrets.h).
    bool LoadInstallationSecrets();
    // The embedded configuration database may be made only where none ever was: false (reported) when a
    // start completed on the file that is now missing, unless the start may make a new one.
    bool PrepareConfigDbFile();
    bool ConnectConfigDb(IQelDb& db);
    // A start that cannot go on: the error line in the log, and on standard error too when the log is a
    // file (the journal under systemd sees it then), so that it is never lost.
    void ReportStartFailure(const CString& strText);
    // The data folder copied or moved from another: the stored paths that lead into the original are used
    // as this folder's for the run, with a warning, and stored so only with -relocate.
    bool AdoptDataFolderPaths(IQelDb& db);
    // The record of the completed start in the data folder (datafolder.h).
    void RecordCompletedStart();
    bool StartServices();
    // The preparation of every loading pass.
    bool PrepareLoadingPass(IQelDb& db);
    void LoadBuiltInUserSettings(IQelDb& db);
    void ApplyLogSettings();
    CString BuildBanner();
    void CopyCachedSettings();
    // The logs: paths set and switched on, then given to the application's log.
    void OpenLogFiles(const CString& strMainPath, const CString& strDebugPath);
    void PublishLogFiles();
    void CloseLogFiles();
    // Shut-down's end of a writer thread: quit behind what is queued, wait without limit, delete.
    void DrainWorkerThread(CWinThreadEx*& pThread, LPCTSTR pszStatusText);
    void EmptyRegistries();
    // The action sources of the built-in user and of the server, and the edit-lock token's directory.
    void InitEditLocks();
    void ExitEditLocks();
    // The edit-lock paths of the kinds that complete a request on their own.
    bool LockApplicationHolder(LONG nRequesterId, SHORT nCode, int& nResult, CString& strText);
    // The holder id of code 25 or 28; read and written under m_csLockHolders.
    int& ApplicationLockHolder(SHORT nCode);
    // 0 when the requester's profile allows general (or logging) changes, else the refusal.
    int CheckGeneralRights(LONG nRequesterId, bool bLoggingSetting, int nNoProfileError);
    bool CheckDatabaseConnectionConfiguration(CDatabaseConnectionConfiguration& configuration, int& nSaveError);

    CQelService* m_pService;
    CString m_strDataFolder;
    CString m_strWorkingDirectory;
    CQelStartOptions m_startOptions;
    // The folder the stored paths still lead into when this data folder was copied or moved from it and
    // they were not relocated; empty otherwise.
    CString m_strPathsOrigin;
    CString m_strMainLogPath;
    CString m_strDebugLogPath;
    std::unique_ptr<CLogFile> m_pLogMain;
    std::unique_ptr<CLogFile> m_pLogDebug;
    std::unique_ptr<CNamedMutex> m_pSingleInstance;
    bool m_bStartFailed = false;
    LONG m_nSlowMessageThreshold = -1;  // general setting 23, read on the first timed message
    std::unique_ptr<CQelAlarmCentre> m_pAlarmCentre;
    std::unique_ptr<CEditLockDirectory> m_pEditLockDirectory;
    std::atomic<IRunningObjects*> m_pRunningObjects{nullptr};
    std::atomic<IApiSessions*> m_pApiSessions{nullptr};
    std::atomic<IGroupRuntime*> m_pGroupRuntime{nullptr};
    std::atomic<ISLAView*> m_pSLAView{nullptr};
    // The watchdog of the one-second tick: the process clock at the last tick, and general setting 23,
    // read on the first tick.
    bool m_bTickStarted = false;
    ULONGLONG m_nLastTick = 0;
    ULONGLONG m_nTickSlowThreshold = 0;
    IAgentRuntime* m_pAgentRuntime = nullptr;
    ICallFlow* m_pCallFlow = nullptr;
    std::atomic<ICallStatHandler*> m_pCallStatHandler{nullptr};
    std::shared_ptr<CTelephonyCalls> m_pTelephonyCalls;
    std::set<CString> m_setVocatraAlarms;
    std::mutex m_csVocatraAlarms;
    std::once_flag m_onceTelephonyCalls;
    void EndDialledAttempt(const CSmartPtr<CContact>& pContact, LONG nAgentId, SHORT nResult, LONG nPosition);
    void EndBroadcastCall(const CSmartPtr<CContact>& pContact, SHORT nResult, const CPropertyList* pProperties);
    void SendApiManualCallAnswer(const CApiManualCall& entry, LONG nCode, LONG nVocatraCallId);
    ITelephonyLink* m_pTelephonyLink = nullptr;
    std::unique_ptr<CRequesterLinks> m_pRequesterLinks;
    // When the last error alarm was raised (UTC); none until the first.
    bool m_bErrorAlarmRaised = false;
    COleDateTime m_odtLastErrorAlarm;
    // A message 1169 waits in the main thread's queue: further error lines post no other.
    std::atomic<bool> m_bLogErrorPosted{false};
    // A reserved id block: the last id handed out and the end of the block its setting holds, both -1
    // until the first request; the lock is held across the setting's save.
    struct CReservedIds {
        std::mutex m_cs;
        LONG m_nCurrent = -1;
        LONG m_nReserved = -1;
    };
    LONG NextReservedId(CReservedIds& ids, LONG nSettingId, LONG nBlockSize, LONG (CQelApp::*pfnMaxStored)());
    CReservedIds m_callIds;
    CReservedIds m_sessionIds;
    CReservedIds m_supervisorSessionIds;
    CReservedIds m_apiSessionIds;
    // The undo list: the actions in the order of recording and the number in effect, under m_csActions
    // (foreign updates drop actions from socket threads); an action runs outside the lock and is kept
    // alive by its own reference meanwhile.
    std::mutex m_csActions;
    std::vector<std::shared_ptr<CQelAction>> m_arrActions;
    LONGLONG m_nActionPosition = 0;
    bool ExecuteAction(bool bUndo);
    void CopyCachedSetting(LONG nSettingId);
    std::atomic<bool> m_bLogMaintenancePending{false};
    std::atomic<bool> m_bQueueStatusTimerPending{false};

    // ---- The application's own state, read and changed by its members wherever they are defined ----
    std::atomic<bool> m_bSessionEnding{false};
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bStartupCompleted{false};
    std::atomic<bool> m_bConnectingToVocatra{false};
    std::atomic<bool> m_bDisableMailing{false};
    // The supervisor-action sources of the built-in user -3 (kind 1) and of the server itself (kind 0);
    // -1 until the action-source registry exists.
    int m_nLocalSupervisorSessionId = -1;
    int m_nServerActionSourceId = -1;
    CString m_strDatabaseConnectionString;
    // The link the application made itself (m_pVocatraSocketThread points to it) and its dialling side.
    std::unique_ptr<CVocatraSocketThread> m_pOwnedVocatraThread;
    std::unique_ptr<CVocatraLink> m_pVocatraLink;
    CWinThread* m_pDaemonThread = nullptr;
    // Owned by the application; stopped and deleted at shut-down.
    CSLAThread* m_pSLAThread = nullptr;
    // The beacon thread deletes itself when it ends: only its id is kept, for the quit at shut-down.
    DWORD m_nBeaconThreadId = 0;
    std::vector<CAsyncSocketEx*> m_arrListenSockets;
    std::vector<CListenSocketThread*> m_arrListenSocketThreads;  // each deletes itself when it ends
    int m_nStartupWorkspaceId = -1;  // the workspace start-up chose; -1 for none
    // Calls whose whole interview is recorded, until the interview ends.
    std::set<LONG> m_setRecordedCalls;
    std::mutex m_csRecordedCalls;
    // Contacts whose call waits for the agent's acknowledgement, by telephony-server call id.
    std::map<LONG, CSmartPtr<CContact>> m_mapCallAcks;
    std::mutex m_csCallAcks;
    std::atomic<LONG> m_nNextMessageId{-1};
    // The holders of the black list's (here) and the mailing options' (below) edit locks, under
    // m_csLockHolders.
    std::mutex m_csLockHolders;
    int m_nLockHolderType25 = -1;
    int m_nGuiSlotsInUse = 0;
    int m_nGuiSlotLimit = 3;
    // Settings kept here (general settings 118, 119, 24, 350, 321, 310, 176, 301-309, 311-319).
    int m_nListPushInterval = 60;
    int m_nAgentPushInterval = 60;
    int m_nSetting24 = 30;
    SHORT m_nSetting350 = 60;
    bool m_bSetting321 = false;
    bool m_bSetting310 = true;
    int m_nSetting176 = 60;
    // Read by the statistics facades of other threads, one byte per record.
    std::atomic<bool> m_bStatisticsSwitch[18];

    // ---- Members the subsystems of the application use directly ----
    std::atomic<bool> m_bExitRequested{false};
    // Owned by the application; null until start-up makes them and after shut-down deletes them.
    CWinThreadEx* m_pDbThread = nullptr;
    CWinThreadEx* m_pStatDbThread = nullptr;
    // The main thread's own statistics facade, for its reads (counts, largest ids).
    std::unique_ptr<CStatDb> m_pStatDb;
    // Installed while the writer thread exists.
    std::unique_ptr<CStatAlarmWriter> m_pAlarmWriter;
    CWinThread* m_pVocatraSocketThread = nullptr;
    void CreateVocatraSocketThread();
    CAlarmThread* m_pAlarmThread = nullptr;
    CAlarmOption* m_pAlarmOption = nullptr;
    std::vector<CDelayedMessage*> m_arrDelayedMessages;  // under m_csDelayedMessages
    std::mutex m_csDelayedMessages;  // the pipeline queues from socket threads, the tick takes on the main thread

    // The contacts whose call id was issued and whose call the call flow has not closed; each entry holds
    // a reference. Never held while a line is sent or another lock is taken.
    std::map<LONG, CSmartPtr<CContact>> m_mapCalls;
    std::mutex m_csCalls;
    // Broadcast calls (no agent), by call id.
    std::map<LONG, CSmartPtr<CContact>> m_mapBroadcastCalls;
    std::mutex m_csBroadcastCalls;

    UINT_PTR m_nTimer101 = 0;
    UINT_PTR m_nTimer103 = 0;
    UINT_PTR m_nTimer102 = 0;

    int m_nLocationId = -1;
    int m_nErrorAlarmInterval = 5;  // minutes
    COleDateTime m_timeLastErrorAlarm;  // null until the first error alarm
    // The holder of the mailing options' edit lock, under m_csLockHolders.
    int m_nMailingOptionsLockHolder = -1;

    // Settings kept here (general settings 117, 504, 507, 351); the others are private above.
    int m_nTaskPushInterval = 60;
    bool m_bSetting504 = true;
    bool m_bSetting507 = true;
    bool m_bSetting351 = true;
};

// The process's application object; null when there is none or it is not a CQelApp.
CQelApp* GetQelApp();
