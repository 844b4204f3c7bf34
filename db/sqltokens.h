// The tokens of SQL text as far as the library needs them to find its way through statements (scripts split
// at ";", a table's CREATE statement read column by column): literals, quoted names, comments and
// dollar-quoted bodies are single tokens, so that nothing inside them is taken for syntax. Reading is
// linear in the text; an unterminated literal, name or comment runs to the end.
#pragma once

#include <cstddef>
#include <string_view>

enum class SqlTokenKind {
    Blank,         // white space
    Comment,       // -- to the end of the line, or /* to */
    Literal,       // '...' with '' inside
    QuotedName,    // "..." with "" inside, `...` with `` inside, [...]
    DollarBody,    // $tag$ ... $tag$ (PostgreSQL)
    Word,          // a keyword, a bare name or a number
    Symbol,        // any other single character: ( ) , ; and operators
};

struct SqlToken {
    SqlTokenKind m_eKind = SqlTokenKind::Blank;
    size_t m_nBegin = 0;
    size_t m_nEnd = 0;  // one past the last unit

    bool IsSignificant() const { return m_eKind != SqlTokenKind::Blank && m_eKind != SqlTokenKind::Comment; }
};

class CSqlScanner {
public:
    explicit CSqlScanner(std::u16string_view text, size_t nStart = 0) : m_text(text), m_nPos(nStart) {}

    // The next token; false at the end of the text.
    bool Next(SqlToken& token);
    size_t GetPos() const { return m_nPos; }

private:
    size_t QuotedEnd(size_t nOpen, char16_t chClose, bool bDoubled) const;
    size_t DollarEnd(size_t nOpen) const;

    std::u16string_view m_text;
    size_t m_nPos;
};

// The unit's text of a token, and whether a word token is the given keyword (ASCII letters, any case).
inline std::u16string_view SqlTokenText(std::u16string_view text, const SqlToken& token)
{
    return text.substr(token.m_nBegin, token.m_nEnd - token.m_nBegin);
}
bool IsSqlKeyword(std::u16string_view text, const SqlToken& token, std::u16string_view keyword);
// A name token without its quotes ("a""b" gives a"b); other tokens as they stand.
std::u16string SqlNameOf(std::u16string_view text, const SqlToken& token);
