/*
 * Finds contacts for the waiting agents of one outbound group and hands them to the main thread,
 * and fills the batches the telephony server asks for in predictive dialling. A check reads the
 * group's task and dialling settings, goes through a copy of the logged-on agents and requests
 * contacts for those who are eligible. It then schedules its successor: at once when somebody was
 * served, otherwise by a timer. Ownership of a contact message passes to the main thread when the
 * post succeeds; when it fails, the contacts go back to their lists and the agent is freed.
 * Predictive batches arrive as separate messages and bypass the eligibility check.
 */
#include "server/groups/outboundgroupthread.h"

#include <memory>
#include <set>
#include <vector>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/agents/agentsharedstate.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/contact.h"
#include "model/core/mainthreadmessages.h"
#include "model/groups/outboundgroup.h"
#include "model/settings/settings.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "platform/msgloop.h"
#include "platform/timeutil.h"
#include "server/agents/agentstate.h"
#include "server/agents/serveragent.h"
#include "server/groups/outboundgrouphost.h"
#include "server/groups/outboundgroupserver.h"

namespace {

constexpr int SETTING_CONFIRM_PREVIEW_NUMBER = 105;
constexpr LONG STATUS_NOT_LOGGED_ON = 0;
constexpr LONG STATUS_WAITING = 1;

// Null when there is no log or its level is too low, so callers skip the formatting as well as the
// output.
CAppLog* DebugLog(int nLevel)
{
    CAppLog* pLog = GetAppLog();
    return pLog && pLog->GetDebugLevel() >= nLevel ? pLog : nullptr;
}

// The strings are static so that the returned reference stays valid after the call.
const CString& YesNo(bool b)
{
    static const CString strYes(u"yes");
    static const CString strNo(u"no");
    return b ? strYes : strNo;
}

}  // namespace

COutboundGroupThread::COutboundGroupThread(LONG nGroupId)
    : CWinThreadEx(WM_OUTBOUND_START, WM_OUTBOUND_PREDICTIVE_BATCH, WM_OUTBOUND_START), m_nGroupId(nGroupId)
{
    // A member of the group's state, which outlives the thread.
    m_bAutoDelete = FALSE;
}

COutboundGroupThread::~COutboundGroupThread() = default;

void COutboundGroupThread::GetThreadName()
{
    m_strName.Format(u"Outbound group thread (ID %ld)", m_nGroupId);
}

int COutboundGroupThread::ExitInstance()
{
    // The thread object outlives this run and can be started again, so no timer id may be left
    // over for the next one.
    KillRecheck();
    return CWinThreadEx::ExitInstance();
}

BOOL COutboundGroupThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case WM_OUTBOUND_START:
        OnStart();
        return TRUE;
    case WM_OUTBOUND_CHECK_AGENTS:
        OnCheckAgents();
        return TRUE;
    case WM_OUTBOUND_PREDICTIVE_BATCH:
        OnPredictiveBatch(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return TRUE;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    default:
        return CWinThreadEx::OnThreadMessage(nMsg, wParam, lParam);
    }
}

void COutboundGroupThread::OnStart()
{
    PostRangeMessage(WM_OUTBOUND_CHECK_AGENTS, 0, 0);
}

void COutboundGroupThread::OnTimer(UINT_PTR nTimerId)
{
    // A message from a timer that has since been killed or replaced carries another id and is
    // dropped; 0 stands for no timer.
    if (nTimerId == 0 || nTimerId != m_nTimerId) return;
    // Makes the timer a one-shot: the check that follows decides itself whether and for how long
    // to arm it again.
    KillRecheck();
    PostRangeMessage(WM_OUTBOUND_CHECK_AGENTS, 0, 0);
}

void COutboundGroupThread::ArmRecheck(UINT nElapseMs)
{
    // At most one recheck is armed at a time; a new one replaces the old.
    KillRecheck();
    m_nTimerId = ::SetTimer(0, nElapseMs);
}

void COutboundGroupThread::KillRecheck()
{
    if (m_nTimerId != 0) ::KillTimer(m_nTimerId);
    m_nTimerId = 0;
}

// Runs on the caller's thread, so it reads just the atomic time stamp and leaves the check itself
// to the group's thread. A stamp of 0 means that no check has run yet.
void COutboundGroupThread::CheckResponsive()
{
    // The stamp is read before the clock. The other way round, a check in between could leave a
    // stamp later than the clock value, and the unsigned difference would wrap to a huge delay.
    const ULONGLONG nLast = m_nLastCheckTick.load();
    if (nLast == 0) return;
    const ULONGLONG nElapsed = GetTickCount64() - nLast;
    if (nElapsed <= LATE_CHECK_MS) return;
    if (CAppLog* pLog = DebugLog(1))
        pLog->LogDebug(1, u"Outbound group %ld hasn't checked the agents for %llu ms - forcing check now", m_nGroupId,
                       nElapsed);
    PostRangeMessage(WM_OUTBOUND_CHECK_AGENTS, 0, 0);
}

