// The list state's threads, flags, times and counters; the contact sets and category tables are in
// listbookkeeping.cpp.
#include "model/lists/listruntimestate.h"

#include <list>

#include "infra/log/applog.h"
#include "infra/threads/winthreadex.h"
#include "model/contacts/callbackscript.h"
#include "model/core/objecttype.h"
#include "platform/debug.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"

namespace {

// Null until SetThreadFactory runs. Each state reads it once, in its constructor, so a state built
// earlier stays without threads.
std::atomic<CContactListState::ThreadFactory> g_pfnThreadFactory{nullptr};

// Threads of released states that were still running: a release does not wait for them (it may run on any
// thread, the ending thread's own included), so they end on their own and are deleted by a later release,
// or at shut-down, once their handle says the thread has let go of the object. The handle is the copy
// taken before the stop.
struct SEndingThread {
    CContactListState::CThreadPtr pThread;
    CSyncHandle hThread;
};
// Guards only the list below. It is held for a swap, splice or push and not during a wait, so
// releasing a thread does not block on another thread's end.
std::mutex g_mutexEnding;
std::list<SEndingThread> g_endingThreads;

// The formats must take four %ld in the order message, wParam, lParam, list id. The casts to LONG
// fit that, so a pointer carried in wParam shows only its low 32 bits in a 64-bit build. Without a
// log the call does nothing.
void LogError(const char16_t* pszFormat, UINT nMsg, WPARAM wParam, LPARAM lParam, LONG nListId)
{
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(pszFormat, static_cast<LONG>(nMsg), static_cast<LONG>(wParam), static_cast<LONG>(lParam), nListId);
}

// A null status stands for "no time"; the readers below test GetStatus() instead of comparing
// against a special date.
COleDateTime StateNullTime()
{
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    return odt;
}

// The longest pause between two looks at a thread's initialized flag.
constexpr DWORD kThreadReadyPollMs = 100;
// One hour: 3,600,000 ms.
constexpr ULONGLONG kListThreadReadyWaitMs = 3600000;

}  // namespace

void CContactListState::SetThreadFactory(ThreadFactory pfnFactory)
{
    g_pfnThreadFactory.store(pfnFactory);
}

// The threads are created here but not started; the first message or an explicit start does that.
// Without a factory, or with a parent id of 0 or less, both pointers stay null, which is why the
// methods below test them.
CContactListState::CContactListState(LONG nParentId) : CContactListSharedState(nParentId)
{
    m_odtStartTimeCallbacksSuspended = StateNullTime();
    m_odtTimeNextAvailable = StateNullTime();
    m_odtLastSizeUpdate = StateNullTime();
    m_odtBlockEnd = StateNullTime();
    m_odtLastAutoRecalculation = StateNullTime();
    if (const ThreadFactory pfnFactory = g_pfnThreadFactory.load(); pfnFactory && nParentId > 0) {
        m_pListThread = pfnFactory(nParentId, false);
        m_pRequestThread = pfnFactory(nParentId, true);
    }
}

// The final sweep waits for nothing. It also deletes threads parked by other states if they have
// ended by now.
CContactListState::~CContactListState()
{
    ReleaseThread(m_pListThread);
    ReleaseThread(m_pRequestThread);
    DeleteEndedThreads(0);
}

