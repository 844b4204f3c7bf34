// The call details record: equality, its XML form and its short-key property-list form.
#include "model/contacts/calldetails.h"

#include <algorithm>
#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/core/propertyfields.h"
#include "model/core/sametime.h"
#include "model/xml/xmlvaluetext.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Builds the key of one entry in a repeated group from the prefix and an index counted from 0, so
// FN and 2 give FN2. The prefixes VAT1 and VAT2 end in a digit themselves: agent 0 has VAT10 and
// VAT20, which stay distinct because the digit after VAT differs.
CString IndexedKey(LPCTSTR pszPrefix, size_t nIndex)
{
    CString strKey;
    strKey.Format(u"%s%ld", pszPrefix, static_cast<LONG>(nIndex));
    return strKey;
}

// A count a text states reads as at most the number of entries the text holds, so that a forged count
// drives no work beyond the data present.
size_t StatedCount(const CPropertyList& list, LPCTSTR pszKey)
{
    const LONG nCount = list.GetPropertyLong(pszKey, 0);
    if (nCount <= 0) return 0;
    // A true count is not cut, since each field adds three entries and each agent seven besides
    // the count. In a text of 7 entries that holds 2 fields, a stated 2 stays 2, while a stated
    // 1000 becomes 7.
    return static_cast<size_t>(std::min<LONG>(nCount, list.GetCount()));
}

// A missing key empties the ids.
void ReadIds(const CPropertyList& list, LPCTSTR pszKey, std::vector<LONG>& vecIds)
{
    vecIds.clear();
    if (list.HasProperty(pszKey)) xmlvalue::TextToLongVector(list.GetPropertyString(pszKey), vecIds);
}

}  // namespace

// A newly made COleDateTime is valid and stands for 30 December 1899, so both times are set to
// null explicitly to show that no time is known yet.
CCallDetails::CCallDetails()
{
    m_odtStartTime.SetStatus(COleDateTime::null);
    m_odtLastRecoverTime.SetStatus(COleDateTime::null);
}

// Names and values lie in two parallel arrays: value i belongs to name i. Both have to grow and
// shrink together, here and in RemoveAllFields, because the property list writer takes the value
// at each name's index without checking the length. Names are not compared, so adding the same
// name twice gives two fields.
void CCallDetails::AddField(const CString& strName, const COleVariant& value)
{
    m_arrFieldNames.push_back(strName);
    m_arrFieldValues.push_back(value);
}

void CCallDetails::RemoveAllFields()
{
    m_arrFieldNames.clear();
    m_arrFieldValues.clear();
}

// Searches from the end for the last entry with an agent id above 0. With the ids 5, 0, 7, 0 the
// result is 2; -1 means there is none. The loop tests the index and lowers it in one step, because
// an unsigned index cannot drop below 0 to end the loop.
int CCallDetails::FindLastAgentIndex() const
{
    for (size_t i = m_arrAgents.size(); i-- > 0;)
        if (m_arrAgents[i].GetAgentId() > 0) return static_cast<int>(i);
    return -1;
}

// ---- Equality -------------------------------------------------------------------------------------------

