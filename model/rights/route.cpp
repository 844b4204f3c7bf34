/*
 * Copies, compares and merges routes and carries them to and from XML and the property-list text
 * that peers exchange. A peer's edit runs through FromPropertyList, which marks Ids the registries
 * do not hold and takes in the changed flags, then through MergeReferencesFrom, which uses both to
 * decide where the stored route's Ids come back. The two tables of CRouteFields drive these steps
 * and ToPropertyList, so one row per field serves all three. XML carries the Ids as they are, with
 * no registry lookup.
 */
#include "model/rights/route.h"

#include "infra/xml/xmlnode.h"
#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/core/objecttype.h"
#include "model/groups/inboundgroup.h"
#include "model/tasks/project.h"
#include "tevcmn/propertylist.h"

// The fields the property list and the merge treat alike; a friend of the route, for its private fields.
struct CRouteFields {
    // A target: its property-list keys, its field, its changed flag and its kind's registry.
    struct CTarget {
        const char16_t* pszKey;
        const char16_t* pszChangedKey;
        // Pointers to members let one loop reach the field of whichever route it works on:
        // this->*target.pId is m_nAgentId in the agent's row.
        LONG CRoute::*pId;
        bool CRoute::*pChanged;
        // Reading asks this function, which counts deleted objects; writing asks
        // pfnExistsNotDeleted. A deleted target is therefore accepted from a peer but goes out as
        // MISSING_TARGET.
        bool (*pfnExists)(LONG nId);
        bool (*pfnExistsNotDeleted)(LONG nId);
    };
    // A fall-back has no changed flag, and no registry functions either, since it is itself a
    // route.
    struct CFallBack {
        const char16_t* pszKey;
        LONG CRoute::*pId;
    };
    static const CTarget s_arrTargets[4];
    static const CFallBack s_arrFallBacks[7];
};

// Rows are filled by position, in the order of CTarget's members. With the size fixed at 4, a
// missing row would still compile and leave null pointers for the loops to use.
const CRouteFields::CTarget CRouteFields::s_arrTargets[4] = {
    {u"InboundGroup", u"InboundGroupChanged", &CRoute::m_nInboundGroupId, &CRoute::m_bInboundGroupChanged,
     &CInboundGroup::Exists, &CInboundGroup::ExistsNotDeleted},
    {u"Location", u"LocationChanged", &CRoute::m_nLocationId, &CRoute::m_bLocationChanged, &CLocation::Exists,
     &CLocation::ExistsNotDeleted},
    {u"Agent", u"AgentChanged", &CRoute::m_nAgentId, &CRoute::m_bAgentChanged, &CAgent::Exists,
     &CAgent::ExistsNotDeleted},
    {u"Project", u"ProjectChanged", &CRoute::m_nProjectId, &CRoute::m_bProjectChanged, &CProject::Exists,
     &CProject::ExistsNotDeleted},
};

// Some keys differ from the XML names of the same field: m_nAgentInPauseRouteId is AgentPaused
// here and AgentInPauseRouteId in DefineXmlEntries.
const CRouteFields::CFallBack CRouteFields::s_arrFallBacks[7] = {
    {u"QueueFull", &CRoute::m_nQueueFullRouteId},
    {u"NoMembers", &CRoute::m_nNoMembersRouteId},
    {u"NoQualifiedMembers", &CRoute::m_nNoQualifiedMemberRouteId},
    {u"BusyRoute", &CRoute::m_nBusyRouteId},
    {u"NoAnswer", &CRoute::m_nNoAnswerRouteId},
    {u"AgentPaused", &CRoute::m_nAgentInPauseRouteId},
    {u"NextRoute", &CRoute::m_nNextRouteId},
};

namespace {

CString Indexed(const char16_t* pszFormat, size_t nIndex)
{
    CString str;
    // %d reads an int, so the size_t is narrowed first. PVID%d with index 2 gives PVID2.
    str.Format(pszFormat, static_cast<int>(nIndex));
    return str;
}

// What an Id read from a peer stands for: an object the kind's registry holds (deleted or not), none,
// or an unknown object.
LONG KnownOrUnknown(LONG nId, bool (*pfnExists)(LONG))
{
    // The registry is asked only about Ids above 0. If it does not hold 12, 12 becomes -2, while 0
    // stays 0 and -3 stays -3 for the merge to see.
    return nId > 0 && !pfnExists(nId) ? CRoute::UNKNOWN_REFERENCE : nId;
}

}  // namespace

CRoute::CRoute() : CQelObject(static_cast<SHORT>(EObjectType::Route))
{
    m_bUseSharedState = false;
}

