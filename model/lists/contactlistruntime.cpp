// The members through which the rest of the server reaches a list's run-time state: thread messaging and
// control, flags, times and counters, the contacts the list holds and its category bookkeeping. Each takes
// a counted reference to the state for the call, so a list version replaced meanwhile cannot take the
// state away under it; without a state each answers its default and changes nothing.
#include "infra/threads/winthreadex.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "platform/timeutil.h"
#include "tevcmn/quota.h"
#include "tevcmn/timetools.h"

namespace {

// Limits for WaitForTablesVerified: five minutes in all, with a look at the status every tenth of
// a second, so at most about 3000 looks.
constexpr ULONGLONG kTablesVerifiedWaitMs = 300000;
constexpr DWORD kTablesVerifiedPollMs = 100;

}  // namespace

// Null both when the list has no state and when its state is of another type. The pointer returned
// is counted, so the state lives at least as long as the caller keeps it.
std::shared_ptr<CContactListState> CContactList::GetListState() const
{
    return std::dynamic_pointer_cast<CContactListState>(m_pState);
}

// GetListState with a check for debug builds: a list with a positive id is expected to have a
// state. Methods for which a missing state is normal call GetListState directly to avoid the
// assertion.
std::shared_ptr<CContactListState> CContactList::StateForCall() const
{
    std::shared_ptr<CContactListState> pState = GetListState();
    if (m_nId > 0 && !m_pState) ASSERT(FALSE);
    return pState;
}

// ---- Thread messaging and control ---------------------------------------------------------------------------

BOOL CContactList::PostToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const
{
    const auto pState = StateForCall();
    // FALSE also covers a list without a state. Nobody has received the message then, so memory
    // passed in wParam still belongs to the caller.
    return pState ? pState->PostToListThread(nMsg, wParam, lParam) : FALSE;
}

DWORD CContactList::SendToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds) const
{
    const auto pState = StateForCall();
    // A list without a state answers like one whose thread was not started, so callers have a
    // single case to handle.
    return pState ? pState->SendToListThread(nMsg, wParam, lParam, nTimeoutSeconds) : CContactListState::SEND_NOT_STARTED;
}

BOOL CContactList::PostToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam) const
{
    const auto pState = StateForCall();
    return pState ? pState->PostToRequestThread(nMsg, wParam, lParam) : FALSE;
}

DWORD CContactList::SendToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds) const
{
    const auto pState = StateForCall();
    return pState ? pState->SendToRequestThread(nMsg, wParam, lParam, nTimeoutSeconds) : CContactListState::SEND_NOT_STARTED;
}

// Forms the rest of a method body: it takes the state, returns the given default without one, and
// otherwise returns the expression, which may name pState. The default must suit the return type.
// It declares a variable and always returns, so it can stand only once in a body and only at its
// end.
#define QEL_STATE_CALL(expr, none)           \
    const auto pState = StateForCall();      \
    if (!pState) return none;                \
    return expr;
// The same for actions. True says that there was a state to act on, not that the action succeeded:
// any result of the statement is thrown away.
#define QEL_STATE_DO(stmt)                   \
    const auto pState = StateForCall();      \
    if (!pState) return false;               \
    stmt;                                    \
    return true;

bool CContactList::IsListThreadRunning() const { QEL_STATE_CALL(pState->IsListThreadRunning(), false) }
bool CContactList::IsRequestThreadRunning() const { QEL_STATE_CALL(pState->IsRequestThreadRunning(), false) }
bool CContactList::StartThreads() const { QEL_STATE_DO(pState->RunThreads()) }
bool CContactList::StopThreads(bool bWait) const { QEL_STATE_DO(pState->StopThreads(bWait)) }
bool CContactList::SuspendThreads() const { QEL_STATE_DO(pState->SuspendThreads()) }
bool CContactList::ResumeThreads() const { QEL_STATE_DO(pState->ResumeThreads()) }

bool CContactList::ReinitializeThreads(bool bQuotaNoInterview, bool bQuotaInterview, bool bSkillNoInterview,
                                       bool bSkillInterview, bool bFilteredInterviews) const
{
    // Reset before the threads start. The other way round, a new thread could already have stored
    // its result and this would wipe it out.
    ResetTableVerificationStatus();
    QEL_STATE_DO(pState->StartThreads(bQuotaNoInterview, bQuotaInterview, bSkillNoInterview, bSkillInterview, bFilteredInterviews))
}