bool CCallDetails::IsEqualTo(const CCallDetails& other) const
{
    if (&other == this) return true;
    // The plain members are compared before the arrays, and the two times go through IsSameTime
    // instead of ==. A member added to the class has to be added here too, or records that differ
    // only in it count as equal.
    const bool bScalars =
        m_nStatus == other.m_nStatus && m_bInbound == other.m_bInbound && m_nCallId == other.m_nCallId &&
        m_strExternalCallId == other.m_strExternalCallId && m_strDID == other.m_strDID && m_strCLI == other.m_strCLI &&
        m_nDialingMethod == other.m_nDialingMethod && m_nResult == other.m_nResult && m_nSubResult == other.m_nSubResult &&
        m_nDisconnectCause == other.m_nDisconnectCause && IsSameTime(m_odtStartTime, other.m_odtStartTime) &&
        m_nNumberEnteringTime == other.m_nNumberEnteringTime && m_nQueueTime == other.m_nQueueTime &&
        m_nScenarioTime == other.m_nScenarioTime && m_nRingingTime == other.m_nRingingTime &&
        m_nSpeakingTime == other.m_nSpeakingTime && m_nClericalTime == other.m_nClericalTime &&
        m_nProcessingTime == other.m_nProcessingTime && m_nOnHoldTime == other.m_nOnHoldTime &&
        m_nCallTime == other.m_nCallTime && m_nTotalTime == other.m_nTotalTime && m_nTaskId == other.m_nTaskId &&
        m_nTaskType == other.m_nTaskType && m_nSurveyInterviewId == other.m_nSurveyInterviewId &&
        m_bInterviewFiltered == other.m_bInterviewFiltered && m_guidInterviewId == other.m_guidInterviewId &&
        m_nListId == other.m_nListId && m_nContactId == other.m_nContactId && m_nContactStatus == other.m_nContactStatus &&
        m_nContactMode == other.m_nContactMode && m_nDerivation == other.m_nDerivation &&
        IsSameTime(m_odtLastRecoverTime, other.m_odtLastRecoverTime) &&
        m_nExternalUniqueIdFieldIndex == other.m_nExternalUniqueIdFieldIndex &&
        m_nPhoneNumberFieldIndex == other.m_nPhoneNumberFieldIndex &&
        m_nEmailAddressFieldIndex == other.m_nEmailAddressFieldIndex && m_nInboundNumberId == other.m_nInboundNumberId &&
        m_strRecordingFileLocation == other.m_strRecordingFileLocation;
    if (!bScalars) return false;
    // The sizes have to match before std::equal runs: it takes its length from the first range
    // alone and would read past the end of a shorter second one.
    if (m_arrAgents.size() != other.m_arrAgents.size() || m_arrInboundGroupIds.size() != other.m_arrInboundGroupIds.size() ||
        m_arrOutboundGroupIds.size() != other.m_arrOutboundGroupIds.size() || m_arrFieldNames != other.m_arrFieldNames ||
        m_arrFieldValues != other.m_arrFieldValues || m_strExtraInfo != other.m_strExtraInfo)
        return false;
    // Agents and group ids are compared position by position, so the same entries in another order
    // make the records differ.
    return std::equal(m_arrAgents.begin(), m_arrAgents.end(), other.m_arrAgents.begin(),
                      [](const CCallDetailsAgentEntry& a, const CCallDetailsAgentEntry& b) { return a.IsEqualTo(b); }) &&
           m_arrInboundGroupIds == other.m_arrInboundGroupIds && m_arrOutboundGroupIds == other.m_arrOutboundGroupIds;
}

bool CCallDetails::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer as well as for an object of another class, and both
    // count as unequal.
    const auto* p = dynamic_cast<const CCallDetails*>(pOther);
    return p && IsEqualTo(*p);
}

// ---- XML ------------------------------------------------------------------------------------------------

void CCallDetails::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    // The base class declares its entries first; the record's own go into the same two maps.
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The attribute names are part of the stored form: after a rename, XML written under the old
    // name no longer fills the member.
    DeclareXmlLong(pAttributes, u"CallId", m_nCallId, XML_KEY);
    DeclareXmlString(pAttributes, u"ExternalCallId", m_strExternalCallId);
    DeclareXmlInt(pAttributes, u"Status", m_nStatus);
    DeclareXmlBool(pAttributes, u"Inbound", m_bInbound);
    DeclareXmlString(pAttributes, u"DID", m_strDID);
    DeclareXmlString(pAttributes, u"CLI", m_strCLI);
    DeclareXmlLong(pAttributes, u"DialingMethod", m_nDialingMethod);
    DeclareXmlShort(pAttributes, u"Result", m_nResult);
    DeclareXmlShort(pAttributes, u"DisconnectCause", m_nDisconnectCause);
    DeclareXmlShort(pAttributes, u"SubResult", m_nSubResult);
    DeclareXmlInt(pAttributes, u"Derivation", m_nDerivation);
    DeclareXmlLong(pAttributes, u"InboundNumberId", m_nInboundNumberId);
    DeclareXmlString(pAttributes, u"RecordingFileLocation", m_strRecordingFileLocation);
    DeclareXmlLongVector(pAttributes, u"InboundGroupIds", m_arrInboundGroupIds);
    DeclareXmlLongVector(pAttributes, u"OutboundGroupIds", m_arrOutboundGroupIds);
    DeclareXmlString(pAttributes, u"ExtraInfo", m_strExtraInfo);

    using Self = CCallDetails;
    // Agents are objects of their own, so WriteAgents lists the entries themselves. The three
    // parts declared after them are plain members of the record and go through serializers made
    // for each call. The casts bring the member functions to the pointer types that
    // DeclareXmlChild takes.
    DeclareXmlChild(pChildren, u"Agents", static_cast<XmlChildWriter>(&Self::WriteAgents),
                    static_cast<XmlChildReader>(&Self::ReadAgents), static_cast<XmlChildWriter>(&Self::WriteAgents),
                    XML_CHILD_WRAP);
    DeclareXmlChild(pChildren, u"TimeDetails", static_cast<XmlChildWriter>(&Self::WriteTimeDetails),
                    static_cast<XmlChildReader>(&Self::ReadTimeDetails),
                    static_cast<XmlChildWriter>(&Self::WriteTimeDetails), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"ContactDetails", static_cast<XmlChildWriter>(&Self::WriteContactDetails),
                    static_cast<XmlChildReader>(&Self::ReadContactDetails),
                    static_cast<XmlChildWriter>(&Self::WriteContactDetails), XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"InterviewDetails", static_cast<XmlChildWriter>(&Self::WriteInterviewDetails),
                    static_cast<XmlChildReader>(&Self::ReadInterviewDetails),
                    static_cast<XmlChildWriter>(&Self::WriteInterviewDetails), XML_CHILD_SHARED);
}

