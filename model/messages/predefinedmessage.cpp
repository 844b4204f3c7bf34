/*
 * Copies predefined messages and converts them to and from property-list text. Both conversions go
 * through one field table, so text written by one is read by the other under the same keys.
 */
#include "model/messages/predefinedmessage.h"

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "platform/debug.h"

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
    // The root's CopyFrom has already run by now, so a source of another type still passes on what
    // the root takes, while m_strText stays as it was.
    if (pOther == nullptr) {
        ASSERT(!"CPredefinedMessage::CopyFrom: the source is no predefined message");
        return *this;
    }
    return *this = *pOther;
}

using propertyfields::Field;

// A member without an entry here is neither written nor read, so a new field needs one to survive
// the round trip through text.
const propertyfields::SField CPredefinedMessage::s_arrPropertyFields[] = {
    Field<CPredefinedMessage, &CPredefinedMessage::m_nId>(u"Id"),
    Field<CPredefinedMessage, &CPredefinedMessage::m_strName>(u"Name"),
    Field<CPredefinedMessage, &CPredefinedMessage::m_strText>(u"Text"),
    Field<CPredefinedMessage, &CPredefinedMessage::m_bDeleted>(u"Deleted"),
};

CString CPredefinedMessage::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CPredefinedMessage::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}


// The header declares these instantiations extern, so other source files rely on finding them here
// at link time.
template class CLFObjectMap<CPredefinedMessage>;
template class CLFObjectMapAccess<CPredefinedMessage>;
template class CLFObjectLoop<CPredefinedMessage>;
template class CLFObjectEdit<CPredefinedMessage>;
template class CLFObjectMapClassBase<CPredefinedMessage, CPredefinedMessage>;
template class CLFObjectMapClass<CPredefinedMessage, CPredefinedMessage>;
