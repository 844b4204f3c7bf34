#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "infra/xml/xdoc.h"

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

// A parse keeps its nodes and attributes together in blocks. Each still lives and dies on its own:
// taken out, moved, deleted one by one, on another thread, after the document. The sanitizers of the
// test build report any object used after it went and any block left behind.
TEST(XmlTree, ParsedNodesLiveAndDieOnTheirOwn)
{
    std::u16string text = u"<r>";
    for (int i = 0; i < 3000; ++i) text += u"<e n='" + std::u16string(20, u'x') + u"' m='2'><c/></e>";
    text += u"</r>";

    std::unique_ptr<_tagXMLNode> pKept;
    std::unique_ptr<_tagXMLAttr> pKeptAttr;
    _tagXMLNode other;
    std::thread later;
    {
        auto pDoc = std::make_unique<XDoc>();
        ASSERT_NE(pDoc->Parse(text.c_str()), nullptr);
        _tagXMLNode* pRoot = pDoc->GetRootElement();
        ASSERT_EQ(pRoot->ChildCount(), 3000);

        pKept.reset(pRoot->TakeChild(pRoot->ChildAt(0)));
        pKeptAttr.reset(pRoot->ChildAt(0)->TakeAttribute(pRoot->ChildAt(0)->AttributeAt(0)));
        EXPECT_TRUE(pRoot->ChildAt(1)->DeleteAttribute(pRoot->ChildAt(1)->AttributeAt(1)));
        for (int i = 0; i < 1000; ++i) EXPECT_TRUE(pRoot->DeleteChild(pRoot->ChildAt(100)));
        other.AppendChild(pRoot->TakeChild(pRoot->ChildAt(1)));
        // Plain nodes mixed into the parsed tree go with it.
        pRoot->ChildAt(2)->AddChild(u"plain")->AddAttribute(u"p", u"1");
        pRoot->ChildAt(2)->AppendChild(new XDoc);
        pRoot->ChildAt(3)->Clear();

        _tagXMLNode* pAway = pRoot->TakeChild(pRoot->ChildAt(pRoot->ChildCount() - 1));
        later = std::thread([pAway] { delete pAway; });
        pDoc.reset();
    }
    later.join();

    EXPECT_EQ(pKept->m_strName, u"e");
    EXPECT_EQ(CString(pKept->GetAttributeValue(u"n")), CString(std::u16string(20, u'x')));
    ASSERT_EQ(pKept->ChildCount(), 1);
    EXPECT_EQ(pKept->ChildAt(0)->m_strName, u"c");
    EXPECT_EQ(pKeptAttr->m_strName, u"n");
    ASSERT_EQ(other.ChildCount(), 1);
    EXPECT_EQ(CString(other.ChildAt(0)->GetAttributeValue(u"n")), CString(std::u16string(20, u'x')));
    EXPECT_EQ(other.ChildAt(0)->GetAttributeValue(u"m"), nullptr);
    EXPECT_TRUE(other.ChildAt(0)->DeleteChild(other.ChildAt(0)->ChildAt(0)));

    // A node parsed into again drops what an earlier parse gave it.
    pKept->Parse(u"<f a='1'/>");
    EXPECT_EQ(CString(pKept->GetAttributeValue(u"a")), u"1");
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
