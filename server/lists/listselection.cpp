// The next contact for an agent (or a mailing) across the lists of one request: the quota categories to
// ask for, one request per list to the list's request thread, the wait for all of them, the best contact
// kept and every other given back. Lists without a contact have their categories excluded and the
// selection tries again, at most 100 times.
#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "platform/debug.h"
#include "platform/timeutil.h"
#include "server/agents/agentstate.h"
#include "server/base/serverservices.h"
#include "server/base/stopsignal.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listquota.h"
#include "server/lists/listthreads.h"
#include "server/lists/listsettings.h"
#include "tevcmn/timetools.h"

namespace {

constexpr int kMaxAttempts = 100;
constexpr size_t kMaxCandidates = 8;
constexpr LONG kDefaultContactRequestTimeoutMs = 60000;
constexpr int kTimesRequestSeconds = 60;
const char16_t* const kSelectionName = u"CContactList::GetNextBestContactInLists";

using listhelpers::Log;

// Milliseconds to wait for the lists' answers. Zero and negative settings fall back to the
// default: a -1 cast to DWORD would be INFINITE, and a silent list would block the caller for
// good.
DWORD ContactRequestTimeout()
{
    const LONG n = listsettings::IntOr(GS_LISTS_GET_CONTACT_TIME_OUT, kDefaultContactRequestTimeoutMs);
    return static_cast<DWORD>(n > 0 ? n : kDefaultContactRequestTimeoutMs);
}

using listsettings::WaitTimeout;

// The agent's outbound skill categories; none without an agent.
std::vector<CContactCategory> AgentSkillCategories(LONG nAgentId)
{
    std::vector<CContactCategory> arr;
    // Callers get the same empty result for no agent, an unknown agent and an agent without server
    // state.
    if (nAgentId <= 0) return arr;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent || !pAgent->GetServerState()) return arr;
    CContactCategoryArray categories;
    pAgent->GetServerState()->GetSkillCategories(categories);
    for (INT_PTR i = 0; i < categories.GetSize(); ++i) arr.push_back(categories[i]);
    return arr;
}

std::shared_ptr<const CSurveyTask> SurveyOfTask(LONG nTaskId)
{
    // Task id 0 is still looked up; just negative ids count as no task.
    if (nTaskId < 0) return nullptr;
    return CSurveyTask::GetObject(nTaskId);
}

bool Contains(const std::vector<CContactCategory>& arr, const CContactCategory& category)
{
    return std::find(arr.begin(), arr.end(), category) != arr.end();
}

// 3000-01-01 01:01:01: a category the list database found no contact for keeps it.
COleDateTime TimesPlaceholder()
{
    return COleDateTime(3000, 1, 1, 1, 1, 1);
}

// The server's stop ends the attempts.
bool StopRequested()
{
    const IStopSignal* pStop = ServerServices().pStopSignal.load();
    return pStop && pStop->IsStopRequested();
}

// What is kept of a posted request: the id fetches or cancels its answer, the event is what the
// selection waits on.
struct SPending {
    LONG nRequestId = 0;
    CSyncHandle hEvent;
};

// Undoes the hold on a contact that was delivered but is not going to be used. Web contacts are
// held by a reservation under their id, while for other channels the selection itself has to be
// ended with the contact's data.
void GiveBack(const CContactList& list, const CContact& contact, LONG nChannel)
{
    if (nChannel == CContactRequestParams::CHANNEL_WEB)
        list.ReleaseWebReservation(contact.GetId());
    else
        list.EndContactSelection(contact, false, true, true);
}

// The answers of these requests that are not looked at go back to their lists: each list's request thread
// handles the cancel after the request itself.
void CancelRest(std::map<LONG, SPending>::const_iterator it, std::map<LONG, SPending>::const_iterator itEnd,
                const CContactRequestParams& request)
{
    for (; it != itEnd; ++it)
        if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(it->first)) {
            // The cancel names the id the request was posted under, so it hits that one answer and
            // not a later request to the same list.
            auto* pCancel = new CancelContactRequest{it->second.nRequestId, request.nChannel, request.nReservationKind, 0};
            pList->PostToRequestThread(listmessages::WM_LISTREQUEST_CANCEL_CONTACT_REQUEST, reinterpret_cast<WPARAM>(pCancel), 0);
        }
}

