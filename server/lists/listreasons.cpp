/*
 * Explains why a list gives no call, as a reason code with texts to fill in. The checks run from
 * the list through its task, survey, contacts and outbound groups to the agents, and the first one
 * that fails decides the answer. Their order matters, because later checks use the task, survey
 * and candidate groups found by earlier ones. Code 0 comes back when no check finds a cause. The
 * same function is also offered through an interface object, so that callers can use it without
 * knowing this namespace.
 */
#include "server/lists/listreasons.h"

#include <set>

#include "model/agents/agent.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "server/groups/listreasonsource.h"
#include "server/groups/outboundgroupserver.h"
#include "server/groups/outboundgroupservices.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listquota.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

constexpr LONG kTelephonyRunning = 2;
constexpr int kTelephony = 1;

// Texts that aren't given stay empty, so one helper serves codes with none to three texts;
// Reason(16, agent, list, time) fills all three.
CReasonNoCall Reason(SHORT nCode, const CString& str1 = CString(), const CString& str2 = CString(), const CString& str3 = CString())
{
    CReasonNoCall reason;
    reason.m_nReason = nCode;
    reason.m_strText1 = str1;
    reason.m_strText2 = str2;
    reason.m_strText3 = str3;
    return reason;
}

// The earliest time the list's categories have contacts, when it lies after now.
bool FutureTime(const CContactList& list, bool bSkill, LONG nAgentId, CString& strTime)
{
    // strTime is written only on success. The callers' conditional expressions rely on this: the
    // call is complete before the chosen branch reads the text. A time equal to now doesn't count
    // as future.
    COleDateTime odtTime;
    if (!list.GetEarliestTimeAvailable(bSkill, kTelephony, odtTime, nAgentId)) return false;
    if (odtTime.GetStatus() != COleDateTime::valid || !(odtTime > CTimeTools::GetCurrentTimeUTC())) return false;
    strTime = CStaticTools::ToString(odtTime, true);
    return true;
}

// A group that has the list but with its entry inactive gives false, just like a group without the
// list.
bool HoldsListActive(const COutboundGroup& group, LONG nListId)
{
    std::vector<ActiveList> arrLists;
    group.GetActiveLists(arrLists);
    for (const ActiveList& entry : arrLists)
        if (entry.Id == nListId && entry.Active) return true;
    return false;
}

// The agent's skill categories are fetched anew on each call, which counts when this runs inside
// the agent loop.
bool HasSkillContacts(const CContactList& list, LONG nAgentId)
{
    std::vector<CContactCategory> arrSkills;
    CContactListDB::GetAgentSkillCategories(nAgentId, arrSkills);
    return list.HasSkillContactsAvailable(arrSkills, nAgentId);
}

// Lengths 0 and -1 both give false, so callers skip the per-agent quota check for a quota without
// categories as well as for one that can't be judged.
bool SurveyHasQuota(const CSurveyTask& survey)
{
    return listquota::QuotaCategoryLength(survey) > 0;
}

}  // namespace

