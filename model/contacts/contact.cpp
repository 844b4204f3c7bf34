#include "model/contacts/contact.h"

#include "tevcmn/timetools.h"

CString CContactBase::GetEmailAddress() const
{
    const _variant_t value = GetFieldValue(m_nEmailFieldIndex);
    return value.vt == VT_BSTR ? value.GetString() : CString();
}

bool CContactBase::IsAvailableForTelephony(bool bCheckTime) const
{
    if (m_nMode != 0 && m_nMode != MODE_TELEPHONY) return false;
    if (m_strPhoneNumber.IsEmpty()) return false;
    if (!m_bCallNow && (m_bOverCallBack || !(m_dPriority > 0))) return false;
    if (m_nDoNotCallListId >= 1 || m_nLastTelephonyResult == 0 || m_nLastWebResult == 0) return false;
    if (!bCheckTime || m_odtTelephonyAvailable.GetStatus() != COleDateTime::valid) return true;
    return !(m_odtTelephonyAvailable > CTimeTools::GetCurrentTimeUTC());
}

bool CContactBase::IsAvailableForWeb() const
{
    if (m_nMode != 0 && m_nMode != 2) return false;
    return !GetEmailAddress().IsEmpty() && m_dPriority > 0 && m_nDoNotMailListId < 1 && m_nLastTelephonyResult != 0 &&
           m_nLastWebResult != 0;
}
