/*
 * Implements the blacklist entry on top of the root object, adding only the dialled number. One
 * field table drives its property list both ways, and operator!= compares the same five fields, so
 * a new field belongs in the table, the comparison and the assignment.
 */
#include "model/agents/blacklist.h"

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"

CBlackList::CBlackList() : CQelObject(static_cast<SHORT>(EObjectType::BlackList))
{
    m_nId = 0;
    m_bUseSharedState = false;
}

// CopyFrom covers the root's part and does not know the dialled number, which is therefore copied
// separately.
CBlackList& CBlackList::operator=(const CBlackList& other)
{
    if (this != &other) {
        CopyFrom(other);
        m_strDID = other.m_strDID;
    }
    return *this;
}

using propertyfields::Field;

// The calling number is the entry's name.
const propertyfields::SField CBlackList::s_arrPropertyFields[] = {
    Field<CBlackList, &CBlackList::m_nId>(u"Id"),
    Field<CBlackList, &CBlackList::m_strName>(u"CLI"),
    Field<CBlackList, &CBlackList::m_strDID>(u"DID"),
    Field<CBlackList, &CBlackList::m_strDescription>(u"Description"),
    Field<CBlackList, &CBlackList::m_bDeleted>(u"Deleted"),
};

CString CBlackList::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CBlackList::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}


bool CBlackList::operator!=(const CBlackList& other) const
{
    return m_nId != other.m_nId || m_strName != other.m_strName || m_strDID != other.m_strDID ||
           m_bDeleted != other.m_bDeleted || m_strDescription != other.m_strDescription;
}

// These match the extern template declarations in the header, which keep other sources from
// instantiating the templates implicitly; without them the linker may miss the members.
template class CLFObjectMap<CBlackList>;
template class CLFObjectMapAccess<CBlackList>;
template class CLFObjectLoop<CBlackList>;
template class CLFObjectEdit<CBlackList>;
template class CLFObjectMapClassBase<CBlackList, CBlackList>;
template class CLFObjectMapClass<CBlackList, CBlackList>;
