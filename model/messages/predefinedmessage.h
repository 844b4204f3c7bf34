// A predefined message that supervisors and agents send. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CPredefinedMessage : public CQelObject, public CLFObjectMapClass<CPredefinedMessage, CPredefinedMessage> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CPredefinedMessage, CPredefinedMessage>::GetName;

    CPredefinedMessage();
    CPredefinedMessage(const CPredefinedMessage& other) = default;
    ~CPredefinedMessage() override = default;

    CString ToPropertyList() const override;

    const CString& GetText() const { return m_strText; }
    void SetText(const CString& strText) { m_strText = strText; }

private:
    CString m_strText;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CPredefinedMessage>;
