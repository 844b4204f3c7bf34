/*
 * Joins the outbound groups to the rest of the server in both directions. Outwards,
 * CAppOutboundGroupServices answers what the groups ask about lists, tasks, surveys and
 * supervisors, looking objects up by Id and reading the links in ServerServices at each call, so a
 * link that is not installed gives a fallback answer. Inwards, the outboundgroup functions find a
 * group's COutboundGroupState and forward to it through WithState. RequestContactForTelephony and
 * GetReasonsNoCall hold logic of their own: the first picks a contact from the usable lists, the
 * second explains why none can be had.
 */
#include "server/groups/outboundgroupserver.h"

#include <atomic>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/core/qxsharedapp.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "platform/timeutil.h"
#include "server/agents/consolesenders.h"
#include "server/agents/serveragent.h"
#include "server/agents/supervisorconsole.h"
#include "server/base/requesterlinks.h"
#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/base/stopsignal.h"
#include "server/groups/listreasonsource.h"
#include "server/groups/outboundgrouphost.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"

namespace {

// Null until SetListReasonSource is called. Atomic because it may be replaced while other threads
// read it; the source is not owned.
std::atomic<IListReasonSource*> g_pListReasons{nullptr};

// The application's answers. The lists answer contact requests on their request threads and keep their
// rows on their worker threads; what belongs to a survey's state goes to the surveys' run-time.
class CAppOutboundGroupServices : public IOutboundGroupServices {
public:
    // Only telephony state 2 counts as running; a list that no longer exists counts as not
    // running.
    bool IsListTelephonyRunning(LONG nListId) override
    {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        return pList && pList->GetTelephonyState() == 2;
    }
    bool IsListTemporarilyBlocked(LONG nListId) override
    {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        return pList && pList->IsBlocked();
    }
    // The start message is posted only when the list's thread is not running yet, so repeated
    // requests do not queue further starts.
    void EnsureListWorkerThread(LONG nListId) override
    {
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId))
            if (!pList->IsListThreadRunning()) pList->PostToListThread(listmessages::WM_LIST_START, 0, 0);
    }
    // Translates the group's request into the lists' parameters and returns their selection code
    // unchanged; RequestContactForTelephony decides which codes count as a contact.
    int RequestContactFromLists(const std::vector<LONG>& vecListIds, bool bFinishFirst, const CTelephonyContactRequest& request,
                                CSmartPtr<CContact>& pContact) override
    {
        CContactRequestParams params;
        params.nChannel = CContactRequestParams::CHANNEL_TELEPHONY;
        params.nAgentId = request.nAgentId;
        params.nReservationKind = CContactRequestParams::RESERVE_SELECTING;
        params.nCallId = request.nCallId;
        return CContactList::RequestNextContact(vecListIds, bFinishFirst, params, pContact);
    }
    void ResetSurveyLink(LONG nListId, const CContact& contact) override
    {
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId))
            pList->ResetSurveyLinkInfo(contact.GetId());
    }
    void UpdateListAgentAvailability(LONG nListId) override
    {
        // The list recounts the agents that work on it and becomes idle, or busy again.
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId)) pList->UpdateIdle();
    }
    // Gives back a single contact by way of the array call: an array of one with no contact to
    // keep, so this one is returned. Without a host nothing happens.
    void ReleaseContact(CContact& contact) override
    {
        IOutboundGroupHost* pHost = ServerServices().pOutboundGroups.load();
        if (!pHost) return;
        CContactArray arrContacts{CSmartPtr<CContact>(&contact)};
        pHost->ReleaseUnusedContacts(arrContacts, nullptr);
    }
    // Needs both the list and an installed reason source; otherwise the answer is a
    // default-constructed reason.
    CReasonNoCall GetListReasonNoCall(LONG nListId, LONG nAgentId, LONG nGroupId) override
    {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        IListReasonSource* pReasons = g_pListReasons.load();
        return pList && pReasons ? pReasons->GetReasonNoCall(*pList, nAgentId, nGroupId) : CReasonNoCall();
    }
    bool IsTaskTemporarilyBlocked(LONG nTaskId) override
    {
        // Set by the dial results after the telephony server failed to dial for the task.
        const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
        // A deleted task or one without shared state counts as not blocked.
        const std::shared_ptr<CTaskSharedState> pState = pTask ? pTask->GetTaskState() : nullptr;
        return pState && pState->IsSuspended();
    }
    // Applies to survey tasks only; for any other task Id the contact is left as it was.
    void FillInterviewSeed(LONG nTaskId, CContact& contact) override
    {
        if (const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId, false))
            pSurvey->GetSeedForContact(contact);
    }
    // Without a survey run-time the target counts as not reached, so GetReasonsNoCall goes on to
    // look at the lists.
    bool IsSurveyTargetReached(LONG nTaskId) override
    {
        const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
        ISurveyRuntime* pSurveys = pLinks ? pLinks->GetSurveyRuntime() : nullptr;
        return pSurveys && pSurveys->UpdateCompleted(nTaskId, false);
    }
    // A missing stop signal counts as a stop request, so threads that ask do not carry on while
    // the server has no signal to stop them by.
    bool IsStopRequested() override
    {
        const IStopSignal* pStop = ServerServices().pStopSignal.load();
        return !pStop || pStop->IsStopRequested();
    }
    bool HasTelephonyLink() override
    {
        const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
        return pLinks && pLinks->GetTelephonyLink() != nullptr;
    }
    // Gives 0 when no host is installed.
    LONG GetNextCallId() override
    {
        IOutboundGroupHost* pHost = ServerServices().pOutboundGroups.load();
        return pHost ? pHost->GetNextCallId() : 0;
    }
    bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        // The leading :: picks the global function; without it the call would find this method and
        // recurse without end.
        return ::PostToMainThread(nMessage, wParam, lParam) != FALSE;
    }
    bool PostToDaemonThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        IOutboundGroupHost* pHost = ServerServices().pOutboundGroups.load();
        return pHost && pHost->PostToDaemonThread(nMessage, wParam, lParam) != FALSE;
    }
    // Without a host the batch goes unanswered, and the caller is not told, as there is no return
    // value.
    void SendPredictiveContacts(LONG nGroupId, LONG nTaskId, LONG nAgentId, const std::vector<LONG>& vecAgentIds,
                                const CContactArray& arrContacts) override
    {
        if (IOutboundGroupHost* pHost = ServerServices().pOutboundGroups.load())
            pHost->SendPredictiveContacts(nGroupId, nTaskId, nAgentId, vecAgentIds, arrContacts);
    }
    bool IsSupervisorConnected(LONG nAgentId) override
    {
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
        return pAgent && serveragent::IsSupervisorConnected(*pAgent, false);
    }
    // An agent deleted since it began listening is skipped.
    void SendOutboundStatistics(LONG nAgentId, LONG nGroupId, const COutboundGroupStatistics& statistics) override
    {
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
            serveragent::SendOutboundStatistics(*pAgent, nGroupId, statistics);
    }
};

