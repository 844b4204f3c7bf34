// Kept as our own rather than an XML library: the grammar is lenient by design, which no conforming
// parser is. The parser of the node tree: unclosed elements at the end of the text pass,
// mismatched closing tags pass with force, and nothing is converted but the escape character. Each
// element parse clears its node, reads the start tag and the first text run, then parses children
// until its closing tag; that last loop keeps its open elements on an explicit stack, so a text of any
// depth parses without deep recursion. Every scan is bounded by the end of the text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "infra/xml/xdoc.h"
#include "infra/xml/xmlarena.h"
#include "infra/xml/xmlnode.h"
#include "infra/xml/xmltreeaccess.h"

using xmltree::CTreeAccess;

namespace {

bool IsSpace(TCHAR ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }

bool IsBlank(const CXmlText& str)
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

// The length of a terminated text. Unit by unit: a wider load could read past the terminator, into
// memory that belongs to someone else.
size_t TextLength(LPCTSTR psz) { return std::char_traits<char16_t>::length(psz); }

// Copies up to nLength units, stopping at a zero unit; returns the number copied. A CString's text ends
// at its first zero unit, as the same text given by pointer would.
size_t CopyToZero(char16_t* pOut, LPCTSTR p, size_t nLength)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; nLength - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + i), v);
        if (const int nMask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)))
            return i + (__builtin_ctz(static_cast<unsigned>(nMask)) >> 1);
    }
#endif
    for (; i < nLength; ++i) {
        if (p[i] == 0) return i;
        pOut[i] = p[i];
    }
    return i;
}

// Parses a copy of the caller's text, made once into a new arena. Names and values become views into
// the copy, unescaped in place where they hold the escape character; each view is terminated in the
// copy once the parse has read past its end (the unit there is a delimiter the parse still looks at).
// Positions given back and recorded point into the caller's text.
class CXmlParser {
public:
    // The text is nLength units at pszSource; bToZero: it may end earlier, at a zero unit.
    CXmlParser(LPCTSTR pszSource, size_t nLength, bool bToZero, XmlParseOptions& options)
        : m_pArena(CXmlArena::Create(nLength)), m_pSource(pszSource), m_pText(m_pArena->Text()), m_options(options)
    {
        if (bToZero)
            nLength = CopyToZero(m_pText, pszSource, nLength);
        else
            std::memcpy(m_pText, pszSource, nLength * sizeof(char16_t));
        m_pArena->SetTextLength(nLength);
        m_pEnd = m_pText + nLength;
    }
    CXmlParser(const CXmlParser&) = delete;
    CXmlParser& operator=(const CXmlParser&) = delete;
    // Hands the tree its anchors and lets go of the parse's own hold.
    ~CXmlParser()
    {
        Terminate();
        if (m_nAnchors > 0) m_pArena->AddRef(m_nAnchors);
        m_pArena->Release();
    }

    LPCTSTR Text() const { return m_pText; }
    LPCTSTR Source(LPCTSTR p) const { return p ? m_pSource + (p - m_pText) : nullptr; }

    LPCTSTR ParseElement(_tagXMLNode* pNode, LPCTSTR p);
    LPCTSTR ParseSpecialNodes(_tagXMLNode* pNode, LPCTSTR p, bool& bFinished);
    _tagXMLNode* NewNode()
    {
        return CTreeAccess::NewPlaced<_tagXMLNode>(*m_pArena);
    }
    // Appends a node to a node; a holder other than a node of this parse makes it an anchor.
    void Link(_tagXMLNode* pParent, _tagXMLNode* pChild)
    {
        CTreeAccess::Append(pParent, pChild);
        if (!IsOurs(pParent)) {
            ++m_nAnchors;
            CTreeAccess::MarkDirty(pParent);
        }
    }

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

    bool IsOurs(const _tagXMLNode* pNode) const { return pNode->m_strName.Arena() == m_pArena; }
    // bFresh: a node of this parse, which holds nothing yet.
    Step Begin(_tagXMLNode* pNode, LPCTSTR p, bool bFresh);
    Step AfterChild(_tagXMLNode* pNode, _tagXMLNode* pChild, LPCTSTR p);
    LPCTSTR ParseAttributes(_tagXMLNode* pNode, LPCTSTR p, LPCTSTR pBound);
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

