// The agent's ring of inbound groups.
#include "server/agents/roundrobinidlist.h"

#include <algorithm>

#include "platform/debug.h"

// Deals out a duplicate-free list of ids one after another in the order they were added, each
// method holding the same lock for its whole body so that the list and the read position change
// together.
void CRoundRobinIdList::Add(LONG nGroupId)
{
    CSingleLock lock(&m_cs, TRUE);
    if (std::find(m_arrGroupIds.begin(), m_arrGroupIds.end(), nGroupId) == m_arrGroupIds.end())
        m_arrGroupIds.push_back(nGroupId);
}

void CRoundRobinIdList::Remove(LONG nGroupId)
{
    CSingleLock lock(&m_cs, TRUE);
    const auto it = std::find(m_arrGroupIds.begin(), m_arrGroupIds.end(), nGroupId);
    if (it != m_arrGroupIds.end())
        m_arrGroupIds.erase(it);
}

void CRoundRobinIdList::Clear()
{
    CSingleLock lock(&m_cs, TRUE);
    m_arrGroupIds.clear();
    m_nReadPosition = 0;
}

INT_PTR CRoundRobinIdList::GetCount()
{
    CSingleLock lock(&m_cs, TRUE);
    return static_cast<INT_PTR>(m_arrGroupIds.size());
}

bool CRoundRobinIdList::Contains(LONG nGroupId)
{
    CSingleLock lock(&m_cs, TRUE);
    return std::find(m_arrGroupIds.begin(), m_arrGroupIds.end(), nGroupId) != m_arrGroupIds.end();
}

LONG CRoundRobinIdList::GetNext()
{
    CSingleLock lock(&m_cs, TRUE);
    ASSERT(!m_arrGroupIds.empty());
    if (m_arrGroupIds.empty())
        return -1;
    const size_t nCount = m_arrGroupIds.size();
    // A removal may have left the position past the end.
    const size_t nAt = static_cast<size_t>(m_nReadPosition) < nCount ? static_cast<size_t>(m_nReadPosition) : 0;
    // Wraps to 0 after the last entry: with 3 ids and position 2, the third id is returned and 0
    // stored. With position 4 and only 3 ids left, the first is returned and 1 stored.
    m_nReadPosition = static_cast<LONG>(nAt + 1 < nCount ? nAt + 1 : 0);
    return m_arrGroupIds[nAt];
}