// The bases copy their own part; CopyValues covers just the fields declared in CRoute, so a new
// field has to be added there by hand.
CRoute::CRoute(const CRoute& other) : CQelObject(other), CLFObjectMapClass<CRoute, CRoute>(other)
{
    CopyValues(other);
}

CRoute& CRoute::operator=(const CRoute& other)
{
    // Without this test a self-assignment would clear the parameter values before copying them.
    if (this != &other) {
        CQelObject::operator=(other);
        CopyValues(other);
    }
    return *this;
}

void CRoute::CopyValues(const CRoute& other)
{
    m_nType = other.m_nType;
    m_nInboundGroupId = other.m_nInboundGroupId;
    m_nLocationId = other.m_nLocationId;
    m_nAgentId = other.m_nAgentId;
    m_nProjectId = other.m_nProjectId;
    m_strExternalPhoneNumber = other.m_strExternalPhoneNumber;
    m_strExternalRingingMessagePath = other.m_strExternalRingingMessagePath;
    m_nQueueFullRouteId = other.m_nQueueFullRouteId;
    m_nNoMembersRouteId = other.m_nNoMembersRouteId;
    m_nNoQualifiedMemberRouteId = other.m_nNoQualifiedMemberRouteId;
    m_nBusyRouteId = other.m_nBusyRouteId;
    m_nNoAnswerRouteId = other.m_nNoAnswerRouteId;
    m_nAgentInPauseRouteId = other.m_nAgentInPauseRouteId;
    m_nNextRouteId = other.m_nNextRouteId;
    // The flags belong to one reading of a peer's text. A merge run on a copy would find all four
    // false and take each target from the stored route, so it has to run on the object that was
    // read.
    m_bInboundGroupChanged = m_bLocationChanged = m_bAgentChanged = m_bProjectChanged = false;
    m_vecParameterValues.clear();
    for (const auto& pValue : other.m_vecParameterValues) {
        // Null entries are dropped, so a copy can hold fewer values than its source, and the two
        // then compare as unequal.
        if (pValue)
            m_vecParameterValues.push_back(std::make_shared<CProjectParameterValue>(*pValue));
    }
}

bool CRoute::IsEqual(const CXmlSerializable* pOther) const
{
    const CRoute* pRoute = dynamic_cast<const CRoute*>(pOther);
    return pRoute != nullptr && IsEqualTo(*pRoute);
}

bool CRoute::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CRoute* pOther = dynamic_cast<const CRoute*>(&other);
    if (pOther == nullptr)
        return false;
    const CRoute& o = *pOther;
    // The changed flags take no part. The parameter values come last, so their nested search runs
    // only when all else matches.
    return m_nType == o.m_nType && m_nInboundGroupId == o.m_nInboundGroupId && m_nLocationId == o.m_nLocationId &&
           m_nAgentId == o.m_nAgentId && m_nProjectId == o.m_nProjectId &&
           m_strExternalPhoneNumber == o.m_strExternalPhoneNumber && m_nQueueFullRouteId == o.m_nQueueFullRouteId &&
           m_nNoMembersRouteId == o.m_nNoMembersRouteId && m_nNoQualifiedMemberRouteId == o.m_nNoQualifiedMemberRouteId &&
           m_nBusyRouteId == o.m_nBusyRouteId && m_nNoAnswerRouteId == o.m_nNoAnswerRouteId &&
           m_nAgentInPauseRouteId == o.m_nAgentInPauseRouteId && m_nNextRouteId == o.m_nNextRouteId &&
           m_strExternalRingingMessagePath == o.m_strExternalRingingMessagePath && CQelObject::IsEqualTo(other) &&
           AreParameterValuesEqual(o);
}

bool CRoute::AreParameterValuesEqual(const CRoute& other) const
{
    if (m_vecParameterValues.size() != other.m_vecParameterValues.size())
        return false;
    // Each value finds an equal one anywhere in the other list, searched from the back.
    for (auto it = m_vecParameterValues.rbegin(); it != m_vecParameterValues.rend(); ++it) {
        // A null entry makes the routes unequal, even if the other list holds a null too.
        if (!*it)
            return false;
        bool bFound = false;
        for (auto itOther = other.m_vecParameterValues.rbegin(); itOther != other.m_vecParameterValues.rend() && !bFound;
             ++itOther) {
            if (!*itOther)
                return false;
            bFound = (*it)->IsEqualTo(**itOther);
        }
        if (!bFound)
            return false;
    }
    return true;
}

std::shared_ptr<const CProjectParameterValue> CRoute::GetParameterValue(INT_PTR nIndex) const
{
    // A negative index turns into a huge size_t, so at() throws for it just as for one past the
    // end.
    return m_vecParameterValues.at(static_cast<size_t>(nIndex));
}

