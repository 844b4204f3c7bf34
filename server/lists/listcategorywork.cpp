// The worker's category work: the recount of the contacts that can be called per quota and skill
// category, the recount of those available now with its periodic timer, the reset of the categories of a
// list whose task defines none, and the earliest times per appointment agent; and the list's members that
// run these counts.
#include "infra/log/applog.h"
#include "model/contacts/appointmentsettings.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "platform/msgloop.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listquota.h"
#include "server/lists/listthreads.h"
#include "server/lists/listsettings.h"
#include "tevcmn/timetools.h"

namespace {

// How long OnUpdateAvailableCounts waits before it tries a failed recount again; the configured
// period does not apply in that case.
constexpr UINT kRetryMs = 1000;
constexpr UINT kDefaultAvailableCountsPeriodMs = 30000;

// A negative setting is raised to 0 before the cast, because as a UINT it would turn into a huge
// period. 0 is a valid result and means that no periodic timer is set after a recount.
UINT AvailableCountsPeriod()
{
    return static_cast<UINT>(std::max<LONG>(0, listsettings::IntOr(GS_LISTS_UPDATE_STATUS_DELAY, kDefaultAvailableCountsPeriodMs)));
}

using listsettings::WaitTimeout;

// Without an application log the line is dropped, so the handlers need no check of their own.
void Debug(int nLevel, const CString& strText)
{
    if (CAppLog* pLog = GetAppLog()) pLog->LogDebug(nLevel, u"%s", strText);
}

// The survey of the list's effective task whose categories the list computes; null for any other task.
std::shared_ptr<const CSurveyTask> SurveyOf(const CContactList& list)
{
    // A negative id is not looked up. The handlers take the null result as the sign to reset
    // categories instead of computing them.
    const LONG nTaskId = list.GetEffectiveTaskId();
    return nTaskId >= 0 ? CSurveyTask::GetObject(nTaskId) : nullptr;
}

}  // namespace

// ---- The list's members -------------------------------------------------------------------------------------------

bool CContactList::UpdateCategorySizesNow(CContactListDB& db) const
{
    // Returns false when the list has no state, there is no database connection or the count does
    // not run; OnUpdateAvailableCounts answers that with a quick retry.
    const std::shared_ptr<CContactListState> pState = GetListState();
    if (!pState) {
        if (GetId() > 0) ASSERT(FALSE);
        return false;
    }
    const std::shared_ptr<ado::Connection> pConnection = db.GetConnection(CString(u"CContactList::UpdateCategorySizesNow"));
    if (!pConnection) return false;
    CADOConnection connection(pConnection);
    CContactListTypes::CategorySizes totals;
    // The state calls back into this query, which fills the sizes per category, and hands the
    // totals out through the last argument.
    const bool bCounted = pState->OnUpdateCategorySizeNow(
        [&](std::map<CContactCategory, CContactListTypes::CategorySizes>& fresh) {
            return CContactListDB::GetCategorySizesNow(GetId(), connection, false, fresh);
        },
        totals);
    // A count that did not run leaves the counts as they were.
    if (!bCounted) return false;
    // Totals below 0 are stored as 0, since -1 cast to DWORD would read as 4294967295 contacts.
    // The three results go into variables first, because joining the calls themselves with ||
    // would skip the later channels once one had returned true.
    const bool bTelephony = SetAvailableContacts(static_cast<DWORD>(std::max<LONG>(0, totals.nTelephony)), CContactListSharedState::CHANNEL_TELEPHONY);
    const bool bWeb = SetAvailableContacts(static_cast<DWORD>(std::max<LONG>(0, totals.nWeb)), CContactListSharedState::CHANNEL_WEB);
    const bool bTotal = SetAvailableContacts(static_cast<DWORD>(std::max<LONG>(0, totals.nTotal)), CContactListSharedState::CHANNEL_ALL);
    if (bTelephony || bWeb || bTotal) pState->IncrementChangeCounter(false);
    // An invalid time is dropped and the earlier one stays. A null time passes this test, which is
    // why OnUpdateAvailableCounts asks for a valid status before it calculates with the time.
    const COleDateTime odtNext = CContactListDB::GetNextTimeAvailable(GetId(), connection);
    if (odtNext.GetStatus() != COleDateTime::invalid) pState->SetTimeNextAvailable(odtNext);
    return true;
}

