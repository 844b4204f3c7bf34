/*
 * Keeps rules that map a prefix to a time-zone id in a tree, and carries them to and from XML and
 * property lists. Reading and writing both go through a RuleMap: GetRules exports the tree into
 * one, and SetRules loads one back. Comparison works on the exported maps as well. Single rules
 * are added through AddRule, which checks the time zone, whereas the two readers collect a whole
 * map first and then hand it to SetRules.
 */
#include "model/settings/timezonematchingset.h"

#include "infra/xml/xmlnode.h"
#include <map>
#include <string_view>
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The index as "%ld" writes it: decimal digits without a sign or leading zeros.
bool ReadRuleIndex(std::u16string_view sv, LONG& nIndex)
{
    // Ten digits are enough for INT32_MAX, 2147483647, and keep the sum below far inside 64 bits.
    // "0" is accepted, "07" is not, so each index has just one spelling.
    if (sv.empty() || sv.size() > 10 || (sv[0] == u'0' && sv.size() > 1))
        return false;
    int64_t n = 0;
    for (char16_t ch : sv) {
        if (ch < u'0' || ch > u'9')
            return false;
        n = n * 10 + (ch - u'0');
    }
    // Ten digits can still exceed a LONG, for example 9999999999. On failure nIndex keeps the
    // caller's value.
    if (n > INT32_MAX)
        return false;
    nIndex = static_cast<LONG>(n);
    return true;
}

}  // namespace

CTimezoneMatchingSetBase::CTimezoneMatchingSetBase() : CQelObject(kObjectType)
{
    m_bUseSharedState = false;
}

CTimezoneMatchingSetBase::CTimezoneMatchingSetBase(const CTimezoneMatchingSetBase& other)
    : CQelObject(other), m_tree(other.m_tree)
{
}

CTimezoneMatchingSetBase& CTimezoneMatchingSetBase::operator=(const CTimezoneMatchingSetBase& other)
{
    if (this == &other)
        return *this;
    CQelObject::operator=(other);
    m_tree = other.m_tree;
    return *this;
}

CQelObject& CTimezoneMatchingSetBase::CopyFrom(const CQelObject& other)
{
    if (auto p = dynamic_cast<const CTimezoneMatchingSetBase*>(&other))
        return *this = *p;
    // An object of another kind is left to the base class; the rules of this set are not touched
    // here.
    return CQelObject::CopyFrom(other);
}

bool CTimezoneMatchingSetBase::IsEqual(const CXmlSerializable* pOther) const
{
    // A null pointer or an object of another kind gives null here and so counts as unequal.
    auto p = dynamic_cast<const CTimezoneMatchingSetBase*>(pOther);
    if (!p || !CQelObject::IsEqual(pOther))
        return false;
    // Comparing the exported maps makes equality depend on the prefixes and ids, not on how each
    // tree was built.
    RuleMap mapMine, mapTheirs;
    GetRules(mapMine);
    p->GetRules(mapTheirs);
    return mapMine == mapTheirs;
}

void CTimezoneMatchingSetBase::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    using Self = CTimezoneMatchingSetBase;
    // Registers the full writer, the reader and the delta writer for the Rules element. The casts
    // turn the member pointers into the handler types that DeclareXmlChild takes.
    DeclareXmlChild(pChildren, u"Rules", static_cast<XmlChildWriter>(&Self::WriteRules),
                    static_cast<XmlChildReader>(&Self::ReadRules), static_cast<XmlChildWriter>(&Self::WriteRulesDelta),
                    XML_CHILD_DIRECT | XML_CHILD_WRAP);
}

void CTimezoneMatchingSetBase::WriteRules(const XmlChildArgs& args) const
{
    if (!args.pOut)
        return;
    RuleMap mapRules;
    GetRules(mapRules);
    for (const auto& [strPrefix, nId] : mapRules)
        args.pOut->AppendFormat(u"<%s %s=\"%s\" %s=\"%lld\" />", u"Rule", u"Prefix", strPrefix, u"TimezoneId", nId);
}

void CTimezoneMatchingSetBase::ReadRules(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    (void)nContext;
    RuleMap mapRules;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        if (pChild->m_arrAttributes.size() != 2) {
            ASSERT(!"time-zone rule without exactly two attributes");
            continue;
        }
        CString strPrefix;
        LONGLONG nId = -1;
        bool bKnown = true;
        for (const _tagXMLAttr* pAttr : pChild->m_arrAttributes) {
            if (pAttr->m_strName.CompareNoCase(u"Prefix") == 0)
                strPrefix = CXmlSerializable::XmlUnescape(pAttr->m_strValue);
            else if (pAttr->m_strName.CompareNoCase(u"TimezoneId") == 0)
                nId = CStaticTools::ToLong(pAttr->m_strValue);
            else
                bKnown = false;
        }
        // A rule with an unknown attribute is dropped as a whole. A later rule with the same
        // prefix replaces the earlier one.
        if (bKnown)
            mapRules[strPrefix] = nId;
    }
    SetRules(mapRules);
}

