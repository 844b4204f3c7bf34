/*
 * Holds the entries of an alarm block between an owner and its XML. For writing, subclasses fill
 * the list through AddAlarm and CollectAlarmSettings hands it out, whole or filtered by Id. For
 * loading, ReadAlarmSetting appends one entry per element, and the subclasses then apply them.
 * Each entry records which of its values were set, so an absent value differs from a zero.
 */
#include "model/blocks/alarmsettingsserializer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "model/blocks/alarmtext.h"
#include "platform/carray.h"

bool CAlarmSettingsSerializer::CAlarmSerializer::GetId(LONG& nId) const
{
    // The caller's variable stays untouched when no Id was set, so a value put there beforehand
    // serves as the default; the other two getters work the same way.
    if (m_bHasId) nId = m_nId;
    return m_bHasId;
}

bool CAlarmSettingsSerializer::CAlarmSerializer::GetThreshold(LONG& nThreshold) const
{
    if (m_bHasThreshold) nThreshold = m_nThreshold;
    return m_bHasThreshold;
}

bool CAlarmSettingsSerializer::CAlarmSerializer::GetEnabled(bool& bEnabled) const
{
    if (m_bHasEnabled) bEnabled = m_bEnabled;
    return m_bHasEnabled;
}

bool CAlarmSettingsSerializer::CAlarmSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    auto p = dynamic_cast<const CAlarmSerializer*>(pOther);
    if (!p) return false;
    // A value counts only when it is set, so two entries without a Threshold are equal whatever
    // their stored thresholds hold.
    return m_bHasId == p->m_bHasId && (!m_bHasId || m_nId == p->m_nId) && m_bHasEnabled == p->m_bHasEnabled &&
           (!m_bHasEnabled || m_bEnabled == p->m_bEnabled) && m_bHasThreshold == p->m_bHasThreshold &&
           (!m_bHasThreshold || m_nThreshold == p->m_nThreshold);
}

void CAlarmSettingsSerializer::CAlarmSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                                  const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"Id", m_nId, XML_KEY, &m_bHasId);
    DeclareXmlLong(pAttributes, u"Threshold", m_nThreshold, 0, &m_bHasThreshold);
    DeclareXmlBool(pAttributes, u"Enabled", m_bEnabled, 0, &m_bHasEnabled);
}

bool CAlarmSettingsSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    auto p = dynamic_cast<const CAlarmSettingsSerializer*>(pOther);
    // Order does not matter: 101 then 102 equals 102 then 101, provided the entries themselves are
    // equal.
    if (!p || m_arrEntries.size() != p->m_arrEntries.size()) return false;
    for (const auto& pEntry : m_arrEntries) {
        bool bFound = false;
        for (auto it = p->m_arrEntries.rbegin(); it != p->m_arrEntries.rend() && !bFound; ++it)
            bFound = pEntry->IsEqual(it->get());
        if (!bFound) return false;
    }
    return true;
}

void CAlarmSettingsSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlChildCustomSerializerBase::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlChild(pChildren, u"AlarmSetting", static_cast<XmlChildWriter>(&CAlarmSettingsSerializer::CollectAlarmSettings),
                    static_cast<XmlChildReader>(&CAlarmSettingsSerializer::ReadAlarmSetting),
                    static_cast<XmlChildWriter>(&CAlarmSettingsSerializer::CollectAlarmSettings),
                    XML_CHILD_ID_FILTER | XML_CHILD_SHARED);
}

void CAlarmSettingsSerializer::CollectAlarmSettings(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    // No id list and an empty one both mean the whole block.
    if (!args.pIds || args.pIds->IsEmpty()) {
        for (const auto& pEntry : m_arrEntries) args.pSharedList->push_back(pEntry);
        return;
    }
    // The ids come from a client's filter: one pass over the entries and one over the ids. The last
    // entry of an id answers for it, keyed by the stored value whether or not it was set; an id listed
    // twice writes its entry twice.
    std::unordered_map<LONG, CAlarmSerializerPtr> mapById;
    // Later entries overwrite earlier ones: with entries 101, 102, 101 and ids 101, 101, the third
    // entry is written twice and 102 not at all.
    for (const auto& pEntry : m_arrEntries) mapById[pEntry->GetStoredId()] = pEntry;
    for (INT_PTR i = 0; i < args.pIds->GetSize(); ++i) {
        auto it = mapById.find(static_cast<LONG>(args.pIds->GetAt(i)));
        if (it != mapById.end()) args.pSharedList->push_back(it->second);
    }
}

void CAlarmSettingsSerializer::ReadAlarmSetting(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    auto pEntry = std::make_shared<CAlarmSerializer>();
    LoadObjectFromXml(pEntry, pNode, nContext);
    // Elements are appended in the order read, duplicates included, so ApplyAlarms runs over them
    // in that order and the last one for a kind takes effect last.
    m_arrEntries.push_back(pEntry);
}

CAlarmSettingsSerializer::CAlarmSerializer& CAlarmSettingsSerializer::AddAlarm(LONG nKind, bool bEnabled)
{
    auto pEntry = std::make_shared<CAlarmSerializer>();
    pEntry->SetId(nKind);
    pEntry->SetEnabled(bEnabled);
    m_arrEntries.push_back(pEntry);
    // The reference stays valid when the vector grows, because the vector holds shared pointers
    // and the entry itself does not move.
    return *pEntry;
}

void CAlarmSettingsSerializer::AddAlarm(LONG nKind, bool bEnabled, LONG nCount)
{
    AddAlarm(nKind, bEnabled).SetThreshold(nCount);
}

void CAlarmSettingsSerializer::AddAlarm(LONG nKind, bool bEnabled, const COleDateTimeSpan& spanThreshold)
{
    AddAlarm(nKind, bEnabled).SetThreshold(SpanToSeconds(spanThreshold));
}

LONG CAlarmSettingsSerializer::SpanToSeconds(const COleDateTimeSpan& span)
{
    // Sharing the conversion with the compact alarm texts makes both forms round alike: 89.5
    // seconds become 90.
    return alarmtext::SpanToSeconds(span);
}

COleDateTimeSpan CAlarmSettingsSerializer::SecondsToSpan(LONG nSeconds)
{
    return alarmtext::SecondsToSpan(nSeconds);
}
