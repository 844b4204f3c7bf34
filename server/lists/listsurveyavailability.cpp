/*
 * Counts a survey's contacts per quota token and availability reason, and keeps the quota runtime
 * supplied with appointment counts and category sizes. Requests reach the global list thread as
 * posted messages that own their data. For each list whose quota categories are up to date, the
 * counts per result and category are added into one record per token and sent to the supervisor or
 * API client that asked. Lists that are behind go back into a queue and are tried again later. The
 * quota runtime is reached through one installed pointer, which may be null.
 */
#include "server/lists/listsurveyavailability.h"

#include <cstring>
#include <mutex>

#include "db/ado/adoconnection.h"
#include "infra/log/applog.h"
#include "model/agents/agent.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "server/agents/consolesenders.h"
#include "server/base/serverservices.h"
#include "server/base/requesterlinks.h"
#include "server/lists/apisocketdirectory.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listglobalthread.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listoperations.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// Guards the pointer only. Callers go on using the runtime after the lock is released, so it has
// to outlive them.
std::mutex g_mutexRuntime;
ISurveyQuotaRuntime* g_pRuntime = nullptr;

// Compared with the attempt number a request carries, which goes up by one each time its stale
// lists are queued again.
constexpr LONGLONG kMaxAvailabilityAttempts = 100;
constexpr UINT kAvailabilityRetryMs = 1000;
constexpr LPCTSTR kDetailsCaller = u"CContactListGlobalThread::OnGetSurveyAvailabilityDetails";

using listhelpers::Log;

}  // namespace

// A later call replaces the earlier runtime, and null takes it away. Ownership stays with the
// caller.
void InstallSurveyQuotaRuntime(ISurveyQuotaRuntime* pRuntime)
{
    std::lock_guard lock(g_mutexRuntime);
    g_pRuntime = pRuntime;
}

// The result can be null and may differ between two calls, so the handlers fetch it once and test
// it before use.
ISurveyQuotaRuntime* GetSurveyQuotaRuntime()
{
    std::lock_guard lock(g_mutexRuntime);
    return g_pRuntime;
}

// ---- Details of one token ------------------------------------------------------------------------------------------

CQuotaTokenAvailabilityDetails::CQuotaTokenAvailabilityDetails(LONG nToken)
{
    // The token sits in the same array as the counts, so Serialize sends it along with them.
    m_arr[TOKEN] = nToken;
}

// Adds one group of contacts with the same result to the totals and to the slots of that result.
// Result 5 with 10 available, 4 of them now, 2 call-backs and 3 over quota adds 15 to TOTAL, 10
// and 4 to its available slots and 3 to its unavailable slot. It returns the new value of that
// unavailable slot, the call-back total for contacts over the maximum of calls, or 0 for a result
// that is not counted.
LONG CQuotaTokenAvailabilityDetails::Add(int nResult, LONG nAvailable, LONG nAvailableNow, LONG nCallbacks, LONG nQuotaReached,
                                         LONG nDoNotContact, LONG nInvalid, LONG nPriority0, LONG nEighth, LONG nDifferentMode,
                                         LONG nFiltered)
{
    // Only the call-backs of this group are counted, and the other arguments are ignored. It has
    // no slot per result, so it must be handled before the range check.
    if (nResult == kOverMaxCallsResult) {
        m_arr[TOTAL] += nCallbacks;
        m_arr[OVER_MAX_CALLBACKS] += nCallbacks;
        m_arr[CALLBACKS] += nCallbacks;
        return m_arr[CALLBACKS];
    }
    // Only -1 and 1 to 28 have slots; anything else would write outside its own range of the
    // array, so the record is left as it is.
    if (nResult != -1 && (nResult < 1 || nResult > 28)) return 0;
    const LONG nUnavailable = nQuotaReached + nDoNotContact + nInvalid + nPriority0 + nEighth + nDifferentMode + nFiltered;
    // Slot 0 is free for -1 because a result of 0 has just been refused.
    const size_t nSlot = nResult == -1 ? 0 : static_cast<size_t>(nResult);
    // Contacts in neither channel have no call-backs.
    const LONG nOwnCallbacks = nResult == -1 ? 0 : nCallbacks;
    // nAvailableNow is left out of the sum, as adding it would count contacts twice that
    // nAvailable already covers.
    m_arr[TOTAL] += nAvailable + nOwnCallbacks + nUnavailable;
    m_arr[AVAILABLE] += nAvailable;
    m_arr[AVAILABLE_NOW] += nAvailableNow;
    m_arr[QUOTA_REACHED] += nQuotaReached;
    m_arr[DO_NOT_CONTACT] += nDoNotContact;
    m_arr[INVALID] += nInvalid;
    m_arr[PRIORITY_0] += nPriority0;
    m_arr[EIGHTH] += nEighth;
    m_arr[DIFFERENT_MODE] += nDifferentMode;
    m_arr[FILTERED] += nFiltered;
    if (nResult != -1) {
        m_arr[CALLBACKS] += nOwnCallbacks;
        m_arr[CALLBACKS_PER_RESULT + nSlot] += nOwnCallbacks;
    }
    m_arr[AVAILABLE_PER_RESULT + nSlot] += nAvailable;
    m_arr[AVAILABLE_NOW_PER_RESULT + nSlot] += nAvailableNow;
    m_arr[UNAVAILABLE_PER_RESULT + nSlot] += nUnavailable;
    return m_arr[UNAVAILABLE_PER_RESULT + nSlot];
}

