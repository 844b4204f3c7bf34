/*
 * Compares dialling settings and declares their XML form. The method and the brief flag are
 * declared straight on the element's attributes, while the preview, telephony and predictive
 * values go to one serializer per child block, which is handed this same object. Equality is split
 * along the same three blocks, so that one block can also be compared alone. A member added to the
 * class must be added to the matching comparison as well, or IsEqual does not notice a change to
 * it.
 */
#include "model/diallingproperties.h"

#include <memory>

#include "model/predictivesettingsserializer.h"
#include "model/previewsettingsserializer.h"
#include "model/telephonysettingsserializer.h"
#include "model/xmlchildcustomserializerentry.h"

namespace {

// pszName serves both as the key in the child map and as the name given to the entry, so the two
// cannot differ.
template <class T>
void DeclareBlock(const XmlEntryMapPtr& pChildren, const CDiallingProperties* pOwner, const char16_t* pszName)
{
    (*pChildren)[pszName] = std::make_shared<CXmlChildCustomSeriliazerSerializationEntry<T>>(pOwner, CString(pszName));
}

}  // namespace

bool CDiallingProperties::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    // The cast gives null for a null pointer and for an object of another class, and both then
    // count as unequal.
    auto p = dynamic_cast<const CDiallingProperties*>(pOther);
    return p && m_nDialingMethod == p->m_nDialingMethod && m_bBrief == p->m_bBrief && IsTelephonyEqual(*p) &&
           IsPreviewEqual(*p) && IsPredictiveEqual(*p);
}

void CDiallingProperties::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"DialingMethod", m_nDialingMethod);
    DeclareXmlBool(pAttributes, u"Brief", m_bBrief);
    // The attributes are declared before this check, so a caller that passes no child map still
    // gets them.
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
    // The two levels are doubles compared exactly, so even a difference from rounding makes the
    // blocks unequal.
    return m_nMaxSimultaneousCalls == o.m_nMaxSimultaneousCalls && m_dMaxNuisanceCallLevel == o.m_dMaxNuisanceCallLevel &&
           m_nNuisanceCeiling == o.m_nNuisanceCeiling && m_dMaxAbandonedCallLevel == o.m_dMaxAbandonedCallLevel &&
           m_nOptimalWrapUpTime == o.m_nOptimalWrapUpTime && m_bDetectAnsweringMachine == o.m_bDetectAnsweringMachine &&
           m_bFaxDetection == o.m_bFaxDetection && m_bTriggersEnabled == o.m_bTriggersEnabled &&
           m_bGroupBased == o.m_bGroupBased && m_strNuisanceMessage == o.m_strNuisanceMessage &&
           m_bNuisanceMessageInterruptable == o.m_bNuisanceMessageInterruptable &&
           m_strAnsweringMachineMessage == o.m_strAnsweringMachineMessage;
}
