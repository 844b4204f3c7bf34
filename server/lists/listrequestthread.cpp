// The request thread of a contact list: one message at a time, on its own list-database connection, so
// that waiting threads are answered while the list's worker writes.
#include <algorithm>

#include "infra/log/applog.h"
#include "model/contacts/callbackoptions.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/agents/agent.h"
#include "platform/debug.h"
#include "platform/msgloop.h"
#include "server/agents/agentsockets.h"
#include "server/agents/agentstate.h"
#include "model/contacts/call.h"
#include "model/contacts/calldetails.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/agents/consolesenders.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listthreads.h"
#include "server/lists/listsettings.h"
#include "tevcmn/timetools.h"

namespace {

// Runs a contact list's request thread: it picks contacts for calls and mails, reads contacts,
// histories and times, and signals or replies to whoever asked. A message in the thread's own
// range stops the idle timers, is dispatched to its handler, and that handler frees or releases
// its payload; a message that never runs goes to FreeMessage instead, which must treat the same
// payload alike. Selected contacts are stored in the list under a request id before the waiter's
// event is set, and a later cancel takes them back. When messages stop, OnIdle starts timers that
// first let go of the database connection or end the thread.
std::shared_ptr<const CContactList> FindList(LONG nListId)
{
    return CContactList::GetObject(nListId);
}

// The agent's outbound skill categories, which the selection matches against the contacts' skills.
void GetAgentSkillCategories(LONG nAgentId, std::vector<CContactCategory>& arrCategories)
{
    // Without an agent, or without its server state, the array stays empty and the selection gets
    // no skills to match.
    if (nAgentId <= 0) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(nAgentId);
    if (!pAgent || !pAgent->GetServerState()) return;
    CContactCategoryArray arr;
    pAgent->GetServerState()->GetSkillCategories(arr);
    for (INT_PTR i = 0; i < arr.GetSize(); ++i) arrCategories.push_back(arr[i]);
}

// A period of the general settings in milliseconds; its default while the settings are not there.
UINT ReadPeriod(int nId, UINT nDefault)
{
    // The clamp comes before the cast: a setting of -1 becomes 0, which callers take as no timer,
    // instead of 4294967295 milliseconds.
    return static_cast<UINT>(std::max<LONG>(0, listsettings::IntOr(nId, static_cast<LONG>(nDefault))));
}

// 30 seconds.
constexpr UINT kDefaultWakePeriodMs = 30000;
// 5 minutes.
constexpr UINT kDefaultIdleExitMs = 300000;

}  // namespace

// ---- FreshContactWindow -----------------------------------------------------------------------------------

void FreshContactWindow::Push(bool bFresh)
{
    if (bFresh) ++m_nCount;
    m_flags.push_back(bFresh);
    if (m_flags.size() > static_cast<size_t>(LIMIT)) {
        if (m_flags.front()) --m_nCount;
        m_flags.pop_front();
    }
}

// An empty window gives 0.0 rather than a division by zero, so forcing of unused contacts starts
// at once for any level above 0. With 3 fresh out of 12 the share is 0.25.
double FreshContactWindow::Share() const
{
    return m_flags.empty() ? 0.0 : static_cast<double>(m_nCount) / static_cast<double>(m_flags.size());
}

// ---- Life cycle -----------------------------------------------------------------------------------------------

CContactListRequestThread::CContactListRequestThread(LONG nListId)
    : CContactListDbThread(nListId, listmessages::WM_LISTREQUEST_WAKE, listmessages::WM_LISTREQUEST_GET_UNSUBSCRIBE_PAGE, listmessages::WM_LISTREQUEST_INIT)
{
}

CContactListRequestThread::~CContactListRequestThread() = default;

void CContactListRequestThread::GetThreadName()
{
    m_strName.Format(u"List request thread (ID %ld)", m_nListId.load());
}

BOOL CContactListRequestThread::InitInstance()
{
    // The base start-up comes first and its result is returned; the timers are set whatever it
    // was.
    const BOOL bResult = CContactListDbThread::InitInstance();
    ReloadTimers();
    return bResult;
}

