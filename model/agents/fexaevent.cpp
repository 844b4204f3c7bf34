/*
 * Converts a desktop event to and from property-list text, with one table naming the three fields
 * for both directions, so the keys written are the keys read.
 */
#include "model/agents/fexaevent.h"

#include "model/core/propertyfields.h"

using propertyfields::Field;

const propertyfields::SField CFexaEvent::s_arrPropertyFields[] = {
    Field<CFexaEvent, &CFexaEvent::m_nType>(u"Type"),
    Field<CFexaEvent, &CFexaEvent::m_nAgentId>(u"AgentId"),
    Field<CFexaEvent, &CFexaEvent::m_odtTime>(u"Time"),
};

CString CFexaEvent::ToPropertyString() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CFexaEvent::FromPropertyString(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

