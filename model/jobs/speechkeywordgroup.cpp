#include "model/jobs/speechkeywordgroup.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CSpeechKeywordGroup::CSpeechKeywordGroup() : CQelObject(static_cast<SHORT>(EObjectType::SpeechKeywordGroup))
{
    m_bUseSharedState = false;
}

bool CSpeechKeywordGroup::ValidateAgainst(const CQelObject& candidate, int& nError) const
{
    if (candidate.GetName().IsEmpty())
        return false;
    return CQelObject::ValidateAgainst(candidate, nError);
}

CString CSpeechKeywordGroup::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CSpeechKeywordGroup>;
