/*
 * Describes one column of a contact list and converts it between its stored forms: ADO column,
 * colon-separated text, property list and XML attributes. Two constant tables carry the type
 * knowledge, one going from the data-type code to variant type, ADO type and text, the other from
 * an ADO type back to a code. For an encrypted field the column type and size come from separate
 * switches, because the column then holds cipher bytes. Roles are packed 32-bit entries, and one
 * text form of them serves the field-list text, the property list and XML. The encryption key
 * takes part in copying and in full comparison but in none of those forms.
 */
#include "model/lists/contactlistfield.h"

#include <algorithm>

#include "db/ado/ado.h"
#include "model/core/masterkey.h"
#include "model/core/propertyfields.h"
#include "model/core/stringtable.h"
#include "platform/debug.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// One row per data-type code: the variant type of its values, the ADO type of a plain column (ANSI,
// Unicode; 0 where no column is made), whether it is numeric and the text that names it.
struct STypeRow {
    LONG nType;
    // 0 for the binary types, on which GetVariantType asserts.
    VARTYPE vt;
    int nAdoAnsi;
    int nAdoUnicode;
    bool bNumeric;
    UINT nTextId;
};

// FindType returns the first row with a code, so each code stands here once. The encrypted
// column's type and size are not taken from this table: a new type that can be encrypted also
// needs its cases in GetColumnAdoType and GetColumnSize.
constexpr STypeRow kTypes[] = {
    {CContactListField::TYPE_BOOLEAN, VT_BOOL, ado::adBoolean, ado::adBoolean, true, 61291},
    {CContactListField::TYPE_BYTE, VT_UI1, 0, 0, true, 61292},
    // A 16-bit Integer is made as a 32-bit column.
    {CContactListField::TYPE_INTEGER, VT_I2, ado::adInteger, ado::adInteger, true, 61293},
    {CContactListField::TYPE_LONG, VT_I4, ado::adInteger, ado::adInteger, true, 61294},
    {CContactListField::TYPE_CURRENCY, VT_CY, ado::adCurrency, ado::adCurrency, true, 61295},
    {CContactListField::TYPE_SINGLE, VT_R4, 0, 0, true, 61296},
    {CContactListField::TYPE_DOUBLE, VT_R8, ado::adDouble, ado::adDouble, true, 61297},
    {CContactListField::TYPE_DATE, VT_DATE, ado::adDBTimeStamp, ado::adDBTimeStamp, true, 61298},
    {CContactListField::TYPE_BINARY, 0, 0, 0, false, 62874},
    {CContactListField::TYPE_TEXT, VT_BSTR, ado::adVarChar, ado::adVarWChar, false, 61299},
    {CContactListField::TYPE_LONGBINARY, 0, 0, 0, false, 61300},
    {CContactListField::TYPE_MEMO, VT_BSTR, ado::adLongVarChar, ado::adLongVarWChar, false, 61301},
    {CContactListField::TYPE_BIGINT, VT_I8, ado::adBigInt, ado::adBigInt, true, 63297},
    {CContactListField::TYPE_VARBINARY, 0, ado::adVarBinary, ado::adVarBinary, false, 62874},
};

// ADO type of an existing column -> data-type code.
struct SAdoRow {
    int nAdoType;
    LONG nType;
};

// Not the inverse of kTypes: several ADO types fall together on one code. TYPE_INTEGER, for
// instance, is made as adInteger, and that column reads back as 4, TYPE_LONG.
constexpr SAdoRow kAdoTypes[] = {
    {ado::adSmallInt, 3}, {ado::adTinyInt, 3}, {ado::adUnsignedTinyInt, 3}, {ado::adUnsignedSmallInt, 3},
    {ado::adInteger, 4}, {ado::adUnsignedInt, 4},
    {ado::adSingle, 7}, {ado::adDouble, 7},
    {ado::adCurrency, 5},
    {ado::adDate, 8}, {ado::adDBTimeStamp, 8},
    {ado::adBoolean, 1},
    {ado::adBigInt, 16}, {ado::adUnsignedBigInt, 16}, {ado::adNumeric, 16},
    {ado::adBinary, 9},
    {ado::adChar, 10}, {ado::adWChar, 10}, {ado::adVarChar, 10}, {ado::adVarWChar, 10},
    {ado::adLongVarChar, 12}, {ado::adLongVarWChar, 12},
    {ado::adVarBinary, 17}, {ado::adLongVarBinary, 17},
};

