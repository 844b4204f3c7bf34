// The simulation of an agent's next calls for supervisors: the selection run again and again without
// reserving anything, each pick held back from the next ones, then the contacts that become available
// later in the order they do.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/contacts/monitornextcalldata.h"
#include "model/core/sametime.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/agents/agentstate.h"
#include "server/agents/serveragent.h"
#include "server/lists/listglobalthread.h"
#include "server/lists/listquota.h"
#include "server/lists/listthreads.h"
#include "tevcmn/quota.h"
#include "tevcmn/timetools.h"

namespace {

// Longest wait, in seconds, for one list's answer about contacts that become available later.
constexpr int kFutureRequestSeconds = 60;
constexpr int kRequestThreadStartSeconds = 600;
const char16_t* const kSimulationName = u"CContactList::GetStatsPerNextCall";

// Whether a picked contact's category can be weighed against the survey's quota; logs or reports when not.
bool HasImpact(const CContactList& list, const CContact& contact, const CSurveyTask& survey, bool bFirstPhase)
{
    const CContactCategory& category = contact.GetQuotaCategory();
    const int nLength = listquota::QuotaCategoryLength(survey);
    // A quota without categories has the empty impact for its one category.
    if (nLength == 0 && category.GetSize() == 0) return true;
    // A category must have as many entries as the quota expects: with a length of 3, a category of
    // size 2 is reported as invalid. A negative length skips this comparison.
    if (nLength >= 0 && category.GetSize() != nLength) {
        list.ReportInvalidQuotaCategory(CString(kSimulationName), category, survey.GetId(), list.GetId(), contact.GetId());
        return false;
    }
    if (CAppLog* pLog = GetAppLog())
        pLog->LogDebug(1, bFirstPhase ? u"%s : Could not get quota impact for category %s for survey %s on contact %ld in list %ld - aborting request"
                                      : u"%s : Could not get quota impact for category %s for survey %s on contact %ld in list %ld",
                       kSimulationName, category.ToHexString().GetString(), survey.GetName().GetString(), contact.GetId(), list.GetId());
    return false;
}

}  // namespace

// Queues the simulation for the global list thread and returns at once. The requester, reference
// and reply message go along so that the answer can be matched to its request. An empty selection
// of lists posts nothing.
void CContactList::RequestNextCallStats(LONG nRequester, LONGLONG nReference, UINT nReplyMessage, LONG nAgentId,
                                        const std::vector<LONG>& vecListIds, bool bListsFinishFirst)
{
    if (vecListIds.empty()) return;
    // Marks that no list has been looked at yet; -1 would not do, as it can stand for a list
    // without a task.
    LONG nTaskId = -2;
    bool bSameTask = true;
    for (const LONG nListId : vecListIds)
        if (const std::shared_ptr<const CContactList> pList = GetObject(nListId)) {
            // Each list is compared with the one before it, and the flag never returns to true.
            // Tasks 5, 7, 7 are caught at the second list.
            if (nTaskId != -2 && pList->GetEffectiveTaskId() != nTaskId) bSameTask = false;
            nTaskId = pList->GetEffectiveTaskId();
        }
    // A mixture of tasks is logged but does not stop the request; the simulation then takes its
    // survey from the first list.
    if (!bSameTask)
        if (CAppLog* pLog = GetAppLog()) pLog->LogError(u"%s", CString(u"Next call stats requested for lists attached to different task!"));
    // The agent's categories are what the simulation selects with.
    if (nAgentId > 0)
        if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId))
            if (pAgent->GetServerState() && pAgent->GetServerState()->GetSkillCategoryCount() == 0)
                serveragent::UpdateOutboundQuotaCategories(*pAgent, true);
    auto* pRequest = new NextCallStatRequest();
    pRequest->nAgentId = nAgentId;
    // List ids and reference are copied to the heap because the handler runs on another thread
    // after the caller's data may be gone.
    pRequest->pListIds = new std::vector<LONG>(vecListIds);
    pRequest->bListsFinishFirst = bListsFinishFirst;
    pRequest->nRequester = nRequester;
    pRequest->pReference = new LONGLONG(nReference);
    pRequest->nReplyMessage = nReplyMessage;
    // Freed by the handler, or by the drop of a message that never ran.
    CContactListGlobalThread::GetInstance().PostRangeMessage(CContactListGlobalThread::WM_LISTGLOBAL_NEXT_CALL_STAT,
                                                             reinterpret_cast<WPARAM>(pRequest), 0);
}