// Can be called again after the settings change: both periods are read anew and running timers are
// replaced. A period of 0 leaves that timer off.
void CContactListRequestThread::ReloadTimers()
{
    m_nWakePeriod = ReadPeriod(GS_LISTS_UPDATE_STATUS_DELAY, kDefaultWakePeriodMs);
    // The old timer is ended before its id is overwritten, or it would go on firing under an id
    // that OnTimer no longer knows.
    if (m_nWakeTimer) ::KillTimer(m_nWakeTimer);
    m_nWakeTimer = m_nWakePeriod ? ::SetTimer(0, m_nWakePeriod) : 0;
    m_nIdleExitPeriod = ReadPeriod(GS_LISTS_LIST_THREAD_TIME_OUT, kDefaultIdleExitMs);
    if (m_nIdleExitTimer) ::KillTimer(m_nIdleExitTimer);
    m_nIdleExitTimer = m_nIdleExitPeriod ? ::SetTimer(0, m_nIdleExitPeriod) : 0;
}

// The ids are set to 0 because OnIdle starts a timer only where the id is 0, so idle time is
// counted afresh after the next piece of work.
void CContactListRequestThread::KillIdleTimers()
{
    if (m_nConnectionIdleTimer) ::KillTimer(m_nConnectionIdleTimer);
    if (m_nIdleExitTimer) ::KillTimer(m_nIdleExitTimer);
    m_nConnectionIdleTimer = 0;
    m_nIdleExitTimer = 0;
}

BOOL CContactListRequestThread::PreTranslateMessage(MSG& msg)
{
    // Only messages of the thread's own range count as work. Timer messages lie outside it, so a
    // tick does not put off the idle exit.
    if (msg.message >= m_nFirstMsg && msg.message <= m_nLastMsg) KillIdleTimers();
    return CContactListDbThread::PreTranslateMessage(msg);
}

// Starts the idle timers that are not already running. A running one is left alone, since
// restarting it at each idle pass would keep pushing its end away.
BOOL CContactListRequestThread::OnIdle(LONG lCount)
{
    const BOOL bMore = CContactListDbThread::OnIdle(lCount);
    const std::shared_ptr<const CContactList> pList = FindList(m_nListId.load());
    // Without its list the thread starts no new timers here.
    if (!pList) return bMore;
    // Started only while the list connection is open, as there is nothing to close otherwise.
    if (!m_nConnectionIdleTimer && m_db.GetListConnection().IsOpen()) m_nConnectionIdleTimer = ::SetTimer(0, CONNECTION_IDLE_MS);
    // A survey published on the web keeps its request thread: web-interviewing servers ask it at any time.
    // Surveys carry no web publication yet, so every list's thread ends when it has been idle long enough.
    if (!m_nIdleExitTimer) m_nIdleExitTimer = ::SetTimer(0, std::max<UINT>(m_nIdleExitPeriod, 10));
    return bMore;
}

void CContactListRequestThread::OnTimer(UINT_PTR nTimerId)
{
    // A stopped timer's member holds 0, so an id of 0 would match one of them below.
    if (nTimerId == 0) return;
    if (nTimerId == m_nWakeTimer) {
        const std::shared_ptr<const CContactList> pList = FindList(m_nListId.load());
        // The timer repeats until a tick finds the list active for telephony or mailing, and that
        // tick ends it.
        if (pList && (pList->IsTelephonyActive() || pList->IsMailingActive())) {
            ::KillTimer(m_nWakeTimer);
            m_nWakeTimer = 0;
        }
    } else if (nTimerId == m_nConnectionIdleTimer) {
        ::KillTimer(m_nConnectionIdleTimer);
        // Cleared so that OnIdle can start the timer again once a later request has opened the
        // connection.
        m_nConnectionIdleTimer = 0;
        m_db.CloseConnections(false);
    } else if (nTimerId == m_nIdleExitTimer) {
        ::KillTimer(m_nIdleExitTimer);
        m_nIdleExitTimer = 0;
        // Ended through its own band so that the stop runs the base's exit; the next message starts it again.
        EndIfIdle();
    }
}

int CContactListRequestThread::ExitInstance()
{
    // All three timers go before the base's exit, so none fires for a thread that has ended.
    KillIdleTimers();
    if (m_nWakeTimer) ::KillTimer(m_nWakeTimer);
    m_nWakeTimer = 0;
    // The request thread runs its start-up work anew after every start.
    SetInitialized(false);
    return CContactListDbThread::ExitInstance();
}

// ---- Dispatch -------------------------------------------------------------------------------------------------

