/*
 * Cuts SQL text into tokens that follow one another without gaps, so callers can copy or replace
 * ranges by position. CSqlScanner::Next picks the token kind from one or two leading units and
 * lets QuotedEnd or DollarEnd find the end of quoted parts. Tokens hold only positions, so
 * SqlTokenText, IsSqlKeyword and SqlNameOf must be given the same text that was scanned.
 */
#include "db/sqltokens.h"

#include "db/dbtext.h"

namespace {

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\f' || ch == u'\v'; }

// Digits count, so a number becomes a Word like any name; every unit from 0x80 up counts as a
// letter, which keeps accented names whole.
bool IsWordStart(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
           ch >= 0x80;
}

// PostgreSQL names may hold "$" after their first character.
bool IsWordPart(char16_t ch) { return IsWordStart(ch) || ch == u'$'; }

// A tag cannot begin with a digit, so a parameter such as $1 never opens a dollar body.
bool IsTagStart(char16_t ch) { return IsWordStart(ch) && !(ch >= u'0' && ch <= u'9'); }

}  // namespace

// Gives the position after the closing quote. With bDoubled, 'a''b' opened at 0 skips the pair at
// 2 and 3 and ends at 6.
size_t CSqlScanner::QuotedEnd(size_t nOpen, char16_t chClose, bool bDoubled) const
{
    size_t j = nOpen + 1;
    while (j < m_text.size()) {
        if (m_text[j] != chClose) {
            ++j;
            continue;
        }
        if (bDoubled && j + 1 < m_text.size() && m_text[j + 1] == chClose) {
            j += 2;
            continue;
        }
        return j + 1;
    }
    return m_text.size();
}

// Past the closing tag of the body opened at nOpen, or npos when nOpen opens none. The tag holds no "$"
// between its two, so a comparison started at one "$" of the text ends by the next: linear.
size_t CSqlScanner::DollarEnd(size_t nOpen) const
{
    size_t j = nOpen + 1;
    // The tag may be empty: for $$ the loop is skipped and the tag is the two signs themselves.
    if (j < m_text.size() && IsTagStart(m_text[j]))
        while (j < m_text.size() && IsWordStart(m_text[j])) ++j;
    if (j >= m_text.size() || m_text[j] != u'$') return std::u16string_view::npos;
    const std::u16string_view tag = m_text.substr(nOpen, j + 1 - nOpen);
    for (size_t k = j + 1; k < m_text.size(); ++k) {
        if (m_text[k] != u'$') continue;
        if (m_text.substr(k, tag.size()) == tag) return k + tag.size();
    }
    return m_text.size();
}

bool CSqlScanner::Next(SqlToken& token)
{
    const size_t n = m_text.size();
    const size_t i = m_nPos;
    if (i >= n) return false;
    const char16_t ch = m_text[i];
    const char16_t next = i + 1 < n ? m_text[i + 1] : 0;
    size_t e = i + 1;
    SqlTokenKind eKind = SqlTokenKind::Symbol;
    if (IsBlank(ch)) {
        eKind = SqlTokenKind::Blank;
        while (e < n && IsBlank(m_text[e])) ++e;
    } else if (ch == u'-' && next == u'-') {
        eKind = SqlTokenKind::Comment;
        // The line break stays outside the comment and starts the next Blank token.
        e = m_text.find(u'\n', i);
        if (e == std::u16string_view::npos) e = n;
    } else if (ch == u'/' && next == u'*') {
        eKind = SqlTokenKind::Comment;
        e = m_text.find(u"*/", i + 2);
        e = e == std::u16string_view::npos ? n : e + 2;
    } else if (ch == u'\'') {
        eKind = SqlTokenKind::Literal;
        e = QuotedEnd(i, u'\'', true);
    } else if (ch == u'"' || ch == u'`') {
        eKind = SqlTokenKind::QuotedName;
        e = QuotedEnd(i, ch, true);
    } else if (ch == u'[') {
        eKind = SqlTokenKind::QuotedName;
        e = QuotedEnd(i, u']', false);
    } else if (ch == u'$') {
        const size_t nEnd = DollarEnd(i);
        // A "$" that opens no body stays a Symbol of one unit.
        if (nEnd != std::u16string_view::npos) {
            eKind = SqlTokenKind::DollarBody;
            e = nEnd;
        }
    } else if (IsWordStart(ch)) {
        eKind = SqlTokenKind::Word;
        while (e < n && IsWordPart(m_text[e])) ++e;
    }
    token.m_eKind = eKind;
    token.m_nBegin = i;
    token.m_nEnd = e;
    m_nPos = e;
    return true;
}

bool IsSqlKeyword(std::u16string_view text, const SqlToken& token, std::u16string_view keyword)
{
    return token.m_eKind == SqlTokenKind::Word && DbEqualsNoCase(SqlTokenText(text, token), keyword);
}

std::u16string SqlNameOf(std::u16string_view text, const SqlToken& token)
{
    const std::u16string_view s = SqlTokenText(text, token);
    if (token.m_eKind != SqlTokenKind::QuotedName || s.empty()) return std::u16string(s);
    const char16_t chClose = s[0] == u'[' ? u']' : s[0];
    std::u16string out;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] != chClose) {
            out += s[i];
            continue;
        }
        // The end of the name: brackets have no doubled form, and a quote in last place has no
        // partner.
        if (chClose == u']' || i + 1 >= s.size()) break;
        out += chClose;  // a doubled quote
        ++i;
    }
    return out;
}
