#include "model/messages/predefinedmessage.h"

#include "model/core/objectpropertylist.h"
#include "model/core/objecttype.h"

CPredefinedMessage::CPredefinedMessage() : CQelObject(static_cast<SHORT>(EObjectType::PredefinedMessage))
{
    m_bUseSharedState = false;
}

CString CPredefinedMessage::ToPropertyList() const
{
    CPropertyList list;
    AddObjectProperties(list, *this);
    list.SetProperty(u"Text", m_strText);
    return list.GetString();
}

template class CLFObjectMap<CPredefinedMessage>;
