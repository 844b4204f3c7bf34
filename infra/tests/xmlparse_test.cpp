#include <gtest/gtest.h>

#include <string>

#include "infra/xml/xdoc.h"

namespace {

struct ParseCase {
    const char16_t* pszXml;
    bool bForce;
    bool bOk;
    LONG nCode;
    const char16_t* pszError;
};

// Malformed and lenient inputs: result, error code and error text as recorded.
const ParseCase g_cases[] = {
    {u"<a>text", false, false, 2, u"a must be closed with </a>"},
    {u"<a>", false, false, 2, u"a must be closed with </a>"},
    {u"<a><b>x</b>", false, true, 0, u""},  // unclosed at the end of the text
    {u"<a>x<b/>", false, true, 0, u""},
    {u"<a><b/>x", false, false, 2, u"it must be closed with </a>"},
    {u"<a></a", false, false, 2, u"it must be closed with </a>"},
    {u"<a><b>x</c></a>", false, false, 3, u"'<b> ... </c>' is not wel-formed."},
    {u"<a><b>x</c></a>", true, true, 0, u""},
    {u"<A></a>", false, false, 3, u"'<A> ... </a>' is not wel-formed."},
    {u"<a b>", false, false, 4, u"<a> attribute has error "},
    {u"<a\tb/>", false, false, 4, u"<a> attribute has error "},
    {u"<a/ >", false, false, 1, u"Element must be closed."},
    {u"<a x=\"1", false, false, 0, u""},  // truncated inside a quoted value
    {u"<a x=1", false, false, 0, u""},
    {u"<a", false, false, 0, u""},
    {u"<", false, false, 0, u""},
    {u"", false, false, 0, u""},
    {u"no tag", false, false, 0, u""},
    {u"<!-- open", false, false, 0, u""},
    {u"<a><![CDATA[x</a>", false, false, 0, u""},
    {u"<a>x<b/>tail", false, false, 0, u""},  // a later run starts no element and has no end
    {u"<?xml version=\"1.0\"?>", false, false, 0, u""},
};

TEST(XmlParse, MalformedInputsGiveTheirErrors)
{
    for (const ParseCase& c : g_cases) {
        SCOPED_TRACE(CString(c.pszXml).ToUtf8());
        XDoc doc;
        XmlParseOptions options;
        options.m_bForce = c.bForce;
        LPCTSTR p = doc.Parse(c.pszXml, &options);
        EXPECT_EQ(p != nullptr, c.bOk);
        EXPECT_EQ(options.m_bError, c.nCode != 0);
        EXPECT_EQ(options.m_nErrorCode, c.nCode);
        EXPECT_EQ(options.m_strError, c.pszError);
        if (c.nCode != 0) {
            const std::u16string_view text(c.pszXml);
            EXPECT_GE(options.m_pszErrorPos, c.pszXml);
            EXPECT_LE(options.m_pszErrorPos, c.pszXml + text.size());
        }
        EXPECT_EQ(doc.GetRootElement() != nullptr, c.bOk);
    }
}

TEST(XmlParse, ForceSkipsClosingTagsThatDoNotMatch)
{
    XmlParseOptions options;
    options.m_bForce = true;
    _tagXMLNode node;
    ASSERT_NE(node.Parse(u"<a><b>x</c></b><d/></a>", &options), nullptr);
    EXPECT_FALSE(options.m_bError);
    XmlWriteOptions flat;
    flat.m_bNewLine = false;
    EXPECT_EQ(node.ToXml(&flat), u"<a><b>x</b><d/></a>");
}

TEST(XmlParse, RecordKeepsItsFirstErrorAndDefaultsKeepTheirs)
{
    XmlParseOptions options;
    _tagXMLNode node;
    EXPECT_EQ(node.Parse(u"<a b>", &options), nullptr);
    EXPECT_EQ(node.Parse(u"<a/ >", &options), nullptr);
    EXPECT_EQ(options.m_nErrorCode, 4);
    EXPECT_NE(node.Parse(u"<a/>", &options), nullptr);
    EXPECT_TRUE(options.m_bError);

    EXPECT_EQ(node.Parse(u"<a b>"), nullptr);
    EXPECT_FALSE(g_xmlParseOptions.m_bError);

    XDoc doc;
    EXPECT_EQ(doc.Parse(u"<a>"), nullptr);
    EXPECT_EQ(doc.m_parseOptions.m_nErrorCode, 2);
}

TEST(XmlParse, ValuesStandAsWrittenApartFromTheEscapeCharacter)
{
    struct Case {
        const char16_t* pszXml;
        TCHAR chEscape;
        bool bTrim;
        const char16_t* pszAttr;
        const char16_t* pszValue;
    };
    const Case cases[] = {
        {u"<a x=\"&amp;\">&lt;&amp;</a>", u'\\', false, u"&amp;", u"&lt;&amp;"},
        {u"<a x=\"p\\\"q\">c:\\\\dir\\<x</a>", u'\\', false, u"p\"q", u"c:\\dir<x"},
        {u"<a x=\"C:\\dir\\\"\" >C:\\tmp\\<x</a>", u'\xA7', false, u"C:\\dir\\\"", u"C:\\tmp\\<x"},
        {u"<a x=\"\xA7\xA7y\">\xA7\xA7x</a>", u'\xA7', false, u"\xA7y", u"\xA7x"},
        {u"<a x=\"\\\\\">v\\\\</a>", 0, false, u"\\\\", u"v\\\\"},
        {u"<a x='  v  '> t </a>", u'\\', false, u"  v  ", u" t "},
        {u"<a x='  v  '> t </a>", u'\\', true, u"v", u"t"},
        {u"<a x='   '>   </a>", u'\\', true, u"", u""},
        {u"<a x=1/></a>", u'\\', false, u"1/", u""},  // an unquoted value runs to a blank or ">"
        {u"<a x=\"1\"y=2>v</a>", u'\\', false, u"1", u"v"},
        {u"<a>one<b/>two</a>", u'\\', false, nullptr, u"one"},
        {u"<a><b/>two<c/>three</a>", u'\\', false, nullptr, u"two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.pszXml).ToUtf8());
        XmlParseOptions options;
        options.m_chEscape = c.chEscape;
        options.m_bTrim = c.bTrim;
        _tagXMLNode node;
        ASSERT_NE(node.Parse(c.pszXml, &options), nullptr);
        EXPECT_FALSE(options.m_bError);
        EXPECT_EQ(node.m_strName, u"a");
        EXPECT_EQ(node.m_strValue, c.pszValue);
        if (c.pszAttr) {
            ASSERT_NE(node.GetAttributeValue(u"x"), nullptr);
            EXPECT_EQ(CString(node.GetAttributeValue(u"x")), c.pszAttr);
        }
    }
}

// Long runs are scanned several units at a time: a delimiter or escape at any place of a run, near the
// ends of the scanned blocks as well, gives what a unit-by-unit reading gives.
TEST(XmlParse, EscapesAndDelimitersAtEveryPlaceOfALongRun)
{
    for (size_t nLength = 0; nLength <= 20; ++nLength) {
        for (size_t iAt = 0; iAt < nLength; ++iAt) {
            SCOPED_TRACE(testing::Message() << "length " << nLength << ", escape at " << iAt);
            // An escaped quote and an escaped "<" at iAt; plain letters elsewhere.
            std::u16string attr, text, expectAttr, expectText;
            for (size_t i = 0; i < nLength; ++i) {
                const char16_t ch = static_cast<char16_t>(u'a' + i % 26);
                if (i == iAt) {
                    attr += u"\\\"";
                    text += u"\\<";
                    expectAttr += u'"';
                    expectText += u'<';
                } else {
                    attr += ch;
                    text += ch;
                    expectAttr += ch;
                    expectText += ch;
                }
            }
            const std::u16string xml = u"<a x=\"" + attr + u"\">" + text + u"</a>";
            XmlParseOptions options;
            _tagXMLNode node;
            ASSERT_NE(node.Parse(xml.c_str(), &options), nullptr);
            EXPECT_FALSE(options.m_bError);
            EXPECT_EQ(node.m_strValue.str(), expectText);
            ASSERT_NE(node.GetAttributeValue(u"x"), nullptr);
            EXPECT_EQ(std::u16string(node.GetAttributeValue(u"x")), expectAttr);

            // With another escape character the backslash stays, yet still shields the delimiter.
            options = XmlParseOptions();
            options.m_chEscape = u'^';
            _tagXMLNode other;
            ASSERT_NE(other.Parse(xml.c_str(), &options), nullptr);
            ASSERT_NE(other.GetAttributeValue(u"x"), nullptr);
            EXPECT_EQ(std::u16string(other.GetAttributeValue(u"x")), attr);
            EXPECT_EQ(other.m_strValue.str(), text);
        }
        // Names of any length end at their delimiters (a tab ends an element name, not an attribute
        // name); an unclosed value runs to the end of the text.
        const std::u16string name(nLength + 1, u'n');
        _tagXMLNode node;
        ASSERT_NE(node.Parse((u"<" + name + u"\t" + name + u"\t" + name + u"='1'/>").c_str()), nullptr);
        EXPECT_EQ(node.m_strName.str(), name);
        EXPECT_NE(node.GetAttribute((name + u"\t" + name).c_str()), nullptr);
        XmlParseOptions options;
        EXPECT_EQ(node.Parse((u"<a x='" + name + u"\\").c_str(), &options), nullptr);
    }
}

TEST(XmlParse, AttributesKeepOrderDuplicatesAndEmptyValues)
{
    _tagXMLNode node;
    ASSERT_NE(node.Parse(u"<a b c = \"1\" c='2' Id=\"3\"/>"), nullptr);
    ASSERT_EQ(node.m_arrAttributes.size(), 4u);
    EXPECT_EQ(node.AttributeAt(0)->m_strName, u"b");
    EXPECT_EQ(node.AttributeAt(0)->m_strValue, u"");
    EXPECT_EQ(node.AttributeAt(0)->m_pParent, &node);
    EXPECT_EQ(CString(node.GetAttributeValue(u"c")), u"1");
    EXPECT_EQ(node.GetAttributesNamed(u"c").size(), 2u);
    EXPECT_EQ(node.GetAttribute(u"id"), nullptr);  // names compare case-sensitively
    EXPECT_EQ(CString(node.GetAttributeValue(u"Id")), u"3");
    EXPECT_EQ(node.AttributeAt(4), nullptr);
    EXPECT_EQ(node.AttributeAt(-1), nullptr);
}

TEST(XmlParse, SpecialNodesFindTheirPlaces)
{
    XDoc doc;
    LPCTSTR pszXml = u"<?xml version=\"1.0\"?>\r\n<!--top--><root><!--in--><A/><?pi x=\"1\"?><![cdata[<raw>&]]>"
                     u"</root><!--after-->";
    ASSERT_NE(doc.Parse(pszXml), nullptr);
    EXPECT_FALSE(doc.m_parseOptions.m_bError);
    ASSERT_EQ(doc.ChildCount(), 5);
    const struct {
        XmlNodeType nType;
        const char16_t* pszName;
        const char16_t* pszValue;
    } top[] = {{XML_NODE_PI, u"xml", u""},
               {XML_NODE_COMMENT, u"#COMMENT", u"top"},
               {XML_NODE_PI, u"pi", u""},
               {XML_NODE_ELEMENT, u"root", u""},
               {XML_NODE_COMMENT, u"#COMMENT", u"after"}};
    for (int i = 0; i < 5; ++i) {
        const _tagXMLNode* pNode = doc.ChildAt(i);
        EXPECT_EQ(pNode->m_nType, top[i].nType) << i;
        EXPECT_EQ(pNode->m_strName, top[i].pszName) << i;
        EXPECT_EQ(pNode->m_strValue, top[i].pszValue) << i;
        EXPECT_EQ(pNode->m_pParent, &doc) << i;
        EXPECT_EQ(pNode->m_pDoc, &doc) << i;
    }
    EXPECT_EQ(CString(doc.ChildAt(0)->GetAttributeValue(u"version")), u"1.0");
    EXPECT_EQ(CString(doc.ChildAt(2)->GetAttributeValue(u"x")), u"1");

    const _tagXMLNode* pRoot = doc.GetRootElement();
    ASSERT_EQ(pRoot, doc.ChildAt(3));
    ASSERT_EQ(pRoot->ChildCount(), 3);
    EXPECT_EQ(pRoot->ChildAt(0)->m_strName, u"#COMMENT");
    EXPECT_EQ(pRoot->ChildAt(0)->m_pParent, pRoot);
    EXPECT_EQ(pRoot->ChildAt(1)->m_strName, u"A");
    EXPECT_EQ(pRoot->ChildAt(2)->m_nType, XML_NODE_CDATA);
    EXPECT_EQ(pRoot->ChildAt(2)->m_strValue, u"<raw>&");
    EXPECT_EQ(pRoot->FindChild(u"a"), nullptr);
}

TEST(XmlParse, NodeWithoutDocumentSkipsProcessingInstructions)
{
    _tagXMLNode node;
    ASSERT_NE(node.Parse(u"<a><?pi?><b/></a>"), nullptr);
    ASSERT_EQ(node.ChildCount(), 1);
    EXPECT_EQ(node.ChildAt(0)->m_strName, u"b");
}

TEST(XmlParse, ReturnsThePositionAfterTheElement)
{
    LPCTSTR pszXml = u"<a><b/></a><c/>";
    _tagXMLNode node;
    EXPECT_EQ(node.Parse(pszXml), pszXml + 11);
    LPCTSTR pszClose = u"  </a>";
    EXPECT_EQ(node.Parse(pszClose), pszClose + 2);  // a closing tag belongs to the caller
}

TEST(XmlParse, ParseClearsChildrenAndKeepsAnEarlierValue)
{
    _tagXMLNode node;
    ASSERT_NE(node.Parse(u"<a>first<b/></a>"), nullptr);
    ASSERT_NE(node.Parse(u"<c>second</c>"), nullptr);
    EXPECT_EQ(node.m_strName, u"c");
    EXPECT_EQ(node.m_strValue, u"first");
    EXPECT_EQ(node.ChildCount(), 0);
}

// The tree keeps what a failed parse read up to the failure; the document drops its root.
TEST(XmlParse, FailedParseKeepsNoRootInTheDocument)
{
    XDoc doc;
    EXPECT_EQ(doc.Parse(u"<a><b><c x=\"1\">"), nullptr);
    EXPECT_EQ(doc.ChildCount(), 0);
    ASSERT_NE(doc.Parse(u"<a/>"), nullptr);
    ASSERT_NE(doc.Parse(u"<b/>"), nullptr);  // a second parse appends another root
    EXPECT_EQ(doc.ChildCount(), 2);
}

std::u16string Repeat(std::u16string_view part, size_t nCount)
{
    std::u16string s;
    s.reserve(part.size() * nCount);
    for (size_t i = 0; i < nCount; ++i) s += part;
    return s;
}

// Far deeper than a recursive parse would survive in this build. The 10 MB nesting case is measured in
// the XML benchmark, where it runs at full speed.
TEST(XmlParse, DeepNestingParsesWalksAndDestroys)
{
    const size_t nDepth = 100000;
    {
        XDoc doc;
        const std::u16string open = Repeat(u"<a>", nDepth);
        EXPECT_EQ(doc.Parse(open.c_str()), nullptr);
        EXPECT_EQ(doc.m_parseOptions.m_strError, u"a must be closed with </a>");
    }
    const size_t nClosed = nDepth / 2;
    XDoc doc;
    const std::u16string text = Repeat(u"<a>", nClosed) + u"x" + Repeat(u"</a>", nClosed);
    ASSERT_NE(doc.Parse(text.c_str()), nullptr);
    EXPECT_FALSE(doc.m_parseOptions.m_bError);
    EXPECT_EQ(doc.GetRootElement()->FindDescendant(u"b"), nullptr);
    EXPECT_EQ(doc.GetRootElement()->CollectText(), u"x");
    XmlWriteOptions flat;
    flat.m_bNewLine = false;
    EXPECT_EQ(doc.GetRootElement()->ToXml(&flat).str(), text);
    _tagXMLNode copy;
    copy.CopyTreeFrom(*doc.GetRootElement());
    EXPECT_EQ(copy.ToXml(&flat).str(), text);
}

}  // namespace
