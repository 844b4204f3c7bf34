#include "model/groups/webconnection.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CWebConnection::CWebConnection() : CQelObject(static_cast<SHORT>(EObjectType::WebConnection))
{
    m_bUseSharedState = false;
}

CString CWebConnection::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"WebFarm", m_strWebFarm);
    list.SetProperty(u"WebLiveLink", m_strWebLiveLink);
    return list.GetString();
}
