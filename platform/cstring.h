// CString holds UTF-16 code units, as the system's text always did: lengths and indices count 16-bit
// units. There is no implicit construction from 8-bit text: say which encoding with FromUtf8/FromAnsi.
#pragma once

#include <compare>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/format.h"
#include "platform/types.h"

class CStringA;

class CString {
public:
    CString() = default;
    CString(const char16_t* psz) : m_str(psz ? psz : u"") {}
    CString(const char16_t* pch, int nLength) : m_str(pch && nLength > 0 ? std::u16string(pch, static_cast<size_t>(nLength)) : std::u16string()) {}
    CString(char16_t ch, int nRepeat = 1) : m_str(nRepeat > 0 ? nRepeat : 0, ch) {}
    explicit CString(std::u16string_view sv) : m_str(sv) {}
    explicit CString(std::u16string&& s) : m_str(std::move(s)) {}
    CString(const char*) = delete;

    static CString FromUtf8(std::string_view sv);
    static CString FromAnsi(std::string_view sv);
    std::string ToUtf8() const;
    CStringA ToAnsi() const;

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char16_t GetAt(int nIndex) const { return m_str[static_cast<size_t>(nIndex)]; }
    void SetAt(int nIndex, char16_t ch) { m_str[static_cast<size_t>(nIndex)] = ch; }
    char16_t operator[](int nIndex) const { return GetAt(nIndex); }
    const char16_t* GetString() const { return m_str.c_str(); }
    operator const char16_t*() const { return m_str.c_str(); }
    const std::u16string& str() const { return m_str; }
    std::u16string& str() { return m_str; }
    std::u16string_view view() const { return m_str; }

    // Direct buffer access; ReleaseBuffer(-1) takes the length up to the first NUL.
    char16_t* GetBuffer(int nMinBufLength = 0);
    char16_t* GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void Truncate(int nNewLength);

    // Counts and indices out of range are clamped to the string, as MFC does.
    CString Left(int nCount) const;
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(const char16_t* pszCharSet) const;
    CString SpanExcluding(const char16_t* pszCharSet) const;

    int Find(char16_t ch, int iStart = 0) const;
    int Find(const char16_t* pszSub, int iStart = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* pszCharSet) const;

    // Return the number replaced: non-overlapping, left to right; an empty pszOld replaces nothing.
    int Replace(char16_t chOld, char16_t chNew);
    int Replace(const char16_t* pszOld, const char16_t* pszNew);
    int Remove(char16_t chRemove);
    int Insert(int iIndex, char16_t ch);
    int Insert(int iIndex, const char16_t* psz);
    int Delete(int iIndex, int nCount = 1);

    // Without targets: the white space of IsSpace16 (platform/textcase.h).
    CString& Trim();
    CString& Trim(char16_t chTarget);
    CString& Trim(const char16_t* pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(char16_t chTarget);
    CString& TrimLeft(const char16_t* pszTargets);
    CString& TrimRight();
    CString& TrimRight(char16_t chTarget);
    CString& TrimRight(const char16_t* pszTargets);

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    int Compare(const char16_t* psz) const;
    int CompareNoCase(const char16_t* psz) const;

    // Tokens between runs of the delimiters; returns empty and sets iStart to -1 when none is left.
    // Without delimiters the rest is one token.
    CString Tokenize(const char16_t* pszTokens, int& iStart) const;

    // printf-style, with the rules of platform/format.h. An argument may be this string itself.
    template <class... Args>
    void Format(const char16_t* pszFormat, const Args&... args) { FormatV(pszFormat, MakeFormatArgs(args...)); }
    template <class... Args>
    void AppendFormat(const char16_t* pszFormat, const Args&... args) { AppendFormatV(pszFormat, MakeFormatArgs(args...)); }
    void FormatV(const char16_t* pszFormat, CFormatArgs args);
    void AppendFormatV(const char16_t* pszFormat, CFormatArgs args);

    CString& operator=(const char16_t* psz) { m_str = psz ? psz : u""; return *this; }
    CString& operator=(char16_t ch) { m_str.assign(1, ch); return *this; }
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(const char16_t* psz) { if (psz) m_str += psz; return *this; }
    CString& operator+=(char16_t ch) { m_str += ch; return *this; }
    void Append(const char16_t* pch, int nLength) { if (pch && nLength > 0) m_str.append(pch, static_cast<size_t>(nLength)); }
    void AppendChar(char16_t ch) { m_str += ch; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const char16_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const char16_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, char16_t b) { CString r(a); r += b; return r; }
    friend CString operator+(char16_t a, const CString& b) { CString r(a); r += b; return r; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.m_str == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_str <=> b.m_str; }
    friend std::strong_ordering operator<=>(const CString& a, const char16_t* b) { return a.m_str <=> std::u16string_view(b ? b : u""); }

private:
    std::u16string m_str;
};

// Readable values in test failure messages (found by GoogleTest through argument-dependent lookup).
void PrintTo(const CString& str, std::ostream* pOut);

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// 8-bit text: socket lines of 8-bit peers, key texts, ANSI files.
class CStringA {
public:
    CStringA() = default;
    CStringA(const char* psz) : m_str(psz ? psz : "") {}
    CStringA(const char* pch, int nLength) : m_str(pch && nLength > 0 ? std::string(pch, static_cast<size_t>(nLength)) : std::string()) {}
    explicit CStringA(std::string_view sv) : m_str(sv) {}
    explicit CStringA(std::string&& s) : m_str(std::move(s)) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char GetAt(int nIndex) const { return m_str[static_cast<size_t>(nIndex)]; }
    const char* GetString() const { return m_str.c_str(); }
    operator const char*() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }
    std::string& str() { return m_str; }
    std::string_view view() const { return m_str; }

    CStringA Left(int nCount) const;
    CStringA Mid(int iFirst, int nCount = -1) const;
    CStringA Right(int nCount) const;
    int Find(char ch, int iStart = 0) const;
    int Find(const char* pszSub, int iStart = 0) const;

    // printf-style for 8-bit text: "%s" narrow, "%S" wide (converted to the ANSI code page).
    template <class... Args>
    void Format(const char* pszFormat, const Args&... args) { FormatV(pszFormat, MakeFormatArgs(args...)); }
    template <class... Args>
    void AppendFormat(const char* pszFormat, const Args&... args) { AppendFormatV(pszFormat, MakeFormatArgs(args...)); }
    void FormatV(const char* pszFormat, CFormatArgs args);
    void AppendFormatV(const char* pszFormat, CFormatArgs args);

    CStringA& operator+=(const CStringA& s) { m_str += s.m_str; return *this; }
    CStringA& operator+=(const char* psz) { if (psz) m_str += psz; return *this; }
    CStringA& operator+=(char ch) { m_str += ch; return *this; }
    friend bool operator==(const CStringA& a, const CStringA& b) { return a.m_str == b.m_str; }
    friend auto operator<=>(const CStringA& a, const CStringA& b) { return a.m_str <=> b.m_str; }

private:
    std::string m_str;
};
