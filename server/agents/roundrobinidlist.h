// CRoundRobinIdList: ids in a fixed order and without duplicates, with a read position that turns round
// them; every operation is atomic. Each agent holds one with the inbound groups it serves while its
// interviewer client is connected, so that the waiting-calls broadcast tells it of one group per tick.
#pragma once

#include <vector>

#include "platform/synch.h"
#include "platform/types.h"

class CRoundRobinIdList {
public:
    CRoundRobinIdList() = default;
    CRoundRobinIdList(const CRoundRobinIdList&) = delete;
    CRoundRobinIdList& operator=(const CRoundRobinIdList&) = delete;

    // Appended only when absent.
    void Add(LONG nGroupId);
    void Remove(LONG nGroupId);
    // Also turns the read position back to the start.
    void Clear();
    INT_PTR GetCount();
    bool Contains(LONG nGroupId);
    // The group at the read position (the first when the position is past the end), then one step on.
    // Only for a ring that is not empty.
    LONG GetNext();

private:
    CCriticalSection m_cs;
    std::vector<LONG> m_arrGroupIds;
    LONG m_nReadPosition = 0;
};