// Passes on the state's own answer, so unlike StartThreads a true here comes from the state and
// not merely from its presence.
bool CContactList::EnsureListThreadStarted(bool bWait) const { QEL_STATE_CALL(pState->EnsureListThreadRunning(bWait), false) }

// Takes ownership of the request in every case. Without a state it is destroyed on return and the
// import does not take place.
void CContactList::SetPendingImport(std::unique_ptr<CContactListThreadBase::SImportRequest> pRequest) const
{
    if (const auto pState = StateForCall()) pState->SetImportRequest(std::move(pRequest));
}

bool CContactList::EnsureRequestThreadStarted(bool bWait, int nSeconds) const
{
    // A negative time becomes 0 before the cast, because -1 as a UINT would mean 4294967295
    // seconds.
    QEL_STATE_CALL(pState->EnsureRequestThreadRunning(bWait, static_cast<UINT>(nSeconds < 0 ? 0 : nSeconds)), false)
}

// The lock timeout is set whether or not there is a state; only the timers need one.
void CContactList::ApplySettings() const
{
    SetLockTimeout(GetConfiguredLockTimeout());
    if (const auto pState = GetListState()) pState->ReloadTimerSettings();
}

// ---- Table verification and worker flags ------------------------------------------------------------------

LONG CContactList::GetTableVerificationStatus() const { QEL_STATE_CALL(pState->GetTablesVerificationState(), 0) }

// True means that the check is over, with either outcome: TABLES_FAILED counts as well. A caller
// that needs usable tables has to look at GetTableVerificationStatus itself.
bool CContactList::AreTablesVerified() const
{
    const LONG n = GetTableVerificationStatus();
    return n == CContactListState::TABLES_FAILED || n == CContactListState::TABLES_VERIFIED;
}

bool CContactList::ResetTableVerificationStatus() const
{
    QEL_STATE_DO(pState->SetTablesVerificationState(CContactListState::TABLES_NOT_VERIFIED))
}

bool CContactList::SetTableVerificationStatus(LONG nStatus) const { QEL_STATE_DO(pState->SetTablesVerificationState(nStatus)) }

// Asks the list thread to start and then polls the status until it leaves "not verified" and
// "verifying". False means the message could not be posted, the time ran out or the calling worker
// was told to stop. True includes a failed verification, as in AreTablesVerified.
bool CContactList::WaitForTablesVerified() const
{
    if (AreTablesVerified()) return true;
    if (!PostToListThread(listmessages::WM_LIST_START, 0, 0)) return false;
    const ULONGLONG nStart = GetTickCount64();
    for (LONG n = GetTableVerificationStatus();
         n == CContactListState::TABLES_NOT_VERIFIED || n == CContactListState::TABLES_VERIFYING; n = GetTableVerificationStatus()) {
        // Tested before the pause, so the wait can run over by about one poll: at 299950 ms it
        // still pauses for 100 ms and gives up on the next round.
        if (GetTickCount64() - nStart >= kTablesVerifiedWaitMs) return false;
        // A worker told to stop waits no longer for a list thread whose database may not answer.
        if (CWinThreadEx::WaitForStopRequest(kTablesVerifiedPollMs)) return false;
    }
    // Reads the status afresh, so a reset that came in just after the last poll gives false.
    return AreTablesVerified();
}

bool CContactList::IsQuotaRecalculationPending() const { QEL_STATE_CALL(pState->IsQuotaRecalculationPending(), false) }

// The telephony state alone is not enough: a list that is suspended or busy counts as not running
// even while its state says TELEPHONY_RUNNING.
bool CContactList::IsTelephonyRunning() const
{
    const auto pState = StateForCall();
    return pState && !pState->IsSuspended() && GetTelephonyState() == CContactListSharedState::TELEPHONY_RUNNING &&
           !IsBusy();
}

BOOL CContactList::PostCategorySizesUpdate(bool bSkill) const
{
    return PostToListThread(listmessages::WM_LIST_UPDATE_CATEGORY_SIZES, bSkill ? 1 : 0, 0);
}

// ---- Flags, times and counters ------------------------------------------------------------------------------

bool CContactList::HasContactsAvailableIgnoringQuota() const { QEL_STATE_CALL(pState->HasContactsAvailableIgnoringQuota(), false) }
bool CContactList::SetHasContactsAvailableIgnoringQuota(bool b) const { QEL_STATE_DO(pState->SetHasContactsAvailableIgnoringQuota(b)) }

bool CContactList::IsTelephonyStartRequested() const
{
    // Asks for the state without the assertion, so the question may be put to a list that has
    // none.
    const auto pState = GetListState();
    return pState && pState->IsTelephonyStartedManually();
}

