// The survey's live quota counts of contacts in use: what taking a contact into use and releasing it
// move, the register that pairs the two, the appointment counts of the lists and the small quota reads.
#include <array>

#include "infra/log/applog.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "server/surveys/surveytaskstate.h"

namespace {

// The nine count differences, in the quota engine's order.
enum ECountDiff { D_COMPLETED, D_INCOMPLETED, D_APPOINTMENT, D_APPOINTMENT_IN_QUOTA, D_RUNNING, D_RESERVED,
                  // D_COUNT must stay last: the nine differences have the values 0 to 8, which
                  // makes it 9, the size of CCountDiffs.
                  D_AVAILABLE_TELEPHONY, D_AVAILABLE_WEB, D_AVAILABLE, D_COUNT };
using CCountDiffs = std::array<LONG, D_COUNT>;

// Hands the differences to the quota for one category. The values are changes, not totals: -1
// takes one away and 0 leaves a count alone. The arguments must keep the order of ECountDiff,
// since all are plain numbers and a swap would compile.
void ApplyCounts(CQuotaQel& quota, const CContactCategory& category, const CCountDiffs& d)
{
    // Kind 0 and owner -1: no per-agent allocation.
    quota.UpdateCategoryCounts(category, 0, -1, d[D_COMPLETED], d[D_INCOMPLETED], d[D_APPOINTMENT], d[D_APPOINTMENT_IN_QUOTA],
                               d[D_RUNNING], d[D_RESERVED], d[D_AVAILABLE_TELEPHONY], d[D_AVAILABLE_WEB], d[D_AVAILABLE]);
}

// The interview the contact holds in this survey: its completed or incomplete count.
bool HoldsInterviewOf(const CContact& contact, LONG nSurveyId)
{
    // Both tests are needed: a contact can hold an interview that belongs to another survey, and
    // that one must not move this survey's counts.
    return contact.GetTaskInterviewGuid() != GUID_NULL && contact.GetTaskId() == nSurveyId;
}

// A negative minimum switches the rule off. Importance 3 reaches a minimum of 2, importance 0
// reaches 0, but nothing reaches -1.
bool ImportanceReaches(SHORT nImportance, SHORT nMinimum)
{
    return nMinimum >= 0 && nImportance >= nMinimum;
}

std::shared_ptr<const CAppointmentSettings> ListAppointmentSettings(LONG nListId)
{
    std::shared_ptr<const CAppointmentSettings> pSettings;
    if (const auto pList = CContactList::GetObject(nListId)) pList->GetAppointmentSettings(pSettings);
    return pSettings;
}

void LogAvailableChange(LONG nSurveyId, const CContact& contact, bool bAdded)
{
    CAppLog* pLog = GetAppLog();
    // The message has level 5, so it is left out early unless the debug level is at least 5.
    if (!pLog || pLog->GetDebugLevel() <= 4) return;
    pLog->LogDebug(5,
                   bAdded ? u"UpdateCategoryCounts(%ld): Add contact %ld;%ld to available for telephony"
                          : u"UpdateCategoryCounts(%ld): Removed contact %ld;%ld from available for telephony",
                   nSurveyId, contact.GetListId(), contact.GetId());
}

// The common start of both contact operations: the survey task, then the quota lock as reader with the
// lock time-out, then the quota; no quota when any of them is missing.
struct CContactQuotaAccess {
    // The lock lives as long as this object, so a caller's count changes all fall under it. As
    // reader it lets several contacts be counted at once and keeps out writers such as the quota
    // set-up and SetAppointmentCounts. Whenever pQuota is set, pTask is set too, so callers test
    // pQuota alone.
    explicit CContactQuotaAccess(CSurveyTaskState& state)
        : pTask(CSurveyTask::GetObject(state.GetParentId())), lock(state.GetQuotaLock(), false)
    {
        if (!pTask) {
            ASSERT(!"CSurveyTaskState: the quota counts of a contact of a survey task that is gone");
            return;
        }
        if (lock.Lock(state.GetObjectLockTimeout())) pQuota = state.GetQuota();
    }

    std::shared_ptr<const CSurveyTask> pTask;
    CReadLockGuard lock;
    std::shared_ptr<CQuotaQel> pQuota;
};

}  // namespace

