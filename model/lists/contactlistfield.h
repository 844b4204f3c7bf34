// CContactListField: one column of a contact list: its name, data type and size, whether it is dynamic,
// exported or encrypted, the roles it plays for the list (telephone number, e-mail address, external
// unique id, ...) and, for an encrypted field, its encryption key. A value type: copies get their own key.
#pragma once

#include <memory>
#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/variant.h"

class CEncryptionKey;
class CPropertyList;

namespace propertyfields {
struct SField;
}

class CContactListField : public CXmlSerializable {
public:
    // Data-type codes (the DAO type numbers the stored lists use).
    enum EType : LONG {
        TYPE_BOOLEAN = 1,
        TYPE_BYTE = 2,
        TYPE_INTEGER = 3,
        TYPE_LONG = 4,
        TYPE_CURRENCY = 5,
        TYPE_SINGLE = 6,
        TYPE_DOUBLE = 7,
        TYPE_DATE = 8,
        TYPE_BINARY = 9,
        TYPE_TEXT = 10,
        TYPE_LONGBINARY = 11,
        TYPE_MEMO = 12,
        TYPE_BIGINT = 16,
        TYPE_VARBINARY = 17,
    };
    // Column size of an encrypted value without a fixed length.
    static constexpr LONG NO_FIXED_SIZE = 2147483647;

    enum ERole : SHORT {
        ROLE_EXTERNAL_UNIQUE_ID = 1,
        ROLE_PHONE_NUMBER = 2,
        ROLE_EMAIL_ADDRESS = 3,
        ROLE_CLI = 4,
        ROLE_ADDITIONAL_PHONE_NUMBER = 5,
        ROLE_TIMEZONE = 6,
        ROLE_APPOINTMENT_TIME = 7,
        ROLE_APPOINTMENT_AGENT = 8,
        ROLE_APPOINTMENT_MESSAGE = 9,
        ROLE_APPOINTMENT_IMPORTANCE = 10,
    };

    CContactListField() = default;
    CContactListField(const CContactListField& other);
    CContactListField& operator=(const CContactListField& other);
    ~CContactListField() override;

    const CString& GetName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    // A negative code marks an undefined field.
    LONG GetType() const { return m_nType; }
    void SetType(LONG nType) { m_nType = nType; }
    LONG GetSize() const { return m_nSize; }
    void SetSize(LONG nSize) { m_nSize = nSize; }
    bool IsDynamic() const { return m_bDynamic; }
    void SetDynamic(bool bDynamic) { m_bDynamic = bDynamic; }
    bool IsExported() const { return m_bExported; }
    void SetExported(bool bExported) { m_bExported = bExported; }
    bool IsEncrypted() const { return m_bEncrypted; }
    void SetEncrypted(bool bEncrypted) { m_bEncrypted = bEncrypted; }
    // A name and a type of 0 or more: a field in use.
    bool IsDefined() const { return !m_strName.IsEmpty() && m_nType >= 0; }

    // A role entry packs the role code (low 16 bits) and its order (high 16 bits, signed).
    static DWORD MakeRoleEntry(SHORT nRole, SHORT nOrder);
    static SHORT GetRoleOfEntry(DWORD dwEntry) { return static_cast<SHORT>(dwEntry & 0xFFFF); }
    static SHORT GetOrderOfEntry(DWORD dwEntry) { return static_cast<SHORT>(dwEntry >> 16); }
    bool HasRole(SHORT nRole, SHORT* pnOrder = nullptr) const;
    // Appends the role unless the field holds it already; role 0 is refused.
    bool AddRole(SHORT nRole, SHORT nOrder);
    void RemoveRole(SHORT nRole);
    INT_PTR GetRoleCount() const { return static_cast<INT_PTR>(m_vecRoles.size()); }
    DWORD GetRoleEntry(INT_PTR nIndex) const { return m_vecRoles.at(static_cast<size_t>(nIndex)); }
    // External unique id, phone number or e-mail address.
    bool HasRole1To3() const;
    // "0" without roles, else the entries as signed decimals joined by ",".
    CString GetRolesText() const;
    // Replaces the roles by the entries of such a text (0 entries are left out).
    void SetRolesText(const CString& strText);

    // The key is made or rebuilt with the installation's master encryption key.
    bool GenerateEncryptionKey();
    void SetEncryptionKeyData(const std::vector<BYTE>& vecData);
    // False without a key.
    bool GetEncryptionKeyData(std::vector<BYTE>& vecData) const;
    bool HasEncryptionKeyData() const;
    std::shared_ptr<const CEncryptionKey> GetEncryptionKey() const { return m_pEncryptionKey; }
    void SetEncryptionKey(const CEncryptionKey& key);

    // ---- Types and columns (a code outside the tables asserts and answers the neutral value) -----------
    VARTYPE GetVariantType() const;
    CString GetTypeText() const;
    bool IsNumericType() const;
    // The ADO type of a plain column of the field's type.
    int GetAdoType(bool bUnicode) const;
    // The field's type from the ADO type of an existing column; an unknown one makes the field undefined.
    void SetTypeFromAdoType(int nAdoType);
    // The data-type code of a column's ADO type; -1 for a type no list field has.
    static LONG TypeFromAdoType(int nAdoType);
    // The column in the list table: an encrypted field is stored as binary of the encrypted size.
    int GetColumnAdoType(bool bUnicode) const;
    LONG GetColumnSize() const;
    // With fixed names (lists read from a list file) the id, phone and e-mail fields use the file's columns.
    CString GetColumnName(bool bFixedNames) const;

    // ---- Text, property-list and XML forms (never with the key) -----------------------------------------
    // "name:type:size:dynamic:exported:encrypted".
    CString ToText() const;
    void FromText(const CString& strText);
    // "0" for no fields, else "name:type:size:dynamic:exported:encrypted:roles;" per field.
    static CString FieldsToText(const std::vector<CContactListField>& vecFields);
    // False for an empty text.
    static bool FieldsFromText(std::vector<CContactListField>& vecFields, const CString& strText);
    void ToPropertyList(CPropertyList& list, const CString& strPrefix) const;
    void FromPropertyList(const CPropertyList& list, const CString& strPrefix);

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ListField"; }
    virtual void WriteRolesAttribute(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadRolesAttribute(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual bool Equals(const CContactListField& other) const { return IsEqual(&other); }
    bool CompareRolesAttribute(const CXmlAttributeSerializationEntry* pEntry, const CXmlAttributeSerializationEntry* pOtherEntry,
                               const CXmlSerializable* pOther) const;

    bool HasSameColumn(const CContactListField& other) const;
    // The column, the flags, the roles in order and the keys (both absent, or equal).
    bool IsSameDefinition(const CContactListField& other) const;
    bool operator==(const CContactListField& other) const { return IsSameDefinition(other); }
    // Same count, and each field of a (from the last) has a field of the same name in b (letter case
    // ignored; the last such) with the same column, or, without bColumnsOnly, the same definition.
    static bool CompareFieldArrays(const std::vector<CContactListField>& a, const std::vector<CContactListField>& b,
                                   bool bColumnsOnly);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    CString m_strName;
    LONG m_nType = 0;
    LONG m_nSize = 0;
    bool m_bDynamic = false;
    bool m_bExported = false;
    bool m_bEncrypted = false;
    std::vector<DWORD> m_vecRoles;
    std::shared_ptr<CEncryptionKey> m_pEncryptionKey;
};