// Writes each value as four bytes, lowest first, whatever the byte order of the machine: 258
// becomes 02 01 00 00. A null or too small buffer is refused before anything is written.
bool CQuotaTokenAvailabilityDetails::Serialize(BYTE* pBuffer, size_t nSize) const
{
    if (!pBuffer || nSize < kBytes) return false;
    size_t nWritten = 0;
    for (const LONG nValue : m_arr) {
        // Shifting an unsigned value keeps the bytes of a negative number well defined.
        const uint32_t n = static_cast<uint32_t>(nValue);
        for (int nByte = 0; nByte < 4; ++nByte) pBuffer[nWritten++] = static_cast<BYTE>(n >> (8 * nByte));
    }
    return nWritten == kBytes;
}

// Every category counts once for token 0, the survey as a whole, and once for each token it has an
// impact on. Token records therefore overlap, and their sum is not the total of token 0. Existing
// records are added to, so pass a fresh map for each list.
void listsurveyavailability::AddCounts(LONG nSurveyId, LONG nListId, const CString& strSurveyName,
                                       const std::map<int, CAvailabilityMap>& perResult, CDetailsMap& details)
{
    // at(0) below throws without this record, and it makes an uncounted list still yield one
    // record of zeros.
    details.try_emplace(0, 0);
    ISurveyQuotaRuntime* pRuntime = GetSurveyQuotaRuntime();
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    for (const auto& [nResult, categories] : perResult) {
        const bool bCounted = (nResult >= 1 && nResult <= 29) || nResult == -1 || nResult == CQuotaTokenAvailabilityDetails::kOverMaxCallsResult;
        if (!bCounted) continue;
        for (const auto& [category, size] : categories) {
            // Structured bindings cannot be captured by every compiler this builds with: named copies.
            const int nCountedResult = nResult;
            const auto& counts = size;
            auto add = [&](CQuotaTokenAvailabilityDetails& record) {
                record.Add(nCountedResult, counts.nAvailableNowOrLater, counts.nAvailableNow, counts.nOverCallbacks, counts.nQuotaReached,
                           counts.nDoNotContact, counts.nInvalid, counts.nPriority0, counts.nSpare, counts.nOtherChannel,
                           counts.nFiltered);
            };
            // Done before the tokens are looked up, so a category without any impact still counts
            // in the survey's total.
            add(details.at(0));
            std::set<int> tokens;
            if (pRuntime && pRuntime->GetCategoryImpact(nSurveyId, category, tokens) && !tokens.empty()) {
                // Finds the token's record or creates it with the token as its id; the first
                // nToken is the key, the second goes to the constructor.
                for (const int nToken : tokens) add(details.try_emplace(nToken, nToken).first->second);
                continue;
            }
            // No tokens were found. If the category's length fits the survey's quota this is only
            // logged; otherwise the category itself is reported to the list as invalid.
            if (pRuntime && pRuntime->HasCategoryLength(nSurveyId, category)) {
                if (CAppLog* pLog = Log())
                    pLog->LogDebug(1, u"%s : Could not get quota impact for category %s from survey %s", kDetailsCaller,
                                   category.ToHexString(), strSurveyName);
            } else if (pRuntime && pList) {
                pList->ReportInvalidQuotaCategory(CString(kDetailsCaller), category, -1, nListId, -1);
            }
        }
    }
}