CAppOutboundGroupServices g_appServices;
// Never null: it starts at the application's answers and SetServices puts them back when given
// null, so GetServices can dereference it unchecked.
std::atomic<IOutboundGroupServices*> g_pServices{&g_appServices};

// Has the signature the model's state factory expects; InstallStateFactory registers it.
std::shared_ptr<CQelObjectState> MakeState(LONG nGroupId, LONG nTaskId)
{
    return std::make_shared<COutboundGroupState>(nGroupId, nTaskId);
}

CReasonNoCall Reason(SHORT nCode, const CString& strName)
{
    CReasonNoCall reason;
    reason.m_nReason = nCode;
    reason.m_strText1 = strName;
    return reason;
}

// The list is allocated here and passes to the caller, as does the one GetReasonsNoCall builds
// itself.
CList<CReasonNoCall>* OneReason(SHORT nCode, const CString& strName)
{
    auto* pList = new CList<CReasonNoCall>();
    pList->AddTail(Reason(nCode, strName));
    return pList;
}

// Runs fn on the group's state, or returns none when there is no outbound state. The local shared
// pointer keeps the state alive until fn has returned, and since fn runs before this function
// ends, callers may capture their arguments by reference. R is deduced from none, so the LONG
// getters pass LONG{0}.
template <class R, class F>
R WithState(const COutboundGroup& group, R none, F fn)
{
    const std::shared_ptr<COutboundGroupState> pState = outboundgroup::GetState(group);
    return pState ? fn(*pState) : none;
}