// The list's category times refreshed from the list database after it had no contact for them: a
// category with contacts later waits for that time, the others are looked at again per agent by the
// list's worker. False when the request thread did not answer.
bool RefreshCategoryTimes(const CContactList& list, bool bSkill, int nChannel, const std::vector<CContactCategory>& arrCategories)
{
    std::map<CContactCategory, COleDateTime> mapTimes;
    // Each category starts at the placeholder. One that the answer leaves unchanged is therefore
    // later than now and takes the first branch below, which puts it out of reach until the year
    // 3000.
    for (const CContactCategory& category : arrCategories) mapTimes[category] = TimesPlaceholder();
    if (!list.GetCategoryTimesAvailable(bSkill, nChannel, mapTimes)) return false;
    // One reading of the clock serves all categories, so they are judged against the same moment.
    const COleDateTime odtNow = CTimeTools::GetCurrentTimeUTC();
    for (const auto& [category, odtTime] : mapTimes) {
        // With now at 12:00, a category due at 14:00 is stored with that time. One due at 11:30
        // has its stored time cleared and is passed to the worker.
        if (odtTime > odtNow) {
            if (bSkill)
                list.SetSkillCategoryTimeAvailable(category, odtTime, 0);
            else
                list.SetCategoryTimeAvailable(category, nChannel, odtTime, 0);
            continue;
        }
        if (bSkill)
            list.ClearSkillCategoryTimeAvailable(category);
        else
            list.ClearCategoryTimeAvailable(category, nChannel);
        list.PostCategoryTimeAvailableUpdate(bSkill, category, nChannel);
    }
    return true;
}

}  // namespace

// ---- Entry ------------------------------------------------------------------------------------------------------

int CContactList::RequestNextContact(const std::vector<LONG>& vecListIds, bool bListsFinishFirst, const CContactRequestParams& request,
                                     CSmartPtr<CContact>& pContact, CContactRequestBatch* pBatch)
{
    if (vecListIds.empty()) return SELECT_NO_LIST;
    const std::shared_ptr<const CContactList> pFirst = GetObject(vecListIds.front());
    if (!pFirst) return SELECT_NO_LIST;
    const LONG nTaskId = pFirst->GetEffectiveTaskId();
    // The lower limits differ: a task target may have id 0, a project target needs at least 1.
    // Projects are also served on the telephony channel alone.
    if (pFirst->GetTargetType() == TARGET_TASK && pFirst->GetTargetId() < 0) return SELECT_INVALID_TASK;
    if (pFirst->GetTargetType() == TARGET_PROJECT) {
        if (pFirst->GetTargetId() < 1) return SELECT_INVALID_TASK;
        if (request.nChannel != CContactRequestParams::CHANNEL_TELEPHONY) return SELECT_PROJECT_NOT_TELEPHONY;
    }

    // A copy, because the skill filter below removes lists and the caller's vector must stay as it
    // is.
    std::vector<LONG> vecLists = vecListIds;
    const std::shared_ptr<const CSurveyTask> pSurvey = SurveyOfTask(nTaskId);
    // Lists are filtered by skill just when the survey sets skill minimums and an agent is named.
    // A list that can no longer be found is dropped too, and if none remain the caller learns that
    // skills were the reason.
    if (pSurvey && !pSurvey->GetSkillMinimums().empty() && request.nAgentId > 0) {
        const std::vector<CContactCategory> arrSkills = AgentSkillCategories(request.nAgentId);
        std::erase_if(vecLists, [&](LONG nListId) {
            const std::shared_ptr<const CContactList> pList = GetObject(nListId);
            return !pList || !pList->HasSkillContactsAvailable(arrSkills, request.nAgentId);
        });
        if (vecLists.empty()) return SELECT_NO_SKILLS;
    }

    // Either all lists compete in one selection and the best contact wins, or they are asked one
    // by one in the given order, where a later list is reached only if the earlier ones did not
    // return SELECT_FOUND. In the second mode the code returned is that of the last list asked.
    if (!bListsFinishFirst) return GetNextBestContactInLists(vecLists, request, pContact, pBatch);
    int nResult = SELECT_NONE;
    for (LONG nListId : vecLists) {
        nResult = GetNextBestContactInLists({nListId}, request, pContact, pBatch);
        if (nResult == SELECT_FOUND) break;
    }
    return nResult;
}

int CContactList::GetNextBestContactInList(const CContactRequestParams& request, CSmartPtr<CContact>& pContact,
                                           CContactRequestBatch* pBatch) const
{
    return GetNextBestContactInLists({GetId()}, request, pContact, pBatch);
}

// ---- The attempts -----------------------------------------------------------------------------------------------

