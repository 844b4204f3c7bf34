/*
 * Keeps a map from skill id to a minimum and a weight, and converts it to and from XML entries and
 * a compact text. Both readers empty the map first and then fill it entry by entry, so loading
 * replaces and does not merge. The XML writer asks a process-wide check whether a skill still
 * exists; comparison, copying and the compact text use the whole map without that check.
 */
#include "model/blocks/objectskillsetting.h"

#include <atomic>
#include <memory>

#include "infra/xml/xmlnode.h"
#include "tevcmn/statictools.h"

namespace {

// Atomic, so the check can be installed while other threads are asking about skills.
std::atomic<SkillExistsCheck> g_pfnSkillExists{nullptr};

}  // namespace

void SetSkillExistsCheck(SkillExistsCheck pfnCheck)
{
    g_pfnSkillExists = pfnCheck;
}

bool SkillExistsNotDeleted(LONG nSkillId)
{
    // Read once into a local, so the pointer tested for null is the one that is called.
    SkillExistsCheck pfnCheck = g_pfnSkillExists;
    return !pfnCheck || pfnCheck(nSkillId);
}

bool CObjectSkillSetting::SkillSetting::IsEqualTo(const SkillSetting& other) const
{
    return m_nSkillId == other.m_nSkillId && m_nMinimum == other.m_nMinimum && m_nWeight == other.m_nWeight;
}

bool CObjectSkillSetting::SkillSetting::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer or another type, and both then compare as unequal.
    auto pSetting = dynamic_cast<const SkillSetting*>(pOther);
    return pSetting && IsEqualTo(*pSetting);
}

void CObjectSkillSetting::SkillSetting::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                         const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // XML_KEY marks the skill id as the entry's key; the minimum and the weight are plain
    // attributes.
    DeclareXmlLong(pAttributes, u"SkillId", m_nSkillId, XML_KEY);
    DeclareXmlLong(pAttributes, u"Minimum", m_nMinimum);
    DeclareXmlLong(pAttributes, u"Weight", m_nWeight);
}

CObjectSkillSetting::CObjectSkillSetting(const CObjectSkillSetting& other) : CXmlSerializable(other)
{
    *this = other;
}

CObjectSkillSetting& CObjectSkillSetting::operator=(const CObjectSkillSetting& other)
{
    // Without this test, RemoveAll below would empty the source of a self-assignment before it is
    // copied.
    if (this == &other) return *this;
    CXmlSerializable::operator=(other);
    m_mapSettings.RemoveAll();
    POSITION pos = other.m_mapSettings.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillSetting setting;
        other.m_mapSettings.GetNextAssoc(pos, nId, setting);
        m_mapSettings.SetAt(nId, setting);
    }
    return *this;
}

bool CObjectSkillSetting::IsEqualTo(const CObjectSkillSetting& other) const
{
    if (this == &other) return true;
    // With equal counts and unique keys, finding each of this map's entries in the other one
    // proves both hold the same skills, so no second pass is needed. The order of the entries does
    // not matter.
    if (m_mapSettings.GetCount() != other.m_mapSettings.GetCount()) return false;
    POSITION pos = m_mapSettings.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillSetting setting, otherSetting;
        m_mapSettings.GetNextAssoc(pos, nId, setting);
        if (!other.m_mapSettings.Lookup(nId, otherSetting) || !setting.IsEqualTo(otherSetting)) return false;
    }
    return true;
}

bool CObjectSkillSetting::IsEqual(const CXmlSerializable* pOther) const
{
    auto pList = dynamic_cast<const CObjectSkillSetting*>(pOther);
    return pList && IsEqualTo(*pList);
}

void CObjectSkillSetting::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // CollectSkillSettings is passed twice, so both writer roles of this child see the same
    // filtered list.
    DeclareXmlChild(pChildren, u"SkillSettings", static_cast<XmlChildWriter>(&CObjectSkillSetting::CollectSkillSettings),
                    static_cast<XmlChildReader>(&CObjectSkillSetting::LoadSkillSettings),
                    static_cast<XmlChildWriter>(&CObjectSkillSetting::CollectSkillSettings),
                    XML_CHILD_ID_FILTER | XML_CHILD_WRAP | XML_CHILD_SHARED);
}

