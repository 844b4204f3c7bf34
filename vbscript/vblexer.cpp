#include "vbscript/vblexer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/textcase.h"
#include "vbscript/vbconvert.h"

namespace {

constexpr size_t kMaxKeywordLength = 8;  // "function", "explicit", "preserve", "property"

struct SKeyword {
    std::u16string_view name;
    EVbKeyword eKeyword;
};

// In order of their names (looked up by binary search).
constexpr SKeyword kKeywords[] = {
    {u"and", kwAnd}, {u"byref", kwByRef}, {u"byval", kwByVal}, {u"call", kwCall}, {u"case", kwCase},
    {u"class", kwClass}, {u"const", kwConst}, {u"dim", kwDim}, {u"do", kwDo}, {u"each", kwEach}, {u"else", kwElse},
    {u"elseif", kwElseIf}, {u"empty", kwEmpty}, {u"end", kwEnd}, {u"eqv", kwEqv}, {u"erase", kwErase},
    {u"error", kwError}, {u"exit", kwExit}, {u"explicit", kwExplicit}, {u"false", kwFalse}, {u"for", kwFor},
    {u"function", kwFunction}, {u"get", kwGet}, {u"goto", kwGoTo}, {u"if", kwIf}, {u"imp", kwImp}, {u"in", kwIn},
    {u"is", kwIs}, {u"let", kwLet}, {u"loop", kwLoop}, {u"me", kwMe}, {u"mod", kwMod}, {u"new", kwNew},
    {u"next", kwNext}, {u"not", kwNot}, {u"nothing", kwNothing}, {u"null", kwNull}, {u"on", kwOn},
    {u"option", kwOption}, {u"or", kwOr}, {u"preserve", kwPreserve}, {u"private", kwPrivate},
    {u"property", kwProperty}, {u"public", kwPublic}, {u"redim", kwReDim}, {u"resume", kwResume},
    {u"select", kwSelect}, {u"set", kwSet}, {u"step", kwStep}, {u"stop", kwStop}, {u"sub", kwSub}, {u"then", kwThen},
    {u"to", kwTo}, {u"true", kwTrue}, {u"until", kwUntil}, {u"wend", kwWend}, {u"while", kwWhile}, {u"with", kwWith},
    {u"xor", kwXor},
};

constexpr bool KeywordsInOrder()
{
    for (size_t i = 1; i < std::size(kKeywords); ++i) {
        if (!(kKeywords[i - 1].name < kKeywords[i].name)) return false;
    }
    return true;
}
static_assert(KeywordsInOrder(), "keywords must be in ascending order");

EVbKeyword FindKeyword(std::u16string_view key)
{
    const SKeyword* pEnd = std::end(kKeywords);
    const SKeyword* p = std::lower_bound(std::begin(kKeywords), pEnd, key,
                                         [](const SKeyword& keyword, std::u16string_view k) { return keyword.name < k; });
    return p != pEnd && p->name == key ? p->eKeyword : kwNone;
}

bool IsLetter(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\f' || ch == u'\v' || ch == 0xA0 || ch == 0xFEFF;
}

bool IsLineEnd(char16_t ch)
{
    return ch == u'\r' || ch == u'\n' || ch == 0x2028 || ch == 0x2029;
}

class CScanner {
public:
    explicit CScanner(std::u16string_view source) : m_src(source) { m_tokens.reserve(source.size() / 4 + 16); }