int CContactList::GetNextBestContactInLists(const std::vector<LONG>& vecListIds, const CContactRequestParams& request,
                                            CSmartPtr<CContact>& pContact, CContactRequestBatch* pBatch)
{
    // Emptied first, since the loop runs for as long as pContact is empty; a contact left in it by
    // the caller would end the selection before any list was asked.
    pContact.Release();
    int nResult = SELECT_NONE;
    int nAttempts = 0;
    bool bStop = false;
    LONG nHeldListId = 0;
    // Categories that brought nothing, per list. The map outlives the single attempt, which is
    // what makes the next attempt ask for something else.
    std::map<LONG, std::vector<CContactCategory>> mapExcluded;
    // Filled by the quota's ranking and by the delivered contacts found over quota.
    std::list<CContactCategory> lstOverQuota;
    const bool bWeb = request.nChannel == CContactRequestParams::CHANNEL_WEB;
    const std::vector<CContactCategory> arrAgentSkills = AgentSkillCategories(request.nAgentId);

    // An attempt that neither finds a contact nor sets bStop or breaks out is followed by another
    // with the exclusions gathered so far. The cap keeps changing quotas or categories from
    // holding the caller here endlessly.
    while (pContact.IsEmpty() && !bStop && !StopRequested() && nAttempts < kMaxAttempts) {
        ++nAttempts;
        std::vector<CContactCategory> arrCandidates;
        std::vector<LONG> vecToAsk;
        const int nCandidates =
            GetCandidateCategories(vecListIds, request, arrCandidates, vecToAsk, mapExcluded, lstOverQuota, pBatch);
        const bool bCandidatesFailed = nCandidates != SELECT_FOUND;
        // For web requests a failure ends the selection. Other requests carry on, because a list
        // with call-now contacts or appointments can still be asked below.
        if (bCandidatesFailed) {
            nResult = nCandidates;
            if (bWeb) break;
        }
        // The reduction comes before the requests are built, so each list is asked for the same
        // drawn categories, and those same ones are excluded if it has no contact.
        DrawCandidateCategories(arrCandidates);
        // Lists that hold call-now contacts and appointments may be called whatever the quota says.
        if (vecToAsk.size() < vecListIds.size())
            for (LONG nListId : vecListIds) {
                if (std::find(vecToAsk.begin(), vecToAsk.end(), nListId) != vecToAsk.end()) continue;
                const std::shared_ptr<const CContactList> pList = GetObject(nListId);
                if (pList && pList->HasContactsAvailableIgnoringQuota()) vecToAsk.push_back(nListId);
            }
        // Leaving here keeps nResult as it stands, so the caller sees why no categories were
        // found.
        if (vecToAsk.empty()) break;

        std::map<LONG, SPending> mapPending;
        std::vector<CSyncHandle> arrEvents;
        for (LONG nListId : vecToAsk) {
            const std::shared_ptr<const CContactList> pList = GetObject(nListId);
            if (!pList) continue;
            const std::vector<LONG>* pExcludedIds = nullptr;
            if (pBatch) {
                // Contacts already taken in this batch must not be delivered twice. The pointer
                // refers into the batch, which outlives the post, and PostContactRequest copies
                // what it needs.
                const auto it = pBatch->mapExcludedContacts.find(nListId);
                if (it != pBatch->mapExcludedContacts.end()) pExcludedIds = &it->second;
            }
            SPending pending;
            // A null category pointer stands for no candidate categories, as happens when a list
            // is asked just for its call-now contacts and appointments.
            pending.hEvent = pList->PostContactRequest(arrCandidates.empty() ? nullptr : &arrCandidates, request, pExcludedIds,
                                                       false, pending.nRequestId);
            if (!pending.hEvent) continue;
            arrEvents.push_back(pending.hEvent);
            mapPending[nListId] = pending;
        }
        // Nothing to wait for is a wait that failed: the selection ends here.
        if (arrEvents.empty()) {
            nResult = SELECT_TIMEOUT;
            break;
        }

        // TRUE waits for all events, because the best contact is known only when each list has
        // answered. One list that stays silent therefore times out the whole selection, even if
        // the others were quick.
        const DWORD dwWait = WaitForMultipleObjects(static_cast<DWORD>(arrEvents.size()), arrEvents.data(), TRUE, ContactRequestTimeout());
        if (dwWait != WAIT_OBJECT_0) {
            nResult = SELECT_TIMEOUT;
            bStop = true;
            // Handled after the request itself, which takes a late answer back to its list.
            CancelRest(mapPending.begin(), mapPending.end(), request);
            break;
        }

        // Starts below any ordinary priority, so the first contact delivered is taken even when
        // its priority is negative.
        double dBest = -DBL_MAX;
        bool bEndAttempt = false;
        // Answers are read in ascending order of list id, as the map sorts them, not in the order
        // the lists were given. Setting bEndAttempt and continuing leaves this loop through its
        // condition; the outer loop then decides whether to try again.
        for (auto itPending = mapPending.begin(); itPending != mapPending.end() && !bEndAttempt; ++itPending) {
            const LONG nListId = itPending->first;
            const SPending& pending = itPending->second;
            const std::shared_ptr<const CContactList> pList = GetObject(nListId);
            if (!pList) continue;
            CSmartPtr<CContact> pAnswer;
            if (pList->TakeRequestResult(pending.nRequestId, pAnswer)) {
                const double dPriority = pAnswer->GetWorkingPriority(bWeb ? CContactRequestParams::CHANNEL_WEB
                                                                          : CContactRequestParams::CHANNEL_TELEPHONY);
                // Equal priorities go back as well, so the lower list id wins a tie. With
                // priorities 5, 5 and 7 the first contact is held, the second given back, and the
                // third replaces the first.
                if (!(dPriority > dBest)) {
                    GiveBack(*pList, *pAnswer, request.nChannel);
                    continue;
                }
                int nCode = SELECT_FOUND;
                if (pList->IsUsingDynamicFields()) {
                    // The contact as delivered, for the list to take back should its category have moved.
                    const CContact delivered(*pAnswer);
                    bool bQuotaCategoryChanged = false;
                    if (!pList->RefreshDynamicData(pList->GetEffectiveTaskId(), *pAnswer, bQuotaCategoryChanged)) {
                        nCode = SELECT_DYNAMIC_FIELDS_FAILED;
                    } else if (bQuotaCategoryChanged) {
                        // Both versions are passed because the refresh altered pAnswer in place,
                        // and the list has to undo the hold under the old category while learning
                        // the new one.
                        pList->GiveBackChangedContact(delivered, *pAnswer, true);
                        // The attempt ends here; what it still holds goes back to its lists.
                        const std::shared_ptr<const CContactList> pHeld = pContact.IsEmpty() ? nullptr : GetObject(nHeldListId);
                        // The contact held from an earlier list is returned through that list, not
                        // through pList. Releasing pContact afterwards is what lets the outer loop
                        // start another attempt.
                        if (pHeld) GiveBack(*pHeld, *pContact, request.nChannel);
                        pContact.Release();
                        CancelRest(std::next(itPending), mapPending.end(), request);
                        nResult = SELECT_CONTACT_CHANGED;
                        bEndAttempt = true;
                        continue;
                    }
                }
                // Call-now contacts and appointments can come from lists that were asked
                // regardless of quota, so their category is checked on delivery.
                if (!bWeb && (pAnswer->HasAppointment() || pAnswer->GetCallNow())) {
                    const listquota::CheckResult eCheck =
                        listquota::CheckDeliveredContact(*pList, *pAnswer, arrCandidates, kSelectionName);
                    if (eCheck == listquota::CheckResult::OverQuota) {
                        if (CAppLog* pLog = Log())
                            pLog->LogDebug(3, u"GetNextBestContact returned contact(%ld,%ld) with quota category %s which is over quota - releasing contact",
                                           nListId, pAnswer->GetId(), pAnswer->GetQuotaCategory().ToHexString().GetString());
                        GiveBack(*pList, *pAnswer, request.nChannel);
                        // The list carries over into the next ranking, so each category is entered
                        // once.
                        if (std::find(lstOverQuota.begin(), lstOverQuota.end(), pAnswer->GetQuotaCategory()) == lstOverQuota.end())
                            lstOverQuota.push_back(pAnswer->GetQuotaCategory());
                        pList->SetCategoryUnavailable(pAnswer->GetQuotaCategory(), true);
                        nCode = SELECT_OVER_QUOTA;
                    } else if (eCheck == listquota::CheckResult::InvalidCategory) {
                        // The attempt ends here while the list's categories are computed anew. The contact and
                        // the answers not looked at go back to their lists rather than stay held.
                        GiveBack(*pList, *pAnswer, request.nChannel);
                        CancelRest(std::next(itPending), mapPending.end(), request);
                        // Reported once the contact is back, so that the recount after the recalculation counts it.
                        pList->ReportInvalidQuotaCategory(CString(kSelectionName), pAnswer->GetQuotaCategory(), pList->GetEffectiveTaskId(),
                                                          nListId, pAnswer->GetId());
                        // Unlike a changed category, this leaves a contact held from an earlier
                        // list in place. If there is one, the outer loop ends with it and its
                        // result code; if not, another attempt may follow.
                        bEndAttempt = true;
                        continue;
                    }
                }
                // A contact whose dynamic fields could not be read again is kept as it was delivered.
                if (nCode != SELECT_FOUND && nCode != SELECT_DYNAMIC_FIELDS_FAILED) {
                    // Just the over-quota case gets here. Its code is reported if nothing is held
                    // yet; otherwise the code belonging to the held contact must stand.
                    if (pContact.IsEmpty()) nResult = nCode;
                    continue;
                }
                // The former best is given back before pContact is overwritten; afterwards nothing
                // here would refer to it and it would stay held in its list.
                if (!pContact.IsEmpty())
                    if (const std::shared_ptr<const CContactList> pHeld = GetObject(nHeldListId)) GiveBack(*pHeld, *pContact, request.nChannel);
                pContact = pAnswer;
                nHeldListId = nListId;
                // nCode may be SELECT_DYNAMIC_FIELDS_FAILED here, so that code can come together
                // with a contact in pContact.
                nResult = nCode;
                dBest = dPriority;
                continue;
            }
            // No contact for these categories in this list: they are left out for the rest of the call.
            std::vector<CContactCategory>& arrExcluded = mapExcluded[nListId];
            for (const CContactCategory& category : arrCandidates) {
                // The list was already asked for this category in vain, so another round would
                // repeat itself. bStop does not cut this loop short: the remaining answers are
                // still read, and one of them may bring a contact.
                if (Contains(arrExcluded, category))
                    bStop = true;
                else
                    arrExcluded.push_back(category);
            }
            const int nChannel = bWeb ? CContactRequestParams::CHANNEL_WEB : CContactRequestParams::CHANNEL_TELEPHONY;
            // Skipped when the batch excludes contacts, since the list may then have come up empty
            // because of those exclusions and its stored times would be changed wrongly. Without
            // candidates the refresh returns false for its empty map, which ends the attempts.
            if ((!pBatch || pBatch->mapExcludedContacts.empty()) && !RefreshCategoryTimes(*pList, false, nChannel, arrCandidates))
                bStop = true;
            // An agent whose one skill category is the empty one is treated like an agent without
            // skills: there are no skill times to refresh.
            const bool bOnlyEmptySkill = arrAgentSkills.size() == 1 && arrAgentSkills.front().HasValue() && arrAgentSkills.front().IsEmpty();
            if (!arrAgentSkills.empty() && !bOnlyEmptySkill && !RefreshCategoryTimes(*pList, true, nChannel, arrAgentSkills)) bStop = true;
        }
        // Without candidates there was nothing new to exclude, so a further attempt would start
        // from the same position.
        if (bCandidatesFailed && pContact.IsEmpty()) bStop = true;
    }

    if (CAppLog* pLog = Log()) {
        if (nResult == SELECT_FOUND) {
            // Ordinary outcomes stay quiet: a contact found within 5 attempts is not logged. A
            // failure is logged at level 4 up to 50 attempts and at level 1 beyond that.
            if (nAttempts > 5) pLog->LogDebug(2, u"%s: %ld attempts needed to get a contact", kSelectionName, static_cast<LONG>(nAttempts));
        } else if (nAttempts > 50) {
            pLog->LogDebug(1, u"%s: retrieving contact for agent %ld failed with result %ld after %ld attempts", kSelectionName,
                           request.nAgentId, static_cast<LONG>(nResult), static_cast<LONG>(nAttempts));
        } else {
            pLog->LogDebug(4, u"%s: retrieving contact for agent %ld failed with result %ld after %ld attempts", kSelectionName,
                           request.nAgentId, static_cast<LONG>(nResult), static_cast<LONG>(nAttempts));
        }
    }
    return nResult;
}

