/*
 * Sets up recordings, answers the registry's clash check with a constant no, and emits the
 * template code that the header declares extern.
 */
#include "model/jobs/recording.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CRecording::CRecording() : CQelObject(static_cast<SHORT>(EObjectType::Recording))
{
    // An inherited member cannot stand in this class's initializer list, so it is changed here,
    // after the base constructor has run.
    m_bUseSharedState = false;
}

bool CRecording::ValidateAgainst(const CRecording& candidate, int& nError) const
{
    (void)candidate;
    (void)nError;
    return false;
}

CString CRecording::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CRecording>;
template class CLFObjectMapAccess<CRecording>;
template class CLFObjectLoop<CRecording>;
template class CLFObjectEdit<CRecording>;
template class CLFObjectMapClassBase<CRecording, CRecording>;
template class CLFObjectMapClass<CRecording, CRecording>;
