/*
 * Constructs CWorkspace with shared state off and instantiates its CLFObjectMap here.
 */
#include "model/workspace.h"

#include "model/objectpropertylist.h"

CWorkspace::CWorkspace()
{
    m_bUseSharedState = false;
}

CString CWorkspace::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CWorkspace>;
