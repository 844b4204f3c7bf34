/*
 * Turns the rights of one object kind into an XML element and back, with its options as child
 * elements. DefineXmlEntries ties the attributes to the held settings and names the two methods
 * that handle the options. Writing wraps a copy of each selected option in a
 * COptionSettingsSerializer; reading lets a fresh one load each child element and stores the
 * result in the option map under the code it read.
 */
#include "model/rights/objectsettingsserializer.h"

#include "infra/xml/xmlnode.h"
#include "model/rights/optionsettingsserializer.h"
#include "model/rights/rightsxmlselection.h"

CObjectSettingsSerializer::CObjectSettingsSerializer() : m_pObjectSettings(std::make_unique<ObjectSettings>()) {}

// The pointer must come from new, since the unique_ptr deletes it, and must not be null, since
// DefineXmlEntries and GetSettings dereference it.
CObjectSettingsSerializer::CObjectSettingsSerializer(SHORT nType, ObjectSettings* pSettings)
    : m_pObjectSettings(pSettings), m_nObjectType(nType)
{
}

bool CObjectSettingsSerializer::IsEqualTo(const CObjectSettingsSerializer& other) const
{
    return m_pObjectSettings && other.m_pObjectSettings && *m_pObjectSettings == *other.m_pObjectSettings;
}

bool CObjectSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    auto pSerializer = dynamic_cast<const CObjectSettingsSerializer*>(pOther);
    return pSerializer && IsEqualTo(*pSerializer);
}

void CObjectSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                 const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The type code is the key by which a difference matches the kinds of two versions.
    DeclareXmlShort(pAttributes, u"QelObjectType", m_nObjectType, XML_KEY);
    DeclareXmlBool(pAttributes, u"AllowNew", m_pObjectSettings->m_bAllowNew);
    DeclareXmlBool(pAttributes, u"AllowDelete", m_pObjectSettings->m_bAllowDelete);
    DeclareXmlBool(pAttributes, u"AllowViewDefault", m_pObjectSettings->m_bAllowViewDefault);
    DeclareXmlBool(pAttributes, u"AllowEditDefault", m_pObjectSettings->m_bAllowEditDefault);
    const auto pfnWriter = static_cast<XmlChildWriter>(&CObjectSettingsSerializer::WriteXmlOptionSettings);
    DeclareXmlChild(pChildren, u"RestrictionOptionSettings", pfnWriter,
                    static_cast<XmlChildReader>(&CObjectSettingsSerializer::ReadXmlOptionSettings), pfnWriter,
                    XML_CHILD_ID_FILTER | XML_CHILD_WRAP | XML_CHILD_SHARED);
}

void CObjectSettingsSerializer::WriteXmlOptionSettings(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    ForEachSelected(m_pObjectSettings->m_mapOptions, args.pIds,
                    [&](LONG nOption, const CRestrictionObjectSettings::OptionSettings& option) {
                        // The child serializer deletes what it is given, so it gets a copy of its
                        // own and not the address of the map's value.
                        args.pSharedList->push_back(std::make_shared<COptionSettingsSerializer>(
                            nOption, new CRestrictionObjectSettings::OptionSettings(option)));
                    });
}

void CObjectSettingsSerializer::ReadXmlOptionSettings(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // A kind read with its options is one this version defines.
    m_pObjectSettings->m_bChanged = true;
    // Cleared before the null check, so a null node leaves the kind marked as changed and without
    // options.
    m_pObjectSettings->m_mapOptions.RemoveAll();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        // A new serializer for each child keeps the values of one option from carrying over into
        // the next.
        COptionSettingsSerializer serializer;
        serializer.LoadFromXml(pChild, nContext);
        m_pObjectSettings->m_mapOptions.SetAt(serializer.GetOption(), serializer.GetSettings());
    }
}
