/*
 * Compares jobs that switch the contact mode and converts them to and from XML and property lists.
 * The XML side registers its attributes in DefineXmlEntries, while the property list side runs
 * both ways over one table of fields. The called results travel as text in both forms, through the
 * same pair of accessors. A new field has to be added to the comparison, the XML entries and the
 * table, or it is lost in one of them.
 */
#include "model/jobs/contactlistjobswitchcontactmode.h"

#include "model/core/propertyfields.h"
#include "tevcmn/propertylist.h"

bool CContactListJobSwitchContactMode::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    const auto* p = dynamic_cast<const CContactListJobSwitchContactMode*>(pOther);
    // The null check must come first, since the remaining terms read through p. A field left out
    // here would let a changed job pass as unchanged.
    return p && m_nSwitchContactModeType == p->m_nSwitchContactModeType &&
           m_nTimeSinceLastActivity == p->m_nTimeSinceLastActivity &&
           m_bWebIncludeMailedNoReply == p->m_bWebIncludeMailedNoReply && m_bWebIncludeAbandoned == p->m_bWebIncludeAbandoned &&
           m_nTelIncludeOptions == p->m_nTelIncludeOptions && m_telIncludeCalledResults == p->m_telIncludeCalledResults &&
           IsJobPartEqual(*p);
}

void CContactListJobSwitchContactMode::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CJob::DefineXmlEntries(pAttributes, pChildren);
    // Some names differ from the property list keys for the same member: SwitchContactMode here is
    // SwitchContactModeType there, and TelIncludeSettings is TelIncludeOptions. The two forms
    // cannot be read with each other's names.
    DeclareXmlLong(pAttributes, u"SwitchContactMode", m_nSwitchContactModeType);
    DeclareXmlLong(pAttributes, u"TimeSinceLastActivity", m_nTimeSinceLastActivity);
    DeclareXmlBool(pAttributes, u"WebIncludeMailedNoReply", m_bWebIncludeMailedNoReply);
    DeclareXmlBool(pAttributes, u"WebIncludeAbandoned", m_bWebIncludeAbandoned);
    // The option bits go out as one number: TelIncludeNotCalled with TelIncludeCalledWithResults
    // is written as 1 + 4 = 5.
    DeclareXmlLong(pAttributes, u"TelIncludeSettings", m_nTelIncludeOptions);
    using Self = CContactListJobSwitchContactMode;
    // The results need conversion to text, and the comparer works on the held results directly
    // instead of on that text.
    DeclareXmlCustomAttribute(pAttributes, u"TelIncludeCalledResults", static_cast<XmlAttributeWriter>(&Self::WriteCalledResults),
                              static_cast<XmlAttributeReader>(&Self::ReadCalledResults),
                              static_cast<XmlAttributeComparer>(&Self::CompareCalledResults));
}

void CContactListJobSwitchContactMode::WriteCalledResults(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // The temporary text lives until the end of this statement, which is long enough for the
    // pointer taken from it.
    strOut.AppendFormat(u"%s=\"%s\" ", u"TelIncludeCalledResults", GetCalledResultsText().GetString());
}

void CContactListJobSwitchContactMode::ReadCalledResults(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    SetCalledResultsText(strValue);
}

bool CContactListJobSwitchContactMode::CompareCalledResults(const CXmlAttributeSerializationEntry*,
                                                            const CXmlAttributeSerializationEntry*, const CXmlSerializable* pOther) const
{
    // An object of another kind, or none, counts as different. The entries are not needed, as this
    // comparer serves a single attribute.
    const auto* p = dynamic_cast<const CContactListJobSwitchContactMode*>(pOther);
    return p && m_telIncludeCalledResults == p->m_telIncludeCalledResults;
}

using propertyfields::Field;
using propertyfields::TextAccessors;

using CSwitchJob = CContactListJobSwitchContactMode;

// After the job's own.
const propertyfields::SField CContactListJobSwitchContactMode::s_arrPropertyFields[] = {
    Field<CSwitchJob, &CSwitchJob::m_nSwitchContactModeType>(u"SwitchContactModeType"),
    Field<CSwitchJob, &CSwitchJob::m_nTimeSinceLastActivity>(u"TimeSinceLastActivity_min"),
    Field<CSwitchJob, &CSwitchJob::m_bWebIncludeMailedNoReply>(u"WebIncludeMailedNoReply"),
    Field<CSwitchJob, &CSwitchJob::m_bWebIncludeAbandoned>(u"WebIncludeAbandoned"),
    Field<CSwitchJob, &CSwitchJob::m_nTelIncludeOptions>(u"TelIncludeOptions"),
    // A missing key empties the set.
    TextAccessors<CSwitchJob, &CSwitchJob::GetCalledResultsText,
                  &CSwitchJob::SetCalledResultsText>(u"TelIncludeCalledResults"),
};

void CContactListJobSwitchContactMode::WriteProperties(CPropertyList& list) const
{
    CJob::WriteProperties(list);
    // Writing and reading share the table, so the keys of both directions stay the same.
    propertyfields::Write(list, *this, s_arrPropertyFields);
}

void CContactListJobSwitchContactMode::ReadProperties(const CPropertyList& list)
{
    // Restores the object's common values but leaves the job type alone, so reading a list cannot
    // turn this job into another kind.
    CJob::ReadProperties(list);
    propertyfields::Read(list, *this, s_arrPropertyFields);
}
