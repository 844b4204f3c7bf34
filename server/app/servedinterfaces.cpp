// The interfaces between the server's areas that the start-up fills: the servers of those whose owners
// are here, and the census that names, at every start, each one still empty. A stand-in belongs in tests
// only; an interface that nothing serves leaves its feature doing nothing.
#include <memory>
#include <vector>

#include "model/agents/pause.h"
#include "model/alarms/alarm.h"
#include "model/alarms/alarmoptionbase.h"
#include "model/core/qxsharedapp.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/webconnection.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/taskservices.h"
#include "server/app/qelapp.h"
#include "server/app/qeshelper.h"
#include "server/base/requesterlinks.h"
#include "server/base/serverservices.h"
#include "server/configdb/qeldbthread.h"
#include "server/configdb/surveytaskstore.h"
#include "server/groups/codingrequests.h"
#include "server/groups/outboundgroupserver.h"
#include "server/lists/listcategorysource.h"
#include "server/lists/listreasons.h"
#include "server/lists/listsurveyavailability.h"
#include "server/lists/listwebanswers.h"
#include "server/stats/statisticsswitches.h"
#include "server/surveys/surveyquotaruntime.h"
#include "server/update/supervisorsessions.h"

namespace {

// The pause reasons' names for the alarms of a pause.
class CRegistryPauseNames : public IAlarmPauseDirectory {
public:
    // An id without a registered pause gives an empty name.
    CString GetPauseName(LONG nPauseId) override
    {
        const std::shared_ptr<const CPause> pPause = CPause::GetObject(nPauseId, false);
        return pPause ? pPause->GetName() : CString();
    }
};

// What an edit of a list or a survey task must not change while it runs.
class CAppRunningObjects : public IRunningObjects {
public:
    // A list counts as active while its telephony runs, while invitations or reminders are being
    // sent, or while a mailing is still queued. The queued case matters because the mailing state
    // alone does not show it yet. An unknown list is not active.
    bool IsContactListActive(LONG nListId) override
    {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        if (!pList) return false;
        const LONG nMailing = pList->GetMailingState();
        return pList->GetTelephonyState() == CContactListSharedState::TELEPHONY_RUNNING ||
               nMailing == CContactListSharedState::MAILING_INVITATION ||
               nMailing == CContactListSharedState::MAILING_REMINDER || pList->IsMailingQueued();
    }
    // Asks the survey runtime whether the quota is being edited. Without an application or a
    // survey runtime there is nobody to hold the lock, so the answer is false.
    bool IsSurveyQuotaLocked(LONG nTaskId) override
    {
        const CQelApp* pApp = GetQelApp();
        ISurveyRuntime* pSurveys = pApp ? pApp->GetSurveyRuntime() : nullptr;
        return pSurveys && pSurveys->IsQuotaBeingEdited(nTaskId);
    }
};

// Where the survey quotas' changes are saved: the application's configuration-database thread.
class CAppQuotaStore : public IQuotaRunningCounts, public IQuotaCategoryStore {
public:
    // The application is looked up at each call and not stored, because this object is a function
    // static that can outlive it. With no application the call does nothing.
    void QueueQuotaRunningCounts(LONG nSurveyId, const std::set<int>& tokens) override
    {
        if (CQelApp* pApp = GetQelApp()) pApp->QueueQuotaRunningCounts(nSurveyId, tokens);
    }
    void QueueQuotaCategoryMapping(LONG nSurveyId, const CContactCategory& category, const std::vector<int>& arrTokens) override
    {
        if (CQelApp* pApp = GetQelApp()) pApp->QueueQuotaCategoryMapping(nSurveyId, category, arrTokens);
    }
};

}  // namespace

// The path of a quota count is: quota runtime, CAppQuotaStore, this method, database thread. The
// set becomes a vector, so the tokens arrive sorted and without duplicates.
void CQelApp::QueueQuotaRunningCounts(LONG nSurveyId, const std::set<int>& tokens)
{
    // m_pDbThread is held under a more general type. The cast gives null both for no thread and
    // for a thread of another class, and nothing is queued in either case.
    if (auto* pThread = dynamic_cast<CQelDbThread*>(m_pDbThread))
        pThread->QueueQuotaRunningCounts(nSurveyId, std::vector<int>(tokens.begin(), tokens.end()));
}

