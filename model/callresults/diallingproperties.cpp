/*
 * Picks, converts, names, compares and stores the dialling method and its parameters. Defaults and
 * the flag conversion ask two process-wide hooks, which fall back to the general settings when no
 * function is installed. One key table drives the property text in both directions, while the XML
 * puts the method and brief mode in attributes and hands three child blocks to their serializers.
 * Equality is split along the same three blocks, so a new member needs its place in the key table,
 * in the matching comparison and, if it belongs in the XML, in that block's serializer.
 */
#include "model/callresults/diallingproperties.h"

#include <atomic>
#include <memory>

#include "model/core/propertyfields.h"
#include "model/settings/generalsetting.h"
#include "model/blocks/predictivesettingsserializer.h"
#include "model/blocks/previewsettingsserializer.h"
#include "model/settings/settings.h"
#include "model/blocks/telephonysettingsserializer.h"
#include "model/xml/xmlchildcustomserializerentry.h"

namespace {

// The same name serves as the map key and as the name given to the entry; T selects the serializer
// for the block.
template <class T>
void DeclareBlock(const XmlEntryMapPtr& pChildren, const CDiallingProperties* pOwner, const char16_t* pszName)
{
    (*pChildren)[pszName] = std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<T>>(pOwner, CString(pszName));
}

// Shared by the whole process, hence atomic: an object may be constructed on one thread while
// another installs a source.
std::atomic<bool (*)()> s_pfnAreSettingsLoaded{nullptr};
std::atomic<bool (*)()> s_pfnIsTelephonyServerUsed{nullptr};

bool AreSettingsLoaded()
{
    // Loaded once into a local so that the null test and the call use the same pointer, even if
    // SetSettingsSource stores another in between.
    bool (*pfn)() = s_pfnAreSettingsLoaded.load();
    return pfn ? pfn() : CGeneralSettingBase::IsLoaded();
}

bool IsTelephonyServerUsed()
{
    bool (*pfn)() = s_pfnIsTelephonyServerUsed.load();
    return pfn ? pfn() : CSettings::IsVocatraUsed();
}

// The first text is for users, the second for logs.
struct CMethodNames {
    const char16_t* pszName;
    const char16_t* pszLogName;
};
// Indexed directly by the dialling method, so the rows must stay in the order of EDialingMethod, 0
// to 4. A new method needs its row at the matching position; the range checks below follow the
// table's size by themselves.
const CMethodNames s_arrMethodNames[] = {
    {u"Manual dialing with preview", u"manual with preview"},
    {u"Manual dialing", u"manual"},
    {u"Preview dialing", u"preview"},
    {u"Progressive dialing", u"progressive"},
    {u"Predictive dialing", u"predictive"},
};

}  // namespace

// Affects later questions only: objects already constructed keep the method they were given.
// Passing a default-constructed source brings both answers back to the settings.
void CDiallingProperties::SetSettingsSource(const CSettingsSource& source)
{
    s_pfnAreSettingsLoaded.store(source.pfnAreSettingsLoaded);
    s_pfnIsTelephonyServerUsed.store(source.pfnIsTelephonyServerUsed);
}

CDiallingProperties::CDiallingProperties()
{
    // The loaded flag is asked first, and the short circuit keeps the telephony question from
    // being put to settings that are not loaded yet. Otherwise the member initializer's
    // DIALING_MANUAL stands.
    if (AreSettingsLoaded() && IsTelephonyServerUsed())
        m_nDialingMethod = DIALING_PROGRESSIVE;
}

void CDiallingProperties::SetDefaultDialingMethod()
{
    m_nDialingMethod = IsTelephonyServerUsed() ? DIALING_PROGRESSIVE : DIALING_MANUAL;
}