// The form for calls without a result; a group without state makes them do nothing.
template <class F>
void WithState(const COutboundGroup& group, F fn)
{
    if (const std::shared_ptr<COutboundGroupState> pState = outboundgroup::GetState(group)) fn(*pState);
}

}  // namespace

// An unknown group gives -1, the interface's value for no task.
LONG COutboundGroupRuntime::GetPredictiveTaskId(LONG nGroupId)
{
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId);
    return pGroup ? outboundgroup::GetPredictiveTaskId(*pGroup) : -1;
}

void COutboundGroupRuntime::SetPredictiveTaskId(LONG nGroupId, LONG nTaskId)
{
    if (const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId))
        outboundgroup::SetPredictiveTaskId(*pGroup, nTaskId);
}

namespace outboundgroup {

// Lets the model create a COutboundGroupState without knowing the class. GetState relies on it: it
// asserts that a group with an Id above 0 has a state.
void InstallStateFactory()
{
    COutboundGroup::SetStateFactory(&MakeState);
}

// The object is created at the first call and lives until the program ends; callers must not
// delete it.
IGroupRuntime* GetGroupRuntime()
{
    static COutboundGroupRuntime runtime;
    return &runtime;
}

// Null restores the application's own answers. The services are not owned and must outlive every
// use, including references already obtained from GetServices.
void SetServices(IOutboundGroupServices* pServices)
{
    g_pServices.store(pServices ? pServices : &g_appServices);
}

IOutboundGroupServices& GetServices()
{
    return *g_pServices.load();
}

void SetListReasonSource(IListReasonSource* pSource)
{
    g_pListReasons.store(pSource);
}

IListReasonSource* GetListReasonSource()
{
    return g_pListReasons.load();
}

// The assertion lets a group without a stored Id (0 or less) have no state. The cast gives null
// for a missing state as well as for one of another type, which is why callers test the result.
std::shared_ptr<COutboundGroupState> GetState(const COutboundGroup& group)
{
    const std::shared_ptr<CQelObjectState> pState = group.GetState();
    ASSERT(group.GetId() <= 0 || pState);
    return std::dynamic_pointer_cast<COutboundGroupState>(pState);
}

// Asks the group's usable lists for the next contact and returns true when pContact holds one to
// dial. A list is usable when its entry is active, it still exists, its telephony is running and
// it is not temporarily blocked. pContact is also an input: a contact already in it supplies the
// call id for the request. It waits on the lists, so debug builds assert that it is not on the
// main thread.
bool RequestContactForTelephony(const COutboundGroup& group, LONG nAgentId, CSmartPtr<CContact>& pContact)
{
#ifndef NDEBUG
    if (const IOutboundGroupHost* pHost = ServerServices().pOutboundGroups.load()) ASSERT(!pHost->IsOnMainThread());
#endif
    // Read once, at the first call of the process; a later change of the setting is not seen here.
    static const ULONGLONG nSlowMs = CWinThreadExSettings::GetSlowProcessingWarningTime();
    const ULONGLONG nStart = GetTickCount64();
    IOutboundGroupServices& services = GetServices();

    std::vector<ActiveList> vecEntries;
    group.GetActiveLists(vecEntries);
    std::vector<LONG> vecCandidates;
    for (const ActiveList& entry : vecEntries) {
        if (!entry.Active || !CContactList::GetObject(entry.Id)) continue;
        if (!services.IsListTelephonyRunning(entry.Id) || services.IsListTemporarilyBlocked(entry.Id)) continue;
        // The candidates keep the order of the group's entries, which are handed on together with
        // the finish-first flag.
        vecCandidates.push_back(entry.Id);
        // Called only for lists that passed the checks, and before the request, because the lists
        // keep their rows on their worker threads.
        services.EnsureListWorkerThread(entry.Id);
    }
    // With no usable list the request is not made, and pContact stays as it came in.
    if (vecCandidates.empty()) return false;

    CTelephonyContactRequest request;
    request.nAgentId = nAgentId;
    // Must be read before the request, which receives pContact as its output.
    if (!pContact.IsEmpty()) request.nCallId = pContact->GetCallId();
    // A contact whose dynamic fields could not be read again (-1) is delivered and reserved like any other.
    const int nResult = services.RequestContactFromLists(vecCandidates, group.IsListsFinishFirst(), request, pContact);
    const bool bFound = nResult == SELECT_FOUND || (nResult == SELECT_DYNAMIC_FIELDS_FAILED && !pContact.IsEmpty());

    const ULONGLONG nElapsed = GetTickCount64() - nStart;
    // Only a request longer than the limit is logged: at a limit of 500 ms, one of 500 ms is not
    // and one of 501 ms is.
    if (nElapsed > nSlowMs) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1,
                           bFound ? u"COutboundGroup::RequestContactForTelephony %s takes %llu ms"
                                  : u"COutboundGroup::RequestContactForTelephony %s takes %llu ms and no contact found",
                           group.GetName(), nElapsed);
    }
    return bFound;
}

