/*
 * Implements the location and the run-time state that says who works there. The configuration
 * fields live in the location itself, while the current agent and supervisor are reached through a
 * shared state object that Lock creates. XML and the property list report both kinds of data, but
 * equality looks at the configuration alone.
 */
#include "model/agents/location.h"

#include <memory>

#include "model/core/objecttype.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

// ---- CLocationSharedState -------------------------------------------------------------------------------

bool CLocationSharedState::IsEqual(const CXmlSerializable* pOther) const
{
    (void)pOther;
    // A string literal is never null, so its negation is false and the assertion fails on each
    // call, carrying the text with it.
    ASSERT(!"CLocationSharedState::IsEqual: location states are not compared");
    return false;
}

void CLocationSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObjectState::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlAtomicLong(pAttributes, u"CurrentAgentId", m_nCurrentAgentId);
    DeclareXmlAtomicLong(pAttributes, u"CurrentSupervisorId", m_nCurrentSupervisorId);
}

// ---- CLocation ------------------------------------------------------------------------------------------

CLocation::CLocation() : CQelObject(static_cast<SHORT>(EObjectType::Location)) {}

// Null or a foreign object ends here with false; another kind of root object passes this cast and
// is rejected by the cast to CLocation in IsEqualTo.
bool CLocation::IsEqual(const CXmlSerializable* pOther) const
{
    const CQelObject* pObject = dynamic_cast<const CQelObject*>(pOther);
    return pObject != nullptr && IsEqualTo(*pObject);
}

void CLocation::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"ComputerName", m_strComputerName);
    DeclareXmlShort(pAttributes, u"Type", m_nType);
    DeclareXmlString(pAttributes, u"PhoneNumber", m_strPhoneNumber);
    DeclareXmlLong(pAttributes, u"RestrictionId", m_nRestrictionId);
    DeclareXmlBool(pAttributes, u"AllowForCati", m_bAllowForCati);
    DeclareXmlBool(pAttributes, u"AllowForSupervisor", m_bAllowForSupervisor);
    // Output only: XML never changes who works at the location.
    DeclareXmlChild(pChildren, u"ObjectState", static_cast<XmlChildWriter>(&CLocation::WriteObjectStateXml), nullptr,
                    static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing), XML_CHILD_SHARED);
}

// Hands over a shared pointer, so the state stays alive for as long as the list holds it.
void CLocation::WriteObjectStateXml(const XmlChildArgs& args) const
{
    if (args.pSharedList == nullptr)
        return;
    if (auto pState = GetLocationState())
        args.pSharedList->push_back(pState);
}

std::shared_ptr<CLocationSharedState> CLocation::GetLocationState() const
{
    // Null when there is no state or it is of another kind; the accessors below all test for that.
    return std::dynamic_pointer_cast<CLocationSharedState>(GetState());
}

LONG CLocation::GetCurrentAgentId() const
{
    const auto pState = GetLocationState();
    // The same -1 is the state's initial value, so callers can't tell a missing state from an
    // unoccupied location.
    return pState ? pState->GetCurrentAgentId() : -1;
}

// Const because only the shared state changes, not the location, so it also works through a const
// location.
void CLocation::SetCurrentAgentId(LONG nAgentId) const
{
    if (const auto pState = GetLocationState())
        pState->SetCurrentAgentId(nAgentId);
}

LONG CLocation::GetCurrentSupervisorId() const
{
    const auto pState = GetLocationState();
    return pState ? pState->GetCurrentSupervisorId() : -1;
}

void CLocation::SetCurrentSupervisorId(LONG nAgentId) const
{
    if (const auto pState = GetLocationState())
        pState->SetCurrentSupervisorId(nAgentId);
}

void CLocation::Lock()
{
    // The state takes its id from m_nId, so the id must be set before this call. Each call builds
    // a new state with both user ids at -1.
    SetObjectState(std::make_shared<CLocationSharedState>(m_nId));
    CQelObject::Lock();
}

bool CLocation::IsEqualTo(const CQelObject& other) const
{
    if (this == &other)
        return true;
    const CLocation* pOther = dynamic_cast<const CLocation*>(&other);
    // The qualified call at the end runs the root's comparison; without the qualifier this method
    // would call itself endlessly.
    return pOther != nullptr && m_strComputerName == pOther->m_strComputerName && m_nType == pOther->m_nType &&
           m_strPhoneNumber == pOther->m_strPhoneNumber && m_nRestrictionId == pOther->m_nRestrictionId &&
           m_bAllowForCati == pOther->m_bAllowForCati && m_bAllowForSupervisor == pOther->m_bAllowForSupervisor &&
           CQelObject::IsEqualTo(other);
}

// Built by hand rather than from a field table, with keys that partly differ from the XML names,
// such as CompName for ComputerName and CatiUse for AllowForCati.
CString CLocation::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Desc", m_strDescription);
    list.SetProperty(u"CompName", m_strComputerName);
    list.SetProperty(u"Type", static_cast<int32_t>(m_nType));
    list.SetProperty(u"Number", m_strPhoneNumber);
    list.SetProperty(u"Restriction", static_cast<int32_t>(m_nRestrictionId));
    // Who works here now, as the shared state says at this moment.
    list.SetProperty(u"Agent", static_cast<int32_t>(GetCurrentAgentId()));
    // Loaded separately from the agent id, so a change between the two calls may show in one value
    // and not in the other.
    list.SetProperty(u"Supervisor", static_cast<int32_t>(GetCurrentSupervisorId()));
    list.SetProperty(u"Deleted", m_bDeleted);
    list.SetProperty(u"CatiUse", m_bAllowForCati);
    list.SetProperty(u"SuperUse", m_bAllowForSupervisor);
    return list.GetString();
}

// Counterparts of the header's extern template declarations; a template added to one list needs
// its line in the other.
template class CLFObjectMap<CLocation>;
template class CLFObjectMapAccess<CLocation>;
template class CLFObjectLoop<CLocation>;
template class CLFObjectEdit<CLocation>;
template class CLFObjectMapClassBase<CLocation, CLocation>;
template class CLFObjectMapClass<CLocation, CLocation>;
