/*
 * Builds, copies, locks and checks job schedules while keeping m_pTiming non-empty and unshared
 * between schedules. Construction creates or clones a timing and assignment clones one, which is
 * why the header's getters can use the pointer without a test. The template lines at the end emit
 * the code that the header declares extern.
 */
#include "model/jobs/jobschedule.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CJobSchedule::CJobSchedule(int nTimingType)
    : CQelObject(static_cast<SHORT>(EObjectType::JobSchedule)), m_pTiming(CreateJobScheduleTiming(nTimingType))
{
    // The factory gives nothing for a type outside 0 to 3, so a type of 7, say, ends up as a
    // one-time timing.
    if (!m_pTiming) m_pTiming = CreateJobScheduleTiming(CJobScheduleTiming::TIMING_ONCE);
}

// A copy edits its own timing, never the stored version's.
CJobSchedule::CJobSchedule(const CJobSchedule& other)
    : CQelObject(other),
      CLFObjectMapClass<CJobSchedule, CJobSchedule>(other),
      std::enable_shared_from_this<CJobSchedule>(),
      m_pTiming(other.m_pTiming->Clone()),
      m_nJobLinkId(other.m_nJobLinkId),
      m_bEnabled(other.m_bEnabled)
{
}

CJobSchedule& CJobSchedule::operator=(const CJobSchedule& other)
{
    // Without this test, self-assignment would put a fresh clone in place, and a pointer taken
    // earlier from GetTiming would edit a detached timing.
    if (this == &other) return *this;
    CQelObject::operator=(other);
    // Clone is virtual, so the timing's kind follows the source: assigning a weekly schedule to a
    // daily one makes it weekly.
    m_pTiming = other.m_pTiming->Clone();
    m_nJobLinkId = other.m_nJobLinkId;
    m_bEnabled = other.m_bEnabled;
    return *this;
}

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
template class CLFObjectMapAccess<CJobSchedule>;
template class CLFObjectLoop<CJobSchedule>;
template class CLFObjectEdit<CJobSchedule>;
template class CLFObjectMapClassBase<CJobSchedule, CJobSchedule>;
template class CLFObjectMapClass<CJobSchedule, CJobSchedule>;