// False means that nobody can be served for now, and the caller tries again after
// RECHECK_CANNOT_SERVE_MS. The context is then only partly filled and must not be used.
bool COutboundGroupThread::ReadCheckContext(const COutboundGroup& group, CCheckContext& context)
{
    IOutboundGroupServices& services = outboundgroup::GetServices();
    context.nTaskId = group.GetTaskId();
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(context.nTaskId);
    if (!pTask || pTask->IsDeleted() || pTask->IsCompleted()) return false;
    if (!outboundgroup::HasLoggedOnAgents(group)) return false;
    const std::shared_ptr<const CDiallingProperties> pSettings = group.GetDialingSettings();
    if (!pSettings) {
        ASSERT(!"outbound group without dialling properties");
        return false;
    }
    context.nMethod = pSettings->GetDialingMethod();
    // The telephony server paces predictive dialling itself and asks for its batches.
    if (context.nMethod == DIALING_PREDICTIVE && services.HasTelephonyLink()) return false;
    // A blocked task does not end the check here; HandOverSingleContact refuses it, while the
    // preview path does not look at the flag.
    context.bTaskBlocked = services.IsTaskTemporarilyBlocked(context.nTaskId);
    context.bBrief = pSettings->GetBrief();
    context.bPreview = context.nMethod == DIALING_MANUAL_PREVIEW || context.nMethod == DIALING_PREVIEW;
    context.nMaxVisibleCalls = pSettings->GetMaxVisibleCalls();
    return true;
}

void COutboundGroupThread::OnCheckAgents()
{
    const ULONGLONG nNow = GetTickCount64();
    const ULONGLONG nLast = m_nLastCheckTick.load();
    if (nLast != 0 && nNow - nLast > LATE_CHECK_MS) {
        if (CAppLog* pLog = DebugLog(1))
            pLog->LogDebug(1, u"Outbound group %ld hasn't checked the agents for %llu ms - checking now", m_nGroupId,
                           nNow - nLast);
    }
    // Stamps the start of the check, not its end, so the time spent waiting for the lists counts
    // towards the next lateness test.
    m_nLastCheckTick.store(nNow);
    KillRecheck();

    // Neither a message nor a timer is left behind, which ends the cycle of checks during
    // shutdown.
    if (outboundgroup::GetServices().IsStopRequested()) return;
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(m_nGroupId);
    CCheckContext context;
    if (!pGroup || !ReadCheckContext(*pGroup, context)) {
        ArmRecheck(RECHECK_CANNOT_SERVE_MS);
        return;
    }

    std::set<LONG> setAgents;
    // Works on a copy because the requests below block until the lists answer; holding the agents'
    // lock for so long would stall log-ons and log-offs.
    outboundgroup::CopyLoggedOnAgentIds(*pGroup, setAgents);
    bool bHandedOver = false;
    for (const LONG nAgentId : setAgents) {
        if (!IsEligible(nAgentId)) continue;
        const bool bPosted = context.bPreview ? HandOverPreviewContacts(*pGroup, context, nAgentId)
                                              : HandOverSingleContact(*pGroup, context, nAgentId);
        // The hand-over has already run at this point, so a success for one agent does not skip
        // the agents after him.
        bHandedOver = bHandedOver || bPosted;
    }
    // With agents 4 and 9 waiting and a contact found for 4 alone, the next check follows at once.
    // It passes over 4 as long as his number selection flag is set and tries 9 again. If neither
    // gets a contact, the timer spaces out the attempts.
    if (bHandedOver)
        PostRangeMessage(WM_OUTBOUND_CHECK_AGENTS, 0, 0);
    else
        ArmRecheck(RECHECK_NOBODY_SERVED_MS);
}

