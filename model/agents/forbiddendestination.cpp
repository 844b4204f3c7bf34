/*
 * Copies forbidden destinations: construction takes four fields onto a default root, while
 * assignment leaves the work to CopyFrom.
 */
#include "model/agents/forbiddendestination.h"

CForbiddenDestination::CForbiddenDestination(const CForbiddenDestination& other) : CQelObject()
{
    m_nId = other.m_nId;
    m_strName = other.m_strName;
    m_strDescription = other.m_strDescription;
    m_bDeleted = other.m_bDeleted;
}

CForbiddenDestination& CForbiddenDestination::operator=(const CForbiddenDestination& other)
{
    CopyFrom(other);
    return *this;
}
