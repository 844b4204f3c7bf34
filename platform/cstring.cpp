/*
 * Implements the MFC-style string operations on top of standard strings, for UTF-16 text and, in
 * smaller number, for 8-bit text. Counts and positions arrive as signed int and mostly pass
 * through Clamp, so substr, insert and erase never see a position past the end. Searches report -1
 * instead of clamping a bad start. Conversions go through the code-page functions, and all four
 * printf-style entry points meet in FormatInto, which deals with arguments that live in the target
 * string.
 */
#include "platform/cstring.h"

#include <algorithm>
#include <ostream>

#include "platform/codepage.h"
#include "platform/textcase.h"

namespace {
// Maps a signed count or index into 0..nMax: for nMax 5, -1 gives 0 and 9 gives 5.
size_t Clamp(int n, size_t nMax)
{
    if (n < 0) return 0;
    return std::min(static_cast<size_t>(n), nMax);
}
// A null set contains nothing. A NUL unit never matches, because it ends the set.
bool InSet(char16_t ch, const char16_t* pszSet)
{
    for (; pszSet && *pszSet; ++pszSet)
        if (*pszSet == ch) return true;
    return false;
}
size_t Len(const char16_t* psz) { return psz ? std::char_traits<char16_t>::length(psz) : 0; }
}  // namespace

CString CString::FromUtf8(std::string_view sv) { return CString(Utf8ToUtf16(sv)); }
CString CString::FromAnsi(std::string_view sv) { return CString(AnsiToUtf16(sv)); }
std::string CString::ToUtf8() const { return Utf16ToUtf8(m_str); }
// Uses the code page in force at the time of the call; what that page cannot hold becomes '?'.
CStringA CString::ToAnsi() const { return CStringA(Utf16ToAnsi(m_str)); }

// Grows the string but never shrinks it, and the added units are NUL. GetLength counts them until
// ReleaseBuffer cuts the string back. The pointer holds only until the string is next resized or
// reassigned.
char16_t* CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength > GetLength()) m_str.resize(static_cast<size_t>(nMinBufLength));
    return m_str.data();
}

char16_t* CString::GetBufferSetLength(int nLength)
{
    m_str.resize(Clamp(nLength, SIZE_MAX));
    return m_str.data();
}

// Can only shorten the string. With a negative length the scan ends at the first NUL written, or
// at the string's own terminator if there is none.
void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0) nNewLength = static_cast<int>(Len(m_str.c_str()));
    m_str.resize(Clamp(nNewLength, m_str.size()));
}

void CString::Truncate(int nNewLength) { m_str.resize(Clamp(nNewLength, m_str.size())); }

CString CString::Left(int nCount) const { return CString(m_str.substr(0, Clamp(nCount, m_str.size()))); }

CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength()); }

CString CString::Mid(int iFirst, int nCount) const
{
    size_t nFirst = Clamp(iFirst, m_str.size());
    // The count is clamped to what remains after nFirst: on "abcdef", Mid(4, 5) takes 2 units and
    // gives "ef". A start at or past the end gives an empty string.
    return CString(m_str.substr(nFirst, Clamp(nCount, m_str.size() - nFirst)));
}

CString CString::Right(int nCount) const
{
    size_t n = Clamp(nCount, m_str.size());
    return CString(m_str.substr(m_str.size() - n));
}

CString CString::SpanIncluding(const char16_t* pszCharSet) const
{
    size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], pszCharSet)) ++n;
    return CString(m_str.substr(0, n));
}

CString CString::SpanExcluding(const char16_t* pszCharSet) const
{
    size_t n = 0;
    while (n < m_str.size() && !InSet(m_str[n], pszCharSet)) ++n;
    return CString(m_str.substr(0, n));
}

int CString::Find(char16_t ch, int iStart) const
{
    // A start equal to the length is refused here, while the substring overload accepts it, so
    // that an empty substring is found at the very end.
    if (iStart < 0 || static_cast<size_t>(iStart) >= m_str.size()) return -1;
    size_t n = m_str.find(ch, static_cast<size_t>(iStart));
    return n == std::u16string::npos ? -1 : static_cast<int>(n);
}

