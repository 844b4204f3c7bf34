// The "TelephonySettings" block of the dialling properties. View style: the attributes address the owner's
// members, so loading writes straight into the owner and an absent attribute leaves its member as it was.
#pragma once

#include "model/xml/xmlchildcustomserializerbase.h"

class CDiallingProperties;

class CTelephonySettingsSerializer : public CXmlChildCustomSerializerBase {
public:
    CTelephonySettingsSerializer() = default;
    ~CTelephonySettingsSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"TelephonySettings"; }
    void PrepareWrite(CXmlSerializable* pOwner) override;
    void PrepareLoad(CXmlSerializable* pOwner) override;
    virtual bool Equals(const CTelephonySettingsSerializer& other) const { return IsEqual(&other); }

private:
    CDiallingProperties* m_pOwner = nullptr;
};
