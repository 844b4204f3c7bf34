// A predefined message that supervisors and agents send. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CPredefinedMessage : public CQelObject, public CLFObjectMapClass<CPredefinedMessage, CPredefinedMessage> {
    DECLARE_DYNCREATE(CPredefinedMessage)

public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CPredefinedMessage, CPredefinedMessage>::GetName;

    CPredefinedMessage();
    CPredefinedMessage(const CPredefinedMessage& other) = default;
    ~CPredefinedMessage() override = default;

    CPredefinedMessage& operator=(const CPredefinedMessage& other) = default;
    // The root values always; the Text only from another predefined message.
    CQelObject& CopyFrom(const CQelObject& other) override;
    // Keys Id, Name, Text, Deleted (no description); a key that is absent leaves its field as it was. The
    // XML form is the root's and carries no Text.
    CString ToPropertyList() const override;
    void FromPropertyList(const CString& strText) override;

    const CString& GetText() const { return m_strText; }
    void SetText(const CString& strText) { m_strText = strText; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    CString m_strText;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CPredefinedMessage>;
extern template class CLFObjectMapAccess<CPredefinedMessage>;
extern template class CLFObjectLoop<CPredefinedMessage>;
extern template class CLFObjectEdit<CPredefinedMessage>;
extern template class CLFObjectMapClassBase<CPredefinedMessage, CPredefinedMessage>;
extern template class CLFObjectMapClass<CPredefinedMessage, CPredefinedMessage>;