void CObjectSkillSetting::CollectSkillSettings(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    POSITION pos = m_mapSettings.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillSetting setting;
        m_mapSettings.GetNextAssoc(pos, nId, setting);
        // The list gets its own copy of the entry, so it does not depend on the map afterwards. An
        // entry whose skill is gone stays in the map and is left out here only.
        if (SkillExistsNotDeleted(setting.m_nSkillId)) args.pSharedList->push_back(std::make_shared<SkillSetting>(setting));
    }
}

void CObjectSkillSetting::LoadSkillSettings(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Done before the null test, so a missing node leaves an empty map and not the earlier
    // entries.
    m_mapSettings.RemoveAll();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Skips nodes that are not elements, which would otherwise be loaded as settings.
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        SkillSetting setting;
        setting.LoadFromXml(pChild, nContext);
        // The key comes from the loaded entry, so when a skill id occurs twice the later element
        // wins.
        m_mapSettings.SetAt(setting.m_nSkillId, setting);
    }
}

const CObjectSkillSetting::SkillSetting& CObjectSkillSetting::SetSkillSetting(LONG nSkillId, LONG nMinimum, LONG nWeight)
{
    // The index operator creates a missing entry, so this both adds and changes. The id is written
    // as well because a new entry starts with id 0. The returned reference points into the map and
    // must not be used after the entry is removed.
    SkillSetting& setting = m_mapSettings[nSkillId];
    setting.m_nSkillId = nSkillId;
    setting.m_nMinimum = nMinimum;
    setting.m_nWeight = nWeight;
    return setting;
}

void CObjectSkillSetting::SetMinimum(LONG nSkillId, LONG nMinimum)
{
    // Keeps the stored weight; a skill not yet in the map gets an entry with weight 0.
    SetSkillSetting(nSkillId, nMinimum, GetWeight(nSkillId));
}

void CObjectSkillSetting::SetWeight(LONG nSkillId, LONG nWeight)
{
    SetSkillSetting(nSkillId, GetMinimum(nSkillId), nWeight);
}

LONG CObjectSkillSetting::GetMinimum(LONG nSkillId) const
{
    SkillSetting setting;
    // 0 means either no entry or a stored minimum of 0; Lookup tells the two apart.
    return m_mapSettings.Lookup(nSkillId, setting) ? setting.m_nMinimum : 0;
}

LONG CObjectSkillSetting::GetWeight(LONG nSkillId) const
{
    SkillSetting setting;
    return m_mapSettings.Lookup(nSkillId, setting) ? setting.m_nWeight : 0;
}

bool CObjectSkillSetting::Lookup(LONG nSkillId, SkillSetting& setting) const
{
    return m_mapSettings.Lookup(nSkillId, setting);
}

void CObjectSkillSetting::GetSkillIds(CList<LONG, LONG>& listIds) const
{
    listIds.RemoveAll();
    POSITION pos = m_mapSettings.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillSetting setting;
        m_mapSettings.GetNextAssoc(pos, nId, setting);
        // The ids come in the map's own iteration order, which is not sorted.
        listIds.AddTail(nId);
    }
}

CString CObjectSkillSetting::ToString() const
{
    CString strText;
    POSITION pos = m_mapSettings.GetStartPosition();
    while (pos) {
        LONG nId = 0;
        SkillSetting setting;
        m_mapSettings.GetNextAssoc(pos, nId, setting);
        // Skill 3 with minimum 50 and weight 2 gives "3:50:2;". An empty map gives an empty text.
        strText.AppendFormat(u"%ld:%ld:%d;", setting.m_nSkillId, setting.m_nMinimum, setting.m_nWeight);
    }
    return strText;
}

void CObjectSkillSetting::FromString(const CString& strText)
{
    CStringArray arrPieces;
    CStaticTools::ReadStringSeparatorString(strText.GetString(), u';', arrPieces);
    m_mapSettings.RemoveAll();
    for (INT_PTR i = 0; i < arrPieces.GetSize(); ++i) {
        CLongArray arrNumbers;
        CStaticTools::ReadStringSeparatorArrayLong(arrPieces[i].GetString(), u':', arrNumbers);
        // Pieces with fewer than three numbers are skipped and numbers after the third are
        // ignored: "3:50:2;4:10;" stores skill 3 and drops "4:10". A repeated skill id overwrites
        // the earlier piece.
        if (arrNumbers.GetSize() > 2) SetSkillSetting(arrNumbers[0], arrNumbers[1], arrNumbers[2]);
    }
}
