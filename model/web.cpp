/*
 * Constructs CWeb with its object type and with shared state off, and instantiates its
 * CLFObjectMap.
 */
#include "model/web.h"

#include "model/objectpropertylist.h"
#include "model/objecttype.h"

CWeb::CWeb() : CQelObject(static_cast<SHORT>(EObjectType::Web))
{
    m_bUseSharedState = false;
}

CString CWeb::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CWeb>;
