// Small helpers of the change notifications: the telephony server's predictive dialling kept in step with
// the outbound groups, and the records of group-membership changes.
#include <memory>
#include <vector>

#include "model/callresults/diallingproperties.h"
#include "model/core/objecttype.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/tasks/task.h"
#include "server/app/delayedmessage.h"
#include "server/app/qelapp.h"
#include "server/groups/groupruntime.h"
#include "server/stats/statgroupmembership.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/telephony/telephonylink.h"
#include "tevcmn/timetools.h"

namespace {

// Supervisor actions of a membership change, by change kind: on the agent, on the group.
struct CMembershipActionCodes {
    SHORT nKind;
    LONG nAgentAction;
    LONG nGroupAction;
};
// Kinds 1 and 2 are the ones passed by RecordGroupMembershipAdded and
// RecordGroupMembershipRemoved. A removal, kind 2, logs action 105 on the agent and 401 on the
// group. A kind without a row logs no action but still gets its statistics record.
constexpr CMembershipActionCodes MEMBERSHIP_ACTIONS[] = {
    {1, 104, 400},
    {2, 105, 401},
    {3, 106, 402},
    {4, 107, 403},
};

}  // namespace

// Compares, group by group, the task id noted in the group runtime (-1 for none) with the
// configured task, and sends a start or stop only where they differ or the running lists require
// it. Repeating the call without a change therefore sends nothing. nDelayedGroupId names the one
// group whose start is scheduled instead of sent at once.
void CQelApp::UpdatePredictiveDialling(LONG nDelayedGroupId)
{
    // Predictive dialling lives at the telephony server; without it there is nothing to keep in step.
    IGroupRuntime* pGroups = m_pGroupRuntime.load();
    ITelephonyLink* pLink = m_pTelephonyLink;
    if (!pGroups || !pLink)
        return;
    COutboundGroup::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const COutboundGroup> pGroup = loop.GetNext();
        if (!pGroup)
            continue;
        const LONG nGroupId = pGroup->GetId();
        const LONG nTaskId = pGroup->GetTaskId();
        // Stop and note belong together: without the -1 the next pass would take the group as
        // still dialling and not start it again.
        auto stop = [&] {
            pLink->SendPredictiveStop(nGroupId);
            pGroups->SetPredictiveTaskId(nGroupId, -1);
        };
        std::shared_ptr<const CDiallingProperties> pSettings;
        if (nTaskId > 0)
            pSettings = pGroup->GetDialingSettings();
        // No task, no settings and another dialling method all count as not predictive. The
        // settings are fetched only for a task id above 0, so the null test has to come before the
        // method is read.
        if (nTaskId <= 0 || !pSettings || pSettings->GetDialingMethod() != DIALING_PREDICTIVE) {
            if (pGroups->GetPredictiveTaskId(nGroupId) != -1)
                stop();
            continue;
        }
        const LONG nRunning = pGroups->GetPredictiveTaskId(nGroupId);
        // The group has moved to another task. With 7 noted and 9 configured, this stops 7 and
        // notes -1; the code below then starts the group and notes 9, provided a list is running.
        if (nRunning != nTaskId && nRunning != -1)
            stop();
        const bool bActive = pGroup->HasRunningList();
        // Read again and not taken from nRunning, because the stop above may just have set it to
        // -1.
        if (pGroups->GetPredictiveTaskId(nGroupId) == nTaskId) {
            if (!bActive)
                stop();
        } else if (bActive) {
            if (nGroupId == nDelayedGroupId)
                ScheduleDelayedMessage(CDelayedMessage::KIND_PREDICTIVE_LIST_START, nGroupId);
            else
                pLink->SendPredictiveStart(nGroupId);
            // Noted for a scheduled start too, so that a further pass before the message is
            // handled does not start the group a second time.
            pGroups->SetPredictiveTaskId(nGroupId, nTaskId);
        }
    }
}

// Writes two supervisor actions, one on the agent and one on the group, and one statistics record.
// An unknown source returns false before anything is written.
bool CQelApp::RecordGroupMembershipChange(int nSourceId, SHORT nKind, SHORT nGroupType, LONG nGroupId, LONG nAgentId)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource)
        return false;
    for (const CMembershipActionCodes& codes : MEMBERSHIP_ACTIONS) {
        if (codes.nKind != nKind)
            continue;
        LogSupervisorAction(nSourceId, static_cast<SHORT>(EObjectType::Agent), nAgentId, codes.nAgentAction, CString());
        LogSupervisorAction(nSourceId, nGroupType, nGroupId, codes.nGroupAction, CString());
    }
    auto pRecord = new CStatGroupMembership;
    pRecord->nKind = nKind;
    pRecord->odtTime = CTimeTools::GetCurrentTimeUTC();
    pRecord->nSupervisorId = pSource->GetAgentId();
    pRecord->nGroupType = nGroupType;
    pRecord->nGroupId = nGroupId;
    pRecord->nAgentId = nAgentId;
    // The writer frees what it received; a post that failed (logged) leaves it here.
    if (!PostToStatDbThread(WM_STAT_SAVE_STAT_GROUP_MEMBERSHIP, reinterpret_cast<WPARAM>(pRecord), 0))
        delete pRecord;
    // True means that the source was known; a failed post to the statistics thread does not change
    // the result.
    return true;
}

bool CQelApp::RecordGroupMembershipAdded(int nSourceId, SHORT nGroupType, LONG nGroupId, LONG nAgentId)
{
    return RecordGroupMembershipChange(nSourceId, 1, nGroupType, nGroupId, nAgentId);
}

bool CQelApp::RecordGroupMembershipRemoved(int nSourceId, SHORT nGroupType, LONG nGroupId, LONG nAgentId)
{
    return RecordGroupMembershipChange(nSourceId, 2, nGroupType, nGroupId, nAgentId);
}
