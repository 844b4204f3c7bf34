#include "model/contacts/contactcategory.h"

#include <cstring>

void CContactCategory::SetBytes(const BYTE* pData, size_t nLength)
{
    if (pData)
        m_Bytes.assign(pData, pData + nLength);
    else
        m_Bytes.assign(nLength, 0);
    m_bHasValue = 1;
}

bool CContactCategory::operator==(const CContactCategory& other) const
{
    if (this == &other) return true;
    if (HasValue() != other.HasValue()) return false;
    return !HasValue() || m_Bytes == other.m_Bytes;
}

bool CContactCategory::operator<(const CContactCategory& other) const
{
    if (this == &other || (!HasValue() && !other.HasValue())) return false;
    if (!HasValue()) return true;
    if (!other.HasValue()) return false;
    if (m_Bytes.size() != other.m_Bytes.size()) return m_Bytes.size() < other.m_Bytes.size();
    return !m_Bytes.empty() && std::memcmp(other.m_Bytes.data(), m_Bytes.data(), m_Bytes.size()) < 0;
}

CString CContactCategory::BytesToHex(const std::vector<BYTE>& arrBytes, bool bWithPrefix)
{
    static const char16_t s_szDigits[] = u"0123456789ABCDEF";
    std::u16string str;
    str.reserve(arrBytes.size() * 2 + 2);
    if (bWithPrefix) str += u"0x";
    for (BYTE b : arrBytes) {
        str += s_szDigits[b >> 4];
        str += s_szDigits[b & 0x0F];
    }
    return CString(str);
}

CString CContactCategory::ToHexString() const
{
    return BytesToHex(HasValue() ? m_Bytes : std::vector<BYTE>(), true);
}
