#include "model/groups/web.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CWeb::CWeb() : CQelObject(static_cast<SHORT>(EObjectType::Web))
{
    m_bUseSharedState = false;
}

CString CWeb::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"Subject", m_strSubject);
    return list.GetString();
}

bool CWeb::IsEqualTo(const CWeb& other) const
{
    return CQelObject::IsEqualTo(other) && m_strSubject == other.m_strSubject && m_chat == other.m_chat &&
           m_callMe == other.m_callMe;
}

template class CLFObjectMap<CWeb>;