std::shared_ptr<CProjectParameterValue> CRoute::GetParameterValueForEdit(INT_PTR nIndex)
{
    // Hands out the route's own value, so a change made through the pointer changes this route.
    return m_vecParameterValues.at(static_cast<size_t>(nIndex));
}

void CRoute::AddParameterValue(std::shared_ptr<CProjectParameterValue> pValue)
{
    // Stores the pointer itself, without a copy or a null test; a caller that keeps its pointer
    // goes on sharing the value.
    m_vecParameterValues.push_back(std::move(pValue));
}

void CRoute::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlShort(pAttributes, u"Type", m_nType);
    DeclareXmlLong(pAttributes, u"InboundGroupId", m_nInboundGroupId);
    DeclareXmlLong(pAttributes, u"LocationId", m_nLocationId);
    DeclareXmlLong(pAttributes, u"AgentId", m_nAgentId);
    DeclareXmlLong(pAttributes, u"ProjectId", m_nProjectId);
    DeclareXmlLong(pAttributes, u"QueueFullRouteId", m_nQueueFullRouteId);
    DeclareXmlLong(pAttributes, u"NoMembersRouteId", m_nNoMembersRouteId);
    DeclareXmlLong(pAttributes, u"NoQualifiedMemberRouteId", m_nNoQualifiedMemberRouteId);
    DeclareXmlLong(pAttributes, u"BusyRouteId", m_nBusyRouteId);
    DeclareXmlLong(pAttributes, u"NoAnswerRouteId", m_nNoAnswerRouteId);
    DeclareXmlLong(pAttributes, u"AgentInPauseRouteId", m_nAgentInPauseRouteId);
    DeclareXmlLong(pAttributes, u"NextRouteId", m_nNextRouteId);
    DeclareXmlString(pAttributes, u"ExternalPhoneNumber", m_strExternalPhoneNumber);
    DeclareXmlString(pAttributes, u"ExternalRingingMessagePath", m_strExternalRingingMessagePath);
    DeclareXmlChild(pChildren, u"ProjectParameterValues", static_cast<XmlChildWriter>(&CRoute::WriteParameterValuesXml),
                    static_cast<XmlChildReader>(&CRoute::ReadParameterValuesXml), nullptr,
                    XML_CHILD_WRAP | XML_CHILD_SHARED);
}

void CRoute::WriteParameterValuesXml(const XmlChildArgs& args) const
{
    if (!args.pSharedList)
        return;
    // Null entries are left out here, while ToPropertyList keeps their place.
    for (const auto& pValue : m_vecParameterValues) {
        if (pValue)
            args.pSharedList->push_back(pValue);
    }
}

void CRoute::ReadParameterValuesXml(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    // Cleared before the null test, so a null node leaves the route without values instead of with
    // its former ones.
    m_vecParameterValues.clear();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Text and other non-element nodes are skipped. The element's name is not checked, so each
        // child element becomes a value.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        auto pValue = std::make_shared<CProjectParameterValue>();
        pValue->LoadFromXml(pChild);
        m_vecParameterValues.push_back(std::move(pValue));
    }
}

void CRoute::FromPropertyList(const CString& strText)
{
    const CPropertyList list(strText);
    int32_t nId = m_nId;
    if (list.GetProperty(u"Id", nId)) m_nId = nId;
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Description", m_strDescription);
    list.GetProperty(u"Type", m_nType);
    // An absent key reads as 0 and so overwrites the old Id; MergeReferencesFrom brings the stored
    // one back unless the changed flag is set.
    for (const CRouteFields::CTarget& target : CRouteFields::s_arrTargets)
        this->*target.pId = KnownOrUnknown(list.GetPropertyLong(target.pszKey, 0), target.pfnExists);
    list.GetProperty(u"External", m_strExternalPhoneNumber);
    list.GetProperty(u"ExtRing", m_strExternalRingingMessagePath);
    for (const CRouteFields::CTarget& target : CRouteFields::s_arrTargets)
        list.GetProperty(target.pszChangedKey, this->*target.pChanged);
    for (const CRouteFields::CFallBack& fallBack : CRouteFields::s_arrFallBacks)
        this->*fallBack.pId = KnownOrUnknown(list.GetPropertyLong(fallBack.pszKey, 0), &CRoute::Exists);
    m_vecParameterValues.clear();
    // With a count of 1000000 and 30 properties in the list, the loop stops after 30 values; a
    // missing or negative count gives none.
    const LONG nCount = list.GetPropertyLong(u"ParamValCount", 0);
    // The count is the peer's word: no more values than the text holds keys for.
    for (LONG i = 0; i < nCount && i < list.GetCount(); ++i) {
        auto pValue = std::make_shared<CProjectParameterValue>();
        const size_t n = static_cast<size_t>(i);
        pValue->SetId(list.GetPropertyLong(Indexed(u"PVID%d", n), pValue->GetId()));
        pValue->SetParameterId(list.GetPropertyLong(Indexed(u"PVPARAMID%d", n), pValue->GetParameterId()));
        pValue->SetValue(list.GetPropertyString(Indexed(u"PVVAL%d", n), pValue->GetValue()));
        pValue->SetDeleted(list.GetPropertyBool(Indexed(u"PVDEL%d", n), pValue->IsDeleted()));
        m_vecParameterValues.push_back(std::move(pValue));
    }
    list.GetProperty(u"Deleted", m_bDeleted);
}

