// The server's side of an outbound group (COutboundGroup): its run-time state made when a stored group
// is locked, the contact request behind every contact its thread hands out, the reasons why no call is
// made, the agent counts, the stored task kept by an edit, and the forwarders to the run-time state.
//
// The model's group class is shared with the administration GUI, so these live here as functions of the
// group rather than as members.
#pragma once

#include <memory>
#include <set>

#include "model/core/smartptr.h"
#include "model/groups/outboundgroup.h"
#include "platform/carray.h"
#include "platform/clist.h"
#include "platform/types.h"
#include "server/groups/groupruntime.h"
#include "server/groups/outboundgroupservices.h"
#include "server/groups/outboundgroupstate.h"

class CContact;
class IListReasonSource;
struct CReasonNoCall;

// Agents of a group that are available for outbound, by status.
struct COutboundGroupAgentCounts {
    LONG nAvailable = 0;  // logged on (status not 0)
    LONG nReady = 0;      // status 1 or 18
    LONG nPaused = 0;     // status 2
    LONG nBusy = 0;       // any other non-zero status
    LONG nStatus4 = 0;    // also in busy
    LONG nStatus7 = 0;    // also in busy
};

// The outbound groups' part of the groups' run-time, for the change notifications.
class COutboundGroupRuntime : public IGroupRuntime {
public:
    LONG GetPredictiveTaskId(LONG nGroupId) override;
    void SetPredictiveTaskId(LONG nGroupId, LONG nTaskId) override;
};

namespace outboundgroup {

// Stored groups that are locked from now on get the server's state with its thread.
void InstallStateFactory();
// The outbound groups' part of the groups' run-time for the change notifications.
IGroupRuntime* GetGroupRuntime();
// Null restores the application's.
void SetServices(IOutboundGroupServices* pServices);
IOutboundGroupServices& GetServices();
// Why a list gives no calls, for the application's services; null: every list can call.
void SetListReasonSource(IListReasonSource* pSource);
IListReasonSource* GetListReasonSource();

// The group's state; null without one (a stored group without a state is a programming error).
std::shared_ptr<COutboundGroupState> GetState(const COutboundGroup& group);

// Blocks until the group's usable lists answered; never on the main thread. The contact keeps the call
// id it carries.
bool RequestContactForTelephony(const COutboundGroup& group, LONG nAgentId, CSmartPtr<CContact>& pContact);
// Why no call can be made; agent 0 or less asks for the group as a whole. Null: a call can be made.
// The caller deletes the list.
CList<CReasonNoCall>* GetReasonsNoCall(const COutboundGroup& group, LONG nAgentId);
void CountAgents(LONG nGroupId, COutboundGroupAgentCounts& counts);
// The update copy keeps the stored task unless the task was chosen anew (and names a task).
void KeepStoredTask(COutboundGroup& copy, const COutboundGroup& stored, LONG nEditorId);
void UpdateListsAgentAvailability(const COutboundGroup& group);

// ---- Forwarders to the state; without one the neutral value ----
bool SuspendThread(const COutboundGroup& group);
bool ResumeThread(const COutboundGroup& group);
bool PostThreadMessage(const COutboundGroup& group, UINT nMsg, WPARAM wParam, LPARAM lParam);
void StopThread(const COutboundGroup& group);
bool GetOpenAlarmId(const COutboundGroup& group, LONG nAlarmType, LONG& nAlarmId);
void SetOpenAlarmId(const COutboundGroup& group, LONG nAlarmType, LONG nAlarmId);
void RemoveOpenAlarmId(const COutboundGroup& group, LONG nAlarmType);
bool RequestPredictiveBatch(const COutboundGroup& group, LONG nAgentId, LONG nCount);
void ClearPredictiveRequest(const COutboundGroup& group, LONG nAgentId);
void ClearPredictiveRequests(const COutboundGroup& group);
void SetPredictiveSample(const COutboundGroup& group, const CPredictiveStat* pSample, const double* pIntensity,
                         int nValue1, int nValue2);
void SetPredictiveStatus(const COutboundGroup& group, const double* pIntensity, int nValue1, int nValue2);
void UpdateStatistics(const COutboundGroup& group, int nActiveCalls, int nValue1, int nValue2, int nValue3, int nCount);
void AddStatisticsListener(const COutboundGroup& group, LONG nListenerId);
void RemoveStatisticsListener(const COutboundGroup& group, LONG nListenerId);
void AddLoggedOnAgent(const COutboundGroup& group, LONG nAgentId);
void RemoveLoggedOnAgent(const COutboundGroup& group, LONG nAgentId);
void GetLoggedOnAgentIds(const COutboundGroup& group, CArray<LONG>& arrIds);
void CopyLoggedOnAgentIds(const COutboundGroup& group, std::set<LONG>& setIds);
void CheckAgentsNow(const COutboundGroup& group);
bool HasLoggedOnAgents(const COutboundGroup& group);
LONG GetAgentCount(const COutboundGroup& group);
void SetAgentCount(const COutboundGroup& group, LONG nCount);
LONG GetLoggedOnAgentCount(const COutboundGroup& group);
void SetLoggedOnAgentCount(const COutboundGroup& group, LONG nCount);
LONG GetPredictiveTaskId(const COutboundGroup& group);
void SetPredictiveTaskId(const COutboundGroup& group, LONG nTaskId);
void CheckThreadResponsive(const COutboundGroup& group);
// The local outbound monitor shows the group (listener -3) or no longer does.
void SetMonitoredLocally(const COutboundGroup& group, bool bMonitored);

}  // namespace outboundgroup