void CTimezoneMatchingSetBase::WriteRulesDelta(const XmlChildArgs& args) const
{
    auto pOther = dynamic_cast<const CTimezoneMatchingSetBase*>(args.pOther);
    // Equal rules write nothing. Otherwise the full list goes out, not just the changed rules,
    // which suits ReadRules since it hands over a complete map. Without a comparable object the
    // full list is written too.
    if (pOther) {
        RuleMap mapMine, mapTheirs;
        GetRules(mapMine);
        pOther->GetRules(mapTheirs);
        if (mapMine == mapTheirs)
            return;
    }
    WriteRules(args);
}

CString CTimezoneMatchingSetBase::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Desc", m_strDescription);
    list.SetProperty(u"Deleted", m_bDeleted);
    RuleMap mapRules;
    GetRules(mapRules);
    // The count goes with indexes running from 0 without gaps: two rules give RC=2 with RK0, RV0,
    // RK1 and RV1.
    list.SetProperty(u"RC", static_cast<int32_t>(mapRules.size()));
    LONG i = 0;
    for (const auto& [strPrefix, nId] : mapRules) {
        CString strKey;
        strKey.Format(u"RK%ld", i);
        list.SetProperty(strKey, strPrefix);
        strKey.Format(u"RV%ld", i);
        list.SetProperty(strKey, static_cast<int64_t>(nId));
        ++i;
    }
    return list.GetString();
}

void CTimezoneMatchingSetBase::FromPropertyList(const CString& strText)
{
    CPropertyList list(strText);
    list.GetProperty(u"Id", m_nId);
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Desc", m_strDescription);
    list.GetProperty(u"Deleted", m_bDeleted);
    LONG nCount = 0;
    // Without a count the present rules stay, though the fields above have already been read. A
    // count of 0 instead passes an empty map to SetRules.
    if (!list.GetProperty(u"RC", nCount))
        return;
    // Rule i is "RK<i>" (prefix, empty when missing) and "RV<i>" (id, -1 when missing or not a number),
    // for i below the count, later rules replacing earlier ones of the same prefix. The count comes from
    // the client: only the keys present are visited, and every index without keys reads as the empty
    // prefix with -1, of which only the last one before the count can matter.
    struct CRuleKeys {
        CString strPrefix;
        int64_t nId = -1;
    };
    std::map<LONG, CRuleKeys> mapPresent;
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    for (INT_PTR n = 0; n < arrNames.GetSize(); ++n) {
        const std::u16string_view svName = arrNames[n].view();
        LONG nIndex = -1;
        // The length test comes first, as it protects the two character accesses and also rules
        // out "RC" itself.
        if (svName.size() < 3 || svName[0] != u'R' || (svName[1] != u'K' && svName[1] != u'V') ||
            !ReadRuleIndex(svName.substr(2), nIndex) || nIndex >= nCount)
            continue;
        CRuleKeys& keys = mapPresent[nIndex];
        if (svName[1] == u'K')
            keys.strPrefix = arrValues[n];
        else
            list.GetProperty(arrNames[n], keys.nId);
    }
    // Searches downwards for the highest index without keys. With a count of 5 and keys for 0, 1
    // and 4, index 4 is present and the search stops at 3.
    LONG nLastMissing = nCount - 1;
    while (nLastMissing >= 0 && mapPresent.count(nLastMissing))
        --nLastMissing;
    RuleMap mapRules;
    auto it = mapPresent.begin();
    for (; it != mapPresent.end() && it->first < nLastMissing; ++it)
        mapRules[it->second.strPrefix] = it->second.nId;
    // Placed between the two loops to keep the order of the indexes. In the example, an empty
    // prefix at 0 or 1 is replaced by -1, while one at 4 replaces the -1.
    if (nLastMissing >= 0)
        mapRules[CString()] = -1;
    for (; it != mapPresent.end(); ++it)
        mapRules[it->second.strPrefix] = it->second.nId;
    SetRules(mapRules);
}

bool CTimezoneMatchingSetBase::AddRule(const CString& strPrefix, LONGLONG nTimezoneId)
{
    // The range test has to precede the cast: 4294967301 would otherwise shrink to 5 and be
    // checked as that zone.
    if (nTimezoneId < INT32_MIN || nTimezoneId > INT32_MAX || !CTimeTools::IsValidTimeZone(static_cast<int>(nTimezoneId), 0))
        return false;
    return m_tree.Insert(strPrefix, nTimezoneId);
}

void CTimezoneMatchingSetBase::RemoveRule(const CString& strPrefix)
{
    m_tree.Remove(strPrefix);
}

void CTimezoneMatchingSetBase::GetRules(RuleMap& mapRules) const
{
    m_tree.Export(mapRules);
}

void CTimezoneMatchingSetBase::SetRules(const RuleMap& mapRules)
{
    // Must run before the import, or it would remove a newly imported rule for the empty prefix.
    // The time-zone check of AddRule is not made here.
    m_tree.Remove(u"");
    m_tree.Import(mapRules);
}

// These explicit instantiations generate the container templates' members for CTimezoneMatchingSet
// in this source file.
template class CLFObjectMap<CTimezoneMatchingSet>;
template class CLFObjectMapAccess<CTimezoneMatchingSet>;
template class CLFObjectLoop<CTimezoneMatchingSet>;
template class CLFObjectEdit<CTimezoneMatchingSet>;
template class CLFObjectMapClassBase<CTimezoneMatchingSet, CTimezoneMatchingSet>;
template class CLFObjectMapClass<CTimezoneMatchingSet, CTimezoneMatchingSet>;
