#include "model/agents/blacklist.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CBlackList::CBlackList() : CQelObject(static_cast<SHORT>(EObjectType::BlackList))
{
    m_bUseSharedState = false;
}

CString CBlackList::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CBlackList>;
