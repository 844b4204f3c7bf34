// The call details record: equality, its XML form and its short-key property-list form.
#include "model/contacts/calldetails.h"

#include <algorithm>
#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/core/sametime.h"
#include "model/xml/xmlvaluetext.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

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
    return static_cast<size_t>(std::min<LONG>(nCount, list.GetCount()));
}

}  // namespace

CCallDetails::CCallDetails()
{
    m_odtStartTime.SetStatus(COleDateTime::null);
    m_odtLastRecoverTime.SetStatus(COleDateTime::null);
}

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
    if (m_arrAgents.size() != other.m_arrAgents.size() || m_arrInboundGroupIds.size() != other.m_arrInboundGroupIds.size() ||
        m_arrOutboundGroupIds.size() != other.m_arrOutboundGroupIds.size() || m_arrFieldNames != other.m_arrFieldNames ||
        m_arrFieldValues != other.m_arrFieldValues || m_strExtraInfo != other.m_strExtraInfo)
        return false;
    return std::equal(m_arrAgents.begin(), m_arrAgents.end(), other.m_arrAgents.begin(),
                      [](const CCallDetailsAgentEntry& a, const CCallDetailsAgentEntry& b) { return a.IsEqualTo(b); }) &&
           m_arrInboundGroupIds == other.m_arrInboundGroupIds && m_arrOutboundGroupIds == other.m_arrOutboundGroupIds;
}

bool CCallDetails::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CCallDetails*>(pOther);
    return p && IsEqualTo(*p);
}

// ---- XML ------------------------------------------------------------------------------------------------

void CCallDetails::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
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

void CCallDetails::WriteAgents(const XmlChildArgs& args) const
{
    if (!args.pList) return;
    for (const CCallDetailsAgentEntry& entry : m_arrAgents) args.pList->push_back(&entry);
}

void CCallDetails::WriteTimeDetails(const XmlChildArgs& args) const
{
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

void CCallDetails::ReadAgents(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    m_arrAgents.clear();
    if (!pNode) return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        if (pChild->m_nType != XML_NODE_ELEMENT) continue;
        m_arrAgents.emplace_back();
        m_arrAgents.back().LoadFromXml(pChild, nContext);
    }
}

