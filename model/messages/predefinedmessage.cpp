#include "model/messages/predefinedmessage.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CPredefinedMessage::CPredefinedMessage() : CQelObject(static_cast<SHORT>(EObjectType::PredefinedMessage))
{
    m_bUseSharedState = false;
}

CString CPredefinedMessage::ToPropertyList() const
{
    return ObjectPropertyListText(*this);
}

template class CLFObjectMap<CPredefinedMessage>;
