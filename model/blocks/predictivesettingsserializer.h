// The "PredictiveSettings" block of the dialling properties. View style: the attributes address the owner's
// members, so loading writes straight into the owner and an absent attribute leaves its member as it was.
#pragma once

#include "model/xml/xmlchildcustomserializerbase.h"

class CDiallingProperties;

class CPredictiveSettingsSerializer : public CXmlChildCustomSerializerBase {
public:
    CPredictiveSettingsSerializer() = default;
    ~CPredictiveSettingsSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"PredictiveSettings"; }
    void PrepareWrite(CXmlSerializable* pOwner) override;
    void PrepareLoad(CXmlSerializable* pOwner) override;
    virtual bool Equals(const CPredictiveSettingsSerializer& other) const { return IsEqual(&other); }

private:
    CDiallingProperties* m_pOwner = nullptr;
};