void CCallDetails::ReadTimeDetails(const _tagXMLNode* pNode, UINT_PTR nContext)
{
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

CString CCallDetails::ToPropertyList() const
{
    CPropertyList list;
    list.SetProperty(u"STA", static_cast<int32_t>(m_nStatus));
    list.SetProperty(u"INB", m_bInbound);
    list.SetProperty(u"CID", static_cast<int32_t>(m_nCallId));
    list.SetProperty(u"EID", m_strExternalCallId);
    list.SetProperty(u"DID", m_strDID);
    list.SetProperty(u"CLI", m_strCLI);
    list.SetProperty(u"DLM", static_cast<int32_t>(m_nDialingMethod));
    list.SetProperty(u"MCR", static_cast<int32_t>(m_nResult));
    list.SetProperty(u"SCR", static_cast<int32_t>(m_nSubResult));
    list.SetProperty(u"DCC", static_cast<int32_t>(m_nDisconnectCause));
    list.SetProperty(u"STT", m_odtStartTime, false);
    list.SetProperty(u"NTM", static_cast<int32_t>(m_nNumberEnteringTime));
    list.SetProperty(u"QTM", static_cast<int32_t>(m_nQueueTime));
    list.SetProperty(u"ScTM", static_cast<int32_t>(m_nScenarioTime));
    list.SetProperty(u"RTM", static_cast<int32_t>(m_nRingingTime));
    list.SetProperty(u"STM", static_cast<int32_t>(m_nSpeakingTime));
    list.SetProperty(u"CTM", static_cast<int32_t>(m_nClericalTime));
    list.SetProperty(u"PTM", static_cast<int32_t>(m_nProcessingTime));
    list.SetProperty(u"OTM", static_cast<int32_t>(m_nOnHoldTime));
    list.SetProperty(u"TCT", static_cast<int32_t>(m_nCallTime));
    list.SetProperty(u"TTM", static_cast<int32_t>(m_nTotalTime));
    list.SetProperty(u"INID", static_cast<int32_t>(m_nInboundNumberId));
    list.SetProperty(u"EXI", m_strExtraInfo);
    list.SetProperty(u"TID", static_cast<int32_t>(m_nTaskId));
    list.SetProperty(u"TTP", static_cast<int32_t>(m_nTaskType));
    list.SetProperty(u"IID", static_cast<int32_t>(m_nSurveyInterviewId));
    list.SetProperty(u"IFT", m_bInterviewFiltered);
    list.SetProperty(u"IGD", m_guidInterviewId.ToString());
    list.SetProperty(u"LID", static_cast<int32_t>(m_nListId));
    list.SetProperty(u"CNT", static_cast<int32_t>(m_nContactId));
    list.SetProperty(u"CST", static_cast<int32_t>(m_nContactStatus));
    list.SetProperty(u"CMD", static_cast<int32_t>(m_nContactMode));
    list.SetProperty(u"DRV", static_cast<int32_t>(m_nDerivation));
    list.SetProperty(u"RCT", m_odtLastRecoverTime, false);
    list.SetProperty(u"EXF", static_cast<int32_t>(m_nExternalUniqueIdFieldIndex));
    list.SetProperty(u"PHF", static_cast<int32_t>(m_nPhoneNumberFieldIndex));
    list.SetProperty(u"EMF", static_cast<int32_t>(m_nEmailAddressFieldIndex));
    list.SetProperty(u"RFL", m_strRecordingFileLocation);

    list.SetProperty(u"FLC", static_cast<int64_t>(m_arrFieldNames.size()));
    for (size_t i = 0; i < m_arrFieldNames.size(); ++i) {
        const COleVariant& value = m_arrFieldValues[i];
        list.SetProperty(IndexedKey(u"FN", i), m_arrFieldNames[i]);
        list.SetProperty(IndexedKey(u"FT", i), static_cast<int32_t>(value.vt));
        list.SetProperty(IndexedKey(u"FV", i), CStaticTools::VariantToString(value, true));
    }

    list.SetProperty(u"VAC", static_cast<int32_t>(m_arrAgents.size()));
    for (size_t i = 0; i < m_arrAgents.size(); ++i) {
        const CCallDetailsAgentEntry& agent = m_arrAgents[i];
        list.SetProperty(IndexedKey(u"VAA", i), static_cast<int32_t>(agent.GetAgentId()));
        list.SetProperty(IndexedKey(u"VAL", i), static_cast<int32_t>(agent.GetLocationId()));
        list.SetProperty(IndexedKey(u"VAH", i), agent.GetHostName());
        list.SetProperty(IndexedKey(u"VAI", i), agent.GetIPAddress());
        list.SetProperty(IndexedKey(u"VAD", i), agent.IsDisconnectedByAgent());
        list.SetProperty(IndexedKey(u"VAT1", i), static_cast<int32_t>(agent.GetOffsetAgent()));
        list.SetProperty(IndexedKey(u"VAT2", i), static_cast<int32_t>(agent.GetOffsetRespondent()));
    }

    list.SetProperty(u"VECIG", xmlvalue::LongVectorToText(m_arrInboundGroupIds));
    list.SetProperty(u"VECOG", xmlvalue::LongVectorToText(m_arrOutboundGroupIds));
    return list.GetString();
}

void CCallDetails::FromPropertyList(const CString& strText)
{
    const CPropertyList list(strText, false);
    list.GetProperty(u"STA", m_nStatus);
    list.GetProperty(u"INB", m_bInbound);
    list.GetProperty(u"CID", m_nCallId);
    list.GetProperty(u"EID", m_strExternalCallId);
    list.GetProperty(u"DID", m_strDID);
    list.GetProperty(u"CLI", m_strCLI);
    list.GetProperty(u"DLM", m_nDialingMethod);
    list.GetProperty(u"MCR", m_nResult);
    list.GetProperty(u"SCR", m_nSubResult);
    list.GetProperty(u"DCC", m_nDisconnectCause);
    list.GetProperty(u"STT", m_odtStartTime, false);
    list.GetProperty(u"NTM", m_nNumberEnteringTime);
    list.GetProperty(u"QTM", m_nQueueTime);
    list.GetProperty(u"ScTM", m_nScenarioTime);
    list.GetProperty(u"RTM", m_nRingingTime);
    list.GetProperty(u"STM", m_nSpeakingTime);
    list.GetProperty(u"CTM", m_nClericalTime);
    list.GetProperty(u"PTM", m_nProcessingTime);
    list.GetProperty(u"OTM", m_nOnHoldTime);
    list.GetProperty(u"TCT", m_nCallTime);
    list.GetProperty(u"TTM", m_nTotalTime);
    list.GetProperty(u"INID", m_nInboundNumberId);
    list.GetProperty(u"EXI", m_strExtraInfo);
    list.GetProperty(u"TID", m_nTaskId);
    list.GetProperty(u"TTP", m_nTaskType);
    list.GetProperty(u"IID", m_nSurveyInterviewId);
    list.GetProperty(u"IFT", m_bInterviewFiltered);
    m_guidInterviewId = CGuid(list.GetPropertyString(u"IGD", u""));
    list.GetProperty(u"LID", m_nListId);
    list.GetProperty(u"CNT", m_nContactId);
    list.GetProperty(u"CST", m_nContactStatus);
    list.GetProperty(u"CMD", m_nContactMode);
    list.GetProperty(u"DRV", m_nDerivation);
    list.GetProperty(u"RCT", m_odtLastRecoverTime, false);
    list.GetProperty(u"EXF", m_nExternalUniqueIdFieldIndex);
    list.GetProperty(u"PHF", m_nPhoneNumberFieldIndex);
    list.GetProperty(u"EMF", m_nEmailAddressFieldIndex);
    list.GetProperty(u"RFL", m_strRecordingFileLocation);

    const size_t nFields = StatedCount(list, u"FLC");
    for (size_t i = 0; i < nFields; ++i) {
        const CString strName = list.GetPropertyString(IndexedKey(u"FN", i), u"");
        const auto vt = static_cast<VARTYPE>(list.GetPropertyLong(IndexedKey(u"FT", i), 0));
        const CString strValue = list.GetPropertyString(IndexedKey(u"FV", i), u"");
        AddField(strName, CStaticTools::StringToVariant(strValue, vt, true));
    }

    m_arrAgents.resize(StatedCount(list, u"VAC"));
    for (size_t i = 0; i < m_arrAgents.size(); ++i) {
        CCallDetailsAgentEntry& agent = m_arrAgents[i];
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

    m_arrInboundGroupIds.clear();
    if (list.HasProperty(u"VECIG")) xmlvalue::TextToLongVector(list.GetPropertyString(u"VECIG"), m_arrInboundGroupIds);
    m_arrOutboundGroupIds.clear();
    if (list.HasProperty(u"VECOG")) xmlvalue::TextToLongVector(list.GetPropertyString(u"VECOG"), m_arrOutboundGroupIds);
}
