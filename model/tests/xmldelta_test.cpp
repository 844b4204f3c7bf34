// Differences between two versions of an object, key comparison and the "Dictionary" form.
#include <gtest/gtest.h>

#include "model/tests/xmlfixture.h"
#include "model/tests/xmltestutil.h"
#include "model/xml/xmlserializable.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

using namespace xmltest;

class XmlDeltaTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        m_a.m_nId = 12;
        m_a.m_strName = u"Support";
        m_a.m_odtCreated = COleDateTime(2024, 3, 1, 8, 30, 0);
        m_a.m_odtModified = COleDateTime(2024, 3, 2, 9, 15, 30);
        m_a.m_nPriority = 4;
        m_a.m_arrItems = {std::make_shared<CXmlFixtureItem>(1, u"one"), std::make_shared<CXmlFixtureItem>(2, u"two")};
        m_b = m_a;
        m_b.m_arrItems = {std::make_shared<CXmlFixtureItem>(1, u"one"), std::make_shared<CXmlFixtureItem>(2, u"two")};
    }

    CString Delta() const { return CXmlSerializable::WriteDeltaXml(&m_a, &m_b); }

    CXmlFixture m_a;  // the new version
    CXmlFixture m_b;  // the reference
};

TEST_F(XmlDeltaTest, DifferenceOfTwoVersionsMatchesTheStoredText)
{
    m_a.m_strName = u"Support & Sales";
    m_a.m_odtModified = COleDateTime(2024, 4, 1, 0, 0, 0);
    m_a.m_setTags = {7};
    m_a.m_arrItems[0] = std::make_shared<CXmlFixtureItem>(1, u"uno");
    m_a.m_arrNotes = {CXmlFixtureNote(u"kept")};
    m_b.m_arrNotes = {CXmlFixtureNote(u"kept")};
    EXPECT_EQ(U8(Delta()), ReadFixture("fixture_delta.xml"));
    EXPECT_EQ(g_nAsserts, 0);
}

TEST_F(XmlDeltaTest, WhatCountsAsAChange)
{
    // An unchanged copy, and a change in a write-only attribute alone, give nothing.
    EXPECT_EQ(U8(Delta()), "");
    m_a.m_odtModified = COleDateTime(2025, 1, 1, 0, 0, 0);
    EXPECT_EQ(U8(Delta()), "");

    // The never-equal dates and the key come with every difference, in name order.
    m_a.m_strName = u"New";
    EXPECT_EQ(U8(Delta()),
              "<Fixture DateCreated=\"2024-03-01T08:30:00.000\" DateModified=\"2025-01-01T00:00:00.000\" Id=\"12\" "
              "Name=\"New\" />");
}

TEST_F(XmlDeltaTest, ListChildren)
{
    // The same elements in another order are no change.
    std::swap(m_a.m_arrItems[0], m_a.m_arrItems[1]);
    EXPECT_EQ(U8(Delta()), "");

    // One changed element gives the whole list of the object.
    m_a.m_arrItems[0] = std::make_shared<CXmlFixtureItem>(2, u"deux");
    EXPECT_EQ(U8(Delta()),
              "<Fixture DateCreated=\"2024-03-01T08:30:00.000\" DateModified=\"2024-03-02T09:15:30.000\" Id=\"12\" >"
              "<Items><Item Id=\"2\" Label=\"deux\" /><Item Id=\"1\" Label=\"one\" /></Items></Fixture>");

    // A wrapped list that became empty is its empty wrapper, and counts as a change.
    m_a.m_arrItems.clear();
    EXPECT_EQ(U8(Delta()),
              "<Fixture DateCreated=\"2024-03-01T08:30:00.000\" DateModified=\"2024-03-02T09:15:30.000\" Id=\"12\" >"
              "<Items></Items></Fixture>");
}

TEST_F(XmlDeltaTest, ListWithoutDeltaCollectorNeverMakesADifference)
{
    m_a.m_arrNotes = {CXmlFixtureNote(u"new")};
    EXPECT_EQ(U8(Delta()), "");
    m_a.m_nPriority = 5;
    EXPECT_EQ(U8(Delta()),
              "<Fixture DateCreated=\"2024-03-01T08:30:00.000\" DateModified=\"2024-03-02T09:15:30.000\" Id=\"12\" "
              "Priority=\"5\" ><Note Text=\"new\" /></Fixture>");
}

