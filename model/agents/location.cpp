#include "model/agents/location.h"

#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CLocation::CLocation() : CQelObject(static_cast<SHORT>(EObjectType::Location)) {}

void CLocation::Lock()
{
    SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

bool CLocation::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CLocation* pOther = dynamic_cast<const CLocation*>(&other);
    return pOther != nullptr && m_strComputerName == pOther->m_strComputerName &&
           m_bAllowForCati == pOther->m_bAllowForCati && m_bAllowForSupervisor == pOther->m_bAllowForSupervisor &&
           CQelObject::IsEqualTo(other);
}

CString CLocation::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CLocation>;