    // Sets a name or value from [p, pEnd), trimmed and unescaped on request; an empty range, or one
    // that trims to nothing, leaves the target as it was. bView: the target is a placed object of this
    // parse and the range lies in text the parse does not read again, so the text is viewed (and
    // unescaped in place); otherwise it is copied.
    void SetString(LPCTSTR p, LPCTSTR pEnd, CXmlText& target, bool bTrim, TCHAR chEscape, bool bView)
    {
        if (bTrim) {
            while (p < pEnd && IsSpace(*p)) ++p;
            while (pEnd > p && IsSpace(pEnd[-1])) --pEnd;
        }
        if (p >= pEnd) return;
        if (chEscape != 0 || !bView) {
            SetUnescaped(p, pEnd, target, chEscape, bView);
            return;
        }
        Terminate(p);
        target.SetView(p, static_cast<size_t>(pEnd - p));
        m_pZero = m_pText + (pEnd - m_pText);
        m_pZeroText = &target;
    }
    void SetUnescaped(LPCTSTR p, LPCTSTR pEnd, CXmlText& target, TCHAR chEscape, bool bView);
    void SetName(LPCTSTR p, LPCTSTR pEnd, CXmlText& target, bool bView) { SetString(p, pEnd, target, false, 0, bView); }
    // bBackslash false: the scan of the run met no backslash, so a backslash escape need not be sought.
    void SetText(LPCTSTR p, LPCTSTR pEnd, CXmlText& target, bool bBackslash, bool bView)
    {
        const TCHAR chEscape = m_options.m_chEscape;
        SetString(p, pEnd, target, m_options.m_bTrim, chEscape == BACKSLASH && !bBackslash ? 0 : chEscape, bView);
    }
    // The zero unit that ends the last view, written once the parse has gone past it. Where the next
    // view begins right there (the attributes of a processing instruction run on over "?" and ">"),
    // the last one takes a copy of its text instead.
    void Terminate(LPCTSTR pNext = nullptr)
    {
        if (!m_pZero) return;
        if (m_pZero == pNext)
            *m_pZeroText = m_pZeroText->view();
        else
            *m_pZero = 0;
        m_pZero = nullptr;
    }
    void SetError(XmlParseError nCode, LPCTSTR pPos, CString&& strText);

    CXmlArena* m_pArena;
    LPCTSTR m_pSource;
    char16_t* m_pText;
    LPCTSTR m_pEnd = nullptr;
    XmlParseOptions& m_options;
    char16_t* m_pZero = nullptr;
    CXmlText* m_pZeroText = nullptr;  // the view m_pZero ends
    int64_t m_nAnchors = 0;
};

void CXmlParser::SetUnescaped(LPCTSTR p, LPCTSTR pEnd, CXmlText& target, TCHAR chEscape, bool bView)
{
    LPCTSTR pEscape = chEscape != 0 ? std::char_traits<char16_t>::find(p, static_cast<size_t>(pEnd - p), chEscape)
                                    : nullptr;
    if (!bView) {
        if (!pEscape) {
            target = std::u16string_view(p, static_cast<size_t>(pEnd - p));
            return;
        }
        std::u16string str(p, pEscape);
        for (LPCTSTR q = pEscape; q < pEnd; ++q) {
            if (*q == chEscape && ++q == pEnd) break;
            str += *q;
        }
        target = std::u16string_view(str);
        return;
    }
    Terminate(p);
    char16_t* pStart = m_pText + (p - m_pText);
    char16_t* pStop = m_pText + (pEnd - m_pText);
    if (pEscape) {
        // The escape character goes; the character after it is taken as it stands. The text shrinks
        // in place: what it leaves behind the parse has already read.
        char16_t* pOut = m_pText + (pEscape - m_pText);
        for (LPCTSTR q = pEscape; q < pEnd; ++q) {
            if (*q == chEscape && ++q == pEnd) break;
            *pOut++ = *q;
        }
        pStop = pOut;
    }
    target.SetView(pStart, static_cast<size_t>(pStop - pStart));
    if (pStop < pEnd) {
        *pStop = 0;
    } else {
        m_pZero = pStop;
        m_pZeroText = &target;
    }
}

