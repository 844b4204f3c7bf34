#include "model/contacts/contact.h"

#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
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

void CContactBase::SetPhoneNumber(const CString& strNumber)
{
    if (m_nPhoneFieldIndex < 0) return;
    SetFieldValue(m_nPhoneFieldIndex, _variant_t(strNumber));
    // The number dialled follows unless an additional number is in use.
    if (m_nCurrentPhoneFieldIndex < 0 || m_nCurrentPhoneFieldIndex == m_nPhoneFieldIndex) m_strPhoneNumber = strNumber;
}

void CContactBase::SetEmailAddress(const CString& strAddress)
{
    if (m_nEmailFieldIndex >= 0) SetFieldValue(m_nEmailFieldIndex, _variant_t(strAddress));
}

void CContactBase::SetTimeZoneId(LONG nTimeZoneId, bool bWriteField)
{
    m_nTimeZoneId = nTimeZoneId;
    if (bWriteField && m_nTimeZoneFieldIndex >= 0)
        SetFieldValue(m_nTimeZoneFieldIndex,
                      CStaticTools::StringToVariant(CStaticTools::ToString(static_cast<int32_t>(nTimeZoneId)),
                                                    m_vtTimeZoneField ? m_vtTimeZoneField : static_cast<VARTYPE>(VT_I4), true));
}

CContact::CContact() : m_pProperties(std::make_unique<CPropertyList>()) {}

CContact::CContact(const CContact& other, bool bFieldValues)
    : CContactBase(other), m_pProperties(std::make_unique<CPropertyList>())
{
    CopyServerMembers(other);
    if (!bFieldValues) ClearFieldValues();
}

CContact& CContact::operator=(const CContact& other)
{
    if (this == &other) return *this;
    CContactBase::operator=(other);
    CopyServerMembers(other);
    return *this;
}

void CContact::CopyServerMembers(const CContact& other)
{
    // The spare time and text stay each contact's own.
    m_nAgentId = other.m_nAgentId;
    m_nCallId = other.m_nCallId;
    m_nVocatraCallId = other.m_nVocatraCallId;
    m_bBrief = other.m_bBrief;
    m_bAutomaticDial = other.m_bAutomaticDial;
    m_bManualCall = other.m_bManualCall;
    m_bPlaceholder = other.m_bPlaceholder;
    m_nInterviewSeed = other.m_nInterviewSeed;
    *m_pProperties = *other.m_pProperties;
    m_bUsingTelephony = other.m_bUsingTelephony;
    m_bKeyIn = other.m_bKeyIn;
}

CContact::~CContact() = default;