// Takes the same route as the running counts, but passes the tokens on in the caller's order,
// duplicates included.
void CQelApp::QueueQuotaCategoryMapping(LONG nSurveyId, const CContactCategory& category, const std::vector<int>& arrTokens)
{
    if (auto* pThread = dynamic_cast<CQelDbThread*>(m_pDbThread)) pThread->QueueQuotaCategoryMapping(nSurveyId, category, arrTokens);
}

// Writes this application into the global service slots, replacing whatever they held. A slot
// added here also needs a line in RemoveOwnServices, or it would keep pointing at a destroyed
// application, and a row in GetUnservedInterfaces.
void CQelApp::InstallOwnServices()
{
    CServerServices& services = ServerServices();
    // Each assignment converts this to the slot's own interface type. With several base classes
    // the stored addresses can differ from one another and from the address of the application.
    services.pStopSignal = this;
    services.pStatistics = this;
    services.pRuntimeLinks = this;
    services.pActionLog = this;
    services.pMessageIds = this;
    services.pApiSockets = this;
    services.pClientUpdates = this;
    services.pCapiQuota = this;
    services.pAgentStateSettings = this;
    services.pClientRequests = this;
    services.pConfigDb = this;
    services.pListGlobalPosts = this;
    services.pLiveCalls = this;
    services.pOutboundGroups = this;
    services.pAgentMemberships = this;
    services.pActionExchange = this;
    services.pDataFolder = this;
    services.pStatisticsAnswers = this;
    // From here on the statistics code can ask IsOn of this object for its switches.
    statdb::SetSwitches(this);
    CSurveyTask::SetReloads(this);
}

// Empties only the slots that still hold this application. If a second application has installed
// itself meanwhile, its entries stay, whichever of the two is destroyed first.
void CQelApp::RemoveOwnServices()
{
    // compare_exchange_strong writes the value it found into its first argument when the
    // comparison fails. The pointer is passed by value, so that write lands in the lambda's own
    // copy.
    const auto remove = [](auto& slot, auto* pOwn) { slot.compare_exchange_strong(pOwn, nullptr); };
    CServerServices& services = ServerServices();
    // The casts are required: the expected value must have exactly the slot's pointer type, and it
    // must be the address of that base part for the comparison to succeed.
    remove(services.pStopSignal, static_cast<IStopSignal*>(this));
    remove(services.pStatistics, static_cast<IStatisticsSink*>(this));
    remove(services.pRuntimeLinks, static_cast<IRuntimeLinks*>(this));
    remove(services.pActionLog, static_cast<ISupervisorActionLog*>(this));
    remove(services.pMessageIds, static_cast<IMessageIdSource*>(this));
    remove(services.pApiSockets, static_cast<IApiSocketDirectory*>(this));
    remove(services.pClientUpdates, static_cast<IClientUpdates*>(this));
    remove(services.pCapiQuota, static_cast<ICapiQuotaRequests*>(this));
    remove(services.pAgentStateSettings, static_cast<IAgentStateSettings*>(this));
    remove(services.pClientRequests, static_cast<IClientRequests*>(this));
    remove(services.pConfigDb, static_cast<IConfigDbSource*>(this));
    remove(services.pListGlobalPosts, static_cast<IListGlobalPosts*>(this));
    remove(services.pLiveCalls, static_cast<ILiveCallHost*>(this));
    remove(services.pOutboundGroups, static_cast<IOutboundGroupHost*>(this));
    remove(services.pAgentMemberships, static_cast<IAgentMembershipHost*>(this));
    remove(services.pActionExchange, static_cast<IActionExchangeHost*>(this));
    remove(services.pDataFolder, static_cast<IDataFolderSource*>(this));
    remove(services.pStatisticsAnswers, static_cast<IStatisticsAnswers*>(this));
    // The switches and the reloads sit behind get and set functions, not in a slot, so the same
    // ownership test is written out for them.
    if (statdb::GetSwitches() == this) statdb::SetSwitches(nullptr);
    if (CSurveyTask::GetReloads() == static_cast<ISurveyReloads*>(this)) CSurveyTask::SetReloads(nullptr);
}

// Maps two ranges of setting numbers onto one array of flags: 301 to 309 use the indexes 0 to 8,
// and 311 to 319 use 9 to 17. Setting 305 reads index 4 and setting 314 reads index 12. A number
// outside both ranges, such as 310, counts as on.
bool CQelApp::IsOn(int nSetting) const
{
    // Relaxed order is enough for a flag read on its own; it gives no ordering for other data
    // changed together with the switch.
    if (nSetting >= 301 && nSetting <= 309) return m_bStatisticsSwitch[nSetting - 301].load(std::memory_order_relaxed);
    if (nSetting >= 311 && nSetting <= 319)
        return m_bStatisticsSwitch[9 + nSetting - 311].load(std::memory_order_relaxed);
    return true;
}

