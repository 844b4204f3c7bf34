/*
 * Holds what the job kinds share: comparing the job part, the property list form, and copying a
 * job as its own class. The text functions here call virtual WriteProperties and ReadProperties,
 * so they serve each kind without knowing it, whereas CreateCopy has to know the kinds and chooses
 * by job type. The registry templates for the jobs are instantiated at the end, which is why the
 * headers of the kinds are included.
 */
#include "model/jobs/job.h"

#include "model/jobs/contactlistjobemail.h"
#include "model/jobs/contactlistjobswitchcontactmode.h"
#include "model/jobs/contactlistjobupdatedata.h"
#include "model/core/objectpropertylist.h"
#include "model/jobs/speechjob.h"
#include "platform/debug.h"

namespace {
// Copies through the kind's own copy constructor; copying as a CJob would cut off the members the
// kind adds. If the object's class does not match its job type, the assertion reports it and the
// result is empty.
template <class TKind>
std::shared_ptr<CJob> CopyAs(const std::shared_ptr<const CJob>& pJob)
{
    auto pKind = std::dynamic_pointer_cast<const TKind>(pJob);
    ASSERT(pKind != nullptr);
    return pKind ? std::make_shared<TKind>(*pKind) : nullptr;
}
}  // namespace

// Leaves the job type at JOBTYPE_NONE, for which CreateCopy has no class and returns nothing.
CJob::CJob() : CQelObject(static_cast<SHORT>(EObjectType::Job)) {}

CJob::CJob(EObjectType nObjectType, LONG nJobType) : CQelObject(static_cast<SHORT>(nObjectType)), m_nJobType(nJobType)
{
    m_bUseSharedState = false;
}

bool CJob::IsJobPartEqual(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CJob* pOther = dynamic_cast<const CJob*>(&other);
    // The base comparison is named explicitly. CJob::IsEqualTo leads to IsEqual and from there
    // back to this method, so an unqualified call would never end.
    return pOther != nullptr && m_nJobType == pOther->m_nJobType && CQelObject::IsEqualTo(other);
}

bool CJob::IsEqual(const CXmlSerializable* pOther) const
{
    // A null argument ends here as unequal; whether the object is a job at all is checked in
    // IsJobPartEqual.
    const auto* p = dynamic_cast<const CQelObject*>(pOther);
    return p && IsJobPartEqual(*p);
}

bool CJob::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    // Returns before the base check, leaving nError as the caller set it.
    if (candidate.GetName().IsEmpty())
        return false;
    return CQelObject::ValidateAgainst(candidate, nError);
}

CString CJob::ToPropertyList() const
{
    CPropertyList list;
    // The virtual call lets a kind add its keys, so a job held as CJob still gives its complete
    // text.
    WriteProperties(list);
    return list.GetString();
}

void CJob::FromPropertyList(const CString& strText)
{
    ReadProperties(CPropertyList(strText, false));
}

void CJob::WriteProperties(CPropertyList& list) const
{
    AddObjectProperties(list, *this);
    // Written so that the text names its kind; ReadProperties does not take it back.
    list.SetProperty(u"JobType", static_cast<int32_t>(m_nJobType));
}

void CJob::ReadProperties(const CPropertyList& list)
{
    // The job type stays: it is the kind of the object.
    ReadObjectProperties(list, *this);
}

std::shared_ptr<CJob> CJob::CreateCopy(std::shared_ptr<const CJob> pJob)
{
    if (!pJob)
        return nullptr;
    // The cases must cover each job type that a kind passes to its constructor. JOBTYPE_NONE and
    // JOBTYPE_LIST_TELEPHONY have no job class and end in the default branch.
    switch (pJob->GetJobType()) {
    case JOBTYPE_SPEECH:
        return CopyAs<CSpeechJob>(pJob);
    case JOBTYPE_LIST_EMAIL:
        return CopyAs<CContactListJobEmail>(pJob);
    case JOBTYPE_LIST_UPDATE_DATA:
        return CopyAs<CContactListJobUpdateData>(pJob);
    case JOBTYPE_LIST_SWITCH_CONTACT_MODE:
        return CopyAs<CContactListJobSwitchContactMode>(pJob);
    default:
        // The negated text is always false, so the assertion fires whenever this branch is reached
        // and shows the message.
        ASSERT(!"CJob::CreateCopy: a job of an unknown job type");
        return nullptr;
    }
}

template class CLFObjectMap<CJob>;
template class CLFObjectMapAccess<CJob, CJobs>;
template class CLFObjectLoop<CJob>;
template class CLFObjectEdit<CJob>;
// Each kind needs the same five instantiations, matching the extern declarations of its header. A
// new kind adds its five here and a case in CreateCopy.
template class CLFFilteredObjectMap<CSpeechJob, CJobs, CSpeechJob>;
template class CLFFilteredObjectMapClass<CSpeechJob, CJobs, CSpeechJob>;
template class CLFObjectLoop<CSpeechJob>;
template class CLFObjectEdit<CSpeechJob>;
template class CLFObjectMapClassBase<CSpeechJob, CSpeechJob>;
template class CLFFilteredObjectMap<CContactListJobEmail, CJobs, CContactListJobEmail>;
template class CLFFilteredObjectMapClass<CContactListJobEmail, CJobs, CContactListJobEmail>;
template class CLFObjectLoop<CContactListJobEmail>;
template class CLFObjectEdit<CContactListJobEmail>;
template class CLFObjectMapClassBase<CContactListJobEmail, CContactListJobEmail>;
template class CLFFilteredObjectMap<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode>;
template class CLFFilteredObjectMapClass<CContactListJobSwitchContactMode, CJobs, CContactListJobSwitchContactMode>;
template class CLFObjectLoop<CContactListJobSwitchContactMode>;
template class CLFObjectEdit<CContactListJobSwitchContactMode>;
template class CLFObjectMapClassBase<CContactListJobSwitchContactMode, CContactListJobSwitchContactMode>;
template class CLFFilteredObjectMap<CContactListJobUpdateData, CJobs, CContactListJobUpdateData>;
template class CLFFilteredObjectMapClass<CContactListJobUpdateData, CJobs, CContactListJobUpdateData>;
template class CLFObjectLoop<CContactListJobUpdateData>;
template class CLFObjectEdit<CContactListJobUpdateData>;
template class CLFObjectMapClassBase<CContactListJobUpdateData, CContactListJobUpdateData>;
