// CAgentMembershipsState: the inbound groups an agent serves while its interviewer client is connected,
// in a fixed order and without duplicates, with a read position that turns round them, so that the
// waiting-calls broadcast tells the agent about one group per tick in turn.
#pragma once

#include <vector>

#include "platform/synch.h"
#include "platform/types.h"

class CAgentMembershipsState {
public:
    CAgentMembershipsState() = default;
    CAgentMembershipsState(const CAgentMembershipsState&) = delete;
    CAgentMembershipsState& operator=(const CAgentMembershipsState&) = delete;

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