// Sends the worker a heap copy of the category, so the caller's own need not outlive this call.
// OnSetCategoryTimeAvailable takes over both the block and the category in it.
BOOL CContactList::PostCategoryTimeAvailableUpdate(bool bSkill, const CContactCategory& category, int nChannel) const
{
    auto* pRequest = new CategoryTimeUpdate{bSkill, new CContactCategory(category), nChannel};
    const BOOL bPosted = PostToListThread(listmessages::WM_LIST_SET_CATEGORY_TIME_AVAILABLE, reinterpret_cast<WPARAM>(pRequest), 0);
    const std::shared_ptr<CContactListState> pState = GetListState();
    // After a successful post the block belongs to the worker and must not be touched here. A
    // refused post frees it when the list has no state or no threads, and otherwise leaves it
    // alone.
    if (!bPosted && (!pState || !pState->HasThreads())) delete pRequest;
    return bPosted;
}

void CContactList::ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nSurveyId,
                                              LONG nListId, LONG nContactId) const
{
    // The first form whose ids are all at least 1 is taken. Survey 12 with list 3 and contact 0
    // gives the form that names just the survey, because the survey is tested before the list.
    const CString strCategory = category.ToHexString();
    CString strMessage;
    if (nSurveyId >= 1 && nListId >= 1 && nContactId >= 1)
        strMessage.Format(u"%s : Encountered an invalid quota category %s for survey %ld on contact %ld in list %ld", strCaller.GetString(),
                          strCategory.GetString(), nSurveyId, nContactId, nListId);
    else if (nListId >= 1 && nContactId >= 1)
        strMessage.Format(u"%s : Encountered an invalid quota category %s on contact %ld in list %ld", strCaller.GetString(),
                          strCategory.GetString(), nContactId, nListId);
    else if (nSurveyId > 0)
        strMessage.Format(u"%s : Encountered an invalid quota category %s for survey %ld", strCaller.GetString(), strCategory.GetString(),
                          nSurveyId);
    else if (nListId > 0)
        strMessage.Format(u"%s : Encountered an invalid quota category %s in list %ld", strCaller.GetString(), strCategory.GetString(),
                          nListId);
    CAppLog* pLog = GetAppLog();
    const bool bAutomatic =
        listsettings::BoolOr(GS_TASKS_SURVEYS_AUTOMATICALLY_RECALCULATE_QUOTA_CATEGORIES_IF_AN_INVALID_QUOTA_CATEGORY_IS_ENCOUNTERED, true);
    // With the setting off, the category is reported as an error and no recalculation is started.
    if (!bAutomatic) {
        if (pLog) pLog->LogError(u"%s", strMessage);
        return;
    }
    // A list without a state has no last time to compare with and goes straight on to the
    // recalculation.
    if (const std::shared_ptr<CContactListState> pState = GetListState()) {
        const COleDateTime odtLast = pState->GetLastAutoRecalculationTime();
        const COleDateTime odtNow = COleDateTime::GetCurrentTime();
        const bool bRunning = pState->IsRecalculatingCategories();
        // Keeps a run of bad contacts from starting one recalculation each. 179 seconds after the
        // last start the report ends here, at 180 it goes on; a last time that is not valid does
        // not hold it back.
        if (odtLast.GetStatus() == COleDateTime::valid && (odtNow - odtLast).GetTotalSeconds() < 180) {
            if (!pLog) return;
            if (bRunning)
                pLog->LogDebug(1, u"%s - quota categories for this list are already being recalculated automatically", strMessage);
            else
                pLog->LogError(u"%s - quota categories for this list will be not recalculated automatically, because they were "
                               u"recalculated a little while ago",
                               strMessage);
            return;
        }
        // Two threads can both pass the time test above. The exchange is given the time read
        // there, so the one that comes second fails and leaves the work to the first.
        if (!pState->ExchangeLastAutoRecalculationTime(odtNow, odtLast)) {
            if (pLog) pLog->LogDebug(1, u"%s - quota categories for this list are already being recalculated automatically", strMessage);
            return;
        }
    }
    if (pLog) pLog->LogWarning(u"%s - quota categories for this list will be recalculated automatically", strMessage);
    RecalculateCategories(false);
}

