/*
 * Binds C++ members to the fields of the current row and builds the SELECT text that opens the
 * recordset. Open asks BuildSQL for the text and replaces m_pRecordset; from then on the Exchange
 * methods move single values between that recordset and the caller's variables. One bSave flag
 * picks the direction, so a derived ExchangeFields lists its columns once and serves both Load and
 * Update. Numeric members have no separate null flag: a byte pattern stands for NULL, which is why
 * the exchanges test and write it with an explicit byte length.
 */
#include "db/ado/adorecordsetqel.h"

#include <cstring>

namespace {

constexpr BYTE kMarker = 0x83;

}  // namespace

bool CADORecordset_qel::IsNullMarker(const void* pData, size_t nLength)
{
    // Compares bytes, not numbers, so one test serves every width. A length of 0 returns true, as
    // no byte differs.
    const BYTE* p = static_cast<const BYTE*>(pData);
    for (size_t i = 0; i < nLength; ++i)
        if (p[i] != kMarker) return false;
    return true;
}

void CADORecordset_qel::SetNullMarker(void* pData, size_t nLength) { std::memset(pData, kMarker, nLength); }

void CADORecordset_qel::CopyWithNullMarker(void* pDest, const void* pSource, size_t nLength)
{
    if (IsNullMarker(pSource, nLength)) SetNullMarker(pDest, nLength);
    else std::memcpy(pDest, pSource, nLength);
}

CString CADORecordset_qel::BuildSQL()
{
    // A preset statement goes out untouched: filter, sort and row limit are then ignored.
    if (!m_strSQL.IsEmpty()) return m_strSQL;
    const CString strName = GetDefaultSQL();
    CString strSql(u"SELECT * FROM ");
    // A name that already has both brackets is taken as quoted and its inner text is not escaped.
    if (strName.GetLength() >= 2 && strName[0] == u'[' && strName[strName.GetLength() - 1] == u']') {
        strSql += strName;
    } else {
        CString strEscaped(strName);
        // Doubling the closing bracket keeps it inside the identifier: a]b becomes [a]]b].
        strEscaped.Replace(u"]", u"]]");
        strSql += CString(u"[") + strEscaped + u"]";
    }
    if (!GetFilter().IsEmpty()) strSql += CString(u" WHERE (") + GetFilter() + u")";
    // The sort must precede the limit, so that the limit counts rows in sorted order.
    if (!GetSort().IsEmpty()) strSql += CString(u" ORDER BY ") + GetSort();
    // The row limit in the form both dialects take.
    if (m_nTop >= 1) strSql.AppendFormat(u" LIMIT %ld", m_nTop);
    return strSql;
}

void CADORecordset_qel::Open(const std::shared_ptr<ado::Connection>& pConnection, ado::CursorTypeEnum eCursor,
                             ado::LockTypeEnum eLock)
{
    // The text is built first, so an exception there leaves the previous recordset in place. The
    // new object is stored before it opens, so after a failed open the old one is no longer held
    // here.
    const CString strSql = BuildSQL();
    m_pRecordset = std::make_shared<ado::Recordset>();
    m_pRecordset->Open(strSql, GetFilterParams(), pConnection, eCursor, eLock, ado::adCmdText);
}

const std::vector<CDbValue>& CADORecordset_qel::GetFilterParams()
{
    // Static, because the caller gets a reference that must outlive this call.
    static const std::vector<CDbValue> s_none;
    return s_none;
}

void CADORecordset_qel::Update()
{
    // The members have to reach the fields before the recordset writes the row.
    ExchangeFields(true);
    m_pRecordset->Update();
}

