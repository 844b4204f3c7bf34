/*
 * Converts text to its escaped XML form and back, appending to the caller's string in both
 * directions. Escaping copies runs of plain characters whole and writes a named or decimal
 * reference for each of the others. Unescaping looks for text between an ampersand and the next
 * semicolon and has ResolveReference turn it into one character.
 */
#include "infra/xml/xmlescape.h"

#include <cstdint>

#include "platform/cstring.h"
#include "platform/textcase.h"
#include "tevcmn/statictools.h"

namespace {

void AppendCharacterReference(std::u16string& out, char16_t ch)
{
    // Five digits hold the largest char16_t, 65535. They come out lowest first and are therefore
    // appended backwards.
    char16_t digits[5];
    size_t n = 0;
    unsigned nValue = ch;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    out += u"&#";
    while (n > 0) out += digits[--n];
    out += u';';
}

// The character a reference (the text between '&' and ';') stands for, or none.
bool ResolveReference(std::u16string_view ref, char16_t& ch)
{
    static constexpr struct {
        std::u16string_view name;
        char16_t ch;
    } s_named[] = {{u"quot", u'"'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}};
    for (const auto& named : s_named) {
        if (CompareNoCase16(ref, named.name) == 0) {
            ch = named.ch;
            return true;
        }
    }
    // The escaped form of a blank after a blank: a plain blank again, not the no-break space.
    if (ref == u"#160") {
        ch = u' ';
        return true;
    }
    if (ref.empty() || ref.front() != u'#') return false;
    const std::u16string_view num = ref.substr(1);
    LONG nCode = 0;
    if (CStaticTools::IsLong(CString(num).GetString(), nCode)) {
        ch = static_cast<char16_t>(nCode);
        return true;
    }
    // Only a lower-case x marks a hexadecimal number, and at least one digit must follow it.
    if (num.size() < 2 || num.front() != u'x') return false;
    uint64_t nValue = 0;
    for (char16_t chDigit : num.substr(1)) {
        const int nDigit = chDigit >= u'0' && chDigit <= u'9'   ? chDigit - u'0'
                           : chDigit >= u'a' && chDigit <= u'f' ? chDigit - u'a' + 10
                           : chDigit >= u'A' && chDigit <= u'F' ? chDigit - u'A' + 10
                                                                : -1;
        // Testing before the multiplication keeps the 64-bit value from wrapping, however many
        // digits follow. For x41 the value goes from 4 to 4 * 16 + 1 = 65, the letter A.
        if (nDigit < 0 || nValue > 0xFFFFFFFFull) return false;
        nValue = nValue * 16 + static_cast<uint64_t>(nDigit);
    }
    if (nValue == 0 || nValue > 0xFFFFFFFFull) return false;
    ch = static_cast<char16_t>(nValue);
    return true;
}

}  // namespace

void XmlEscapeAppend(std::u16string& out, std::u16string_view text)
{
    size_t nRun = 0;  // start of the pending run of characters copied as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        // What lies outside this range is written as a number even in ASCII: a tab becomes &#9;
        // and a tilde &#126;.
        if (ch >= u'!' && ch <= u'z' && ch != u'"' && ch != u'&' && ch != u'<' && ch != u'>') continue;
        // A blank opening a run of blanks stays a plain blank; the rest would be folded by readers.
        if (ch == u' ' && (i == 0 || text[i - 1] != u' ')) continue;
        out.append(text.data() + nRun, i - nRun);
        nRun = i + 1;
        switch (ch) {
        case u' ': out += u"&#160;"; break;
        case u'"': out += u"&quot;"; break;
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: AppendCharacterReference(out, ch); break;
        }
    }
    // Appends what follows the last replaced character, or the whole text when nothing was
    // replaced.
    out.append(text.data() + nRun, text.size() - nRun);
}

void XmlUnescapeAppend(std::u16string& out, std::u16string_view text)
{
    size_t nPos = 0;
    while (nPos < text.size()) {
        const size_t nAmp = text.find(u'&', nPos);
        if (nAmp == std::u16string_view::npos) break;
        const size_t nSemi = text.find(u';', nAmp + 1);
        // Without a closing semicolon the rest is copied as it stands, ampersand included.
        if (nSemi == std::u16string_view::npos) break;
        out.append(text.substr(nPos, nAmp - nPos));
        char16_t ch;
        // A reference that can't be resolved adds nothing to the output.
        if (ResolveReference(text.substr(nAmp + 1, nSemi - nAmp - 1), ch)) out += ch;
        nPos = nSemi + 1;
    }
    if (nPos < text.size()) out.append(text.substr(nPos));
}