// Builds the enum value as a sum: 1 when the system hands out the contact, 2 for telephony, 1 more
// for predictive. System selection with telephony and predictive gives 1 + 2 + 1 = 4; manual
// selection with telephony alone gives 0 + 2 = 2. This relies on the numeric values of
// EDialingMethod, so renumbering them would break it.
void CDiallingProperties::SetDialingMethodFromFlags(bool bManualSelection, bool bUseTelephony, bool bPredictive)
{
    // Both the server and the flag are required. Predictive counts only on top of this, so without
    // the server the same three flags give 1 instead of 4.
    const bool bTelephony = IsTelephonyServerUsed() && bUseTelephony;
    m_nDialingMethod = (bManualSelection ? 0 : 1) + (bTelephony ? 2 : 0) + (bTelephony && bPredictive ? 1 : 0);
}

CString CDiallingProperties::GetDialingMethodLogName(LONG nMethod)
{
    // The method is a plain LONG that its setter does not check, so negative and too large values
    // must be stopped before the table is indexed.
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

using propertyfields::Field;

// The keys are the stored format: after renaming one, texts written earlier would no longer fill
// that field. Fax detection travels here although the XML has no attribute for it.
const propertyfields::SField CDiallingProperties::s_arrPropertyFields[] = {
    Field<CDiallingProperties, &CDiallingProperties::m_nDialingMethod>(u"DM"),
    Field<CDiallingProperties, &CDiallingProperties::m_bBrief>(u"BM"),
    Field<CDiallingProperties, &CDiallingProperties::m_nMaxVisibleCalls>(u"MVC"),
    Field<CDiallingProperties, &CDiallingProperties::m_bAllowFindNumber>(u"AFN"),
    Field<CDiallingProperties, &CDiallingProperties::m_bAllowRefuseNumber>(u"ARN"),
    Field<CDiallingProperties, &CDiallingProperties::m_bAllowChangeNumber>(u"ACN"),
    Field<CDiallingProperties, &CDiallingProperties::m_nMaxSimultaneousCalls>(u"MSC"),
    Field<CDiallingProperties, &CDiallingProperties::m_nNuisanceCeiling>(u"NC"),
    Field<CDiallingProperties, &CDiallingProperties::m_dMaxNuisanceCallLevel>(u"NCL"),
    Field<CDiallingProperties, &CDiallingProperties::m_dMaxAbandonedCallLevel>(u"ACL"),
    Field<CDiallingProperties, &CDiallingProperties::m_nOptimalWrapUpTime>(u"OWT"),
    Field<CDiallingProperties, &CDiallingProperties::m_bDetectAnsweringMachine>(u"DAM"),
    Field<CDiallingProperties, &CDiallingProperties::m_bFaxDetection>(u"DF"),
    Field<CDiallingProperties, &CDiallingProperties::m_bTriggersEnabled>(u"TE"),
    Field<CDiallingProperties, &CDiallingProperties::m_bGroupBased>(u"GB"),
    Field<CDiallingProperties, &CDiallingProperties::m_strNuisanceMessage>(u"NM"),
    Field<CDiallingProperties, &CDiallingProperties::m_bNuisanceMessageInterruptable>(u"NI"),
    Field<CDiallingProperties, &CDiallingProperties::m_strAnsweringMachineMessage>(u"AMM"),
    Field<CDiallingProperties, &CDiallingProperties::m_nNoAnswerTime>(u"NAT"),
    Field<CDiallingProperties, &CDiallingProperties::m_bRecordWholeInterview>(u"RI"),
    Field<CDiallingProperties, &CDiallingProperties::m_bRecordWholeInterviewInStereo>(u"SRI"),
    Field<CDiallingProperties, &CDiallingProperties::m_bAllowInterruptRecording>(u"IRI"),
};

CString CDiallingProperties::ToPropertyListString() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CDiallingProperties::FromPropertyListString(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

// A null pointer or an object of another type fails the cast and counts as unequal. The block
// comparisons are virtual, so a derived class can change what equality means for a block.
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
    // The child map may be null, in which case only the attributes are declared.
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

// The two levels are compared as exact doubles, without tolerance, so values that differ only by
// rounding count as a change.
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
