#include "model/lists/contactlistfield.h"

#include <algorithm>

#include "model/core/masterkey.h"
#include "platform/debug.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/statictools.h"

CContactListField::CContactListField(const CContactListField& other)
{
    *this = other;
}

CContactListField& CContactListField::operator=(const CContactListField& other)
{
    if (this == &other) return *this;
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

DWORD CContactListField::MakeRoleEntry(SHORT nRole, SHORT nOrder)
{
    return (static_cast<DWORD>(static_cast<WORD>(nOrder)) << 16) | static_cast<WORD>(nRole);
}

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
    if (nRole == 0) {
        ASSERT(!"CContactListField::AddRole: role 0");
        return false;
    }
    if (HasRole(nRole)) return false;
    m_vecRoles.push_back(MakeRoleEntry(nRole, nOrder));
    return true;
}

void CContactListField::RemoveRole(SHORT nRole)
{
    auto it = std::find_if(m_vecRoles.begin(), m_vecRoles.end(), [nRole](DWORD e) { return GetRoleOfEntry(e) == nRole; });
    if (it != m_vecRoles.end()) m_vecRoles.erase(it);
}

CString CContactListField::GetRolesText() const
{
    if (m_vecRoles.empty()) return CString(u"0");
    CString strText;
    for (DWORD dwEntry : m_vecRoles) strText.AppendFormat(u"%ld,", static_cast<LONG>(dwEntry));
    strText.TrimRight(u',');
    return strText;
}

void CContactListField::SetRolesText(const CString& strText)
{
    m_vecRoles.clear();
    CLongArray arrEntries;
    CStaticTools::ReadStringSeparatorArrayLong(strText, u',', arrEntries);
    for (INT_PTR i = 0; i < arrEntries.GetSize(); ++i)
        if (arrEntries[i] != 0) m_vecRoles.push_back(static_cast<DWORD>(arrEntries[i]));
}

bool CContactListField::GenerateEncryptionKey()
{
    auto pKey = std::make_shared<CEncryptionKey>();
    if (!CEncryptionKey::GenerateKey(*pKey, GetMasterEncryptionKey())) return false;
    m_pEncryptionKey = std::move(pKey);
    return true;
}

void CContactListField::SetEncryptionKeyData(const std::vector<BYTE>& vecData)
{
    m_pEncryptionKey = std::make_shared<CEncryptionKey>(vecData.data(), vecData.size(), GetMasterEncryptionKey());
}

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
    if (!m_pEncryptionKey || !other.m_pEncryptionKey) return !m_pEncryptionKey && !other.m_pEncryptionKey;
    return *m_pEncryptionKey == *other.m_pEncryptionKey;
}
