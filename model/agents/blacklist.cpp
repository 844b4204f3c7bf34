#include "model/agents/blacklist.h"

#include "model/core/objecttype.h"
#include "tevcmn/propertylist.h"

CBlackList::CBlackList() : CQelObject(static_cast<SHORT>(EObjectType::BlackList))
{
    m_nId = 0;
    m_bUseSharedState = false;
}

CBlackList& CBlackList::operator=(const CBlackList& other)
{
    if (this != &other) {
        CopyFrom(other);
        m_strDID = other.m_strDID;
    }
    return *this;
}

CString CBlackList::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"CLI", m_strName);
    list.SetProperty(u"DID", m_strDID);
    list.SetProperty(u"Description", m_strDescription);
    list.SetProperty(u"Deleted", m_bDeleted);
    return list.GetString();
}

void CBlackList::FromPropertyList(const CString& strText)
{
    CPropertyList list;
    list.SetString(strText);
    int32_t nId = 0;
    if (list.GetProperty(u"Id", nId))
        m_nId = nId;
    list.GetProperty(u"CLI", m_strName);
    list.GetProperty(u"DID", m_strDID);
    list.GetProperty(u"Description", m_strDescription);
    list.GetProperty(u"Deleted", m_bDeleted);
}

bool CBlackList::operator!=(const CBlackList& other) const
{
    return m_nId != other.m_nId || m_strName != other.m_strName || m_strDID != other.m_strDID ||
           m_bDeleted != other.m_bDeleted || m_strDescription != other.m_strDescription;
}

template class CLFObjectMap<CBlackList>;
template class CLFObjectMapAccess<CBlackList>;
template class CLFObjectLoop<CBlackList>;
template class CLFObjectEdit<CBlackList>;
template class CLFObjectMapClassBase<CBlackList, CBlackList>;
template class CLFObjectMapClass<CBlackList, CBlackList>;