// Joins the records without a header or separators in the map's order, so the reader gets their
// number from the block's size divided by kBytes.
std::vector<BYTE> listsurveyavailability::Serialize(const CDetailsMap& details)
{
    std::vector<BYTE> block(details.size() * CQuotaTokenAvailabilityDetails::kBytes);
    size_t nOffset = 0;
    for (const auto& [nToken, record] : details) {
        // VERIFY still evaluates its argument in release builds, where ASSERT would drop the call
        // and leave the block full of zeros.
        VERIFY(record.Serialize(block.data() + nOffset, block.size() - nOffset));
        nOffset += CQuotaTokenAvailabilityDetails::kBytes;
    }
    return block;
}

// ---- The global list thread's survey work --------------------------------------------------------------------------

namespace {

// One of the three is enough. While it holds, the handlers below put off work on the list or pass
// it on to the list's own thread.
bool IsListBusy(const CContactList& list)
{
    return !list.AreTablesVerified() || list.IsQuotaRecalculationPending() || list.IsLoading();
}

// Entries that are switched off or whose list no longer exists are left out. The shared pointers
// keep the lists alive while a handler works through them.
std::vector<std::shared_ptr<const CContactList>> ActiveListsOf(const CSurveyTask& survey)
{
    std::vector<ActiveList> arrActive;
    survey.GetActiveLists(arrActive);
    std::vector<std::shared_ptr<const CContactList>> arrLists;
    for (const ActiveList& entry : arrActive)
        if (entry.Active)
            if (std::shared_ptr<const CContactList> pList = CContactList::GetObject(entry.Id)) arrLists.push_back(std::move(pList));
    return arrLists;
}

}  // namespace

// Sums the appointments of all active lists per category and hands them to the quota runtime in
// one call. On the first pass a single busy list puts the whole survey off. On the pass with
// bWaited set there is no more waiting, and lists still loading or recalculating are passed over.
void CContactListGlobalThread::OnGetSurveyAppCounts(LONG nSurveyId, bool bWaited)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) return;
    const std::vector<std::shared_ptr<const CContactList>> arrLists = ActiveListsOf(*pSurvey);
    if (arrLists.empty()) return;
    if (!bWaited) {
        std::vector<LONG> arrBusy;
        for (const auto& pList : arrLists)
            if (IsListBusy(*pList)) arrBusy.push_back(pList->GetId());
        // The last of them to reach the message asks again, with the lists waited for.
        if (!arrBusy.empty()) {
            CContactList::RequestAppointmentCountsAfterQueues(arrBusy, nSurveyId);
            return;
        }
    }
    CAppLog* pLog = Log();
    bool bOk = true;
    // One map goes through all lists, so the runtime gets the survey's counts together and not
    // list by list.
    std::map<CContactCategory, std::pair<LONG, LONG>> counts;
    for (const auto& pList : arrLists) {
        const LONG nConfigurationId = pList->GetDatabaseConnectionConfiguration();
        const std::shared_ptr<CADOConnection> pConnection = GetConnection(nConfigurationId);
        if (!pConnection) {
            // One missing connection spoils the sum: the loop ends, and the part collected so far
            // is not handed over.
            bOk = false;
            if (pLog)
                pLog->LogDebug(1,
                               u"List %ld database connection %ld not available while updating appointment counts - appointment counts "
                               u"will not be available for survey %ld!",
                               pList->GetId(), nConfigurationId, nSurveyId);
            break;
        }
        if (pList->IsQuotaRecalculationPending() || pList->IsLoading()) continue;
        // Unverified tables are only logged at this point, and the list is still counted.
        if (!pList->AreTablesVerified() && pLog)
            pLog->LogDebug(1, u"List %ld tables not verified while updating appointment counts ... this could cause problems!", pList->GetId());
        CContactListDB::GetCategoryAppointmentCounts(pList->GetId(), *pConnection, counts);
    }
    ISurveyQuotaRuntime* pRuntime = GetSurveyQuotaRuntime();
    if (bOk && pRuntime) pRuntime->SetAppointmentCounts(nSurveyId, counts);
    if (pLog) pLog->LogDebug(2, u"%s[%ld] - Set quota usable: TRUE", u"CContactListGlobalThread::OnGetSurveyAppCounts", nSurveyId);
    // Also runs when the counts were withheld, so a missing connection does not keep the quota
    // from being marked usable. When there are counts, they are set first.
    if (pRuntime) pRuntime->SetQuotaUsable(nSurveyId);
}

