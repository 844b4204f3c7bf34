// CContactListField: one column of a contact list: its name, data type and size, whether it is dynamic,
// exported or encrypted, the roles it plays for the list (telephone number, e-mail address, external
// unique id, ...) and, for an encrypted field, its encryption key. A value type: copies get their own key.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CEncryptionKey;

class CContactListField {
public:
    enum ERole : SHORT {
        ROLE_EXTERNAL_UNIQUE_ID = 1,
        ROLE_PHONE_NUMBER = 2,
        ROLE_EMAIL_ADDRESS = 3,
        ROLE_CLI = 4,
        ROLE_ADDITIONAL_PHONE_NUMBER = 5,
        ROLE_TIMEZONE = 6,
    };

    CContactListField() = default;
    CContactListField(const CContactListField& other);
    CContactListField& operator=(const CContactListField& other);
    ~CContactListField();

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

    bool HasSameColumn(const CContactListField& other) const;
    // The column, the flags, the roles in order and the keys (both absent, or equal).
    bool IsSameDefinition(const CContactListField& other) const;
    bool operator==(const CContactListField& other) const { return IsSameDefinition(other); }

private:
    CString m_strName;
    LONG m_nType = 0;
    LONG m_nSize = 0;
    bool m_bDynamic = false;
    bool m_bExported = false;
    bool m_bEncrypted = false;
    std::vector<DWORD> m_vecRoles;
    std::shared_ptr<CEncryptionKey> m_pEncryptionKey;
};
