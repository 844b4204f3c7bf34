#include "model/rights/route.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CRoute::CRoute() : CQelObject(static_cast<SHORT>(EObjectType::Route))
{
    m_bUseSharedState = false;
}

CString CRoute::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CRoute>;
