// CContactCategory: the value that classifies a contact by its answers to a few survey questions (its
// quota category and its skill category): a string of bytes and whether there is a value at all. A
// category without a value differs from one whose value has no bytes. The bytes are opaque here; the
// category definition gives them their meaning.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/variant.h"

class CContactCategory {
public:
    CContactCategory() = default;
    CContactCategory(const CContactCategory& other) = default;
    CContactCategory& operator=(const CContactCategory& other) = default;
    virtual ~CContactCategory() = default;

    bool HasValue() const { return m_bHasValue != 0; }
    bool IsEmpty() const { return m_Bytes.empty(); }
    // The number of bytes; -1 without a value.
    int GetSize() const { return HasValue() ? static_cast<int>(m_Bytes.size()) : -1; }
    // Null without a value or without bytes.
    const BYTE* GetData() const { return HasValue() && !m_Bytes.empty() ? m_Bytes.data() : nullptr; }
    void Clear()
    {
        m_bHasValue = 0;
        m_Bytes.clear();
    }
    // With a pointer: those n bytes. Without one: n zero bytes (none for 0). The category has a value.
    void SetBytes(const BYTE* pData, size_t nLength);

    bool operator==(const CContactCategory& other) const;
    bool operator!=(const CContactCategory& other) const { return !(*this == other); }
    // Categories without a value first; then shorter values first; among values of one length the order
    // is descending by bytes (the order ordered maps keyed by category have always had).
    bool operator<(const CContactCategory& other) const;

    // "0x" and two upper-case hexadecimal digits per byte; "0x" alone without a value.
    CString ToHexString() const;
    // NULL without a value, else the bytes (possibly none) as a binary variant.
    _variant_t ToVariant() const { return HasValue() ? _variant_t(m_Bytes) : _variant_t::Null(); }
    static CString BytesToHex(const std::vector<BYTE>& arrBytes, bool bWithPrefix);

private:
    LONG m_bHasValue = 0;
    std::vector<BYTE> m_Bytes;
};
