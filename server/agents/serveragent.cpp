// The server's side of an agent: companions, status texts, rights, pause-alarm text, edit merge, outbound
// categories and reasons for no call.
#include "server/agents/serveragent.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agentsharedstate.h"
#include "model/agents/pause.h"
#include "model/blocks/alarmtext.h"
#include "model/core/mainthreadmessages.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/restriction.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "server/agents/roundrobinidlist.h"
#include "server/agents/agentsockets.h"
#include "server/app/qelapp.h"
#include "server/groups/outboundgroupserver.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// The status texts by code, as the administration GUI shows them.
const char16_t* const kStatusTexts[] = {
    u"Logged off",
    u"Ready",
    u"Having a break",
    u"Inbound call",
    u"Outbound call",
    u"Manual call",
    u"Clerical work (inbound)",
    u"Clerical work (outbound)",
    u"Processing email",
    u"Processing fax",
    u"Processing voice mail",
    u"Processing Web",
    u"Off Hook",
    u"Call me processing",
    u"Key-in",
    u"CAPI connection",
    u"Selecting",
    u"Brief",
    u"Predictive dialing",
};
// Works out what the server tells or decides about an agent: its status texts, rights, pause
// alarms, merged edits, outbound categories and the reasons why it gets no call. The functions
// read the agent and the object registries afresh on each call. Questions about task loading,
// surveys and a group's own reasons go through one replaceable services pointer, read by
// Outbound(). A category refresh started off the main thread is posted as a heap request, which
// OnUpdateAgentQuotaCategories takes over before it calls the same refresh function again.
constexpr LONG kStatusCount = static_cast<LONG>(std::size(kStatusTexts));

// The application's side; the task, survey and outbound-group run-times it would ask are still to come,
// so a task counts as loaded, a survey has no skill questions and a group gives no reasons of its own.
class CAppOutboundServices : public IAgentOutboundServices {
public:
    bool IsMainThread() override
    {
        const CQelApp* pApp = GetQelApp();
        return pApp && pApp->IsOnMainThread();
    }
    bool PostToMainThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        return ::PostToMainThread(nMessage, wParam, lParam) != FALSE;
    }
    bool IsTaskLoaded(LONG) override { return true; }
    bool IsTaskImporting(LONG) override { return false; }
    bool SetTaskReady(LONG, UINT, LPARAM) override { return false; }
    void GetSurveySkillCategories(LONG, const CAgent&, CContactCategoryArray& arrOut) override
    {
        arrOut.Add(CAgentState::GetEmptyCategory());
    }
    bool IsSurveyTargetReached(LONG) override { return false; }
    CString GetSurveyQuotaStatus(LONG, const CAgent&) override { return CString(); }
    // Takes ownership of the list from outboundgroup::GetReasonsNoCall and appends its entries
    // behind those already in listOut; a null list or an unknown group adds nothing.
    void GetOutboundGroupReasonsNoCall(LONG nGroupId, const CAgent& agent, CList<CReasonNoCall>& listOut) override
    {
        const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId);
        if (!pGroup) return;
        const std::unique_ptr<CList<CReasonNoCall>> pReasons(outboundgroup::GetReasonsNoCall(*pGroup, agent.GetId()));
        if (!pReasons) return;
        for (POSITION pos = pReasons->GetHeadPosition(); pos;) listOut.AddTail(pReasons->GetNext(pos));
    }
};

CAppOutboundServices g_appOutbound;
std::atomic<IAgentOutboundServices*> g_pOutbound{&g_appOutbound};

IAgentOutboundServices& Outbound()
{
    return *g_pOutbound.load();
}

void CreateCompanions(std::shared_ptr<CRoundRobinIdList>& pMemberships, std::shared_ptr<CAgentState>& pState,
                      std::shared_ptr<CAgentSockets>& pSockets, const std::shared_ptr<CQuotaCategoryAnswers>& pQuotaAnswers)
{
    pMemberships = std::make_shared<CRoundRobinIdList>();
    pState = std::make_shared<CAgentState>(pQuotaAnswers);
    pSockets = std::make_shared<CAgentSockets>();
}

bool IsSurveyTask(LONG nTaskId)
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId, false);
    return pTask && pTask->IsSurveyTask();
}

