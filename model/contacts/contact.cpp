/*
 * Implements the non-inline part of a contact: copying, display texts, ordering for the next call,
 * field values, time zone and availability per channel. The list's fields sit in one array
 * addressed by index, and role indexes say which entry is the phone, e-mail, CLI or time-zone
 * field, with -1 for a role the list lacks. The typed setters go through SetFieldValue, which
 * alone grows the array here, so the role indexes have to be set before them. The availability
 * checks combine the stored state with the phone number or the e-mail field. The derived class
 * adds the server's members and owns a property list.
 */
#include "model/contacts/contact.h"

#include <ctime>

#include "infra/log/applog.h"
#include "infra/threads/stackwalker.h"
#include "infra/threads/threadname.h"
#include "model/core/stringtable.h"
#include "platform/msgloop.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The display form of a date value: date and time.
constexpr DWORD DISPLAY_DATE_FORMAT = CTimeTools::df_date | CTimeTools::df_time | 64 | 128;

}  // namespace

// Copies everything first and then drops the values. The role indexes still point at their fields,
// so reads by role give empty variants until values are set again.
CContactBase::CContactBase(const CContactBase& source, bool bCopyValues) : CContactBase(source)
{
    if (!bCopyValues) m_arrFieldValues.clear();
}

// The range check guards the table lookup: -1 or 7 gives the unknown text instead of reading
// outside the seven entries.
CString CContactBase::GetStateName(LONG nState)
{
    static const UINT s_arrIds[] = {63787, 61345, 61347, 63788, 63951, 64282, 62807};
    return LoadStringText(nState >= 0 && nState < 7 ? s_arrIds[nState] : IDS_UNKNOWN);
}

// Unlike the states there is no unknown text: 0 and any unlisted code, such as 3, share the
// default text.
CString CContactBase::GetModeName(LONG nMode)
{
    switch (nMode) {
    case MODE_TELEPHONY:
        return LoadStringText(62739);
    case MODE_WEB:
        return LoadStringText(63844);
    case 4:
        return LoadStringText(63845);
    default:
        return LoadStringText(63843);
    }
}

int CContactBase::CompareForNextCall(const CSmartPtr<CContact>& first, const CSmartPtr<CContact>& second)
{
    const COleDateTime& odtFirst = first->GetTimeTelephonyAvailable();
    const COleDateTime& odtSecond = second->GetTimeTelephonyAvailable();
    const bool bTimes = odtFirst.GetStatus() != COleDateTime::null && odtSecond.GetStatus() != COleDateTime::null;
    if (bTimes && odtFirst < odtSecond) return -1;
    if (bTimes && odtFirst > odtSecond) return 1;
    if (first->GetPriority() < second->GetPriority()) return -1;
    if (first->GetPriority() > second->GetPriority()) return 1;
    return 0;
}

// The field wins as soon as its index is set, even when its value is empty; the stored text is
// then not consulted.
CString CContactBase::GetCliText() const
{
    return m_nCliFieldIndex >= 0 ? GetFieldValueText(m_nCliFieldIndex, false) : m_strCliText;
}

// The conditions run in order, since the current time must be in tNow before the zone's offset can
// be looked up for it.
LONG CContactBase::GetCurrentUTCOffset() const
{
    int nSeconds = 0;
    std::time_t tNow = 0;
    if (!CTimeTools::IsValidTimeZone(m_nTimeZoneId) || !CTimeTools::GetCurrentTimeUTC().GetAsTimeTUtc(tNow) ||
        !CTimeTools::GetZoneOffset(m_nTimeZoneId, tNow, nSeconds))
        return m_nUtcOffset;
    // The zone offset comes in seconds: 19800 becomes 330 minutes, -12600 becomes -210.
    return nSeconds / 60;
}