// ---- Candidate categories -----------------------------------------------------------------------------------------

void CContactList::DrawCandidateCategories(std::vector<CContactCategory>& arrCandidates)
{
    // Up to 8 categories are kept as they are, in their order; from 9 on, 8 are drawn at random
    // without repetition.
    if (arrCandidates.size() <= kMaxCandidates) return;
    srand(static_cast<unsigned>(GetTickCount64()));
    std::vector<CContactCategory> arrDrawn;
    for (size_t i = 0; i < kMaxCandidates; ++i) {
        // The draw is a 15-bit value whatever the width of the library's generator (glibc's is 31 bits).
        const long long nDraw = static_cast<long long>(rand()) * 32768 / (static_cast<long long>(RAND_MAX) + 1);
        // Dividing by 32768, one more than the largest draw, keeps the index in range. For 20
        // categories a draw of 16384 gives index 10, and the largest, 32767, gives 19.99, cut to
        // 19.
        const size_t nIndex = static_cast<size_t>(static_cast<double>(arrCandidates.size()) * static_cast<double>(nDraw) / 32768.0);
        arrDrawn.push_back(arrCandidates[nIndex]);
        // Removing the drawn category prevents it from being drawn again, and the next index is
        // computed from the smaller size.
        arrCandidates.erase(arrCandidates.begin() + static_cast<std::ptrdiff_t>(nIndex));
    }
    arrCandidates = std::move(arrDrawn);
}