CReasonNoCall Reason(SHORT nReason, const CString& strText)
{
    CReasonNoCall reason;
    reason.m_nReason = nReason;
    reason.m_strText1 = strText;
    return reason;
}

}  // namespace

namespace serveragent {

void InstallCompanionFactory()
{
    CAgent::SetCompanionFactory(&CreateCompanions);
}

// Null brings back the built-in services. The pointer is not owned here, and a replaced object
// must outlive calls still running on the reference from Outbound(). The atomic store lets other
// threads read the pointer meanwhile.
void SetOutboundServices(IAgentOutboundServices* pServices)
{
    g_pOutbound.store(pServices ? pServices : &g_appOutbound);
}

// ---- Status texts ----

bool IsWorking(const CAgent& agent)
{
    const LONG nStatus = agent.GetStatusId();
    ASSERT(nStatus >= 0 && nStatus < kStatusCount);
    // Codes 3 to 13 run from inbound call to call-me processing; 2 (a break), 14 (key-in) and 18
    // (predictive dialing) lie outside.
    return nStatus >= 3 && nStatus <= 13;
}

CString GetStatusText(const CAgent& agent)
{
    const LONG nStatus = agent.GetStatusId();
    if (nStatus < 0 || nStatus >= kStatusCount) {
        ASSERT(!"CAgent: unknown status code");
        return CString();
    }
    // Only status 2 depends on more than the code. It shows the pause's name, an empty text for a
    // deleted pause, and "Coverage" or "Having a break" when no pause object is found.
    if (nStatus != 2)
        return CString(kStatusTexts[nStatus]);
    const LONG nPauseId = agent.GetCurrentPauseId();
    if (const std::shared_ptr<const CPause> pPause = CPause::GetObject(nPauseId, false))
        return pPause->IsDeleted() ? CString() : pPause->GetName();
    return CString(nPauseId == CAgentSharedState::PAUSE_COVERAGE ? u"Coverage" : kStatusTexts[2]);
}

// Unlike GetStatusText, this prefers the pause's description, falls back to its name, and still
// answers for a deleted pause.
CString GetPauseText(const CAgent& agent)
{
    const LONG nPauseId = agent.GetCurrentPauseId();
    if (const std::shared_ptr<const CPause> pPause = CPause::GetObject(nPauseId, false))
        return pPause->GetDescription().IsEmpty() ? pPause->GetName() : pPause->GetDescription();
    return CString(nPauseId == CAgentSharedState::PAUSE_COVERAGE ? u"Coverage" : u"No pause reason specified");
}

CString GetStateText(const CAgent& agent)
{
    CPropertyList list;
    agent.WriteStateToPropertyList(list);
    return list.GetString();
}

bool HasRight(const CAgent& agent, LONG nRight, SHORT nObjectType, LONG nObjectId)
{
    const LONG nProfileId = agent.GetRestrictionId();
    // A negative id means there is no profile to ask: the built-in user then has every right and
    // all other agents none. An id that finds no profile gives no right either.
    if (nProfileId < 0)
        return agent.GetId() == CAgent::BUILTIN_USER_ID;
    const std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(nProfileId);
    return pProfile && pProfile->GetManagement().HasRight(nRight, nObjectType, nObjectId);
}

// An empty name gives 0 and an unmatched one -1, so callers can tell the two apart. Case is
// ignored and deleted agents are skipped; among equal names the first in the list wins.
LONG FindIdByDisplayName(const CString& strDisplayName)
{
    if (strDisplayName.IsEmpty())
        return 0;
    CList<std::shared_ptr<const CAgent>> listAgents;
    CAgent::GetObjects(listAgents, false);
    for (POSITION pos = listAgents.GetHeadPosition(); pos;) {
        const std::shared_ptr<const CAgent>& pAgent = listAgents.GetNext(pos);
        if (pAgent && !pAgent->IsDeleted() && pAgent->GetDisplayName().CompareNoCase(strDisplayName) == 0)
            return pAgent->GetId();
    }
    return -1;
}

// ---- Pause-alarm text ----

CString GetPauseAlarmsText(const CAgent& agent)
{
    CList<std::shared_ptr<const CPause>> listPauses;
    CPause::GetObjects(listPauses, false);
    std::vector<LONG> vecPauseIds;
    for (POSITION pos = listPauses.GetHeadPosition(); pos;) {
        const std::shared_ptr<const CPause>& pPause = listPauses.GetNext(pos);
        if (pPause && !pPause->IsDeleted())
            vecPauseIds.push_back(pPause->GetId());
    }
    // Sorted by id so that the same alarms give the same text, whatever order the pauses are
    // listed in.
    std::sort(vecPauseIds.begin(), vecPauseIds.end());
    CString strText;
    for (LONG nPauseId : vecPauseIds) {
        bool bEnabled = false;
        COleDateTimeSpan spanThreshold;
        // Disabled alarms are left out, so an entry needs no flag: pause 5 at 300 seconds and
        // pause 7 at 60 give "5:300;7:60;".
        if (!agent.GetPauseAlarm(nPauseId, bEnabled, spanThreshold) || !bEnabled)
            continue;
        const LONG nSeconds = alarmtext::SpanToSeconds(spanThreshold);
        if (nSeconds >= 0)
            strText.AppendFormat(u"%d:%d;", static_cast<int>(nPauseId), static_cast<int>(nSeconds));
    }
    return strText;
}

// Entries are applied one by one to the agent's present alarms, so this function does not touch a
// pause the text leaves out. A malformed entry, or one for a missing or deleted pause, is skipped
// and the rest still count.
void SetPauseAlarmsFromText(CAgent& agent, const CString& strText)
{
    CStringArray arrEntries;
    CStaticTools::LireChaineSeparateurString(strText, u';', arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i) {
        CStringArray arrParts;
        CStaticTools::LireChaineSeparateurString(arrEntries[i], u':', arrParts);
        const INT_PTR nParts = arrParts.GetSize();
        // Two parts are id and seconds, as GetPauseAlarmsText writes them, and mean enabled; three
        // parts have the enabled flag in the middle. The seconds come last in both forms, hence
        // nParts - 1 below.
        if (nParts != 2 && nParts != 3)
            continue;
        LONG nPauseId = 0, nSeconds = 0;
        bool bEnabled = true;
        if (!CStaticTools::IsLong(arrParts[0], nPauseId) || !CStaticTools::IsLong(arrParts[nParts - 1], nSeconds))
            continue;
        if (nParts == 3 && !CStaticTools::IsBool(arrParts[1], bEnabled))
            continue;
        if (!CPause::ExistsNotDeleted(nPauseId))
            continue;
        agent.SetPauseAlarm(nPauseId, bEnabled, COleDateTimeSpan(0, 0, 0, static_cast<int>(nSeconds)));
    }
}

// ---- Supervisor edits ----

void TakeHiddenValuesFrom(CAgent& agent, const CAgent& stored, LONG nSupervisorId)
{
    // In these three fields -2 marks a value that the edit does not set, so the stored one is
    // kept. -1 is not such a mark and stays as sent.
    if (agent.GetCoverageRouteId() == -2)
        agent.SetCoverageRouteId(stored.GetCoverageRouteId());
    if (agent.GetRestrictionId() == -2)
        agent.SetRestrictionId(stored.GetRestrictionId());
    if (agent.GetOutboundGroupId() == -2)
        agent.SetOutboundGroupId(stored.GetOutboundGroupId());

    const std::shared_ptr<const CAgent> pSupervisor = CAgent::GetObject(nSupervisorId, false);
    if (!pSupervisor)
        return;
    CList<std::shared_ptr<const CSkill>> listSkills;
    CSkill::GetObjects(listSkills, false);
    const SHORT nSkillType = static_cast<SHORT>(EObjectType::Skill);
    for (POSITION pos = listSkills.GetHeadPosition(); pos;) {
        const std::shared_ptr<const CSkill>& pSkill = listSkills.GetNext(pos);
        if (!pSkill || pSkill->IsDeleted())
            continue;
        const LONG nSkillId = pSkill->GetId();
        CObjectSkillValue::SkillValue value;
        const bool bSent = agent.GetSkillValues().Lookup(nSkillId, value) && value.m_nValue != -1;
        // The stored value wins when the skill is absent or sent as -1, and also when the
        // supervisor is not allowed the skill: a 5 sent for such a skill is replaced by the stored
        // value.
        if (!bSent || !pSupervisor->IsObjectAllowed(nSkillType, nSkillId))
            agent.SetSkillValue(nSkillId, stored.GetSkillValue(nSkillId));
    }
}

// Answers true on every path, also when nothing was changed, so the result does not show whether
// the group moved. -2 and below leave the group alone, -1 is passed on without an existence check,
// and any other id must be a group that is not deleted.
bool ChangeOutboundGroup(const CAgent& agent, int nSourceId, LONG nGroupId)
{
    if (nGroupId <= -2)
        return true;
    if (nGroupId != -1 && !COutboundGroup::ExistsNotDeleted(nGroupId))
        return true;
    if (CQelApp* pApp = GetQelApp())
        pApp->ChangeAgentOutboundGroup(nSourceId, agent.GetId(), nGroupId);
    // The administration window's group and agent views would be refreshed here; there is none.
    return true;
}

// ---- Outbound categories ----

void UpdateOutboundQuotaCategories(const CAgent& agent, bool bRefill)
{
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(agent.GetOutboundGroupId(), false);
    if (!pGroup)
        return;
    const LONG nTaskId = pGroup->GetTaskId();
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId, false);
    if (!pTask)
        return;
    IAgentOutboundServices& services = Outbound();
    // The request belongs to the receiver only once the call has returned true; on false it is
    // still owned here and must be freed.
    const auto post = [&](bool (IAgentOutboundServices::*pfnPost)(LONG, UINT, LPARAM), LONG nTarget) {
        auto* pRequest = new CAgentQuotaCategoriesRequest{agent.GetId(), bRefill ? 1 : 0};
        if (!(services.*pfnPost)(nTarget, WM_MAIN_UPDATE_AGENT_QUOTA_CATEGORIES, reinterpret_cast<LPARAM>(pRequest)))
            delete pRequest;  // the failed post has been logged; the refresh does not happen
    };
    if (services.IsTaskLoaded(nTaskId)) {
        // From here on the categories are changed on the main thread only. Another thread sends a
        // request there with WPARAM 1, since the handler ignores 0; it carries the agent's id, not
        // a pointer, so the agent is looked up again on arrival.
        if (!services.IsMainThread()) {
            auto* pRequest = new CAgentQuotaCategoriesRequest{agent.GetId(), bRefill ? 1 : 0};
            if (!services.PostToMainThread(WM_MAIN_UPDATE_AGENT_QUOTA_CATEGORIES, 1, reinterpret_cast<LPARAM>(pRequest)))
                delete pRequest;
            return;
        }
        const std::shared_ptr<CAgentState>& pState = agent.GetServerState();
        ASSERT(pState);
        if (!pState)
            return;
        // A refill empties the skill categories first, so that the new ones do not mix with the
        // old. The quota categories are cleared in both modes; without a refill the skill
        // categories stay.
        if (bRefill)
            pState->ClearSkillCategories();
        pState->ClearQuotaCategories();
        if (!bRefill)
            return;
        if (pTask->IsSurveyTask()) {
            CContactCategoryArray arrCategories;
            services.GetSurveySkillCategories(nTaskId, agent, arrCategories);
            pState->SetSkillCategories(arrCategories, true);
        } else {
            pState->AddSkillCategory(CAgentState::GetEmptyCategory());
        }
        return;
    }
    if (services.IsTaskImporting(nTaskId)) {
        // The agent is expected to be logged off while its task imports.
        ASSERT(agent.GetStatusId() == 0);
        return;
    }
    // A task that is neither loaded nor importing goes to SetTaskReady together with the request.
    // If that answers false, the categories stay as they are.
    post(&IAgentOutboundServices::SetTaskReady, nTaskId);
}

