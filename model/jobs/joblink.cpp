/*
 * Gives job links their run-time state, comparison, name check, property text and copying.
 * CLFObjectEditTraits makes its working copies through CreateCopy, which picks the class from the
 * job type, so an edited speech link stays a CSpeechJobLink. The template lines at the end emit
 * the registry, loop and edit code for plain and speech links alike, matching the extern
 * declarations in the two headers.
 */
#include "model/jobs/joblink.h"

#include "model/jobs/job.h"
#include "model/core/objectpropertylist.h"
#include "model/jobs/speechjoblink.h"
#include "platform/debug.h"

// The job type stays 0 here, which CreateCopy refuses, so SetJobType must be called before such a
// link can be copied.
CJobLink::CJobLink() : CQelObject(static_cast<SHORT>(EObjectType::JobLink)) {}

CJobLink::CJobLink(EObjectType nObjectType, LONG nJobType)
    : CQelObject(static_cast<SHORT>(nObjectType)), m_nJobType(nJobType)
{
}

void CJobLink::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CJobLinkState>(m_nId));
    CQelObject::Lock();
}

bool CJobLink::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CJobLink* pOther = dynamic_cast<const CJobLink*>(&other);
    // The null test comes first: an object that is not a job link ends the chain before any member
    // is read through pOther.
    return pOther != nullptr && m_nJobType == pOther->m_nJobType && m_nJobId == pOther->m_nJobId &&
           m_nObjectType == pOther->m_nObjectType && m_nObjectId == pOther->m_nObjectId &&
           m_strNotificationRecipients == pOther->m_strNotificationRecipients && CQelObject::IsEqualTo(other);
}

bool CJobLink::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    // False reports no clash, and nError keeps the caller's value.
    if (candidate.GetName().IsEmpty())
        return false;
    return CQelObject::ValidateAgainst(candidate, nError);
}

CString CJobLink::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"JobType", static_cast<int32_t>(m_nJobType));
    return list.GetString();
}

std::shared_ptr<CJobLink> CJobLink::CreateCopy(std::shared_ptr<const CJobLink> pLink)
{
    if (!pLink)
        return nullptr;
    const LONG nJobType = pLink->GetJobType();
    // Speech links need their own branch, because copying one as a CJobLink would slice off its
    // period, percentage and recording Ids.
    if (nJobType == CJob::JOBTYPE_SPEECH) {
        auto pSpeech = std::dynamic_pointer_cast<const CSpeechJobLink>(pLink);
        ASSERT(pSpeech != nullptr);
        // A plain link whose type was set to speech fails the cast and gives an empty result.
        return pSpeech ? std::make_shared<CSpeechJobLink>(*pSpeech) : nullptr;
    }
    // The lower bound keeps out 0, the type of a default-built link.
    if (nJobType >= 2 && nJobType <= CJob::JOBTYPE_LIST_SWITCH_CONTACT_MODE)
        return std::make_shared<CJobLink>(*pLink);
    // A negated string literal is false, so reaching this line always fails the assertion.
    ASSERT(!"CJobLink::CreateCopy: a link of an unknown job type");
    return nullptr;
}

template class CLFObjectMap<CJobLink>;
template class CLFObjectMapAccess<CJobLink, CJobLinks>;
template class CLFObjectLoop<CJobLink>;
template class CLFObjectEdit<CJobLink>;
template class CLFFilteredObjectMap<CSpeechJobLink, CJobLinks, CSpeechJobLink>;
template class CLFFilteredObjectMapClass<CSpeechJobLink, CJobLinks, CSpeechJobLink>;
template class CLFObjectLoop<CSpeechJobLink>;
template class CLFObjectEdit<CSpeechJobLink>;
template class CLFObjectMapClassBase<CSpeechJobLink, CSpeechJobLink>;
