#include "model/tasks/project.h"

#include <memory>

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CProject::CProject() : CQelObject(static_cast<SHORT>(EObjectType::Project)) {}

void CProject::Lock()
{
    if (m_nId > 0)
        SetObjectState(std::make_shared<CProjectState>(m_nId));
    CQelObject::Lock();
}

CString CProject::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CProject>;