CReasonNoCall listreasons::GetReasonNoCall(const CContactList& list, LONG nAgentId, LONG nOutboundGroupId)
{
    const CString strList = list.GetName();
    // 1. The list's telephony.
    if (list.GetTelephonyState() != kTelephonyRunning) return Reason(30, strList);
    // 2. Its task, directly or through its project.
    std::shared_ptr<const CTask> pTask;
    // A project that is found but whose task isn't ends with code 0. If the project itself isn't
    // found, the list's own task id is tried below, and only its failure gives 31.
    if (list.GetTargetType() == CContactListBase::TARGET_PROJECT) {
        if (const std::shared_ptr<const CProject> pProject = CProject::GetObject(list.GetTargetId())) {
            pTask = CTasks::GetObject(pProject->GetTaskId());
            if (!pTask) return Reason(0);
        }
    }
    if (!pTask) {
        pTask = CTasks::GetObject(list.GetTaskId());
        if (!pTask) return Reason(31, strList);
    }
    const CString strTask = pTask->GetName();
    // Null for a task that isn't a survey; the target, category, skill and quota checks are then
    // passed over.
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(pTask->GetId());
    // 3. The survey's target.
    if (pSurvey && outboundgroup::GetServices().IsSurveyTargetReached(pSurvey->GetId())) return Reason(32, strTask);
    // 4. Contacts.
    CString strTime;
    if (pSurvey) {
        // Surveys are tested twice: no contacts in the categories gives 33 or 34, contacts of
        // which none is available now gives 35 or 36. The even code of each pair is the one that
        // carries a future time.
        if (list.GetCategorySizesTotal(kTelephony) <= 0)
            return FutureTime(list, false, nAgentId, strTime) ? Reason(34, strList, strTime) : Reason(33, strList);
        if (list.GetAvailableContacts(kTelephony) == 0)
            return FutureTime(list, false, 0, strTime) ? Reason(36, strList, strTime) : Reason(35, strList);
    } else if (list.GetAvailableContacts(kTelephony) == 0) {
        return FutureTime(list, false, 0, strTime) ? Reason(34, strList, strTime) : Reason(33, strList);
    }
    // 5. Outbound groups.
    std::set<LONG> setCandidates;
    bool bWorking = false;
    // The given group is used alone only if it holds the list active. Otherwise the groups of the
    // list's task become candidates, including those where the list is inactive; one active group
    // among them is enough to pass.
    const std::shared_ptr<const COutboundGroup> pGiven = nOutboundGroupId > 0 ? COutboundGroup::GetObject(nOutboundGroupId) : nullptr;
    if (pGiven && HoldsListActive(*pGiven, list.GetId())) {
        setCandidates.insert(pGiven->GetId());
        bWorking = true;
    } else {
        COutboundGroup::Loop groups(false);
        while (groups.HasNext()) {
            const std::shared_ptr<const COutboundGroup> pGroup = groups.GetNext();
            if (!pGroup || pGroup->IsKeyIn() || pGroup->GetTaskId() != list.GetTaskId()) continue;
            setCandidates.insert(pGroup->GetId());
            if (HoldsListActive(*pGroup, list.GetId())) bWorking = true;
        }
    }
    if (setCandidates.empty()) return Reason(41, strTask);
    if (!bWorking) return Reason(42, strTask);
    // 6. The agent asked about.
    if (nAgentId > 0) {
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
        // An unknown agent, or a task that isn't a survey, has nothing to test here and goes on to
        // the waiting contacts.
        if (pAgent && pSurvey) {
            const CString strAgent = pAgent->GetName();
            if (!HasSkillContacts(list, nAgentId))
                return FutureTime(list, true, 0, strTime) ? Reason(16, strAgent, strList, strTime) : Reason(15, strAgent, strList);
            if (SurveyHasQuota(*pSurvey) && !list.HasQuotaContactsAvailable(*pSurvey, *pAgent))
                return FutureTime(list, false, 0, strTime) ? Reason(18, strAgent, strList, strTime) : Reason(17, strAgent, strList);
        }
    } else {
        // 7. Any agent of the groups.
        bool bMember = false, bLoggedOn = false, bOutbound = false, bStatus = false, bSkill = false, bQuota = false;
        // Each flag records that at least one agent got that far, and the first flag still false
        // gives the reason. With one agent logged off and another logged on but not available for
        // outbound, the answer is 45. The loop ends at the first agent who passes everything.
        CAgent::Loop agents(false);
        while (agents.HasNext()) {
            const std::shared_ptr<const CAgent> pAgent = agents.GetNext();
            if (!pAgent || !setCandidates.count(pAgent->GetOutboundGroupId())) continue;
            bMember = true;
            if (pAgent->GetStatusId() == 0) continue;
            bLoggedOn = true;
            if (!pAgent->IsAvailableForOutbound()) continue;
            bOutbound = true;
            if (pAgent->GetStatusId() != 1 && pAgent->GetStatusId() != 18) continue;
            bStatus = true;
            if (pSurvey) {
                if (!HasSkillContacts(list, pAgent->GetId())) continue;
                bSkill = true;
                if (SurveyHasQuota(*pSurvey) && !list.HasQuotaContactsAvailable(*pSurvey, *pAgent)) continue;
                bQuota = true;
            }
            break;
        }
        if (!bMember) return Reason(43, strTask);
        if (!bLoggedOn) return Reason(44, strTask);
        if (!bOutbound) return Reason(45, strTask);
        if (!bStatus) return Reason(46, strTask);
        // The skill and quota flags are set only for surveys, so both tests must ask for pSurvey
        // first; otherwise other tasks would always fail here.
        if (pSurvey && !bSkill) return FutureTime(list, true, 0, strTime) ? Reason(38, strList, strTime) : Reason(37, strList);
        if (pSurvey && !bQuota) return FutureTime(list, false, 0, strTime) ? Reason(40, strList, strTime) : Reason(39, strList);
    }
    // 8. Contacts available now that wait for particular agents.
    const std::shared_ptr<CContactListState> pState = list.GetListState();
    bool bFree = false;
    std::vector<LONG> arrOthers;
    if (pState) {
        const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
        // The time entries are keyed by agent id, with 0 for contacts that anyone may get. Asked
        // about agent 7, a due entry for 0 or 7 settles the matter and leaves both loops, while
        // one for 9 is collected. Entries still in the future are ignored.
        pState->ReadQuotaTable(kTelephony, [&](const CContactListTypes::QuotaCategoryTable& table) {
            for (const auto& [category, data] : table) {
                if (data.nCount <= 0 || !data.pTimes) continue;
                for (const auto& [nFor, odtFrom] : *data.pTimes) {
                    if (odtFrom > odtNow) continue;
                    if (nFor == 0 || nFor == nAgentId) {
                        bFree = true;
                        return;
                    }
                    arrOthers.push_back(nFor);
                }
            }
        });
    }
    if (!bFree && !arrOthers.empty()) {
        CString strNames;
        std::set<LONG> setNamed;
        for (const LONG nOther : arrOthers) {
            // An agent can appear under several categories, so ids 9, 4, 9 give two names, in the
            // order first met.
            if (!setNamed.insert(nOther).second) continue;
            if (!strNames.IsEmpty()) strNames += u",";
            strNames += CAgent::GetName(nOther, false);
        }
        return nAgentId > 0 ? Reason(19, strList, strNames) : Reason(47, strList, strNames);
    }
    return Reason(0);
}

IListReasonSource& listreasons::GetSource()
{
    class CListReasons : public IListReasonSource {
    public:
        CReasonNoCall GetReasonNoCall(const CContactList& list, LONG nAgentId, LONG nOutboundGroupId) override
        {
            // The qualified name is needed: unqualified, the call would find this member itself
            // and recurse without end.
            return listreasons::GetReasonNoCall(list, nAgentId, nOutboundGroupId);
        }
    };
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // but must not delete it.
    static CListReasons s_reasons;
    return s_reasons;
}
