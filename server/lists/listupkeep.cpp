// The requests that act on a whole running list: the switches between the web and the telephony channel,
// the update from the external data, and the upkeep its settings' changes ask for. The big three are
// recorded as supervisor actions with a "Details" document and handed to the worker; the list's Idle flag
// and the time from which its call-backs are suspended are kept here.
#include <cstdint>
#include <cmath>
#include <mutex>

#include "infra/log/applog.h"
#include "infra/xml/xmlnode.h"
#include "model/contacts/appointmentsettings.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/configdb/configdbsource.h"
#include "server/configdb/qeldb.h"
#include "server/groups/outboundgroupserver.h"
#include "server/lists/listglobalposts.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listoperations.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Guards only the pointer g_pServices, not the object behind it. GetServices hands out the raw
// pointer and its users go on with it after the lock is released, so whoever registers an object
// has to keep it alive until they are done.
std::mutex g_mutexServices;
listoperations::IListOperationServices* g_pServices = nullptr;

LPCTSTR TrueFalse(bool b)
{
    return b ? u"true" : u"false";
}

using listhelpers::Decimal;

void LogDebug(int nLevel, LPCTSTR pszFormat, const CString& strName, LONG nId)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(nLevel, pszFormat, strName.GetString(), nId);
}

}  // namespace

namespace listoperations {

// Without an action log nothing is recorded, and the operation that called goes on all the same.
void RecordAction(int nSourceId, LONG nListId, LONG nAction, const _tagXMLNode& details)
{
    if (ISupervisorActionLog* pLog = ServerServices().pActionLog.load())
        pLog->LogSupervisorAction(nSourceId, kObjectTypeList, nListId, nAction, details.ToXml());
}

// Supplies the source for the overloads that are given none; it is 0 when there is no action log.
int LocalSource()
{
    const ISupervisorActionLog* pLog = ServerServices().pActionLog.load();
    return pLog ? pLog->GetLocalSupervisorSessionId() : 0;
}

// True while the list's state exists and has worker threads. RequestAppointmentCountsAfterQueues
// uses the same test: a worker with threads settles a message it drops through
// CListOperationWorker::Free, so the poster must not settle it again.
bool KeepsPostedBlocks(const CContactList& list)
{
    const auto pState = list.GetListState();
    return pState && pState->HasThreads();
}

void SetServices(IListOperationServices* pServices)
{
    std::lock_guard lock(g_mutexServices);
    g_pServices = pServices;
}

// May return null, and the users here and in the worker test for that before each use.
IListOperationServices* GetServices()
{
    std::lock_guard lock(g_mutexServices);
    return g_pServices;
}

CString FormatSpanHoursMinutes(const COleDateTimeSpan& span)
{
    CString str;
    str.Format(u"%02ld:%02ld", span.GetHours(), span.GetMinutes());
    return str;
}

}  // namespace listoperations

// ---- Channel switching -------------------------------------------------------------------------------------

void CContactList::SwitchContactsFromWebToTelephony(int nSourceId, const COleDateTimeSpan& span, bool bOnlyMailed, bool bAbandoned,
                                                    const JobInstancePtr& pJobInstance, const COleDateTime& odtRequest) const
{
    // The action is recorded before the request is posted, so the log shows it even when the
    // worker later finds no contact to switch.
    _tagXMLNode details;
    details.m_strName = u"Details";
    details.AddChild(u"TimeSinceLastWebActivity", listoperations::FormatSpanHoursMinutes(span));
    details.AddChild(u"OnlyMailed", TrueFalse(bOnlyMailed));
    details.AddChild(u"Abandoned", TrueFalse(bAbandoned));
    listoperations::RecordAction(nSourceId, GetId(), listoperations::kActionChannelSwitch, details);
    auto* pRequest = new listoperations::SWebToTelephony();
    // The worker gets whole minutes, rounded to the nearest: 1 hour 29 minutes 40 seconds is 89.67
    // minutes and goes out as 90.
    pRequest->nMinutes = static_cast<LONGLONG>(std::llround(span.GetTotalMinutes()));
    pRequest->bOnlyMailed = bOnlyMailed;
    pRequest->bAbandoned = bAbandoned;
    // Both blocks go over with the message: the worker's handler takes them into unique_ptrs, and
    // CListOperationWorker::Free deletes them when the message is not handled. VERIFY, unlike
    // ASSERT, still evaluates its argument in a release build, so the post happens there too.
    VERIFY(PostBlocks(*this, listmessages::WM_LIST_WEB_TO_TELEPHONY, pRequest, new listoperations::SJobRequest{pJobInstance, odtRequest}));
}

