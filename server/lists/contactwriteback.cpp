// A contact's state written back into its list row, and the values of encrypted list fields on their way
// into and out of the list table. Field values are bound by one routine for every statement that writes
// them, so that no statement can store an encrypted field's value in the clear.
#include <algorithm>
#include <bit>
#include <cstring>

#include "infra/log/applog.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "server/base/qelmessages.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/encryptionkey.h"

namespace {

// Gives a number a fixed byte order before encryption, so a value written on one machine can be
// read on another with a different byte order. The int32_t 1 becomes 01 00 00 00. The bytes are
// copied raw, so T has to be a plain number type.
template <class T>
std::vector<BYTE> LittleEndian(T value)
{
    std::vector<BYTE> vec(sizeof(T));
    std::memcpy(vec.data(), &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(vec.begin(), vec.end());
    return vec;
}

// The reverse of LittleEndian. The size must fit exactly: 8 bytes are refused for an int32_t, and
// value then keeps what it held before.
template <class T>
bool FromLittleEndian(const std::vector<BYTE>& vec, T& value)
{
    if (vec.size() != sizeof(T)) return false;
    std::vector<BYTE> copy = vec;
    if constexpr (std::endian::native == std::endian::big) std::reverse(copy.begin(), copy.end());
    std::memcpy(&value, copy.data(), sizeof(T));
    return true;
}

// A failed encryption gives NULL, so the plain bytes do not reach the caller in place of the
// sealed ones.
_variant_t Sealed(const CEncryptionKey& key, const std::vector<BYTE>& vecPlain)
{
    std::vector<BYTE> vecOut;
    if (!key.Encrypt(vecPlain.data(), vecPlain.size(), vecOut)) return _variant_t::Null();
    return _variant_t(std::move(vecOut));
}

// An empty string counts as no value, just like NULL and an unset variant. The number 0 and false
// are values and get stored.
bool IsNoValue(const _variant_t& v)
{
    return v.vt == VT_NULL || v.vt == VT_EMPTY || (v.vt == VT_BSTR && v.GetString().IsEmpty());
}


}  // namespace

// The value is always sealed as four bytes, for INTEGER and LONG fields alike, and
// DecryptFieldValue expects that size for both.
_variant_t CContactListDB::EncryptIntValue(const CEncryptionKey& key, int nValue) { return Sealed(key, LittleEndian<int32_t>(nValue)); }

// Text is sealed as UTF-8 without a terminator, so its length is that of the decrypted bytes. An é
// takes the two bytes C3 A9.
_variant_t CContactListDB::EncryptTextValue(const CEncryptionKey& key, const CString& strValue)
{
    const std::string str = strValue.ToUtf8();
    return Sealed(key, std::vector<BYTE>(str.begin(), str.end()));
}

// The field type decides the byte layout, and DecryptFieldValue must use the same one, so a change
// to a case here needs its counterpart there. The test for no value comes first; otherwise the
// defaults of the conversions, such as 0 or false, would be sealed for an empty field. An unknown
// type gives NULL.
_variant_t CContactListDB::EncryptFieldValue(const CEncryptionKey& key, const _variant_t& value, LONG nType)
{
    if (IsNoValue(value)) return _variant_t::Null();
    switch (nType) {
    case CContactListField::TYPE_BOOLEAN: return Sealed(key, {static_cast<BYTE>(BoolFromVariant(value, false) ? 1 : 0)});
    case CContactListField::TYPE_INTEGER:
    case CContactListField::TYPE_LONG: return EncryptIntValue(key, LongFromVariant(value, 0));
    case CContactListField::TYPE_DOUBLE: return Sealed(key, LittleEndian<double>(DoubleFromVariant(value, 0)));
    case CContactListField::TYPE_DATE: {
        // A value that is no valid date is stored as NULL. A valid one is sealed as its DATE
        // number, the days since 30 December 1899 with the time as fraction, so noon on the 31st
        // is 1.5.
        const COleDateTime odt = DateTimeFromVariant(value);
        if (odt.GetStatus() != COleDateTime::valid) return _variant_t::Null();
        return Sealed(key, LittleEndian<double>(static_cast<DATE>(odt)));
    }
    case CContactListField::TYPE_TEXT:
    case CContactListField::TYPE_MEMO: return EncryptTextValue(key, StringFromVariant(value, CString()));
    case CContactListField::TYPE_BIGINT: return Sealed(key, LittleEndian<int64_t>(Int64FromVariant(value, 0)));
    // Only a byte array is taken as it is; other variants are not converted and give NULL.
    case CContactListField::TYPE_VARBINARY: return value.vt == (VT_ARRAY | VT_UI1) ? Sealed(key, value.GetBytes()) : _variant_t::Null();
    default: return _variant_t::Null();
    }
}

// Undoes EncryptFieldValue. A value that is no byte array, a failed decryption, a length that does
// not fit the type and an unknown type all end as NULL, so the result alone does not tell them
// from an empty field.
_variant_t CContactListDB::DecryptFieldValue(const CEncryptionKey& key, const _variant_t& value, LONG nType)
{
    if (value.vt != (VT_ARRAY | VT_UI1)) return _variant_t::Null();
    std::vector<BYTE> vec;
    if (!key.Decrypt(value.GetBytes().data(), value.GetBytes().size(), vec)) return _variant_t::Null();
    switch (nType) {
    // Exactly one byte is expected, and anything but 0 in it reads as true.
    case CContactListField::TYPE_BOOLEAN: return vec.size() == 1 ? _variant_t(vec[0] != 0) : _variant_t::Null();
    case CContactListField::TYPE_INTEGER:
    case CContactListField::TYPE_LONG: {
        int32_t n = 0;
        if (!FromLittleEndian(vec, n)) return _variant_t::Null();
        // Both types are sealed with four bytes, but INTEGER is handed back as a 16-bit variant
        // and LONG as a 32-bit one.
        return nType == CContactListField::TYPE_INTEGER ? _variant_t(static_cast<SHORT>(n)) : _variant_t(n);
    }
    case CContactListField::TYPE_DOUBLE:
    case CContactListField::TYPE_DATE: {
        double d = 0;
        if (!FromLittleEndian(vec, d)) return _variant_t::Null();
        // Dates and doubles share the same eight bytes; only the variant type tells them apart for
        // the caller.
        return _variant_t(d, nType == CContactListField::TYPE_DATE ? VT_DATE : VT_R8);
    }
    case CContactListField::TYPE_TEXT:
    case CContactListField::TYPE_MEMO:
        // The length is passed explicitly because the decrypted bytes have no terminating zero.
        return _variant_t(CString::FromUtf8(std::string_view(reinterpret_cast<const char*>(vec.data()), vec.size())));
    case CContactListField::TYPE_BIGINT: {
        int64_t n = 0;
        return FromLittleEndian(vec, n) ? _variant_t(n) : _variant_t::Null();
    }
    case CContactListField::TYPE_VARBINARY: return _variant_t(std::move(vec));
    default: return _variant_t::Null();
    }
}

// Returns null for a field that is not encrypted, one without key data and a key that does not
// open. The key data is tested before the pointer is dereferenced. The key is opened on a copy
// owned by the caller, which ends with the returned pointer.
std::shared_ptr<CEncryptionKey> CContactListDB::OpenFieldKey(const CContactListField& field)
{
    if (!field.IsEncrypted() || !field.HasEncryptionKeyData()) return nullptr;
    auto pKey = std::make_shared<CEncryptionKey>(*field.GetEncryptionKey());
    return pKey->Open() ? pKey : nullptr;
}

// The test for no value comes first, so no key is opened just to store NULL. An encrypted field
// never reaches the last branch, which binds the value as it stands.
void CContactListDB::BindFieldValue(CADOCommand& cmd, SHORT nIndex, const CContactListField& field, const _variant_t& value)
{
    if (IsNoValue(value)) {
        cmd.SetParameterNull(nIndex);
    } else if (field.IsEncrypted()) {
        // A key that does not open writes nothing: the statements keep the stored value for NULL.
        const std::shared_ptr<CEncryptionKey> pKey = OpenFieldKey(field);
        cmd.SetParameter(nIndex, pKey ? EncryptFieldValue(*pKey, value, field.GetType()) : _variant_t::Null());
    } else {
        cmd.SetParameter(nIndex, value);
    }
}

// Binds the list's own fields in the order of m_arrFields and leaves out the external unique id.
// The index n grows only for bound fields: with four fields and the id at 1, fields 0, 2 and 3
// take three positions in a row. The statement has to list its columns in the same way.
void CContactListDB::BindContactFields(CADOCommand& cmd, SHORT& n, const CContactBase& contact)
{
    for (size_t i = 0; i < m_arrFields.size(); ++i)
        if (static_cast<INT_PTR>(i) != m_nExternalUniqueIdFieldIndex)
            BindFieldValue(cmd, n++, m_arrFields[i], contact.GetFieldValue(static_cast<INT_PTR>(i)));
}

// Writes the contact's whole state into its row. Without a connection argument it uses the list's
// own one, and with an argument it runs on the connection given; the choice also decides what
// happens to the two marks below. True means that exactly one row was changed.
bool CContactListDB::UpdateContactAfterWriteCall(const CContactBase& contact, CADOConnection* pConnection)
{
    const CString strCaller(u"CContactListDB::UpdateContactAfterWriteCall");
    const bool bOwn = pConnection == nullptr;
    if (bOwn) {
        // Only the list's own connection is ensured here; one passed in is used as it comes and
        // must already be open.
        if (!EnsureConnection(strCaller)) return false;
        pConnection = &m_connection;
    }
    try {
        std::shared_ptr<const CContactList> pList = CContactList::GetObject(m_nListId);
        if (!pList) return false;
        CADOCommand& cmd = GetStatement(stmtUpdateContactAfterWriteCall);
        SHORT n = 0;
        // Moves the index on by one whether NULL or a value is bound, so the columns behind stay
        // in place. The setter must use the index it receives, since n has already moved on.
        auto nullOr = [&](bool bNull, auto fnSet) {
            if (bNull)
                cmd.SetParameterNull(n++);
            else
                fnSet(n++);
        };
        cmd.SetParameterLong(n++, contact.GetMode());
        cmd.SetParameterLong(n++, contact.GetTimeZoneId());
        cmd.SetParameterDouble(n++, contact.GetPriority());
        cmd.SetParameterLong(n++, contact.GetTaskId());
        cmd.SetParameterLong(n++, contact.GetSurveyPosition());
        cmd.SetParameterLong(n++, contact.GetSurveyInterviewId());
        cmd.SetParameterLong(n++, contact.GetSurveyInterviewState());
        cmd.SetParameterGuid(n++, contact.GetTaskInterviewGuid());
        cmd.SetParameter(n++, contact.GetQuotaCategory().ToVariant());
        cmd.SetParameter(n++, contact.GetSkillCategory().ToVariant());
        // On a connection of its own the write ends the call: the in-call and manual marks are cleared. A
        // rebuild on another connection leaves both as they are.
        nullOr(!bOwn, [&](SHORT i) { cmd.SetParameterBool(i, false); });
        cmd.SetParameterDateTime(n++, contact.GetAppointmentTime());
        cmd.SetParameterShort(n++, contact.GetAppointmentImportance());
        cmd.SetParameterString(n++, contact.GetAppointmentMessage());
        cmd.SetParameterLong(n++, contact.GetAppointmentAgentId());
        cmd.SetParameterBool(n++, contact.IsAppointmentForAgentOnly());
        cmd.SetParameterBool(n++, contact.GetCallNow());
        // The second of the two marks, bound here because the parameters follow the statement's
        // order.
        nullOr(!bOwn, [&](SHORT i) { cmd.SetParameterBool(i, false); });
        cmd.SetParameterDateTime(n++, contact.GetLastTelephonyResponse());
        cmd.SetParameterLong(n++, contact.GetLastTelephonyResponseOffsetAgent());
        cmd.SetParameterLong(n++, contact.GetLastTelephonyResponseOffsetRespondent());
        // The percentage has a meaning only together with its shift, so a shift of 0 with a
        // percentage of 40 stores NULL for both.
        const bool bNoShift = contact.GetLastTelephonyShift() <= 0;
        nullOr(bNoShift, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetLastTelephonyShift()); });
        nullOr(bNoShift, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetLastTelephonyShiftPercentage()); });
        // Only 0x8000 means no result; any other value, -1 included, is stored as it is.
        nullOr(contact.GetLastTelephonyResult() == kNoResult, [&](SHORT i) { cmd.SetParameterShort(i, contact.GetLastTelephonyResult()); });
        // The sub-result is tested by itself, so a row can have a result and a NULL sub-result.
        nullOr(contact.GetLastTelephonySubResult() == kNoResult,
               [&](SHORT i) { cmd.SetParameterShort(i, contact.GetLastTelephonySubResult()); });
        cmd.SetParameterLong(n++, contact.GetDerivation());
        cmd.SetParameterDateTime(n++, contact.GetTimeTelephonyAvailable());
        // Shifts count from 1 here; 0 and below are stored as NULL.
        nullOr(contact.GetShiftAvailable() < 1, [&](SHORT i) { cmd.SetParameterLong(i, contact.GetShiftAvailable()); });
        cmd.SetParameterBool(n++, contact.IsOverCallBack());
        cmd.SetParameterBool(n++, contact.IsQuotaReached());
        cmd.SetParameterLong(n++, contact.GetCallCount());
        cmd.SetParameterString(n++, contact.GetCallAcknowledgementMessage());
        const COleDateTimeSpan& odtsSuspended = contact.GetCallbackSuspended();
        // Stored in whole minutes, the rest cut off: 1 hour, 30 minutes and 45 seconds give 90. An
        // invalid span is stored as 0 and not as NULL.
        cmd.SetParameterLong(n++, odtsSuspended.GetStatus() == COleDateTimeSpan::valid
                                      ? static_cast<LONG>(odtsSuspended.GetTotalMinutes())
                                      : 0);
        // The number of list fields differs from list to list, so they follow the fixed columns,
        // and the id that picks the row takes whatever position comes next.
        BindContactFields(cmd, n, contact);
        cmd.SetParameterLong(n++, contact.GetId());
        return cmd.Execute(*pConnection) == 1;
    } catch (...) {
        ReportCaughtError(strCaller);
    }
    // Every exception ends here, and it is the list's own connections that are closed, also when
    // the write ran on one passed in.
    CloseConnections(true);
    return false;
}