// ---- The worker's handlers --------------------------------------------------------------------------------------

bool CContactListThread::OnCategoryMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Depending on the message the parameters are flags or heap pointers. The handlers that get
    // pointers take ownership, so nothing is freed here; false tells the caller that the message
    // is not one of these.
    switch (nMsg) {
    case listmessages::WM_LIST_SET_CATEGORY_TIME_AVAILABLE:
        OnSetCategoryTimeAvailable(reinterpret_cast<CategoryTimeUpdate*>(wParam));
        return true;
    case listmessages::WM_LIST_UPDATE_CATEGORY_SIZES:
        UpdateCategorySizes(wParam != 0);
        return true;
    case listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS:
        OnUpdateAvailableCounts(wParam != 0, lParam != 0);
        return true;
    case listmessages::WM_LIST_QUOTA_CATEGORY_REACHED:
        OnQuotaCategoryReached(reinterpret_cast<CContactCategory*>(wParam), lParam != 0);
        return true;
    case listmessages::WM_LIST_UPDATE_CATEGORIES_NO_INTERVIEW:
        OnUpdateCategoriesNoInterview(wParam != 0, lParam != 0);
        return true;
    case listmessages::WM_LIST_UPDATE_CATEGORIES_INTERVIEW:
        OnUpdateCategoriesInterview(wParam != 0, lParam != 0);
        return true;
    default:
        return false;
    }
}

// Queries first and replaces the state's counts afterwards, so a failed query leaves the old
// counts standing. Skill counts are taken for channel 1 alone, quota counts for both channels.
void CContactListThread::UpdateCategorySizes(bool bSkill)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    const std::shared_ptr<CContactListState> pState = pList->GetListState();
    if (!pState) return;
    auto count = [&](bool bCountSkill, int nChannel, std::map<CContactCategory, LONGLONG>& counts) {
        std::map<CContactCategory, LONG> sizes;
        if (!m_db.GetCategorySize(bCountSkill, sizes, nChannel)) return false;
        for (const auto& [category, nCount] : sizes) counts[category] = nCount;
        return true;
    };
    if (bSkill) {
        std::map<CContactCategory, LONGLONG> skill;
        if (count(true, 1, skill)) pState->ReplaceSkillCounts(skill, WaitTimeout());
        return;
    }
    std::map<CContactCategory, LONGLONG> web, telephony;
    // Channel 2 is the web and 1 the telephone. Both queries must succeed before the state is
    // changed, or new counts of one channel would stand beside old ones of the other.
    if (count(false, 2, web) && count(false, 1, telephony)) pState->ReplaceQuotaCounts(telephony, web, WaitTimeout());
}