// Fills only the places that are still empty, so a server installed earlier keeps its place and a
// second call changes nothing. The objects are function statics because the registries keep plain
// pointers to them, which have to stay valid after this method returns.
void CQelApp::InstallInterfaceServers()
{
    static CRegistryPauseNames s_pauseNames;
    if (!CAlarmOptionBase::GetPauseDirectory()) CAlarmOptionBase::SetPauseDirectory(&s_pauseNames);
    static CAppRunningObjects s_running;
    if (!m_pRunningObjects.load()) SetRunningObjects(&s_running);
    // The coding groups take interview requests; until the survey engine serves their surveys each is
    // refused and answered as failed.
    static CCodingGroupRuntime s_coding(CCodingGroupRuntime::ApplicationHost());
    if (!m_pRequesterLinks->pCodingGroups) m_pRequesterLinks->pCodingGroups = &s_coding;
    if (!outboundgroup::GetListReasonSource()) outboundgroup::SetListReasonSource(&listreasons::GetSource());
    // A plain function is registered here, so the signature of RunQesHelperProcess has to stay in
    // step with the type SetQesHelper takes.
    if (!CSurveyTaskBase::GetQesHelper()) CSurveyTaskBase::SetQesHelper(&qeshelper::RunQesHelperProcess);
    // The survey quotas, served from the surveys' states; their changes reach the database thread.
    if (!GetSurveyQuotaRuntime()) InstallSurveyQuotaRuntime(&surveyquota::GetQuotaRuntime());
    if (!GetListCategorySource()) InstallListCategorySource(&surveyquota::GetCategorySource());
    // One object serves both interfaces, and each is tested separately, so one of them can be
    // replaced without the other.
    static CAppQuotaStore s_quotaStore;
    if (!surveyquota::GetRunningCounts()) surveyquota::InstallRunningCounts(&s_quotaStore);
    if (!surveyquota::GetCategoryStore()) surveyquota::InstallCategoryStore(&s_quotaStore);
    // This store does not pass through CAppQuotaStore; it comes straight from the configuration
    // database's own code.
    if (!surveystate::GetTaskStore()) surveystate::InstallTaskStore(&configdb::GetSurveyTaskStore());
}