int CString::Find(const char16_t* pszSub, int iStart) const
{
    if (!pszSub || iStart < 0 || static_cast<size_t>(iStart) > m_str.size()) return -1;
    size_t n = m_str.find(pszSub, static_cast<size_t>(iStart));
    return n == std::u16string::npos ? -1 : static_cast<int>(n);
}

int CString::ReverseFind(char16_t ch) const
{
    size_t n = m_str.rfind(ch);
    return n == std::u16string::npos ? -1 : static_cast<int>(n);
}

int CString::FindOneOf(const char16_t* pszCharSet) const
{
    for (size_t i = 0; i < m_str.size(); ++i)
        if (InSet(m_str[i], pszCharSet)) return static_cast<int>(i);
    return -1;
}

int CString::Replace(char16_t chOld, char16_t chNew)
{
    if (chOld == chNew) return 0;
    int nCount = 0;
    for (auto& ch : m_str)
        if (ch == chOld) { ch = chNew; ++nCount; }
    return nCount;
}

// Builds the result apart from m_str, so pszOld and pszNew may point into this string. Inserted
// text is not searched again: replacing "aa" by "b" in "aaa" finds one match, continues at index 2
// and gives "ba".
int CString::Replace(const char16_t* pszOld, const char16_t* pszNew)
{
    size_t nOld = Len(pszOld);
    if (nOld == 0) return 0;
    std::u16string_view svNew(pszNew ? pszNew : u"");
    std::u16string result;
    int nCount = 0;
    size_t nPos = 0;
    for (size_t nHit; (nHit = m_str.find(pszOld, nPos, nOld)) != std::u16string::npos; nPos = nHit + nOld) {
        result.append(m_str, nPos, nHit - nPos).append(svNew);
        ++nCount;
    }
    if (nCount == 0) return 0;
    // Copies the tail after the last match.
    result.append(m_str, nPos);
    m_str = std::move(result);
    return nCount;
}

int CString::Remove(char16_t chRemove)
{
    size_t nBefore = m_str.size();
    std::erase(m_str, chRemove);
    return static_cast<int>(nBefore - m_str.size());
}

int CString::Insert(int iIndex, char16_t ch)
{
    m_str.insert(Clamp(iIndex, m_str.size()), 1, ch);
    return GetLength();
}

// An index past the end appends and a negative one inserts at the front. A null psz changes
// nothing, yet the length is still returned.
int CString::Insert(int iIndex, const char16_t* psz)
{
    if (psz) m_str.insert(Clamp(iIndex, m_str.size()), psz);
    return GetLength();
}

int CString::Delete(int iIndex, int nCount)
{
    // A negative index becomes 0 without shortening the count: Delete(-2, 3) removes the first
    // three units.
    size_t nFirst = Clamp(iIndex, m_str.size());
    m_str.erase(nFirst, Clamp(nCount, m_str.size() - nFirst));
    return GetLength();
}

CString& CString::TrimLeft()
{
    size_t n = 0;
    while (n < m_str.size() && IsSpace16(m_str[n])) ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_str.size();
    while (n > 0 && IsSpace16(m_str[n - 1])) --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimLeft(const char16_t* pszTargets)
{
    size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], pszTargets)) ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimRight(const char16_t* pszTargets)
{
    size_t n = m_str.size();
    while (n > 0 && InSet(m_str[n - 1], pszTargets)) --n;
    m_str.resize(n);
    return *this;
}

// Wraps the character in a one-element set. A NUL target makes that set empty, so nothing is
// trimmed.
CString& CString::TrimLeft(char16_t chTarget) { const char16_t sz[2] = {chTarget, 0}; return TrimLeft(sz); }
CString& CString::TrimRight(char16_t chTarget) { const char16_t sz[2] = {chTarget, 0}; return TrimRight(sz); }
// With the right end trimmed first, the erase at the left has fewer units to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(const char16_t* pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

CString& CString::MakeUpper()
{
    for (auto& ch : m_str) ch = ToUpper16(ch);
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& ch : m_str) ch = ToLower16(ch);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

// Orders by code unit value, not by any language's rules, and reduces the result to exactly -1, 0
// or 1.
int CString::Compare(const char16_t* psz) const
{
    int n = m_str.compare(psz ? psz : u"");
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char16_t* psz) const { return CompareNoCase16(m_str, psz ? psz : u""); }