BOOL CContactListRequestThread::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Handled before the range check, which would pass timer messages to the base.
    if (nMsg == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    }
    if (nMsg < m_nFirstMsg || nMsg > m_nLastMsg) return CContactListDbThread::OnThreadMessage(nMsg, wParam, lParam);
    // Runs before the dispatch because the handlers read m_nListId.
    SyncListId();
    switch (nMsg) {
    // Needs no work of its own: its arrival has already stopped the idle timers in
    // PreTranslateMessage.
    case listmessages::WM_LISTREQUEST_WAKE:
        break;
    case listmessages::WM_LISTREQUEST_INIT:
        OnInit();
        break;
    // Unlike the first start-up, this does not wait for the tables to be verified.
    case listmessages::WM_LISTREQUEST_REINITIALIZE:
        m_db.Initialize(true, true);
        break;
    case listmessages::WM_LISTREQUEST_GET_TELEPHONY_CONTACT:
        OnTelephonyContact(reinterpret_cast<TelephonyContactRequest*>(wParam), reinterpret_cast<ContactRequestReply*>(lParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_WEB_CONTACT:
        OnWebContact(reinterpret_cast<WebContactRequest*>(wParam), reinterpret_cast<ContactRequestReply*>(lParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_FUTURE_AVAILABLE:
        OnFutureAvailable(reinterpret_cast<FutureAvailableRequest*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_CATEGORY_TIMES:
        OnCategoryTimes(reinterpret_cast<CategoryTimesRequest*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_PANEL_DATA:
        OnPanelData(reinterpret_cast<PanelDataRequest*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_FIND_CONTACTS:
        OnFindContacts(reinterpret_cast<FindContactRequest*>(wParam), reinterpret_cast<std::vector<LONG>*>(lParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_CALL_DETAILS:
        OnCallDetails(wParam, reinterpret_cast<CCallDetails**>(lParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_CALL_STATS:
        OnCallStats(reinterpret_cast<CallStatsRequest*>(wParam));
        break;
    // Here wParam is the kind of statistics and lParam the request, the other way round from the
    // call statistics above. FreeMessage relies on the same layout.
    case listmessages::WM_LISTREQUEST_GET_LIST_STATS:
        OnListStats(wParam, reinterpret_cast<ListStatsRequest*>(lParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_LAST_MAIL_TYPE:
        OnLastMailType(reinterpret_cast<LastMailTypeRequest*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_UNSUBSCRIBE_PAGE:
        OnUnsubscribePage(static_cast<LONG>(wParam), reinterpret_cast<UnsubscribePageRequest*>(lParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_CONTACT:
        OnGetContact(reinterpret_cast<ContactReadRequest*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_DYNAMIC_FIELDS:
        OnGetDynamicFields(reinterpret_cast<DynamicFieldsRequest*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_UPDATE_DYNAMIC_FIELDS:
        OnUpdateDynamicFields(reinterpret_cast<CContactCell*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_GET_CALL_HISTORY:
        OnCallHistory(reinterpret_cast<CallHistoryRequest*>(wParam));
        break;
    case listmessages::WM_LISTREQUEST_CANCEL_CONTACT_REQUEST:
        OnCancel(reinterpret_cast<CancelContactRequest*>(wParam));
        break;
    default:
        // The other requests come with their senders; nothing sends them yet.
        TraceError(u"List request thread (ID %ld): message %u is not handled", m_nListId.load(), nMsg);
        break;
    }
    // Also returned for an unhandled number in the range, so the base does not get to see it.
    return TRUE;
}

void CContactListRequestThread::OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    FreeMessage(nMsg, wParam, lParam);
}

// Mirrors the dispatch for messages that will never run: each payload is deleted or released just
// as its handler would have done. A new message with a payload needs a case here as well as there,
// with the same casts.
void CContactListRequestThread::FreeMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case listmessages::WM_LISTREQUEST_GET_TELEPHONY_CONTACT:
        delete reinterpret_cast<TelephonyContactRequest*>(wParam);
        // The sender waits on the event: a request that never runs answers "no contact".
        if (auto* pReply = reinterpret_cast<ContactRequestReply*>(lParam)) {
            SetEvent(pReply->hEvent);
            delete pReply;
        }
        break;
    case listmessages::WM_LISTREQUEST_GET_WEB_CONTACT:
        delete reinterpret_cast<WebContactRequest*>(wParam);
        if (auto* pReply = reinterpret_cast<ContactRequestReply*>(lParam)) {
            SetEvent(pReply->hEvent);
            delete pReply;
        }
        break;
    // Shared requests are released, not deleted, because the sender may still hold a reference and
    // be looking at them.
    case listmessages::WM_LISTREQUEST_GET_CONTACT:
        reinterpret_cast<ContactReadRequest*>(wParam)->Release();
        break;
    case listmessages::WM_LISTREQUEST_GET_DYNAMIC_FIELDS:
        reinterpret_cast<DynamicFieldsRequest*>(wParam)->Release();
        break;
    case listmessages::WM_LISTREQUEST_GET_FUTURE_AVAILABLE:
        reinterpret_cast<FutureAvailableRequest*>(wParam)->Release();
        break;
    case listmessages::WM_LISTREQUEST_GET_CATEGORY_TIMES:
        reinterpret_cast<CategoryTimesRequest*>(wParam)->Release();
        break;
    case listmessages::WM_LISTREQUEST_UPDATE_DYNAMIC_FIELDS:
        delete reinterpret_cast<CContactCell*>(wParam);
        break;
    case listmessages::WM_LISTREQUEST_GET_CALL_HISTORY:
        delete reinterpret_cast<CallHistoryRequest*>(wParam);
        break;
    case listmessages::WM_LISTREQUEST_CANCEL_CONTACT_REQUEST:
        delete reinterpret_cast<CancelContactRequest*>(wParam);
        break;
    case listmessages::WM_LISTREQUEST_GET_PANEL_DATA:
        delete reinterpret_cast<PanelDataRequest*>(wParam);
        break;
    // Both parameters carry memory: the request with its gathered contacts, and the ids of the
    // lists still to search.
    case listmessages::WM_LISTREQUEST_FIND_CONTACTS:
        delete reinterpret_cast<FindContactRequest*>(wParam);
        delete reinterpret_cast<std::vector<LONG>*>(lParam);
        break;
    case listmessages::WM_LISTREQUEST_GET_CALL_DETAILS:
        // Two allocations: the record, which may be null, and the pointer that leads to it.
        if (auto* ppDetails = reinterpret_cast<CCallDetails**>(lParam)) {
            delete *ppDetails;
            delete ppDetails;
        }
        break;
    case listmessages::WM_LISTREQUEST_GET_CALL_STATS:
        // The waiter learns that nothing came.
        SetEvent(reinterpret_cast<CallStatsRequest*>(wParam)->hEvent);
        reinterpret_cast<CallStatsRequest*>(wParam)->Release();
        break;
    case listmessages::WM_LISTREQUEST_GET_LIST_STATS:
        // Signalled before Release, since the handle is read from the request.
        SetEvent(reinterpret_cast<ListStatsRequest*>(lParam)->hEvent);
        reinterpret_cast<ListStatsRequest*>(lParam)->Release();
        break;
    case listmessages::WM_LISTREQUEST_GET_LAST_MAIL_TYPE:
        reinterpret_cast<LastMailTypeRequest*>(wParam)->Release();
        break;
    case listmessages::WM_LISTREQUEST_GET_UNSUBSCRIBE_PAGE:
        // wParam is a plain contact id here, so only lParam is freed.
        delete reinterpret_cast<UnsubscribePageRequest*>(lParam);
        break;
    // Wake, init and reinitialize are handled without looking at their parameters, so there is
    // nothing to free for them.
    default:
        break;
    }
}

// ---- Handlers -------------------------------------------------------------------------------------------------

void CContactListRequestThread::OnInit()
{
    const std::shared_ptr<const CContactList> pList = FindList(m_nListId.load());
    // With the list gone the thread is not marked initialized.
    if (!pList) return;
    // The list's tables must be verified before this thread reads them. If the wait fails, that is
    // logged and the start-up still continues.
    if (!pList->WaitForTablesVerified())
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"Error while initializing list request thread (ID %ld): List thread is not responding", m_nListId.load());
    m_db.Initialize(true, true);
    // ExitInstance takes this back, so a restarted thread goes through this work again.
    SetInitialized(true);
}

// Selects one contact for a call, stores it under the request id and wakes the waiter. Both
// payloads are used up whatever the outcome; when nothing is found the event is set with no result
// stored, which the waiter reads as no contact.
void CContactListRequestThread::OnTelephonyContact(TelephonyContactRequest* pRequest, ContactRequestReply* pReply)
{
    const std::shared_ptr<const CContactList> pList = FindList(m_nListId.load());
    std::shared_ptr<const CCallbackOptions> pOptions;
    if (pList) pList->CContactListBase::GetCallbackOptions(pOptions);
    // Stands in when the list is gone or has no callback options, so the code below needs no null
    // checks.
    const CCallbackOptions defaults;
    const CCallbackOptions& options = pOptions ? *pOptions : defaults;
    // With a level of 0.3, a share of 3 in 12, 0.25, forces an unused contact; 4 in 12, about
    // 0.33, does not.
    const bool bForceFresh = options.GetForceUnusedContacts() && m_freshWindow.Share() < options.GetForceUnusedContactsLevel();

    CContactListDB::STelephonySelectionInputs inputs;
    if (pList) {
        // Contacts already held elsewhere are passed along so that the selection does not hand the
        // same one out twice.
        pList->GetHeldContactIds(inputs.arrContactIdsInUse, true);
        pList->GetUnavailableCategories(inputs.arrBlockedCategories);
        inputs.odtCategorySizeNow = pList->GetCategorySizesTime();
    }
    GetAgentSkillCategories(pRequest->nAgentId, inputs.arrSkillCategories);
    // A reference to the request's own smart pointer: the contact filled by the selection is the
    // very one that is then stored and reserved.
    CContactCell& pContact = *pRequest->pContact;
    const bool bFound =
        m_db.GetContactForTelephony(pRequest->pCategories, pRequest->nAgentId, *pContact, pRequest->pExcludedIds, bForceFresh, inputs);
    if (bFound && pList) {
        pContact->SetListId(pList->GetId());
        // Must come before the event, because the waiter collects the contact by request id once
        // it wakes.
        pList->StoreRequestResult(pReply->nRequestId, pContact);
        // Any other kind of reservation leaves the contact stored but not reserved here.
        if (pRequest->nReservationKind == TelephonyContactRequest::KIND_SELECTING)
            pList->AddSelectingContact(pContact);
        else if (pRequest->nReservationKind == TelephonyContactRequest::KIND_BROADCAST)
            pList->AddBroadcastContact(pContact);
        // The window is fed only while forcing is on. A contact with no calls counts as fresh,
        // which raises the share and so eases the forcing for later requests.
        if (options.GetForceUnusedContacts()) m_freshWindow.Push(pContact->GetCallCount() == 0);
    }
    delete pRequest;
    // The handle lives in the reply, so it is set before the reply is deleted.
    SetEvent(pReply->hEvent);
    delete pReply;
}

void CContactListRequestThread::OnWebContact(WebContactRequest* pRequest, ContactRequestReply* pReply)
{
    const std::unique_ptr<WebContactRequest> pOwned(pRequest);
    // Freed at the end of the method, after the event at the bottom has been set.
    const std::unique_ptr<ContactRequestReply> pOwnedReply(pReply);
    const std::shared_ptr<const CContactList> pList = FindList(m_nListId.load());
    // If the list is gone the selection is skipped, yet the event is still set so that the waiter
    // does not hang.
    if (pList) {
        std::vector<LONG> arrHeld;
        pList->GetHeldContactIds(arrHeld, true);
        // Missing values get defaults: an empty delay, and the current UTC time as the time of the
        // request.
        const COleDateTimeSpan odtsDelay = pRequest->pReminderDelay ? *pRequest->pReminderDelay : COleDateTimeSpan();
        const COleDateTime odtRequest = pRequest->pRequestTime ? *pRequest->pRequestTime : CTimeTools::GetCurrentTimeUTC();
        CContactCell& pContact = *pRequest->pContact;
        if (m_db.GetContactForEmail(pRequest->pCategories, pRequest->nMailNumber, odtsDelay, pRequest->bIncludeTelephonyContacts,
                                    pRequest->pTelephonyResultCodes, *pContact, pRequest->bPeek, odtRequest, arrHeld)) {
            pContact->SetListId(pList->GetId());
            pList->StoreRequestResult(pReply->nRequestId, pContact);
            // A peek stores the contact for the asker but reserves nothing, so others can still
            // get it.
            if (!pRequest->bPeek) pList->AddWebReservation(pContact);
        }
    }
    SetEvent(pReply->hEvent);
}

void CContactListRequestThread::OnFutureAvailable(FutureAvailableRequest* pRequest)
{
    // Once the waiter has given up, the query is saved; the reference is still released, or the
    // request would leak.
    if (!pRequest->m_bAbandoned.load()) {
        pRequest->m_bAnswered.store(
            m_db.GetContactFutureAvailableForTelephony(pRequest->nAgentId, pRequest->odtAfter, pRequest->nCount, pRequest->arrContacts));
        // The contacts leave with this list's id, so the receiver knows where they belong.
        for (CSmartPtr<CContact>& pContact : pRequest->arrContacts) pContact->SetListId(m_nListId.load());
    }
    pRequest->Release();
}

void CContactListRequestThread::OnCategoryTimes(CategoryTimesRequest* pRequest)
{
    // The map is filled inside the request itself, and m_bAnswered says whether the query gave an
    // answer.
    if (!pRequest->m_bAbandoned.load())
        pRequest->m_bAnswered.store(m_db.GetCategoryTimeAvailable(pRequest->bSkill, pRequest->nChannel, pRequest->mapTimes));
    pRequest->Release();
}

void CContactListRequestThread::OnGetContact(ContactReadRequest* pRequest)
{
    // The contact is filled in place, through the cell the request points to, and m_bFound says
    // whether it was there.
    if (!pRequest->m_bAbandoned.load()) pRequest->m_bFound.store(m_db.GetContact(pRequest->nContactId, **pRequest->pContact));
    pRequest->Release();
}

void CContactListRequestThread::OnGetDynamicFields(DynamicFieldsRequest* pRequest)
{
    // The contact passed in is both the input and the place for the values read.
    if (!pRequest->m_bAbandoned.load()) pRequest->m_bRead.store(m_db.GetDynamicFields(**pRequest->pContact));
    pRequest->Release();
}

void CContactListRequestThread::OnUpdateDynamicFields(CContactCell* pContact)
{
    // Nobody waits for this one: the cell came with the message and is deleted once written.
    m_db.UpdateDynamicFields(**pContact);
    delete pContact;
}

void CContactListRequestThread::OnCallHistory(CallHistoryRequest* pRequest)
{
    const std::unique_ptr<CallHistoryRequest> pOwned(pRequest);
    // May be null, which the interviewer branch passes on as it is and the console branch turns
    // into an empty history.
    const std::unique_ptr<std::vector<CCall>> pHistory = m_db.GetContactCallHistory(pRequest->nContactId);
    // An interviewer client's request names no reply target: the history goes to its connection with the
    // request's values. A supervisor that gave a reply target gets it on its console; the administration
    // GUI's windows get theirs with their own protocol.
    if (pRequest->nRequester == CallHistoryRequest::REQUESTER_GUI || pRequest->nRequester <= 0) return;
    const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(pRequest->nRequester);
    if (!pAgent) return;
    if (pRequest->nReplyTarget == 0) {
        if (CAgentSockets* pSockets = pAgent->GetSockets().get())
            pSockets->SendCatiCallHistory(static_cast<LONG>(pRequest->nReplyValue1),
                                          static_cast<LONG>(pRequest->nReplyValue2),
                                          static_cast<int>(pRequest->nReplyValue3), pHistory.get());
        return;
    }
    std::vector<CCall> arrCalls = pHistory ? *pHistory : std::vector<CCall>();
    CMemFile file;
    {
        // The scope ends the archive so that its buffer is in the file before GetData reads it.
        CArchive ar(&file, CArchive::store);
        for (CCall& call : arrCalls) call.Serialize(ar);
    }
    // The block has no count of its own, so the number of calls goes with it: 0 with an empty
    // block when there was no history.
    serveragent::SendCallHistory(*pAgent, m_nListId.load(), pRequest->nContactId, file.GetData(),
                                 static_cast<ULONGLONG>(pRequest->nReplyTarget), static_cast<int>(arrCalls.size()));
}

// Undoes a selection its sender no longer wants. Messages run one at a time in order, so a request
// posted earlier has already finished and its result, if there was one, is stored by now.
void CContactListRequestThread::OnCancel(CancelContactRequest* pRequest)
{
    const std::shared_ptr<const CContactList> pList = FindList(m_nListId.load());
    CSmartPtr<CContact> pContact;
    // Gives false when nothing was found or the result was already collected, and then there is
    // nothing to undo.
    if (pList && pList->TakeRequestResult(pRequest->nRequestId, pContact)) {
        // Channel 1 ends the telephony selection. Channel 2 frees the web reservation only when
        // nKeep is 0; with another value the stored result goes but the reservation stays.
        if (pRequest->nChannel == 1)
            pList->EndContactSelection(*pContact, false, true, true);
        else if (pRequest->nChannel == 2 && pRequest->nKeep == 0)
            pList->ReleaseWebReservation(pContact->GetId());
    }
    delete pRequest;
}