namespace {

// Keyless items match by IsEqual; a class with another attribute set abandons the difference.
class CKeyless : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"K"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        DeclareXmlString(pAttrs, u"Text", m_strText);
        DeclareXmlChild(pChildren, u"Notes", static_cast<XmlChildWriter>(&CKeyless::WriteNotes),
                        nullptr, static_cast<XmlChildWriter>(&CKeyless::WriteNotes), XML_CHILD_WRAP);
    }
    void WriteNotes(const XmlChildArgs& args) const
    {
        for (const auto& note : m_arrNotes)
            args.pList->push_back(&note);
    }
    CString m_strText;
    std::vector<CXmlFixtureNote> m_arrNotes;
};

}  // namespace

TEST_F(XmlDeltaTest, KeylessListsAndForeignClasses)
{
    CKeyless a, b;
    a.m_arrNotes = {CXmlFixtureNote(u"x"), CXmlFixtureNote(u"y")};
    b.m_arrNotes = {CXmlFixtureNote(u"y"), CXmlFixtureNote(u"x")};
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&a, &b)), "");
    b.m_arrNotes[0].m_strText = u"z";
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&a, &b)), "<K ><Notes><Note Text=\"x\" /><Note Text=\"y\" /></Notes></K>");

    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&a, &m_b)), "");
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
}

TEST_F(XmlDeltaTest, KeyComparison)
{
    CXmlFixtureItem a(1, u"a"), b(1, u"b"), c(2, u"a");
    EXPECT_TRUE(CXmlSerializable::HasEqualXmlKeys(&a, &b));
    EXPECT_FALSE(CXmlSerializable::HasEqualXmlKeys(&a, &c));
    CXmlFixtureNote n1(u"x"), n2(u"y");
    EXPECT_TRUE(CXmlSerializable::HasEqualXmlKeys(&n1, &n2));
    EXPECT_EQ(a.CountXmlKeyAttributes(nullptr, true), 1);
    EXPECT_EQ(a.CountXmlKeyAttributes(nullptr, false), 0);
    EXPECT_EQ(n1.CountXmlKeyAttributes(nullptr, true), 0);
}

TEST_F(XmlDeltaTest, DictionaryToPropertyList)
{
    CPropertyList list;
    EXPECT_TRUE(CXmlSerializable::DictionaryToPropertyList(
        u"<Dictionary><Entry Key=\"b\" Value=\"2\"/><entry KEY=\"a\" value=\"C:\\dir&amp;\" Extra=\"x\"/></Dictionary>",
        list));
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    ASSERT_EQ(arrNames.GetSize(), 2);
    // Groups in case-sensitive name order ("Entry" before "entry"); values as the parser gives them.
    EXPECT_EQ(U8(arrNames[0]), "b");
    EXPECT_EQ(U8(arrNames[1]), "a");
    EXPECT_EQ(U8(arrValues[1]), "C:\\dir&amp;");

    CPropertyList empty;
    EXPECT_TRUE(CXmlSerializable::DictionaryToPropertyList(u"<Dictionary></Dictionary>", empty));
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(U8(CXmlSerializable::PropertyListToDictionary(empty)), "");

    struct Bad {
        const char16_t* pszXml;
    } bad[] = {
        {u"<Dictionary><Entry Key=\"k\"/></Dictionary>"},
        {u"<Dictionary><Entry Key=\"k\" Other=\"v\"/></Dictionary>"},
        {u"<Dictionary><Entry Key=\"k\" Value=\"v\"></Dictionary>"},
    };
    for (const Bad& b : bad) {
        CPropertyList l;
        EXPECT_FALSE(CXmlSerializable::DictionaryToPropertyList(b.pszXml, l)) << U8(b.pszXml);
    }
}

TEST_F(XmlDeltaTest, PropertyListToDictionary)
{
    CPropertyList list;
    list.SetProperty(u"Name", u"a \"b\"  c");
    list.SetProperty(u"Id", u"7");
    EXPECT_EQ(U8(CXmlSerializable::PropertyListToDictionary(list)),
              "<Dictionary>\n<Entry Key=\"Name\" Value=\"a &quot;b&quot; &#160;c\" />\n<Entry Key=\"Id\" Value=\"7\" />\n"
              "</Dictionary>");
}