// Null for a code without a row, such as -1 or the initial 0 of a new field, so callers test the
// pointer before use.
const STypeRow* FindType(LONG nType)
{
    for (const STypeRow& row : kTypes)
        if (row.nType == nType) return &row;
    return nullptr;
}

}  // namespace

// Goes through operator= so that the rule of copying the key stands in one place. The base is
// copied here, as the assignment handles just this class's own members.
CContactListField::CContactListField(const CContactListField& other) : CXmlSerializable(other)
{
    *this = other;
}

CContactListField& CContactListField::operator=(const CContactListField& other)
{
    if (this == &other) return *this;
    // A new member has to be added to this list by hand; the copy constructor depends on it too.
    m_strName = other.m_strName;
    m_nType = other.m_nType;
    m_nSize = other.m_nSize;
    m_bDynamic = other.m_bDynamic;
    m_bExported = other.m_bExported;
    m_bEncrypted = other.m_bEncrypted;
    m_vecRoles = other.m_vecRoles;
    // Never shared: each field owns its key.
    m_pEncryptionKey = other.m_pEncryptionKey ? std::make_shared<CEncryptionKey>(*other.m_pEncryptionKey) : nullptr;
    return *this;
}

CContactListField::~CContactListField() = default;

// Both halves pass through WORD so that a negative value cannot spread its sign bits into the
// other half. Role 5 with order 2 gives 0x00020005, which is 131077; role 5 with order -1 gives
// 0xFFFF0005, written as -65531 in the roles text.
DWORD CContactListField::MakeRoleEntry(SHORT nRole, SHORT nOrder)
{
    return (static_cast<DWORD>(static_cast<WORD>(nOrder)) << 16) | static_cast<WORD>(nRole);
}

// The first entry with the role answers. Without one, *pnOrder keeps the caller's value.
bool CContactListField::HasRole(SHORT nRole, SHORT* pnOrder) const
{
    for (DWORD dwEntry : m_vecRoles) {
        if (GetRoleOfEntry(dwEntry) != nRole) continue;
        if (pnOrder) *pnOrder = GetOrderOfEntry(dwEntry);
        return true;
    }
    return false;
}

bool CContactListField::AddRole(SHORT nRole, SHORT nOrder)
{
    // Role 0 with order 0 would pack to the entry 0, which SetRolesText drops because "0" is the
    // text for no roles.
    if (nRole == 0) {
        ASSERT(!"CContactListField::AddRole: role 0");
        return false;
    }
    // The order of a role already held is not changed. To give it a new order, remove the role
    // first.
    if (HasRole(nRole)) return false;
    m_vecRoles.push_back(MakeRoleEntry(nRole, nOrder));
    return true;
}

void CContactListField::RemoveRole(SHORT nRole)
{
    auto it = std::find_if(m_vecRoles.begin(), m_vecRoles.end(), [nRole](DWORD e) { return GetRoleOfEntry(e) == nRole; });
    // Erases one entry, which is the only one for the role as long as entries come through
    // AddRole.
    if (it != m_vecRoles.end()) m_vecRoles.erase(it);
}

CString CContactListField::GetRolesText() const
{
    if (m_vecRoles.empty()) return CString(u"0");
    CString strText;
    // Each entry is written as a signed number with its order packed in: role 2 with order 0 and
    // role 5 with order 1 give "2,65541".
    for (DWORD dwEntry : m_vecRoles) strText.AppendFormat(u"%ld,", static_cast<LONG>(dwEntry));
    strText.TrimRight(u',');
    return strText;
}

void CContactListField::SetRolesText(const CString& strText)
{
    // The old roles go before the text is read, so an empty text leaves the field without roles.
    m_vecRoles.clear();
    CLongArray arrEntries;
    CStaticTools::ReadStringSeparatorArrayLong(strText, u',', arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i)
        if (arrEntries[i] != 0) m_vecRoles.push_back(static_cast<DWORD>(arrEntries[i]));
}

