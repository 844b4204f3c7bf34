// The agent's two travelling forms: the XML element "Agent" and the short-key property list.
#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/agents/agent.h"
#include "model/agents/agentmembership.h"
#include "model/agents/agentsharedstate.h"
#include "model/blocks/agentalarmsettingsserializer.h"
#include "model/blocks/agentpausealarmsettingsserializer.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/referenceids.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// How writers send a reference: -1 for an object that is gone or deleted; ids of 0 and below as they are.
template <class T>
LONG WrittenId(LONG nId)
{
    // The condition groups as (nId <= 0 || exists) ? nId : -1. So 0 stays 0 and -2 stays -2
    // without a lookup, 12 stays 12 while the object lives, and 12 becomes -1 once it is deleted.
    return nId <= 0 || T::ExistsNotDeleted(nId) ? nId : -1;
}

// How readers take a received reference: -2 for an id that names no object (deleted ones count).
template <class T>
LONG ReceivedId(LONG nId)
{
    // An unknown 12 becomes -2, while -1 and 0 pass unchanged. The id of a deleted object is kept
    // here, although WrittenId would send it on as -1.
    return nId > 0 && !T::Exists(nId) ? -2 : nId;
}

template <class T>
void DeclareBlock(const XmlEntryMapPtr& pChildren, const CAgent* pOwner, const char16_t* pszName)
{
    // A null map means that no child entries are wanted. Assigning by name replaces an entry
    // already declared under the same one.
    if (pChildren)
        (*pChildren)[pszName] = std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<T>>(pOwner, CString(pszName));
}

}  // namespace

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::TextAccessors;

void CAgent::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    // The base class puts its entries into the same two maps. The alias below hides
    // propertyfields::Self inside this method, so Self means the class here and not the template.
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    using Self = CAgent;
    DeclareXmlString(pAttributes, u"LastName", m_strLastName);
    DeclareXmlString(pAttributes, u"FirstName", m_strFirstName);
    DeclareXmlString(pAttributes, u"UserName", m_strUserName);
    DeclareXmlString(pAttributes, u"Broker", m_strBroker);
    DeclareXmlString(pAttributes, u"Address1", m_strAddress1);
    DeclareXmlString(pAttributes, u"Address2", m_strAddress2);
    DeclareXmlString(pAttributes, u"EmailAddress", m_strEmailAddress);
    DeclareXmlLong(pAttributes, u"MaxNumberOfSimultaneousContacts", m_nMaxNumberOfSimultaneousContacts);
    DeclareXmlString(pAttributes, u"NTAccount", m_strNTAccount);
    // The reference ids need their own methods because dead references are translated on the way
    // out and on the way in. The casts to the base class's member pointer types are valid only as
    // long as the methods are called on a CAgent.
    DeclareXmlCustomAttribute(pAttributes, u"CoverageRouteId", static_cast<XmlAttributeWriter>(&Self::WriteCoverageRouteIdXml),
                              static_cast<XmlAttributeReader>(&Self::ReadCoverageRouteIdXml),
                              static_cast<XmlAttributeComparer>(&Self::CompareCoverageRouteId));
    DeclareXmlCustomAttribute(pAttributes, u"RestrictionId", static_cast<XmlAttributeWriter>(&Self::WriteRestrictionIdXml),
                              static_cast<XmlAttributeReader>(&Self::ReadRestrictionIdXml),
                              static_cast<XmlAttributeComparer>(&Self::CompareRestrictionId));
    DeclareXmlBool(pAttributes, u"RecordAllCalls", m_bRecordAllCalls);
    DeclareXmlBool(pAttributes, u"RecordAllCallsInStereo", m_bRecordAllCallsInStereo);
    DeclareXmlBool(pAttributes, u"SoftPhoneTraceEnabled", m_bSoftPhoneTraceEnabled);

    // The same collector serves writing and comparing, so both see the same object. It hands out
    // the address of a member, hence no XML_CHILD_SHARED flag.
    DeclareXmlChild(pChildren, u"ObjectSkillValue", static_cast<XmlChildWriter>(&Self::CollectSkillValues),
                    static_cast<XmlChildReader>(&Self::ReadSkillValues), static_cast<XmlChildWriter>(&Self::CollectSkillValues), 0);
    DeclareBlock<CAgentAlarmSettingsSerializer>(pChildren, this, u"AlarmSettings");
    DeclareBlock<CAgentPauseAlarmSettingsSerializer>(pChildren, this, u"PauseAlarmSettings");
    // Flagged as shared because CollectMemberships makes a new serializer on each call, and the
    // shared list has to keep it alive. The outbound group has no attribute above, since
    // ReadMemberships takes it from this element.
    DeclareXmlChild(pChildren, u"Memberships", static_cast<XmlChildWriter>(&Self::CollectMemberships),
                    static_cast<XmlChildReader>(&Self::ReadMemberships), static_cast<XmlChildWriter>(&Self::CollectMemberships),
                    XML_CHILD_SHARED);
    // Written, never read back, never compared.
    DeclareXmlChild(pChildren, u"ObjectState", static_cast<XmlChildWriter>(&Self::CollectObjectState), nullptr,
                    static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing), XML_CHILD_SHARED);
}

