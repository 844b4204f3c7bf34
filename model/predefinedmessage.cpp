/*
 * Constructs a predefined message with its object type and shared state switched off, and
 * delegates its property-list text to a common helper.
 */
#include "model/predefinedmessage.h"

#include "model/objectpropertylist.h"
#include "model/objecttype.h"

CPredefinedMessage::CPredefinedMessage() : CQelObject(static_cast<SHORT>(EObjectType::PredefinedMessage))
{
    m_bUseSharedState = false;
}

CString CPredefinedMessage::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CPredefinedMessage>;