// Recounts the category sizes of each active list, here or on the list's own thread. A list
// without a database connection is left out.
void CContactListGlobalThread::OnUpdateSurveyCategorySizes(LONG nSurveyId, bool bReset)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) return;
    // The reset has to come before the loop, so that the recounts follow it.
    if (bReset)
        if (ISurveyQuotaRuntime* pRuntime = GetSurveyQuotaRuntime()) pRuntime->ResetAvailableCounts(nSurveyId);
    for (const auto& pList : ActiveListsOf(*pSurvey)) {
        if (!GetConnection(pList->GetDatabaseConnectionConfiguration())) continue;
        if (IsListBusy(*pList)) {
            // A busy list gets the work as a message to its own thread, with the reset flag passed
            // along, and the loop does not wait for it.
            pList->PostToListThread(listmessages::WM_LIST_UPDATE_AVAILABLE_COUNTS, bReset ? 1 : 0, 0);
            continue;
        }
        CContactListDB db(pList->GetId());
        db.Initialize(true, false);
        pList->UpdateCategorySizesNow(db);
    }
}

// Answers list by list: each list that is up to date is counted and sent at once, while the stale
// ones are collected into a new request. The handler owns pRequest from its first line, so every
// return frees it.
void CContactListGlobalThread::OnGetSurveyAvailabilityDetails(SurveyAvailabilityRequest* pRequest, bool bRetry)
{
    const std::unique_ptr<SurveyAvailabilityRequest> pOwned(pRequest);
    std::unique_ptr<std::vector<LONG>> pListIds(pRequest->pListIds);
    // The ids now belong to pListIds alone, and the request no longer points at them.
    pRequest->pListIds = nullptr;
    // Attempt 100 may still queue its stale lists, as attempt 101; that one gives up on lists that
    // are still behind.
    const bool bMayRetry = pRequest->nAttempts <= kMaxAvailabilityAttempts;
    const LONG nSurveyId = static_cast<LONG>(pRequest->nSurveyId);
    const std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(static_cast<int>(pRequest->nRequester));
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSource || !pSurvey) return;
    ISurveyQuotaRuntime* pRuntime = GetSurveyQuotaRuntime();
    if (pRuntime) pRuntime->SetReady(nSurveyId);
    const LONG nVersion = pRuntime ? pRuntime->GetQuotaVersion(nSurveyId) : -1;
    CAppLog* pLog = Log();
    std::vector<LONG> arrRetry;
    for (const LONG nListId : pListIds ? *pListIds : std::vector<LONG>()) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        // The list may have been deleted or given to another survey since the request was posted.
        if (!pList || pList->GetEffectiveTaskId() != nSurveyId) continue;
        // Both sets of categories must carry the quota's current version. Categories worked out
        // for another version would be matched with the wrong tokens.
        if (pList->GetCategoriesQuotaVersion(true) != nVersion || pList->GetCategoriesQuotaVersion(false) != nVersion) {
            if (bMayRetry) {
                if (pLog)
                    pLog->LogDebug(3,
                                   u"CContactListGlobalThread::OnGetSurveyAvailabilityDetails(%ld): Quota categories for list %ld aren't "
                                   u"up-to-date. A new attempt for this list will be done later.",
                                   nSurveyId, nListId);
                arrRetry.push_back(nListId);
            } else if (pLog) {
                pLog->LogDebug(2,
                               u"CContactListGlobalThread::OnGetSurveyAvailabilityDetails(%ld): Quota categories for list %ld aren't "
                               u"up-to-date. Because %ld attempts have been done for this request already, this request will be "
                               u"abandoned.",
                               nSurveyId, nListId, static_cast<LONG>(pRequest->nAttempts));
            }
            continue;
        }
        const LONG nConfigurationId = pList->GetDatabaseConnectionConfiguration();
        const std::shared_ptr<CADOConnection> pConnection = GetConnection(nConfigurationId);
        if (!pConnection) {
            if (pLog)
                pLog->LogDebug(1,
                               u"CContactListGlobalThread::OnGetSurveyAvailabilityDetails(%ld): Database connection %ld not available for "
                               u"list %ld aren't up-to-date. Skipping list.",
                               nSurveyId, nConfigurationId, nListId);
            continue;
        }
        std::map<int, listsurveyavailability::CAvailabilityMap> perResult;
        CContactListDB::GetCategorySizesNowPerResult(nListId, *pConnection, false, static_cast<int>(pRequest->nChannel), perResult);
        // The records start afresh for each list, because each list is sent as an answer of its
        // own.
        listsurveyavailability::CDetailsMap details;
        details.try_emplace(0, 0);
        auto count = [&] { listsurveyavailability::AddCounts(nSurveyId, nListId, pSurvey->GetName(), perResult, details); };
        // Without the quota's locks only the empty totals go out.
        if (!pRuntime)
            count();
        else
            pRuntime->WithQuotaRead(nSurveyId, count);
        SendAvailabilityDetails(*pSource, static_cast<LONG>(pRequest->nRequestId), nSurveyId, nListId, details);
    }
    bool bAppended = false;
    if (!arrRetry.empty()) {
        // Only the stale lists go into the new request, so lists already answered are not sent
        // twice. Requester, request id, survey and channel are carried over so that later answers
        // still match the question.
        auto* pAgain = new SurveyAvailabilityRequest();
        pAgain->nRequester = pRequest->nRequester;
        pAgain->nRequestId = pRequest->nRequestId;
        pAgain->nSurveyId = pRequest->nSurveyId;
        pAgain->nChannel = pRequest->nChannel;
        pAgain->nAttempts = pRequest->nAttempts + 1;
        pAgain->pListIds = new std::vector<LONG>(std::move(arrRetry));
        m_pendingAvailability.push_back(pAgain);
        bAppended = true;
    }
    bool bPostedNext = false;
    // The request just appended does not count as waiting work. With A already queued and B
    // appended the size is 2, and A is posted; with B alone it is 1, and B is left to the timer.
    if (bRetry && m_pendingAvailability.size() > (bAppended ? 1u : 0u)) {
        SurveyAvailabilityRequest* pNext = m_pendingAvailability.front();
        m_pendingAvailability.pop_front();
        // Ownership moves with the message. The 1 marks a retry, where a first request is posted
        // with 0.
        CWinThreadEx::PostRangeMessage(WM_LISTGLOBAL_SURVEY_AVAILABILITY, reinterpret_cast<WPARAM>(pNext), 1);
        bPostedNext = true;
    }
    // The timer is armed only when requests are waiting, none was posted just now and no timer is
    // running, so there is never a second one.
    if (!m_pendingAvailability.empty() && !m_nRetryTimer && !bPostedNext) ArmTimer(m_nRetryTimer, kAvailabilityRetryMs);
}

