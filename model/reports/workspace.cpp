#include "model/reports/workspace.h"

#include "model/core/objectpropertylist.h"

CWorkspace::CWorkspace()
{
    m_bUseSharedState = false;
}

CString CWorkspace::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CWorkspace>;