void OnUpdateAgentQuotaCategories(WPARAM wParam, LPARAM lParam)
{
    // Owned before any check, so that the request is freed on every path, also when wParam is 0.
    std::unique_ptr<CAgentQuotaCategoriesRequest> pRequest(reinterpret_cast<CAgentQuotaCategoriesRequest*>(lParam));
    if (!pRequest || wParam == 0)
        return;
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(static_cast<LONG>(pRequest->nAgentId), false))
        UpdateOutboundQuotaCategories(*pAgent, pRequest->nRefill != 0);
}

// ---- Reasons for no call ----

CString DumpOutboundState(const CAgent& agent)
{
    const LONG nAgentId = agent.GetId();
    const std::shared_ptr<CAgentState>& pState = agent.GetServerState();
    CString strText;
    strText.AppendFormat(u"\tAgent %ld - state:\r\n", nAgentId);
    strText.AppendFormat(u"\t\tState: %ld\r\n", agent.GetStatusId());
    strText.AppendFormat(u"\t\tOutbound group: %ld\r\n", agent.GetOutboundGroupId());
    // All conditions are evaluated while the table is built, before the first of its lines is
    // written. The server state may be null, so each entry that reads it tests it first.
    const struct {
        bool bHolds;
        const char16_t* pszLine;
    } lines[] = {
        {IsWorking(agent), u"\t\tCurrently working\r\n"},
        {pState && pState->GetRequestedPauseId() != 0, u"\t\tPause requested\r\n"},
        {!agent.IsAvailableForOutbound(), u"\t\tNot available for outbound\r\n"},
        {pState && pState->IsOutboundCallRequestInProgress(), u"\t\tOutbound call request in progress\r\n"},
        {pState && pState->IsNumberSelectionByDaemon(), u"\t\tNumber selection by deamon\r\n"},
        {pState && pState->IsSelectingNumber(), u"\t\tSelecting number\r\n"},
    };
    for (const auto& line : lines)
        if (line.bHolds) strText += line.pszLine;
    if (pState)
        pState->DumpOutboundCategories(strText, nAgentId);
    if (const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(agent.GetOutboundGroupId(), false))
        if (IsSurveyTask(pGroup->GetTaskId()))
            strText += Outbound().GetSurveyQuotaStatus(pGroup->GetTaskId(), agent);
    return strText;
}

