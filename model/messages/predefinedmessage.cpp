#include "model/messages/predefinedmessage.h"

#include "model/core/objecttype.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

IMPLEMENT_DYNCREATE(CPredefinedMessage, CQelObject)

CPredefinedMessage::CPredefinedMessage() : CQelObject(static_cast<SHORT>(EObjectType::PredefinedMessage))
{
    m_bUseSharedState = false;
}

CQelObject& CPredefinedMessage::CopyFrom(const CQelObject& other)
{
    if (this == &other)
        return *this;
    CQelObject::CopyFrom(other);
    const CPredefinedMessage* pOther = dynamic_cast<const CPredefinedMessage*>(&other);
    if (pOther == nullptr) {
        ASSERT(!"CPredefinedMessage::CopyFrom: the source is no predefined message");
        return *this;
    }
    return *this = *pOther;
}

CString CPredefinedMessage::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Text", m_strText);
    list.SetProperty(u"Deleted", m_bDeleted);
    return list.GetString();
}

void CPredefinedMessage::FromPropertyList(const CString& strText)
{
    const CPropertyList list(strText);
    list.GetProperty(u"Id", m_nId);
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Text", m_strText);
    list.GetProperty(u"Deleted", m_bDeleted);
}

template class CLFObjectMap<CPredefinedMessage>;
template class CLFObjectMapAccess<CPredefinedMessage>;
template class CLFObjectLoop<CPredefinedMessage>;
template class CLFObjectEdit<CPredefinedMessage>;
template class CLFObjectMapClassBase<CPredefinedMessage, CPredefinedMessage>;
template class CLFObjectMapClass<CPredefinedMessage, CPredefinedMessage>;