bool CContactListField::GenerateEncryptionKey()
{
    // The key is made in a separate object and put in place only on success, so a failure leaves
    // the present key untouched.
    auto pKey = std::make_shared<CEncryptionKey>();
    if (!CEncryptionKey::GenerateKey(*pKey, GetMasterEncryptionKey())) return false;
    m_pEncryptionKey = std::move(pKey);
    return true;
}

// Replaces the key object whatever the bytes are. The encrypted flag is separate and is not set
// here, nor by the other key methods.
void CContactListField::SetEncryptionKeyData(const std::vector<BYTE>& vecData)
{
    m_pEncryptionKey = std::make_shared<CEncryptionKey>(vecData.data(), vecData.size(), GetMasterEncryptionKey());
}

// Without a key vecData keeps its old content. A key object of size 0 still answers true, with an
// empty vector; HasEncryptionKeyData is the stricter test.
bool CContactListField::GetEncryptionKeyData(std::vector<BYTE>& vecData) const
{
    if (!m_pEncryptionKey) return false;
    const BYTE* pData = m_pEncryptionKey->GetKeyData();
    vecData.assign(pData, pData + m_pEncryptionKey->GetKeySize());
    return true;
}

bool CContactListField::HasEncryptionKeyData() const
{
    return m_pEncryptionKey && m_pEncryptionKey->GetKeySize() != 0;
}

void CContactListField::SetEncryptionKey(const CEncryptionKey& key)
{
    // A copy, so that later changes to the caller's key object do not reach the field.
    m_pEncryptionKey = std::make_shared<CEncryptionKey>(key);
}

bool CContactListField::HasSameColumn(const CContactListField& other) const
{
    return m_strName == other.m_strName && m_nType == other.m_nType && m_nSize == other.m_nSize;
}

bool CContactListField::IsSameDefinition(const CContactListField& other) const
{
    if (!HasSameColumn(other) || m_bDynamic != other.m_bDynamic || m_bExported != other.m_bExported ||
        m_bEncrypted != other.m_bEncrypted || m_vecRoles != other.m_vecRoles)
        return false;
    // With a key missing on either side the fields match only if both lack one. This also guards
    // the two dereferences below.
    if (!m_pEncryptionKey || !other.m_pEncryptionKey) return !m_pEncryptionKey && !other.m_pEncryptionKey;
    return *m_pEncryptionKey == *other.m_pEncryptionKey;
}

bool CContactListField::HasRole1To3() const
{
    return HasRole(ROLE_EXTERNAL_UNIQUE_ID) || HasRole(ROLE_PHONE_NUMBER) || HasRole(ROLE_EMAIL_ADDRESS);
}

// ---- Types and columns ----------------------------------------------------------------------------------

VARTYPE CContactListField::GetVariantType() const
{
    const STypeRow* pRow = FindType(m_nType);
    // The binary rows hold 0 and assert just like an unknown code.
    ASSERT(pRow && pRow->vt != 0);
    return pRow ? pRow->vt : 0;
}

CString CContactListField::GetTypeText() const
{
    const STypeRow* pRow = FindType(m_nType);
    // An unknown code gets the same text as the binary types and does not assert, so an undefined
    // field can still be named.
    return LoadStringText(pRow ? pRow->nTextId : 62874);
}

// Boolean and date count as numeric here. An unknown code answers false without an assertion.
bool CContactListField::IsNumericType() const
{
    const STypeRow* pRow = FindType(m_nType);
    return pRow && pRow->bNumeric;
}

int CContactListField::GetAdoType(bool bUnicode) const
{
    const STypeRow* pRow = FindType(m_nType);
    // bUnicode makes a difference for text and memo alone; the other rows hold the same value
    // twice.
    const int nAdo = pRow ? (bUnicode ? pRow->nAdoUnicode : pRow->nAdoAnsi) : 0;
    // Byte, single, binary and long binary have 0 in the table, so asking for a plain column of
    // these types asserts as well.
    ASSERT(nAdo != 0);
    return nAdo;
}

