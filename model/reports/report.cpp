#include "model/reports/report.h"

#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CReport::CReport() : CQelObject(static_cast<SHORT>(EObjectType::Report)) {}

void CReport::Lock()
{
    if (m_nId != GetLockKeepId())
        SetObjectState(std::make_shared<CQelObjectState>(m_nId));
    CQelObject::Lock();
}

CString CReport::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CReport>;