// For requests without a list job: the null job instance makes the worker skip the mail and the
// closing of the job.
void CContactList::SwitchContactsFromWebToTelephony(const COleDateTimeSpan& span, bool bOnlyMailed, bool bAbandoned) const
{
    SwitchContactsFromWebToTelephony(listoperations::LocalSource(), span, bOnlyMailed, bAbandoned, nullptr, CTimeTools::GetCurrentTimeUTC());
}

void CContactList::SwitchContactsFromTelephonyToWeb(int nSourceId, bool bNotCalled, bool bAllCalled, const CCallResultPairs& pairs,
                                                    const JobInstancePtr& pJobInstance, const COleDateTime& odtRequest) const
{
    // This test comes before the action is recorded, so a request for a list without a loaded web
    // survey leaves only a debug line. Missing services count as no web survey.
    const LONG nTaskId = GetEffectiveTaskId();
    listoperations::IListOperationServices* pServices = listoperations::GetServices();
    if (!pServices || !pServices->IsSurveyLoaded(nTaskId) || !pServices->IsWebSurvey(nTaskId)) {
        LogDebug(2, u"Skipping 'switch telephony to web' request for list %s (ID %ld) because the list isn't attached to a web survey",
                 GetName(), GetId());
        return;
    }
    _tagXMLNode details;
    details.m_strName = u"Details";
    details.AddChild(u"NotCalled", TrueFalse(bNotCalled));
    details.AddChild(u"AllCalled", TrueFalse(bAllCalled));
    details.AddChild(u"CalledResults", CallResultPairsToText(pairs));
    listoperations::RecordAction(nSourceId, GetId(), listoperations::kActionChannelSwitch, details);
    // This test comes after RecordAction, so a request that picks no contact type still shows
    // among the supervisor actions, but nothing reaches the worker.
    if (!bNotCalled && !bAllCalled && pairs.empty()) {
        LogDebug(2, u"Skipping 'switch telephony to web' request for list %s (ID %ld) because no contact type is included", GetName(),
                 GetId());
        return;
    }
    auto* pRequest = new listoperations::STelephonyToWeb();
    pRequest->bNotCalled = bNotCalled;
    pRequest->bAllCalled = bAllCalled;
    pRequest->pairs = pairs;
    VERIFY(PostBlocks(*this, listmessages::WM_LIST_TELEPHONY_TO_WEB, pRequest, new listoperations::SJobRequest{pJobInstance, odtRequest}));
}

void CContactList::SwitchContactsFromTelephonyToWeb(bool bNotCalled, bool bAllCalled, const CCallResultPairs& pairs) const
{
    SwitchContactsFromTelephonyToWeb(listoperations::LocalSource(), bNotCalled, bAllCalled, pairs, nullptr, CTimeTools::GetCurrentTimeUTC());
}

// ---- Update with external data -----------------------------------------------------------------------------