    std::vector<SVbToken> Run()
    {
        while (m_nPos < m_src.size()) {
            const char16_t ch = m_src[m_nPos];
            if (IsBlank(ch)) {
                ++m_nPos;
            } else if (IsLineEnd(ch)) {
                Push(EVbTok::NewLine, m_nPos);
                NextLine();
            } else if (ch == u'\'') {
                SkipToLineEnd();
            } else if (ch == u'_') {
                // A continuation: only blanks up to the line end; the statement goes on in the next line.
                size_t n = m_nPos + 1;
                while (n < m_src.size() && IsBlank(m_src[n])) ++n;
                if (n < m_src.size() && !IsLineEnd(m_src[n])) Fail(VBE_INVALID_CHARACTER, m_nPos);
                m_nPos = n;
                if (m_nPos < m_src.size()) NextLine();
            } else if (IsLetter(ch)) {
                Name();
            } else if (ch == u'[') {
                Bracketed();
            } else if (IsDigit(ch) || (ch == u'.' && m_nPos + 1 < m_src.size() && IsDigit(m_src[m_nPos + 1]) &&
                                       !EndsOperand())) {
                Number();
            } else if (ch == u'&' && !EndsOperand() && m_nPos + 1 < m_src.size() &&
                       (m_src[m_nPos + 1] == u'H' || m_src[m_nPos + 1] == u'h' || m_src[m_nPos + 1] == u'O' ||
                        m_src[m_nPos + 1] == u'o' || IsDigit(m_src[m_nPos + 1]))) {
                RadixNumber();
            } else if (ch == u'"') {
                String();
            } else if (ch == u'#') {
                Date();
            } else {
                Operator(ch);
            }
        }
        Push(EVbTok::End, m_nPos);
        return std::move(m_tokens);
    }

private:
    [[noreturn]] void Fail(LONG nNumber, size_t nPos) const
    {
        throw VbCompileError(nNumber, m_nLine, static_cast<int>(nPos - m_nLineStart));
    }

    SVbToken& Push(EVbTok eKind, size_t nPos)
    {
        SVbToken& token = m_tokens.emplace_back();
        token.eKind = eKind;
        token.nLine = m_nLine;
        token.nColumn = static_cast<int>(nPos - m_nLineStart);
        return token;
    }

    void NextLine()
    {
        if (m_src[m_nPos] == u'\r' && m_nPos + 1 < m_src.size() && m_src[m_nPos + 1] == u'\n') ++m_nPos;
        ++m_nPos;
        ++m_nLine;
        m_nLineStart = m_nPos;
    }

    void SkipToLineEnd()
    {
        while (m_nPos < m_src.size() && !IsLineEnd(m_src[m_nPos])) ++m_nPos;
    }

    bool AtStatementStart() const
    {
        return m_tokens.empty() || m_tokens.back().eKind == EVbTok::NewLine || m_tokens.back().eKind == EVbTok::Colon;
    }

    // Whether the last token can end an operand, so that "&" and "." after it are operators.
    bool EndsOperand() const
    {
        if (m_tokens.empty()) return false;
        const SVbToken& last = m_tokens.back();
        switch (last.eKind) {
        case EVbTok::Ident:
            switch (last.eKeyword) {
            case kwNone:
            case kwTrue:
            case kwFalse:
            case kwEmpty:
            case kwNull:
            case kwNothing:
            case kwMe: return true;
            default: return false;
            }
        case EVbTok::Number:
        case EVbTok::String:
        case EVbTok::Date:
        case EVbTok::RParen: return true;
        default: return false;
        }
    }

    void Name()
    {
        const size_t nStart = m_nPos;
        while (m_nPos < m_src.size() && (IsLetter(m_src[m_nPos]) || IsDigit(m_src[m_nPos]) || m_src[m_nPos] == u'_'))
            ++m_nPos;
        const std::u16string_view name = m_src.substr(nStart, m_nPos - nStart);
        // Keywords are short: only those names are lower-cased and looked up.
        EVbKeyword eKeyword = kwNone;
        bool bRem = false;
        if (name.size() <= kMaxKeywordLength) {
            char16_t lower[kMaxKeywordLength];
            for (size_t i = 0; i < name.size(); ++i) lower[i] = ToLower16(name[i]);
            const std::u16string_view key(lower, name.size());
            bRem = key == u"rem";
            eKeyword = FindKeyword(key);
        }
        if (bRem && AtStatementStart()) {
            SkipToLineEnd();
            return;
        }
        // After a dot a reserved word is a member name (obj.End).
        const bool bMember = !m_tokens.empty() && m_tokens.back().eKind == EVbTok::Dot;
        SVbToken& token = Push(EVbTok::Ident, nStart);
        token.strText = CString(name);
        if (!bMember) token.eKeyword = eKeyword;
    }