// Ranks the lists by how far their best categories are from the quota and returns the categories
// and lists to ask. Lists at the smallest distance are asked together, and a list reporting first
// priority displaces those that do not. The task and its survey are taken from the first list and
// applied to all of them.
int CContactList::GetCandidateCategories(const std::vector<LONG>& vecListIds, const CContactRequestParams& request,
                                         std::vector<CContactCategory>& arrCandidates, std::vector<LONG>& vecListsToAsk,
                                         std::map<LONG, std::vector<CContactCategory>>& mapExcluded,
                                         std::list<CContactCategory>& lstOverQuota, const CContactRequestBatch* pBatch)
{
    arrCandidates.clear();
    vecListsToAsk.clear();
    if (vecListIds.empty()) return SELECT_NO_LIST;
    const std::shared_ptr<const CContactList> pFirst = GetObject(vecListIds.front());
    if (!pFirst) return SELECT_NO_LIST;
    const LONG nTaskId = pFirst->GetEffectiveTaskId();
    const std::shared_ptr<const CTask> pTask = nTaskId >= 0 ? CTasks::GetObject(nTaskId) : nullptr;
    if (!pTask) {
        // A list without a task is still usable if it belongs to a project. No quota applies then,
        // so all lists are asked for the empty category.
        if (pFirst->GetProjectId() <= 0) return SELECT_INVALID_TASK;
        arrCandidates.push_back(listquota::EmptyCategory());
        vecListsToAsk = vecListIds;
        return SELECT_FOUND;
    }
    const std::shared_ptr<const CSurveyTask> pSurvey = pTask->IsSurveyTask() ? SurveyOfTask(nTaskId) : nullptr;
    // The survey's questionnaire and quota stand still while the lists' categories are weighed.
    std::unique_ptr<CReadLockGuard> pSurveyGuard;
    std::unique_ptr<CReadLockGuard> pQuotaGuard;
    if (pSurvey) {
        // Survey lock first, then quota lock; the guards are destroyed in reverse order on every
        // return. Code that needs both should keep this order, or two threads could each wait for
        // the other's lock.
        pSurveyGuard = std::make_unique<CReadLockGuard>(pSurvey->GetSurveyLock(), true, WaitTimeout());
        if (!pSurveyGuard->IsLocked()) return SELECT_LOCK_FAILED;
        pQuotaGuard = std::make_unique<CReadLockGuard>(pSurvey->GetQuotaLock(), true, WaitTimeout());
        if (!pQuotaGuard->IsLocked()) return SELECT_LOCK_FAILED;
    }

    const int nChannel = request.nChannel == CContactRequestParams::CHANNEL_WEB ? 2 : 1;
    int nResult = SELECT_FOUND;
    bool bChosen = false;
    bool bFirstPriorityOnly = false;
    double dBest = DBL_MAX;
    for (LONG nListId : vecListIds) {
        const std::shared_ptr<const CContactList> pList = GetObject(nListId);
        if (!pList) continue;
        const std::shared_ptr<CContactListState> pState = pList->GetListState();
        if (!pState) continue;
        const std::map<CContactCategory, LONG>* pPicked = nullptr;
        if (pBatch) {
            const auto it = pBatch->mapCategoryCounts.find(nListId);
            if (it != pBatch->mapCategoryCounts.end()) pPicked = &it->second;
        }
        // The index operator creates an empty entry for a list that has no exclusions yet, so the
        // reference is valid in the first attempt too.
        const std::vector<CContactCategory>& arrExcluded = mapExcluded[nListId];
        std::vector<CContactCategory> arrCategories;
        double dDistance = DBL_MAX;
        bool bFirstPriority = false;
        int nCode = SELECT_FOUND;
        // The ranking runs inside the list state's access to its quota table and writes its
        // outcome to the locals captured by reference, so those hold results once the call has
        // returned true.
        const bool bRead = pState->RankQuotaTable(nChannel, [&](CContactListTypes::QuotaCategoryTable& table) {
            if (pSurvey) {
                nCode = listquota::GetNextBestCategories(*pSurvey, table, arrExcluded, lstOverQuota, pPicked, request.nAgentId,
                                                         arrCategories, dDistance, bFirstPriority);
            } else {
                // Without a survey just the empty category can be asked for, and dDistance stays
                // at DBL_MAX. Lists that have it available therefore tie below, since DBL_MAX
                // minus DBL_MAX is 0, and they are all asked.
                const CContactCategory empty = listquota::EmptyCategory();
                if (CContactListState::IsCategoryAvailableForAgent(empty, table, arrExcluded, pPicked, request.nAgentId))
                    arrCategories.push_back(empty);
                else
                    nCode = SELECT_NO_EMPTY_CATEGORY;
            }
        });
        if (!bRead) return SELECT_LOCK_FAILED;
        // Overwritten by each list, so if none is chosen the caller gets the code of the last list
        // ranked.
        nResult = nCode;
        if (nCode != SELECT_FOUND) continue;
        // The first list with first priority discards what was gathered so far, and from then on
        // lists without it are passed over. A list at distance 0.1 without priority thus loses to
        // one at 0.4 with it.
        if (bFirstPriority && !bFirstPriorityOnly) {
            bFirstPriorityOnly = true;
            bChosen = false;
            vecListsToAsk.clear();
            arrCandidates.clear();
            dBest = DBL_MAX;
        } else if (bFirstPriorityOnly && !bFirstPriority) {
            continue;
        }
        // Smaller distances win, and near-equal ones count as a tie because they are computed as
        // floating point. With 0.25, 0.25 and 0.10 the first two lists are merged, then the third
        // replaces both.
        if (bChosen && std::abs(dDistance - dBest) < 1e-8) {
            vecListsToAsk.push_back(nListId);
            for (const CContactCategory& category : arrCategories)
                if (!Contains(arrCandidates, category)) arrCandidates.push_back(category);
        } else if (!bChosen || dDistance < dBest) {
            vecListsToAsk.assign(1, nListId);
            arrCandidates = arrCategories;
            dBest = dDistance;
            bChosen = true;
        }
    }
    return bChosen ? SELECT_FOUND : nResult;
}