void CXmlParser::SetError(XmlParseError nCode, LPCTSTR pPos, CString&& strText)
{
    if (m_options.m_bError) return;
    m_options.m_bError = true;
    m_options.m_pszErrorPos = Source(pPos);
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

CString NotClosedText(const CXmlText& strName) { return Concat({u"it must be closed with </", strName.view(), u">"}); }

// Start tag, attributes and first text run of one element.
CXmlParser::Step CXmlParser::Begin(_tagXMLNode* pNode, LPCTSTR p, bool bFresh)
{
    if (!bFresh) pNode->Clear();
    p = FindChar(p, u'<');
    if (!p) return {false, nullptr};
    if (p + 1 < m_pEnd && p[1] == u'/') return {false, p};  // a closing tag belongs to the caller

    bool bFinished = false;
    p = ParseSpecialNodes(pNode, p, bFinished);
    if (!p || bFinished) return {false, p};

    if (p < m_pEnd) ++p;  // the "<"
    LPCTSTR pNameEnd = FindOneOf<u' ', u'/', u'>', u'\t', u'\r', u'\n'>(p);
    if (!pNameEnd) pNameEnd = m_pEnd;
    const bool bOurs = IsOurs(pNode);
    SetName(p, pNameEnd, pNode->m_strName, bOurs);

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
            const CXmlText& strName = pNode->m_strName;
            SetError(XML_PARSE_NOT_CLOSED, p,
                     Concat({strName.view(), u" must be closed with </", strName.view(), u">"}));
            return {false, nullptr};
        }
        SetText(p, pTextEnd, pNode->m_strValue, bBackslash, bOurs);
        p = pTextEnd;
    }
    return {true, p};
}

// What follows a parsed child: the element's closing tag, its first text run, or the next child. A
// nameless child of this parse is dropped where it lies: what it holds is all in the arena.
CXmlParser::Step CXmlParser::AfterChild(_tagXMLNode* pNode, _tagXMLNode* pChild, LPCTSTR p)
{
    if (!pChild->m_strName.IsEmpty()) Link(pNode, pChild);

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
        SetText(p, pTextEnd, pNode->m_strValue, bBackslash, IsOurs(pNode));
        p = pTextEnd;
    }
    return {true, p};
}

LPCTSTR CXmlParser::ParseElement(_tagXMLNode* pRoot, LPCTSTR p)
{
    Step step = Begin(pRoot, p, false);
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
            step = Begin(pChild, top.p, true);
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
        pPI->m_pDoc = pDoc;
        LPCTSTR pNameEnd = FindOneOf<u' ', u'?', u'>'>(p);  // found at the latest at pClose
        SetName(p, pNameEnd, pPI->m_strName, true);
        ParseAttributes(pPI, pNameEnd, pClose);
        Link(pDoc, pPI);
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
        pRaw->m_strName.SetView(pszName, std::char_traits<char16_t>::length(pszName));
        pRaw->m_pDoc = pNode->m_pDoc;
        SetName(p, pClose, pRaw->m_strValue, true);
        Link(pTarget, pRaw);
    }
    bFinished = pNode->m_pParent && pNode->m_pParent->m_nType != XML_NODE_DOC;
    return pClose + close.size();
}