// An agent qualifies when he is waiting, has asked for no pause, is available for outbound, has no
// call request or number selection in progress and has been in his state long enough.
bool COutboundGroupThread::IsEligible(LONG nAgentId) const
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent) return false;
    const LONG nStatus = pAgent->GetStatusId();
    if (nStatus == STATUS_NOT_LOGGED_ON || serveragent::IsWorking(*pAgent) || nStatus != STATUS_WAITING) return false;
    const std::shared_ptr<CAgentState>& pState = pAgent->GetServerState();
    if (!pState) return false;
    if (pState->GetRequestedPauseId() != 0) return false;
    // IsNumberSelectionByDaemon reads the flag both hand-over methods set, which keeps an agent
    // from getting a second contact while the first is on its way.
    if (!pAgent->IsAvailableForOutbound() || pState->IsOutboundCallRequestInProgress() ||
        pState->IsNumberSelectionByDaemon() || pState->IsSelectingNumber())
        return false;
    if (pAgent->GetOutboundGroupId() != m_nGroupId) {
        ASSERT(!"logged-on agent of another outbound group");
        return false;
    }
    // A state change within the last second may not have reached the agent's client yet. Measured on the
    // process clock to the millisecond: the change time the consoles see is kept to the whole second.
    const std::shared_ptr<CAgentSharedState> pShared = pAgent->GetAgentState();
    if (!pShared) return false;
    const ULONGLONG nChanged = pShared->GetStatusChangeTick();
    const ULONGLONG nNow = GetTickCount64();
    // The first comparison protects the unsigned subtraction: a change at tick 5000 seen from tick
    // 4990 would wrap to a huge age and pass as settled.
    return nNow >= nChanged && nNow - nChanged >= STATE_SETTLE_MS;
}

// Fits a selected contact to the group's task and the agent. A contact that already belongs to the
// task keeps its interview, so it can be continued.
void COutboundGroupThread::PrepareContact(CContact& contact, const CCheckContext& context, LONG nAgentId)
{
    contact.SetBrief(context.bBrief);
    if (contact.GetTaskId() != context.nTaskId) {
        // The interview belongs to the other task: the list row must not point at it any more.
        if (contact.GetSurveyInterviewId() != 0 && contact.GetListId() > 0)
            outboundgroup::GetServices().ResetSurveyLink(contact.GetListId(), contact);
        contact.SetTaskId(context.nTaskId);
        contact.SetSurveyInterviewId(0);
        contact.SetSurveyInterviewState(-1);
        contact.SetSurveyPosition(0);
        contact.SetTaskInterviewGuid(GUID{});
    }
    contact.SetAgentId(nAgentId);
}

// Position 0 stands for a single contact; preview contacts count from 1, so the second of at most
// five is logged as 2 / 5.
void COutboundGroupThread::LogRetrieved(const CCheckContext& context, const CContact& contact, LONG nAgentId,
                                        LONG nPosition)
{
    CAppLog* pLog = DebugLog(4);
    if (!pLog) return;
    const CString strMethod = CDiallingProperties::GetDialingMethodLogName(context.nMethod);
    if (nPosition == 0)
        pLog->LogDebug(4, u"Retrieved contact from database for telephony (%s) - Agent ID: %ld, Brief: %s, %s",
                       strMethod, nAgentId, YesNo(context.bBrief), contact.GetLogText());
    else
        pLog->LogDebug(4, u"Retrieved contact from database for telephony (%s %ld / %ld) - Agent ID: %ld, Brief: %s, %s",
                       strMethod, nPosition, context.nMaxVisibleCalls, nAgentId, YesNo(context.bBrief),
                       contact.GetLogText());
}

bool COutboundGroupThread::HandOverSingleContact(const COutboundGroup& group, const CCheckContext& context,
                                                 LONG nAgentId)
{
    if (context.bTaskBlocked) return false;
    CSmartPtr<CContact> pContact;
    if (!outboundgroup::RequestContactForTelephony(group, nAgentId, pContact) || pContact.IsEmpty()) return false;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    // Set before the post, because the main thread may handle the message as soon as it is queued.
    if (pAgent && pAgent->GetServerState()) pAgent->GetServerState()->SetNumberSelectionByDaemon(true);
    PrepareContact(*pContact, context, nAgentId);
    LogRetrieved(context, *pContact, nAgentId, 0);
    IOutboundGroupServices& services = outboundgroup::GetServices();
    // Comes after PrepareContact, which sets the interview id to 0 for a contact from another
    // task; the seed is thus filled for an interview of this task alone.
    if (pContact->GetSurveyInterviewId() > 0) services.FillInterviewSeed(context.nTaskId, *pContact);
    // The message carries a smart pointer on the heap, which belongs to the receiver once the post
    // succeeds. The local pContact still refers to the contact, so it can be released if the post
    // fails.
    auto* pPosted = new CSmartPtr<CContact>(pContact);
    if (services.PostToMainThread(WM_MAIN_CONTACT_FOR_AGENT, reinterpret_cast<WPARAM>(pPosted), 0)) return true;
    // Nobody else will: give the contact back and free the agent for the next check.
    delete pPosted;
    services.ReleaseContact(*pContact);
    if (pAgent && pAgent->GetServerState()) pAgent->GetServerState()->SetNumberSelectionByDaemon(false);
    return false;
}

