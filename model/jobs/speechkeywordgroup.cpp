/*
 * Holds a group to one kind of content by having each add method test the other method's vector
 * before it appends.
 */
#include "model/jobs/speechkeywordgroup.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CSpeechKeywordGroup::CSpeechKeywordGroup() : CQelObject(static_cast<SHORT>(EObjectType::SpeechKeywordGroup))
{
    m_bUseSharedState = false;
}

bool CSpeechKeywordGroup::AddKeywordGroupId(LONG nGroupId)
{
    // Only the other vector is tested, so a repeated Id is stored twice. After
    // ClearKeywordVariants the group accepts Ids.
    if (!m_vecKeywordVariants.empty()) return false;
    m_vecKeywordGroupIds.push_back(nGroupId);
    return true;
}

bool CSpeechKeywordGroup::AddKeywordVariant(const CSpeechKeywordVariant& variant)
{
    if (!m_vecKeywordGroupIds.empty()) return false;
    m_vecKeywordVariants.push_back(variant);
    return true;
}

bool CSpeechKeywordGroup::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    // This early return leaves nError as the caller set it.
    if (candidate.GetName().IsEmpty())
        return false;
    return CQelObject::ValidateAgainst(candidate, nError);
}

CString CSpeechKeywordGroup::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

// The header declares these instantiations extern, so other sources that use them link against the
// ones made here.
template class CLFObjectMap<CSpeechKeywordGroup>;
template class CLFObjectMapAccess<CSpeechKeywordGroup>;
template class CLFObjectLoop<CSpeechKeywordGroup>;
template class CLFObjectEdit<CSpeechKeywordGroup>;
template class CLFObjectMapClassBase<CSpeechKeywordGroup, CSpeechKeywordGroup>;
template class CLFObjectMapClass<CSpeechKeywordGroup, CSpeechKeywordGroup>;
