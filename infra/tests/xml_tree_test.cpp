#include <gtest/gtest.h>

#include "infra/XDoc.h"

namespace {

XmlWriteOptions Flat()
{
    XmlWriteOptions options;
    options.m_bNewLine = false;
    return options;
}

// <?xml version="1.0" ?> <!--note--> <root a="1" b="x<&"> <c/> <t>hi</t> <![CDATA[raw]]> v </root>
void BuildSample(XDoc& doc)
{
    _tagXMLNode* pPI = doc.AddChild(u"xml");
    pPI->m_nType = XML_NODE_PI;
    pPI->AddAttribute(u"version", u"1.0");
    _tagXMLNode* pComment = doc.AddChild(u"#COMMENT", u"note");
    pComment->m_nType = XML_NODE_COMMENT;
    _tagXMLNode* pRoot = doc.AppendChild(_tagXMLNode::CreateChildNode(u"root", u"v"));
    pRoot->AddAttribute(u"a", u"1");
    pRoot->AddAttribute(u"b", u"x<&\"");
    pRoot->AddChild(u"c");
    pRoot->AddChild(u"t", u"hi");
    pRoot->AddChild(u"#CDATA", u"raw")->m_nType = XML_NODE_CDATA;
}

TEST(XmlWrite, LayoutFollowsTheOptions)
{
    XDoc doc;
    BuildSample(doc);
    const _tagXMLNode* pRoot = doc.GetRootElement();
    XmlWriteOptions flat = Flat();
    XmlWriteOptions indented;
    indented.m_nTabDepth = 1;
    XmlWriteOptions single = Flat();
    single.m_chQuote = u'\'';
    _tagXMLNode empty;
    empty.m_strName = u"e";
    empty.AddAttribute(u"a", u"1");
    _tagXMLNode blank;
    blank.m_strName = u"e";
    blank.m_strValue = u" ";

    const struct {
        const _tagXMLNode* pNode;
        const XmlWriteOptions* pOptions;
        const char16_t* pszXml;
    } cases[] = {
        {&doc, &flat,
         u"<?xml version=\"1.0\" ?><!--note--><root a=\"1\" b=\"x<&\"\" ><c/><t>hi</t><![CDATA[raw]]>v</root>"},
        {&doc, &g_xmlWriteOptions,
         u"\r\n\r\n<?xml version=\"1.0\" ?>\r\n<!--note-->\r\n<root a=\"1\" b=\"x<&\"\" >\r\n\t<c/>\r\n\t<t>hi</t>"
         u"\r\n\t<![CDATA[raw]]>\r\n\tv\r\n</root>"},
        {pRoot, &indented,
         u"\r\n\t<root a=\"1\" b=\"x<&\"\" >\r\n\t\t<c/>\r\n\t\t<t>hi</t>\r\n\t\t<![CDATA[raw]]>\r\n\t\tv\r\n\t</root>"},
        {pRoot->ChildAt(1), &g_xmlWriteOptions, u"\r\n<t>hi</t>"},
        {&empty, &single, u"<e a='1' />"},
        {&blank, &flat, u"<e> </e>"},
        {pRoot, nullptr, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.pszXml).ToUtf8());
        EXPECT_EQ(c.pNode->ToXml(c.pOptions), c.pszXml);
    }
    EXPECT_EQ(g_xmlWriteOptions.m_nTabDepth, 0);
}

TEST(XmlWrite, ParsedTextWritesBackTheSame)
{
    const char16_t* texts[] = {
        u"<root a=\"1\" b=\"\" ><c/><t>hi</t><!--c--><![CDATA[<x>]]><u x=\"&amp;\" >&lt;</u>v</root>",
        u"<Objects><Agent Id=\"1\" Name=\"A\" /><Agent Id=\"2\" Name=\"B\" ><Skill Id=\"7\" /></Agent></Objects>",
    };
    XmlWriteOptions flat = Flat();
    for (const char16_t* pszXml : texts) {
        SCOPED_TRACE(CString(pszXml).ToUtf8());
        _tagXMLNode node;
        ASSERT_NE(node.Parse(pszXml), nullptr);
        EXPECT_EQ(node.ToXml(&flat), pszXml);
        // The indented form parses to the same tree when white space is trimmed.
        XDoc doc;
        XmlParseOptions trim;
        trim.m_bTrim = true;
        ASSERT_NE(doc.Parse(node.ToXml(), &trim), nullptr);
        EXPECT_EQ(doc.GetRootElement()->ToXml(&flat), pszXml);
    }
}

TEST(XmlTree, CollectTextGivesChildrenThenOwnValue)
{
    XDoc doc;
    ASSERT_NE(doc.Parse(u"<a>v<b>w<!--no--></b><![CDATA[c]]><?pi?><d/></a>"), nullptr);
    EXPECT_EQ(doc.CollectText(), u"wcv");
    EXPECT_EQ(doc.GetRootElement()->FindChildText(u"b"), u"w");
    EXPECT_EQ(doc.GetRootElement()->FindChildText(u"none"), u"");
}