// Fills arrCalls in two phases: first the contacts the agent could get now, then those that become
// available later. No contact is reserved. It waits on other threads repeatedly, so it belongs on
// a thread that may block.
void CContactList::GetStatsPerNextCall(LONG nAgentId, const std::vector<LONG>& vecListIds, bool bListsFinishFirst,
                                       std::vector<CMonitorNextCallData>& arrCalls)
{
    arrCalls.clear();
    if (vecListIds.empty()) return;
    // The first list decides the task. If that list is gone the id is -1, no survey is loaded and
    // the quota checks are skipped.
    const std::shared_ptr<const CContactList> pFirst = GetObject(vecListIds.front());
    const LONG nTaskId = pFirst ? pFirst->GetEffectiveTaskId() : -1;
    for (const LONG nListId : vecListIds)
        if (const std::shared_ptr<const CContactList> pList = GetObject(nListId)) {
            pList->EnsureListThreadStarted(true);
            pList->EnsureRequestThreadStarted(true, kRequestThreadStartSeconds);
        }
    const std::shared_ptr<const CSurveyTask> pSurvey = nTaskId > 0 ? CSurveyTask::GetObject(nTaskId) : nullptr;
    // Also guards the later uses of pSurvey, which are reached only when this is true.
    const bool bQuota = pSurvey && pSurvey->GetQuota();
    // Remembers the picks across rounds. As nothing is reserved, the selection would otherwise
    // return the same contact every time.
    CContactRequestBatch batch;

    // Now: the selection for the agent, each pick left out of the next ones.
    for (size_t nRound = 0; nRound < kNextCallsWanted; ++nRound) {
        CContactRequestParams request;
        request.nChannel = CContactRequestParams::CHANNEL_TELEPHONY;
        request.nAgentId = nAgentId;
        request.odtRequestTime = CTimeTools::GetCurrentTimeUTC();
        request.nReservationKind = CContactRequestParams::RESERVE_NONE;
        CSmartPtr<CContact> pContact;
        if (RequestNextContact(vecListIds, bListsFinishFirst, request, pContact, &batch) != SELECT_FOUND || pContact.IsEmpty()) break;
        const std::shared_ptr<const CContactList> pList = GetObject(pContact->GetListId());
        // Checked before the bookkeeping, so a contact refused here is neither listed nor counted.
        if (bQuota && pList && !HasImpact(*pList, *pContact, *pSurvey, true)) break;
        ++batch.nCount;
        batch.mapExcludedContacts[pContact->GetListId()].push_back(pContact->GetId());
        // Counts the pick under its list and quota category, so later rounds can select as if this
        // call had already been made.
        ++batch.mapCategoryCounts[pContact->GetListId()][pContact->GetQuotaCategory()];
        arrCalls.emplace_back(*pContact);
    }

    // Later: the contacts that become available, by time.
    if (arrCalls.size() >= kNextCallsWanted) return;
    // Starts one second ahead, since the first phase has dealt with what is available now.
    COleDateTime odtStart = CTimeTools::GetCurrentTimeUTC() + COleDateTimeSpan(0, 0, 0, 1);
    // At least 1 here because of the return above; if 20 calls are wanted and 14 were picked, 6
    // remain.
    LONG nWanted = static_cast<LONG>(kNextCallsWanted - arrCalls.size());
    while (arrCalls.size() < kNextCallsWanted) {
        std::vector<CSmartPtr<CContact>> arrFuture;
        for (const LONG nListId : vecListIds) {
            // When lists are finished in order, a later list is asked only while the earlier ones
            // have not supplied enough.
            if (bListsFinishFirst && static_cast<LONG>(arrFuture.size()) >= nWanted) break;
            // Each list is asked for the full number, because the earliest contacts may all sit in
            // one list. Two lists asked for 6 can thus yield 12. A list that does not answer adds
            // nothing.
            if (const std::shared_ptr<const CContactList> pList = GetObject(nListId))
                pList->GetContactsFutureAvailable(nAgentId, odtStart, nWanted, arrFuture);
        }
        // Merges the lists by time, then by lower priority value; the stable sort keeps list order
        // for full ties. When lists finish in order, sorting would destroy that order, so it is
        // left out.
        if (!bListsFinishFirst)
            std::stable_sort(arrFuture.begin(), arrFuture.end(), [](const CSmartPtr<CContact>& a, const CSmartPtr<CContact>& b) {
                if (a->GetTimeTelephonyAvailable() != b->GetTimeTelephonyAvailable())
                    return a->GetTimeTelephonyAvailable() < b->GetTimeTelephonyAvailable();
                return a->GetPriority() < b->GetPriority();
            });
        for (const CSmartPtr<CContact>& pContact : arrFuture) {
            std::vector<LONG>& arrPicked = batch.mapExcludedContacts[pContact->GetListId()];
            // A contact can come up again, either from the first phase or because a later query
            // overlaps the previous one; it is listed once.
            if (std::find(arrPicked.begin(), arrPicked.end(), pContact->GetId()) != arrPicked.end()) continue;
            arrPicked.push_back(pContact->GetId());
            const std::shared_ptr<const CContactList> pList = GetObject(pContact->GetListId());
            if (bQuota && pList && HasImpact(*pList, *pContact, *pSurvey, false)) ++batch.nCount;
            arrCalls.emplace_back(*pContact);
        }
        // Fewer contacts than asked for means that the lists have no more to give. As nWanted is
        // at least 1, passing this test also guarantees that arrFuture has a last element.
        if (static_cast<LONG>(arrFuture.size()) < nWanted) break;
        const COleDateTime& odtLast = arrFuture.back()->GetTimeTelephonyAvailable();
        if (IsSameTime(odtLast, odtStart)) {
            // Repeating the query with the same start and number would bring the same contacts for
            // ever. If six contacts share 10:00 and 4 are asked for, the number grows to 5, 6 and
            // 7 until the answer reaches past 10:00.
            ++nWanted;
        } else {
            odtStart = odtLast;
            nWanted = static_cast<LONG>(kNextCallsWanted) - static_cast<LONG>(arrCalls.size());
            // One round can add more calls than were missing, which makes the remainder zero or
            // negative; a query for such a number would be pointless.
            if (nWanted < 1) break;
        }
    }
}

// Asks the list's request thread and appends the answer to arrContacts, so that results of several
// lists can be gathered in one vector. On failure the vector is left as it was.
bool CContactList::GetContactsFutureAvailable(LONG nAgentId, const COleDateTime& odtStart, LONG nCount,
                                              std::vector<CSmartPtr<CContact>>& arrContacts) const
{
    auto* pRequest = new FutureAvailableRequest();
    pRequest->nAgentId = nAgentId;
    pRequest->odtAfter = odtStart;
    pRequest->nCount = nCount;
    // Delivery alone is not enough: the handler must also have marked the request as answered,
    // otherwise its contacts are not used.
    const bool bAnswered = listthreads::SendSharedBlock(*this, listmessages::WM_LISTREQUEST_GET_FUTURE_AVAILABLE, pRequest, kFutureRequestSeconds) &&
                           pRequest->m_bAnswered.load();
    if (bAnswered) arrContacts.insert(arrContacts.end(), pRequest->arrContacts.begin(), pRequest->arrContacts.end());
    // Gives up the caller's share, and therefore comes after the contacts have been copied out.
    pRequest->Release();
    return bAnswered;
}