void CContactBase::SetTimeZoneId(LONG nZone, bool bWriteField)
{
    // Kept before any check, so even an invalid zone is remembered; GetCurrentUTCOffset then falls
    // back to the offset set by hand.
    m_nTimeZoneId = nZone;
    if (!bWriteField || m_nTimeZoneFieldIndex < 0) return;
    if (!CTimeTools::IsValidTimeZone(nZone, false)) {
        SetFieldValue(m_nTimeZoneFieldIndex, _variant_t());
        return;
    }
    // The zone number in the field's own type; a type that holds no number keeps its type, zeroed.
    _variant_t value;
    value.vt = m_vtTimeZoneField;
    switch (m_vtTimeZoneField) {
    case VT_I2:
    case VT_UI2:
        value.iVal = static_cast<SHORT>(nZone);
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        value.lVal = nZone;
        break;
    case VT_R4:
        value.fltVal = static_cast<float>(nZone);
        break;
    case VT_R8:
        value.dblVal = static_cast<double>(nZone);
        break;
    case VT_BSTR:
        value = _variant_t(CTimeTools::GetTimeZoneName(nZone));
        break;
    case VT_DECIMAL:
        value.decVal = DECIMAL{};
        value.decVal.Lo64 = static_cast<ULONGLONG>(static_cast<LONGLONG>(nZone));
        break;
    case VT_I8:
    case VT_UI8:
        value.llVal = static_cast<LONGLONG>(nZone);
        break;
    default:
        value.llVal = 0;
        break;
    }
    SetFieldValue(m_nTimeZoneFieldIndex, value);
}

void CContactBase::SetFieldValue(INT_PTR nIndex, const _variant_t& value)
{
    // Tested before the cast below, which would turn -1 into a huge unsigned index.
    if (nIndex < 0) {
        // A caller's fault: its stack says which.
        if (CAppLog* pLog = GetAppLog()) {
            StackWalker walker(StackWalker::OptionsAll, nullptr, 0, nullptr);
            const DWORD dwThreadId = GetCurrentThreadId();
            pLog->LogError(u"%s - Invalid field index\nStack Trace (current thread - %s):\n%s\n",
                           CString(u"CContactBase::SetFieldValue"), GetThreadDisplayName(dwThreadId),
                           walker.GetStackTrace(u"\t", 20, dwThreadId));
        }
        return;
    }
    // With 3 values held, index 5 grows the array to 6 and leaves 3 and 4 empty.
    if (static_cast<size_t>(nIndex) >= m_arrFieldValues.size()) m_arrFieldValues.resize(static_cast<size_t>(nIndex) + 1);
    m_arrFieldValues[static_cast<size_t>(nIndex)] = value;
}

CString CContactBase::GetFieldValueText(INT_PTR nIndex, bool bDisplay) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrFieldValues.size()) return CString();
    const _variant_t& value = m_arrFieldValues[static_cast<size_t>(nIndex)];
    if (bDisplay) {
        if (value.vt == VT_EMPTY) return u"(empty)";
        if (value.vt == VT_NULL) return u"(null)";
        if (value.vt == VT_DATE) return CTimeTools::Format(COleDateTime(value.date), DISPLAY_DATE_FORMAT);
        return CStaticTools::VariantToString(value, true);
    }
    if (value.vt == VT_DATE) return CTimeTools::Format(COleDateTime(value.date), CTimeTools::df_default);
    return CStaticTools::VariantToString(value, false);
}

double CContactBase::GetFieldValueAsNumber(INT_PTR nIndex) const
{
    // An index out of range arrives here as an empty variant and so ends as 0.
    const _variant_t value = GetFieldValue(nIndex);
    switch (value.vt) {
    case VT_I2:
        return value.iVal;
    case VT_I4:
        return value.lVal;
    case VT_R4:
        return value.fltVal;
    case VT_R8:
        return value.dblVal;
    case VT_BOOL:
        return value.boolVal ? 1 : 0;
    default:
        return 0;
    }
}