// Returns the position of the ">" or "/" that ends the start tag (bounded: of the bound), or null. The
// attributes are handed to the node in one piece, on every way out. A bounded value that runs on past
// the bound reaches text that is parsed again: it is copied, not viewed.
LPCTSTR CXmlParser::ParseAttributes(_tagXMLNode* pNode, LPCTSTR p, LPCTSTR pBound)
{
    _tagXMLAttr* pFirst = nullptr;
    _tagXMLAttr* pLast = nullptr;
    int64_t nCount = 0;
    LPCTSTR pResult = nullptr;
    while (p < m_pEnd) {
        p = SkipSpace(p);
        if (pBound) {
            if (p >= pBound) {
                pResult = p;
                break;
            }
        } else if (p < m_pEnd && (*p == u'>' || *p == u'/')) {
            pResult = p;
            break;
        }
        if (p >= m_pEnd) break;

        // Tabs and line breaks do not end a name.
        LPCTSTR pNameEnd = FindOneOf<u' ', u'='>(p);
        if (!pNameEnd) {
            SetError(XML_PARSE_ATTR_NO_VALUE, p, Concat({u"<", pNode->m_strName.view(), u"> attribute has error "}));
            break;
        }
        auto* pAttr = CTreeAccess::NewPlaced<_tagXMLAttr>(*m_pArena);
        CTreeAccess::Append(pNode, pLast, pAttr);
        if (!pFirst) pFirst = pAttr;
        pLast = pAttr;
        ++nCount;
        SetString(p, pNameEnd, pAttr->m_strName, false, 0, !pBound || pNameEnd <= pBound + 1);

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
        SetText(pValue, pValueEnd, pAttr->m_strValue, bBackslash, !pBound || pValueEnd <= pBound + 1);
        p = pValueEnd;
        if (bQuoted && p < m_pEnd) ++p;
    }
    if (pFirst && !IsOurs(pNode)) {
        m_nAnchors += nCount;
        CTreeAccess::MarkDirty(pNode);
    }
    return pResult;
}

}  // namespace

// Texts longer than a view can measure do not parse.
static constexpr size_t MAX_TEXT = CXmlText::MAX_LENGTH;

static LPCTSTR ParseNode(_tagXMLNode* pNode, LPCTSTR pszXml, size_t nLength, bool bToZero,
                         XmlParseOptions* pOptions)
{
    if (nLength > MAX_TEXT) return nullptr;
    XmlParseOptions local;
    if (!pOptions) {
        local = g_xmlParseOptions;
        pOptions = &local;
    }
    CXmlParser parser(pszXml, nLength, bToZero, *pOptions);
    return parser.Source(parser.ParseElement(pNode, parser.Text()));
}

LPCTSTR _tagXMLNode::Parse(LPCTSTR pszXml, XmlParseOptions* pOptions)
{
    if (!pszXml) return nullptr;
    return ParseNode(this, pszXml, TextLength(pszXml), false, pOptions);
}

LPCTSTR _tagXMLNode::Parse(const CString& strXml, XmlParseOptions* pOptions)
{
    return ParseNode(this, strXml.GetString(), strXml.view().size(), true, pOptions);
}

static LPCTSTR ParseDocument(XDoc* pDoc, LPCTSTR pszXml, size_t nLength, bool bToZero, XmlParseOptions& options)
{
    if (nLength > MAX_TEXT) return nullptr;
    CXmlParser parser(pszXml, nLength, bToZero, options);
    _tagXMLNode* pRoot = parser.NewNode();
    pRoot->m_pParent = pDoc;
    pRoot->m_pDoc = pDoc;
    LPCTSTR p = parser.ParseElement(pRoot, parser.Text());
    // A root that failed holds only what lies in the arena: it is left there.
    if (!p) return nullptr;
    parser.Link(pDoc, pRoot);
    // Seen from the root, what follows it goes to the document's top level.
    bool bFinished = false;
    return parser.Source(parser.ParseSpecialNodes(pRoot, p, bFinished));
}

LPCTSTR XDoc::Parse(LPCTSTR pszXml, XmlParseOptions* pOptions)
{
    if (!pszXml) return nullptr;
    return ParseDocument(this, pszXml, TextLength(pszXml), false, pOptions ? *pOptions : m_parseOptions);
}

LPCTSTR XDoc::Parse(const CString& strXml, XmlParseOptions* pOptions)
{
    return ParseDocument(this, strXml.GetString(), strXml.view().size(), true, pOptions ? *pOptions : m_parseOptions);
}
