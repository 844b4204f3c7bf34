#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// Every name and value of a tree, written out, and whether each is terminated right at its end.
void CollectTexts(const _tagXMLNode& node, std::u16string& out, bool& bTerminated)
{
    std::vector<const _tagXMLNode*> stack{&node};
    while (!stack.empty()) {
        const _tagXMLNode* p = stack.back();
        stack.pop_back();
        std::vector<const CXmlText*> texts{&p->m_strName, &p->m_strValue};
        for (const _tagXMLAttr* pAttr : p->m_arrAttributes) {
            texts.push_back(&pAttr->m_strName);
            texts.push_back(&pAttr->m_strValue);
        }
        for (const CXmlText* pText : texts) {
            bTerminated = bTerminated && std::u16string_view(pText->GetString()) == pText->view();
            out += u'[';
            out += pText->view();
            out += u']';
        }
        std::vector<const _tagXMLNode*> children(p->m_arrChildren.begin(), p->m_arrChildren.end());
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

}  // namespace

// Names and values view the parse's copy of the text, terminated in place: right after each one stood
// a delimiter the parse still had to read, or an escape it took out.
TEST(XmlTree, ParsedTextsAreWholeAndTerminated)
{
    const struct {
        const char16_t* pszXml;
        const char16_t* pszTexts;
    } cases[] = {
        {u"<a x=1>v</a>", u"[][][a][v][x][1]"},
        {u"<a x=1/></a>", u"[][][a][][x][1/]"},
        {u"<a/><b/>", u"[][][a][]"},
        {u"<a>t<b>u</b></a>", u"[][][a][t][b][u]"},
        {u"<a  x = \"1\"\ty='2' z >\r\n<b/>v</a>", u"[][][a][v][x][1][y][2][z][][b][]"},
        {u"<a x=\"p\\\"q\" y='r'>s\\<t<b/></a>", u"[][][a][s<t][x][p\"q][y][r][b][]"},
        {u"<a><!--c--><![CDATA[d]]><b c='e'/></a>", u"[][][a][][#COMMENT][c][#CDATA][d][b][][c][e]"},
        // The attributes of a processing instruction run on over ">" and "?".
        {u"<?pi a=b>c=d?><r/>", u"[][][pi][][a][b][>c][d?][r][]"},
        {u"<?<x><?n2\"=\"\\q?> <r/>", u"[][][<x][][><?n2\"][q?> <r/>][r][]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.pszXml).ToUtf8());
        XDoc doc;
        ASSERT_NE(doc.Parse(c.pszXml), nullptr);
        std::u16string texts;
        bool bTerminated = true;
        CollectTexts(doc, texts, bTerminated);
        EXPECT_EQ(CString(texts.c_str()), c.pszTexts);
        EXPECT_TRUE(bTerminated);
    }
}

// A processing instruction's attribute value may run past its "?>" into text that is parsed again: that
// text stays as it was for the nodes after it.
TEST(XmlTree, ProcessingInstructionValuesLeaveTheTextAfterThemAlone)
{
    XDoc doc;
    ASSERT_NE(doc.Parse(u"<?pi a='x?><r b=\"1\\2\">it's</r>"), nullptr);
    ASSERT_EQ(doc.ChildCount(), 2);
    EXPECT_EQ(CString(doc.ChildAt(0)->GetAttributeValue(u"a")), u"x?><r b=\"12\">it");
    const _tagXMLNode* pRoot = doc.GetRootElement();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->m_strValue, u"it's");
    EXPECT_EQ(CString(pRoot->GetAttributeValue(u"b")), u"12");
}

// Setting a parsed name or value copies the new text; the rest of the tree, and texts set from a
// node that later goes, stay as they were. Every text stays readable after the document went.
TEST(XmlTree, SetTextsAreCopiesOfTheirOwn)
{
    auto pDoc = std::make_unique<XDoc>();
    ASSERT_NE(pDoc->Parse(CString(u"<r a='1' b='2'><x>one</x><y>two</y></r>")), nullptr);
    _tagXMLNode* pRoot = pDoc->GetRootElement();
    _tagXMLNode* pX = pRoot->FindChild(u"x");
    _tagXMLNode* pY = pRoot->FindChild(u"y");

    pX->m_strValue = u"uno, longer than before";
    pY->m_strName = pX->m_strName;  // a view of the same parse
    pY->m_strValue = pX->m_strValue;
    pRoot->AttributeAt(0)->m_strValue = CString(u"3");
    pRoot->AttributeAt(1)->m_strName = std::u16string_view(u"c");
    EXPECT_TRUE(pRoot->DeleteChild(pX));
    pY->m_strValue = pY->m_strValue.view().substr(5);  // from its own text

    XmlWriteOptions flat;
    flat.m_bNewLine = false;
    EXPECT_EQ(pRoot->ToXml(&flat), u"<r a=\"3\" c=\"2\" ><x>longer than before</x></r>");

    std::unique_ptr<_tagXMLNode> pKept(pRoot->TakeChild(pY));
    CXmlText copy = pKept->m_strValue;
    CXmlText moved = std::move(copy);
    pDoc.reset();
    EXPECT_EQ(pKept->m_strName, u"x");
    EXPECT_EQ(pKept->m_strValue, u"longer than before");
    EXPECT_EQ(moved, u"longer than before");
    EXPECT_EQ(std::u16string_view(moved.GetString()), moved.view());
}

// Parsed trees mixed with each other and with plain nodes: a node of one parse under a node of another,
// a parse into a node of a parsed tree, a comment handed to the parent of the node parsed. Whatever
// order the trees go in, nothing is used after it went and nothing is left behind (the sanitizers of
// the test build watch both).
TEST(XmlTree, ParsesMixAndGoInAnyOrder)
{
    for (int nOrder = 0; nOrder < 2; ++nOrder) {
        SCOPED_TRACE(nOrder);
        auto pFirst = std::make_unique<XDoc>();
        auto pSecond = std::make_unique<XDoc>();
        ASSERT_NE(pFirst->Parse(u"<a k='v'><b n='1'><c/></b><d/></a>"), nullptr);
        ASSERT_NE(pSecond->Parse(u"<e><f/></e>"), nullptr);
        _tagXMLNode* pA = pFirst->GetRootElement();
        _tagXMLNode* pE = pSecond->GetRootElement();

        pE->FindChild(u"f")->AppendChild(pA->TakeChild(pA->FindChild(u"b")));
        pE->FindChild(u"f")->AppendAttribute(pA->TakeAttribute(pA->AttributeAt(0)));
        ASSERT_NE(pA->FindChild(u"d")->Parse(u"<g h='2'><i/></g>"), nullptr);
        _tagXMLNode* pPlain = pA->AddChild(u"plain");
        ASSERT_NE(pPlain->Parse(u"<!--note-->"), nullptr);  // the comment goes to pPlain's parent
        pPlain->AppendChild(pSecond->TakeChild(pE));

        XmlWriteOptions flat;
        flat.m_bNewLine = false;
        EXPECT_EQ(pFirst->ToXml(&flat),
                  u"<a><g h=\"2\" ><i/></g><plain><e><f k=\"v\" ><b n=\"1\" ><c/></b></f></e></plain><!--note--></a>");
        if (nOrder == 0) {
            pFirst.reset();
            pSecond.reset();
        } else {
            pSecond.reset();
            pFirst.reset();
        }
    }
}

// A parse reads its text up to the terminator and no further, even where the text ends inside a block
// that a wide load would read whole: past the end lies another object, written meanwhile by another
// thread, or the end of a heap block.
TEST(XmlTree, ParseReadsNothingPastTheTerminator)
{
    struct alignas(16) Shared {
        char16_t text[6] = {u'<', u'a', u'/', u'>', 0, 0};
        std::atomic<char16_t> other[2];
    };
    auto pShared = std::make_unique<Shared>();
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        for (char16_t ch = 0; !bStop.load(); ++ch) pShared->other[0].store(ch, std::memory_order_relaxed);
    });
    for (int i = 0; i < 200; ++i) {
        XDoc doc;
        EXPECT_NE(doc.Parse(pShared->text), nullptr);
        _tagXMLNode node;
        EXPECT_NE(node.Parse(pShared->text), nullptr);
    }
    bStop = true;
    writer.join();

    const std::u16string_view xml = u"<r x='1'>text</r>";
    for (size_t nCut = 0; nCut <= xml.size(); ++nCut) {
        auto pText = std::make_unique<char16_t[]>(nCut + 1);
        std::copy(xml.begin(), xml.begin() + static_cast<ptrdiff_t>(nCut), pText.get());
        pText[nCut] = 0;
        XDoc doc;
        doc.Parse(pText.get());
    }
}

// A text given as a CString ends at its first zero unit, as it does given by pointer.
TEST(XmlTree, TextEndsAtItsFirstZeroUnit)
{
    const CString text(u"<a>b</a>\0<c/>", 13);
    XDoc fromString, fromPointer;
    LPCTSTR pString = fromString.Parse(text);
    LPCTSTR pPointer = fromPointer.Parse(text.GetString());
    EXPECT_EQ(pString, text.GetString() + 8);
    EXPECT_EQ(pPointer, pString);
    EXPECT_EQ(fromString.ChildCount(), 1);
    EXPECT_EQ(fromString.GetRootElement()->m_strValue, u"b");
}
