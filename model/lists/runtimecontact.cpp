// What a contact takes from its list: client properties turned into field values, telephone, e-mail and
// time zone, and its one-line description for the log.
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// Returns string literals, so the pointer stays valid for the formatting calls that take it as %s.
const char16_t* YesNo(bool b)
{
    return b ? u"yes" : u"no";
}

// Returned by value: a caller that passes GetString() to a format call uses a temporary, which
// lives until that whole call has ended.
CString ValueText(const CContactBase& contact, INT_PTR nIndex)
{
    return CStaticTools::VariantToString(contact.GetFieldValue(nIndex), true);
}

// The text of the first property present and not empty, in the order given.
CString FirstText(const CPropertyList& properties, std::initializer_list<CString> names)
{
    // An empty name is skipped because a list field may have no name to offer. With "qelPhone"
    // empty and a phone field "Mobile" filled, the result is the text of "Mobile".
    for (const CString& strName : names)
        if (!strName.IsEmpty())
            if (CString str = properties.GetPropertyString(strName); !str.IsEmpty()) return str;
    return CString();
}

}  // namespace

// Merges the given properties into the contact's own, then derives fields, telephone, e-mail and
// time zone from the merged set. The merge comes first, so it is kept even when the list is not
// found and the rest is skipped.
void CContact::UpdateFromProperties(const CPropertyList& properties)
{
    CStringArray arrNames, arrValues;
    properties.GetNamesAndValues(arrNames, arrValues);
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) m_pProperties->SetProperty(arrNames[i], arrValues[i]);

    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(GetListId());
    if (!pList) return;
    const INT_PTR nFields = pList->GetFieldCount(true);
    // Only for a contact that has no fields yet. The last index is written first, with an empty
    // value (index 4 for five fields), and then the role indexes are set.
    if (GetFieldCount() == 0 && nFields > 0) {
        SetFieldValue(nFields - 1, _variant_t());
        // When several fields have a role, the last one wins.
        for (INT_PTR i = 0; i < nFields; ++i) {
            const CContactListField& field = pList->GetField(i);
            if (field.HasRole(2)) SetPhoneFieldIndex(i);
            if (field.HasRole(3)) SetEmailFieldIndex(i);
            if (field.HasRole(1)) SetExternalUniqueIdFieldIndex(i);
            if (field.HasRole(4)) SetCliFieldIndex(i);
            if (field.HasRole(6)) SetTimeZoneFieldIndex(i, field.GetVariantType());
        }
    }
    // Read from the properties passed in, not from the merged ones, so a derivation given in an
    // earlier call is not used again.
    const INT_PTR nDerivation = properties.GetPropertyLong(u"qelDerivation", 0);
    const CString strPhoneField = pList->GetPhoneNumberField(nDerivation).GetName();
    const CString strEmailField = pList->GetEmailAddressField().GetName();
    const INT_PTR nTimeZoneField = pList->FindFieldByRole(6);
    // The name stays empty when no field has the role, and the lookup by field further down is
    // then skipped.
    const CString strTimeZoneField = nTimeZoneField >= 0 ? pList->GetField(nTimeZoneField).GetName() : CString();

    // Tasks carry no field list of their own yet: the properties named after the system's fields apply.
    for (INT_PTR i = 0; i < nFields; ++i) {
        const CContactListField& field = pList->GetField(i);
        if (field.HasRole(1)) continue;  // the external unique id is never changed this way
        const CString strValue = m_pProperties->GetPropertyString(field.GetName());
        // An empty or absent property leaves the field as it is, so a field cannot be cleared this
        // way. The text is converted to the type the list gives for the field.
        if (!strValue.IsEmpty()) SetFieldValue(i, CStaticTools::StringToVariant(strValue, field.GetVariantType(), true));
    }

    CString strPhone = FirstText(*m_pProperties, {u"qelPhone", strPhoneField});
    // The "New" property wins by being present, even when empty. With qelPhone "100" and an empty
    // qelPhoneNew, the text ends up empty and SetPhoneNumber is not called.
    if (m_pProperties->HasProperty(u"qelPhoneNew")) strPhone = m_pProperties->GetPropertyString(u"qelPhoneNew");
    if (!strPhone.IsEmpty()) SetPhoneNumber(strPhone);
    CString strEmail = FirstText(*m_pProperties, {u"qelEmail", strEmailField});
    // The same precedence as for the telephone: an empty qelEmailNew also suppresses the other
    // sources.
    if (m_pProperties->HasProperty(u"qelEmailNew")) strEmail = m_pProperties->GetPropertyString(u"qelEmailNew");
    if (!strEmail.IsEmpty()) SetEmailAddress(strEmail);

    LONG nZone = m_pProperties->GetPropertyLong(u"qelTimeZoneId", -1);
    // Zero counts as a given id; only a negative one falls back to the list's time zone field.
    if (nZone < 0 && !strTimeZoneField.IsEmpty()) {
        const CString strZone = m_pProperties->GetPropertyString(strTimeZoneField);
        LONG n = 0;
        // The field may hold a number or a name: "5" is taken as the id itself, other text is
        // looked up as a zone name.
        if (CStaticTools::IsLong(strZone, n))
            nZone = n;
        else if (!strZone.IsEmpty())
            nZone = CTimeTools::FindTimeZone(strZone);
    }
    // Overrides both sources above. If no number can be read from it, the default of -1 makes the
    // test below fail and the contact keeps its zone.
    if (m_pProperties->HasProperty(u"qelTimeZoneIdNew")) nZone = m_pProperties->GetPropertyLong(u"qelTimeZoneIdNew", -1);
    if (nZone >= 0 && CTimeTools::IsValidTimeZone(nZone, 0)) SetTimeZoneId(nZone, true);
}