bool CContactList::SetTelephonyStartRequested(bool b) const { QEL_STATE_DO(pState->SetTelephonyStartedManually(b)) }
bool CContactList::IsTelephonyStopRequested() const { QEL_STATE_CALL(pState->m_bTelephonyStopRequested.load(), false) }
bool CContactList::SetTelephonyStopRequested(bool b) const { QEL_STATE_DO(pState->m_bTelephonyStopRequested.store(b)) }
bool CContactList::BlockUntil(const COleDateTime& odtEndLocal) const { QEL_STATE_DO(pState->BlockUntil(odtEndLocal)) }

bool CContactList::BlockForSeconds(LONG nSeconds) const
{
    // Turns a duration into an end time. The span takes days, hours, minutes and seconds, so 90
    // seconds asked for at 10:00:00 block until 10:01:30. Local time is used because BlockUntil
    // expects it.
    return BlockUntil(COleDateTime::GetCurrentTime() + COleDateTimeSpan(0, 0, 0, nSeconds));
}

bool CContactList::Unblock() const { QEL_STATE_DO(pState->Unblock()) }
bool CContactList::IsBlocked() const { QEL_STATE_CALL(pState->IsBlocked(), false) }

COleDateTime CContactList::GetStartTimeCallbacksSuspended() const
{
    if (const auto pState = StateForCall()) return pState->GetStartTimeCallbacksSuspended();
    // The zero point of COleDateTime, with the value 0. Its status is valid, so a caller cannot
    // recognise a missing state by the status.
    return COleDateTime(1899, 12, 30, 0, 0, 0);
}

void CContactList::SetStartTimeCallbacksSuspended(const COleDateTime& odtStart) const
{
    if (const auto pState = StateForCall()) pState->SetStartTimeCallbacksSuspended(odtStart);
}

// Records when callbacks began to be held back, for a list whose telephony is running and that is
// not idle.
void CContactList::MarkCallbacksSuspended() const
{
    const auto pState = StateForCall();
    if (!pState || GetTelephonyState() != CContactListSharedState::TELEPHONY_RUNNING || IsIdle()) return;
    // A valid time means that the suspension is already recorded. Keeping it preserves the first
    // moment, and the change counter does not rise again on each repeated call.
    if (pState->GetStartTimeCallbacksSuspended().GetStatus() == COleDateTime::valid) return;
    pState->SetStartTimeCallbacksSuspended(CTimeTools::GetCurrentTimeUTC());
    pState->IncrementChangeCounter(false);
}

COleDateTime CContactList::GetNextTimeAvailable() const
{
    if (const auto pState = StateForCall()) return pState->GetTimeNextAvailable();
    return COleDateTime(1899, 12, 30, 0, 0, 0);
}

bool CContactList::SetNextTimeAvailable(const COleDateTime& odt) const { QEL_STATE_DO(pState->SetTimeNextAvailable(odt)) }

COleDateTime CContactList::GetCategorySizesTime() const
{
    // Before the first recount the database counts as of now.
    if (const auto pState = StateForCall()) {
        const COleDateTime odt = pState->GetTimeLastSizeUpdate();
        if (odt.GetStatus() == COleDateTime::valid) return odt;
    }
    return CTimeTools::GetCurrentTimeUTC();
}

// Without a state the answer is -1, which keeps it apart from a version 0.
LONG CContactList::GetCategoriesQuotaVersion(bool bInterview) const { QEL_STATE_CALL(pState->GetCategoriesQuotaNumber(bInterview), -1) }

bool CContactList::SetCategoriesQuotaVersion(bool bInterview, LONG nVersion) const
{
    QEL_STATE_DO(pState->SetCategoriesQuotaNumber(bInterview, nVersion))
}

LONG CContactList::GetStateVersion() const { QEL_STATE_CALL(pState->GetChangeCounter(), -1) }
bool CContactList::IsFullStateUpdateNeeded(LONG nVersionSeen) const { QEL_STATE_CALL(pState->IsBeforeLastListUpdate(nVersionSeen), false) }
bool CContactList::IncrementStateVersion(bool bFullChange) const { QEL_STATE_DO(pState->IncrementChangeCounter(bFullChange)) }

// Reads the same counter as GetStateVersion but answers 0 instead of -1 without a state, and does
// so without the assertion.
LONG CContactList::GetStateChangeCounter() const
{
    const auto pState = GetListState();
    return pState ? pState->GetChangeCounter() : 0;
}