    void Bracketed()
    {
        const size_t nStart = m_nPos++;
        while (m_nPos < m_src.size() && m_src[m_nPos] != u']' && !IsLineEnd(m_src[m_nPos])) ++m_nPos;
        if (m_nPos >= m_src.size() || m_src[m_nPos] != u']') Fail(VBE_EXPECTED_IDENTIFIER, nStart);
        SVbToken& token = Push(EVbTok::Ident, nStart);
        token.strText = CString(m_src.substr(nStart + 1, m_nPos - nStart - 1));
        ++m_nPos;
    }

    void Number()
    {
        const size_t nStart = m_nPos;
        std::string ascii;
        bool bReal = false;
        while (m_nPos < m_src.size() && IsDigit(m_src[m_nPos])) ascii += static_cast<char>(m_src[m_nPos++]);
        if (m_nPos < m_src.size() && m_src[m_nPos] == u'.') {
            bReal = true;
            ascii += '.';
            ++m_nPos;
            while (m_nPos < m_src.size() && IsDigit(m_src[m_nPos])) ascii += static_cast<char>(m_src[m_nPos++]);
        }
        if (m_nPos < m_src.size() && (m_src[m_nPos] == u'e' || m_src[m_nPos] == u'E')) {
            size_t n = m_nPos + 1;
            if (n < m_src.size() && (m_src[n] == u'+' || m_src[n] == u'-')) ++n;
            if (n < m_src.size() && IsDigit(m_src[n])) {
                bReal = true;
                ascii += 'e';
                ascii.append(1, static_cast<char>(m_src[m_nPos + 1]));
                m_nPos += 2;
                while (m_nPos < m_src.size() && IsDigit(m_src[m_nPos])) ascii += static_cast<char>(m_src[m_nPos++]);
            }
        }
        if (m_nPos < m_src.size() && (IsLetter(m_src[m_nPos]) || m_src[m_nPos] == u'_'))
            Fail(VBE_EXPECTED_END_OF_STATEMENT, m_nPos);
        const double d = std::strtod(ascii.c_str(), nullptr);
        if (!std::isfinite(d)) Fail(VBE_SYNTAX, nStart);
        SVbToken& token = Push(EVbTok::Number, nStart);
        if (!bReal && d <= 32767) token.value = CVbValue::Integer(static_cast<SHORT>(d));
        else if (!bReal && d <= 2147483647.0) token.value = CVbValue::Long(static_cast<LONG>(d));
        else token.value = CVbValue::Double(d);
    }

    void RadixNumber()
    {
        const size_t nStart = m_nPos++;
        int nBase = 8;
        if (m_src[m_nPos] == u'H' || m_src[m_nPos] == u'h') nBase = 16, ++m_nPos;
        else if (m_src[m_nPos] == u'O' || m_src[m_nPos] == u'o') ++m_nPos;
        ULONGLONG n = 0;
        int nDigits = 0;
        for (; m_nPos < m_src.size(); ++m_nPos) {
            const char16_t ch = m_src[m_nPos];
            int nDigit;
            if (IsDigit(ch)) nDigit = ch - u'0';
            else if (nBase == 16 && ch >= u'a' && ch <= u'f') nDigit = ch - u'a' + 10;
            else if (nBase == 16 && ch >= u'A' && ch <= u'F') nDigit = ch - u'A' + 10;
            else break;
            if (nDigit >= nBase) Fail(VBE_SYNTAX, m_nPos);
            n = n * static_cast<ULONGLONG>(nBase) + static_cast<ULONGLONG>(nDigit);
            if (n > 0xFFFFFFFFull) Fail(VBE_SYNTAX, nStart);
            ++nDigits;
        }
        if (nDigits == 0) Fail(VBE_SYNTAX, nStart);
        bool bLong = n > 0xFFFF;
        if (m_nPos < m_src.size() && m_src[m_nPos] == u'&') {
            bLong = true;
            ++m_nPos;
        }
        SVbToken& token = Push(EVbTok::Number, nStart);
        if (bLong) token.value = CVbValue::Long(static_cast<LONG>(static_cast<ULONG>(n)));
        else token.value = CVbValue::Integer(static_cast<SHORT>(static_cast<USHORT>(n)));
    }