// The list receives bare pointers into m_arrAgents. Agents must not be added or removed while it
// is in use, since the vector may then move its entries.
void CCallDetails::WriteAgents(const XmlChildArgs& args) const
{
    if (!args.pList) return;
    for (const CCallDetailsAgentEntry& entry : m_arrAgents) args.pList->push_back(&entry);
}

// The time values are members of this record, so a serializer pointing back to it acts as the
// child object. The shared list keeps the serializer alive after the return, but nothing does the
// same for the record, which has to outlive the list's entries. The contact and interview parts
// work in the same way.
void CCallDetails::WriteTimeDetails(const XmlChildArgs& args) const
{
    // The serializer takes a pointer to a changeable record, because ReadTimeDetails fills the
    // record through the same class; a const function therefore needs the const_cast.
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CCallDetailsTimeSerializer>(const_cast<CCallDetails*>(this)));
}

void CCallDetails::WriteContactDetails(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CCallDetailsContactSerializer>(const_cast<CCallDetails*>(this)));
}

void CCallDetails::WriteInterviewDetails(const XmlChildArgs& args) const
{
    if (args.pSharedList)
        args.pSharedList->push_back(std::make_shared<CCallDetailsInterviewSerializer>(const_cast<CCallDetails*>(this)));
}

// Reading replaces the agents: the old ones go first, so a missing node leaves the record without
// any. Each element below the node becomes one entry, whatever its name, in the order of the XML.
void CCallDetails::ReadAgents(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_arrAgents.clear();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Text or comments between the elements would otherwise turn into blank agents.
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        // The entry is created inside the vector and loaded there, so a filled entry need not be
        // copied in.
        m_arrAgents.emplace_back();
        m_arrAgents.back().LoadFromXml(pChild, nContext);
    }
}

void CCallDetails::ReadTimeDetails(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // The serializer is made for this one call and fills this record through the pointer it is
    // given, so there is nothing to copy back afterwards.
    LoadObjectFromXml(std::make_shared<CCallDetailsTimeSerializer>(this), pNode, nContext);
}

void CCallDetails::ReadContactDetails(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    LoadObjectFromXml(std::make_shared<CCallDetailsContactSerializer>(this), pNode, nContext);
}

void CCallDetails::ReadInterviewDetails(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    LoadObjectFromXml(std::make_shared<CCallDetailsInterviewSerializer>(this), pNode, nContext);
}

// ---- Property list --------------------------------------------------------------------------------------

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

