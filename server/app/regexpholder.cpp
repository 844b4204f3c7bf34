/*
 * Translates a private bracket syntax into ECMAScript, compiles it once and searches texts with
 * it. Texts are widened to one wchar_t per code point before the engine sees them, and the groups
 * found are narrowed back to UTF-16. A pattern that fails translation or compilation throws
 * nothing out of the constructor: the object stays unparsed and Match returns false.
 */
#include "server/app/regexpholder.h"

namespace {

// Joins a surrogate pair into one character, so that "." or a set matches it as a whole: D83D DE00
// becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate is copied as it is.
std::wstring Widen(const CString& str)
{
    std::wstring out;
    const std::u16string& s = str.str();
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t ch = s[i];
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((ch - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            out += static_cast<wchar_t>(ch);
        }
    }
    return out;
}

// The reverse of Widen: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower ten
// bits DE00.
CString Narrow(const std::wstring& s)
{
    std::u16string out;
    for (const wchar_t ch : s) {
        if (ch >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(ch);
        }
    }
    return CString(std::move(out));
}

// Alternatives are wrapped in non-capturing groups, since a capturing one would shift the numbers
// of the caller's {...} groups.
const wchar_t* Abbreviation(wchar_t ch)
{
    switch (ch) {
    case L'a': return L"[a-zA-Z0-9]";
    case L'b': return L"[ \\t]";
    case L'c': return L"[a-zA-Z]";
    case L'd': return L"[0-9]";
    case L'h': return L"[0-9a-fA-F]";
    case L'n': return L"(?:\\r|\\r?\\n)";
    case L'q': return L"(?:\"[^\"]*\"|'[^']*')";
    case L'w': return L"[a-zA-Z]+";
    case L'z': return L"[0-9]+";
    default: return nullptr;
    }
}

}  // namespace

// Rewrites the pattern in one pass, so "{\d+}-(a|b)" becomes "([0-9]+)-(?:a|b)". Round brackets
// are not counted here; an unbalanced one is left for the regex compiler to reject.
std::wstring CRegExpHolder::Translate(const CString& strPattern, bool& bValid)
{
    const std::wstring in = Widen(strPattern);
    std::wstring out;
    int nBraces = 0;
    bValid = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const wchar_t ch = in[i];
        if (ch == L'\\') {
            if (i + 1 >= in.size()) return std::wstring();
            const wchar_t next = in[++i];
            if (const wchar_t* pszSet = Abbreviation(next)) out += pszSet;
            else if ((next >= L'a' && next <= L'z') || (next >= L'A' && next <= L'Z') || (next >= L'0' && next <= L'9'))
                return std::wstring();  // no such abbreviation
            else out += {L'\\', next};
        } else if (ch == L'[') {
            // A set is copied as it stands, up to its closing bracket.
            const size_t nStart = i;
            ++i;
            // A "]" directly after "[" or "[^" is taken as a member of the set, not as its end.
            if (i < in.size() && in[i] == L'^') ++i;
            if (i < in.size() && in[i] == L']') ++i;
            while (i < in.size() && in[i] != L']') i += in[i] == L'\\' ? 2 : 1;
            if (i >= in.size()) return std::wstring();
            out.append(in, nStart, i - nStart + 1);
        } else if (ch == L'{') {
            ++nBraces;
            out += L'(';
        } else if (ch == L'}') {
            // Refusing a negative count at once rejects "}{", which the final balance check alone
            // would accept.
            if (--nBraces < 0) return std::wstring();
            out += L')';
        } else if (ch == L'(') {
            out += L"(?:";
        } else {
            out += ch;
        }
    }
    if (nBraces != 0) return std::wstring();
    bValid = true;
    return out;
}

CRegExpHolder::CRegExpHolder(LPCTSTR pszPattern, bool bCaseSensitive)
{
    bool bValid = false;
    const std::wstring strPattern = Translate(CString(pszPattern), bValid);
    if (!bValid) return;
    try {
        auto flags = std::regex_constants::ECMAScript;
        if (!bCaseSensitive) flags |= std::regex_constants::icase;
        m_regex.assign(strPattern, flags);
        m_bParsed = true;
    } catch (const std::regex_error&) {
        m_bParsed = false;
    }
}

CRegExpHolder::~CRegExpHolder() = default;

bool CRegExpHolder::Match(const CString& strText, std::vector<CString>* pGroups)
{
    if (!m_bParsed) return false;
    m_strSubject = Widen(strText);
    // Searches for the pattern anywhere in the text. On failure pGroups keeps its former contents.
    if (!std::regex_search(m_strSubject, m_context, m_regex)) return false;
    if (pGroups) {
        pGroups->clear();
        // Index 0 is the whole match, so the groups start at 1. A group that took no part gives an
        // empty string, which keeps the positions stable.
        for (size_t i = 1; i < m_context.size(); ++i) pGroups->push_back(Narrow(m_context[i].str()));
    }
    return true;
}