// ---- Requests to one list ---------------------------------------------------------------------------------------

CSyncHandle CContactList::PostContactRequest(const std::vector<CContactCategory>* pCategories, const CContactRequestParams& request,
                                             const std::vector<LONG>* pExcludedIds, bool bPeek, LONG& nRequestId) const
{
    // Set before anything is posted, since the caller needs the id to take or cancel the answer.
    nRequestId = NextRequestId();
    // A manual-reset event that starts unsignalled. Once set it stays set, so an answer that
    // arrives before the caller begins to wait is not lost.
    CSyncHandle hEvent = ::CreateEvent(TRUE, FALSE);
    auto* pReply = new ContactRequestReply{nRequestId, hEvent};
    BOOL bPosted = FALSE;
    void* pRecord = nullptr;
    UINT nMsg = 0;
    if (request.nChannel == CContactRequestParams::CHANNEL_TELEPHONY) {
        auto* pRequest = new TelephonyContactRequest();
        auto* pContact = new CContact();
        pContact->SetCallId(request.nCallId);
        pRequest->pContact = new CContactCell(pContact);
        pRequest->nAgentId = request.nAgentId;
        // Copies, because the thread may handle the request after the caller has timed out and its
        // vectors are gone.
        if (pCategories) pRequest->pCategories = new std::vector<CContactCategory>(*pCategories);
        if (pExcludedIds) pRequest->pExcludedIds = new std::vector<LONG>(*pExcludedIds);
        pRequest->nReservationKind = request.nReservationKind;
        pRecord = pRequest;
        nMsg = listmessages::WM_LISTREQUEST_GET_TELEPHONY_CONTACT;
    } else if (request.nChannel == CContactRequestParams::CHANNEL_WEB) {
        auto* pRequest = new WebContactRequest();
        pRequest->pContact = new CContactCell(new CContact());
        if (pCategories) pRequest->pCategories = new std::vector<CContactCategory>(*pCategories);
        // The mail number counts just when its flag is set; otherwise 0 is sent.
        pRequest->nMailNumber = request.nMailNumberFlag != 0 ? request.nMailNumber : 0;
        pRequest->pReminderDelay = new COleDateTimeSpan(request.odtsReminderDelay);
        pRequest->bIncludeTelephonyContacts = request.bIncludeTelephonyContacts;
        if (!request.strTelephonyResultCodes.IsEmpty()) pRequest->pTelephonyResultCodes = new CString(request.strTelephonyResultCodes);
        pRequest->bPeek = bPeek;
        pRequest->pRequestTime = new COleDateTime(request.odtRequestTime);
        pRecord = pRequest;
        nMsg = listmessages::WM_LISTREQUEST_GET_WEB_CONTACT;
    } else {
        // No record exists for any other channel, so the reply is all there is to free. The empty
        // handle tells the caller that nothing was posted.
        delete pReply;
        return CSyncHandle();
    }
    // Once the post succeeds both records belong to the thread, and this method must not touch
    // them again.
    bPosted = PostToRequestThread(nMsg, reinterpret_cast<WPARAM>(pRecord), reinterpret_cast<LPARAM>(pReply));
    if (bPosted) return hEvent;
    // The list's thread freed what it could not take; a list without threads leaves it here.
    const std::shared_ptr<CContactListState> pState = GetListState();
    if (!pState || !pState->HasThreads()) {
        // The record is held as void*, so it has to be cast back to the type it was created with
        // for the right destructor to run.
        if (nMsg == listmessages::WM_LISTREQUEST_GET_TELEPHONY_CONTACT)
            delete static_cast<TelephonyContactRequest*>(pRecord);
        else
            delete static_cast<WebContactRequest*>(pRecord);
        delete pReply;
    }
    return CSyncHandle();
}