// Collects up to nMaxVisibleCalls contacts and sends them in one message. The first miss ends the
// collection, and whatever was found by then is handed over; with none found the agent's flag is
// not touched.
bool COutboundGroupThread::HandOverPreviewContacts(const COutboundGroup& group, const CCheckContext& context,
                                                   LONG nAgentId)
{
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    const std::shared_ptr<CAgentState> pState = pAgent ? pAgent->GetServerState() : nullptr;
    if (!pState || pState->IsSelectingNumber()) return false;

    auto pContacts = std::make_unique<IOutboundGroupServices::CContactArray>();
    for (LONG i = 0; i < context.nMaxVisibleCalls; ++i) {
        CSmartPtr<CContact> pContact;
        if (!outboundgroup::RequestContactForTelephony(group, nAgentId, pContact) || pContact.IsEmpty()) break;
        PrepareContact(*pContact, context, nAgentId);
        LogRetrieved(context, *pContact, nAgentId, i + 1);
        pContacts->push_back(pContact);
    }
    if (pContacts->empty()) return false;

    auto* pRecord = new CContactsForAgentRecord;
    // The record borrows the array while the unique_ptr still owns it. On failure the array is
    // read after the record is deleted, so deleting a record must not delete its array.
    pRecord->pContacts = pContacts.get();
    pRecord->nConfirm = CSettings::GetBool(SETTING_CONFIRM_PREVIEW_NUMBER) ? 1 : 0;
    pState->SetNumberSelectionByDaemon(true);
    IOutboundGroupServices& services = outboundgroup::GetServices();
    if (services.PostToMainThread(WM_MAIN_CONTACTS_FOR_AGENT, static_cast<WPARAM>(nAgentId),
                                  reinterpret_cast<LPARAM>(pRecord))) {
        // Gives up ownership without touching the array, which the main thread may already be
        // using or have deleted.
        pContacts.release();
        return true;
    }
    delete pRecord;
    for (CSmartPtr<CContact>& pContact : *pContacts) services.ReleaseContact(*pContact);
    pState->SetNumberSelectionByDaemon(false);
    return false;
}

// Once the group is found, each way out clears the pending mark; a mark left set would make
// RequestPredictiveBatch refuse further batches for this key.
void COutboundGroupThread::OnPredictiveBatch(LONG nCount, LONG nAgentId)
{
    const std::shared_ptr<const COutboundGroup> pGroup = COutboundGroup::GetObject(m_nGroupId);
    if (!pGroup) return;
    IOutboundGroupServices& services = outboundgroup::GetServices();
    if (services.IsStopRequested()) {
        outboundgroup::ClearPredictiveRequest(*pGroup, nAgentId);
        return;
    }
    const LONG nTaskId = pGroup->GetTaskId();
    const std::shared_ptr<const CDiallingProperties> pSettings = pGroup->GetDialingSettings();
    ASSERT(pSettings);
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    if (!pTask || pTask->IsCompleted()) {
        outboundgroup::ClearPredictiveRequest(*pGroup, nAgentId);
        return;
    }
    const bool bBrief = pSettings && pSettings->GetBrief();
    IOutboundGroupServices::CContactArray arrContacts;
    std::vector<LONG> vecAgentIds;
    for (LONG i = 0; i < nCount; ++i) {
        CSmartPtr<CContact> pContact(new CContact);
        // Consumed also when no contact is found.
        pContact->SetCallId(services.GetNextCallId());
        // A second request is made when the first finds nothing, and two misses in a row end the
        // batch. With nCount 5 and a double miss on the third contact, two contacts are sent and
        // three call ids are used up.
        if (!outboundgroup::RequestContactForTelephony(*pGroup, nAgentId, pContact) &&
            !outboundgroup::RequestContactForTelephony(*pGroup, nAgentId, pContact))
            break;
        pContact->SetBrief(bBrief);
        pContact->SetTaskId(nTaskId);
        // The telephony server dials it.
        pContact->SetAutomaticDial(true);
        pContact->SetUsingTelephony(true);
        if (CAppLog* pLog = DebugLog(4))
            pLog->LogDebug(4, u"Retrieved contact from database for telephony (predictive %ld / %ld) - Agent ID: %ld, "
                              u"Brief: %s, %s",
                           i + 1, nCount, nAgentId, YesNo(bBrief), pContact->GetLogText());
        // Read before the contact's agent is set to 0: the assignment travels in vecAgentIds, at
        // the same index as its contact.
        const LONG nAssigned = pContact->GetAgentId();
        ASSERT(nAgentId <= 0 || nAssigned <= 0 || nAssigned == nAgentId);
        pContact->SetAgentId(0);
        arrContacts.push_back(pContact);
        vecAgentIds.push_back(nAssigned);
    }
    // Cleared before the answer goes out, so a new request prompted by that answer is not refused
    // as still pending. The answer is sent even when no contact was found.
    outboundgroup::ClearPredictiveRequest(*pGroup, nAgentId);
    services.SendPredictiveContacts(m_nGroupId, nTaskId, nAgentId, vecAgentIds, arrContacts);
}
