// CRegExpHolder: one parsed regular expression, its match context and a text, for the users that
// match log and file names. Patterns are written in the bracket syntax the callers use: {...} marks a
// match group, (...) groups without capturing, and the abbreviations \a (letter or digit), \b (blank),
// \c (letter), \d (digit), \h (hexadecimal digit), \n (line break), \q (quoted text), \w (word) and
// \z (number) stand for their character sets; the rest is ECMAScript syntax.
//
// The standard library's engine recurses once per character of the text and may backtrack without
// bound: no text of a peer, a client, a file or the database may reach it (those are read by hand).
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "platform/cstring.h"

class CRegExpHolder {
public:
    CRegExpHolder(LPCTSTR pszPattern, bool bCaseSensitive);
    ~CRegExpHolder();

    // The parse result of the constructor.
    bool IsParsed() const { return m_bParsed; }
    // The first match in the text; the match groups ({...}) in order go to the context and pGroups.
    bool Match(const CString& strText, std::vector<CString>* pGroups = nullptr);

    // The pattern as ECMAScript, or empty when it is not a valid pattern of the bracket syntax.
    static std::wstring Translate(const CString& strPattern, bool& bValid);

    CString m_strText;

private:
    std::wregex m_regex;
    std::wsmatch m_context;
    std::wstring m_strSubject;  // the context's matches point into it
    bool m_bParsed = false;
};