// Only a string value counts: a number, a null or a missing field gives an empty text, which makes
// IsAvailableForWeb refuse the contact.
CString CContactBase::GetEmailAddress() const
{
    const _variant_t value = GetFieldValue(m_nEmailFieldIndex);
    return value.vt == VT_BSTR ? value.GetString() : CString();
}

bool CContactBase::IsAvailableForTelephony(bool bCheckTime) const
{
    if (m_nMode != 0 && m_nMode != MODE_TELEPHONY) return false;
    if (m_strPhoneNumber.IsEmpty()) return false;
    // Call-now overrides the used-up calls and a priority of 0 or less, but none of the other
    // conditions.
    if (!m_bCallNow && (m_bOverCallBack || !(m_dPriority > 0))) return false;
    // Both results start at 0, so a contact not yet filled by the list is unavailable. A final
    // result on the web ends telephony too.
    if (m_nDoNotCallListId >= 1 || m_nLastTelephonyResult == 0 || m_nLastWebResult == 0) return false;
    if (!bCheckTime || m_odtTelephonyAvailable.GetStatus() != COleDateTime::valid) return true;
    // A time equal to now already counts as come.
    return !(m_odtTelephonyAvailable > CTimeTools::GetCurrentTimeUTC());
}

// Neither call-now nor a time is considered here, so a priority of 0 always blocks this channel.
bool CContactBase::IsAvailableForWeb() const
{
    if (m_nMode != 0 && m_nMode != 2) return false;
    return !GetEmailAddress().IsEmpty() && m_dPriority > 0 && m_nDoNotMailListId < 1 && m_nLastTelephonyResult != 0 &&
           m_nLastWebResult != 0;
}

void CContactBase::SetPhoneNumber(const CString& strNumber)
{
    // Without a phone field the number dialled stays unchanged as well.
    if (m_nPhoneFieldIndex < 0) return;
    SetFieldValue(m_nPhoneFieldIndex, _variant_t(strNumber));
    // The number dialled follows unless an additional number is in use.
    if (m_nCurrentPhoneFieldIndex < 0 || m_nCurrentPhoneFieldIndex == m_nPhoneFieldIndex) m_strPhoneNumber = strNumber;
}

void CContactBase::SetEmailAddress(const CString& strAddress)
{
    if (m_nEmailFieldIndex >= 0) SetFieldValue(m_nEmailFieldIndex, _variant_t(strAddress));
}

CContact::CContact() : m_pProperties(std::make_unique<CPropertyList>()) {}

// The property list is created before CopyServerMembers runs, because that assigns into the
// existing object. The two contacts never share one list object.
CContact::CContact(const CContact& other, bool bFieldValues)
    : CContactBase(other, bFieldValues), m_pProperties(std::make_unique<CPropertyList>())
{
    CopyServerMembers(other);
}

// Field values are always taken over here; only the copy constructor can leave them out.
CContact& CContact::operator=(const CContact& other)
{
    if (this == &other) return *this;
    CContactBase::operator=(other);
    CopyServerMembers(other);
    return *this;
}

// Both the copy constructor and the assignment rely on this list, so a new member of CContact has
// to be added here or copies silently keep their own value.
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
    m_bAdHoc = other.m_bAdHoc;
    m_nInterviewSeed = other.m_nInterviewSeed;
    *m_pProperties = *other.m_pProperties;
    m_bUsingTelephony = other.m_bUsingTelephony;
    m_bKeyIn = other.m_bKeyIn;
    m_odtConnect = other.m_odtConnect;
    m_bTaskInterview = other.m_bTaskInterview;
}

// Assigns into the owned object rather than replacing it, so references obtained from
// GetProperties stay valid and see the new contents.
void CContact::SetProperties(const CPropertyList& properties)
{
    *m_pProperties = properties;
}

// Defined here because the header only forward-declares CPropertyList, and unique_ptr needs the
// complete type to delete it.
CContact::~CContact() = default;