// ---- Contacts held --------------------------------------------------------------------------------------------

namespace {

// The null test comes first, so a null contact gives false and is not dereferenced.
bool IsOwnContact(const CSmartPtr<CContact>& pContact, LONG nListId)
{
    return pContact.Get() && pContact->GetListId() == nListId;
}

}  // namespace

// Tells the list thread that a contact entered or left a call. The smart pointer is copied into a
// heap cell so that the contact stays referenced while the message waits. The flags share one
// parameter: bit 0 for in call, bit 1 for updating the counts, so a contact that left its call and
// is to be counted travels as 2.
void CContactList::PostContactInCall(const CSmartPtr<CContact>& pContact, bool bInCall, bool bUpdateCounts) const
{
    const auto pState = StateForCall();
    if (!pState) return;
    auto* pCell = new CSmartPtr<CContact>(pContact);
    // A refused post alone does not allow the delete, since a state with threads frees the cell
    // itself and a second delete would corrupt the heap.
    if (!pState->PostToListThread(listmessages::WM_LIST_SET_CONTACT_IN_CALL, reinterpret_cast<WPARAM>(pCell), (bInCall ? 1 : 0) | (bUpdateCounts ? 2 : 0)) &&
        !pState->HasThreads())
        delete pCell;
}

void CContactList::AddContactInCall(const CSmartPtr<CContact>& pContact, bool bUpdateCounts) const
{
    const auto pState = StateForCall();
    if (!IsOwnContact(pContact, m_nId) || !pState) {
        ASSERT(FALSE);
        return;
    }
    // The thread hears of the contact only when AddToSet reports success, so an addition that did
    // not happen sends no message.
    if (pState->AddToSet(CContactListState::SET_IN_CALL, pContact)) PostContactInCall(pContact, true, bUpdateCounts);
}

void CContactList::RemoveContactInCall(const CSmartPtr<CContact>& pContact, bool bWriteBack) const
{
    const auto pState = StateForCall();
    // The order matters: IsOwnContact rules out a null pointer before GetId is called on it.
    if (!IsOwnContact(pContact, m_nId) || pContact->GetId() < 0 || !pState) {
        ASSERT(FALSE);
        return;
    }
    // Only a set that was read and did not hold the id makes the removal count as not done.
    const bool bRemoved = pState->RemoveFromSet(CContactListState::SET_IN_CALL, pContact->GetId()) != 0;
    // With write-back the list thread finishes the work and bRemoved tells it whether to update
    // the counts. Without it the contact is only taken out of the selecting or broadcast set, and
    // the counts stay as they are.
    if (bWriteBack)
        PostContactInCall(pContact, false, bRemoved);
    else
        EndContactSelection(*pContact, false, false, true);
}

// Ends the reservation made by AddSelectingContact or, with bBroadcastToo, by AddBroadcastContact.
// The result tells whether the contact was really held.
bool CContactList::EndContactSelection(const CContact& contact, bool bInCall, bool bUpdateCounts, bool bBroadcastToo) const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    // RemoveFromSet has three outcomes. Here a set that could not be read counts as not removed,
    // whereas RemoveContactInCall lets it count as removed.
    bool bRemoved = pState->RemoveFromSet(CContactListState::SET_SELECTING, contact.GetId()) > 0;
    // The broadcast set is tried only when the selecting set did not yield the contact, and not
    // for a contact going into its call.
    if (!bRemoved && bBroadcastToo && !bInCall) bRemoved = pState->RemoveFromSet(CContactListState::SET_BROADCAST, contact.GetId()) > 0;
    // The reservation took the contact out of its category's count once; a contact that goes into its call
    // stays out until the end of the call counts it again, and only one given back counts again now.
    // A survey's own interview and quota bookkeeping comes with its run-time; until then a contact given
    // back counts as available again whatever its task.
    if (bUpdateCounts && bRemoved && !bInCall) MakeContactAvailable(contact, true, true);
    return bRemoved;
}

bool CContactList::HasContactInCallForTask(LONG nTaskId) const { QEL_STATE_CALL(pState->HasContactInCallForTask(nTaskId), false) }

// Adds to the vector without emptying it first, so a caller that reuses one must clear it.
void CContactList::GetContactIdsInCall(std::vector<LONG>& arrIds) const
{
    if (const auto pState = StateForCall()) pState->AppendSetIds(CContactListState::SET_IN_CALL, arrIds);
}