// Takes the parked threads into a local list, deletes those that end in time and puts the rest
// back. dwMilliseconds is one budget for the whole list, not per thread: with 5000, if the first
// thread takes 3000 to end, the second gets at most 2000.
void CContactListState::DeleteEndedThreads(DWORD dwMilliseconds)
{
    std::list<SEndingThread> arrEnding;
    {
        std::lock_guard lock(g_mutexEnding);
        arrEnding.swap(g_endingThreads);
    }
    // Waited for outside the lock: releases meanwhile park theirs without waiting.
    const ULONGLONG nStart = GetTickCount64();
    for (auto it = arrEnding.begin(); it != arrEnding.end();) {
        const ULONGLONG nPassed = GetTickCount64() - nStart;
        // The comparison comes first because the subtraction is unsigned and would wrap once the
        // time is used up. With 0 left, the remaining threads are still tested, just not waited
        // for.
        const DWORD dwLeft = nPassed >= dwMilliseconds ? 0 : static_cast<DWORD>(dwMilliseconds - nPassed);
        if (WaitForSingleObject(it->hThread, dwLeft) == WAIT_OBJECT_0)
            it = arrEnding.erase(it);
        else
            ++it;
    }
    std::lock_guard lock(g_mutexEnding);
    // Other releases may have parked threads in the meantime, so the survivors are appended rather
    // than assigned over the list.
    g_endingThreads.splice(g_endingThreads.end(), arrEnding);
}

// Creates the script on first use. If the list's id differs later, the same object gets the new
// owner instead of being replaced, so references handed out earlier still point at the current
// script.
CCallbackScript& CContactListState::GetCallbackScript(LONG nListId)
{
    constexpr SHORT kListType = static_cast<SHORT>(EObjectType::ContactList);
    if (!m_pCallbackScript)
        m_pCallbackScript = std::make_unique<CCallbackScript>(nListId, kListType);
    else if (m_pCallbackScript->GetOwnerId() != nListId)
        m_pCallbackScript->SetOwner(nListId, kListType);
    return *m_pCallbackScript;
}

// The base class handles the change first; then both threads learn the new id, since they were
// created with the id of that time.
void CContactListState::OnNotify(LONG nOldId, LONG nNewId)
{
    CContactListSharedState::OnNotify(nOldId, nNewId);
    if (m_pListThread) m_pListThread->SetListId(nNewId);
    if (m_pRequestThread) m_pRequestThread->SetListId(nNewId);
}

// Gives up the state's pointer on both paths: the object is deleted at once if its thread never
// ran or has already ended, otherwise it is parked for DeleteEndedThreads.
void CContactListState::ReleaseThread(CThreadPtr& pThread)
{
    if (!pThread) return;
    // Null for a thread that never ran; signalled once an ended thread no longer touches the object.
    const CSyncHandle hThread = pThread->m_hThread;
    pThread->Stop(false);
    // A timeout of 0 makes this a test, not a wait.
    if (hThread.IsNull() || WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0) {
        pThread.reset();
        return;
    }
    std::lock_guard lock(g_mutexEnding);
    g_endingThreads.push_back(SEndingThread{std::move(pThread), hThread});
}

// ---- Thread messaging ---------------------------------------------------------------------------------------

bool CContactListThreadBase::EndIfIdle()
{
    // The test and the quit message form one step under the mutex that BeginPost also takes. A
    // poster is therefore either counted before the test or finds m_bEndingIdle set.
    std::lock_guard lock(m_mutexPost);
    MSG msg;
    // An empty queue alone is not enough: a counted poster may be about to post. PeekMessage looks
    // at the calling thread's own queue, so this must run on the thread that wants to end.
    if (m_nPosters.load() > 0 || ::PeekMessage(&msg, 0, 0, PM_NOREMOVE)) return false;
    m_bEndingIdle = true;
    return PostRangeMessage(WM_QUIT, 0, 0) != FALSE;
}

void CContactListThreadBase::BeginPost()
{
    // Held during the wait below as well, so further posters queue up until the old run is over.
    // EndIfIdle has released the mutex by the time the flag can be seen here, so the ending thread
    // is not held up by it.
    std::lock_guard lock(m_mutexPost);
    if (m_bEndingIdle) {
        // No start can come meanwhile: every start of the state runs as a poster. The thread is idle, so
        // the end comes at once.
        WaitForSingleObject(m_hThread, CWinThreadEx::WAIT_LIMIT_MS);
        m_bEndingIdle = false;
    }
    // Counted under the mutex, so that EndIfIdle cannot decide to quit between the check above and
    // the count.
    m_nPosters.fetch_add(1);
}

