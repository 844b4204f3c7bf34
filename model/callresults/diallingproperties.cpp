#include "model/callresults/diallingproperties.h"

#include <atomic>
#include <memory>

#include "model/settings/generalsetting.h"
#include "model/blocks/predictivesettingsserializer.h"
#include "model/blocks/previewsettingsserializer.h"
#include "model/settings/settings.h"
#include "model/blocks/telephonysettingsserializer.h"
#include "model/xml/xmlchildcustomserializerentry.h"
#include "tevcmn/propertylist.h"

namespace {

template <class T>
void DeclareBlock(const XmlEntryMapPtr& pChildren, const CDiallingProperties* pOwner, const char16_t* pszName)
{
    (*pChildren)[pszName] = std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<T>>(pOwner, CString(pszName));
}

std::atomic<bool (*)()> s_pfnAreSettingsLoaded{nullptr};
std::atomic<bool (*)()> s_pfnIsTelephonyServerUsed{nullptr};

bool AreSettingsLoaded()
{
    bool (*pfn)() = s_pfnAreSettingsLoaded.load();
    return pfn ? pfn() : CGeneralSettingBase::IsLoaded();
}

bool IsTelephonyServerUsed()
{
    bool (*pfn)() = s_pfnIsTelephonyServerUsed.load();
    return pfn ? pfn() : CSettings::IsVocatraUsed();
}

struct CMethodNames {
    const char16_t* pszName;
    const char16_t* pszLogName;
};
const CMethodNames s_arrMethodNames[] = {
    {u"Manual dialing with preview", u"manual with preview"},
    {u"Manual dialing", u"manual"},
    {u"Preview dialing", u"preview"},
    {u"Progressive dialing", u"progressive"},
    {u"Predictive dialing", u"predictive"},
};

}  // namespace

void CDiallingProperties::SetSettingsSource(const CSettingsSource& source)
{
    s_pfnAreSettingsLoaded.store(source.pfnAreSettingsLoaded);
    s_pfnIsTelephonyServerUsed.store(source.pfnIsTelephonyServerUsed);
}

CDiallingProperties::CDiallingProperties()
{
    if (AreSettingsLoaded() && IsTelephonyServerUsed())
        m_nDialingMethod = DIALING_PROGRESSIVE;
}

void CDiallingProperties::SetDefaultDialingMethod()
{
    m_nDialingMethod = IsTelephonyServerUsed() ? DIALING_PROGRESSIVE : DIALING_MANUAL;
}

void CDiallingProperties::SetDialingMethodFromFlags(bool bManualSelection, bool bUseTelephony, bool bPredictive)
{
    const bool bTelephony = IsTelephonyServerUsed() && bUseTelephony;
    m_nDialingMethod = (bManualSelection ? 0 : 1) + (bTelephony ? 2 : 0) + (bTelephony && bPredictive ? 1 : 0);
}

CString CDiallingProperties::GetDialingMethodLogName(LONG nMethod)
{
    if (nMethod < 0 || nMethod >= static_cast<LONG>(_countof(s_arrMethodNames)))
        return u"unknown";
    return s_arrMethodNames[nMethod].pszLogName;
}

CString CDiallingProperties::GetDialingMethodName(LONG nMethod)
{
    if (nMethod < 0 || nMethod >= static_cast<LONG>(_countof(s_arrMethodNames)))
        return CString();
    return s_arrMethodNames[nMethod].pszName;
}

CString CDiallingProperties::ToPropertyListString() const
{
    CPropertyList list;
    list.SetProperty(u"DM", static_cast<int32_t>(m_nDialingMethod));
    list.SetProperty(u"BM", m_bBrief);
    list.SetProperty(u"MVC", static_cast<int32_t>(m_nMaxVisibleCalls));
    list.SetProperty(u"AFN", m_bAllowFindNumber);
    list.SetProperty(u"ARN", m_bAllowRefuseNumber);
    list.SetProperty(u"ACN", m_bAllowChangeNumber);
    list.SetProperty(u"MSC", static_cast<int32_t>(m_nMaxSimultaneousCalls));
    list.SetProperty(u"NC", static_cast<int32_t>(m_nNuisanceCeiling));
    list.SetProperty(u"NCL", m_dMaxNuisanceCallLevel);
    list.SetProperty(u"ACL", m_dMaxAbandonedCallLevel);
    list.SetProperty(u"OWT", static_cast<int32_t>(m_nOptimalWrapUpTime));
    list.SetProperty(u"DAM", m_bDetectAnsweringMachine);
    list.SetProperty(u"DF", m_bFaxDetection);
    list.SetProperty(u"TE", m_bTriggersEnabled);
    list.SetProperty(u"GB", m_bGroupBased);
    list.SetProperty(u"NM", m_strNuisanceMessage);
    list.SetProperty(u"NI", m_bNuisanceMessageInterruptable);
    list.SetProperty(u"AMM", m_strAnsweringMachineMessage);
    list.SetProperty(u"NAT", static_cast<int32_t>(m_nNoAnswerTime));
    list.SetProperty(u"RI", m_bRecordWholeInterview);
    list.SetProperty(u"SRI", m_bRecordWholeInterviewInStereo);
    list.SetProperty(u"IRI", m_bAllowInterruptRecording);
    return list.GetString();
}

