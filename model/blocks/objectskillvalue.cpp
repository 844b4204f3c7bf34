/*
 * Keeps a map from skill id to one value and converts it to and from XML entries and the compact
 * text. Loading from either form replaces the map's content. The XML writer uses the skill check
 * shared with CObjectSkillSetting to leave out skills that are gone, while ToString, GetSkillIds
 * and the comparison take the map as it is.
 */
#include "model/blocks/objectskillvalue.h"

#include <memory>

#include "infra/xml/xmlnode.h"
#include "tevcmn/statictools.h"

bool CObjectSkillValue::SkillValue::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pointer or an object of another type gives null here and so compares as unequal.
    auto pValue = dynamic_cast<const SkillValue*>(pOther);
    return pValue && IsEqualTo(*pValue);
}

void CObjectSkillValue::SkillValue::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The skill id is the entry's key, as it is in the map; the value is a plain attribute.
    DeclareXmlLong(pAttributes, u"SkillId", m_nSkillId, XML_KEY);
    DeclareXmlLong(pAttributes, u"Value", m_nValue);
}

CObjectSkillValue::CObjectSkillValue(const CObjectSkillValue& other) : CXmlSerializable(other)
{
    *this = other;
}

CObjectSkillValue& CObjectSkillValue::operator=(const CObjectSkillValue& other)
{
    // A self-assignment must stop here, because the map is emptied before the copy loop reads the
    // source.
    if (this == &other) return *this;
    CXmlSerializable::operator=(other);
    m_mapValues.RemoveAll();
    POSITION pos = other.m_mapValues.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillValue value;
        other.m_mapValues.GetNextAssoc(pos, nId, value);
        m_mapValues.SetAt(nId, value);
    }
    return *this;
}

bool CObjectSkillValue::IsEqualTo(const CObjectSkillValue& other) const
{
    if (this == &other) return true;
    // Unique keys and equal counts make one pass enough: if each entry here has an equal one in
    // the other map, that map can hold nothing more.
    if (m_mapValues.GetCount() != other.m_mapValues.GetCount()) return false;
    POSITION pos = m_mapValues.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillValue value, otherValue;
        m_mapValues.GetNextAssoc(pos, nId, value);
        if (!other.m_mapValues.Lookup(nId, otherValue) || !value.IsEqualTo(otherValue)) return false;
    }
    return true;
}

bool CObjectSkillValue::IsEqual(const CXmlSerializable* pOther) const
{
    auto pList = dynamic_cast<const CObjectSkillValue*>(pOther);
    return pList && IsEqualTo(*pList);
}

void CObjectSkillValue::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The same collecting method fills both writer slots, so the two uses cannot differ in which
    // skills they leave out.
    DeclareXmlChild(pChildren, u"SkillValues", static_cast<XmlChildWriter>(&CObjectSkillValue::CollectSkillValues),
                    static_cast<XmlChildReader>(&CObjectSkillValue::LoadSkillValues),
                    static_cast<XmlChildWriter>(&CObjectSkillValue::CollectSkillValues),
                    XML_CHILD_ID_FILTER | XML_CHILD_WRAP | XML_CHILD_SHARED);
}

void CObjectSkillValue::CollectSkillValues(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    POSITION pos = m_mapValues.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillValue value;
        m_mapValues.GetNextAssoc(pos, nId, value);
        // Filters what is written without changing the map; the entry is copied, so the list may
        // outlive this object.
        if (SkillExistsNotDeleted(value.m_nSkillId)) args.pSharedList->push_back(std::make_shared<SkillValue>(value));
    }
}

void CObjectSkillValue::LoadSkillValues(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Emptying comes first, so a null node means no values and not unchanged values.
    m_mapValues.RemoveAll();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        SkillValue value;
        value.LoadFromXml(pChild, nContext);
        // Stored under the id just read; for a repeated id the last element wins.
        m_mapValues.SetAt(value.m_nSkillId, value);
    }
}

const CObjectSkillValue::SkillValue& CObjectSkillValue::SetValue(LONG nSkillId, LONG nValue)
{
    // Adds the entry when it is missing and returns a reference into the map, which is valid only
    // while that entry stays there.
    SkillValue& value = m_mapValues[nSkillId];
    value.m_nSkillId = nSkillId;
    value.m_nValue = nValue;
    return value;
}

LONG CObjectSkillValue::GetValue(LONG nSkillId) const
{
    SkillValue value;
    // A missing skill and a stored 0 give the same answer; use Lookup where the difference
    // matters.
    return m_mapValues.Lookup(nSkillId, value) ? value.m_nValue : 0;
}

bool CObjectSkillValue::Lookup(LONG nSkillId, SkillValue& value) const
{
    return m_mapValues.Lookup(nSkillId, value);
}

void CObjectSkillValue::GetSkillIds(CList<LONG, LONG>& listIds) const
{
    listIds.RemoveAll();
    POSITION pos = m_mapValues.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillValue value;
        m_mapValues.GetNextAssoc(pos, nId, value);
        listIds.AddTail(nId);
    }
}

CString CObjectSkillValue::ToString() const
{
    CString strText;
    POSITION pos = m_mapValues.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillValue value;
        m_mapValues.GetNextAssoc(pos, nId, value);
        // Skill 7 with value 40 gives "7:40;". Entries follow the map's iteration order, not the
        // order of ids.
        strText.AppendFormat(u"%ld:%ld;", value.m_nSkillId, value.m_nValue);
    }
    return strText;
}

void CObjectSkillValue::FromString(const CString& strText)
{
    CStringArray arrPieces;
    CStaticTools::ReadStringSeparatorString(strText.GetString(), u';', arrPieces);
    m_mapValues.RemoveAll();
    for (INT_PTR i = 0; i < arrPieces.GetSize(); ++i) {
        CLongArray arrNumbers;
        CStaticTools::ReadStringSeparatorArrayLong(arrPieces[i].GetString(), u':', arrNumbers);
        // Needs two numbers and ignores further ones: "7:40;8;" stores 40 for skill 7 and skips
        // "8". Of two pieces with the same id the later one stays.
        if (arrNumbers.GetSize() > 1) SetValue(arrNumbers[0], arrNumbers[1]);
    }
}