namespace {

// A poster of the state for the scope.
class CPostScope {
public:
    // Accepts null, so callers can open the scope before they know whether the state has a thread.
    explicit CPostScope(CContactListThreadBase* pThread) : m_pThread(pThread)
    {
        if (m_pThread) m_pThread->BeginPost();
    }
    ~CPostScope()
    {
        if (m_pThread) m_pThread->EndPost();
    }
    // A copy would call EndPost a second time for a single BeginPost.
    CPostScope(const CPostScope&) = delete;
    CPostScope& operator=(const CPostScope&) = delete;

private:
    CContactListThreadBase* m_pThread;
};

}  // namespace

// Call it inside a CPostScope, because it may start the thread. On failure the message goes to the
// thread's Drop, so the caller must not free its payload too; with a null thread nothing is
// dropped and the payload remains the caller's.
bool CContactListState::ReadyToSend(CContactListThreadBase* pThread, UINT nMsg, WPARAM wParam, LPARAM lParam,
                                    bool bPost, bool bRequest)
{
    if (pThread && (pThread->IsRunning() || pThread->Start(true))) return true;
    if (pThread) pThread->Drop(nMsg, wParam, lParam);
    // Indexed by [bRequest][bPost]: a failed PostToListThread picks [0][1], the "post" text
    // without "request".
    static const char16_t* const kTexts[2][2] = {
        {u"Failed to send thread message (message:%ld, wparam:%ld, lparam:%ld) for list %ld: thread not started.",
         u"Failed to post thread message (message:%ld, wparam:%ld, lparam:%ld) for list %ld: thread not started."},
        {u"Failed to send thread message (message:%ld, wparam:%ld, lparam:%ld) for list %ld: request thread not started.",
         u"Failed to post thread message (message:%ld, wparam:%ld, lparam:%ld) for list %ld: request thread not started."}};
    LogError(kTexts[bRequest ? 1 : 0][bPost ? 1 : 0], nMsg, wParam, lParam, GetParentId());
    return false;
}

BOOL CContactListState::PostToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Opened before the running check, so the thread cannot end for idleness between that check
    // and the post.
    const CPostScope scope(m_pListThread.get());
    if (!ReadyToSend(m_pListThread.get(), nMsg, wParam, lParam, true, false)) return FALSE;
    return m_pListThread->PostRangeMessage(nMsg, wParam, lParam);
}

// A negative timeout means no deadline. The scope lasts until the send returns, which also holds
// off the idle end while the answer is awaited.
DWORD CContactListState::SendToListThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds)
{
    const CPostScope scope(m_pListThread.get());
    if (!ReadyToSend(m_pListThread.get(), nMsg, wParam, lParam, false, false)) return SEND_NOT_STARTED;
    return m_pListThread->SendRangeMessageTimeout(nMsg, wParam, lParam,
                                                  nTimeoutSeconds < 0 ? CWinThreadEx::NO_DEADLINE : static_cast<DWORD>(nTimeoutSeconds));
}

BOOL CContactListState::PostToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Posters are counted per thread, so this one does not keep the list thread from ending when
    // idle.
    const CPostScope scope(m_pRequestThread.get());
    if (!ReadyToSend(m_pRequestThread.get(), nMsg, wParam, lParam, true, true)) return FALSE;
    return m_pRequestThread->PostRangeMessage(nMsg, wParam, lParam);
}

DWORD CContactListState::SendToRequestThread(UINT nMsg, WPARAM wParam, LPARAM lParam, int nTimeoutSeconds)
{
    const CPostScope scope(m_pRequestThread.get());
    if (!ReadyToSend(m_pRequestThread.get(), nMsg, wParam, lParam, false, true)) return SEND_NOT_STARTED;
    return m_pRequestThread->SendRangeMessageTimeout(nMsg, wParam, lParam,
                                                     nTimeoutSeconds < 0 ? CWinThreadEx::NO_DEADLINE : static_cast<DWORD>(nTimeoutSeconds));
}

