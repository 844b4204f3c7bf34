/*
 * Adds the overflow flag to the XML entries of the base state and reports states as different,
 * even one compared with itself.
 */
#include "model/groups/inboundnumberstate.h"

bool CInboundNumberSharedState::IsEqual(const CXmlSerializable* pOther) const
{
    (void)pOther;
    return false;
}

void CInboundNumberSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObjectState::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlAtomicBool(pAttributes, u"AlarmOverflowReached", m_bAlarmOverflowReached);
}