void CAgent::WriteCoverageRouteIdXml(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The closing blank separates this attribute from the next one. A deleted route gives
    // CoverageRouteId="-1", while the stored id stays as it was.
    strOut.AppendFormat(u"%s=\"%ld\" ", u"CoverageRouteId", WrittenId<CRoute>(m_nCoverageRouteId));
}

void CAgent::WriteRestrictionIdXml(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%ld\" ", u"RestrictionId", WrittenId<CRestriction>(m_nRestrictionId));
}

void CAgent::ReadCoverageRouteIdXml(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // The lookup happens while reading, so the routes must be known before the agents that refer
    // to them; otherwise the received number is lost and -2 is kept.
    m_nCoverageRouteId = ReceivedId<CRoute>(CStaticTools::ToLong(strValue));
}

void CAgent::ReadRestrictionIdXml(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // As with routes, the restrictions have to be there first, or the reference turns into -2.
    m_nRestrictionId = ReceivedId<CRestriction>(CStaticTools::ToLong(strValue));
}

bool CAgent::CompareCoverageRouteId(const CXmlAttributeSerializationEntry*, const CXmlAttributeSerializationEntry*,
                                    const CXmlSerializable* pOther) const
{
    // A null or an object of another class makes the cast give null and counts as different. The
    // stored ids are compared, not the written ones: agents with the deleted routes 12 and 15 both
    // write -1, yet they differ.
    const CAgent* pAgent = dynamic_cast<const CAgent*>(pOther);
    return pAgent != nullptr && pAgent->m_nCoverageRouteId == m_nCoverageRouteId;
}

bool CAgent::CompareRestrictionId(const CXmlAttributeSerializationEntry*, const CXmlAttributeSerializationEntry*,
                                  const CXmlSerializable* pOther) const
{
    // Stored ids count here too, so -1 and -2 are different values although neither names a
    // restriction.
    const CAgent* pAgent = dynamic_cast<const CAgent*>(pOther);
    return pAgent != nullptr && pAgent->m_nRestrictionId == m_nRestrictionId;
}

void CAgent::CollectSkillValues(const XmlChildArgs& args) const
{
    // The list gets a plain pointer into this agent and owns nothing, so it must not be used after
    // the agent is gone.
    if (args.pList)
        args.pList->push_back(&m_skillValues);
}

void CAgent::ReadSkillValues(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_skillValues.LoadFromXml(pNode, nContext);
}

void CAgent::CollectMemberships(const XmlChildArgs& args) const
{
    // The serializer is bound to this agent by a plain pointer: the shared list keeps the
    // serializer alive, but not the agent.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CAgentMembershipSerializer>(this));
}

void CAgent::ReadMemberships(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // nContext carries the address of the caller's membership array. This method sets nothing on
    // the agent itself, so without an array there is nowhere to put the result and the element is
    // skipped.
    if (pNode == nullptr || nContext == 0)
        return;
    // The cast cannot be checked: whoever starts the read must pass a CAgentMembershipArray as the
    // context, and nothing else.
    CAgentMembershipParams params(reinterpret_cast<CAgentMembershipArray*>(nContext), true);
    for (int i = 0; const _tagXMLAttr* pAttr = pNode->AttributeAt(i); ++i) {
        const CString strName(static_cast<LPCTSTR>(pAttr->m_strName));
        const CString strValue(static_cast<LPCTSTR>(pAttr->m_strValue));
        // The outbound group is a single id and not a list, so it is handled apart from the three
        // maps. It is passed on as received, without the ReceivedId translation.
        if (strName.CompareNoCase(u"OutboundGroupId") == 0) {
            params.SetOutboundGroupId(CStaticTools::ToLong(strValue));
            continue;
        }
        // The name only picks the setter, so the parsing below is written once for all three kinds
        // of group.
        void (CAgentMembershipParams::*pfnSet)(CAgentGroupMemberships*) = nullptr;
        if (strName.CompareNoCase(u"InboundGroups") == 0)
            pfnSet = &CAgentMembershipParams::SetInboundGroups;
        else if (strName.CompareNoCase(u"CapiGroups") == 0)
            pfnSet = &CAgentMembershipParams::SetCapiGroups;
        else if (strName.CompareNoCase(u"CodingGroups") == 0)
            pfnSet = &CAgentMembershipParams::SetCodingGroups;
        // Unknown attributes are skipped before a map is made for them, so an element with
        // additional attributes can still be read.
        if (pfnSet == nullptr)
            continue;
        // The unique_ptr owns the map while the text is parsed, so an exception there does not
        // leak it. release() then gives up ownership, and the setter receives a plain pointer.
        auto pMap = std::make_unique<CAgentGroupMemberships>();
        CAgentMembershipSerializer::ParseMemberships(strValue, *pMap);
        (params.*pfnSet)(pMap.release());
    }
}

