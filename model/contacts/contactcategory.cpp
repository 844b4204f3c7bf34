/*
 * Keeps an optional string of bytes that classifies a contact and converts it to and from
 * archives, hexadecimal text and variants. The bytes and the has-value flag are separate state, so
 * comparisons and the conversions to text and variants look at the flag before the bytes. Partial
 * reads and writes address bytes from the end and share one helper that turns such a position into
 * a start and a length. The collection functions serve arrays and lists alike through two ForEach
 * overloads that hide how each is walked.
 */
#include "model/contacts/contactcategory.h"

#include <algorithm>
#include <cstring>

#include "platform/archive.h"
#include "platform/archivecount.h"
#include "platform/debug.h"

namespace {

// The bytes are read in pieces, so a count the data does not back costs at most one piece.
constexpr size_t kReadPiece = 4096;

// Where a stretch counted from the end starts and how long it is; false when it holds nothing.
bool PlaceFromEnd(size_t nSize, int nDistance, int nCount, size_t& nStart, size_t& nLength)
{
    if (nSize == 0 || nDistance <= 0) return false;
    // The subtraction is done in signed 64 bits because an unsigned one would wrap when the
    // distance exceeds the size. Five bytes with distance 3 start at byte 2; with distance 9 the
    // result is -4, which becomes 0.
    const LONGLONG nFrom = std::max<LONGLONG>(0, static_cast<LONGLONG>(nSize) - nDistance);
    nStart = static_cast<size_t>(nFrom);
    const size_t nRest = nSize - nStart;
    // With three bytes left, a count of 2 gives 2, while 0 or 7 gives all 3. The start lies below
    // the size, so the length is at least 1 whenever the function returns true.
    nLength = nCount < 1 || static_cast<size_t>(nCount) > nRest ? nRest : static_cast<size_t>(nCount);
    return true;
}

// The callback returns true to go on and false to stop the walk early.
template <class Each>
void ForEach(const CArray<CContactCategory>& arr, Each each)
{
    for (const CContactCategory& category : arr)
        if (!each(category)) return;
}

template <class Each>
void ForEach(const CList<CContactCategory>& lst, Each each)
{
    // GetNext returns the current element and moves pos on, so the position becomes null after the
    // last one.
    for (POSITION pos = lst.GetHeadPosition(); pos;)
        if (!each(lst.GetNext(pos))) return;
}

template <class Collection>
int SizeOfFirstWithValue(const Collection& categories)
{
    // A first value that has no bytes also gives 0, so the result alone does not tell it from a
    // collection without values.
    int nSize = 0;
    ForEach(categories, [&](const CContactCategory& category) {
        if (!category.HasValue()) return true;
        nSize = category.GetSize();
        return false;
    });
    return nSize;
}

template <class Collection>
int CountValues(const Collection& categories)
{
    int nCount = 0;
    ForEach(categories, [&](const CContactCategory& category) {
        nCount += category.HasValue() ? 1 : 0;
        return true;
    });
    return nCount;
}

template <class Collection>
COleVariant Pack(const Collection& categories)
{
    std::vector<BYTE> arrBytes;
    ForEach(categories, [&](const CContactCategory& category) {
        // GetData is null for a category without a value or bytes, so such entries add nothing: 01
        // 02, no value, 03 04 is packed as 01 02 03 04.
        if (const BYTE* p = category.GetData()) arrBytes.insert(arrBytes.end(), p, p + category.GetSize());
        return true;
    });
    return COleVariant(_variant_t(std::move(arrBytes)));
}

int HexDigitValue(char16_t c)
{
    // The letter A has code 65, so subtracting 55 gives 10, and F gives 15.
    const int nValue = c < u'A' ? c - u'0' : c - 55;
    ASSERT(nValue >= 0 && nValue <= 15);
    return nValue;
}

}  // namespace

void CContactCategory::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteArchiveCount(ar, m_Bytes.size());
        ar.Write(m_Bytes.data(), static_cast<UINT>(m_Bytes.size()));
        return;
    }
    const uint64_t nCount = ReadArchiveCount(ar);
    // The bytes are gathered in a local vector and moved in at the end, so a load that throws
    // leaves the old ones in place. A count of 5000 is read as 4096 and 904.
    std::vector<BYTE> arrBytes;
    while (arrBytes.size() < nCount) {
        const size_t nPiece = static_cast<size_t>(std::min<uint64_t>(kReadPiece, nCount - arrBytes.size()));
        const size_t nOld = arrBytes.size();
        arrBytes.resize(nOld + nPiece);
        if (ar.Read(arrBytes.data() + nOld, static_cast<UINT>(nPiece)) != nPiece)
            throw CArchiveException(CArchiveException::endOfFile);
    }
    m_Bytes = std::move(arrBytes);
}

void CContactCategory::SetBytes(const BYTE* pData, size_t nLength)
{
    // An empty vector may pass a null pointer here; with length 0 both branches leave no bytes.
    if (pData)
        m_Bytes.assign(pData, pData + nLength);
    else
        m_Bytes.assign(nLength, 0);
    m_bHasValue = 1;
}