// ---- Thread control -----------------------------------------------------------------------------------------

bool CContactListState::IsListThreadRunning() const
{
    return m_pListThread && m_pListThread->IsRunning();
}

bool CContactListState::IsRequestThreadRunning() const
{
    return m_pRequestThread && m_pRequestThread->IsRunning();
}

void CContactListState::RunThreads()
{
    if (m_pListThread) {
        // A direct start must count as a poster too: BeginPost relies on no start happening while
        // it waits for an idle end.
        const CPostScope scope(m_pListThread.get());
        m_pListThread->Start(true);
    }
    if (m_pRequestThread) {
        const CPostScope scope(m_pRequestThread.get());
        m_pRequestThread->Start(true);
    }
}

// Keeps the thread objects, unlike ReleaseThread.
void CContactListState::StopThreads(bool bWait)
{
    if (m_pListThread) m_pListThread->Stop(bWait);
    if (m_pRequestThread) m_pRequestThread->Stop(bWait);
}

void CContactListState::SuspendThreads()
{
    if (m_pListThread) m_pListThread->Suspend();
    if (m_pRequestThread) m_pRequestThread->Suspend();
}

void CContactListState::ResumeThreads()
{
    if (m_pListThread) m_pListThread->Resume();
    if (m_pRequestThread) m_pRequestThread->Resume();
}

// True as soon as one of the two is suspended.
bool CContactListState::IsSuspended() const
{
    return (m_pListThread && m_pListThread->IsSuspended()) || (m_pRequestThread && m_pRequestThread->IsSuspended());
}

bool CContactListState::ReloadTimerSettings()
{
    // Covers both the running check and the post. A thread that is not running is not started for
    // this; the result is then false.
    const CPostScope scope(m_pListThread.get());
    return IsListThreadRunning() && m_pListThread->PostRangeMessage(listmessages::WM_LIST_RELOAD_TIMER_SETTINGS, 0, 0);
}

// Hands the recalculation wishes to a running list thread by message; a stopped one gets them as
// start parameters, and is started only if at least one is set. The request thread is merely told
// to initialize again if it runs, and is not started here.
void CContactListState::StartThreads(bool bQuotaNoInterview, bool bQuotaInterview, bool bSkillNoInterview,
                                     bool bSkillInterview, bool bFilteredInterviews)
{
    CContactListThreadBase::SStartParameters parameters;
    parameters.bQuotaNoInterview = bQuotaNoInterview;
    parameters.bQuotaInterview = bQuotaInterview;
    parameters.bSkillNoInterview = bSkillNoInterview;
    parameters.bSkillInterview = bSkillInterview;
    parameters.bFilteredInterviews = bFilteredInterviews;
    {
        const CPostScope scope(m_pListThread.get());
        if (IsListThreadRunning()) {
            m_pListThread->PostRangeMessage(listmessages::WM_LIST_INITIALIZE, parameters.RecalculationBits(),
                                            parameters.FilteredFlag());
            // Resumed after the post, so the message is already queued when the thread continues.
            if (m_pListThread->IsSuspended()) m_pListThread->Resume();
        } else if (m_pListThread && parameters.Any()) {
            // Set before Start, so the new run finds them from its beginning.
            m_pListThread->SetRecalculateQuotaCategories(bQuotaNoInterview, bQuotaInterview);
            m_pListThread->SetRecalculateSkillCategories(bSkillNoInterview, bSkillInterview);
            m_pListThread->SetRecalculateInterviewFiltered(bFilteredInterviews);
            m_pListThread->Start(true);
        }
    }
    const CPostScope scope(m_pRequestThread.get());
    if (IsRequestThreadRunning()) {
        m_pRequestThread->PostRangeMessage(WM_LISTREQUEST_INIT, 0, 0);
        if (m_pRequestThread->IsSuspended()) m_pRequestThread->Resume();
    }
}

