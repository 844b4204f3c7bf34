// The operations of CContactListBase that read and change the list's run-time state and that find the
// settings that apply to the list.
#include <algorithm>

#include "model/jobs/joblink.h"
#include "model/jobs/jobschedule.h"
#include "model/lists/contactlistbase.h"
#include "model/lists/contactlistsharedstate.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/project.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "infra/threads/readerwriterlock.h"
#include "platform/debug.h"
#include "tevcmn/quota.h"
#include "tevcmn/propertylist.h"

// Gives the state in its contact-list type, or null when there is none or it is of another type.
// Callers must therefore test the pointer; the getters and setters below turn null into a fixed
// answer or a false result.
std::shared_ptr<CContactListSharedState> CContactListBase::GetSharedState() const
{
    // A stored list has its state; a new one takes the "no state" answers silently.
    if (m_nId > 0) ASSERT(GetState() != nullptr);
    return std::dynamic_pointer_cast<CContactListSharedState>(GetState());
}

namespace {

// Calls fnGet only when there is a state and otherwise hands back noState. The caller's shared
// pointer keeps the state alive during the call.
template <class TResult, class FGet>
TResult ReadState(const std::shared_ptr<CContactListSharedState>& pState, TResult noState, FGet fnGet)
{
    return pState ? fnGet(*pState) : noState;
}

}  // namespace

// The lambda calls the method of the same name on the shared state, so a getter must be named
// alike in both classes. The last argument is the answer without state.
#define QEL_STATE_GETTER(Type, Name, NoState) \
    Type CContactListBase::Name() const { return ReadState<Type>(GetSharedState(), NoState, [](auto& s) { return s.Name(); }); }

// The -1 returned without state equals TELEPHONY_ERROR, and for the mailing state MAILING_FAILED,
// so the number alone does not tell the two cases apart.
QEL_STATE_GETTER(LONG, GetTelephonyState, -1)
QEL_STATE_GETTER(bool, IsTelephonyActive, false)
QEL_STATE_GETTER(LONG, GetMailingState, -1)
QEL_STATE_GETTER(bool, IsMailingActive, false)
QEL_STATE_GETTER(LONG, GetMailingStateMailNumber, -1)
QEL_STATE_GETTER(bool, AreContactsBeingImported, false)
QEL_STATE_GETTER(bool, AreContactsBeingExported, false)
QEL_STATE_GETTER(bool, IsLoading, false)
QEL_STATE_GETTER(bool, IsDataBeingUpdated, false)
QEL_STATE_GETTER(bool, IsBusy, false)
QEL_STATE_GETTER(bool, IsIdle, false)
QEL_STATE_GETTER(bool, IsMailingQueued, false)
QEL_STATE_GETTER(bool, IsMailingWaiting, false)
QEL_STATE_GETTER(bool, IsMailingPaused, false)
QEL_STATE_GETTER(bool, IsUsedAsDoNotContactList, false)
QEL_STATE_GETTER(bool, IsUsingDynamicFields, false)
QEL_STATE_GETTER(bool, IsExportingFields, false)
QEL_STATE_GETTER(bool, HasSchedules, false)
#undef QEL_STATE_GETTER

bool CContactListBase::IsExportingToExternalData() const
{
    // Needs all three at once: the flag kept by UpdateExportingFields, a target given as path or
    // DSN, and a defined field for the external unique id.
    return IsExportingFields() && (HasExternalDataPath() || !GetExternalDataDSN().IsEmpty()) && GetExternalUniqueIdField().IsDefined();
}

DWORD CContactListBase::GetLockTimeout() const
{
    const auto pState = GetSharedState();
    // Without state the answer is the same 10000 with which a new state starts.
    return pState ? pState->GetLockTimeout() : CContactListSharedState::DEFAULT_LOCK_TIMEOUT;
}

// A setter stores, notifies as its row says and answers true; without state it does nothing.
#define QEL_STATE_SETTER(Name, Type, Notify)                  \
    bool CContactListBase::Name(Type value) const             \
    {                                                         \
        const auto pState = GetSharedState();                 \
        if (!pState) return false;                            \
        pState->Name(value);                                  \
        Notify;                                               \
        return true;                                          \
    }

// Rows with (void)0 store silently. In the others the notification follows the store, so whoever
// reads the state in response finds the new value. The setters are const because they change the
// shared state and not the list object.
QEL_STATE_SETTER(SetMailingStateMailNumber, LONG, (void)0)
QEL_STATE_SETTER(SetContactsBeingImported, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetContactsBeingExported, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetLoading, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetDataBeingUpdated, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetIdle, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetMailingQueued, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetMailingWaiting, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetMailingPaused, bool, NotifyStateChanged())
QEL_STATE_SETTER(SetUsingDynamicFields, bool, (void)0)
QEL_STATE_SETTER(SetExportingFields, bool, (void)0)
QEL_STATE_SETTER(SetLockTimeout, DWORD, (void)0)
#undef QEL_STATE_SETTER

