// CModule: one kind of client program that works with the server for a user (the system's own clients
// and every API integration). Rights profiles list the modules their users may use; API sessions and
// authentication tokens name one, and its two switches govern them. Ids 1 to 99 are the system modules,
// which the configuration database recreates at start-up. A module has no run-time state.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

namespace propertyfields {
struct SField;
}

class CModule : public CQelObject, public CLFObjectMapClass<CModule, CModule> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CModule, CModule>::GetName;

    CModule();
    CModule(const CModule& other) = default;  // the root object (sharing its token), then both flags
    CModule& operator=(const CModule& other);
    ~CModule() override = default;

    void CopyValues(const CModule& other);
    // The root object's equality and both flags; dates and the lock token take no part.
    bool IsEqualTo(const CModule& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    bool Equals(const CQelObject& other) const override;

    bool GetAllowMultipleSessions() const { return m_bAllowMultipleSessions; }
    void SetAllowMultipleSessions(bool bAllow) { m_bAllowMultipleSessions = bAllow; }
    bool GetAllowUseAuthenticationTokens() const { return m_bAllowUseAuthenticationTokens; }
    void SetAllowUseAuthenticationTokens(bool bAllow) { m_bAllowUseAuthenticationTokens = bAllow; }
    bool IsSystemModule() const { return m_nId >= 1 && m_nId <= 99; }

    CString GetXmlClassName() const override { return u"Module"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    // Keys Id, Name, Desc, Del, MultiSession, AuthToken; the dates are not part of it.
    CString ToPropertyList() const override;
    // An absent key leaves its field as it was.
    void FromPropertyList(const CString& strText) override;

private:
    static const propertyfields::SField s_arrPropertyFields[];
    bool m_bAllowMultipleSessions = false;
    bool m_bAllowUseAuthenticationTokens = false;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CModule>;
extern template class CLFObjectMapAccess<CModule>;
extern template class CLFObjectLoop<CModule>;
extern template class CLFObjectEdit<CModule>;
extern template class CLFObjectMapClassBase<CModule, CModule>;
extern template class CLFObjectMapClass<CModule, CModule>;
