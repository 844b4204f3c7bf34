// The unescaping of XML texts: the entity references the serialisation framework reads back, and the
// escape character the node tree takes out of names' values as it parses. The input's bytes, two by
// two, are UTF-16 units of any value. Fails (aborts) when:
// - unescaping yields more units than it was given, or changes a text without '&';
// - an escaped text does not unescape to the original (the no-break space comes back as a blank);
// - a parsed attribute value or text, with the escape character taken out, differs from what the input
//   stands for, or is not terminated right at its end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "infra/xml/xdoc.h"
#include "infra/xml/xmlescape.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

void CheckEntities(std::u16string_view text)
{
    std::u16string unescaped;
    XmlUnescapeAppend(unescaped, text);
    Check(unescaped.size() <= text.size());
    if (text.find(u'&') == std::u16string_view::npos) Check(unescaped == text);

    std::u16string escaped;
    XmlEscapeAppend(escaped, text);
    std::u16string back;
    XmlUnescapeAppend(back, escaped);
    std::u16string expected(text);
    for (char16_t& ch : expected)
        if (ch == u'\xA0') ch = u' ';
    Check(back == expected);
}

bool IsTerminated(const CXmlText& text) { return std::u16string_view(text.GetString()) == text.view(); }

// The units become an attribute value and a text, every unit the input marks odd preceded by the escape
// character, and so is every delimiter with the backslash as escape character (with another one, the
// delimiters are left out: a backslash still shields them, but stays in the value). Parsed, they must
// come back as the units stand.
void CheckEscapeCharacter(std::u16string_view units)
{
    for (const TCHAR chEscape : {u'\\', u'\xA7'}) {
        std::u16string content, written;
        for (size_t i = 0; i < units.size(); ++i) {
            const char16_t ch = units[i];
            const bool bDelimiter = ch == u'"' || ch == u'<' || ch == u'\\';
            if (ch == 0 || (bDelimiter && chEscape != u'\\')) continue;
            if (bDelimiter || ch == chEscape || (i % 2 == 1 && (ch & 1) != 0)) written += chEscape;
            written += ch;
            content += ch;
        }
        const std::u16string xml = u"<a x=\"" + written + u"\">" + written + u"</a>";
        XmlParseOptions options;
        options.m_chEscape = chEscape;
        XDoc doc;
        Check(doc.Parse(xml.c_str(), &options) != nullptr && !options.m_bError);
        const _tagXMLNode* pRoot = doc.GetRootElement();
        Check(pRoot != nullptr);
        const _tagXMLAttr* pAttr = pRoot->GetAttribute(u"x");
        Check(pAttr != nullptr);
        Check(IsTerminated(pAttr->m_strValue) && IsTerminated(pRoot->m_strValue));
        Check(pAttr->m_strValue.view() == content);
        Check(pRoot->m_strValue.view() == content);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::u16string units(nSize / 2, 0);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(pData[2 * i] | (pData[2 * i + 1] << 8));
    CheckEntities(units);
    CheckEscapeCharacter(units);
    return 0;
}