bool CContactListBase::SetTelephonyState(LONG nState) const
{
    const auto pState = GetSharedState();
    if (!pState) return false;
    pState->SetTelephonyState(nState);
    NotifyStateChanged();
    // Group views are refreshed for telephony changes in addition to the usual notification; the
    // mailing setter below does not do this.
    RefreshGroupViews();
    return true;
}

bool CContactListBase::SetMailingState(LONG nState, LONG nMailNumber) const
{
    const auto pState = GetSharedState();
    if (!pState) return false;
    pState->SetMailingState(nState, nMailNumber);
    NotifyStateChanged();
    return true;
}

DWORD CContactListBase::GetAvailableContacts(int nChannel) const
{
    // Casts directly and bypasses GetSharedState, so a stored list without state reads 0 here
    // without the assertion.
    const auto pState = std::dynamic_pointer_cast<CContactListSharedState>(GetState());
    return pState ? pState->GetAvailableContacts(nChannel) : 0;
}

bool CContactListBase::SetAvailableContacts(DWORD dwCount, int nChannel) const
{
    const auto pState = GetSharedState();
    // False means that nothing changed, which covers a missing state, an invalid channel and an
    // equal count. Storing 40 over 40 returns false and sends no notification.
    if (!pState || !pState->SetAvailableContacts(dwCount, nChannel)) return false;
    NotifyAvailabilityChanged();
    return true;
}

bool CContactListBase::SetUsedAsDoNotContactList(bool bUsed) const
{
    const auto pState = GetSharedState();
    if (!pState) return false;
    const bool bOld = pState->IsUsedAsDoNotContactList();
    pState->SetUsedAsDoNotContactList(bUsed);
    // Notifies only on a real change, unlike the setters made by the macro, but answers true in
    // either case.
    if (bOld != bUsed) NotifyStateChanged();
    return true;
}

bool CContactListBase::UpdateUsingDynamicFields() const
{
    // The flag is a snapshot of the used fields and must be worked out again after they change. An
    // empty field list clears it. The result is returned even when there is no state to store it
    // in.
    const bool bUsing = std::any_of(m_vecUsedFields.begin(), m_vecUsedFields.end(), [](const CContactListField& f) { return f.IsDynamic(); });
    SetUsingDynamicFields(bUsing);
    return bUsing;
}

bool CContactListBase::UpdateExportingFields() const
{
    // Works like UpdateUsingDynamicFields. IsExportingToExternalData relies on the flag stored
    // here, so it follows a change of the fields only after this call.
    const bool bExporting = std::any_of(m_vecUsedFields.begin(), m_vecUsedFields.end(), [](const CContactListField& f) { return f.IsExported(); });
    SetExportingFields(bExporting);
    return bExporting;
}

CString CContactListBase::GetAvailabilityProperties(CString& strText) const
{
    CPropertyList list;
    list.SetProperty(u"AvGlob", static_cast<uint32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_ALL)));
    list.SetProperty(u"AvWeb", static_cast<uint32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_WEB)));
    list.SetProperty(u"AvTel", static_cast<uint32_t>(GetAvailableContacts(CContactListSharedState::CHANNEL_TELEPHONY)));
    // Replaces whatever strText held and returns the same text as well. The three counts are read
    // separately and may stem from different moments.
    strText = list.GetString();
    return strText;
}

// ---- Settings in force ----------------------------------------------------------------------------------

void CContactListBase::GetCallbackOptions(std::shared_ptr<const CCallbackOptions>& pOptions) const
{
    // The list's own options are the starting value and stay in force when the override flag is
    // set, the target is of another kind or its object is not found. Once the object is found, its
    // answer replaces them, even if that is null, so callers must test the pointer.
    pOptions = m_pCallbackOptions;
    if (m_bOverrideTargetCallbackOptions) return;
    if (m_nTargetType == TARGET_TASK) {
        if (const auto pTask = CTasks::GetObject(GetTaskId())) pOptions = pTask->GetCallbackOptions();
    } else if (m_nTargetType == TARGET_PROJECT) {
        if (const auto pProject = CProject::GetObject(GetProjectId())) pOptions = pProject->GetCallbackOptions();
    }
}

void CContactListBase::GetAppointmentSettings(std::shared_ptr<const CAppointmentSettings>& pSettings) const
{
    // Follows the pattern of GetCallbackOptions: the list's own settings apply unless a task is
    // the target, is found and is not overridden.
    pSettings = m_pAppointmentSettings;
    // Projects never supply appointment settings.
    if (m_bOverrideTargetAppointmentsettings || m_nTargetType != TARGET_TASK) return;
    if (const auto pTask = CTasks::GetObject(GetTaskId())) pSettings = pTask->GetAppointmentSettings();
}

