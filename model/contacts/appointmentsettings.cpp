/*
 * Compares appointment rules and moves them to and from XML attributes and a short-key property
 * text. The latest date and the release time use the null status for "not set", which the
 * constructor establishes. WholeMinutes is the common measure for the release time: the setter
 * uses it to decide whether a span is worth keeping, and the property text uses it for the number
 * written.
 */
#include "model/contacts/appointmentsettings.h"

#include <cmath>
#include <cstdint>

#include "model/core/propertyfields.h"
#include "tevcmn/propertylist.h"

// Both are marked null explicitly because the status carries meaning: the property text leaves out
// the release time unless it is valid.
CAppointmentSettings::CAppointmentSettings()
{
    m_odtMaxDate.SetStatus(COleDateTime::null);
    m_odtsReleaseTime.SetStatus(COleDateTimeSpan::null);
}

bool CAppointmentSettings::IsEqual(const CAppointmentSettings& other) const
{
    return m_bAllowAppointments == other.m_bAllowAppointments && m_nCallbackType == other.m_nCallbackType &&
           m_nIgnoreQuotaImportanceMin == other.m_nIgnoreQuotaImportanceMin &&
           m_nIncludeInQuotaImportanceMin == other.m_nIncludeInQuotaImportanceMin &&
           m_bIgnoreSkillsOnCallback == other.m_bIgnoreSkillsOnCallback &&
           m_bBlankOutAppointments == other.m_bBlankOutAppointments && m_bAllowForAgentOnly == other.m_bAllowForAgentOnly &&
           m_bAllowCallAcknowledgement == other.m_bAllowCallAcknowledgement &&
           m_dCallbackDecrease == other.m_dCallbackDecrease && m_odtMaxDate == other.m_odtMaxDate &&
           m_odtsReleaseTime == other.m_odtsReleaseTime;
}

LONG CAppointmentSettings::WholeMinutes(const COleDateTimeSpan& odts)
{
    const double dSeconds = static_cast<double>(odts) * 86400.0;
    const double dRounded = dSeconds + (dSeconds < 0 ? -0.5 : 0.5);
    const double dMinutes = std::trunc(dRounded / 60.0);
    // A span beyond the 32-bit range is held at its bound (a NaN counts as none).
    if (!(dMinutes > -2147483648.0)) return dMinutes < 0 ? INT32_MIN : 0;
    if (dMinutes > 2147483647.0) return INT32_MAX;
    // Converting a double outside the range of LONG is undefined in C++, so the bounds have to be
    // handled before this cast.
    return static_cast<LONG>(dMinutes);
}

void CAppointmentSettings::SetReleaseTime(const COleDateTimeSpan& odts)
{
    // The span is kept as given, seconds included: 90 s stays 90 s in the field, though the
    // property text writes it as 1.
    if (odts.GetStatus() == COleDateTimeSpan::valid && WholeMinutes(odts) > 0) {
        m_odtsReleaseTime = odts;
    } else {
        // Replaced by a fresh span before being marked null, so that no earlier value stays behind
        // under the null status.
        m_odtsReleaseTime = COleDateTimeSpan();
        m_odtsReleaseTime.SetStatus(COleDateTimeSpan::null);
    }
}

bool CAppointmentSettings::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CAppointmentSettings*>(pOther);
    // The dereferenced argument selects the overload that compares field by field; passing the
    // pointer would call this method again.
    return p && IsEqual(*p);
}

// All of the class's own fields are attributes; the child map is only passed on to the base class.
// The release time is declared as a span here, not reduced to minutes as in the property text.
void CAppointmentSettings::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"AllowAppointments", m_bAllowAppointments);
    DeclareXmlInt(pAttributes, u"CallbackType", m_nCallbackType);
    DeclareXmlShort(pAttributes, u"IgnoreQuotaImportanceMin", m_nIgnoreQuotaImportanceMin);
    DeclareXmlShort(pAttributes, u"IncludeInQuotaImportanceMin", m_nIncludeInQuotaImportanceMin);
    DeclareXmlBool(pAttributes, u"IgnoreSkillsOnCallback", m_bIgnoreSkillsOnCallback);
    DeclareXmlBool(pAttributes, u"BlankOutAppointments", m_bBlankOutAppointments);
    DeclareXmlBool(pAttributes, u"AllowForAgentOnly", m_bAllowForAgentOnly);
    DeclareXmlBool(pAttributes, u"AllowCallAcknowledgement", m_bAllowCallAcknowledgement);
    DeclareXmlDouble(pAttributes, u"CallbackDecrease", m_dCallbackDecrease);
    DeclareXmlDateTime(pAttributes, u"MaxDate", m_odtMaxDate);
    DeclareXmlTimeSpan(pAttributes, u"ReleaseTime", m_odtsReleaseTime);
}

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;
using propertyfields::ShortViaLong;

// Used for writing and reading alike, so each key is named once. The release time needs its own
// pair of functions because the presence of its key is itself information.
const propertyfields::SField CAppointmentSettings::s_arrPropertyFields[] = {
    Field<CAppointmentSettings, &CAppointmentSettings::m_bAllowAppointments>(u"Appt"),
    Field<CAppointmentSettings, &CAppointmentSettings::m_nCallbackType>(u"Type"),
    ShortViaLong<CAppointmentSettings, &CAppointmentSettings::m_nIgnoreQuotaImportanceMin>(u"IgQt"),
    ShortViaLong<CAppointmentSettings, &CAppointmentSettings::m_nIncludeInQuotaImportanceMin>(u"InQt"),
    Field<CAppointmentSettings, &CAppointmentSettings::m_bIgnoreSkillsOnCallback>(u"IgSk"),
    Field<CAppointmentSettings, &CAppointmentSettings::m_bBlankOutAppointments>(u"Blnk"),
    Field<CAppointmentSettings, &CAppointmentSettings::m_bAllowForAgentOnly>(u"AgOn"),
    Field<CAppointmentSettings, &CAppointmentSettings::m_bAllowCallAcknowledgement>(u"CAck"),
    Field<CAppointmentSettings, &CAppointmentSettings::m_dCallbackDecrease>(u"CbDc"),
    Field<CAppointmentSettings, &CAppointmentSettings::m_odtMaxDate>(u"ApMx"),
    // In whole minutes, written only when set; an absent property clears it.
    Custom(
        u"ApRl",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            const COleDateTimeSpan& odtsRelease = Self<CAppointmentSettings>(p).m_odtsReleaseTime;
            if (odtsRelease.GetStatus() == COleDateTimeSpan::valid)
                list.SetProperty(pszKey, static_cast<int32_t>(WholeMinutes(odtsRelease)));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            COleDateTimeSpan& odtsRelease = Self<CAppointmentSettings>(p).m_odtsReleaseTime;
            if (list.HasProperty(pszKey)) {
                // The third argument is minutes, so a stored 90 becomes one hour and thirty
                // minutes.
                odtsRelease = COleDateTimeSpan(0, 0, list.GetPropertyLong(pszKey, 0), 0);
            } else {
                odtsRelease = COleDateTimeSpan();
                odtsRelease.SetStatus(COleDateTimeSpan::null);
            }
        }),
};

CString CAppointmentSettings::GetPropertyString() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

// Overwrites fields in place, so it belongs on a copy that is not shared yet.
void CAppointmentSettings::SetPropertyString(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

