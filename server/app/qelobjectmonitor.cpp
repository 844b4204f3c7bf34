/*
 * Turns calls from other threads into messages for one monitor thread, which keeps the observers
 * and calls them back. Queries send a shared CRequest block and wait for the answer, while the
 * other calls post and return. A reported change either reaches an observer immediately or, inside
 * its interval, is stored in m_mapPending until a timer-driven flush. Pending records point at
 * entries owned by m_mapObservers, so a record must go before its entry does. Where both locks are
 * needed, the observers' lock is taken first.
 */
#include "server/app/qelobjectmonitor.h"

#include <atomic>
#include <utility>

#include "platform/msgloop.h"

// A synchronous request's block. Whoever of caller and handler comes second frees it: the handler when
// the caller gave up waiting, the caller when the handler ran (or the request was dropped) first.
struct CQelObjectMonitor::CRequest {
    // When the wait fails, both sides exchange the state and look at the previous value, so
    // exactly one of them finds the other finished and deletes the block.
    enum : int { PENDING = 0, DONE = 1, ABANDONED = 2 };
    void* pContext = nullptr;
    LONG nObjectId = 0;
    LONG nResult = 0;
    std::atomic<int> nState{PENDING};
};

namespace {

// Carries the arguments of Add that do not fit into the message's parameters; the object id
// travels in wParam.
struct CAddObserverBlock {
    void* pContext;
    PFNOBJECTMONITORCALLBACK pfnCallback;
    LONG nIntervalSeconds;
};

// The lock's scope; bHeld false when it could not be had within the time-out.
class CMonitorLock {
public:
    // Acquiring may wait up to 30 seconds and still fail, so test IsHeld() before touching the
    // maps.
    CMonitorLock(CReaderWriterLock& lock, bool bWriter) : m_lock(lock), m_bWriter(bWriter)
    {
        m_bHeld = bWriter ? lock.AcquireWriterLock(CQelObjectMonitor::LOCK_TIMEOUT_MS)
                          : lock.AcquireReaderLock(CQelObjectMonitor::LOCK_TIMEOUT_MS);
    }
    ~CMonitorLock()
    {
        if (!m_bHeld) return;
        if (m_bWriter)
            m_lock.ReleaseWriterLock();
        else
            m_lock.ReleaseReaderLock();
    }
    // A copy would release the same lock a second time.
    CMonitorLock(const CMonitorLock&) = delete;
    CMonitorLock& operator=(const CMonitorLock&) = delete;
    bool IsHeld() const { return m_bHeld; }

private:
    CReaderWriterLock& m_lock;
    bool m_bWriter;
    bool m_bHeld;
};

}  // namespace

// The first two arguments are the lowest and highest message ids, 1025 and 1032; an id added
// outside them needs these arguments changed.
CQelObjectMonitor::CQelObjectMonitor() : CWinThreadEx(WM_OBJMONITOR_COUNT_ALL, WM_OBJMONITOR_OBJECT_CHANGED, WM_OBJMONITOR_INIT)
{
    // The process's instance is a static object, so it must not be deleted when its thread ends.
    m_bAutoDelete = FALSE;
}

CQelObjectMonitor::~CQelObjectMonitor()
{
    // The thread is stopped here, while the maps, the locks and this class's overrides still
    // exist; in the base destructor it would be too late.
    if (IsRunning())
        Stop(true);
}

CQelObjectMonitor& CQelObjectMonitor::GetInstance()
{
    static CQelObjectMonitor s_monitor;
    return s_monitor;
}

void CQelObjectMonitor::GetThreadName()
{
    m_strName = u"QelObjectMonitorThread";
}

// ---- Requests from other threads ----

bool CQelObjectMonitor::SendRequest(UINT nMsg, CRequest* pRequest)
{
    // The synchronous send counts in seconds.
    const DWORD dwResult = SendRangeMessageTimeout(nMsg, 0, reinterpret_cast<LPARAM>(pRequest), LOCK_TIMEOUT_MS / 1000);
    if (dwResult == 0)
        return true;
    // The handler may have finished just as the wait ended. If it had, nobody else will free the
    // block; if not, the handler sees ABANDONED and frees it.
    if (pRequest->nState.exchange(CRequest::ABANDONED) == CRequest::DONE)
        delete pRequest;
    return false;
}