    void String()
    {
        const size_t nStart = m_nPos++;
        std::u16string text;
        for (;;) {
            if (m_nPos >= m_src.size() || IsLineEnd(m_src[m_nPos])) Fail(VBE_UNTERMINATED_STRING, nStart);
            const char16_t ch = m_src[m_nPos++];
            if (ch == u'"') {
                if (m_nPos < m_src.size() && m_src[m_nPos] == u'"') {
                    text += u'"';
                    ++m_nPos;
                    continue;
                }
                break;
            }
            text += ch;
        }
        Push(EVbTok::String, nStart).strText = CString(std::move(text));
    }

    void Date()
    {
        const size_t nStart = m_nPos++;
        const size_t nBegin = m_nPos;
        while (m_nPos < m_src.size() && m_src[m_nPos] != u'#' && !IsLineEnd(m_src[m_nPos])) ++m_nPos;
        if (m_nPos >= m_src.size() || m_src[m_nPos] != u'#') Fail(VBE_INVALID_CHARACTER, nStart);
        double d;
        if (!VbParseDate(m_src.substr(nBegin, m_nPos - nBegin), d)) Fail(VBE_SYNTAX, nStart);
        ++m_nPos;
        Push(EVbTok::Date, nStart).value = CVbValue::Date(d);
    }

    void Operator(char16_t ch)
    {
        const size_t nStart = m_nPos++;
        const char16_t next = m_nPos < m_src.size() ? m_src[m_nPos] : u'\0';
        EVbTok eKind;
        switch (ch) {
        case u':': eKind = EVbTok::Colon; break;
        case u'(': eKind = EVbTok::LParen; break;
        case u')': eKind = EVbTok::RParen; break;
        case u',': eKind = EVbTok::Comma; break;
        case u'.': eKind = EVbTok::Dot; break;
        case u'+': eKind = EVbTok::Plus; break;
        case u'-': eKind = EVbTok::Minus; break;
        case u'*': eKind = EVbTok::Star; break;
        case u'/': eKind = EVbTok::Slash; break;
        case u'\\': eKind = EVbTok::Backslash; break;
        case u'^': eKind = EVbTok::Caret; break;
        case u'&': eKind = EVbTok::Amp; break;
        case u'=':
            eKind = EVbTok::Eq;
            if (next == u'<') eKind = EVbTok::Le, ++m_nPos;
            else if (next == u'>') eKind = EVbTok::Ge, ++m_nPos;
            break;
        case u'<':
            eKind = EVbTok::Lt;
            if (next == u'>') eKind = EVbTok::Ne, ++m_nPos;
            else if (next == u'=') eKind = EVbTok::Le, ++m_nPos;
            break;
        case u'>':
            eKind = EVbTok::Gt;
            if (next == u'=') eKind = EVbTok::Ge, ++m_nPos;
            else if (next == u'<') eKind = EVbTok::Ne, ++m_nPos;
            break;
        default: Fail(VBE_INVALID_CHARACTER, nStart);
        }
        Push(eKind, nStart);
    }

    std::u16string_view m_src;
    size_t m_nPos = 0;
    int m_nLine = 0;
    size_t m_nLineStart = 0;
    std::vector<SVbToken> m_tokens;
};

}  // namespace

std::vector<SVbToken> CVbLexer::Tokenize(std::u16string_view source)
{
    return CScanner(source).Run();
}

std::vector<std::u16string_view> CVbLexer::SplitLines(std::u16string_view source)
{
    std::vector<std::u16string_view> lines;
    size_t nStart = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        if (!IsLineEnd(source[i])) continue;
        lines.push_back(source.substr(nStart, i - nStart));
        if (source[i] == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n') ++i;
        nStart = i + 1;
    }
    lines.push_back(source.substr(nStart));
    return lines;
}
