// The parts of the call details record: the agent entry and the three view serializers of its XML form.
#include <vector>

#include "infra/xml/xmlnode.h"
#include "model/core/sametime.h"
#include "model/contacts/calldetails.h"
#include "platform/archive.h"
#include "platform/textcase.h"
#include "tevcmn/statictools.h"

// ---- Agent entry ----------------------------------------------------------------------------------------

bool CCallDetailsAgentEntry::IsEqualTo(const CCallDetailsAgentEntry& other) const
{
    // The fields are listed by hand here, in Serialize and in DefineXmlEntries, so a field added
    // to the class has to be added in all three places to be compared, archived and sent as XML.
    return m_nAgentId == other.m_nAgentId && m_nLocationId == other.m_nLocationId && m_strHostName == other.m_strHostName &&
           m_strIPAddress == other.m_strIPAddress && m_nOffsetAgent == other.m_nOffsetAgent &&
           m_nOffsetRespondent == other.m_nOffsetRespondent && m_bDisconnectedByAgent == other.m_bDisconnectedByAgent;
}

bool CCallDetailsAgentEntry::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null both for a null pointer and for an object of another class, so either
    // one compares as unequal instead of failing.
    const auto* p = dynamic_cast<const CCallDetailsAgentEntry*>(pOther);
    return p && IsEqualTo(*p);
}

// The archive form is purely positional, with no names, count or version in it. The storing and
// the loading branch must therefore keep the same fields in the same order; one extra or swapped
// field on one side shifts everything read after it, including the next entries in the same
// archive.
void CCallDetailsAgentEntry::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The casts fix each number at four bytes in the archive, whatever width LONG has, and the
        // flag at one byte.
        ar << static_cast<int32_t>(m_nAgentId) << static_cast<int32_t>(m_nLocationId) << m_strHostName << m_strIPAddress
           << static_cast<int32_t>(m_nOffsetAgent) << static_cast<int32_t>(m_nOffsetRespondent)
           << static_cast<BYTE>(m_bDisconnectedByAgent ? 1 : 0);
    } else {
        // The flag is loaded through a byte because it was stored as one; any value other than 0
        // counts as true.
        BYTE byDisconnected = 0;
        ar >> m_nAgentId >> m_nLocationId >> m_strHostName >> m_strIPAddress >> m_nOffsetAgent >> m_nOffsetRespondent >>
            byDisconnected;
        m_bDisconnectedByAgent = byDisconnected != 0;
    }
}

void CCallDetailsAgentEntry::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The id is the one entry marked as key, yet it need not be unique within a call: two agents
    // hidden by the requester's rights both carry -1.
    DeclareXmlLong(pAttributes, u"AgentId", m_nAgentId, XML_KEY);
    DeclareXmlString(pAttributes, u"HostName", m_strHostName);
    DeclareXmlString(pAttributes, u"IPAddress", m_strIPAddress);
    DeclareXmlLong(pAttributes, u"LocationId", m_nLocationId);
    DeclareXmlInt(pAttributes, u"OffsetAgent", m_nOffsetAgent);
    DeclareXmlInt(pAttributes, u"OffsetRespondent", m_nOffsetRespondent);
    DeclareXmlBool(pAttributes, u"DisconnectedByAgent", m_bDisconnectedByAgent);
}

// ---- Time serializer ------------------------------------------------------------------------------------

bool CCallDetailsTimeSerializer::IsEqualTo(const CCallDetailsTimeSerializer& other) const
{
    // This test comes before the null check, so a view without a record still equals itself, while
    // two separate views without records are unequal.
    if (&other == this) return true;
    if (!m_pDetails || !other.m_pDetails) return false;
    const CCallDetails& a = *m_pDetails;
    const CCallDetails& b = *other.m_pDetails;
    // The durations must match exactly, but the two points in time go through IsSameTime: a
    // COleDateTime is a floating-point count of days, and rounding could make an exact comparison
    // fail for the same moment.
    return a.m_nCallTime == b.m_nCallTime && a.m_nNumberEnteringTime == b.m_nNumberEnteringTime &&
           a.m_nClericalTime == b.m_nClericalTime && a.m_nOnHoldTime == b.m_nOnHoldTime &&
           a.m_nProcessingTime == b.m_nProcessingTime && a.m_nQueueTime == b.m_nQueueTime &&
           IsSameTime(a.m_odtLastRecoverTime, b.m_odtLastRecoverTime) && a.m_nRingingTime == b.m_nRingingTime &&
           a.m_nScenarioTime == b.m_nScenarioTime && a.m_nSpeakingTime == b.m_nSpeakingTime &&
           IsSameTime(a.m_odtStartTime, b.m_odtStartTime) && a.m_nTotalTime == b.m_nTotalTime;
}