// Takes the contact out of the counts it stood in and adds it to running or reserved. A contact
// free for telephone and web that gets reserved gives reserved +1, telephone -1, web -1 and
// available -1. When it then starts running, only running +1 and reserved -1 follow.
// UpdateQuotaForContact is the way back.
void CSurveyTaskState::UpdateQuotaForContactInUse(const CContact& contact, LONG nUseState, bool bLateWrite)
{
    const LONG nSurveyId = GetParentId();
    CContactQuotaAccess access(*this);
    const std::shared_ptr<CQuotaQel>& pQuota = access.pQuota;
    if (!pQuota) return;
    const std::shared_ptr<const CSurveyTask>& pTask = access.pTask;

    CCountDiffs d{};
    const LONG nListId = contact.GetListId();
    if (nListId > 0) {
        // Sets the new state and returns the old one in one step, so of two threads taking the
        // same contact only one finds it not in use and moves its counts.
        const LONG nPrevious = SetContactUseState(nListId, contact.GetId(), nUseState);
        // The contact left its other counts when it was reserved. Going on to running just shifts
        // one from reserved to running; reserving it again changes nothing.
        if (nPrevious == CONTACT_RESERVED) {
            if (nUseState == CONTACT_RUNNING) {
                d[D_RUNNING] = 1;
                d[D_RESERVED] = -1;
                ApplyCounts(*pQuota, contact.GetQuotaCategory(), d);
            }
            return;
        }
        // Its counts moved when it came into use, so subtracting here again would take it away
        // twice.
        if (nPrevious == CONTACT_RUNNING) return;
    }

    if (HoldsInterviewOf(contact, nSurveyId)) {
        // State 1 is counted as completed and 0 as incomplete; any other state moves neither
        // count.
        if (contact.GetSurveyInterviewState() == 1)
            d[D_COMPLETED] = -1;
        else if (contact.GetSurveyInterviewState() == 0)
            d[D_INCOMPLETED] = -1;
    }
    // With bLateWrite neither the appointment counts nor the available counts below are changed;
    // the interview and in-use counts still are.
    if (contact.HasAppointment() && contact.GetLastTelephonyResult() != 0 && !contact.IsOverCallBack() && !bLateWrite) {
        d[D_APPOINTMENT] = -1;
        // The list's settings, or the survey's own when the list is gone.
        std::shared_ptr<const CAppointmentSettings> pSettings;
        if (const auto pList = CContactList::GetObject(nListId))
            pList->GetAppointmentSettings(pSettings);
        else
            pSettings = pTask->GetAppointmentSettings();
        if (pSettings && ImportanceReaches(contact.GetAppointmentImportance(), pSettings->GetIncludeInQuotaImportanceMin()))
            d[D_APPOINTMENT_IN_QUOTA] = -1;
    }
    // A running contact leaves the reserved count also when it was never registered as reserved.
    if (nUseState == CONTACT_RUNNING) {
        d[D_RUNNING] = 1;
        d[D_RESERVED] = -1;
    } else if (nUseState == CONTACT_RESERVED) {
        d[D_RESERVED] = 1;
    }
    if (nListId > 0 && !bLateWrite) {
        const bool bTelephony = contact.IsAvailableForTelephony(true);
        const bool bWeb = contact.IsAvailableForWeb();
        if (bTelephony) d[D_AVAILABLE_TELEPHONY] = -1;
        if (bWeb) d[D_AVAILABLE_WEB] = -1;
        // Available counts the contact, not the channels: one reachable both ways lowers it by 1,
        // not 2.
        if (bTelephony || bWeb) d[D_AVAILABLE] = -1;
    }
    if (d[D_AVAILABLE_TELEPHONY] == -1) LogAvailableChange(nSurveyId, contact, false);
    ApplyCounts(*pQuota, contact.GetQuotaCategory(), d);
}