// Builds the table afresh at each call, so the result is a snapshot of that moment, in the order
// of the rows. Called before InstallInterfaceServers, it would also name the interfaces that
// method is about to fill. A new interface is noticed only once it has a row here.
std::vector<CString> CQelApp::GetUnservedInterfaces() const
{
    // The field may hold another implementation or nothing. The cast then gives null, and
    // ICodingSurveys counts as unserved even if the group runtime itself is present.
    const auto* pCoding = dynamic_cast<const CCodingGroupRuntime*>(m_pRequesterLinks->pCodingGroups);
    const CServerServices& services = ServerServices();
    // The second column means "nothing is missing", not strictly "a pointer is set". Rows for
    // optional parts add a condition: the administration window, for example, passes when the
    // pointer is set or when the server does not run in window mode.
    const struct {
        LPCTSTR pszName;
        bool bServed;
    } interfaces[] = {
        {u"IAgentRuntime", m_pAgentRuntime != nullptr},
        {u"ICallFlow", m_pCallFlow != nullptr},
        {u"ICallStatHandler", m_pCallStatHandler.load() != nullptr},
        {u"IGroupRuntime", m_pGroupRuntime.load() != nullptr},
        {u"ISupervisorSessions", GetSupervisorSessions() != nullptr},
        {u"IRunningObjects", m_pRunningObjects.load() != nullptr},
        {u"IApiSessions", m_pApiSessions.load() != nullptr},
        {u"IApiSockets", m_pRequesterLinks->pApiSockets != nullptr},
        {u"ICodingGroupRuntime", m_pRequesterLinks->pCodingGroups != nullptr},
        {u"ICodingSurveys", pCoding && pCoding->HasSurveys()},
        {u"ISurveyRuntime", m_pRequesterLinks->pSurveys != nullptr},
        {u"IAgentConnections", m_pRequesterLinks->pAgentConnections != nullptr},
        {u"IReportEngine", m_pRequesterLinks->pReports != nullptr},
        {u"IMailingServices", m_pRequesterLinks->pMailing != nullptr},
        {u"IContactListRuntime", m_pRequesterLinks->pLists != nullptr},
        // Without a telephony server there is nothing to reach.
        {u"ITelephonyLink", m_pTelephonyLink != nullptr || !CSettings::IsVocatraUsed()},
        // The administration window's own, in its mode only.
        {u"IAdministrationWindow", m_pRequesterLinks->pWindow != nullptr || !IsGuiMode()},
        {u"ISLAView", m_pSLAView.load() != nullptr || !IsGuiMode()},
        {u"IInboundQueueConsoles", CInboundGroup::GetQueueConsoles() != nullptr},
        {u"IListCategorySource", GetListCategorySource() != nullptr},
        {u"ISurveyQuotaRuntime", GetSurveyQuotaRuntime() != nullptr},
        {u"IQuotaRunningCounts", surveyquota::GetRunningCounts() != nullptr},
        {u"IQuotaCategoryStore", surveyquota::GetCategoryStore() != nullptr},
        {u"ISurveyTaskStore", surveystate::GetTaskStore() != nullptr},
        {u"IWebAnswers", listwebanswers::Get() != nullptr},
        {u"IWebFarmLink", CWebConnection::GetFarmLink() != nullptr},
        {u"IAlarmStatisticsWriter", CAlarm::GetStatisticsWriter() != nullptr},
        {u"IAlarmPauseDirectory", CAlarmOptionBase::GetPauseDirectory() != nullptr},
        {u"IRelatedObjects", CQxSharedApp::GetRelatedObjects() != nullptr},
        {u"IListReasonSource", outboundgroup::GetListReasonSource() != nullptr},
        {u"ITaskServices", ITaskServices::Get() != nullptr},
        // Without it a survey gets the model's own state, which publishes on no web server.
        {u"CSurveyTaskState", CSurveyTask::GetStateFactory() != nullptr},
        {u"RunQesHelperProcess", CSurveyTaskBase::GetQesHelper() != nullptr},
        // The application's own, served from its construction.
        {u"IStopSignal", services.pStopSignal.load() != nullptr},
        {u"IStatisticsSink", services.pStatistics.load() != nullptr},
        {u"IRuntimeLinks", services.pRuntimeLinks.load() != nullptr},
        {u"ISupervisorActionLog", services.pActionLog.load() != nullptr},
        {u"IMessageIdSource", services.pMessageIds.load() != nullptr},
        {u"IApiSocketDirectory", services.pApiSockets.load() != nullptr},
        {u"IClientUpdates", services.pClientUpdates.load() != nullptr},
        {u"ICapiQuotaRequests", services.pCapiQuota.load() != nullptr},
        {u"IAgentStateSettings", services.pAgentStateSettings.load() != nullptr},
        {u"IClientRequests", services.pClientRequests.load() != nullptr},
        {u"IConfigDbSource", services.pConfigDb.load() != nullptr},
        {u"IListGlobalPosts", services.pListGlobalPosts.load() != nullptr},
        {u"ILiveCallHost", services.pLiveCalls.load() != nullptr},
        {u"IOutboundGroupHost", services.pOutboundGroups.load() != nullptr},
        {u"IAgentMembershipHost", services.pAgentMemberships.load() != nullptr},
        {u"IActionExchangeHost", services.pActionExchange.load() != nullptr},
        {u"IDataFolderSource", services.pDataFolder.load() != nullptr},
        {u"IStatisticsAnswers", services.pStatisticsAnswers.load() != nullptr},
        {u"IStatisticsSwitches", statdb::GetSwitches() != nullptr},
        {u"ISurveyReloads", CSurveyTask::GetReloads() != nullptr},
    };
    std::vector<CString> arrUnserved;
    for (const auto& entry : interfaces)
        if (!entry.bServed) arrUnserved.emplace_back(entry.pszName);
    return arrUnserved;
}

// Writes one warning per name and nothing when the table is fully served. Without a report engine
// the log gets "Startup: Interface IReportEngine is not served". It only logs, so a gap does not
// stop the start-up from here.
void CQelApp::LogUnservedInterfaces()
{
    for (const CString& strName : GetUnservedInterfaces()) LogWarning(u"Startup: Interface %s is not served", strName);
}
