/*
 * Takes one kind's Ids once at construction, so that each later check is a binary search in
 * memory.
 */
#include "server/configdb/configreferences.h"

#include <algorithm>

CRegisteredIds::CRegisteredIds(EObjectType nType)
{
    m_bKnown = objecttype::TryGetSortedObjectIds(static_cast<SHORT>(nType), m_vecIds, true);
}

bool CRegisteredIds::Holds(LONG nId) const
{
    if (!m_bKnown) return nId > 0;
    return std::binary_search(m_vecIds.begin(), m_vecIds.end(), nId);
}