// A supervisor gets the records as a map from token to bytes, an API client as one joined block.
// For other session types nothing is sent, and a receiver that is gone is passed over silently.
void CContactListGlobalThread::SendAvailabilityDetails(const CSupervisorActionSource& source, LONG nRequestId, LONG nSurveyId, LONG nListId,
                                                       const listsurveyavailability::CDetailsMap& details)
{
    if (source.GetSessionType() == CSupervisorActionSource::SOURCE_SUPERVISOR) {
        const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(source.GetAgentId());
        if (!pAgent) return;
        std::map<LONG, std::vector<BYTE>> mapRecords;
        for (const auto& [nToken, record] : details) {
            std::vector<BYTE> bytes(CQuotaTokenAvailabilityDetails::kBytes);
            record.Serialize(bytes.data(), bytes.size());
            mapRecords.emplace(nToken, std::move(bytes));
        }
        serveragent::SendQuotaAvailability(*pAgent, nRequestId, nSurveyId, nListId, mapRecords);
        return;
    }
    if (source.GetSessionType() != CSupervisorActionSource::SOURCE_API) return;
    // Loaded once into a local, so that the null test and the call use the same pointer.
    IApiSocketDirectory* pApiSockets = ServerServices().pApiSockets.load();
    const std::shared_ptr<IApiSocket> pSocket = pApiSockets ? pApiSockets->FindApiSocket(source.GetConnectionKey()) : nullptr;
    if (pSocket && pSocket->IsConnected()) pSocket->SendAvailabilityDetails(nRequestId, listsurveyavailability::Serialize(details));
}

// The request and its copy of the ids are on the heap because the thread reads them after this
// call has returned. The result tells only whether the message was posted.
BOOL CContactListGlobalThread::PostSurveyAvailabilityRequest(int nRequester, LONG nRequestId, LONG nSurveyId,
                                                             const std::vector<LONG>& arrListIds, int nChannel)
{
    auto* pRequest = new SurveyAvailabilityRequest();
    pRequest->nRequester = nRequester;
    pRequest->nRequestId = nRequestId;
    pRequest->nSurveyId = nSurveyId;
    pRequest->pListIds = new std::vector<LONG>(arrListIds);
    pRequest->nChannel = nChannel;
    return GetInstance().PostRangeMessage(WM_LISTGLOBAL_SURVEY_AVAILABILITY, reinterpret_cast<WPARAM>(pRequest), 0);
}

// Only queues the work; the answers go out later from the thread's handler, one for each list
// counted.
BOOL CContactList::RequestSurveyAvailability(int nRequester, LONG nRequestId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                                             int nChannel)
{
    return CContactListGlobalThread::PostSurveyAvailabilityRequest(nRequester, nRequestId, nSurveyId, arrListIds, nChannel);
}
