// CContactCategory: the value that classifies a contact by its answers to a few survey questions (its
// quota category and its skill category): a string of bytes and whether there is a value at all. A
// category without a value differs from one whose value has no bytes. The bytes are opaque here; the
// category definition gives them their meaning.
#pragma once

#include <vector>

#include "platform/carray.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/variant.h"

class CArchive;

class CContactCategory {
public:
    CContactCategory() = default;
    CContactCategory(const CContactCategory& other) = default;
    CContactCategory& operator=(const CContactCategory& other) = default;
    // Any variant but NULL is a value: its bytes when it holds a byte array, none otherwise.
    explicit CContactCategory(const _variant_t& value) { FromVariant(value); }
    virtual ~CContactCategory() = default;

    // The bytes as a count and the bytes (MFC's byte-array form); the flag is not part of it, and a
    // load leaves it as it was.
    virtual void Serialize(CArchive& ar);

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
    void SetBytes(const std::vector<BYTE>& arrBytes) { SetBytes(arrBytes.data(), arrBytes.size()); }
    CContactCategory& operator=(const std::vector<BYTE>& arrBytes)
    {
        SetBytes(arrBytes);
        return *this;
    }
    // Positions count from the end: nDistance 1 is the last byte. A distance past the start begins at
    // byte 0; a count below 1 or past the end takes the rest. GetBytesCopy returns no bytes (false)
    // without a value, without bytes or for a distance below 1.
    bool GetBytesCopy(int nDistance, int nCount, std::vector<BYTE>& arrOut) const;
    void SetBytesAt(const BYTE* pData, int nDistance, int nCount);
    // For values whose every byte was stored twice: keeps every even byte.
    void CollapseDoubledBytes();
    static void CollapseDoubledBytes(std::vector<BYTE>& arrBytes);

    bool operator==(const CContactCategory& other) const;
    bool operator!=(const CContactCategory& other) const { return !(*this == other); }
    // Categories without a value first; then shorter values first; among values of one length the order
    // is descending by bytes (the order ordered maps keyed by category have always had).
    bool operator<(const CContactCategory& other) const;

    // "0x" and two upper-case hexadecimal digits per byte; "0x" alone without a value.
    CString ToHexString() const;
    // As above with a value; without one "0x" when bPrefixWithoutValue, else the empty text.
    CString ToHexString(bool bPrefixWithoutValue) const;
    static CString BytesToHex(const std::vector<BYTE>& arrBytes, bool bWithPrefix);
    // Takes the value from hexadecimal text (see HexToBytes); the category has a value afterwards even
    // when the text was refused.
    void FromHexString(const CString& strText, bool bHasPrefix);
    // An odd number of characters is refused and leaves the bytes alone. With bHasPrefix the first two
    // characters are skipped unexamined. Only 0-9 and A-F are digits; any other character is a caller's
    // error, and only its low four bits count.
    static void HexToBytes(std::vector<BYTE>& arrBytes, const CString& strText, bool bHasPrefix);

    // NULL without a value, else the bytes (possibly none) as a binary variant.
    _variant_t ToVariant() const { return HasValue() ? _variant_t(m_Bytes) : _variant_t::Null(); }
    void ToVariant(_variant_t& value) const;
    // NULL: no value; anything else: a value (see the constructor).
    void FromVariant(const _variant_t& value);
    // Only a byte array or an empty variant is a value, NULL is none, any other type is a caller's error
    // and gives no value.
    CContactCategory& operator=(const _variant_t& value);

    // The size of the first category with a value (0 when none has one), how many have one, and the
    // bytes of those that have one joined in collection order as one binary variant: a set of
    // equal-length categories as one parameter that SQL cuts back into pieces.
    static int GetCategorySize(const CArray<CContactCategory>& arr);
    static int GetCategorySize(const CList<CContactCategory>& lst);
    static int CountWithValue(const CArray<CContactCategory>& arr);
    static int CountWithValue(const CList<CContactCategory>& lst);
    static COleVariant PackToVariant(const CArray<CContactCategory>& arr);
    static COleVariant PackToVariant(const CList<CContactCategory>& lst);

private:
    LONG m_bHasValue = 0;
    std::vector<BYTE> m_Bytes;
};
