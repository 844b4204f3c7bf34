// The contact-row reader: the list table's state columns and the field columns of one result row read into
// a contact, by position.
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/encryptionkey.h"

namespace {

// Turns the current row of a recordset into a contact purely by column position, so the query
// behind it must deliver its columns in exactly the order read here. ReadContact walks the state
// columns with one running index and then the list's field columns, where plain values go through
// ReadFieldValue and encrypted ones through a key and DecryptFieldValue. The two category columns
// pass through a helper that accepts only byte arrays and otherwise yields a default-constructed
// category. The list object supplies the task to compare with, the field definitions and the phone
// number prefix.
CContactCategory CategoryFromVariant(const _variant_t& v)
{
    CContactCategory category;
    if (v.vt == (VT_ARRAY | VT_UI1)) category.SetBytes(v.GetBytes().data(), v.GetBytes().size());
    return category;
}

}  // namespace

// Maps one column to a variant of the field's declared type, with Null standing for no value.
// NULL, empty variants and zero-length strings are sorted out before the switch, so an empty
// string in a TYPE_LONG field gives Null and not the fallback 0.
_variant_t CContactListDB::ReadFieldValue(ado::Recordset& rs, SHORT nIndex, LONG nType)
{
    const _variant_t v = GetFieldVariant(rs, nIndex);
    if (v.vt == VT_NULL || v.vt == VT_EMPTY) return _variant_t::Null();
    if (v.vt == VT_BSTR && v.GetString().IsEmpty()) return _variant_t::Null();
    switch (nType) {
    case CContactListField::TYPE_BOOLEAN: return _variant_t(BoolFromVariant(v, false));
    case CContactListField::TYPE_INTEGER: return _variant_t(ShortFromVariant(v, 0));
    case CContactListField::TYPE_LONG: return _variant_t(LongFromVariant(v, 0));
    case CContactListField::TYPE_CURRENCY:
    case CContactListField::TYPE_DOUBLE: return _variant_t(DoubleFromVariant(v, 0));
    case CContactListField::TYPE_DATE: {
        const COleDateTime odt = DateTimeFromVariant(v);
        // A conversion whose status is not valid becomes Null, so the field never carries an
        // invalid date.
        return odt.GetStatus() == COleDateTime::valid ? _variant_t(odt) : _variant_t::Null();
    }
    case CContactListField::TYPE_TEXT:
    case CContactListField::TYPE_MEMO: return _variant_t(StringFromVariant(v, CString()));
    case CContactListField::TYPE_BIGINT: return _variant_t(static_cast<int64_t>(Int64FromVariant(v, 0)));
    // Binary data is passed on unconverted, and only when it is exactly a byte array.
    case CContactListField::TYPE_VARBINARY: return v.vt == (VT_ARRAY | VT_UI1) ? v : _variant_t::Null();
    default: return _variant_t::Null();
    }
}