// Explains why the group gets no calls, testing from the agents through the task to the lists and
// stopping at the first obstacle, codes 20 to 27. Null means that some list has nothing against
// giving a call, or that no existing active list was left to ask. A list that is returned belongs
// to the caller. With 3 agents assigned, 2 logged on and both paused, 20, 21 and 22 are passed (2
// available) and 23 is returned, as none is ready.
CList<CReasonNoCall>* GetReasonsNoCall(const COutboundGroup& group, LONG nAgentId)
{
    // These checks concern the group as a whole, so they are skipped when the question is about
    // one particular agent.
    if (nAgentId <= 0) {
        if (GetAgentCount(group) <= 0) return OneReason(20, group.GetName());
        if (GetLoggedOnAgentCount(group) <= 0) return OneReason(21, group.GetName());
        COutboundGroupAgentCounts counts;
        // The two tests above read figures kept in the group's state; this one goes through all
        // agents, so it comes after them.
        CountAgents(group.GetId(), counts);
        if (counts.nAvailable <= 0) return OneReason(22, group.GetName());
        if (counts.nReady <= 0) return OneReason(23, group.GetName());
    }
    const LONG nTaskId = group.GetTaskId();
    // A task Id of 0 or less is not looked up; it ends in code 24 just like a task that no longer
    // exists.
    const std::shared_ptr<const CTask> pTask = nTaskId > 0 ? CTasks::GetObject(nTaskId) : nullptr;
    if (!pTask) return OneReason(24, group.GetName());
    IOutboundGroupServices& services = GetServices();
    if (pTask->IsSurveyTask() && services.IsSurveyTargetReached(nTaskId)) return OneReason(25, pTask->GetName());
    std::vector<ActiveList> vecEntries;
    group.GetActiveLists(vecEntries);
    if (vecEntries.empty()) return OneReason(26, pTask->GetName());
    bool bAnyActive = false;
    // Separates a task without any list entries (26) from one whose entries are all switched off
    // (27).
    for (const ActiveList& entry : vecEntries) bAnyActive = bAnyActive || entry.Active;
    if (!bAnyActive) return OneReason(27, group.GetName());

    // Held by a unique_ptr so that the reasons gathered so far are freed when a later list ends
    // the search with null.
    auto pList = std::make_unique<CList<CReasonNoCall>>();
    for (const ActiveList& entry : vecEntries) {
        if (!entry.Active || !CContactList::GetObject(entry.Id)) continue;
        const CReasonNoCall reason = services.GetListReasonNoCall(entry.Id, nAgentId, group.GetId());
        // One list without an obstacle is enough for calls. If the first list answers 5 and the
        // second 0, the result is null although the 5 was already added.
        if (reason.m_nReason == 0) return nullptr;
        pList->AddTail(reason);
    }
    // Empty when the active entries all refer to lists that no longer exist.
    return pList->IsEmpty() ? nullptr : pList.release();
}

