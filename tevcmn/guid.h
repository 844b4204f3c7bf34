// CGuid: a GUID with its text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (36 characters, upper-case hex,
// no braces). Texts are read with or without braces and in any letter case.
#pragma once

#include <cstring>

#include "platform/cstring.h"
#include "platform/guid.h"

class CArchive;

class CGuid {
public:
    CGuid() = default;
    CGuid(const GUID& guid) : m_guid(guid) {}
    // A text that is not a GUID gives GUID_NULL.
    explicit CGuid(LPCTSTR pszText) { Parse(pszText, m_guid); }

    static CGuid Create();
    // False (and guid untouched) when the text is not a GUID.
    static bool Parse(LPCTSTR pszText, GUID& guid);

    operator GUID() const { return m_guid; }
    const GUID& GetGuid() const { return m_guid; }
    bool IsNull() const { return m_guid == GUID_NULL; }
    CString ToString() const;

    friend bool operator==(const CGuid& a, const CGuid& b) { return a.m_guid == b.m_guid; }
    // By the bytes of the GUID structure: an order for sets and maps, not the text order.
    friend bool operator<(const CGuid& a, const CGuid& b) { return std::memcmp(&a.m_guid, &b.m_guid, sizeof(GUID)) < 0; }

private:
    GUID m_guid = GUID_NULL;
};

// The archive form: Data1 (4 bytes), Data2, Data3 (2 bytes each), little-endian, then the 8 bytes of Data4.
CArchive& operator<<(CArchive& ar, const CGuid& guid);
CArchive& operator>>(CArchive& ar, CGuid& guid);