// With nContactId -1 the ID is taken from column 0 and the priority from column 1; with a known ID
// the row must start at the priority. If the list cannot be obtained, the contact is left
// untouched.
void CContactListDB::ReadContact(CContactBase& contact, ado::Recordset& rs, LONG nContactId)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
    if (!pList) return;
    SHORT p = 0;
    if (nContactId == -1) nContactId = GetFieldLong(rs, p++, 0);
    contact.SetId(nContactId);

    contact.SetPriority(GetFieldDouble(rs, p++, 1));
    contact.SetDoNotCallListId(GetFieldLong(rs, p++, 0));
    contact.SetDoNotMailListId(GetFieldLong(rs, p++, 0));
    contact.SetInterviewFiltered(GetFieldBool(rs, p++, false));
    contact.SetQuotaCategory(CategoryFromVariant(GetFieldVariant(rs, p++)));
    contact.SetSkillCategory(CategoryFromVariant(GetFieldVariant(rs, p++)));
    contact.SetMode(GetFieldLong(rs, p++, 0));
    contact.SetTimeZoneId(GetFieldLong(rs, p++, 0));
    // Has to be set before the test below, which reads it back from the contact.
    contact.SetTaskId(GetFieldLong(rs, p++, 0));
    // The interview columns belong to the list's own task; a contact of another task keeps its values.
    if (contact.GetTaskId() == pList->GetTaskId()) {
        contact.SetSurveyPosition(GetFieldLong(rs, p++, 0));
        contact.SetSurveyInterviewId(GetFieldLong(rs, p++, 0));
        contact.SetSurveyInterviewState(GetFieldLong(rs, p++, -1));
        const _variant_t guid = GetFieldVariant(rs, p++);
        // p has already moved past the GUID column, hence p - 1: with the ID passed in, the GUID
        // is column 12 and p is 13 here.
        contact.SetTaskInterviewGuid(guid.vt == VT_NULL || guid.vt == VT_EMPTY ? GUID_NULL
                                                                               : GetFieldGuid(rs, static_cast<SHORT>(p - 1)));
    } else {
        // Steps over the four interview columns, from 9 to 13 when the ID was passed in. Without
        // this, every later column would be read four places too early.
        p = static_cast<SHORT>(p + 4);
    }
    contact.SetAppointmentManual(GetFieldBool(rs, p++, false));
    contact.SetAppointmentTime(GetFieldDateTime(rs, p++, NullDateTime()));
    contact.SetAppointmentImportance(GetFieldShort(rs, p++, -1));
    contact.SetAppointmentMessage(GetFieldString(rs, p++, CString()));
    contact.SetAppointmentAgentId(GetFieldLong(rs, p++, 0));
    contact.SetAppointmentForAgentOnly(GetFieldBool(rs, p++, false));
    contact.SetLastTelephonyResult(GetFieldShort(rs, p++, -1));
    contact.SetLastTelephonySubResult(GetFieldShort(rs, p++, -1));
    contact.SetLastTelephonyResponse(GetFieldDateTime(rs, p++, NullDateTime()));
    contact.SetLastTelephonyResponseOffsetAgent(GetFieldLong(rs, p++, 0));
    contact.SetLastTelephonyResponseOffsetRespondent(GetFieldLong(rs, p++, 0));
    contact.SetLastTelephonyShift(GetFieldLong(rs, p++, 0));
    contact.SetLastTelephonyShiftPercentage(GetFieldLong(rs, p++, -1));
    contact.SetTelephonyWorkingPriority(GetFieldDouble(rs, p++, 0));
    contact.SetTimeTelephonyAvailable(GetFieldDateTime(rs, p++, NullDateTime()));
    contact.SetLastWebResult(GetFieldLong(rs, p++, -1));
    contact.SetLastWebResponse(GetFieldDateTime(rs, p++, NullDateTime()));
    contact.SetLastWebResponseOffsetRespondent(GetFieldLong(rs, p++, 0));
    contact.SetWebWorkingPriority(GetFieldDouble(rs, p++, 0));
    contact.SetDerivation(GetFieldLong(rs, p++, 0));
    contact.SetRecoverTime(GetFieldDateTime(rs, p++, NullDateTime()));
    contact.SetCallNow(GetFieldBool(rs, p++, false));
    contact.SetQuotaReached(GetFieldBool(rs, p++, false));
    contact.SetCallCount(GetFieldLong(rs, p++, 0));
    contact.SetCallAcknowledgementMessage(GetFieldString(rs, p++, CString()));
    // The column holds minutes: 90 gives a span of one and a half hours.
    contact.SetCallbackSuspended(COleDateTimeSpan(0, 0, GetFieldLong(rs, p++, 0), 0));

    // From here to the prefix the values come from this object and the list, not from the row, so
    // p stays where it is.
    contact.SetExternalUniqueIdFieldIndex(m_nExternalUniqueIdFieldIndex);
    contact.SetPhoneFieldIndex(m_nPhoneFieldIndex);
    contact.SetEmailFieldIndex(m_nEmailFieldIndex);
    contact.SetCliFieldIndex(m_nCliFieldIndex);
    contact.SetTimeZoneFieldIndex(m_nTimeZoneFieldIndex, m_vtTimeZoneField);
    contact.SetListId(m_nListId);
    contact.SetPhoneNumberPrefix(pList->GetPhoneNumberPrefix());

    const INT_PTR nFields = pList->GetFieldCount(true);
    // i counts fields and p columns, and both advance together, also after the continue for
    // encrypted fields. The first field is column 39 when the ID was passed in, otherwise column
    // 40.
    for (INT_PTR i = 0; i < nFields; ++i, ++p) {
        const CContactListField& field = pList->GetField(i);
        if (field.IsEncrypted()) {
            // A key that does not open leaves the value unset.
            if (const std::shared_ptr<CEncryptionKey> pKey = OpenFieldKey(field))
                contact.SetFieldValue(i, DecryptFieldValue(*pKey, GetFieldVariant(rs, p), field.GetType()));
            continue;
        }
        contact.SetFieldValue(i, ReadFieldValue(rs, p, field.GetType()));
    }
    // Runs last because it is given the contact with its derivation and field values already
    // loaded.
    pList->SetCurrentPhoneNumber(contact, contact.GetDerivation());
}