// The caller starts iStart at 0 and passes it back unchanged until it becomes -1. On "a,,b" with
// ",", the calls give "a" with iStart 2, then "b" with iStart 5, then an empty string with -1.
// Test iStart to detect the end.
CString CString::Tokenize(const char16_t* pszTokens, int& iStart) const
{
    if (iStart < 0 || static_cast<size_t>(iStart) >= m_str.size()) {
        iStart = -1;
        return CString();
    }
    size_t nFirst = static_cast<size_t>(iStart);
    // Without delimiters the rest is one token. MFC leaves iStart unchanged here, so a caller's loop
    // would never end; step past the end instead, as after a last token.
    if (!pszTokens || !*pszTokens) {
        iStart = GetLength() + 1;
        return CString(m_str.substr(nFirst));
    }
    while (nFirst < m_str.size() && InSet(m_str[nFirst], pszTokens)) ++nFirst;
    if (nFirst >= m_str.size()) {
        iStart = -1;
        return CString();
    }
    size_t nEnd = nFirst;
    while (nEnd < m_str.size() && !InSet(m_str[nEnd], pszTokens)) ++nEnd;
    // Steps over the delimiter that ended the token. After a last token this is length + 1, which
    // the range check at the top of the next call turns into -1.
    iStart = static_cast<int>(nEnd + 1);
    return CString(m_str.substr(nFirst, nEnd - nFirst));
}

namespace {
// Formats into the string's own buffer unless an input lives in it (str.Format(u"%s!", str)).
template <class Ch>
void FormatInto(std::basic_string<Ch>& str, const Ch* pszFormat, CFormatArgs args, bool bAppend)
{
    std::basic_string_view<Ch> svFormat = pszFormat ? std::basic_string_view<Ch>(pszFormat) : std::basic_string_view<Ch>();
    const Ch* pBegin = str.data();
    // The range covers the whole allocation and its terminator, not just the current length, since
    // appending may write anywhere in it or move it while an input is still being read.
    if (FormatInputOverlaps(pBegin, pBegin + str.capacity() + 1, svFormat.data(), args)) {
        std::basic_string<Ch> strOut;
        // Appending must keep the existing text, so the separate buffer starts as a copy of it.
        if (bAppend) strOut = str;
        FormatAppendV(strOut, svFormat, args);
        str = std::move(strOut);
        return;
    }
    // Must come after the overlap test: clearing first would destroy the text of an argument that
    // is this same string.
    if (!bAppend) str.clear();
    FormatAppendV(str, svFormat, args);
}
}  // namespace

void CString::FormatV(const char16_t* pszFormat, CFormatArgs args) { FormatInto(m_str, pszFormat, args, false); }
void CString::AppendFormatV(const char16_t* pszFormat, CFormatArgs args) { FormatInto(m_str, pszFormat, args, true); }
void CStringA::FormatV(const char* pszFormat, CFormatArgs args) { FormatInto(m_str, pszFormat, args, false); }
void CStringA::AppendFormatV(const char* pszFormat, CFormatArgs args) { FormatInto(m_str, pszFormat, args, true); }

CStringA CStringA::Left(int nCount) const { return CStringA(m_str.substr(0, Clamp(nCount, m_str.size()))); }

CStringA CStringA::Mid(int iFirst, int nCount) const
{
    size_t nFirst = Clamp(iFirst, m_str.size());
    // Here a negative count, the default, means the rest of the string; in CString::Mid it gives
    // an empty one.
    size_t n = nCount < 0 ? m_str.size() - nFirst : Clamp(nCount, m_str.size() - nFirst);
    return CStringA(m_str.substr(nFirst, n));
}

CStringA CStringA::Right(int nCount) const
{
    size_t n = Clamp(nCount, m_str.size());
    return CStringA(m_str.substr(m_str.size() - n));
}

int CStringA::Find(char ch, int iStart) const
{
    if (iStart < 0 || static_cast<size_t>(iStart) >= m_str.size()) return -1;
    size_t n = m_str.find(ch, static_cast<size_t>(iStart));
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

int CStringA::Find(const char* pszSub, int iStart) const
{
    if (!pszSub || iStart < 0 || static_cast<size_t>(iStart) > m_str.size()) return -1;
    size_t n = m_str.find(pszSub, static_cast<size_t>(iStart));
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

void PrintTo(const CString& str, std::ostream* pOut) { *pOut << '"' << str.ToUtf8() << '"'; }
