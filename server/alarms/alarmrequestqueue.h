// The alarm thread's queue of alarm requests that other threads hand over, first in, first out.
//
// The queue is bounded, so that a storm of reports cannot make it grow without end: while it holds
// MAX_REQUESTS requests, further raises are dropped and counted. End reports (an interviewer's running
// alarm of kind 803, 806 or 807 reported with value 0) are never dropped, since a lost one would leave
// its alarm running for good; only an end report right behind another of the same agent and kind, which
// would find nothing left to end, is left out. So beyond the bound the queue holds at most one end report
// per agent and kind.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "platform/cstring.h"
#include "platform/synch.h"
#include "platform/types.h"

namespace alarmkinds {

// An interviewer's running alarm, which a report of value 0 ends.
inline bool IsRunningKind(LONG nCode)
{
    return nCode == 803 || nCode == 806 || nCode == 807;
}

}  // namespace alarmkinds

// One alarm request, copied by value into and out of the queue.
struct CAddAlarmOnAlarmOption {
    LONG m_nCode = 0;
    // The reporter's text; for 701 and 750 a title and details joined by the character 11.
    CString m_strText;
    // What the raiser of the kind needs: an agent, a web server or a survey task.
    LONG m_nNumber = 0;
    double m_dValue = 0;
    double m_dThreshold = 0;

    bool IsEndReport() const;
};

class CAlarmRequestQueue {
public:
    static constexpr size_t MAX_REQUESTS = 1000;

    // False when the request was left out (the queue is full, or a repeated end report).
    bool Add(const CAddAlarmOnAlarmOption& request);
    // Works off the requests that are queued now, in order, each through fnProcess outside the lock, so
    // that a raiser waiting for the statistics writer never blocks Add. A request fnProcess does not
    // handle goes back to the end of the queue, with the later requests of its agent and kind behind it
    // so that a raise is never overtaken by its own end, and the work stops until the next round.
    void WorkOff(const std::function<bool(const CAddAlarmOnAlarmOption&)>& fnProcess);
    size_t GetCount() const;
    // The raises dropped since the last call.
    LONG TakeDroppedCount();

private:
    using CKey = std::pair<LONG, LONG>;  // code and agent of a running kind
    struct CKeyState {
        size_t m_nQueued = 0;
        bool m_bLastIsEnd = false;
    };
    static bool IsKeyed(const CAddAlarmOnAlarmOption& request);
    static CKey KeyOf(const CAddAlarmOnAlarmOption& request) { return {request.m_nCode, request.m_nNumber}; }
    void PushBack(const CAddAlarmOnAlarmOption& request);

    mutable CCriticalSection m_csLock;
    std::deque<CAddAlarmOnAlarmOption> m_queue;
    std::map<CKey, CKeyState> m_mapKeys;
    LONG m_nDropped = 0;
};