// Fills the caller's text and returns a reference to that same text, so the result lives only as
// long as the argument.
const CString& CContact::FormatForLog(CString& strText, int nChannel) const
{
    strText.Empty();
    const LONG nProjectId = GetProjectId();
    if (nChannel == 1) {
        // The arguments must match the placeholders in order and type, as the compiler may not
        // check them: strings go in through GetString() and the importance is cast for %d.
        strText.Format(u"List ID: %ld, Contact ID: %ld, Task ID: %ld, Interview ID: %ld, Project ID: %ld, Telephone: %s, "
                       u"External Unique ID: %s, CLI: %s, User Priority: %0.3f, Telephony working priority: %0.3f, "
                       u"Appointment Importance: %d, Appointment (any): %s, Appointment (now): %s, Call now: %s, "
                       u"Time available (UTC): %s, Quota category: %s, Skill category: %s",
                       GetListId(), GetId(), GetTaskId(), GetSurveyInterviewId(), nProjectId, GetPhoneNumber().GetString(),
                       ValueText(*this, GetExternalUniqueIdFieldIndex()).GetString(), ValueText(*this, GetCliFieldIndex()).GetString(),
                       GetPriority(), GetTelephonyWorkingPriority(), static_cast<int>(GetAppointmentImportance()),
                       YesNo(HasAppointment()), YesNo(GetLastTelephonyResult() == 9 || IsAppointmentManual()), YesNo(GetCallNow()),
                       CTimeTools::Format(GetTimeTelephonyAvailable(), 2 | 4 | 64 | 128).GetString(),
                       GetQuotaCategory().ToHexString().GetString(), GetSkillCategory().ToHexString().GetString());
    } else if (nChannel == 2) {
        // The web line shows the e-mail address and web priority in place of the telephone, and
        // leaves out the appointment and skill data.
        strText.Format(u"List ID: %ld, Contact ID: %ld, Task ID: %ld, Interview ID: %ld, Project ID: %ld, Email: %s, "
                       u"External Unique ID: %s, User Priority: %0.3f, Web working priority: %0.3f, Quota category: %s",
                       GetListId(), GetId(), GetTaskId(), GetSurveyInterviewId(), nProjectId, GetEmailAddress().GetString(),
                       ValueText(*this, GetExternalUniqueIdFieldIndex()).GetString(), GetPriority(), GetWebWorkingPriority(),
                       GetQuotaCategory().ToHexString().GetString());
    } else {
        // For any other channel the text stays empty, without the field values.
        return strText;
    }
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(GetListId());
    // Names come from the list and values from the contact, matched by index. If the counts
    // differ, a name could stand beside the wrong value, so the line ends without fields.
    if (!pList || GetFieldCount() != pList->GetFieldCount(true)) return strText;
    // Adds one part per field, for example ", [City]: Bonn".
    for (INT_PTR i = 0; i < pList->GetFieldCount(true); ++i)
        strText.AppendFormat(u", [%s]: %s", pList->GetField(i).GetName().GetString(), ValueText(*this, i).GetString());
    return strText;
}