bool CContactCategory::GetBytesCopy(int nDistance, int nCount, std::vector<BYTE>& arrOut) const
{
    // Cleared before the checks, so the caller gets an empty vector when the result is false.
    arrOut.clear();
    size_t nStart = 0, nLength = 0;
    if (!HasValue() || !PlaceFromEnd(m_Bytes.size(), nDistance, nCount, nStart, nLength)) return false;
    arrOut.assign(m_Bytes.begin() + static_cast<ptrdiff_t>(nStart),
                  m_Bytes.begin() + static_cast<ptrdiff_t>(nStart + nLength));
    return true;
}

// Overwrites bytes in place and never changes the size. The caller's buffer must cover the length
// worked out here: with nCount 0 and nDistance 4 on a long enough value, four bytes are taken from
// pData.
void CContactCategory::SetBytesAt(const BYTE* pData, int nDistance, int nCount)
{
    ASSERT(HasValue());
    size_t nStart = 0, nLength = 0;
    if (!pData || !PlaceFromEnd(m_Bytes.size(), nDistance, nCount, nStart, nLength)) return;
    std::memcpy(m_Bytes.data() + nStart, pData, nLength);
}

void CContactCategory::CollapseDoubledBytes()
{
    if (HasValue()) CollapseDoubledBytes(m_Bytes);
}

void CContactCategory::CollapseDoubledBytes(std::vector<BYTE>& arrBytes)
{
    // Works in place because the write index never passes the read index: AA AA BB BB becomes AA
    // BB. With an odd size the last byte falls away.
    for (size_t i = 0; 2 * i < arrBytes.size(); ++i)
        arrBytes[i] = arrBytes[2 * i];
    arrBytes.resize(arrBytes.size() / 2);
}

bool CContactCategory::operator==(const CContactCategory& other) const
{
    if (this == &other) return true;
    if (HasValue() != other.HasValue()) return false;
    // Two categories without a value are equal whatever bytes they still hold.
    return !HasValue() || m_Bytes == other.m_Bytes;
}

bool CContactCategory::operator<(const CContactCategory& other) const
{
    if (this == &other || (!HasValue() && !other.HasValue())) return false;
    if (!HasValue()) return true;
    if (!other.HasValue()) return false;
    if (m_Bytes.size() != other.m_Bytes.size()) return m_Bytes.size() < other.m_Bytes.size();
    // The operands are swapped to get the descending order: 02 sorts before 01, because comparing
    // the other's 01 with 02 gives a negative result.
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
    return ToHexString(true);
}

CString CContactCategory::ToHexString(bool bPrefixWithoutValue) const
{
    // With bPrefixWithoutValue the text is the same as for a value without bytes; without it the
    // two cases stay distinct.
    if (!HasValue()) return bPrefixWithoutValue ? CString(u"0x") : CString();
    return BytesToHex(m_Bytes, true);
}

void CContactCategory::FromHexString(const CString& strText, bool bHasPrefix)
{
    HexToBytes(m_Bytes, strText, bHasPrefix);
    m_bHasValue = 1;
}

void CContactCategory::HexToBytes(std::vector<BYTE>& arrBytes, const CString& strText, bool bHasPrefix)
{
    const int nLength = strText.GetLength();
    if (nLength % 2 != 0) {
        ASSERT(!"hexadecimal text of odd length");
        return;
    }
    // Skipping two characters keeps the length even. "0x1A2B" gives two bytes, 1A and 2B; an empty
    // text with bHasPrefix would give -1, which is raised to 0.
    const int nFirst = bHasPrefix ? 2 : 0;
    arrBytes.assign(static_cast<size_t>(std::max(0, (nLength - nFirst) / 2)), 0);
    const char16_t* psz = strText.GetString();
    for (size_t i = 0; i < arrBytes.size(); ++i) {
        const int nHigh = HexDigitValue(psz[nFirst + 2 * i]);
        const int nLow = HexDigitValue(psz[nFirst + 2 * i + 1]);
        // The masks keep a bad digit from spilling into the other half of the byte.
        arrBytes[i] = static_cast<BYTE>(((nHigh << 4) & 0xF0) | (nLow & 0x0F));
    }
}

void CContactCategory::ToVariant(_variant_t& value) const
{
    if (HasValue())
        value = _variant_t(m_Bytes);
    else
        value.vt = VT_NULL;
}

// Accepts other variant types without the assertion that assignment from a variant makes.
void CContactCategory::FromVariant(const _variant_t& value)
{
    if (value.vt == VT_NULL) {
        Clear();
        return;
    }
    m_bHasValue = 1;
    m_Bytes = value.GetBytes();
}

CContactCategory& CContactCategory::operator=(const _variant_t& value)
{
    if (value.vt == (VT_ARRAY | VT_UI1) || value.vt == VT_EMPTY) {
        m_bHasValue = 1;
        m_Bytes = value.GetBytes();
        return *this;
    }
    ASSERT(value.vt == VT_NULL);
    Clear();
    return *this;
}

int CContactCategory::GetCategorySize(const CArray<CContactCategory>& arr) { return SizeOfFirstWithValue(arr); }
int CContactCategory::GetCategorySize(const CList<CContactCategory>& lst) { return SizeOfFirstWithValue(lst); }
int CContactCategory::CountWithValue(const CArray<CContactCategory>& arr) { return CountValues(arr); }
int CContactCategory::CountWithValue(const CList<CContactCategory>& lst) { return CountValues(lst); }
COleVariant CContactCategory::PackToVariant(const CArray<CContactCategory>& arr) { return Pack(arr); }
COleVariant CContactCategory::PackToVariant(const CList<CContactCategory>& lst) { return Pack(lst); }