CString CRoute::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Description", m_strDescription);
    list.SetProperty(u"Type", static_cast<int32_t>(m_nType));
    for (const CRouteFields::CTarget& target : CRouteFields::s_arrTargets) {
        const LONG nId = this->*target.pId;
        // Ids below 1 skip the lookup and go out unchanged. Agent 7 goes out as -3 once deleted,
        // and if the peer sends -3 back, the merge restores the stored 7.
        list.SetProperty(target.pszKey, static_cast<int32_t>(nId < 1 || target.pfnExistsNotDeleted(nId) ? nId : MISSING_TARGET));
    }
    list.SetProperty(u"External", m_strExternalPhoneNumber);
    list.SetProperty(u"ExtRing", m_strExternalRingingMessagePath);
    for (const CRouteFields::CFallBack& fallBack : CRouteFields::s_arrFallBacks) {
        const LONG nId = this->*fallBack.pId;
        // A fall-back that is gone looks the same to the peer as none chosen.
        list.SetProperty(fallBack.pszKey, static_cast<int32_t>(nId < 1 || CRoute::ExistsNotDeleted(nId) ? nId : -1));
    }
    list.SetProperty(u"ParamValCount", static_cast<int32_t>(m_vecParameterValues.size()));
    for (size_t i = 0; i < m_vecParameterValues.size(); ++i) {
        const CProjectParameterValue empty;
        // A null entry is written as a default-constructed value, so the numbering has no gaps
        // below ParamValCount.
        const CProjectParameterValue& value = m_vecParameterValues[i] ? *m_vecParameterValues[i] : empty;
        list.SetProperty(Indexed(u"PVID%d", i), static_cast<int32_t>(value.GetId()));
        list.SetProperty(Indexed(u"PVPARAMID%d", i), static_cast<int32_t>(value.GetParameterId()));
        list.SetProperty(Indexed(u"PVVAL%d", i), value.GetValue());
        list.SetProperty(Indexed(u"PVDEL%d", i), value.IsDeleted());
    }
    list.SetProperty(u"Deleted", m_bDeleted);
    return list.GetString();
}

void CRoute::MergeReferencesFrom(const CRoute& stored)
{
    for (const CRouteFields::CTarget& target : CRouteFields::s_arrTargets) {
        const LONG nEdited = this->*target.pId;
        // An edited target stands only if it is flagged as changed and usable. With agent 7
        // stored, a flagged 0 clears the agent, an unflagged 9 gives 7, and a 12 that was read as
        // -2 gives 7 even when flagged.
        bool bTakeStored = nEdited == UNKNOWN_REFERENCE || nEdited == MISSING_TARGET || !(this->*target.pChanged);
        // A project may have gone between the read and the merge.
        if (target.pId == &CRoute::m_nProjectId && nEdited > 0 && !CProject::Exists(nEdited)) bTakeStored = true;
        if (bTakeStored) this->*target.pId = stored.*target.pId;
    }
    // Only -2 is replaced; 0 and -1 stand, so a text without the key clears the fall-back.
    for (const CRouteFields::CFallBack& fallBack : CRouteFields::s_arrFallBacks)
        if (this->*fallBack.pId == UNKNOWN_REFERENCE) this->*fallBack.pId = stored.*fallBack.pId;
}

// The header declares these instantiations extern, so sources that include it rely on the ones
// made here; removing one can leave symbols unresolved at link time.
template class CLFObjectMap<CRoute>;
template class CLFObjectMapAccess<CRoute>;
template class CLFObjectLoop<CRoute>;
template class CLFObjectEdit<CRoute>;
template class CLFObjectMapClassBase<CRoute, CRoute>;
template class CLFObjectMapClass<CRoute, CRoute>;