TEST(XmlTree, FindersReturnFirstMatchInDocumentOrder)
{
    _tagXMLNode node;
    ASSERT_NE(node.Parse(u"<r><x n='1'><y n='deep'/></x><y n='2'>t</y><y n='3'/></r>"), nullptr);
    EXPECT_EQ(CString(node.FindChild(u"y")->GetAttributeValue(u"n")), u"2");
    EXPECT_EQ(CString(node.FindChildValue(u"y")), u"t");
    EXPECT_EQ(node.FindChildValue(u"z"), nullptr);
    EXPECT_EQ(node.GetChildrenNamed(u"y").size(), 2u);
    EXPECT_EQ(CString(node.FindChildAttributeValue(u"y", u"n")), u"2");
    EXPECT_EQ(node.FindChildAttribute(u"y", u"m"), nullptr);
    // Depth first: the y inside x comes before x's next sibling.
    EXPECT_EQ(CString(node.FindDescendant(u"y")->GetAttributeValue(u"n")), u"deep");
    EXPECT_EQ(node.FindDescendant(u"r"), nullptr);
    EXPECT_EQ(node.ChildAt(3), nullptr);
}

TEST(XmlTree, DeleteAndTakeOnlyTheirOwnChildren)
{
    _tagXMLNode node;
    ASSERT_NE(node.Parse(u"<r a='1'><x><z/></x><y/></r>"), nullptr);
    _tagXMLNode other;
    EXPECT_FALSE(other.DeleteChild(node.ChildAt(0)));
    EXPECT_EQ(other.TakeChild(node.ChildAt(0)), nullptr);
    EXPECT_TRUE(node.DeleteChild(node.ChildAt(0)));
    ASSERT_EQ(node.ChildCount(), 1);
    _tagXMLNode* pY = node.TakeChild(node.ChildAt(0));
    ASSERT_NE(pY, nullptr);
    EXPECT_EQ(pY->m_pParent, nullptr);
    EXPECT_EQ(node.ChildCount(), 0);
    other.AppendChild(pY);
    EXPECT_EQ(pY->m_pParent, &other);

    _tagXMLAttr* pAttr = node.AttributeAt(0);
    EXPECT_FALSE(other.DeleteAttribute(pAttr));
    EXPECT_EQ(node.TakeAttribute(pAttr), pAttr);
    EXPECT_EQ(node.AttributeAt(0), nullptr);
    other.AppendAttribute(pAttr);
    EXPECT_TRUE(other.DeleteAttribute(pAttr));
}

TEST(XmlTree, CopiesAreDeepAndPointAtTheirOwnParents)
{
    XDoc doc;
    ASSERT_NE(doc.Parse(u"<r a='1'>v<x b='2'><y/></x></r>"), nullptr);
    _tagXMLNode* pRoot = doc.GetRootElement();
    XmlWriteOptions flat = Flat();

    _tagXMLNode shallow;
    shallow.CopyFrom(*pRoot);
    EXPECT_EQ(shallow.ToXml(&flat), u"<r a=\"1\" >v</r>");
    EXPECT_EQ(shallow.m_pParent, &doc);
    EXPECT_EQ(shallow.m_pDoc, &doc);
    EXPECT_EQ(shallow.AttributeAt(0)->m_pParent, &shallow);

    _tagXMLNode deep;
    deep.CopyTreeFrom(*pRoot);
    EXPECT_EQ(deep.ToXml(&flat), pRoot->ToXml(&flat));
    _tagXMLNode* pX = deep.ChildAt(0);
    EXPECT_NE(pX, pRoot->ChildAt(0));
    EXPECT_EQ(pX->m_pParent, &deep);
    EXPECT_EQ(pX->ChildAt(0)->m_pParent, pX);
    EXPECT_EQ(pX->AttributeAt(0)->m_pParent, pX);
    EXPECT_EQ(pX->m_pDoc, &doc);

    // A node may copy a tree from inside itself, and take a copy of its own tree.
    deep.CopyTreeFrom(*deep.ChildAt(0));
    EXPECT_EQ(deep.ToXml(&flat), u"<x b=\"2\" ><y/></x>");
    _tagXMLNode holder;
    holder.m_strName = u"h";
    holder.AddChild(u"k");
    holder.AddCopyOfTree(holder);
    EXPECT_EQ(holder.ToXml(&flat), u"<h><k/><h><k/></h></h>");
    EXPECT_EQ(holder.ChildAt(1)->m_pParent, &holder);
    EXPECT_EQ(holder.ChildAt(1)->ChildAt(0)->m_pParent, holder.ChildAt(1));
}

TEST(XmlTree, ClearKeepsNameAndValue)
{
    _tagXMLNode node;
    ASSERT_NE(node.Parse(u"<r a='1'>v<x/></r>"), nullptr);
    node.Clear();
    EXPECT_EQ(node.m_strName, u"r");
    EXPECT_EQ(node.m_strValue, u"v");
    EXPECT_EQ(node.ChildCount(), 0);
    EXPECT_EQ(node.AttributeAt(0), nullptr);
}

}  // namespace
