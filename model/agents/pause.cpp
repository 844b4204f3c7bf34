/*
 * Builds pause reasons and passes their text form to the shared object-property helpers. The
 * explicit instantiations supply the template code that the header declares extern, so users of
 * the header link against them.
 */
#include "model/agents/pause.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CPause::CPause() : CQelObject(static_cast<SHORT>(EObjectType::Pause))
{
    m_bUseSharedState = false;
}

CString CPause::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

void CPause::FromPropertyList(const CString& strText)
{
    ReadObjectProperties(CPropertyList(strText), *this);
}

template class CLFObjectMap<CPause>;
template class CLFObjectMapAccess<CPause>;
template class CLFObjectLoop<CPause>;
template class CLFObjectEdit<CPause>;
template class CLFObjectMapClassBase<CPause, CPause>;
template class CLFObjectMapClass<CPause, CPause>;
