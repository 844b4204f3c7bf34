// The parser of the node tree. It is lenient by design: unclosed elements at the end of the text pass,
// mismatched closing tags pass with force, and nothing is converted but the escape character. Each
// element parse clears its node, reads the start tag and the first text run, then parses children
// until its closing tag; that last loop keeps its open elements on an explicit stack, so a text of any
// depth parses without deep recursion. Every scan is bounded by the end of the text.
#include <initializer_list>
#include <string>
#include <string_view>

#include "infra/XDoc.h"
#include "infra/XmlNode.h"

namespace {

bool IsSpace(TCHAR ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }

bool IsBlank(const CString& str)
{
    for (TCHAR ch : str.view())
        if (!IsSpace(ch)) return false;
    return true;
}

TCHAR FoldAscii(TCHAR ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<TCHAR>(ch + 32) : ch; }

constexpr TCHAR BACKSLASH = u'\\';

class CXmlParser {
public:
    CXmlParser(LPCTSTR pszEnd, XmlParseOptions& options) : m_pEnd(pszEnd), m_options(options) {}

    LPCTSTR ParseElement(_tagXMLNode* pNode, LPCTSTR p);
    LPCTSTR ParseSpecialNodes(_tagXMLNode* pNode, LPCTSTR p, bool& bFinished);

private:
    struct Step {
        bool bMore;  // the element goes on with (more) children from p; else p is its result
        LPCTSTR p;
    };
    struct Frame {
        _tagXMLNode* pNode;
        LPCTSTR p;
        bool bDone;
    };

    Step Begin(_tagXMLNode* pNode, LPCTSTR p);
    Step AfterChild(_tagXMLNode* pNode, _tagXMLNode* pChild, LPCTSTR p);
    LPCTSTR ParseAttributes(_tagXMLNode* pNode, LPCTSTR p, LPCTSTR pBound);
    LPCTSTR ReadAttributes(_tagXMLNode* pNode, LPCTSTR p, LPCTSTR pBound);
    LPCTSTR ParseProcessingInstruction(_tagXMLNode* pNode, LPCTSTR p);
    LPCTSTR ParseRawNode(_tagXMLNode* pNode, LPCTSTR p, std::u16string_view open, std::u16string_view close,
                         XmlNodeType nType, LPCTSTR pszName, bool& bFinished);

    LPCTSTR SkipSpace(LPCTSTR p) const
    {
        while (p < m_pEnd && IsSpace(*p)) ++p;
        return p;
    }
    LPCTSTR FindChar(LPCTSTR p, TCHAR ch) const
    {
        for (; p < m_pEnd; ++p)
            if (*p == ch) return p;
        return nullptr;
    }
    // A delimiter right after an unescaped backslash does not count.
    LPCTSTR FindUnescaped(LPCTSTR p, TCHAR ch) const
    {
        for (; p < m_pEnd; ++p) {
            if (*p == ch) return p;
            if (*p == BACKSLASH && ++p == m_pEnd) break;
        }
        return nullptr;
    }
    LPCTSTR FindOneOf(LPCTSTR p, std::u16string_view set) const
    {
        for (; p < m_pEnd; ++p)
            if (set.find(*p) != std::u16string_view::npos) return p;
        return nullptr;
    }
    bool StartsWithNoCase(LPCTSTR p, std::u16string_view marker) const
    {
        if (static_cast<size_t>(m_pEnd - p) < marker.size()) return false;
        for (size_t i = 0; i < marker.size(); ++i)
            if (FoldAscii(p[i]) != FoldAscii(marker[i])) return false;
        return true;
    }
    // An end marker; a position right after the options' escape character cannot start it.
    LPCTSTR FindMarker(LPCTSTR p, std::u16string_view marker) const
    {
        const TCHAR chEscape = m_options.m_chEscape;
        bool bEscaped = false;
        for (; p < m_pEnd; ++p) {
            if (chEscape != 0 && *p == chEscape && !bEscaped) {
                bEscaped = true;
                continue;
            }
            bEscaped = false;
            if (StartsWithNoCase(p, marker)) return p;
        }
        return nullptr;
    }

    void SetString(LPCTSTR p, LPCTSTR pEnd, CString& strTarget, bool bTrim, TCHAR chEscape) const;
    void SetName(LPCTSTR p, LPCTSTR pEnd, CString& strTarget) const { SetString(p, pEnd, strTarget, false, 0); }
    void SetText(LPCTSTR p, LPCTSTR pEnd, CString& strTarget) const
    {
        SetString(p, pEnd, strTarget, m_options.m_bTrim, m_options.m_chEscape);
    }
    void SetError(XmlParseError nCode, LPCTSTR pPos, CString&& strText);