CSmartPtr<CContact> CContactList::FindContactByCallId(LONG nCallId) const
{
    const auto pState = StateForCall();
    if (!pState) return {};
    CSmartPtr<CContact> pContact = pState->FindByCallId(CContactListState::SET_IN_CALL, nCallId, false);
    // Searched second, so a contact found in a call takes precedence over a broadcast contact with
    // the same call id.
    if (!pContact.Get()) pContact = pState->FindByCallId(CContactListState::SET_BROADCAST, nCallId, true);
    return pContact;
}

// Reserving has two halves: the contact enters the selecting set and leaves the count of available
// ones. EndContactSelection is the way back and must be told to update the counts if the contact
// is to be counted again.
void CContactList::AddSelectingContact(const CSmartPtr<CContact>& pContact) const
{
    const auto pState = StateForCall();
    if (!IsOwnContact(pContact, m_nId)) ASSERT(FALSE);
    if (!pContact.Get() || !pState) return;
    pState->AddToSet(CContactListState::SET_SELECTING, pContact);
    MakeContactAvailable(*pContact, false, false);
}

bool CContactList::IsSelectingContact(LONG nContactId) const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    // Negative means that the set could not be read. Debug builds stop there; otherwise it is
    // answered as not held.
    const int n = pState->IsInSet(CContactListState::SET_SELECTING, nContactId);
    ASSERT(n >= 0);
    return n > 0;
}

CSmartPtr<CContact> CContactList::GetSelectingContact(LONG nContactId) const
{
    const auto pState = StateForCall();
    return pState ? pState->GetFromSet(CContactListState::SET_SELECTING, nContactId) : CSmartPtr<CContact>();
}

// Takes the contact out as EndContactSelection does, but leaves the counts alone. The sets are
// searched by the id of the contact as it was delivered, and the changed one is not used.
bool CContactList::GiveBackChangedContact(const CContact& contactDelivered, const CContact& /*contactChanged*/,
                                          bool bBroadcastToo) const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    bool bRemoved = pState->RemoveFromSet(CContactListState::SET_SELECTING, contactDelivered.GetId()) > 0;
    if (!bRemoved && bBroadcastToo) bRemoved = pState->RemoveFromSet(CContactListState::SET_BROADCAST, contactDelivered.GetId()) > 0;
    return bRemoved;
}

// Works like AddSelectingContact with the broadcast set; RemoveBroadcastContact with bRelease
// undoes both halves.
void CContactList::AddBroadcastContact(const CSmartPtr<CContact>& pContact) const
{
    const auto pState = StateForCall();
    if (!IsOwnContact(pContact, m_nId)) ASSERT(FALSE);
    if (!pContact.Get() || !pState) return;
    pState->AddToSet(CContactListState::SET_BROADCAST, pContact);
    MakeContactAvailable(*pContact, false, false);
}

bool CContactList::RemoveBroadcastContact(const CSmartPtr<CContact>& pContact, bool bRelease) const
{
    const auto pState = StateForCall();
    if (!pState || !pContact.Get()) return false;
    const bool bRemoved = pState->RemoveFromSet(CContactListState::SET_BROADCAST, pContact->GetId()) > 0;
    // The count rises only if the contact was in the set, so removing the same contact twice does
    // not count it twice.
    if (bRemoved && bRelease) MakeContactAvailable(*pContact, true, true);
    return bRemoved;
}

bool CContactList::IsBroadcastContact(LONG nContactId) const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    const int n = pState->IsInSet(CContactListState::SET_BROADCAST, nContactId);
    ASSERT(n >= 0);
    return n > 0;
}

// Empties the set only; no contact is counted as available again here.
void CContactList::ClearBroadcastContacts() const
{
    if (const auto pState = StateForCall()) pState->ClearSet(CContactListState::SET_BROADCAST);
}

bool CContactList::HasFreeBroadcastSlot() const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    const LONG nSize = pState->GetSetSize(CContactListState::SET_BROADCAST);
    // With a maximum of 5, four held contacts leave a slot and five do not. A negative size stands
    // for a set that could not be read and gives no slot, so a failed read does not lead to extra
    // calls.
    return nSize >= 0 && nSize < GetMaxSimultaneousCalls();
}

void CContactList::AddWebReservation(const CSmartPtr<CContact>& pContact) const
{
    const auto pState = GetListState();
    if (!IsOwnContact(pContact, m_nId)) ASSERT(FALSE);
    if (!pContact.Get() || !pState) return;
    pState->AddToSet(CContactListState::SET_WEB_RESERVED, pContact);
    MakeContactAvailable(*pContact, false, false);
}