LONG CContactListBase::GetEffectiveTaskId() const
{
    const LONG nTaskId = GetTaskId();
    // The list's own task goes first, then that of its project. With task id 0 and a project whose
    // task is 12 the result is 12; if the project is not found, the original 0 is returned, so
    // callers must expect ids below 1.
    if (nTaskId > 0) return nTaskId;
    if (GetProjectId() > 0) {
        if (const auto pProject = CProject::GetObject(GetProjectId())) return pProject->GetTaskId();
    }
    return nTaskId;
}

bool CContactListBase::IsFieldUsedInQuota(const CString& strFieldName) const
{
    // Only a list aimed at a task can have a survey with a quota, and target ids below 1 stand for
    // no target.
    if (m_nTargetType != TARGET_TASK || m_nTargetId < 1) return false;
    const auto pSurvey = CSurveyTask::GetObject(m_nTargetId);
    if (!pSurvey) return false;
    const auto pQuota = pSurvey->GetQuota();
    if (!pQuota) return false;
    // The survey's counting threads change the tree under this lock.
    CReadLockGuard guard(pSurvey->GetQuotaLock());
    return pQuota->IsContainsImport(strFieldName);
}

// ---- Schedules ------------------------------------------------------------------------------------------

namespace {

// Calls fn with each job schedule whose job link runs a job on the list, in the snapshot's order.
template <class F>
void ForEachScheduleOfList(LONG nListId, F fn)
{
    CList<std::shared_ptr<const CJobSchedule>> listSchedules;
    // Fills a local list of shared pointers, so the schedules stay alive while fn works on them.
    CJobSchedule::GetObjects(listSchedules, true);
    POSITION pos = listSchedules.GetHeadPosition();
    while (pos) {
        const auto& pSchedule = listSchedules.GetNext(pos);
        const auto pLink = CJobLinks::GetObject(pSchedule->GetJobLinkId());
        // A schedule does not name the list itself; its job link does. The type is compared along
        // with the id because an object of another type could carry the same number.
        if (!pLink || pLink->GetTargetObjectType() != static_cast<LONG>(EObjectType::ContactList) ||
            pLink->GetTargetObjectId() != nListId)
            continue;
        // fn returns false to end the walk early and true to go on.
        if (!fn(*pSchedule)) return;
    }
}

}  // namespace

void CContactListBase::GetScheduleIds(std::vector<LONG>& vecIds) const
{
    // Appends to vecIds without clearing it. Whether a schedule is enabled or deleted is not
    // tested here, unlike in UpdateHasSchedules.
    ForEachScheduleOfList(m_nId, [&](const CJobSchedule& schedule) {
        vecIds.push_back(schedule.GetId());
        return true;
    });
}

bool CContactListBase::UpdateHasSchedules() const
{
    bool bHas = false;
    // A deleted schedule runs nothing, however it was left enabled.
    ForEachScheduleOfList(m_nId, [&](const CJobSchedule& schedule) {
        // Each schedule overwrites the result, which works because the walk ends at the first
        // true. A disabled schedule followed by an enabled one gives false, then true, and the
        // rest are not visited.
        bHas = schedule.IsEnabled() && !schedule.IsDeleted();
        return !bHas;
    });
    const auto pState = GetSharedState();
    if (!pState) return false;
    // Stores and notifies only when the flag differs, so repeated calls with unchanged schedules
    // stay quiet.
    if (pState->HasSchedules() != bHas) {
        pState->SetHasSchedules(bHas);
        NotifyStateChanged();
    }
    return bHas;
}

// ---- Mails ----------------------------------------------------------------------------------------------

const CContactListMail* CContactListBase::FindMail(int nType, INT_PTR nNumber) const
{
    // There is one invitation, so nNumber is ignored. The returned pointer leads into the list
    // itself: the list owns the mail, and the pointer must not outlive it.
    if (nType == MAIL_INVITATION) return &m_invitationMail;
    if (nType == MAIL_REMINDER) {
        // Reminders count from 1, the vector from 0. With 3 mails, number 1 gives index 0 and
        // number 3 index 2, while 0 and 4 assert and return null.
        if (nNumber >= 1 && nNumber <= GetMailCount()) return &m_vecMailTemplates[static_cast<size_t>(nNumber - 1)];
        ASSERT(!"CContactListBase: no reminder of that number");
        return nullptr;
    }
    ASSERT(!"CContactListBase: unknown mail kind");
    return nullptr;
}

CString CContactListBase::GetMailDynamicFilterScript(int nType, INT_PTR nNumber) const
{
    const CContactListMail* pMail = FindMail(nType, nNumber);
    // An unknown mail reads as an empty string, just like a mail with no script.
    return pMail ? pMail->GetDynamicFilterScript() : CString();
}

void CContactListBase::SetMailDynamicFilterScript(int nType, INT_PTR nNumber, const CString& strScript)
{
    // The cast lets the const lookup serve the setter too. It is allowed because this method is
    // not const, so the mail found belongs to a list that may be changed. For an unknown mail
    // nothing is stored, and the caller is not told.
    if (CContactListMail* pMail = const_cast<CContactListMail*>(FindMail(nType, nNumber))) pMail->SetDynamicFilterScript(strScript);
}
