/*
 * Makes GUIDs and turns them into text and archive bytes and back. ToString writes a form that
 * Parse takes back to the same value. Both readers, Parse and operator>>, build the result aside
 * and hand it over only at the end, so a bad text or a short archive leaves the target as it was.
 */
#include "tevcmn/guid.h"

#include <string_view>

#include "platform/archive.h"
#include "platform/debug.h"

CGuid CGuid::Create()
{
    GUID guid = GUID_NULL;
    VERIFY(UuidCreate(&guid) == 0);
    return CGuid(guid);
}

bool CGuid::Parse(LPCTSTR pszText, GUID& guid)
{
    std::u16string_view sv = pszText ? std::u16string_view(pszText) : std::u16string_view();
    // Braces come off only as a pair around exactly 36 characters; a lone brace leaves a wrong
    // length or a non-hex character and is refused below.
    if (sv.size() == 38 && sv.front() == u'{' && sv.back() == u'}')
        sv = sv.substr(1, 36);
    if (sv.size() != 36)
        return false;
    BYTE bytes[16];
    size_t nByte = 0;
    for (size_t i = 0; i < sv.size();) {
        // The digit runs between the dashes (8, 4, 4, 4, 12) are even, so the two-digit step below
        // never straddles a dash or runs past the end.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (sv[i++] != u'-')
                return false;
            continue;
        }
        int nValue = 0;
        for (int k = 0; k < 2; ++k) {
            char16_t ch = sv[i++];
            int nDigit = ch >= u'0' && ch <= u'9' ? ch - u'0'
                         : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                         : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                                     : -1;
            if (nDigit < 0)
                return false;
            nValue = nValue * 16 + nDigit;
        }
        bytes[nByte++] = static_cast<BYTE>(nValue);
    }
    // The text has the high byte first: "0A0B0C0D" gives Data1 0x0A0B0C0D on any byte order.
    guid.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    for (int k = 0; k < 8; ++k)
        guid.Data4[k] = bytes[8 + k];
    return true;
}

CString CGuid::ToString() const
{
    CString str;
    str.Format(u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", m_guid.Data1, m_guid.Data2, m_guid.Data3,
               m_guid.Data4[0], m_guid.Data4[1], m_guid.Data4[2], m_guid.Data4[3], m_guid.Data4[4],
               m_guid.Data4[5], m_guid.Data4[6], m_guid.Data4[7]);
    return str;
}

CArchive& operator<<(CArchive& ar, const CGuid& guid)
{
    const GUID& g = guid.GetGuid();
    ar << static_cast<uint32_t>(g.Data1) << static_cast<WORD>(g.Data2) << static_cast<WORD>(g.Data3);
    ar.Write(g.Data4, sizeof(g.Data4));
    return ar;
}

CArchive& operator>>(CArchive& ar, CGuid& guid)
{
    GUID g = GUID_NULL;
    uint32_t nData1 = 0;
    ar >> nData1 >> g.Data2 >> g.Data3;
    g.Data1 = nData1;
    if (ar.Read(g.Data4, sizeof(g.Data4)) != sizeof(g.Data4))
        throw CArchiveException(CArchiveException::endOfFile);
    guid = CGuid(g);
    return ar;
}