LONG CQelObjectMonitor::CountAll()
{
    // The block lives on the heap because the handler may still write to it after this call has
    // timed out and returned.
    auto* pRequest = new CRequest;
    if (!SendRequest(WM_OBJMONITOR_COUNT_ALL, pRequest))
        return -1;
    const LONG nResult = pRequest->nResult;
    delete pRequest;
    return nResult;
}

LONG CQelObjectMonitor::CountObject(LONG nObjectId)
{
    auto* pRequest = new CRequest;
    pRequest->nObjectId = nObjectId;
    if (!SendRequest(WM_OBJMONITOR_COUNT_OBJECT, pRequest))
        return -1;
    const LONG nResult = pRequest->nResult;
    delete pRequest;
    return nResult;
}

bool CQelObjectMonitor::Observes(void* pContext, LONG nObjectId)
{
    auto* pRequest = new CRequest;
    pRequest->pContext = pContext;
    pRequest->nObjectId = nObjectId;
    if (!SendRequest(WM_OBJMONITOR_IS_OBSERVING, pRequest))
        return false;
    const bool bResult = pRequest->nResult != 0;
    delete pRequest;
    return bResult;
}

BOOL CQelObjectMonitor::Add(LONG nObjectId, void* pContext, PFNOBJECTMONITORCALLBACK pfnCallback, LONG nIntervalSeconds)
{
    // The message owns the block from here: OnThreadMessage frees it after use, OnMessageDropped
    // if it is never handled.
    auto* pBlock = new CAddObserverBlock{pContext, pfnCallback, nIntervalSeconds};
    return PostRangeMessage(WM_OBJMONITOR_ADD_OBSERVER, static_cast<WPARAM>(nObjectId), reinterpret_cast<LPARAM>(pBlock));
}

BOOL CQelObjectMonitor::Remove(LONG nObjectId, void* pContext)
{
    // Removal is only posted, so a callback can still arrive after this returns; the context must
    // stay valid until the monitor thread has handled the message.
    return PostRangeMessage(WM_OBJMONITOR_REMOVE_OBSERVER, static_cast<WPARAM>(nObjectId), reinterpret_cast<LPARAM>(pContext));
}

BOOL CQelObjectMonitor::RemoveAll(void* pContext)
{
    return PostRangeMessage(WM_OBJMONITOR_REMOVE_CONTEXT, 0, reinterpret_cast<LPARAM>(pContext));
}

BOOL CQelObjectMonitor::Changed(LONG nObjectId, LONG nValue)
{
    return PostRangeMessage(WM_OBJMONITOR_OBJECT_CHANGED, static_cast<WPARAM>(nObjectId), static_cast<LPARAM>(nValue));
}

// ---- The monitor thread ----

void CQelObjectMonitor::OnMessageDropped(UINT nMsg, WPARAM /*wParam*/, LPARAM lParam)
{
    switch (nMsg) {
    case WM_OBJMONITOR_COUNT_ALL:
    case WM_OBJMONITOR_COUNT_OBJECT:
    case WM_OBJMONITOR_IS_OBSERVING: {
        auto* pRequest = reinterpret_cast<CRequest*>(lParam);
        // Marking the request DONE leaves the block to a caller that is still waiting; one that
        // has given up can no longer free it.
        if (pRequest && pRequest->nState.exchange(CRequest::DONE) == CRequest::ABANDONED)
            delete pRequest;
        break;
    }
    case WM_OBJMONITOR_ADD_OBSERVER:
        delete reinterpret_cast<CAddObserverBlock*>(lParam);
        break;
    // The other messages carry plain numbers or a context pointer the monitor does not own, so
    // there is nothing to free.
    default:
        break;
    }
}