// The caller owns the returned list. The checks run in a fixed order and the first that applies
// decides: status 0 gives reason 10, any status other than 1 or 18 gives 11, and after that
// availability for outbound decides.
CList<CReasonNoCall>* GetReasonsNoCall(const CAgent& agent)
{
    const LONG nAgentId = agent.GetId();
    // The dump is costly to build, so it is made only when the debug level is above 3.
    if (CAppLog* pLog = GetAppLog(); pLog && pLog->GetDebugLevel() > 3)
        pLog->LogDebug(4, u"Full dump of quota status for agent %ld ...\r\n%s", nAgentId, DumpOutboundState(agent));

    auto* pList = new CList<CReasonNoCall>();
    const LONG nStatus = agent.GetStatusId();
    if (nStatus == 0) {
        pList->AddTail(Reason(10, agent.GetDisplayName()));
        return pList;
    }
    if (nStatus != 1 && nStatus != 18) {
        pList->AddTail(Reason(11, agent.GetDisplayName()));
        return pList;
    }
    const LONG nGroupId = agent.GetOutboundGroupId();
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(nGroupId, false);
    // An available agent is not the obstacle itself, so its group is asked for reasons, and the
    // list stays empty if the group has none. Without a known group the reason is 14.
    if (agent.IsAvailableForOutbound()) {
        if (nGroupId > 0 && pGroup)
            Outbound().GetOutboundGroupReasonsNoCall(nGroupId, agent, *pList);
        else
            pList->AddTail(Reason(14, agent.GetDisplayName()));
        return pList;
    }
    // For an agent that is not available, 12 names the survey whose target is reached; in all
    // other cases 13 names the agent.
    if (pGroup) {
        const std::shared_ptr<const CTask> pTask = CTasks::GetObject(pGroup->GetTaskId(), false);
        if (pTask && pTask->IsSurveyTask() && Outbound().IsSurveyTargetReached(pTask->GetId())) {
            pList->AddTail(Reason(12, pTask->GetName()));
            return pList;
        }
    }
    pList->AddTail(Reason(13, agent.GetDisplayName()));
    return pList;
}

}  // namespace serveragent

// Passes the application's message on to the free function, which takes over the request in
// lParam.
void CQelApp::OnUpdateAgentQuotaCategories(WPARAM wParam, LPARAM lParam)
{
    serveragent::OnUpdateAgentQuotaCategories(wParam, lParam);
}