bool CContactList::UpdateWithExternalData(int nSourceId, const std::vector<LONG>* pContactIds,
                                          const std::vector<CContactListField>& vecFields, LONG nContactsToAdd,
                                          const JobInstancePtr& pJobInstance, const COleDateTime& odtRequest) const
{
    // Without a defined external unique ID the update is refused before anything is recorded or
    // posted. This is the one case that returns false.
    if (!GetExternalUniqueIdField().IsDefined()) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Cancelling update with external data for list %s (ID %ld); No external unique ID defined.", GetName(), GetId());
        return false;
    }
    // A null pointer and an empty vector mean the same here: no choice of contacts was made.
    const bool bIds = pContactIds && !pContactIds->empty();
    _tagXMLNode details;
    details.m_strName = u"Details";
    if (bIds) details.AddChild(u"Contacts", CStaticTools::WriteStringSeparatorVectorLong(*pContactIds, u','));
    _tagXMLNode* pFields = details.AddChild(u"FieldsToUpdate");
    for (const CContactListField& field : vecFields) {
        _tagXMLNode* pField = pFields->AddChild(u"Field");
        pField->AddAttribute(u"Name", field.GetName());
        pField->AddAttribute(u"Type", Decimal(field.GetType()));
        pField->AddAttribute(u"Size", Decimal(field.GetSize()));
    }
    details.AddChild(u"ContactsToAdd", Decimal(nContactsToAdd));
    listoperations::RecordAction(nSourceId, GetId(), listoperations::kActionUpdateWithExternalData, details);
    // No fields and a negative count leave nothing to do, which counts as success. A count of 0 or
    // more without fields still goes to the worker, where a null pFields is reported as all fields
    // in the job's mail.
    if (vecFields.empty() && nContactsToAdd < 0) return true;
    auto* pRequest = new listoperations::SExternalUpdate();
    // The block owns copies of the ids and fields, because the worker reads them after this call
    // has returned and the caller's vectors may be gone by then.
    if (bIds) pRequest->pContactIds = std::make_unique<std::vector<LONG>>(*pContactIds);
    if (!vecFields.empty()) pRequest->pFields = std::make_unique<std::vector<CContactListField>>(vecFields);
    pRequest->nContactsToAdd = nContactsToAdd;
    // The job travels inside the request: the handler of WM_LIST_UPDATE_DATA reads only wParam, so
    // the second block stays null.
    pRequest->job = listoperations::SJobRequest{pJobInstance, odtRequest};
    VERIFY(PostBlocks(*this, listmessages::WM_LIST_UPDATE_DATA, pRequest, static_cast<listoperations::SJobRequest*>(nullptr)));
    return true;
}

// ---- Upkeep after settings changes -------------------------------------------------------------------------

BOOL CContactList::OnCallbackSettingsChanged(bool bOptionsChanged, bool bScriptChanged) const
{
    std::shared_ptr<const CAppointmentSettings> pAppointments;
    GetAppointmentSettings(pAppointments);
    // For call-back types 1 and 2 the category times are cleared on the calling thread, before the
    // worker is told. For other types, or without settings, they stay.
    if (pAppointments && (pAppointments->GetCallbackType() == 1 || pAppointments->GetCallbackType() == 2)) {
        ClearCategoryTimesAvailable(CContactListSharedState::CHANNEL_TELEPHONY);
        ClearSkillCategoryTimesAvailable();
    }
    // On the worker the shift message ends in RebuildFromCalls as well, so the plain rebuild is
    // posted only when neither flag is set, and the work is not done twice.
    const BOOL bPosted = bOptionsChanged || bScriptChanged
                             ? PostToListThread(listmessages::WM_LIST_UPDATE_SHIFTS, bOptionsChanged ? 1 : 0, bScriptChanged ? 1 : 0)
                             : PostToListThread(listmessages::WM_LIST_REBUILD_FROM_CALLS, 0, 0);
    // The result is held in a variable because ASSERT drops its expression in a release build; the
    // post itself must not sit inside it.
    ASSERT(bPosted);
    return bPosted;
}

// Only queues the work: a true result means that the message was taken, not that the rebuild is
// done.
BOOL CContactList::RebuildFromCalls() const
{
    const BOOL bPosted = PostToListThread(listmessages::WM_LIST_REBUILD_FROM_CALLS, 0, 0);
    ASSERT(bPosted);
    return bPosted;
}

BOOL CContactList::RecomputeUnusedTimeZones() const
{
    const BOOL bPosted = PostToListThread(listmessages::WM_LIST_UPDATE_TIME_ZONES, 0, 0);
    ASSERT(bPosted);
    return bPosted;
}