// Works in two steps, as the category may have changed during the interview. The running or
// reserved count is lowered in the category the contact ran in, then the new counts are added in
// its present one: run in A and completed in B gives running -1 in A and completed +1 in B.
void CSurveyTaskState::UpdateQuotaForContact(const CContact& contact, bool bFinal)
{
    const LONG nSurveyId = GetParentId();
    CContactQuotaAccess access(*this);
    const std::shared_ptr<CQuotaQel>& pQuota = access.pQuota;
    if (!pQuota) return;

    const CContactCategory& category = contact.GetQuotaCategory();
    CContactCategory runningCategory;
    // When the quota knows no running interview for the contact, its present category serves for
    // both steps.
    if (!pQuota->GetRunningCatiInterviewCategory(contact, runningCategory)) runningCategory = category;
    const LONG nListId = contact.GetListId();
    // Without a list there is no register: the contact was always running.
    const LONG nPrevious = nListId > 0 ? SetContactUseState(nListId, contact.GetId(), CONTACT_NOT_IN_USE) : CONTACT_RUNNING;
    // A contact that was not registered gives nothing back here, so releasing it twice does not
    // lower running or reserved a second time.
    if (nPrevious != CONTACT_NOT_IN_USE && runningCategory.HasValue()) {
        CCountDiffs release{};
        if (nPrevious == CONTACT_RUNNING)
            release[D_RUNNING] = -1;
        else if (nPrevious == CONTACT_RESERVED)
            release[D_RESERVED] = -1;
        ApplyCounts(*pQuota, runningCategory, release);
        // Done before IsQuotaReached is asked below, which may concern this same category.
        if (!bFinal) pQuota->RemoveQuotaReached(runningCategory);
    }

    CCountDiffs d{};
    if (HoldsInterviewOf(contact, nSurveyId)) {
        if (contact.GetSurveyInterviewState() == 1)
            d[D_COMPLETED] = 1;
        else if (contact.GetSurveyInterviewState() == 0)
            d[D_INCOMPLETED] = 1;
    }
    bool bCountsInQuota = false;
    // Called now on the telephone, the contact is offered whatever its quota.
    bool bIgnoresQuota = contact.GetMode() == 1 && contact.GetCallNow();
    if (contact.HasAppointment()) {
        if (const auto pSettings = ListAppointmentSettings(nListId)) {
            bCountsInQuota = ImportanceReaches(contact.GetAppointmentImportance(), pSettings->GetIncludeInQuotaImportanceMin());
            bIgnoresQuota = bIgnoresQuota || ImportanceReaches(contact.GetAppointmentImportance(), pSettings->GetIgnoreQuotaImportanceMin());
        }
    }
    // A final contact is not offered again. Otherwise it counts as available if its category is
    // still open or it ignores the quota: in a reached category, importance 5 with an ignore
    // minimum of 4 passes, and with a minimum of -1 it does not.
    if (nListId > 0 && !bFinal && (bIgnoresQuota || !pQuota->IsQuotaReached(category, false))) {
        const bool bTelephony = contact.IsAvailableForTelephony(false);
        const bool bWeb = contact.IsAvailableForWeb();
        if (bTelephony) d[D_AVAILABLE_TELEPHONY] = 1;
        if (bWeb) d[D_AVAILABLE_WEB] = 1;
        if (bTelephony || bWeb) d[D_AVAILABLE] = 1;
    }
    // The appointment counts again only if the contact is back among those available for
    // telephony. With a reached quota that it does not ignore, both appointment counts stay
    // unchanged.
    if (contact.HasAppointment() && d[D_AVAILABLE_TELEPHONY] == 1) {
        d[D_APPOINTMENT] = 1;
        if (bCountsInQuota) d[D_APPOINTMENT_IN_QUOTA] = 1;
    }
    if (d[D_AVAILABLE_TELEPHONY] == 1) LogAvailableChange(nSurveyId, contact, true);
    ApplyCounts(*pQuota, category, d);
}

// Swaps the state under the write lock and returns the previous one, which the callers use to
// decide what to count. The map holds only contacts in use: a missing entry means
// CONTACT_NOT_IN_USE, and setting that state removes the entry.
LONG CSurveyTaskState::SetContactUseState(LONG nListId, LONG nContactId, LONG nState)
{
    CWriteLockGuard lock(m_lockContactsInUse);
    std::map<LONG, LONG>& mapContacts = m_mapContactsInUse[nListId];
    const auto it = mapContacts.find(nContactId);
    // Copied before the map changes, since both the erase and the assignment below would destroy
    // the old value.
    const LONG nPrevious = it == mapContacts.end() ? CONTACT_NOT_IN_USE : it->second;
    if (nState == CONTACT_NOT_IN_USE) {
        if (it != mapContacts.end()) mapContacts.erase(it);
    } else {
        mapContacts[nContactId] = nState;
    }
    return nPrevious;
}

// Replaces all appointment counts. The reset and the additions run under one write lock, so no
// contact operation can fall between them. If a lock cannot be had in time, the old counts stay.
void CSurveyTaskState::SetAppointmentCounts(const std::map<CContactCategory, std::pair<LONG, LONG>>& mapCounts)
{
    CReadLockGuard questionnaireLock(GetQuestionnaireLock(), true, GetObjectLockTimeout());
    if (!questionnaireLock.IsLocked()) return;
    CWriteLockGuard quotaLock(GetQuotaLock(), true, GetObjectLockTimeout());
    if (!quotaLock.IsLocked()) return;
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    if (!pQuota) {
        ASSERT(!"CSurveyTaskState::SetAppointmentCounts: the survey has no quota");
        return;
    }
    pQuota->ResetAppointmentCounts();
    for (const auto& [category, counts] : mapCounts) {
        CCountDiffs d{};
        // The pair holds the in-quota number first and the total second: {2, 5} means five
        // appointments, two of which count in the quota.
        d[D_APPOINTMENT] = counts.second;
        d[D_APPOINTMENT_IN_QUOTA] = counts.first;
        ApplyCounts(*pQuota, category, d);
    }
}

// Returns 0 without a quota as well, so the result alone does not tell that case from a quota with
// nothing running.
LONG CSurveyTaskState::GetRunningCount()
{
    CReadLockGuard quotaLock(GetQuotaLock());
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    return pQuota ? pQuota->GetRunningCount() : 0;
}

// On a lock time-out or without a quota the list is left as it was passed, which for an empty list
// looks the same as no category reached.
void CSurveyTaskState::GetReachedCategories(std::list<CContactCategory>& lstCategories)
{
    CReadLockGuard quotaLock(GetQuotaLock(), true, GetObjectLockTimeout());
    if (!quotaLock.IsLocked()) return;
    if (const std::shared_ptr<CQuotaQel> pQuota = GetQuota()) pQuota->GetReachedCategories(lstCategories);
}