// One table serves both directions: ToPropertyList and FromPropertyList use the same rows, so a
// member added here is both written and read. The keys are the stored form and have to stay unique
// and unchanged, or texts written earlier lose the value. Some look alike: ScTM is the scenario
// time, STM the speaking time and STT the start time.
const propertyfields::SField CCallDetails::s_arrPropertyFields[] = {
    Field<CCallDetails, &CCallDetails::m_nStatus>(u"STA"),
    Field<CCallDetails, &CCallDetails::m_bInbound>(u"INB"),
    Field<CCallDetails, &CCallDetails::m_nCallId>(u"CID"),
    Field<CCallDetails, &CCallDetails::m_strExternalCallId>(u"EID"),
    Field<CCallDetails, &CCallDetails::m_strDID>(u"DID"),
    Field<CCallDetails, &CCallDetails::m_strCLI>(u"CLI"),
    Field<CCallDetails, &CCallDetails::m_nDialingMethod>(u"DLM"),
    Field<CCallDetails, &CCallDetails::m_nResult>(u"MCR"),
    Field<CCallDetails, &CCallDetails::m_nSubResult>(u"SCR"),
    Field<CCallDetails, &CCallDetails::m_nDisconnectCause>(u"DCC"),
    Field<CCallDetails, &CCallDetails::m_odtStartTime>(u"STT"),
    Field<CCallDetails, &CCallDetails::m_nNumberEnteringTime>(u"NTM"),
    Field<CCallDetails, &CCallDetails::m_nQueueTime>(u"QTM"),
    Field<CCallDetails, &CCallDetails::m_nScenarioTime>(u"ScTM"),
    Field<CCallDetails, &CCallDetails::m_nRingingTime>(u"RTM"),
    Field<CCallDetails, &CCallDetails::m_nSpeakingTime>(u"STM"),
    Field<CCallDetails, &CCallDetails::m_nClericalTime>(u"CTM"),
    Field<CCallDetails, &CCallDetails::m_nProcessingTime>(u"PTM"),
    Field<CCallDetails, &CCallDetails::m_nOnHoldTime>(u"OTM"),
    Field<CCallDetails, &CCallDetails::m_nCallTime>(u"TCT"),
    Field<CCallDetails, &CCallDetails::m_nTotalTime>(u"TTM"),
    Field<CCallDetails, &CCallDetails::m_nInboundNumberId>(u"INID"),
    Field<CCallDetails, &CCallDetails::m_strExtraInfo>(u"EXI"),
    Field<CCallDetails, &CCallDetails::m_nTaskId>(u"TID"),
    Field<CCallDetails, &CCallDetails::m_nTaskType>(u"TTP"),
    Field<CCallDetails, &CCallDetails::m_nSurveyInterviewId>(u"IID"),
    Field<CCallDetails, &CCallDetails::m_bInterviewFiltered>(u"IFT"),
    // A missing or malformed GUID reads as the null GUID.
    Custom(
        u"IGD",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CCallDetails>(p).m_guidInterviewId.ToString());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            Self<CCallDetails>(p).m_guidInterviewId = CGuid(list.GetPropertyString(pszKey, u""));
        }),
    Field<CCallDetails, &CCallDetails::m_nListId>(u"LID"),
    Field<CCallDetails, &CCallDetails::m_nContactId>(u"CNT"),
    Field<CCallDetails, &CCallDetails::m_nContactStatus>(u"CST"),
    Field<CCallDetails, &CCallDetails::m_nContactMode>(u"CMD"),
    Field<CCallDetails, &CCallDetails::m_nDerivation>(u"DRV"),
    Field<CCallDetails, &CCallDetails::m_odtLastRecoverTime>(u"RCT"),
    Field<CCallDetails, &CCallDetails::m_nExternalUniqueIdFieldIndex>(u"EXF"),
    Field<CCallDetails, &CCallDetails::m_nPhoneNumberFieldIndex>(u"PHF"),
    Field<CCallDetails, &CCallDetails::m_nEmailAddressFieldIndex>(u"EMF"),
    Field<CCallDetails, &CCallDetails::m_strRecordingFileLocation>(u"RFL"),
    // The count, then name, variant type and value of each field.
    Custom(
        u"FLC",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const CCallDetails& details = Self<CCallDetails>(p);
            // Two fields give FLC as 2, then FN0, FT0, FV0, FN1, FT1 and FV1. The reader goes by
            // this count and does not look for further indexes.
            list.SetProperty(pszKey, static_cast<int64_t>(details.m_arrFieldNames.size()));
            for (size_t i = 0; i < details.m_arrFieldNames.size(); ++i) {
                const COleVariant& value = details.m_arrFieldValues[i];
                list.SetProperty(IndexedKey(u"FN", i), details.m_arrFieldNames[i]);
                // The type is stored because the text alone cannot tell it: the number 5 and the
                // string "5" look the same.
                list.SetProperty(IndexedKey(u"FT", i), static_cast<int32_t>(value.vt));
                list.SetProperty(IndexedKey(u"FV", i), CStaticTools::VariantToString(value, true));
            }
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CCallDetails& details = Self<CCallDetails>(p);
            const size_t nFields = StatedCount(list, pszKey);
            for (size_t i = 0; i < nFields; ++i) {
                const CString strName = list.GetPropertyString(IndexedKey(u"FN", i), u"");
                // A missing type gives 0, which is VT_EMPTY, and a missing name or value gives an
                // empty string. A gap in the text therefore still yields a field, and the later
                // ones keep their places.
                const auto vt = static_cast<VARTYPE>(list.GetPropertyLong(IndexedKey(u"FT", i), 0));
                const CString strValue = list.GetPropertyString(IndexedKey(u"FV", i), u"");
                // The last argument matches the one the writer passes to VariantToString; the two
                // have to change together.
                details.AddField(strName, CStaticTools::StringToVariant(strValue, vt, true));
            }
        }),
    // The count, then each visible agent's entry.
    Custom(
        u"VAC",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const CCallDetails& details = Self<CCallDetails>(p);
            // The index in the keys is the entry's position, so the agents come back in the same
            // order, on which FindLastAgentIndex depends.
            list.SetProperty(pszKey, static_cast<int32_t>(details.m_arrAgents.size()));
            for (size_t i = 0; i < details.m_arrAgents.size(); ++i) {
                const CCallDetailsAgentEntry& agent = details.m_arrAgents[i];
                list.SetProperty(IndexedKey(u"VAA", i), static_cast<int32_t>(agent.GetAgentId()));
                list.SetProperty(IndexedKey(u"VAL", i), static_cast<int32_t>(agent.GetLocationId()));
                list.SetProperty(IndexedKey(u"VAH", i), agent.GetHostName());
                list.SetProperty(IndexedKey(u"VAI", i), agent.GetIPAddress());
                list.SetProperty(IndexedKey(u"VAD", i), agent.IsDisconnectedByAgent());
                list.SetProperty(IndexedKey(u"VAT1", i), static_cast<int32_t>(agent.GetOffsetAgent()));
                list.SetProperty(IndexedKey(u"VAT2", i), static_cast<int32_t>(agent.GetOffsetRespondent()));
            }
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CCallDetails& details = Self<CCallDetails>(p);
            // Entries the record already has are kept up to the new size, the surplus is dropped
            // and default entries fill the rest. A missing count leaves no agents.
            details.m_arrAgents.resize(StatedCount(list, pszKey));
            for (size_t i = 0; i < details.m_arrAgents.size(); ++i) {
                CCallDetailsAgentEntry& agent = details.m_arrAgents[i];
                // Each setter runs only when GetProperty reports its key as found, so a missing
                // key leaves the entry's present value, which in a new entry is the default. The
                // variables n and str are used for several keys in turn; a leftover from the
                // previous key is not stored, thanks to that check.
                LONG n = agent.GetAgentId();
                if (list.GetProperty(IndexedKey(u"VAA", i), n)) agent.SetAgentId(n);
                n = agent.GetLocationId();
                if (list.GetProperty(IndexedKey(u"VAL", i), n)) agent.SetLocationId(n);
                CString str;
                if (list.GetProperty(IndexedKey(u"VAH", i), str)) agent.SetHostName(str);
                if (list.GetProperty(IndexedKey(u"VAI", i), str)) agent.SetIPAddress(str);
                bool b = false;
                if (list.GetProperty(IndexedKey(u"VAD", i), b)) agent.SetDisconnectedByAgent(b);
                if (list.GetProperty(IndexedKey(u"VAT1", i), n)) agent.SetOffsetAgent(n);
                if (list.GetProperty(IndexedKey(u"VAT2", i), n)) agent.SetOffsetRespondent(n);
            }
        }),
    Custom(
        u"VECIG",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            // All ids go into one text under a single key, unlike the agents, which have a key for
            // each value.
            list.SetProperty(pszKey, xmlvalue::LongVectorToText(Self<CCallDetails>(p).m_arrInboundGroupIds));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            // ReadIds empties the vector first, so ids the record held before do not mix with
            // those of the text.
            ReadIds(list, pszKey, Self<CCallDetails>(p).m_arrInboundGroupIds);
        }),
    Custom(
        u"VECOG",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, xmlvalue::LongVectorToText(Self<CCallDetails>(p).m_arrOutboundGroupIds));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            ReadIds(list, pszKey, Self<CCallDetails>(p).m_arrOutboundGroupIds);
        }),
};

CString CCallDetails::ToPropertyList() const
{
    // Only what has a row in the table reaches the text; a member without one is lost on the way
    // through a property list.
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CCallDetails::FromPropertyList(const CString& strText)
{
    // The text is read into the existing record, not a new one. What a missing key does depends on
    // its row: the group ids are emptied, for instance, and the interview GUID becomes null.
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}
