#include "model/rights/sla.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CSLA::CSLA() : CQelObject(static_cast<SHORT>(EObjectType::SLA))
{
    m_bUseSharedState = false;
}

bool CSLA::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CSLA* pOther = dynamic_cast<const CSLA*>(&other);
    return pOther != nullptr && m_strStoredProcedure == pOther->m_strStoredProcedure && CQelObject::IsEqualTo(other);
}

CString CSLA::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"SP", m_strStoredProcedure);
    return list.GetString();
}

template class CLFObjectMap<CSLA>;