// Asks this one list for a web contact in peek mode, with no categories and no exclusions, and
// waits for the answer. The caller's contact is written just on success; on false it keeps its
// former content.
bool CContactList::RequestWebContact(LONG nMailNumberFlag, LONG nMailNumber, CContact& contact) const
{
    CContactRequestParams request;
    request.nChannel = CContactRequestParams::CHANNEL_WEB;
    request.nMailNumberFlag = nMailNumberFlag;
    request.nMailNumber = nMailNumber;
    request.odtRequestTime = CTimeTools::GetCurrentTimeUTC();
    LONG nRequestId = 0;
    CSyncHandle hEvent = PostContactRequest(nullptr, request, nullptr, true, nRequestId);
    if (!hEvent) return false;
    if (WaitForSingleObject(hEvent, ContactRequestTimeout()) != WAIT_OBJECT_0) return false;
    CSmartPtr<CContact> pAnswer;
    if (!TakeRequestResult(nRequestId, pAnswer)) return false;
    contact = *pAnswer;
    return true;
}

bool CContactList::GetCategoryTimesAvailable(bool bSkill, int nChannel, std::map<CContactCategory, COleDateTime>& mapTimes) const
{
    // An empty map fails at once, without bothering the request thread. RefreshCategoryTimes
    // passes this on as false.
    if (mapTimes.empty()) return false;
    auto* pRequest = new CategoryTimesRequest();
    pRequest->bSkill = bSkill;
    pRequest->mapTimes = mapTimes;
    pRequest->nChannel = nChannel;
    const bool bAnswered =
        listthreads::SendSharedBlock(*this, listmessages::WM_LISTREQUEST_GET_CATEGORY_TIMES, pRequest, kTimesRequestSeconds) && pRequest->m_bAnswered.load();
    // The map is copied back just when the thread has flagged its answer; before that the thread
    // might still be writing to it. Release gives up this side's reference in either case, so the
    // block must not be used after it.
    if (bAnswered) mapTimes = pRequest->mapTimes;
    pRequest->Release();
    return bAnswered;
}

