#include "model/jobs/contactlistjobswitchcontactmode.h"

#include "tevcmn/propertylist.h"

bool CContactListJobSwitchContactMode::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    const auto* p = dynamic_cast<const CContactListJobSwitchContactMode*>(pOther);
    return p && m_nSwitchContactModeType == p->m_nSwitchContactModeType &&
           m_nTimeSinceLastActivity == p->m_nTimeSinceLastActivity &&
           m_bWebIncludeMailedNoReply == p->m_bWebIncludeMailedNoReply && m_bWebIncludeAbandoned == p->m_bWebIncludeAbandoned &&
           m_nTelIncludeOptions == p->m_nTelIncludeOptions && m_telIncludeCalledResults == p->m_telIncludeCalledResults &&
           IsJobPartEqual(*p);
}

void CContactListJobSwitchContactMode::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CJob::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"SwitchContactMode", m_nSwitchContactModeType);
    DeclareXmlLong(pAttributes, u"TimeSinceLastActivity", m_nTimeSinceLastActivity);
    DeclareXmlBool(pAttributes, u"WebIncludeMailedNoReply", m_bWebIncludeMailedNoReply);
    DeclareXmlBool(pAttributes, u"WebIncludeAbandoned", m_bWebIncludeAbandoned);
    DeclareXmlLong(pAttributes, u"TelIncludeSettings", m_nTelIncludeOptions);
    using Self = CContactListJobSwitchContactMode;
    DeclareXmlCustomAttribute(pAttributes, u"TelIncludeCalledResults", static_cast<XmlAttributeWriter>(&Self::WriteCalledResults),
                              static_cast<XmlAttributeReader>(&Self::ReadCalledResults),
                              static_cast<XmlAttributeComparer>(&Self::CompareCalledResults));
}

void CContactListJobSwitchContactMode::WriteCalledResults(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%s\" ", u"TelIncludeCalledResults", GetCalledResultsText().GetString());
}

void CContactListJobSwitchContactMode::ReadCalledResults(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    SetCalledResultsText(strValue);
}

bool CContactListJobSwitchContactMode::CompareCalledResults(const CXmlAttributeSerializationEntry*,
                                                            const CXmlAttributeSerializationEntry*, const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CContactListJobSwitchContactMode*>(pOther);
    return p && m_telIncludeCalledResults == p->m_telIncludeCalledResults;
}

void CContactListJobSwitchContactMode::WriteProperties(CPropertyList& list) const
{
    CJob::WriteProperties(list);
    list.SetProperty(u"SwitchContactModeType", static_cast<int32_t>(m_nSwitchContactModeType));
    list.SetProperty(u"TimeSinceLastActivity_min", static_cast<int32_t>(m_nTimeSinceLastActivity));
    list.SetProperty(u"WebIncludeMailedNoReply", m_bWebIncludeMailedNoReply);
    list.SetProperty(u"WebIncludeAbandoned", m_bWebIncludeAbandoned);
    list.SetProperty(u"TelIncludeOptions", static_cast<int32_t>(m_nTelIncludeOptions));
    list.SetProperty(u"TelIncludeCalledResults", GetCalledResultsText());
}

void CContactListJobSwitchContactMode::ReadProperties(const CPropertyList& list)
{
    CJob::ReadProperties(list);
    int32_t nValue = 0;
    if (list.GetProperty(u"SwitchContactModeType", nValue)) m_nSwitchContactModeType = nValue;
    if (list.GetProperty(u"TimeSinceLastActivity_min", nValue)) m_nTimeSinceLastActivity = nValue;
    list.GetProperty(u"WebIncludeMailedNoReply", m_bWebIncludeMailedNoReply);
    list.GetProperty(u"WebIncludeAbandoned", m_bWebIncludeAbandoned);
    if (list.GetProperty(u"TelIncludeOptions", nValue)) m_nTelIncludeOptions = nValue;
    // A missing key empties the set.
    CString strResults;
    list.GetProperty(u"TelIncludeCalledResults", strResults);
    SetCalledResultsText(strResults);
}