// Only the set changes here: the count that AddWebReservation lowered is not raised again.
void CContactList::ReleaseWebReservation(LONG nContactId) const
{
    if (const auto pState = StateForCall()) pState->RemoveFromSet(CContactListState::SET_WEB_RESERVED, nContactId);
}

void CContactList::ClearWebReservations() const
{
    if (const auto pState = StateForCall()) pState->ClearSet(CContactListState::SET_WEB_RESERVED);
}

// Appends to the vector, like GetContactIdsInCall. Contacts in a call are included only on
// request, and lost calls are not covered.
void CContactList::GetHeldContactIds(std::vector<LONG>& arrIds, bool bInCall) const
{
    const auto pState = StateForCall();
    if (!pState) return;
    if (bInCall) pState->AppendSetIds(CContactListState::SET_IN_CALL, arrIds);
    for (const auto eSet : {CContactListState::SET_SELECTING, CContactListState::SET_BROADCAST, CContactListState::SET_WEB_RESERVED})
        pState->AppendSetIds(eSet, arrIds);
}

// Goes through the same sets as GetHeldContactIds with bInCall set, so a set added to one probably
// belongs in the other as well.
void CContactList::UpdateHeldContactCategories(const std::map<LONG, CContactCategory>& mapCategories) const
{
    const auto pState = StateForCall();
    if (!pState) return;
    for (const auto eSet : {CContactListState::SET_IN_CALL, CContactListState::SET_SELECTING, CContactListState::SET_BROADCAST,
                            CContactListState::SET_WEB_RESERVED})
        pState->SetCategories(eSet, mapCategories);
}

bool CContactList::SetLostCalls(const std::vector<CSmartPtr<CContact>>& arrContacts) const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    // The new contacts take the place of the whole earlier set and are not added to it.
    const bool bDone = pState->ReplaceSet(CContactListState::SET_LOST_CALLS, arrContacts);
    ASSERT(bDone);
    return bDone;
}

bool CContactList::TakeLostCall(LONG nContactId, CSmartPtr<CContact>& pContact) const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    // The contact is taken only when the list thread is running. If it cannot be started, the
    // answer is false and pContact stays as the caller passed it.
    if (!pState->EnsureListThreadRunning(true)) {
        ASSERT(FALSE);
        return false;
    }
    return pState->TakeFromSet(CContactListState::SET_LOST_CALLS, nContactId, pContact);
}

// The three request methods belong together: NextRequestId hands out the id, this one files the
// contact under it, and TakeRequestResult fetches it by the same id.
bool CContactList::StoreRequestResult(LONG nRequestId, const CSmartPtr<CContact>& pContact) const
{
    QEL_STATE_DO(pState->StoreRequestResult(nRequestId, pContact))
}

bool CContactList::TakeRequestResult(LONG nRequestId, CSmartPtr<CContact>& pContact) const
{
    QEL_STATE_CALL(pState->TakeRequestResult(nRequestId, pContact), false)
}

// Without a state the answer is 0, so 0 must not be used as the id of a real request.
LONG CContactList::NextRequestId() const { QEL_STATE_CALL(pState->NewRequestId(), 0) }

// ---- Categories -----------------------------------------------------------------------------------------------

void CContactList::SetCategoryUnavailable(const CContactCategory& category, bool bUnavailable) const
{
    // The survey's running interviews decide which other categories go when one comes back; without a
    // survey run-time that counts them, a survey task has none running and the list is emptied.
    const auto pState = StateForCall();
    if (!pState) return;
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(GetTaskId());
    std::function<bool(const CContactCategory&)> fnDropOther;
    // For other tasks, and when the task is not found, the function stays empty. Calling an empty
    // std::function throws, so the state has to test it first.
    if (pTask && pTask->IsSurveyTask()) fnDropOther = [](const CContactCategory&) { return true; };
    pState->SetCategoryUnavailable(category, bUnavailable, fnDropOther);
}

void CContactList::GetUnavailableCategories(std::vector<CContactCategory>& arrCategories) const
{
    // Cleared before the state is asked for, so a list without one gives an empty result and not
    // the caller's old contents.
    arrCategories.clear();
    if (const auto pState = StateForCall()) pState->GetUnavailableCategories(arrCategories);
}

void CContactList::ClearUnavailableCategories() const
{
    if (const auto pState = StateForCall()) pState->ClearUnavailableCategories();
}

void CContactList::SetCategoryTimeAvailable(const CContactCategory& category, int nChannel, const COleDateTime& odtTime,
                                            LONG nAgentId) const
{
    if (const auto pState = StateForCall()) pState->SetCategoryTimeAvailable(category, nChannel, odtTime, nAgentId);
}