// Sorts the group's agents who are available for outbound calls by status. Agents with statuses 1,
// 18, 2, 4, 7 and 0 give 5 available, 2 ready, 1 paused and 2 busy, with nStatus4 and nStatus7 at
// 1 each; the last agent is not counted at all. nAvailable is thus the sum of ready, paused and
// busy.
void CountAgents(LONG nGroupId, COutboundGroupAgentCounts& counts)
{
    // Clears what the caller passed in, so figures of an earlier count are not added to.
    counts = COutboundGroupAgentCounts();
    CList<std::shared_ptr<const CAgent>> listAgents;
    CAgent::GetObjects(listAgents, false);
    for (POSITION pos = listAgents.GetHeadPosition(); pos;) {
        const std::shared_ptr<const CAgent>& pAgent = listAgents.GetNext(pos);
        if (!pAgent || pAgent->GetOutboundGroupId() != nGroupId || !pAgent->IsAvailableForOutbound()) continue;
        const LONG nStatus = pAgent->GetStatusId();
        if (nStatus == 0) continue;
        ++counts.nAvailable;
        if (nStatus == 1 || nStatus == 18) {
            ++counts.nReady;
        } else if (nStatus == 2) {
            ++counts.nPaused;
        } else {
            ++counts.nBusy;
            // These two are part of nBusy, not in addition to it.
            if (nStatus == 4) ++counts.nStatus4;
            if (nStatus == 7) ++counts.nStatus7;
        }
    }
}

// Decides which task an edited copy of a group carries. With stored task 12 and 15 in the copy,
// the copy keeps 15 only if its survey is marked as changed; otherwise it goes back to 12. A copy
// holding -2 takes 12 in either case. The editor's Id plays no part.
void KeepStoredTask(COutboundGroup& copy, const COutboundGroup& stored, LONG /*nEditorId*/)
{
    if (copy.GetTaskId() == -2 || !copy.IsSurveyChanged()) copy.SetTaskId(stored.GetTaskId());
}

// Has each of the group's lists recount its agents; Ids of lists that no longer exist are skipped.
void UpdateListsAgentAvailability(const COutboundGroup& group)
{
    std::vector<LONG> vecIds;
    group.GetContactListIds(vecIds, false);
    IOutboundGroupServices& services = GetServices();
    for (const LONG nListId : vecIds)
        if (CContactList::GetObject(nListId)) services.UpdateListAgentAvailability(nListId);
}