void CContactListThread::OnUpdateCategoriesNoInterview(bool bSkill, bool bSetLoading)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    // Leaving here, before the loading flag and the recalculating mark are set, means that neither
    // has to be undone.
    if (!pList || pList->IsDoNotContactList()) return;
    CString strLine;
    strLine.Format(u"%s(%ld) - START update quota categories for contacts WITHOUT an interview",
                   u"CContactListThread::OnUpdateCategoriesNoInterview", m_nListId.load());
    Debug(3, strLine);
    const std::shared_ptr<CContactListState> pState = pList->GetListState();
    // The first argument tells the two passes apart, false for contacts without an interview and
    // true for those with one; the second marks start and end. Skill passes are not marked.
    if (pState && !bSkill) pState->SetRecalculatingCategories(false, true);
    // Not cleared in this method: OnUpdateCategoriesInterview clears it when it is called with
    // bClearLoading, so the two flags have to be used as a pair.
    if (bSetLoading) pList->SetLoading(true);
    // A survey's contacts have their categories computed from the survey; every other list's contacts
    // have the empty category.
    const std::shared_ptr<const CSurveyTask> pSurvey = SurveyOf(*pList);
    if (pSurvey)
        m_db.CalculateCategories_NoInterview(bSkill, false);
    else
        m_db.CalculateCategories_Reset(bSkill, false);
    if (pState && !bSkill) pState->SetRecalculatingCategories(false, false);
    strLine.Format(u"%s(%ld) - END update quota categories for contacts WITHOUT an interview",
                   u"CContactListThread::OnUpdateCategoriesNoInterview", m_nListId.load());
    Debug(3, strLine);
}

void CContactListThread::OnUpdateCategoriesInterview(bool bSkill, bool bClearLoading)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList) return;
    CString strLine;
    strLine.Format(u"%s(%ld) - START update quota categories for contacts WITH an interview",
                   u"CContactListThread::OnUpdateCategoriesInterview", m_nListId.load());
    Debug(3, strLine);
    const std::shared_ptr<CContactListState> pState = pList->GetListState();
    if (pState && !bSkill) pState->SetRecalculatingCategories(true, true);
    const std::shared_ptr<const CSurveyTask> pSurvey = SurveyOf(*pList);
    if (pSurvey) {
        m_db.CalculateCategories_Interview(bSkill);
        m_db.CalculateCategories_NoInterview(bSkill, true);
    } else {
        m_db.CalculateCategories_Reset(bSkill, true);
    }
    // These counts are per category, so they have to follow the calculation that has just written
    // the categories.
    UpdateCategorySizes(bSkill);
    // Without a survey there is no quota to be reached, so old marks are removed, and before the
    // recount below so that it does not run on them.
    if (!bSkill && !pSurvey) m_db.ResetQuotaReached();
    if (!pList->IsDoNotContactList()) OnUpdateAvailableCounts(false, true);
    // Cleared after the recounts, so that the list does not leave its loading state with the old
    // counts.
    if (bClearLoading) pList->SetLoading(false);
    if (pState && !bSkill) pState->SetRecalculatingCategories(true, false);
    strLine.Format(u"%s(%ld) - END update quota categories for contacts WITH an interview",
                   u"CContactListThread::OnUpdateCategoriesInterview", m_nListId.load());
    Debug(3, strLine);
}

void CContactListThread::OnSetCategoryTimeAvailable(CategoryTimeUpdate* pRequest)
{
    // The request must not be null, as its category is read at once. From here on both allocations
    // are freed on every return.
    const std::unique_ptr<CategoryTimeUpdate> pOwned(pRequest);
    const std::unique_ptr<CContactCategory> pCategory(pRequest->pCategory);
    // Leaves pCategory as the sole owner, so the block's destruction cannot reach the category a
    // second time.
    pRequest->pCategory = nullptr;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList || !pCategory) return;
    m_db.SetCategoryTimeAvailableAgentDependent(pRequest->bSkill, *pCategory, pRequest->nChannel);
}

