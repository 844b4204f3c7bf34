// The parser of the node tree. It is lenient by design: unclosed elements at the end of the text pass,
// mismatched closing tags pass with force, and nothing is converted but the escape character. Each
// element parse clears its node, reads the start tag and the first text run, then parses children
// until its closing tag; that last loop keeps its open elements on an explicit stack, so a text of any
// depth parses without deep recursion. Every scan is bounded by the end of the text.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "infra/xml/xdoc.h"
#include "infra/xml/xmlarena.h"
#include "infra/xml/xmlnode.h"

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

// Scans of the text. With SSE2 they test eight units at a time and never read outside [p, pEnd).

// The first unit in [p, pEnd) that is one of chSet, or null.
template <TCHAR... chSet>
LPCTSTR FindAnyOf(LPCTSTR p, LPCTSTR pEnd)
{
#if defined(__SSE2__)
    for (; pEnd - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = (... | _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(chSet))));
        if (const int nMask = _mm_movemask_epi8(hits)) return p + (__builtin_ctz(static_cast<unsigned>(nMask)) >> 1);
    }
#endif
    for (; p < pEnd; ++p) {
        const TCHAR ch = *p;
        if (((ch == chSet) || ...)) return p;
    }
    return nullptr;
}

// The same for two units known at run time.
LPCTSTR FindEither(LPCTSTR p, LPCTSTR pEnd, TCHAR chA, TCHAR chB)
{
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi16(static_cast<short>(chA));
    const __m128i b = _mm_set1_epi16(static_cast<short>(chB));
    for (; pEnd - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b));
        if (const int nMask = _mm_movemask_epi8(hits)) return p + (__builtin_ctz(static_cast<unsigned>(nMask)) >> 1);
    }
#endif
    for (; p < pEnd; ++p)
        if (*p == chA || *p == chB) return p;
    return nullptr;
}

// The length of a terminated text. Loads of 16 aligned bytes never reach into another page, so the
// block holding the terminator is read whole even where it runs past the text (no address checks).
#if defined(__SSE2__)
__attribute__((no_sanitize_address)) size_t TextLength(LPCTSTR psz)
{
    LPCTSTR p = psz;
    if (reinterpret_cast<uintptr_t>(p) % 2 != 0) return std::char_traits<char16_t>::length(psz);
    for (; reinterpret_cast<uintptr_t>(p) % 16 != 0; ++p)
        if (*p == 0) return static_cast<size_t>(p - psz);
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        if (const int nMask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)))
            return static_cast<size_t>(p - psz) + (__builtin_ctz(static_cast<unsigned>(nMask)) >> 1);
    }
}
#else
size_t TextLength(LPCTSTR psz) { return std::char_traits<char16_t>::length(psz); }
#endif

class CXmlParser {
public:
    CXmlParser(LPCTSTR pszEnd, XmlParseOptions& options) : m_pEnd(pszEnd), m_options(options) {}

    LPCTSTR ParseElement(_tagXMLNode* pNode, LPCTSTR p);
    LPCTSTR ParseSpecialNodes(_tagXMLNode* pNode, LPCTSTR p, bool& bFinished);
    _tagXMLNode* NewNode() { return new (m_arena) _tagXMLNode; }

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
    LPCTSTR FindChar(LPCTSTR p, TCHAR ch) const { return FindEither(p, m_pEnd, ch, ch); }
    // A delimiter right after an unescaped backslash does not count. bBackslash: the run up to the
    // result holds a backslash.
    LPCTSTR FindUnescaped(LPCTSTR p, TCHAR ch, bool& bBackslash) const
    {
        bBackslash = false;
        for (;;) {
            p = FindEither(p, m_pEnd, ch, BACKSLASH);
            if (!p || *p == ch) return p;
            bBackslash = true;
            if (m_pEnd - p <= 2) return nullptr;  // nothing is left after the escaped unit
            p += 2;
        }
    }
    template <TCHAR... chSet>
    LPCTSTR FindOneOf(LPCTSTR p) const { return FindAnyOf<chSet...>(p, m_pEnd); }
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
    // bBackslash false: the scan of the run met no backslash, so a backslash escape need not be sought.
    void SetText(LPCTSTR p, LPCTSTR pEnd, CString& strTarget, bool bBackslash = true) const
    {
        const TCHAR chEscape = m_options.m_chEscape;
        SetString(p, pEnd, strTarget, m_options.m_bTrim, chEscape == BACKSLASH && !bBackslash ? 0 : chEscape);
    }
    void SetError(XmlParseError nCode, LPCTSTR pPos, CString&& strText);