bool CCallDetailsTimeSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CCallDetailsTimeSerializer*>(pOther);
    return p && IsEqualTo(*p);
}

void CCallDetailsTimeSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // Without a record there is nothing to bind the entries to, so only those of the base class
    // are declared.
    if (!m_pDetails) return;
    const CCallDetails& d = *m_pDetails;
    DeclareXmlInt(pAttributes, u"CallTime", d.m_nCallTime);
    DeclareXmlInt(pAttributes, u"NumberEnteringTime", d.m_nNumberEnteringTime);
    DeclareXmlInt(pAttributes, u"ClericalTime", d.m_nClericalTime);
    DeclareXmlInt(pAttributes, u"OnHoldTime", d.m_nOnHoldTime);
    DeclareXmlInt(pAttributes, u"ProcessingTime", d.m_nProcessingTime);
    DeclareXmlInt(pAttributes, u"QueueTime", d.m_nQueueTime);
    // This value belongs to the contact but travels with the times. The contact view neither
    // declares nor compares it, so two contact views can be equal while their recovery times
    // differ.
    DeclareXmlDateTime(pAttributes, u"LastRecoverTime", d.m_odtLastRecoverTime);
    DeclareXmlInt(pAttributes, u"RingingTime", d.m_nRingingTime);
    DeclareXmlInt(pAttributes, u"ScenarioTime", d.m_nScenarioTime);
    DeclareXmlInt(pAttributes, u"SpeakingTime", d.m_nSpeakingTime);
    DeclareXmlDateTime(pAttributes, u"StartTime", d.m_odtStartTime);
    DeclareXmlInt(pAttributes, u"TotalTime", d.m_nTotalTime);
}

// ---- Interview serializer -------------------------------------------------------------------------------

bool CCallDetailsInterviewSerializer::IsEqualTo(const CCallDetailsInterviewSerializer& other) const
{
    if (&other == this) return true;
    if (!m_pDetails || !other.m_pDetails) return false;
    const CCallDetails& a = *m_pDetails;
    const CCallDetails& b = *other.m_pDetails;
    // What is compared is the content of the two records, not the pointers, so views on different
    // records are equal when these five values agree.
    return a.m_guidInterviewId == b.m_guidInterviewId && a.m_nSurveyInterviewId == b.m_nSurveyInterviewId &&
           a.m_bInterviewFiltered == b.m_bInterviewFiltered && a.m_nTaskId == b.m_nTaskId && a.m_nTaskType == b.m_nTaskType;
}

bool CCallDetailsInterviewSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CCallDetailsInterviewSerializer*>(pOther);
    return p && IsEqualTo(*p);
}

void CCallDetailsInterviewSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    if (!m_pDetails) return;
    const CCallDetails& d = *m_pDetails;
    DeclareXmlGuid(pAttributes, u"InterviewId", d.m_guidInterviewId);
    DeclareXmlLong(pAttributes, u"SurveyInterviewId", d.m_nSurveyInterviewId);
    DeclareXmlBool(pAttributes, u"InterviewFiltered", d.m_bInterviewFiltered);
    DeclareXmlLong(pAttributes, u"TaskId", d.m_nTaskId);
    // A record without a task holds -1 here, so the value is not limited to the task types from 0
    // upwards.
    DeclareXmlEnum(pAttributes, u"TaskType", d.m_nTaskType);
}

// ---- Contact serializer ---------------------------------------------------------------------------------

bool CCallDetailsContactSerializer::IsEqualTo(const CCallDetailsContactSerializer& other) const
{
    if (&other == this) return true;
    if (!m_pDetails || !other.m_pDetails) return false;
    const CCallDetails& a = *m_pDetails;
    const CCallDetails& b = *other.m_pDetails;
    // The field names are compared as whole arrays, so their number and order count: "A", "B"
    // differs from "B", "A". Two contacts of one list with different field values can still be
    // equal once their ids, status, mode and the two indexes agree.
    return a.m_nListId == b.m_nListId && a.m_nContactId == b.m_nContactId && a.m_nContactStatus == b.m_nContactStatus &&
           a.m_nContactMode == b.m_nContactMode && a.m_nPhoneNumberFieldIndex == b.m_nPhoneNumberFieldIndex &&
           a.m_nEmailAddressFieldIndex == b.m_nEmailAddressFieldIndex && a.m_arrFieldNames == b.m_arrFieldNames;
}

bool CCallDetailsContactSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CCallDetailsContactSerializer*>(pOther);
    return p && IsEqualTo(*p);
}

void CCallDetailsContactSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    if (!m_pDetails) return;
    const CCallDetails& d = *m_pDetails;
    DeclareXmlLong(pAttributes, u"ListId", d.m_nListId);
    DeclareXmlLong(pAttributes, u"ContactId", d.m_nContactId);
    DeclareXmlEnum(pAttributes, u"ContactStatus", d.m_nContactStatus);
    DeclareXmlEnum(pAttributes, u"ContactMode", d.m_nContactMode);
    // The three indexes are positions in the field arrays, with -1 for none, so they have a
    // meaning only together with the order of the elements under "Fields".
    DeclareXmlInt(pAttributes, u"ExternalUniqueIdFieldIndex", d.m_nExternalUniqueIdFieldIndex);
    DeclareXmlInt(pAttributes, u"PhoneNumberFieldIndex", d.m_nPhoneNumberFieldIndex);
    DeclareXmlInt(pAttributes, u"EmailAddressFieldIndex", d.m_nEmailAddressFieldIndex);
    using Self = CCallDetailsContactSerializer;
    // The casts turn pointers to this class's methods into the general callback types, so the pair
    // may only be called on an object of this class. WriteFields and ReadFields have to agree on
    // the element format.
    DeclareXmlChild(pChildren, u"Fields", static_cast<XmlChildWriter>(&Self::WriteFields),
                    static_cast<XmlChildReader>(&Self::ReadFields), nullptr, XML_CHILD_WRAP | XML_CHILD_DIRECT);
}

void CCallDetailsContactSerializer::WriteFields(const XmlChildArgs& args) const
{
    if (!args.pOut || !m_pDetails) return;
    const CCallDetails& d = *m_pDetails;
    // The loop runs over the names and indexes the values with the same position, so it relies on
    // both arrays having one length. Array order is kept because the field indexes refer to it.
    for (size_t i = 0; i < d.m_arrFieldNames.size(); ++i) {
        const COleVariant& value = d.m_arrFieldValues[i];
        // Name and value are escaped, since a quote or an ampersand in them would break the
        // attribute; the type is plain digits and needs none. An integer field of type VT_I4 is
        // written with Type="3", a text of type VT_BSTR with Type="8". The escaped temporaries
        // live until the end of the statement, so their GetString pointers stay valid during the
        // call.
        args.pOut->AppendFormat(u"<%s %s=\"%s\" %s=\"%u\" %s=\"%s\" />", u"Field", u"Name",
                                XmlEscape(d.m_arrFieldNames[i]).GetString(), u"Type", static_cast<UINT>(value.vt), u"Value",
                                XmlEscape(CStaticTools::VariantToString(value, true)).GetString());
    }
}

void CCallDetailsContactSerializer::ReadFields(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    (void)nContext;
    if (!m_pDetails) return;
    CCallDetails& d = *m_pDetails;
    // Clearing comes before the node check, so a null node leaves the record with no fields, and a
    // second read replaces the fields instead of appending to them.
    d.RemoveAllFields();
    if (!pNode) return;
    std::vector<const _tagXMLAttr*> arrAttributes;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Text or comments between the elements are skipped here and do not count as fields.
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        arrAttributes.clear();
        for (const _tagXMLAttr* pAttr : pChild->m_arrAttributes) arrAttributes.push_back(pAttr);
        // Three attributes are required, but not three different ones: Name="A" Name="B" Type="8"
        // passes and gives a field "A" with an empty value, because the loop below ends with the
        // first Name.
        if (arrAttributes.size() != 3) continue;
        CString strName, strType, strValue;
        bool bBad = false;
        // From the last to the first, so that of a repeated name the first one wins.
        for (auto it = arrAttributes.rbegin(); it != arrAttributes.rend() && !bBad; ++it) {
            const std::u16string_view name = (*it)->m_strName.view();
            // Attribute names match in any letter case. One unknown name rejects the whole
            // element, so a new attribute in WriteFields would make this reader drop every field
            // until it is added here too.
            if (CompareNoCase16(name, u"Name") == 0)
                strName = XmlUnescape((*it)->m_strValue.ToString());
            else if (CompareNoCase16(name, u"Type") == 0)
                strType = (*it)->m_strValue.ToString();
            else if (CompareNoCase16(name, u"Value") == 0)
                strValue = XmlUnescape((*it)->m_strValue.ToString());
            else
                bBad = true;
        }
        if (bBad) continue;
        const auto vt = static_cast<VARTYPE>(CStaticTools::ToLong(strType));
        // The type number decides which kind of variant the text is turned back into. The last
        // argument is true here and in the VariantToString call of WriteFields; the two
        // conversions are a pair and should change together.
        d.AddField(strName, CStaticTools::StringToVariant(strValue, vt, true));
    }
}
