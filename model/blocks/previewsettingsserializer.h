// The "PreviewSettings" block of the dialling properties. View style: the attributes address the owner's
// members, so loading writes straight into the owner and an absent attribute leaves its member as it was.
#pragma once

#include "model/xml/xmlchildcustomserializerbase.h"

class CDiallingProperties;

class CPreviewSettingsSerializer : public CXmlChildCustomSerializerBase {
public:
    CPreviewSettingsSerializer() = default;
    ~CPreviewSettingsSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"PreviewSettings"; }
    void PrepareWrite(CXmlSerializable* pOwner) override;
    void PrepareLoad(CXmlSerializable* pOwner) override;
    virtual bool Equals(const CPreviewSettingsSerializer& other) const { return IsEqual(&other); }

private:
    CDiallingProperties* m_pOwner = nullptr;
};