// On a list without a state odtTime is left untouched, so it may be read only after a true result.
bool CContactList::GetCategoryTimeAvailable(const CContactCategory& category, int nChannel, COleDateTime& odtTime,
                                            LONG nAgentId) const
{
    QEL_STATE_CALL(pState->GetCategoryTimeAvailable(category, nChannel, odtTime, nAgentId), false)
}

bool CContactList::ClearCategoryTimeAvailable(const CContactCategory& category, int nChannel) const
{
    QEL_STATE_CALL(pState->ClearCategoryTimeAvailable(category, nChannel), false)
}

bool CContactList::ClearCategoryTimesAvailable(int nChannel) const { QEL_STATE_CALL(pState->ClearCategoryTimesAvailable(nChannel), false) }
bool CContactList::ClearAgentCategoryTimesAvailable(LONG nAgentId) const { QEL_STATE_CALL(pState->ClearAgentCategoryTimesAvailable(nAgentId), false) }

// The skill variants take no channel. They also return the state's own answer, while
// SetCategoryTimeAvailable returns nothing.
bool CContactList::SetSkillCategoryTimeAvailable(const CContactCategory& category, const COleDateTime& odtTime, LONG nAgentId) const
{
    QEL_STATE_CALL(pState->SetSkillCategoryTimeAvailable(category, odtTime, nAgentId), false)
}

bool CContactList::GetSkillCategoryTimeAvailable(const CContactCategory& category, COleDateTime& odtTime, LONG nAgentId) const
{
    QEL_STATE_CALL(pState->GetSkillCategoryTimeAvailable(category, odtTime, nAgentId), false)
}

bool CContactList::ClearSkillCategoryTimeAvailable(const CContactCategory& category) const
{
    QEL_STATE_CALL(pState->ClearSkillCategoryTimeAvailable(category), false)
}

bool CContactList::ClearSkillCategoryTimesAvailable() const { QEL_STATE_CALL(pState->ClearSkillCategoryTimesAvailable(), false) }

bool CContactList::ClearAgentSkillCategoryTimesAvailable(LONG nAgentId) const
{
    QEL_STATE_CALL(pState->ClearAgentSkillCategoryTimesAvailable(nAgentId), false)
}

bool CContactList::GetEarliestTimeAvailable(bool bSkill, int nChannel, COleDateTime& odtTime, LONG nAgentId) const
{
    QEL_STATE_CALL(pState->GetEarliestTimeAvailable(bSkill, nChannel, odtTime, nAgentId), false)
}

bool CContactList::HasSkillContactsAvailable(const std::vector<CContactCategory>& arrSkillCategories, LONG nAgentId) const
{
    QEL_STATE_CALL(pState->HasSkillContactsAvailable(arrSkillCategories, nAgentId), false)
}

// Moves a contact into or out of the counts. The state updates the contact's category and reports
// by how much the totals shift; those differences are then added to the telephony, web and overall
// counts of the list. The reservation methods above all go through here.
void CContactList::MakeContactAvailable(const CContactBase& contact, bool bAvailable, bool bAvailableNow) const
{
    const auto pState = StateForCall();
    if (!pState) return;
    // Named with its class, so the version of the base is called even if CContactList has one of
    // its own.
    const std::shared_ptr<const CAppointmentSettings> pSettings = CContactListBase::GetAppointmentSettings();
    const SHORT nIgnoreMin = pSettings ? pSettings->GetIgnoreQuotaImportanceMin() : -1;
    CContactListState::CategorySizes diff;
    // On false no difference is applied, so the three totals and the change counter stay as they
    // are.
    if (!pState->AddCategoryAvailableAndGetDiffSizesTotal(GetTaskId(), contact, bAvailable, bAvailableNow, nIgnoreMin, diff)) return;
    auto apply = [&](int nChannel, LONG nDiff) {
        // Held at 0 because the count is stored unsigned: 2 available and a difference of -3 would
        // otherwise become 4294967295.
        const LONG nNew = static_cast<LONG>(GetAvailableContacts(nChannel)) + nDiff;
        return SetAvailableContacts(static_cast<DWORD>(nNew < 0 ? 0 : nNew), nChannel);
    };
    // Each result goes into its own variable, so all three counts are updated. Calls joined
    // directly by || would stop at the first that returned true.
    const bool bTelephony = apply(CContactListSharedState::CHANNEL_TELEPHONY, diff.nTelephony);
    const bool bWeb = apply(CContactListSharedState::CHANNEL_WEB, diff.nWeb);
    const bool bTotal = apply(CContactListSharedState::CHANNEL_ALL, diff.nTotal);
    // One rise covers all three counts, and none happens when no setter reported true.
    if (bTelephony || bWeb || bTotal) pState->IncrementChangeCounter(false);
}

