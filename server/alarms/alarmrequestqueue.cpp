/*
 * Keeps alarm requests in a deque and, beside it, a map that holds for each code and agent of a
 * running kind how many requests are queued and whether the newest is an end report. Add reads the
 * map to refuse a repeated end, and WorkOff takes requests out one by one and calls back with the
 * lock released. The two containers must agree whenever m_csLock is released.
 */
#include "server/alarms/alarmrequestqueue.h"

#include <vector>

namespace {
using alarmkinds::IsRunningKind;
}  // namespace

bool CAddAlarmOnAlarmOption::IsEndReport() const
{
    return IsRunningKind(m_nCode) && m_dValue == 0;
}

bool CAlarmRequestQueue::IsKeyed(const CAddAlarmOnAlarmOption& request)
{
    return IsRunningKind(request.m_nCode);
}

// The caller holds m_csLock. The bound is not checked here, so a request put back while Add has
// filled the queue makes 1001 entries.
void CAlarmRequestQueue::PushBack(const CAddAlarmOnAlarmOption& request)
{
    m_queue.push_back(request);
    if (IsKeyed(request)) {
        CKeyState& state = m_mapKeys[KeyOf(request)];
        ++state.m_nQueued;
        state.m_bLastIsEnd = request.IsEndReport();
    }
}

bool CAlarmRequestQueue::Add(const CAddAlarmOnAlarmOption& request)
{
    CSingleLock lock(&m_csLock, TRUE);
    // For agent 12 the reports 803 with value 1, then 0, then 0 leave two entries, since the third
    // finds m_bLastIsEnd set.
    if (request.IsEndReport()) {
        auto it = m_mapKeys.find(KeyOf(request));
        if (it != m_mapKeys.end() && it->second.m_bLastIsEnd)
            return false;
    } else if (m_queue.size() >= MAX_REQUESTS) {
        ++m_nDropped;
        return false;
    }
    PushBack(request);
    return true;
}

void CAlarmRequestQueue::WorkOff(const std::function<bool(const CAddAlarmOnAlarmOption&)>& fnProcess)
{
    size_t nBudget = 0;
    {
        CSingleLock lock(&m_csLock, TRUE);
        // Requests added meanwhile wait for the next round, so that a storm cannot hold the round up.
        nBudget = m_queue.size();
    }
    for (; nBudget > 0; --nBudget) {
        CAddAlarmOnAlarmOption request;
        {
            CSingleLock lock(&m_csLock, TRUE);
            if (m_queue.empty())
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            if (IsKeyed(request)) {
                auto it = m_mapKeys.find(KeyOf(request));
                // The entry exists because PushBack counted this request.
                if (--it->second.m_nQueued == 0)
                    m_mapKeys.erase(it);
            }
        }
        if (fnProcess(request))
            continue;
        CSingleLock lock(&m_csLock, TRUE);
        std::vector<CAddAlarmOnAlarmOption> arrFollowing;
        if (IsKeyed(request)) {
            const CKey key = KeyOf(request);
            // If a raise of 803 for agent 5 fails with B, its end and C queued, the queue becomes
            // B, C, raise, end.
            for (auto it = m_queue.begin(); it != m_queue.end();) {
                if (IsKeyed(*it) && KeyOf(*it) == key) {
                    arrFollowing.push_back(std::move(*it));
                    it = m_queue.erase(it);
                } else {
                    ++it;
                }
            }
            // PushBack counts the moved requests afresh, so the old count has to go first.
            m_mapKeys.erase(key);
        }
        PushBack(request);
        for (const CAddAlarmOnAlarmOption& following : arrFollowing)
            PushBack(following);
        return;
    }
}

size_t CAlarmRequestQueue::GetCount() const
{
    CSingleLock lock(&m_csLock, TRUE);
    return m_queue.size();
}

LONG CAlarmRequestQueue::TakeDroppedCount()
{
    CSingleLock lock(&m_csLock, TRUE);
    const LONG nDropped = m_nDropped;
    m_nDropped = 0;
    return nDropped;
}