    LPCTSTR m_pEnd;
    XmlParseOptions& m_options;
    std::vector<_tagXMLAttr*> m_arrAttrs;
};

// An empty range, or one that trims to nothing, leaves the target as it was.
void CXmlParser::SetString(LPCTSTR p, LPCTSTR pEnd, CString& strTarget, bool bTrim, TCHAR chEscape) const
{
    if (bTrim) {
        while (p < pEnd && IsSpace(*p)) ++p;
        while (pEnd > p && IsSpace(pEnd[-1])) --pEnd;
    }
    if (p >= pEnd) return;
    std::u16string& str = strTarget.str();
    LPCTSTR pEscape = chEscape != 0 ? std::char_traits<char16_t>::find(p, static_cast<size_t>(pEnd - p), chEscape)
                                    : nullptr;
    if (!pEscape) {
        str.assign(p, pEnd);
        return;
    }
    str.assign(p, pEscape);
    for (p = pEscape; p < pEnd; ++p) {
        // The escape character goes; the character after it is taken as it stands.
        if (*p == chEscape && ++p == pEnd) break;
        str += *p;
    }
}

void CXmlParser::SetError(XmlParseError nCode, LPCTSTR pPos, CString&& strText)
{
    if (m_options.m_bError) return;
    m_options.m_bError = true;
    m_options.m_pszErrorPos = pPos;
    m_options.m_nErrorCode = nCode;
    m_options.m_strError = std::move(strText);
}

// Error texts are joined by hand: the message formatter is not in this layer.
CString Concat(std::initializer_list<std::u16string_view> parts)
{
    std::u16string str;
    for (std::u16string_view part : parts) str += part;
    return CString(std::move(str));
}

CString NotClosedText(const CString& strName) { return Concat({u"it must be closed with </", strName.view(), u">"}); }

// Start tag, attributes and first text run of one element.
CXmlParser::Step CXmlParser::Begin(_tagXMLNode* pNode, LPCTSTR p)
{
    pNode->Clear();
    p = FindChar(p, u'<');
    if (!p) return {false, nullptr};
    if (p + 1 < m_pEnd && p[1] == u'/') return {false, p};  // a closing tag belongs to the caller

    bool bFinished = false;
    p = ParseSpecialNodes(pNode, p, bFinished);
    if (!p || bFinished) return {false, p};

    if (p < m_pEnd) ++p;  // the "<"
    LPCTSTR pNameEnd = FindOneOf(p, u" />\t\r\n");
    if (!pNameEnd) pNameEnd = m_pEnd;
    SetName(p, pNameEnd, pNode->m_strName);

    p = ParseAttributes(pNode, pNameEnd, nullptr);
    if (!p) return {false, nullptr};

    if (*p == u'/') {
        if (p + 1 < m_pEnd && p[1] == u'>') return {false, p + 2};
        SetError(XML_PARSE_ALONE_NOT_CLOSED, p + 1, CString(u"Element must be closed."));
        return {false, nullptr};
    }
    ++p;  // the ">"
    if (IsBlank(pNode->m_strValue)) {
        LPCTSTR pTextEnd = FindUnescaped(p, u'<');
        if (!pTextEnd) {
            const CString& strName = pNode->m_strName;
            SetError(XML_PARSE_NOT_CLOSED, p, Concat({strName.view(), u" must be closed with </", strName.view(), u">"}));
            return {false, nullptr};
        }
        SetText(p, pTextEnd, pNode->m_strValue);
        p = pTextEnd;
    }
    return {true, p};
}

// What follows a parsed child: the element's closing tag, its first text run, or the next child.
CXmlParser::Step CXmlParser::AfterChild(_tagXMLNode* pNode, _tagXMLNode* pChild, LPCTSTR p)
{
    if (pChild->m_strName.IsEmpty())
        delete pChild;
    else
        pNode->m_arrChildren.push_back(pChild);

    if (!p) return {false, nullptr};
    if (p + 1 < m_pEnd && p[0] == u'<' && p[1] == u'/') {
        p = SkipSpace(p + 2);
        LPCTSTR pNameEnd = FindOneOf(p, u" >");
        if (!pNameEnd) {
            SetError(XML_PARSE_NOT_CLOSED, p, NotClosedText(pNode->m_strName));
            return {false, nullptr};
        }
        std::u16string_view closeName(p, static_cast<size_t>(pNameEnd - p));
        if (closeName == pNode->m_strName.view()) return {false, pNameEnd + 1};
        if (m_options.m_bForce) return {true, pNameEnd + 1};
        SetError(XML_PARSE_NOT_NESTED, pNameEnd + 1,
                 Concat({u"'<", pNode->m_strName.view(), u"> ... </", closeName, u">' is not wel-formed."}));
        return {false, nullptr};
    }
    // Only the first text run is kept. At the end of the text the element simply ends unclosed.
    if (p < m_pEnd && *p != u'<' && IsBlank(pNode->m_strValue)) {
        LPCTSTR pTextEnd = FindUnescaped(p, u'<');
        if (!pTextEnd) {
            SetError(XML_PARSE_NOT_CLOSED, p, NotClosedText(pNode->m_strName));
            return {false, nullptr};
        }
        SetText(p, pTextEnd, pNode->m_strValue);
        p = pTextEnd;
    }
    return {true, p};
}

LPCTSTR CXmlParser::ParseElement(_tagXMLNode* pRoot, LPCTSTR p)
{
    Step step = Begin(pRoot, p);
    if (!step.bMore) return step.p;

    // Elements whose children are being parsed, innermost last. A child is appended to its parent when
    // its own parse is over, as a recursive parse would do, including on failure.
    std::vector<Frame> stack;
    stack.push_back({pRoot, step.p, false});
    for (;;) {
        Frame& top = stack.back();
        _tagXMLNode* pFinished;
        LPCTSTR pResult;
        if (!top.bDone && top.p && top.p < m_pEnd) {
            auto* pChild = new _tagXMLNode;
            pChild->m_pParent = top.pNode;
            pChild->m_pDoc = top.pNode->m_pDoc;
            pChild->m_nType = top.pNode->m_nType;
            step = Begin(pChild, top.p);
            if (step.bMore) {
                stack.push_back({pChild, step.p, false});
                continue;
            }
            pFinished = pChild;
            pResult = step.p;
        } else {
            pFinished = top.pNode;
            pResult = top.p;
            stack.pop_back();
            if (stack.empty()) return pResult;
        }
        Frame& parent = stack.back();
        step = AfterChild(parent.pNode, pFinished, pResult);
        parent.bDone = !step.bMore;
        parent.p = step.p;
    }
}

// Processing instructions, comments and CDATA sections in front of a node. bFinished: a comment or
// CDATA section inside an element took the place of the node, which stays nameless.
LPCTSTR CXmlParser::ParseSpecialNodes(_tagXMLNode* pNode, LPCTSTR p, bool& bFinished)
{
    bFinished = false;
    bool bAgain = true;
    while (bAgain) {
        bAgain = false;
        p = SkipSpace(p);
        LPCTSTR pPrev = p;
        if (StartsWithNoCase(p, u"<?")) {
            p = ParseProcessingInstruction(pNode, p);
            if (!p) return nullptr;
        }
        bAgain |= p != pPrev;

        p = SkipSpace(p);
        pPrev = p;
        if (StartsWithNoCase(p, u"<!--")) {
            p = ParseRawNode(pNode, p, u"<!--", u"-->", XML_NODE_COMMENT, u"#COMMENT", bFinished);
            if (!p || bFinished) return p;
        }
        bAgain |= p != pPrev;

        p = SkipSpace(p);
        pPrev = p;
        if (StartsWithNoCase(p, u"<![CDATA[")) {
            p = ParseRawNode(pNode, p, u"<![CDATA[", u"]]>", XML_NODE_CDATA, u"#CDATA", bFinished);
            if (!p || bFinished) return p;
        }
        bAgain |= p != pPrev;
    }
    return p;
}

// Goes to the document's top level wherever it stands; skipped for a node without document.
LPCTSTR CXmlParser::ParseProcessingInstruction(_tagXMLNode* pNode, LPCTSTR p)
{
    p += 2;
    LPCTSTR pClose = FindMarker(p, u"?>");
    if (!pClose) return nullptr;
    XDoc* pDoc = pNode->m_pDoc;
    if (pDoc) {
        auto* pPI = new _tagXMLNode;
        pPI->m_nType = XML_NODE_PI;
        pPI->m_pParent = pDoc;
        pPI->m_pDoc = pDoc;
        LPCTSTR pNameEnd = FindOneOf(p, u" ?>");  // found at the latest at pClose
        SetName(p, pNameEnd, pPI->m_strName);
        ParseAttributes(pPI, pNameEnd, pClose);
        pDoc->m_arrChildren.push_back(pPI);
    }
    return pClose + 2;
}

LPCTSTR CXmlParser::ParseRawNode(_tagXMLNode* pNode, LPCTSTR p, std::u16string_view open,
                                 std::u16string_view close, XmlNodeType nType, LPCTSTR pszName, bool& bFinished)
{
    p += open.size();
    LPCTSTR pClose = FindMarker(p, close);
    if (!pClose) return nullptr;
    _tagXMLNode* pTarget = pNode->m_pParent ? pNode->m_pParent : pNode->m_pDoc;
    if (pTarget) {
        auto* pRaw = new _tagXMLNode;
        pRaw->m_nType = nType;
        pRaw->m_strName = pszName;
        pRaw->m_pParent = pTarget;
        pRaw->m_pDoc = pNode->m_pDoc;
        SetName(p, pClose, pRaw->m_strValue);
        pTarget->m_arrChildren.push_back(pRaw);
    }
    bFinished = pNode->m_pParent && pNode->m_pParent->m_nType != XML_NODE_DOC;
    return pClose + close.size();
}

// Returns the position of the ">" or "/" that ends the start tag (bounded: of the bound), or null. The
// attributes are gathered first and handed to the node in one piece, on every way out.
LPCTSTR CXmlParser::ParseAttributes(_tagXMLNode* pNode, LPCTSTR p, LPCTSTR pBound)
{
    m_arrAttrs.clear();
    p = ReadAttributes(pNode, p, pBound);
    pNode->m_arrAttributes.assign(m_arrAttrs.begin(), m_arrAttrs.end());
    return p;
}

LPCTSTR CXmlParser::ReadAttributes(_tagXMLNode* pNode, LPCTSTR p, LPCTSTR pBound)
{
    while (p < m_pEnd) {
        p = SkipSpace(p);
        if (pBound) {
            if (p >= pBound) return p;
        } else if (p < m_pEnd && (*p == u'>' || *p == u'/')) {
            return p;
        }
        if (p >= m_pEnd) break;

        // Tabs and line breaks do not end a name.
        LPCTSTR pNameEnd = FindOneOf(p, u" =");
        if (!pNameEnd) {
            SetError(XML_PARSE_ATTR_NO_VALUE, p, Concat({u"<", pNode->m_strName.view(), u"> attribute has error "}));
            return nullptr;
        }
        auto* pAttr = new _tagXMLAttr;
        pAttr->m_pParent = pNode;
        SetName(p, pNameEnd, pAttr->m_strName);
        m_arrAttrs.push_back(pAttr);

        p = SkipSpace(pNameEnd);
        if (p >= m_pEnd || *p != u'=') continue;  // no value
        p = SkipSpace(p + 1);
        const TCHAR chQuote = p < m_pEnd ? *p : 0;
        const bool bQuoted = chQuote == u'"' || chQuote == u'\'';
        LPCTSTR pValue = bQuoted ? p + 1 : p;
        LPCTSTR pValueEnd = bQuoted ? FindUnescaped(pValue, chQuote) : FindOneOf(pValue, u" >");
        if (!pValueEnd) pValueEnd = m_pEnd;  // runs to the end of the text, which fails below
        SetText(pValue, pValueEnd, pAttr->m_strValue);
        p = pValueEnd;
        if (bQuoted && p < m_pEnd) ++p;
    }
    return nullptr;
}

}  // namespace

LPCTSTR _tagXMLNode::Parse(LPCTSTR pszXml, XmlParseOptions* pOptions)
{
    if (!pszXml) return nullptr;
    XmlParseOptions local;
    if (!pOptions) {
        local = g_xmlParseOptions;
        pOptions = &local;
    }
    CXmlParser parser(pszXml + std::char_traits<char16_t>::length(pszXml), *pOptions);
    return parser.ParseElement(this, pszXml);
}

LPCTSTR XDoc::Parse(LPCTSTR pszXml, XmlParseOptions* pOptions)
{
    if (!pszXml) return nullptr;
    if (!pOptions) pOptions = &m_parseOptions;
    CXmlParser parser(pszXml + std::char_traits<char16_t>::length(pszXml), *pOptions);

    auto* pRoot = new _tagXMLNode;
    pRoot->m_pParent = this;
    pRoot->m_pDoc = this;
    LPCTSTR p = parser.ParseElement(pRoot, pszXml);
    if (!p) {
        delete pRoot;
        return nullptr;
    }
    m_arrChildren.push_back(pRoot);
    // Seen from the root, what follows it goes to the document's top level.
    bool bFinished = false;
    return parser.ParseSpecialNodes(pRoot, p, bFinished);
}