int CContactList::GetCategorySizesTotal(int nChannel) const { QEL_STATE_CALL(pState->GetCategorySizesTotal(nChannel), 0) }

#undef QEL_STATE_CALL
#undef QEL_STATE_DO

void CContactList::ClearCategorySizes() const
{
    if (const auto pState = StateForCall()) pState->ClearCategorySizes();
}

void CContactList::DiscardCategoryQuotaCache() const
{
    if (const auto pState = StateForCall()) pState->DiscardCategoryQuotaCache();
}

bool CContactList::RecalculateCategoriesNoInterview(bool bSkill) const { return Recalculate(bSkill, true, false); }
bool CContactList::RecalculateCategoriesInterview(bool bSkill) const { return Recalculate(bSkill, false, true); }
bool CContactList::RecalculateCategories(bool bSkill) const { return Recalculate(bSkill, true, true); }

// Shared by the three methods above, which pass at least one of the two flags as true; the last
// branch relies on that and takes whatever is left as the interview side.
bool CContactList::Recalculate(bool bSkill, bool bNoInterview, bool bInterview) const
{
    const auto pState = StateForCall();
    if (!pState) return false;
    // The flags tell the survey's availability reports that its counts are being redone.
    if (!bSkill && bNoInterview) pState->SetRecalculatingCategories(false, true);
    // The first argument names the side, true for interviews and false for the rest. Both marks
    // are set before the recount is requested, so no report in between takes the old counts for
    // current ones. Recounts by skill set no mark.
    if (!bSkill && bInterview) pState->SetRecalculatingCategories(true, true);
    if (bNoInterview && bInterview)
        pState->RecalculateCategories(bSkill);
    else if (bNoInterview)
        pState->RecalculateCategoriesNoInterview(bSkill);
    else
        pState->RecalculateCategoriesInterview(bSkill);
    // Says that the recount was passed to the state, not how it ended.
    return true;
}

void CContactList::DumpState(CString& strText, LONG nAgentId) const
{
    if (const auto pState = StateForCall()) pState->AppendStateText(strText, nAgentId);
}

// ---- Definition -----------------------------------------------------------------------------------------------

void CContactList::TakeTargetFrom(const CContactListBase& other)
{
    // A target changed on this list is kept. With id 7 marked as changed nothing is taken over;
    // with 7 not marked, or with -2 in either case, type and id both come from the other list.
    if (GetTargetId() != -2 && IsTargetChanged()) return;
    SetTargetType(other.GetTargetType());
    SetTargetId(other.GetTargetId());
}

// Goes from the cheap checks to the costly one: the task must exist, its fields must be in the
// list, and for a survey with a quota no encrypted field may be used in that quota.
bool CContactList::CheckUsableByTask(LONG nTaskId, CString& strError) const
{
    const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId);
    // An unknown task gives false without a text, so a caller must not count on strError being
    // filled.
    if (!pTask) return false;
    // A VBScript task reads whatever the list holds; every other kind needs its fields in the list.
    if (pTask->IsVBScriptTask()) return true;
    const std::shared_ptr<const CTaskFieldArray> pFields = pTask->GetFields();
    if (pFields && !CheckTaskFields(*pFields, {}, &strError, nullptr)) return false;
    if (!pTask->IsSurveyTask()) return true;
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nTaskId);
    const std::shared_ptr<CQuota> pQuota = pSurvey ? pSurvey->GetQuota() : nullptr;
    // Without a quota there is nothing an encrypted field could conflict with, and the lock is not
    // needed.
    if (!pQuota) return true;
    // The survey's counting threads change the tree under this lock.
    CReadLockGuard guard(pSurvey->GetQuotaLock());
    for (INT_PTR i = 0; i < GetFieldCount(true); ++i) {
        const CContactListField& field = GetField(i);
        // Encryption alone is allowed; only a field that the quota also uses is refused. The first
        // such field ends the check, so the text names one field even if several conflict.
        if (field.IsEncrypted() && pQuota->IsContainsImport(field.GetName())) {
            strError.Format(u"List field '%s' is encrypted and used in quota, which is not allowed", field.GetName().GetString());
            return false;
        }
    }
    return true;
}