BOOL CContactList::OnAppointmentSettingsChanged(bool bRebuild) const
{
    // Unlike in OnCallbackSettingsChanged, the telephony times are cleared whatever the call-back
    // type.
    ClearCategoryTimesAvailable(CContactListSharedState::CHANNEL_TELEPHONY);
    const BOOL bPosted = PostToListThread(listmessages::WM_LIST_UPDATE_APPOINTMENT_SETTINGS, bRebuild ? 1 : 0, 0);
    ASSERT(bPosted);
    // The answer of the request thread is ignored; the returned value speaks for the list worker's
    // message alone.
    PostToRequestThread(listoperations::WM_LISTREQUEST_REINITIALIZE, 0, 0);
    return bPosted;
}

BOOL CContactList::RecomputeOrderPriority() const
{
    const BOOL bPosted = PostToListThread(listmessages::WM_LIST_UPDATE_LIST_ORDER, 0, 0);
    ASSERT(bPosted);
    return bPosted;
}

// ---- Idle, working agents and the call-back suspension -----------------------------------------------------

LONG CContactList::GetWorkingAgentCount() const
{
    // A project's list counts as staffed without limit, so UpdateIdle cannot find it idle. The
    // value is a marker and should not be added to.
    if (GetTargetType() == TARGET_PROJECT) return INT32_MAX;
    if (GetTargetType() != TARGET_TASK || GetTargetId() <= 0) return 0;
    LONG nCount = 0;
    COutboundGroup::Loop groups(true);
    while (groups.HasNext()) {
        const std::shared_ptr<const COutboundGroup> pGroup = groups.GetNext();
        // A group counts when it works on the list's task and is linked to the list. The agents of
        // such groups are added up: groups of 3 and 4 give 7.
        if (pGroup && pGroup->GetTaskId() == GetTargetId() && pGroup->IsListLinked(GetId(), true))
            nCount += outboundgroup::GetAgentCount(*pGroup);
    }
    return nCount;
}

void CContactList::UpdateIdle() const
{
    const auto pState = GetSharedState();
    if (!pState) return;
    // A count of 0 is not enough, since a list whose target is neither project nor task also gets
    // 0. Only a task's list can become idle.
    const bool bIdle = GetWorkingAgentCount() == 0 && GetTargetType() == TARGET_TASK;
    if (pState->IsIdle() == bIdle) return;
    // The flag is set before UpdateCallbackSuspension, which reads IsIdle() to decide; in the
    // other order it would work from the old value.
    pState->SetIdle(bIdle);
    NotifyStateChanged();
    UpdateCallbackSuspension();
}

void CContactList::UpdateCallbackSuspension() const
{
    const auto pState = GetListState();
    if (!pState) return;
    const bool bInactive = GetTelephonyState() != CContactListSharedState::TELEPHONY_RUNNING || IsIdle();
    const COleDateTime odtSince = pState->GetStartTimeCallbacksSuspended();
    // A valid start time is itself the mark of a suspension. When the mark already agrees with the
    // list's state nothing changes, so repeated calls do not move the start time.
    const bool bSuspended = odtSince.GetStatus() == COleDateTime::valid;
    if (bInactive == bSuspended) return;
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    COleDateTime odtStored;
    if (bInactive) {
        odtStored = odtNow;
    } else {
        constexpr LONG kOffsetAfterMinutes = 5;
        // Call-backs are shifted by the whole minutes of the pause, but only when it exceeds 5. A
        // pause of 4 minutes shifts nothing; one of 5.5 passes the test, which sees the fraction,
        // and sends 5; one from 10:00 to 10:30 sends 30.
        const LONG nMinutes = static_cast<LONG>((odtNow - odtSince).GetTotalMinutes());
        if ((odtNow - odtSince).GetTotalMinutes() > kOffsetAfterMinutes) VERIFY(PostToListThread(listmessages::WM_LIST_OFFSET_CALLBACKS, nMinutes, 0));
        // A default COleDateTime is valid, so the null status has to be set explicitly; otherwise
        // the next call would take the list for suspended.
        odtStored.SetStatus(COleDateTime::null);
    }
    pState->SetStartTimeCallbacksSuspended(odtStored);
    IConfigDbSource* pSource = ServerServices().pConfigDb.load();
    // The state in memory is already changed by now; if no configuration database can be opened,
    // the new time is just not saved.
    const std::shared_ptr<IQelDb> pDb = pSource ? pSource->OpenConfigDb() : nullptr;
    if (pDb) pDb->SaveStartTimeCallbacksSuspend(GetId(), odtStored);
}

