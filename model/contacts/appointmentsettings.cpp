#include "model/contacts/appointmentsettings.h"

#include <cmath>
#include <cstdint>

#include "tevcmn/propertylist.h"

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
    return static_cast<LONG>(dMinutes);
}

void CAppointmentSettings::SetReleaseTime(const COleDateTimeSpan& odts)
{
    if (odts.GetStatus() == COleDateTimeSpan::valid && WholeMinutes(odts) > 0) {
        m_odtsReleaseTime = odts;
    } else {
        m_odtsReleaseTime = COleDateTimeSpan();
        m_odtsReleaseTime.SetStatus(COleDateTimeSpan::null);
    }
}

bool CAppointmentSettings::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CAppointmentSettings*>(pOther);
    return p && IsEqual(*p);
}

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

CString CAppointmentSettings::GetPropertyString() const
{
    CPropertyList list;
    list.SetProperty(u"Appt", m_bAllowAppointments);
    list.SetProperty(u"Type", static_cast<int32_t>(m_nCallbackType));
    list.SetProperty(u"IgQt", static_cast<int32_t>(m_nIgnoreQuotaImportanceMin));
    list.SetProperty(u"InQt", static_cast<int32_t>(m_nIncludeInQuotaImportanceMin));
    list.SetProperty(u"IgSk", m_bIgnoreSkillsOnCallback);
    list.SetProperty(u"Blnk", m_bBlankOutAppointments);
    list.SetProperty(u"AgOn", m_bAllowForAgentOnly);
    list.SetProperty(u"CAck", m_bAllowCallAcknowledgement);
    list.SetProperty(u"CbDc", m_dCallbackDecrease);
    list.SetProperty(u"ApMx", m_odtMaxDate, false);
    if (m_odtsReleaseTime.GetStatus() == COleDateTimeSpan::valid)
        list.SetProperty(u"ApRl", static_cast<int32_t>(WholeMinutes(m_odtsReleaseTime)));
    return list.GetString();
}

void CAppointmentSettings::SetPropertyString(const CString& strText)
{
    const CPropertyList list(strText, false);
    list.GetProperty(u"Appt", m_bAllowAppointments);
    int32_t nValue = 0;
    if (list.GetProperty(u"Type", nValue)) m_nCallbackType = nValue;
    if (list.GetProperty(u"IgQt", nValue)) m_nIgnoreQuotaImportanceMin = static_cast<SHORT>(nValue);
    if (list.GetProperty(u"InQt", nValue)) m_nIncludeInQuotaImportanceMin = static_cast<SHORT>(nValue);
    list.GetProperty(u"IgSk", m_bIgnoreSkillsOnCallback);
    list.GetProperty(u"Blnk", m_bBlankOutAppointments);
    list.GetProperty(u"AgOn", m_bAllowForAgentOnly);
    list.GetProperty(u"CAck", m_bAllowCallAcknowledgement);
    list.GetProperty(u"CbDc", m_dCallbackDecrease);
    list.GetProperty(u"ApMx", m_odtMaxDate, false);
    if (list.HasProperty(u"ApRl")) {
        m_odtsReleaseTime = COleDateTimeSpan(0, 0, list.GetPropertyLong(u"ApRl", 0), 0);
    } else {
        m_odtsReleaseTime = COleDateTimeSpan();
        m_odtsReleaseTime.SetStatus(COleDateTimeSpan::null);
    }
}