// False means either that the group has no state or that the state itself returned false; this
// holds for the other bool forwarders below as well.
bool SuspendThread(const COutboundGroup& g)
{
    return WithState(g, false, [](COutboundGroupState& s) { return s.SuspendThread(); });
}
bool ResumeThread(const COutboundGroup& g)
{
    return WithState(g, false, [](COutboundGroupState& s) { return s.ResumeThread(); });
}
bool PostThreadMessage(const COutboundGroup& g, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return WithState(g, false, [&](COutboundGroupState& s) { return s.PostThreadMessage(nMsg, wParam, lParam); });
}
void StopThread(const COutboundGroup& g)
{
    WithState(g, [](COutboundGroupState& s) { s.StopThread(); });
}
// Without a state nAlarmId is left untouched, so it may be read only after a true result.
bool GetOpenAlarmId(const COutboundGroup& g, LONG nAlarmType, LONG& nAlarmId)
{
    return WithState(g, false, [&](COutboundGroupState& s) { return s.GetOpenAlarmId(nAlarmType, nAlarmId); });
}
void SetOpenAlarmId(const COutboundGroup& g, LONG nAlarmType, LONG nAlarmId)
{
    WithState(g, [&](COutboundGroupState& s) { s.SetOpenAlarmId(nAlarmType, nAlarmId); });
}
void RemoveOpenAlarmId(const COutboundGroup& g, LONG nAlarmType)
{
    WithState(g, [&](COutboundGroupState& s) { s.RemoveOpenAlarmId(nAlarmType); });
}
bool RequestPredictiveBatch(const COutboundGroup& g, LONG nAgentId, LONG nCount)
{
    return WithState(g, false, [&](COutboundGroupState& s) { return s.RequestPredictiveBatch(nAgentId, nCount); });
}
void ClearPredictiveRequest(const COutboundGroup& g, LONG nAgentId)
{
    WithState(g, [&](COutboundGroupState& s) { s.ClearPredictiveRequest(nAgentId); });
}
void ClearPredictiveRequests(const COutboundGroup& g)
{
    WithState(g, [](COutboundGroupState& s) { s.ClearPredictiveRequests(); });
}
// The pointers are passed on as they are, so they must stay valid for the duration of the call.
void SetPredictiveSample(const COutboundGroup& g, const CPredictiveStat* pSample, const double* pIntensity, int nValue1,
                         int nValue2)
{
    WithState(g, [&](COutboundGroupState& s) { s.SetPredictiveSample(pSample, pIntensity, nValue1, nValue2); });
}
void SetPredictiveStatus(const COutboundGroup& g, const double* pIntensity, int nValue1, int nValue2)
{
    WithState(g, [&](COutboundGroupState& s) { s.SetPredictiveStatus(pIntensity, nValue1, nValue2); });
}
void UpdateStatistics(const COutboundGroup& g, int nActiveCalls, int nValue1, int nValue2, int nValue3, int nCount)
{
    WithState(g, [&](COutboundGroupState& s) { s.UpdateStatistics(nActiveCalls, nValue1, nValue2, nValue3, nCount); });
}
void AddStatisticsListener(const COutboundGroup& g, LONG nListenerId)
{
    WithState(g, [&](COutboundGroupState& s) { s.AddStatisticsListener(nListenerId); });
}
void RemoveStatisticsListener(const COutboundGroup& g, LONG nListenerId)
{
    WithState(g, [&](COutboundGroupState& s) { s.RemoveStatisticsListener(nListenerId); });
}
void AddLoggedOnAgent(const COutboundGroup& g, LONG nAgentId)
{
    WithState(g, [&](COutboundGroupState& s) { s.AddLoggedOnAgent(nAgentId); });
}
void RemoveLoggedOnAgent(const COutboundGroup& g, LONG nAgentId)
{
    WithState(g, [&](COutboundGroupState& s) { s.RemoveLoggedOnAgent(nAgentId); });
}
// Without a state arrIds keeps what it held before; a caller that reuses an array should not take
// its contents for an answer.
void GetLoggedOnAgentIds(const COutboundGroup& g, CArray<LONG>& arrIds)
{
    WithState(g, [&](COutboundGroupState& s) { s.GetLoggedOnAgentIds(arrIds); });
}
void CopyLoggedOnAgentIds(const COutboundGroup& g, std::set<LONG>& setIds)
{
    WithState(g, [&](COutboundGroupState& s) { s.CopyLoggedOnAgentIds(setIds); });
}
void CheckAgentsNow(const COutboundGroup& g)
{
    WithState(g, [](COutboundGroupState& s) { s.CheckAgentsNow(); });
}
bool HasLoggedOnAgents(const COutboundGroup& g)
{
    return WithState(g, false, [](COutboundGroupState& s) { return s.HasLoggedOnAgents(); });
}
// The 0 for a missing state makes GetReasonsNoCall answer code 20, as for a group without agents.
LONG GetAgentCount(const COutboundGroup& g)
{
    return WithState(g, LONG{0}, [](COutboundGroupState& s) { return s.GetAgentCount(); });
}
void SetAgentCount(const COutboundGroup& g, LONG nCount)
{
    WithState(g, [&](COutboundGroupState& s) { s.SetAgentCount(nCount); });
}
// Here a missing state reads as nobody logged on, which is code 21 in GetReasonsNoCall.
LONG GetLoggedOnAgentCount(const COutboundGroup& g)
{
    return WithState(g, LONG{0}, [](COutboundGroupState& s) { return s.GetLoggedOnAgentCount(); });
}
void SetLoggedOnAgentCount(const COutboundGroup& g, LONG nCount)
{
    WithState(g, [&](COutboundGroupState& s) { s.SetLoggedOnAgentCount(nCount); });
}
LONG GetPredictiveTaskId(const COutboundGroup& g)
{
    return WithState(g, LONG{0}, [](COutboundGroupState& s) { return s.GetPredictiveTaskId(); });
}
void SetPredictiveTaskId(const COutboundGroup& g, LONG nTaskId)
{
    WithState(g, [&](COutboundGroupState& s) { s.SetPredictiveTaskId(nTaskId); });
}
// Called for each outbound group by CQelApp::CheckOutboundGroupThreads.
void CheckThreadResponsive(const COutboundGroup& g)
{
    WithState(g, [](COutboundGroupState& s) { s.CheckThreadResponsive(); });
}
// Local monitoring is an ordinary statistics listener under a reserved Id, so it is added and
// removed the same way as the agents who listen.
void SetMonitoredLocally(const COutboundGroup& g, bool bMonitored)
{
    if (bMonitored)
        AddStatisticsListener(g, COutboundGroupState::LOCAL_MONITOR_LISTENER);
    else
        RemoveStatisticsListener(g, COutboundGroupState::LOCAL_MONITOR_LISTENER);
}

}  // namespace outboundgroup
