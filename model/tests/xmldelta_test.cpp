// Differences between two versions of an object, key comparison and the "Dictionary" form.
#include <gtest/gtest.h>

#include "model/tests/xmlfixture.h"
#include "model/settings/timezonematchingset.h"
#include "model/tests/xmltestutil.h"
#include "model/xml/xmlserializable.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace xmldeltatest {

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
    EXPECT_EQ(U8(Delta()), ReadFixture("fixturedelta.xml"));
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

namespace {

// A receiver applies a difference by loading it into its copy of the reference.
template <class T>
T Applied(const T& reference, const CString& strDelta)
{
    T copy(reference);
    auto pNode = Parse(strDelta);
    copy.LoadFromXml(pNode.get());
    return copy;
}

// A text child written directly, with a difference of its own, and one without any.
class CLines : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"Lines"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
        DeclareXmlChild(pChildren, u"Text", static_cast<XmlChildWriter>(&CLines::WriteLines),
                        static_cast<XmlChildReader>(&CLines::ReadLines),
                        static_cast<XmlChildWriter>(&CLines::WriteLinesDelta), XML_CHILD_DIRECT | XML_CHILD_WRAP);
        DeclareXmlChild(pChildren, u"Log", static_cast<XmlChildWriter>(&CLines::WriteLog), nullptr,
                        static_cast<XmlChildWriter>(&CXmlSerializable::CollectXmlNothing),
                        XML_CHILD_DIRECT | XML_CHILD_WRAP);
    }
    void WriteLines(const XmlChildArgs& args) const
    {
        for (const CString& strLine : m_arrLines) args.pOut->AppendFormat(u"<L T=\"%s\" />", strLine);
    }
    void ReadLines(const _tagXMLNode* pNode, UINT_PTR)
    {
        m_arrLines.clear();
        for (const _tagXMLNode* pLine : pNode->m_arrChildren)
            m_arrLines.push_back(CString(pLine->GetAttributeValue(u"T")));
    }
    void WriteLinesDelta(const XmlChildArgs& args) const
    {
        if (static_cast<const CLines*>(args.pOther)->m_arrLines != m_arrLines) WriteLines(args);
    }
    void WriteLog(const XmlChildArgs& args) const
    {
        for (const CString& strLine : m_arrLog) *args.pOut += strLine;
    }

    LONG m_nId = 1;
    std::vector<CString> m_arrLines;
    std::vector<CString> m_arrLog;
};

}  // namespace

// A child that became empty is a change, sent as its empty element, so that a receiver applying the
// difference empties it as well; a child that changed otherwise is sent as before.
TEST_F(XmlDeltaTest, EmptiedChildrenAreSentEmpty)
{
    CLines reference;
    reference.m_arrLines = {u"a", u"b"};
    reference.m_arrLog = {u"x"};
    CLines fewer(reference);
    fewer.m_arrLines = {u"a"};
    CLines none(reference);
    none.m_arrLines.clear();
    CLines noLog(reference);
    noLog.m_arrLog.clear();

    const struct {
        const CLines* pObject;
        const char* pszDelta;
        const char* pszApplied;
    } cases[] = {
        {&fewer, "<Lines Id=\"1\" ><Text><L T=\"a\" /></Text></Lines>", "<Text><L T=\"a\" /></Text>"},
        {&none, "<Lines Id=\"1\" ><Text></Text></Lines>", "<Text></Text>"},
        {&noLog, "", "<Text><L T=\"a\" /><L T=\"b\" /></Text>"},  // its difference counts for nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszDelta);
        const CString strDelta = CXmlSerializable::WriteDeltaXml(c.pObject, &reference);
        EXPECT_EQ(U8(strDelta), c.pszDelta);
        if (strDelta.IsEmpty())
            continue;
        const CLines applied = Applied(reference, strDelta);
        const std::string strApplied = U8(CXmlSerializable::ObjectToXml(&applied));
        EXPECT_NE(strApplied.find(c.pszApplied), std::string::npos) << strApplied;
    }

    // A list child likewise: the receiver's list goes empty.
    m_a.m_arrItems.clear();
    const CString strDelta = Delta();
    EXPECT_NE(U8(strDelta).find("<Items></Items>"), std::string::npos) << U8(strDelta);
    EXPECT_TRUE(Applied(m_b, strDelta).m_arrItems.empty());
}

// Removing every rule of a time-zone matching set, with or without a new name: the receiver ends with
// no rules (and the new name), not with the old rules.
TEST_F(XmlDeltaTest, TimezoneSetWithoutRulesEmptiesTheReceiversRules)
{
    const LONGLONG nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    CTimezoneMatchingSet reference;
    reference.SetId(4);
    reference.SetName(u"Numbers");
    ASSERT_TRUE(reference.AddRule(u"3", nBerlin));
    ASSERT_TRUE(reference.AddRule(u"", nBerlin));

    for (const char16_t* pszName : {u"Numbers", u"Renamed"}) {
        SCOPED_TRACE(CString(pszName).ToUtf8());
        CTimezoneMatchingSet newer(reference);
        newer.SetRules({});
        newer.SetName(pszName);
        const CString strDelta = CXmlSerializable::WriteDeltaXml(&newer, &reference);
        EXPECT_NE(U8(strDelta).find("<Rules></Rules>"), std::string::npos) << U8(strDelta);
        CTimezoneMatchingSet applied = Applied(reference, strDelta);
        CTimezoneMatchingSetBase::RuleMap mapRules;
        applied.GetRules(mapRules);
        EXPECT_TRUE(mapRules.empty());
        EXPECT_EQ(applied.GetName(), CString(pszName));
        EXPECT_TRUE(applied.IsEqualTo(newer));
    }
}

}  // namespace xmldeltatest