// An encrypted column is binary in the database, so its field type cannot be found this way:
// adBinary gives 9 and adVarBinary 17, whatever was encrypted.
LONG CContactListField::TypeFromAdoType(int nAdoType)
{
    for (const SAdoRow& row : kAdoTypes)
        if (row.nAdoType == nAdoType) return row.nType;
    return -1;
}

void CContactListField::SetTypeFromAdoType(int nAdoType)
{
    // Stored before the assertion, so an unknown ADO type leaves -1 here and IsDefined answers
    // false. The size is not adjusted to the new type.
    m_nType = TypeFromAdoType(nAdoType);
    ASSERT(m_nType != -1 && "CContactListField::SetTypeFromAdoType: unknown ADO type");
}

int CContactListField::GetColumnAdoType(bool bUnicode) const
{
    if (!m_bEncrypted) return GetAdoType(bUnicode);
    // Values of fixed length encrypt to a fixed length and get adBinary; text, memo and varbinary
    // vary in length and get adVarBinary. This must cover the same types as the switch in
    // GetColumnSize.
    switch (m_nType) {
    case TYPE_BOOLEAN:
    case TYPE_INTEGER:
    case TYPE_LONG:
    case TYPE_DOUBLE:
    case TYPE_DATE:
    case TYPE_BIGINT: return ado::adBinary;
    case TYPE_TEXT:
    case TYPE_MEMO:
    case TYPE_VARBINARY: return ado::adVarBinary;
    default: ASSERT(!"CContactListField::GetColumnAdoType: type without encrypted column"); return ado::adVarBinary;
    }
}

// Works in two steps for an encrypted field: the byte length of the plain value by type, then the
// length after encryption. A result above 1024 bytes becomes NO_FIXED_SIZE.
LONG CContactListField::GetColumnSize() const
{
    if (!m_bEncrypted) return m_nSize;
    LONG nPlain = NO_FIXED_SIZE;
    switch (m_nType) {
    case TYPE_BOOLEAN: nPlain = 1; break;
    // An Integer counts 4 bytes, not 2, in line with its 32-bit plain column.
    case TYPE_INTEGER:
    case TYPE_LONG: nPlain = 4; break;
    case TYPE_DOUBLE:
    case TYPE_DATE:
    case TYPE_BIGINT: nPlain = 8; break;
    case TYPE_TEXT:
    // Text takes two bytes per character. The limit is tested before the multiplication, since
    // doubling a larger size would overflow a LONG.
    case TYPE_MEMO: nPlain = m_nSize >= 0x3FFFFFFF ? NO_FIXED_SIZE : 2 * m_nSize; break;
    case TYPE_VARBINARY: nPlain = m_nSize; break;
    default: ASSERT(!"CContactListField::GetColumnSize: type without encrypted column"); break;
    }
    if (nPlain == NO_FIXED_SIZE || nPlain > 1024) return NO_FIXED_SIZE;
    // The cipher pads to whole blocks of 16 and adds one block.
    const LONG nSize = (nPlain + 15) / 16 * 16 + 16;
    // Tested again because the padding can cross the limit: text of 504 characters is 1008 bytes
    // and gives 1024, while 505 characters are 1010 bytes, give 1040 and so have no fixed size.
    // Text of 50 characters gives 100 bytes, padded to 112, plus 16, so 128.
    return nSize > 1024 ? NO_FIXED_SIZE : nSize;
}

CString CContactListField::GetColumnName(bool bFixedNames) const
{
    // The order of the tests decides for a field with more than one of these roles: unique id
    // before phone before e-mail. Fields with none of them keep their own name.
    if (bFixedNames) {
        if (HasRole(ROLE_EXTERNAL_UNIQUE_ID)) return CString(u"TevExternalUniqueId");
        if (HasRole(ROLE_PHONE_NUMBER)) return CString(u"TevTelephone");
        if (HasRole(ROLE_EMAIL_ADDRESS)) return CString(u"TevEmail");
    }
    return m_strName;
}

// ---- Text, property-list and XML forms ------------------------------------------------------------------