// Recounts and then sets the timer for the next round itself, so each round decides how long the
// following one waits. Both parameters are ignored.
void CContactListThread::OnUpdateAvailableCounts(bool /*bReset*/, bool /*bIgnoreQuotaUsable*/)
{
    // A recount can also be asked for while a timer is running. Stopping that one first keeps the
    // list at one timer at most.
    if (m_nAvailableCountsTimer) ::KillTimer(m_nAvailableCountsTimer);
    m_nAvailableCountsTimer = 0;
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList || pList->IsDoNotContactList()) return;
    CString strLine;
    strLine.Format(u"Updating available counts for list %s (ID %ld)", pList->GetName().GetString(), m_nListId.load());
    Debug(4, strLine);
    if (!pList->UpdateCategorySizesNow(m_db)) {
        strLine.Format(u"Update available counts for list %s (ID %ld) FAILED", pList->GetName().GetString(), m_nListId.load());
        Debug(3, strLine);
        // Lets the retry go through even when the list is not working, a case in which
        // OnAvailableCountsTimer would otherwise do nothing.
        m_bRecountPending = true;
        m_nAvailableCountsTimer = ::SetTimer(0, kRetryMs);
        return;
    }
    pList->SetHasContactsAvailableIgnoringQuota(m_db.HasContactsAvailableIgnoringQuota());
    UINT nPeriod = AvailableCountsPeriod();
    // If the next contact comes free later than the period, the timer waits for that moment. With
    // 30000 ms, 95.4 seconds round to 95 and give 95000 ms, while 12 seconds keep 30000. A wait of
    // 30 days would exceed the limit of 2147483647 ms and keeps the period too.
    const COleDateTime odtNext = pList->GetNextTimeAvailable();
    if (nPeriod != 0 && odtNext.GetStatus() == COleDateTime::valid) {
        const double dSeconds = (odtNext - CTimeTools::GetCurrentTimeUTC()).GetTotalSeconds();
        const double dMs = static_cast<double>(static_cast<LONGLONG>(dSeconds + (dSeconds < 0 ? -0.5 : 0.5))) * 1000.0;
        if (dMs > 0 && dMs > nPeriod && dMs < 2147483647.0) nPeriod = static_cast<UINT>(dMs);
    }
    if (nPeriod != 0) m_nAvailableCountsTimer = ::SetTimer(0, nPeriod);
}

// A null category asks for the marks of all categories to be worked out again; otherwise the one
// category is marked or unmarked. The category is owned and freed here.
void CContactListThread::OnQuotaCategoryReached(CContactCategory* pCategory, bool bReached)
{
    const std::unique_ptr<CContactCategory> pOwned(pCategory);
    if (pCategory) {
        m_db.UpdateQuotaCategoryReached(*pCategory, bReached);
        // A category that became reached needs no recount here.
        if (bReached) return;
    } else {
        UpdateQuotaCategoriesReached();
    }
    OnUpdateAvailableCounts(false, false);
}

void CContactListThread::UpdateQuotaCategoriesReached()
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    if (!pList || pList->IsDoNotContactList()) return;
    const std::shared_ptr<const CSurveyTask> pSurvey = SurveyOf(*pList);
    const std::shared_ptr<CContactListState> pState = pList->GetListState();
    if (!pSurvey || !pState) {
        m_db.ResetQuotaReached();
        return;
    }
    std::list<CContactCategory> lstReached;
    listquota::GetReachedCategories(*pSurvey, *pState, lstReached);
    // With nothing reached, the marks are cleared by the reset instead of passing on an empty set.
    if (lstReached.empty())
        m_db.ResetQuotaReached();
    else
        m_db.UpdateQuotaCategoryReached(std::vector<CContactCategory>(lstReached.begin(), lstReached.end()));
}

void CContactListThread::OnAvailableCountsTimer()
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId.load());
    const bool bWorking = pList && (pList->GetTelephonyState() == 2 || pList->GetMailingState() == 2 || pList->GetMailingState() == 3);
    // The timer is left running here, so that a list that starts working later is noticed at a
    // later tick.
    if (!bWorking && !m_bRecountPending) return;
    // A recount that fails again sets this anew, so clearing it does not end the retries.
    m_bRecountPending = false;
    ::KillTimer(m_nAvailableCountsTimer);
    m_nAvailableCountsTimer = 0;
    PostRangeMessage(listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS, 0, 0);
}