void CAgent::CollectObjectState(const XmlChildArgs& args) const
{
    if (args.pSharedList == nullptr)
        return;
    // The live state itself is handed over, not a copy, so fields written one after another may
    // come from different moments. An agent without a state gets no ObjectState element.
    if (auto pState = GetAgentState())
        args.pSharedList->push_back(pState);
}

// ---- Property list --------------------------------------------------------------------------------------

CString CAgent::ToPropertyList() const
{
    // The run-time state is not in this text; WriteStateToPropertyList puts it into a list
    // separately.
    CPropertyList list;
    WritePropertyList(list);
    return list.GetString();
}

void CAgent::FromPropertyList(const CString& strText)
{
    ReadPropertyList(CPropertyList(strText, false));
}

// Each row serves both directions. The keys are a format of their own and differ from the XML
// names, such as Email for EmailAddress and RouteId for CoverageRouteId, so renaming one breaks
// the exchange with the other side. Keep LastName and FirstName above UserName, whose reader
// builds the display name.
const propertyfields::SField CAgent::s_arrPropertyFields[] = {
    Field<CAgent, &CAgent::m_nId>(u"Id"),
    Field<CAgent, &CAgent::m_strLastName>(u"LastName"),
    // Older clients send the first name under a misspelt key, which wins when present.
    Custom(
        u"FirstName",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            // Only the correct key is written; the misspelt one is accepted when reading but not
            // sent.
            list.SetProperty(pszKey, Self<CAgent>(p).m_strFirstName);
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CAgent& agent = Self<CAgent>(p);
            // The second lookup runs only when the first finds nothing: FirstLame=A with
            // FirstName=B gives A, and FirstName=B alone gives B.
            if (!list.GetProperty(u"FirstLame", agent.m_strFirstName))
                list.GetProperty(pszKey, agent.m_strFirstName);
        }),
    // The object's name follows the names read.
    Custom(
        u"UserName",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CAgent>(p).m_strUserName);
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CAgent& agent = Self<CAgent>(p);
            list.GetProperty(pszKey, agent.m_strUserName);
            // This is why the row is not a plain Field: m_strName is derived and has no row of its
            // own, so it must be rebuilt after the user name has been read, or it would keep the
            // old name.
            agent.m_strName = agent.GetDisplayName();
        }),
    Field<CAgent, &CAgent::m_strDescription>(u"Desc"),
    Field<CAgent, &CAgent::m_strBroker>(u"Broker"),
    Field<CAgent, &CAgent::m_strAddress1>(u"Address1"),
    Field<CAgent, &CAgent::m_strAddress2>(u"Address2"),
    Field<CAgent, &CAgent::m_strEmailAddress>(u"Email"),
    Field<CAgent, &CAgent::m_nMaxNumberOfSimultaneousContacts>(u"MaxNrOfContacts"),
    Field<CAgent, &CAgent::m_strEncryptedPassword>(u"EncrPwd"),
    Field<CAgent, &CAgent::m_strNTAccount>(u"NTAccount"),
    referenceids::Row<CAgent, &CAgent::m_nOutboundGroupId, COutboundGroup>(u"OutboundGroupId"),
    referenceids::Row<CAgent, &CAgent::m_nCoverageRouteId, CRoute>(u"RouteId"),
    referenceids::Row<CAgent, &CAgent::m_nRestrictionId, CRestriction>(u"RestrictionId"),
    Field<CAgent, &CAgent::m_bRecordAllCalls>(u"Record"),
    Field<CAgent, &CAgent::m_bRecordAllCallsInStereo>(u"RecordStereo"),
    Field<CAgent, &CAgent::m_bDeleted>(u"Deleted"),
    propertyfields::TextForm<CAgent, &CAgent::m_skillValues>(u"Skills"),
    TextAccessors<CAgent, &CAgent::GetAlarmsString, &CAgent::SetAlarmsFromString>(u"Alarms"),
    TextAccessors<CAgent, &CAgent::GetPauseAlarmsString, &CAgent::SetPauseAlarmsFromString>(u"AlarmPauses"),
    Field<CAgent, &CAgent::m_bSoftPhoneTraceEnabled>(u"IsSoftPhoneTrace"),
};

void CAgent::WritePropertyList(CPropertyList& list) const
{
    // The rows are added to the caller's list, so a caller can combine them with other properties
    // in one text.
    propertyfields::Write(list, *this, s_arrPropertyFields);
}

void CAgent::ReadPropertyList(const CPropertyList& list)
{
    // Uses the same table as writing, so a new row takes part in both directions at once.
    propertyfields::Read(list, *this, s_arrPropertyFields);
}