void CDiallingProperties::FromPropertyListString(const CString& strText)
{
    CPropertyList list(strText);
    list.GetProperty(u"DM", m_nDialingMethod);
    list.GetProperty(u"BM", m_bBrief);
    list.GetProperty(u"MVC", m_nMaxVisibleCalls);
    list.GetProperty(u"AFN", m_bAllowFindNumber);
    list.GetProperty(u"ARN", m_bAllowRefuseNumber);
    list.GetProperty(u"ACN", m_bAllowChangeNumber);
    list.GetProperty(u"MSC", m_nMaxSimultaneousCalls);
    list.GetProperty(u"NC", m_nNuisanceCeiling);
    list.GetProperty(u"NCL", m_dMaxNuisanceCallLevel);
    list.GetProperty(u"ACL", m_dMaxAbandonedCallLevel);
    list.GetProperty(u"OWT", m_nOptimalWrapUpTime);
    list.GetProperty(u"DAM", m_bDetectAnsweringMachine);
    list.GetProperty(u"DF", m_bFaxDetection);
    list.GetProperty(u"TE", m_bTriggersEnabled);
    list.GetProperty(u"GB", m_bGroupBased);
    list.GetProperty(u"NM", m_strNuisanceMessage);
    list.GetProperty(u"NI", m_bNuisanceMessageInterruptable);
    list.GetProperty(u"AMM", m_strAnsweringMachineMessage);
    list.GetProperty(u"NAT", m_nNoAnswerTime);
    list.GetProperty(u"RI", m_bRecordWholeInterview);
    list.GetProperty(u"SRI", m_bRecordWholeInterviewInStereo);
    list.GetProperty(u"IRI", m_bAllowInterruptRecording);
}

bool CDiallingProperties::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    auto p = dynamic_cast<const CDiallingProperties*>(pOther);
    return p && m_nDialingMethod == p->m_nDialingMethod && m_bBrief == p->m_bBrief && IsTelephonyEqual(*p) &&
           IsPreviewEqual(*p) && IsPredictiveEqual(*p);
}

void CDiallingProperties::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"DialingMethod", m_nDialingMethod);
    DeclareXmlBool(pAttributes, u"Brief", m_bBrief);
    if (!pChildren) return;
    DeclareBlock<CPreviewSettingsSerializer>(pChildren, this, u"PreviewSettings");
    DeclareBlock<CTelephonySettingsSerializer>(pChildren, this, u"TelephonySettings");
    DeclareBlock<CPredictiveSettingsSerializer>(pChildren, this, u"PredictiveSettings");
}

bool CDiallingProperties::IsTelephonyEqual(const CDiallingProperties& o) const
{
    return m_nNoAnswerTime == o.m_nNoAnswerTime && m_bRecordWholeInterview == o.m_bRecordWholeInterview &&
           m_bRecordWholeInterviewInStereo == o.m_bRecordWholeInterviewInStereo &&
           m_bAllowInterruptRecording == o.m_bAllowInterruptRecording;
}

bool CDiallingProperties::IsPreviewEqual(const CDiallingProperties& o) const
{
    return m_nMaxVisibleCalls == o.m_nMaxVisibleCalls && m_bAllowFindNumber == o.m_bAllowFindNumber &&
           m_bAllowRefuseNumber == o.m_bAllowRefuseNumber && m_bAllowChangeNumber == o.m_bAllowChangeNumber;
}

bool CDiallingProperties::IsPredictiveEqual(const CDiallingProperties& o) const
{
    return m_nMaxSimultaneousCalls == o.m_nMaxSimultaneousCalls && m_dMaxNuisanceCallLevel == o.m_dMaxNuisanceCallLevel &&
           m_nNuisanceCeiling == o.m_nNuisanceCeiling && m_dMaxAbandonedCallLevel == o.m_dMaxAbandonedCallLevel &&
           m_nOptimalWrapUpTime == o.m_nOptimalWrapUpTime && m_bDetectAnsweringMachine == o.m_bDetectAnsweringMachine &&
           m_bFaxDetection == o.m_bFaxDetection && m_bTriggersEnabled == o.m_bTriggersEnabled &&
           m_bGroupBased == o.m_bGroupBased && m_strNuisanceMessage == o.m_strNuisanceMessage &&
           m_bNuisanceMessageInterruptable == o.m_bNuisanceMessageInterruptable &&
           m_strAnsweringMachineMessage == o.m_strAnsweringMachineMessage;
}
