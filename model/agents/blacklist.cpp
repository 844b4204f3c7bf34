#include "model/agents/blacklist.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CBlackList::CBlackList() : CQelObject(static_cast<SHORT>(EObjectType::BlackList))
{
    m_bUseSharedState = false;
}

CString CBlackList::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"DID", m_strDID);
    return list.GetString();
}

template class CLFObjectMap<CBlackList>;
