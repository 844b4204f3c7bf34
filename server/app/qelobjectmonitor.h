// CQelObjectMonitor: a worker thread that keeps, per object id, a list of observers (a context, a
// callback and a minimum interval) and calls an observer back when the object is reported changed, never
// more often than its interval. Reports inside the interval are collected and delivered together, each
// value once and in ascending order, by a one-second flush once the interval has passed.
//
// One instance serves the process (GetInstance); its thread is started by whoever first needs it. All
// maps are touched on the monitor thread only: other threads post or send the seven requests. Callbacks
// run on the monitor thread and must not send a synchronous request to the monitor.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>

#include "infra/threads/readerwriterlock.h"
#include "infra/threads/winthreadex.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

using PFNOBJECTMONITORCALLBACK = void (*)(void* pContext, const LONG* pObjectId, const std::set<LONG>* pValues);

struct CQelObjectMonitorObserverEntry {
    void* pContext;
    PFNOBJECTMONITORCALLBACK pfnCallback;
    COleDateTimeSpan spanInterval;
    COleDateTime odtLastCall;
};

class CQelObjectMonitor : public CWinThreadEx {
public:
    static constexpr UINT WM_OBJMONITOR_COUNT_ALL = 1025;
    static constexpr UINT WM_OBJMONITOR_COUNT_OBJECT = 1026;
    static constexpr UINT WM_OBJMONITOR_INIT = 1027;
    static constexpr UINT WM_OBJMONITOR_IS_OBSERVING = 1028;
    static constexpr UINT WM_OBJMONITOR_ADD_OBSERVER = 1029;
    static constexpr UINT WM_OBJMONITOR_REMOVE_OBSERVER = 1030;
    static constexpr UINT WM_OBJMONITOR_REMOVE_CONTEXT = 1031;
    static constexpr UINT WM_OBJMONITOR_OBJECT_CHANGED = 1032;
    // The wait of the synchronous requests and of every lock, in milliseconds.
    static constexpr DWORD LOCK_TIMEOUT_MS = 30000;
    static constexpr UINT FLUSH_PERIOD_MS = 1000;

    CQelObjectMonitor();
    ~CQelObjectMonitor() override;

    // The process's instance, made on first use and destroyed at exit.
    static CQelObjectMonitor& GetInstance();

    // The requests of the process's instance. The counts are -1, IsObserving false, when the request
    // timed out or was cancelled; the posted ones return what the posting returns.
    static LONG GetObserverCount() { return GetInstance().CountAll(); }
    static LONG GetObjectObserverCount(LONG nObjectId) { return GetInstance().CountObject(nObjectId); }
    static bool IsObserving(void* pContext, LONG nObjectId) { return GetInstance().Observes(pContext, nObjectId); }
    static BOOL AddObserver(LONG nObjectId, void* pContext, PFNOBJECTMONITORCALLBACK pfnCallback, LONG nIntervalSeconds)
    {
        return GetInstance().Add(nObjectId, pContext, pfnCallback, nIntervalSeconds);
    }
    static BOOL RemoveObserver(LONG nObjectId, void* pContext) { return GetInstance().Remove(nObjectId, pContext); }
    static BOOL RemoveContext(void* pContext) { return GetInstance().RemoveAll(pContext); }
    static BOOL NotifyObjectChanged(LONG nObjectId, LONG nValue) { return GetInstance().Changed(nObjectId, nValue); }

    // The same on this instance.
    LONG CountAll();
    LONG CountObject(LONG nObjectId);
    bool Observes(void* pContext, LONG nObjectId);
    BOOL Add(LONG nObjectId, void* pContext, PFNOBJECTMONITORCALLBACK pfnCallback, LONG nIntervalSeconds);
    BOOL Remove(LONG nObjectId, void* pContext);
    BOOL RemoveAll(void* pContext);
    BOOL Changed(LONG nObjectId, LONG nValue);

    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

protected:
    void GetThreadName() override;
    void OnMessageDropped(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    struct CRequest;
    // Sends the request and waits; false (the block then belongs to the handler) on time-out or cancel.
    bool SendRequest(UINT nMsg, CRequest* pRequest);
    void OnRequest(UINT nMsg, CRequest* pRequest);
    void OnAddObserver(LONG nObjectId, CQelObjectMonitorObserverEntry* pEntry);
    void OnRemove(const LONG* pObjectId, void* pContext);
    void OnObjectChanged(LONG nObjectId, LONG nValue);
    void OnFlush();
    void ArmFlushTimer();
    static bool IntervalPassed(const CQelObjectMonitorObserverEntry& entry, const COleDateTime& odtNow);
    static COleDateTime Now();

    using CEntryPtr = std::unique_ptr<CQelObjectMonitorObserverEntry>;
    // Per object, in registration order.
    std::map<LONG, std::list<CEntryPtr>> m_mapObservers;
    // Per object, per entry: the values collected while its interval had not passed.
    std::map<LONG, std::map<CQelObjectMonitorObserverEntry*, std::set<LONG>>> m_mapPending;
    CReaderWriterLock m_lockObservers;
    CReaderWriterLock m_lockPending;
    UINT_PTR m_nTimerId = 0;
};
