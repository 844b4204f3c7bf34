#include "model/groups/web.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CWeb::CWeb() : CQelObject(static_cast<SHORT>(EObjectType::Web))
{
    m_bUseSharedState = false;
}

CString CWeb::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CWeb>;
