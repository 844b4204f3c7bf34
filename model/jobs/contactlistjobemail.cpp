/*
 * Stores an e-mail job as XML attributes or as a property list, reads it back from either, and
 * compares two such jobs. What the job adds to a CJob sits in one mailing parameters object. For
 * XML, DefineXmlEntries registers the inherited entries and then a writer and reader pair for each
 * value that is not a plain number in those parameters. The property list form instead hands the
 * list to the parameters themselves, next to the job's own keys.
 */
#include "model/jobs/contactlistjobemail.h"

#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

bool CContactListJobEmail::IsEqual(const CXmlSerializable* pOther) const
{
    if (pOther == this) return true;
    const auto* p = dynamic_cast<const CContactListJobEmail*>(pOther);
    // A null argument or an object of another kind leaves the cast null, which compares as
    // unequal. The job part is compared last, after the cheaper exit through differing parameters.
    return p && m_mailingParameters.IsEqual(p->m_mailingParameters) && IsJobPartEqual(*p);
}

void CContactListJobEmail::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CJob::DefineXmlEntries(pAttributes, pChildren);
    using Self = CContactListJobEmail;
    // The type and the mail number share this one attribute, so it needs a writer and reader of
    // its own.
    DeclareXmlCustomAttribute(pAttributes, u"EmailType", static_cast<XmlAttributeWriter>(&Self::WriteEmailType),
                              static_cast<XmlAttributeReader>(&Self::ReadEmailType), nullptr);
    DeclareXmlLong(pAttributes, u"MaxNrOfMails", m_mailingParameters.m_nNumberOfMails);
    DeclareXmlCustomAttribute(pAttributes, u"MinTimeSinceLastCall", static_cast<XmlAttributeWriter>(&Self::WriteMinTimeSinceLastCall),
                              static_cast<XmlAttributeReader>(&Self::ReadMinTimeSinceLastCall), nullptr);
    DeclareXmlCustomAttribute(pAttributes, u"TelIncludeSettings", static_cast<XmlAttributeWriter>(&Self::WriteTelIncludeSettings),
                              static_cast<XmlAttributeReader>(&Self::ReadTelIncludeSettings), nullptr);
    DeclareXmlCustomAttribute(pAttributes, u"TelIncludeResults", static_cast<XmlAttributeWriter>(&Self::WriteTelIncludeResults),
                              static_cast<XmlAttributeReader>(&Self::ReadTelIncludeResults), nullptr);
}

void CContactListJobEmail::WriteEmailType(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // An invitation goes out as 0 whatever mail number is held, while a reminder with mail number
    // 2 goes out as 2. A reminder therefore needs a nonzero number, because 0 reads back as an
    // invitation.
    const LONG nValue = m_mailingParameters.m_nType == CContactListMailingParameters::MAILTYPE_INVITATION
                            ? 0
                            : m_mailingParameters.m_nMailNumber;
    // The text is appended with a trailing blank, so that the next attribute can follow directly.
    strOut.AppendFormat(u"%s=\"%ld\" ", u"EmailType", nValue);
}

void CContactListJobEmail::ReadEmailType(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    const LONG nValue = CStaticTools::ToLong(strValue);
    // Any nonzero value makes a reminder: 3 gives a reminder with mail number 3, and 0 gives an
    // invitation with mail number 0.
    m_mailingParameters.m_nType =
        nValue != 0 ? CContactListMailingParameters::MAILTYPE_REMINDER : CContactListMailingParameters::MAILTYPE_INVITATION;
    m_mailingParameters.m_nMailNumber = nValue;
}

void CContactListJobEmail::WriteMinTimeSinceLastCall(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%ld\" ", u"MinTimeSinceLastCall", m_mailingParameters.GetTimeSinceLastReminderMinutes());
}

void CContactListJobEmail::ReadMinTimeSinceLastCall(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    m_mailingParameters.SetTimeSinceLastReminderMinutes(CStaticTools::ToLong(strValue));
}

void CContactListJobEmail::WriteTelIncludeSettings(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    LONG nValue = 0;
    // The value is derived from two members. With telephony contacts included, an empty filter
    // gives 1 and a filter of one or more results gives 2; without them it stays 0 even if a
    // filter is set.
    if (m_mailingParameters.m_bIncludeTelephonyContacts) nValue = m_mailingParameters.m_filterResults.empty() ? 1 : 2;
    strOut.AppendFormat(u"%s=\"%ld\" ", u"TelIncludeSettings", nValue);
}

void CContactListJobEmail::ReadTelIncludeSettings(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    // Both 1 and 2 only set the flag. What tells them apart is the filter, which arrives through
    // TelIncludeResults.
    m_mailingParameters.m_bIncludeTelephonyContacts = CStaticTools::ToLong(strValue) > 0;
}

void CContactListJobEmail::WriteTelIncludeResults(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    strOut.AppendFormat(u"%s=\"%s\" ", u"TelIncludeResults", m_mailingParameters.GetFilterResultsText().GetString());
}

void CContactListJobEmail::ReadTelIncludeResults(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    m_mailingParameters.SetFromFilterResultsText(strValue);
}

void CContactListJobEmail::WriteProperties(CPropertyList& list) const
{
    CJob::WriteProperties(list);
    m_mailingParameters.ToPropertyList(list);
}

void CContactListJobEmail::ReadProperties(const CPropertyList& list)
{
    m_mailingParameters.FromPropertyList(list);
    CJob::ReadProperties(list);
}