void CContactList::GetTelephonyStateName(CString& strName, LONG nState)
{
    switch (nState) {
    case CContactListSharedState::TELEPHONY_STOPPED: strName = u"stopped"; break;
    case CContactListSharedState::TELEPHONY_RUNNING: strName = u"running"; break;
    case CContactListSharedState::TELEPHONY_ERROR: strName = u"error"; break;
    default: strName = u"unknown"; break;
    }
}

// ---- Survey-wide requests ----------------------------------------------------------------------------------

namespace listoperations {

// Takes n lists off the shared countdown. Whoever brings it to zero asks for the survey's counts
// and frees the block, so after a call with n above 0 the caller must not touch pCountdown again.
void CountDown(SAppointmentCountdown* pCountdown, LONG n)
{
    // fetch_sub returns the value before the subtraction, so it equals n only for the call that
    // reaches zero: with 3 lists, three calls with 1 see 3, 2 and 1, and the last goes on. An n of
    // 0 returns before the block is read, as the workers may already have freed it.
    if (n <= 0 || pCountdown->nRemaining.fetch_sub(n) != n) return;
    CContactList::RequestSurveyAppointmentCounts(pCountdown->nTaskId, true);
    delete pCountdown;
}

}  // namespace listoperations

void CContactList::RequestAppointmentCountsAfterQueues(const std::vector<LONG>& vecListIds, LONG nTaskId)
{
    // A countdown that starts at 0 would never be finished or freed, because CountDown ignores an
    // n of 0.
    if (vecListIds.empty()) return;
    auto* pCountdown = new listoperations::SAppointmentCountdown();
    pCountdown->nTaskId = nTaskId;
    // The full number is stored before the first post, since a worker may count down while the
    // loop is still running.
    pCountdown->nRemaining.store(static_cast<LONG>(vecListIds.size()));
    // A list that is not there, or whose worker takes no message, counts as done: the counts are asked for
    // all the same once the others have finished.
    LONG nNotPosted = 0;
    for (LONG nListId : vecListIds) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        if (pList && pList->PostToListThread(listmessages::WM_LIST_REQUEST_APPOINTMENT_COUNTS, static_cast<WPARAM>(nTaskId),
                                             reinterpret_cast<LPARAM>(pCountdown)))
            continue;
        // A worker that dropped the message has counted it.
        const auto pState = pList ? pList->GetListState() : nullptr;
        // Lists that no worker will settle are gathered and taken off in one step after the loop.
        // Until then they keep the countdown above zero.
        if (!pState || !pState->HasThreads()) ++nNotPosted;
    }
    CountDown(pCountdown, nNotPosted);
}

// CountDown passes true for bListsWaitedFor once the lists' queues have been worked through. FALSE
// means that the survey id was below 1, that there was nowhere to post, or that the post failed.
BOOL CContactList::RequestSurveyAppointmentCounts(LONG nSurveyId, bool bListsWaitedFor)
{
    IListGlobalPosts* pPosts = ServerServices().pListGlobalPosts.load();
    if (nSurveyId < 1 || !pPosts) return FALSE;
    return pPosts->PostToContactListGlobalThread(listoperations::WM_LISTGLOBAL_SURVEY_APPOINTMENT_COUNTS, static_cast<WPARAM>(nSurveyId), bListsWaitedFor ? 1 : 0);
}

BOOL CContactList::RequestSurveyCategorySizes(LONG nSurveyId, bool bReset)
{
    IListGlobalPosts* pPosts = ServerServices().pListGlobalPosts.load();
    if (nSurveyId <= 0 || !pPosts) return FALSE;
    return pPosts->PostToContactListGlobalThread(listoperations::WM_LISTGLOBAL_SURVEY_CATEGORY_SIZES, static_cast<WPARAM>(nSurveyId), bReset ? 1 : 0);
}
