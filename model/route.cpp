#include "model/route.h"

#include "model/objectpropertylist.h"
#include "model/objecttype.h"

CRoute::CRoute() : CQelObject(static_cast<SHORT>(EObjectType::Route))
{
    m_bUseSharedState = false;
}

CString CRoute::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CRoute>;