// ---- Availability for an agent ------------------------------------------------------------------------------------

bool CContactList::HasQuotaContactsAvailable(const CSurveyTask& survey, const CAgent& agent) const
{
    const std::shared_ptr<CContactListState> pState = GetListState();
    if (!pState) {
        // A list without state is unexpected just when it has a real id; with id 0 or below the
        // answer is simply false.
        if (GetId() > 0) ASSERT(FALSE);
        return false;
    }
    // The categories the survey's quota keeps would be passed over; no quota engine keeps any yet.
    const std::vector<CContactCategory> arrSkipped;
    // A null pointer means that skills do not restrict the check. That differs from the call at
    // the end, where an agent without server state passes an array that exists but is empty.
    if (survey.GetSkillMinimums().empty()) return pState->HasQuotaContactsAvailable(nullptr, arrSkipped, agent.GetId());
    std::vector<CContactCategory> arrAgent;
    if (agent.GetServerState()) {
        CList<CContactCategory> list;
        agent.GetServerState()->GetQuotaCategoriesInSkills(list);
        for (POSITION pos = list.GetHeadPosition(); pos;) arrAgent.push_back(list.GetNext(pos));
    }
    return pState->HasQuotaContactsAvailable(&arrAgent, arrSkipped, agent.GetId());
}