void CADORecordset_qel::ExchangeLong(bool bSave, const CString& strField, LONG& nValue)
{
    if (bSave) {
        Field(strField).PutValue(IsNullMarker(&nValue, 4) ? CDbValue() : CDbValue(nValue));
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    if (v.IsNull()) SetNullMarker(&nValue, 4);
    else nValue = static_cast<LONG>(v.AsInt64());
}

void CADORecordset_qel::ExchangeSmallInt(bool bSave, const CString& strField, LONG& nValue)
{
    if (bSave) {
        // The cut to 16 bits keeps the marker recognisable: 0x83838383 becomes 0x8383, still all
        // marker bytes, so NULL is written. It also means that a value of -31869 is saved as NULL.
        const SHORT nLow = static_cast<SHORT>(nValue);
        Field(strField).PutValue(IsNullMarker(&nLow, 2) ? CDbValue() : CDbValue(static_cast<int32_t>(nLow)));
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    // The member is a full LONG, so all four bytes are marked although the column is written as 16
    // bits.
    if (v.IsNull()) SetNullMarker(&nValue, 4);
    else nValue = static_cast<SHORT>(v.AsInt64());
}

void CADORecordset_qel::ExchangeShort(bool bSave, const CString& strField, SHORT& nValue)
{
    if (bSave) {
        Field(strField).PutValue(IsNullMarker(&nValue, 2) ? CDbValue() : CDbValue(static_cast<int32_t>(nValue)));
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    if (v.IsNull()) SetNullMarker(&nValue, 2);
    else nValue = static_cast<SHORT>(v.AsInt64());
}

void CADORecordset_qel::ExchangeInt(bool bSave, const CString& strField, int& nValue)
{
    if (bSave) {
        // Goes through ExchangeShort so that the marker test sees just the two bytes that are
        // written.
        SHORT nLow = static_cast<SHORT>(nValue);
        ExchangeShort(true, strField, nLow);
        return;
    }
    LONG nRead = 0;
    ExchangeLong(false, strField, nRead);  // the marker comes over as it is
    nValue = static_cast<int>(nRead);
}

void CADORecordset_qel::ExchangeInt64(bool bSave, const CString& strField, LONGLONG& nValue)
{
    if (bSave) {
        Field(strField).PutValue(IsNullMarker(&nValue, 8) ? CDbValue() : CDbValue(static_cast<int64_t>(nValue)));
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    if (v.IsNull()) SetNullMarker(&nValue, 8);
    else nValue = v.AsInt64();
}

void CADORecordset_qel::ExchangeBool(bool bSave, const CString& strField, BOOL& bValue)
{
    if (bSave) {
        // A loaded NULL is nonzero and so counts as true in a plain test; check the marker first
        // where the difference matters.
        Field(strField).PutValue(IsNullMarker(&bValue, 4) ? CDbValue()
                                                          : CDbValue(static_cast<int32_t>(static_cast<SHORT>(bValue))));
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    if (v.IsNull()) SetNullMarker(&bValue, 4);
    else bValue = static_cast<SHORT>(v.AsInt64()) != 0 ? 1 : 0;
}

void CADORecordset_qel::ExchangeDouble(bool bSave, const CString& strField, double& dValue)
{
    if (bSave) {
        // The marker pattern is an ordinary, tiny negative double rather than a NaN, so only the
        // byte test tells it apart.
        Field(strField).PutValue(IsNullMarker(&dValue, 8) ? CDbValue() : CDbValue(dValue));
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    if (v.IsNull()) SetNullMarker(&dValue, 8);
    else dValue = v.AsDouble();
}

void CADORecordset_qel::ExchangeString(bool bSave, const CString& strField, CString& strValue)
{
    if (bSave) {
        // Strings have no marker. NULL loads as an empty string and is saved back as empty text,
        // not as NULL.
        Field(strField).PutValue(CDbValue(strValue.str()));
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    strValue = v.IsNull() ? CString() : CString(v.AsText());
}

void CADORecordset_qel::ExchangeDateTime(bool bSave, const CString& strField, COleDateTime& odtValue)
{
    if (bSave) {
        // The status plays the marker's part here: anything but valid is written as NULL.
        Field(strField).PutValue(odtValue.GetStatus() == COleDateTime::valid
                                     ? CDbValue(CDbDateTime{static_cast<DATE>(odtValue), false})
                                     : CDbValue());
        return;
    }
    const CDbValue& v = Field(strField).GetValue();
    // Tests for the date type rather than for NULL, so a value of another type also loads as a
    // null date.
    if (v.GetType() == DbType::DateTime) {
        odtValue = COleDateTime(v.AsDateTime().m_dt);
    } else {
        odtValue = COleDateTime();
        odtValue.SetStatus(COleDateTime::null);
    }
}

void CADORecordset_qel::ExchangeIdentity(bool bSave, const CString& strField, LONG& nValue)
{
    // Saving does nothing, so a derived class can list the column with the others without its
    // value being written.
    if (bSave) return;
    const CDbValue& v = Field(strField).GetValue();
    nValue = v.IsNull() ? -1 : static_cast<LONG>(v.AsInt64());
}

void CADORecordset_qel::ExchangeVariant(bool bSave, const CString& strField, COleVariant& value)
{
    if (bSave) Field(strField).PutValue(DbValueFromVariant(value));
    else value = VariantFromDbValue(Field(strField).GetValue());
}

void CADORecordset_qel::GetFieldValue(const CString& strField, int nType, COleVariant& value)
{
    // Cleared first, so an exception during the read leaves no old value behind.
    value.Clear();
    if (nType == 16) {
        LONGLONG n = 0;
        ExchangeInt64(false, strField, n);
        value = _variant_t(static_cast<int64_t>(n));  // a NULL field gives the marker
        return;
    }
    value = VariantFromDbValue(Field(strField).GetValue());
}

double VariantToDouble(const _variant_t& value)
{
    // Only these four types are read. Others, such as VT_I8 or a string, give 0 without
    // conversion, which the caller cannot tell from a stored zero.
    switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_R4: return value.fltVal;
    case VT_R8: return value.dblVal;
    default: return 0;
    }
}
