// The XML element "RestrictionOptionSetting": one option of one object kind of a rights table, with its
// exceptions as the child "ObjectExceptions". Lives only while one option is written or read.
#pragma once

#include <memory>

#include "model/rights/restrictionobjectsettings.h"
#include "model/xml/xmlserializable.h"

class COptionSettingsSerializer : public CXmlSerializable {
public:
    using OptionSettings = CRestrictionObjectSettings::OptionSettings;

    // Empty, to read into.
    COptionSettingsSerializer();
    // Takes the settings over, to write them.
    COptionSettingsSerializer(LONG nOption, OptionSettings* pSettings);
    ~COptionSettingsSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"RestrictionOptionSetting"; }

    virtual void WriteXmlObjectExceptions(const XmlChildArgs& args) const;
    virtual void ReadXmlObjectExceptions(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual bool operator==(const COptionSettingsSerializer& other) const { return IsEqual(&other); }

    LONG GetOption() const { return m_nOption; }
    const OptionSettings& GetSettings() const { return *m_pOptionSettings; }

private:
    std::unique_ptr<OptionSettings> m_pOptionSettings;
    LONG m_nOption = -1;
};
