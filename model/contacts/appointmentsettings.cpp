#include "model/contacts/appointmentsettings.h"

#include <cmath>
#include <cstdint>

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
