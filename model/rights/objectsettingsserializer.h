// The XML element "RestrictionObjectSetting": the rights of one object kind of a rights table, with its
// options in the wrapped child "RestrictionOptionSettings". Lives only while one kind is written or read.
#pragma once

#include <memory>

#include "model/rights/restrictionobjectsettings.h"
#include "model/xml/xmlserializable.h"

class CObjectSettingsSerializer : public CXmlSerializable {
public:
    using ObjectSettings = CRestrictionObjectSettings::ObjectSettings;

    // Empty, to read into (type -1).
    CObjectSettingsSerializer();
    // Takes the settings over, to write them.
    CObjectSettingsSerializer(SHORT nType, ObjectSettings* pSettings);
    ~CObjectSettingsSerializer() override = default;

    // The settings compare; the type codes do not.
    virtual bool IsEqualTo(const CObjectSettingsSerializer& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RestrictionObjectSetting"; }

    virtual void WriteXmlOptionSettings(const XmlChildArgs& args) const;
    virtual void ReadXmlOptionSettings(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual bool operator==(const CObjectSettingsSerializer& other) const { return IsEqual(&other); }

    SHORT GetObjectType() const { return m_nObjectType; }
    const ObjectSettings& GetSettings() const { return *m_pObjectSettings; }

private:
    std::unique_ptr<ObjectSettings> m_pObjectSettings;
    SHORT m_nObjectType = -1;
};