// With bWait false a running thread is enough, or else a start message answered with 0; that send
// has no deadline. With bWait true the thread must also report that it is initialized, for which
// this polls up to an hour.
bool CContactListState::EnsureListThreadRunning(bool bWait)
{
    if (!bWait) return IsListThreadRunning() || SendToListThread(listmessages::WM_LIST_START, 0, 0, -1) == 0;
    if (m_pListThread && m_pListThread->IsInitialized()) return true;
    if (!PostToListThread(listmessages::WM_LIST_START, 0, 0)) return false;
    const ULONGLONG nStart = GetTickCount64();
    while (!m_pListThread->IsInitialized()) {
        if (GetTickCount64() - nStart >= kListThreadReadyWaitMs) return false;
        // A worker told to stop waits no longer for a list thread whose database may not answer.
        if (CWinThreadEx::WaitForStopRequest(kThreadReadyPollMs)) return false;
    }
    return true;
}

// Like the list thread's version, but the caller sets the limit for initialization. With nSeconds
// 5 it polls for about 5000 ms in steps of up to 100; with 0 it returns false unless the thread is
// ready by the first look.
bool CContactListState::EnsureRequestThreadRunning(bool bWait, UINT nSeconds)
{
    if (!bWait) return IsRequestThreadRunning() || SendToRequestThread(WM_LISTREQUEST_WAKE, 0, 0, -1) == 0;
    if (m_pRequestThread && !m_pRequestThread->IsInitialized()) {
        if (!PostToRequestThread(WM_LISTREQUEST_WAKE, 0, 0)) return false;
        const ULONGLONG nStart = GetTickCount64();
        // Widened before multiplying, since a 32-bit product would overflow above 4,294,967
        // seconds.
        const ULONGLONG nLimit = static_cast<ULONGLONG>(nSeconds) * 1000;
        // Also ends when the thread stops running, as it will then not become ready; the final
        // test returns false in that case.
        while (!m_pRequestThread->IsInitialized() && m_pRequestThread->IsRunning()) {
            if (GetTickCount64() - nStart >= nLimit) return false;
            if (CWinThreadEx::WaitForStopRequest(kThreadReadyPollMs)) return false;
        }
    }
    return m_pRequestThread && m_pRequestThread->IsInitialized();
}

// A running thread gets one message per requested kind, with wParam 1 for skill and 0 for quota. A
// stopped one has the flags stored first and is then started, so it finds them when it runs.
bool CContactListState::RequestRecalculation(bool bSkill, bool bNoInterview, bool bInterview)
{
    const CPostScope scope(m_pListThread.get());
    if (IsListThreadRunning()) {
        BOOL bResult = TRUE;
        const WPARAM wKind = bSkill ? 1 : 0;
        if (bNoInterview) {
            bResult = m_pListThread->PostRangeMessage(listmessages::WM_LIST_UPDATE_CATEGORIES_NO_INTERVIEW, wKind, 1);
            ASSERT(bResult);
        }
        if (bInterview) {
            bResult = m_pListThread->PostRangeMessage(listmessages::WM_LIST_UPDATE_CATEGORIES_INTERVIEW, wKind, 1);
            ASSERT(bResult);
        }
        return bResult != FALSE;
    }
    if (!m_pListThread) return false;
    if (bSkill)
        m_pListThread->SetRecalculateSkillCategories(bNoInterview, bInterview);
    else
        m_pListThread->SetRecalculateQuotaCategories(bNoInterview, bInterview);
    return m_pListThread->Start(true);
}

// Looks only at the two quota flags of the start parameters; a wish for skill categories does not
// count.
bool CContactListState::IsQuotaRecalculationPending() const
{
    if (!m_pListThread) return false;
    const CContactListThreadBase::SStartParameters parameters = m_pListThread->GetStartParameters();
    return parameters.bQuotaNoInterview || parameters.bQuotaInterview;
}

