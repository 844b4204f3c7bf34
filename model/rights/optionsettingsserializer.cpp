/*
 * Turns one option's two flags and its exception ids into an XML element and back. The option code
 * and the flags are attributes; the exceptions form one child whose single attribute lists the
 * ids, separated by commas. The map of exceptions works as a set: the writer uses its keys alone,
 * and the reader stores true for each id.
 */
#include "model/rights/optionsettingsserializer.h"

#include "infra/xml/xmlnode.h"
#include "tevcmn/statictools.h"

COptionSettingsSerializer::COptionSettingsSerializer() : m_pOptionSettings(std::make_unique<OptionSettings>()) {}

COptionSettingsSerializer::COptionSettingsSerializer(LONG nOption, OptionSettings* pSettings)
    : m_pOptionSettings(pSettings), m_nOption(nOption)
{
}

bool COptionSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    // The option code takes no part, so options 3 and 4 with the same settings compare equal.
    auto pSerializer = dynamic_cast<const COptionSettingsSerializer*>(pOther);
    return pSerializer && m_pOptionSettings && pSerializer->m_pOptionSettings &&
           *m_pOptionSettings == *pSerializer->m_pOptionSettings;
}

void COptionSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                 const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The option code is the key by which a difference matches the options of two versions.
    DeclareXmlLong(pAttributes, u"RestrictionOption", m_nOption, XML_KEY);
    DeclareXmlBool(pAttributes, u"Allowed", m_pOptionSettings->m_bAllowed);
    DeclareXmlBool(pAttributes, u"AllowedWithOwnRestriction", m_pOptionSettings->m_bAllowedWithOwnRestriction);
    // The exceptions go out as text appended to args.pOut, not as child objects in a list.
    DeclareXmlChild(pChildren, u"ObjectExceptions",
                    static_cast<XmlChildWriter>(&COptionSettingsSerializer::WriteXmlObjectExceptions),
                    static_cast<XmlChildReader>(&COptionSettingsSerializer::ReadXmlObjectExceptions),
                    &CXmlSerializable::CollectXmlNothing, XML_CHILD_DIRECT);
}

void COptionSettingsSerializer::WriteXmlObjectExceptions(const XmlChildArgs& args) const
{
    if (!args.pOut)
        return;
    CString strIds;
    const auto& exceptions = m_pOptionSettings->m_mapObjectExceptions;
    // A comma follows each id, the last one too: 10 and 12 give "10,12,". Only numbers and commas
    // arise, so the attribute needs no escaping.
    for (const auto* pPair = exceptions.PGetFirstAssoc(); pPair; pPair = exceptions.PGetNextAssoc(pPair))
        strIds.AppendFormat(u"%ld,", pPair->key);
    args.pOut->AppendFormat(u"<%s %s=\"%s\" />", u"ObjectExceptions", u"Ids", strIds);
}

void COptionSettingsSerializer::ReadXmlObjectExceptions(const _tagXMLNode* pNode, UINT_PTR)
{
    auto& exceptions = m_pOptionSettings->m_mapObjectExceptions;
    // Emptied before the checks, so a null node or an unexpected number of attributes leaves the
    // option without exceptions.
    exceptions.RemoveAll();
    // The one attribute holds the ids, whatever its name.
    if (!pNode || pNode->m_arrAttributes.size() != 1)
        return;
    CLongArray arrIds;
    CStaticTools::ReadStringSeparatorArrayLong(pNode->m_arrAttributes.front()->m_strValue.ToString(), u',', arrIds);
    for (INT_PTR i = 0; i < arrIds.GetSize(); ++i)
        exceptions.SetAt(arrIds[i], true);
}
