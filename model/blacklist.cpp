/*
 * Constructs the black list object with its type code and turns its property list into text.
 */
#include "model/blacklist.h"

#include "model/objectpropertylist.h"
#include "model/objecttype.h"

CBlackList::CBlackList() : CQelObject(static_cast<SHORT>(EObjectType::BlackList))
{
    m_bUseSharedState = false;
}

CString CBlackList::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CBlackList>;
