#include "model/jobs/jobschedule.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CJobSchedule::CJobSchedule() : CQelObject(static_cast<SHORT>(EObjectType::JobSchedule)) {}

void CJobSchedule::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

bool CJobSchedule::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    if (candidate.GetName().IsEmpty())
        return false;
    return CQelObject::ValidateAgainst(candidate, nError);
}

CString CJobSchedule::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CJobSchedule>;