// ---- Flags, times and counters ------------------------------------------------------------------------------

COleDateTime CContactListState::ReadTime(const COleDateTime& odt) const
{
    // The returned copy is made before the lock is released, so a caller does not see a
    // half-written time.
    std::lock_guard lock(m_mutexTimes);
    return odt;
}

void CContactListState::WriteTime(COleDateTime& odt, const COleDateTime& odtValue)
{
    std::lock_guard lock(m_mutexTimes);
    odt = odtValue;
}

// Turns "no time yet" into the zero time, which ExchangeLastAutoRecalculationTime treats as equal
// to a null one, so the result can be passed back there as odtExpected.
COleDateTime CContactListState::GetLastAutoRecalculationTime() const
{
    const COleDateTime odt = ReadTime(m_odtLastAutoRecalculation);
    return odt.GetStatus() == COleDateTime::valid ? odt : COleDateTime(1899, 12, 30, 0, 0, 0);
}

// Stores the new time only if the stored one is still what the caller saw. If two threads both
// read the zero time and the first stores 10:00, the second's expected zero no longer matches and
// it gets false.
bool CContactListState::ExchangeLastAutoRecalculationTime(const COleDateTime& odtNew, const COleDateTime& odtExpected)
{
    std::lock_guard lock(m_mutexTimes);
    // Two threads that both found no time yet must not both win: "none" compares as the zero time.
    const COleDateTime odtZero(1899, 12, 30, 0, 0, 0);
    const COleDateTime& odtStored =
        m_odtLastAutoRecalculation.GetStatus() == COleDateTime::valid ? m_odtLastAutoRecalculation : odtZero;
    const COleDateTime& odtSeen = odtExpected.GetStatus() == COleDateTime::valid ? odtExpected : odtZero;
    if (!(odtStored == odtSeen)) return false;
    m_odtLastAutoRecalculation = odtNew;
    return true;
}

void CContactListState::IncrementChangeCounter(bool bListUpdated)
{
    const LONG nNew = RaiseRevision();
    if (!bListUpdated) return;
    // Two updates at once must not leave the older value as the last list update.
    LONG nLast = m_nCounterAtLastListUpdate.load();
    // A failed exchange reloads nLast, so the test is repeated against the current value. If one
    // thread raised the revision to 7 and another to 8, and 8 was stored first, the thread with 7
    // stops at 8 < 7 and leaves it.
    while (nLast < nNew && !m_nCounterAtLastListUpdate.compare_exchange_weak(nLast, nNew)) {
    }
}

// Takes local time, matching the clock used in IsBlocked. An end that is not in the future is
// ignored and leaves an existing block as it was.
void CContactListState::BlockUntil(const COleDateTime& odtEndLocal)
{
    if (!(odtEndLocal > COleDateTime::GetCurrentTime())) return;
    std::lock_guard lock(m_mutexTimes);
    m_odtBlockEnd = odtEndLocal;
    // Set after the end time and under the same mutex, so a reader that sees the flag and then
    // takes the mutex finds the matching end.
    m_bBlocked.store(true);
}

void CContactListState::Unblock()
{
    std::lock_guard lock(m_mutexTimes);
    m_bBlocked.store(false);
    m_odtBlockEnd.SetStatus(COleDateTime::null);
}

// Nothing runs when a block expires; the first query at or after its end lifts it. With an end of
// 14:00, a call at exactly 14:00 already returns false. A block without a valid end does not
// expire here.
bool CContactListState::IsBlocked()
{
    if (!m_bBlocked.load()) return false;
    COleDateTime odtEnd;
    {
        std::lock_guard lock(m_mutexTimes);
        odtEnd = m_odtBlockEnd;
    }
    if (odtEnd.GetStatus() == COleDateTime::valid && !(odtEnd > COleDateTime::GetCurrentTime())) {
        // Called after the lock's scope has closed, because Unblock takes m_mutexTimes itself.
        Unblock();
        return false;
    }
    return true;
}