CString CContactListField::ToText() const
{
    // The name is written without escaping, so a colon in it would shift the parts that FromText
    // reads.
    ASSERT(m_strName.Find(u':') < 0);
    CString strText;
    strText.Format(u"%s:%d:%ld:%d:%d:%d", m_strName.GetString(), static_cast<int>(m_nType), m_nSize, m_bDynamic ? 1 : 0,
                   m_bExported ? 1 : 0, m_bEncrypted ? 1 : 0);
    return strText;
}

// Roles and key are not part of this text and stay as they are. With fewer than five parts nothing
// is changed.
void CContactListField::FromText(const CString& strText)
{
    CStringArray arrParts;
    CStaticTools::LireChaineSeparateurString(strText, u':', arrParts);
    if (arrParts.GetSize() < 5) {
        ASSERT(!"CContactListField::FromText: fewer than five parts");
        return;
    }
    m_strName = arrParts[0];
    m_nType = CStaticTools::ToInt(arrParts[1]);
    m_nSize = CStaticTools::ToLong(arrParts[2]);
    m_bDynamic = CStaticTools::ToBool(arrParts[3]);
    m_bExported = CStaticTools::ToBool(arrParts[4]);
    // A text without the sixth part switches the flag off; it does not keep the previous value.
    m_bEncrypted = arrParts.GetSize() >= 6 && CStaticTools::ToBool(arrParts[5]);
}

CString CContactListField::FieldsToText(const std::vector<CContactListField>& vecFields)
{
    // An empty list has a text of its own, so FieldsFromText can tell it from an empty string, for
    // which it returns false.
    if (vecFields.empty()) return CString(u"0");
    CString strText;
    // A text field Phone of size 50, exported and with role 2 at order 0, becomes
    // "Phone:10:50:0:1:0:2;". Roles are joined by commas, which do not clash with the colon
    // between parts or the semicolon between fields.
    for (const CContactListField& f : vecFields)
        strText.AppendFormat(u"%s:%d:%ld:%d:%d:%d:%s;", f.m_strName.GetString(), static_cast<int>(f.m_nType), f.m_nSize,
                             f.m_bDynamic ? 1 : 0, f.m_bExported ? 1 : 0, f.m_bEncrypted ? 1 : 0,
                             f.GetRolesText().GetString());
    return strText;
}

bool CContactListField::FieldsFromText(std::vector<CContactListField>& vecFields, const CString& strText)
{
    vecFields.clear();
    if (strText.IsEmpty()) return false;
    if (strText == u"0") return true;
    CStringArray arrItems;
    CStaticTools::ReadStringSeparatorString(strText, u';', arrItems);
    for (INT_PTR i = 0; i < arrItems.GetSize(); ++i) {
        CStringArray arrParts;
        CStaticTools::ReadStringSeparatorString(arrItems[i], u':', arrParts);
        // Short items are passed over without making the call fail. GetFieldsText relies on this
        // for the "0" it can leave in its text.
        if (arrParts.GetSize() < 5) continue;
        CContactListField field;
        field.m_strName = arrParts[0];
        field.m_nType = CStaticTools::ToInt(arrParts[1]);
        field.m_nSize = CStaticTools::ToLong(arrParts[2]);
        field.m_bDynamic = CStaticTools::ToBool(arrParts[3]);
        field.m_bExported = CStaticTools::ToBool(arrParts[4]);
        // Six parts: an older form with roles but without the encrypted flag.
        if (arrParts.GetSize() == 6) {
            field.SetRolesText(arrParts[5]);
        } else if (arrParts.GetSize() >= 7) {
            // The sixth part is the encrypted flag only from seven parts on, so the count has to
            // be tested before it is read. With five parts the field keeps its defaults: not
            // encrypted, no roles.
            field.m_bEncrypted = CStaticTools::ToBool(arrParts[5]);
            field.SetRolesText(arrParts[6]);
        }
        vecFields.push_back(std::move(field));
    }
    return true;
}

using propertyfields::Custom;
using propertyfields::Self;