BOOL CQelObjectMonitor::OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    switch (nMsg) {
    case WM_OBJMONITOR_COUNT_ALL:
    case WM_OBJMONITOR_COUNT_OBJECT:
    case WM_OBJMONITOR_IS_OBSERVING:
        OnRequest(nMsg, reinterpret_cast<CRequest*>(lParam));
        return TRUE;
    case WM_OBJMONITOR_INIT:
        return TRUE;
    case WM_OBJMONITOR_ADD_OBSERVER: {
        std::unique_ptr<CAddObserverBlock> pBlock(reinterpret_cast<CAddObserverBlock*>(lParam));
        if (pBlock) {
            auto* pEntry = new CQelObjectMonitorObserverEntry{pBlock->pContext, pBlock->pfnCallback,
                                                              COleDateTimeSpan(0, 0, 0, pBlock->nIntervalSeconds),
                                                              COleDateTime()};
            // OnAddObserver takes ownership of the entry and replaces its empty last-call time.
            OnAddObserver(static_cast<LONG>(wParam), pEntry);
        }
        return TRUE;
    }
    case WM_OBJMONITOR_REMOVE_OBSERVER: {
        const LONG nObjectId = static_cast<LONG>(wParam);
        OnRemove(&nObjectId, reinterpret_cast<void*>(lParam));
        return TRUE;
    }
    case WM_OBJMONITOR_REMOVE_CONTEXT:
        OnRemove(nullptr, reinterpret_cast<void*>(lParam));
        return TRUE;
    case WM_OBJMONITOR_OBJECT_CHANGED:
        OnObjectChanged(static_cast<LONG>(wParam), static_cast<LONG>(lParam));
        return TRUE;
    case WM_TIMER:
        // With no timer armed the id is 0, so a leftover WM_TIMER does not start a flush.
        if (m_nTimerId != 0 && static_cast<UINT_PTR>(wParam) == m_nTimerId) {
            OnFlush();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void CQelObjectMonitor::OnRequest(UINT nMsg, CRequest* pRequest)
{
    if (!pRequest)
        return;
    // An abandoned request skips the lookup, but still goes through the exchange below, which
    // frees it.
    if (pRequest->nState.load() != CRequest::ABANDONED) {
        CMonitorLock lock(m_lockObservers, false);
        if (lock.IsHeld()) {
            LONG nResult = 0;
            if (nMsg == WM_OBJMONITOR_COUNT_ALL) {
                // Counts registrations, not contexts: one context observing two objects adds 2.
                for (const auto& entry : m_mapObservers) nResult += static_cast<LONG>(entry.second.size());
            } else if (const auto it = m_mapObservers.find(pRequest->nObjectId); it != m_mapObservers.end()) {
                if (nMsg == WM_OBJMONITOR_COUNT_OBJECT)
                    nResult = static_cast<LONG>(it->second.size());
                else
                    for (const auto& pEntry : it->second) nResult = nResult || pEntry->pContext == pRequest->pContext;
            }
            pRequest->nResult = nResult;
        }
    }
    // The result must be stored before this exchange. Once the state is DONE, a caller that gave
    // up may delete the block, so it must not be touched afterwards.
    if (pRequest->nState.exchange(CRequest::DONE) == CRequest::ABANDONED)
        delete pRequest;
}

void CQelObjectMonitor::OnAddObserver(LONG nObjectId, CQelObjectMonitorObserverEntry* pEntry)
{
    CEntryPtr pOwned(pEntry);
    CMonitorLock lock(m_lockObservers, true);
    if (!lock.IsHeld())
        return;
    // Creates the list for an object's first observer. OnRemove erases emptied lists, so no object
    // stays in the map without observers.
    std::list<CEntryPtr>& listEntries = m_mapObservers[nObjectId];
    for (const auto& pExisting : listEntries)
        if (pExisting->pContext == pEntry->pContext)
            return;  // registered already: its callback and interval stay
    // The first report is delivered at once.
    pOwned->odtLastCall = Now() - pOwned->spanInterval;
    listEntries.push_back(std::move(pOwned));
}

// A null pObjectId removes the context from every object.
void CQelObjectMonitor::OnRemove(const LONG* pObjectId, void* pContext)
{
    CMonitorLock lockObservers(m_lockObservers, true);
    CMonitorLock lockPending(m_lockPending, true);
    if (!lockObservers.IsHeld() || !lockPending.IsHeld())
        return;
    for (auto it = m_mapObservers.begin(); it != m_mapObservers.end();) {
        if (pObjectId && it->first != *pObjectId) {
            ++it;
            continue;
        }
        const auto itPending = m_mapPending.find(it->first);
        for (auto itEntry = it->second.begin(); itEntry != it->second.end();) {
            if ((*itEntry)->pContext != pContext) {
                ++itEntry;
                continue;
            }
            // The pending record is keyed by the entry's address, so it goes first; otherwise
            // OnFlush would use a pointer to a deleted entry.
            if (itPending != m_mapPending.end())
                itPending->second.erase(itEntry->get());
            itEntry = it->second.erase(itEntry);
        }
        if (itPending != m_mapPending.end() && itPending->second.empty())
            m_mapPending.erase(itPending);
        it = it->second.empty() ? m_mapObservers.erase(it) : std::next(it);
    }
}

void CQelObjectMonitor::OnObjectChanged(LONG nObjectId, LONG nValue)
{
    CMonitorLock lockObservers(m_lockObservers, false);
    if (!lockObservers.IsHeld())
        return;
    const auto it = m_mapObservers.find(nObjectId);
    if (it == m_mapObservers.end())
        return;
    // Taken for writing before the loop because any observer in the list may turn out to be inside
    // its interval.
    CMonitorLock lockPending(m_lockPending, true);
    if (!lockPending.IsHeld())
        return;
    const COleDateTime odtNow = Now();
    for (const auto& pEntry : it->second) {
        if (IntervalPassed(*pEntry, odtNow)) {
            const std::set<LONG> setValues{nValue};
            // The set is a local object, so the callback must copy any values it wants to keep.
            pEntry->pfnCallback(pEntry->pContext, &nObjectId, &setValues);
            pEntry->odtLastCall = odtNow;
        } else {
            // With an interval of 10 seconds and a last call at 12:00:00, reports of 7, 3 and 7
            // before 12:00:10 leave {3, 7} here, delivered in one call by a later flush.
            m_mapPending[nObjectId][pEntry.get()].insert(nValue);
            ArmFlushTimer();
        }
    }
}

void CQelObjectMonitor::OnFlush()
{
    ::KillTimer(m_nTimerId);
    // Each timer serves one flush; clearing the id lets ArmFlushTimer start another below if
    // values remain.
    m_nTimerId = 0;
    CMonitorLock lockPending(m_lockPending, true);
    if (!lockPending.IsHeld())
        return;
    const COleDateTime odtNow = Now();
    for (auto it = m_mapPending.begin(); it != m_mapPending.end();) {
        const LONG nObjectId = it->first;
        for (auto itRecord = it->second.begin(); itRecord != it->second.end();) {
            CQelObjectMonitorObserverEntry& entry = *itRecord->first;
            if (!IntervalPassed(entry, odtNow)) {
                ++itRecord;
                continue;
            }
            // The collected set is erased right after the call, so the pointer is valid only
            // during the callback.
            entry.pfnCallback(entry.pContext, &nObjectId, &itRecord->second);
            entry.odtLastCall = odtNow;
            itRecord = it->second.erase(itRecord);
        }
        it = it->second.empty() ? m_mapPending.erase(it) : std::next(it);
    }
    if (!m_mapPending.empty())
        ArmFlushTimer();
}

void CQelObjectMonitor::ArmFlushTimer()
{
    // A running timer is kept, so a steady stream of reports cannot keep pushing the flush back.
    if (m_nTimerId == 0)
        m_nTimerId = ::SetTimer(0, FLUSH_PERIOD_MS);
}

bool CQelObjectMonitor::IntervalPassed(const CQelObjectMonitorObserverEntry& entry, const COleDateTime& odtNow)
{
    // Spans within half a second of each other count as equal.
    return (odtNow - entry.odtLastCall).GetTotalSeconds() + 0.5 >= entry.spanInterval.GetTotalSeconds();
}

COleDateTime CQelObjectMonitor::Now()
{
    const COleDateTime odtNow = COleDateTime::GetCurrentTime();
    // Rebuilding the time from its parts leaves whole seconds, so the gaps compared in
    // IntervalPassed are whole seconds apart from rounding.
    return COleDateTime(odtNow.GetYear(), odtNow.GetMonth(), odtNow.GetDay(), odtNow.GetHour(), odtNow.GetMinute(),
                        odtNow.GetSecond());
}