    LPCTSTR m_pEnd;
    XmlParseOptions& m_options;
    std::vector<_tagXMLAttr*> m_arrAttrs;
    CXmlArena m_arena;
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
        // Made whole and moved in: fewer steps than an assignment into the old text.
        if (str.empty())
            str = std::u16string(p, pEnd);
        else
            str.assign(p, pEnd);
        return;
    }
    // The escape character goes; the character after it is taken as it stands. The length is counted
    // first so the value is made in one piece.
    size_t nLength = static_cast<size_t>(pEscape - p);
    for (LPCTSTR q = pEscape; q < pEnd; ++q) {
        if (*q == chEscape && ++q == pEnd) break;
        ++nLength;
    }
    str.assign(nLength, u'\0');
    char16_t* pOut = str.data();
    pOut = std::copy(p, pEscape, pOut);
    for (p = pEscape; p < pEnd; ++p) {
        if (*p == chEscape && ++p == pEnd) break;
        *pOut++ = *p;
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
    LPCTSTR pNameEnd = FindOneOf<u' ', u'/', u'>', u'\t', u'\r', u'\n'>(p);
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
        bool bBackslash;
        LPCTSTR pTextEnd = FindUnescaped(p, u'<', bBackslash);
        if (!pTextEnd) {
            const CString& strName = pNode->m_strName;
            SetError(XML_PARSE_NOT_CLOSED, p, Concat({strName.view(), u" must be closed with </", strName.view(), u">"}));
            return {false, nullptr};
        }
        SetText(p, pTextEnd, pNode->m_strValue, bBackslash);
        p = pTextEnd;
    }
    return {true, p};
}

// What follows a parsed child: the element's closing tag, its first text run, or the next child.
CXmlParser::Step CXmlParser::AfterChild(_tagXMLNode* pNode, _tagXMLNode* pChild, LPCTSTR p)
{
    if (pChild->m_strName.IsEmpty()) {
        delete pChild;
    } else {
        // Room for a few children at once rather than growing one by one.
        if (pNode->m_arrChildren.capacity() == 0) pNode->m_arrChildren.reserve(4);
        pNode->m_arrChildren.push_back(pChild);
    }

    if (!p) return {false, nullptr};
    if (p + 1 < m_pEnd && p[0] == u'<' && p[1] == u'/') {
        p = SkipSpace(p + 2);
        LPCTSTR pNameEnd = FindOneOf<u' ', u'>'>(p);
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
        bool bBackslash;
        LPCTSTR pTextEnd = FindUnescaped(p, u'<', bBackslash);
        if (!pTextEnd) {
            SetError(XML_PARSE_NOT_CLOSED, p, NotClosedText(pNode->m_strName));
            return {false, nullptr};
        }
        SetText(p, pTextEnd, pNode->m_strValue, bBackslash);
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
            _tagXMLNode* pChild = NewNode();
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
    // Mostly an element follows at once.
    p = SkipSpace(p);
    if (m_pEnd - p < 2 || p[0] != u'<' || (p[1] != u'?' && p[1] != u'!')) return p;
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
        _tagXMLNode* pPI = NewNode();
        pPI->m_nType = XML_NODE_PI;
        pPI->m_pParent = pDoc;
        pPI->m_pDoc = pDoc;
        LPCTSTR pNameEnd = FindOneOf<u' ', u'?', u'>'>(p);  // found at the latest at pClose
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
        _tagXMLNode* pRaw = NewNode();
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
        LPCTSTR pNameEnd = FindOneOf<u' ', u'='>(p);
        if (!pNameEnd) {
            SetError(XML_PARSE_ATTR_NO_VALUE, p, Concat({u"<", pNode->m_strName.view(), u"> attribute has error "}));
            return nullptr;
        }
        auto* pAttr = new (m_arena) _tagXMLAttr;
        pAttr->m_pParent = pNode;
        SetName(p, pNameEnd, pAttr->m_strName);
        m_arrAttrs.push_back(pAttr);

        p = SkipSpace(pNameEnd);
        if (p >= m_pEnd || *p != u'=') continue;  // no value
        p = SkipSpace(p + 1);
        const TCHAR chQuote = p < m_pEnd ? *p : 0;
        const bool bQuoted = chQuote == u'"' || chQuote == u'\'';
        LPCTSTR pValue = bQuoted ? p + 1 : p;
        bool bBackslash = true;
        LPCTSTR pValueEnd = bQuoted ? FindUnescaped(pValue, chQuote, bBackslash) : FindOneOf<u' ', u'>'>(pValue);
        if (!pValueEnd) {
            pValueEnd = m_pEnd;  // runs to the end of the text, which fails below
            bBackslash = true;
        }
        SetText(pValue, pValueEnd, pAttr->m_strValue, bBackslash);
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
    CXmlParser parser(pszXml + TextLength(pszXml), *pOptions);
    return parser.ParseElement(this, pszXml);
}

LPCTSTR XDoc::Parse(LPCTSTR pszXml, XmlParseOptions* pOptions)
{
    if (!pszXml) return nullptr;
    if (!pOptions) pOptions = &m_parseOptions;
    CXmlParser parser(pszXml + TextLength(pszXml), *pOptions);

    _tagXMLNode* pRoot = parser.NewNode();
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