// Each name after the field's prefix.
const propertyfields::SField CContactListField::s_arrPropertyFields[] = {
    propertyfields::Field<CContactListField, &CContactListField::m_strName>(u"_Nme"),
    propertyfields::Field<CContactListField, &CContactListField::m_nType>(u"_Tpe"),
    propertyfields::Field<CContactListField, &CContactListField::m_nSize>(u"_Size"),
    propertyfields::Field<CContactListField, &CContactListField::m_bDynamic>(u"_Dyn"),
    propertyfields::Field<CContactListField, &CContactListField::m_bExported>(u"_Exp"),
    propertyfields::Field<CContactListField, &CContactListField::m_bEncrypted>(u"_Enc"),
    // The roles held stay when the property is absent.
    Custom(
        u"_SFT",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            // A field without roles still writes "0", so reading it back clears the roles instead
            // of leaving the old ones.
            list.SetProperty(pszKey, Self<CContactListField>(p).GetRolesText());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            CString strRoles;
            if (list.GetProperty(pszKey, strRoles))
                Self<CContactListField>(p).SetRolesText(strRoles);
        }),
};

void CContactListField::ToPropertyList(CPropertyList& list, const CString& strPrefix) const
{
    propertyfields::Write(list, *this, s_arrPropertyFields, strPrefix.GetString());
}

// The key is not in the table, so the field keeps the one it has.
void CContactListField::FromPropertyList(const CPropertyList& list, const CString& strPrefix)
{
    propertyfields::Read(list, *this, s_arrPropertyFields, strPrefix.GetString());
}

bool CContactListField::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer or an object of another class, and both count as not
    // equal.
    const auto* p = dynamic_cast<const CContactListField*>(pOther);
    return p && IsSameDefinition(*p);
}

void CContactListField::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    // The base declares its own entries first; this class adds to the same map.
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlString(pAttributes, u"Name", m_strName);
    DeclareXmlLong(pAttributes, u"Type", m_nType);
    DeclareXmlLong(pAttributes, u"Size", m_nSize);
    DeclareXmlBool(pAttributes, u"Dynamic", m_bDynamic);
    DeclareXmlBool(pAttributes, u"Exported", m_bExported);
    DeclareXmlBool(pAttributes, u"Encrypted", m_bEncrypted);
    using Self = CContactListField;
    // Roles are a vector, so they bring their own writer, reader and comparer. The writer and
    // reader are virtual, and an override in a derived class is reached through these pointers.
    DeclareXmlCustomAttribute(pAttributes, u"ListFieldRoles", static_cast<XmlAttributeWriter>(&Self::WriteRolesAttribute),
                              static_cast<XmlAttributeReader>(&Self::ReadRolesAttribute),
                              static_cast<XmlAttributeComparer>(&Self::CompareRolesAttribute));
}

void CContactListField::WriteRolesAttribute(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    // Appends to the text of the attributes before it and ends with a space to part it from the
    // next. The value needs no XML escaping: it holds only digits, minus signs and commas.
    strOut.AppendFormat(u"%s=\"%s\" ", u"ListFieldRoles", GetRolesText().GetString());
}

void CContactListField::ReadRolesAttribute(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    SetRolesText(strValue);
}

bool CContactListField::CompareRolesAttribute(const CXmlAttributeSerializationEntry*, const CXmlAttributeSerializationEntry*,
                                              const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CContactListField*>(pOther);
    // Compares the packed entries in sequence, so the same roles added in another order differ.
    return p && m_vecRoles == p->m_vecRoles;
}

bool CContactListField::CompareFieldArrays(const std::vector<CContactListField>& a, const std::vector<CContactListField>& b,
                                           bool bColumnsOnly)
{
    if (a.size() != b.size()) return false;
    // Searching from a to b alone is enough when names are unique within each array, because the
    // counts are already equal.
    for (auto itA = a.rbegin(); itA != a.rend(); ++itA) {
        auto itB = std::find_if(b.rbegin(), b.rend(), [&](const CContactListField& f) {
            return f.m_strName.CompareNoCase(itA->m_strName) == 0;
        });
        if (itB == b.rend()) return false;
        // With bColumnsOnly, differences in flags, roles and keys do not matter.
        if (bColumnsOnly ? !itA->HasSameColumn(*itB) : !itA->IsSameDefinition(*itB)) return false;
    }
    return true;
}
