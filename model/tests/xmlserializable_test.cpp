// The XML serialisation framework on a fixture class: byte-exact writing, loading back through the node
// tree, value encodings, field filters and loading edge cases.
#include <gtest/gtest.h>

#include "infra/xml/xmlnode.h"
#include "model/tests/xmlfixture.h"
#include "model/tests/xmltestutil.h"
#include "model/xml/xmlserializable.h"
#include "platform/carray.h"
#include "platform/debug.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace xmlserializabletest {

using namespace xmltest;

// These tests write small objects to XML text, compare that text exactly, then parse text into a
// node tree and load it back. Most of them go through CXmlFixture or CXmlFixtureItem; the local
// classes add entry kinds those are not used for here. An object declares its attributes and
// children in DefineXmlEntries, and writing, filtering, loading and delta building all work from
// those declarations. The shared counter g_nAsserts records debug assertions, so a test can demand
// that an odd input raises exactly as many as expected.
class XmlSerializableTest : public xmltest::CAssertCounter {};

namespace {

// The constructor takes whole seconds only, so milliseconds are added as a fraction of a day: 250
// ms is 250 / 86400000. The sum is made on the linear double, because a raw OLE date before its
// epoch has a negative day part but a positive time fraction.
COleDateTime Date(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    COleDateTime odt(y, mo, d, h, mi, s);
    odt.m_dt = COleDateTime::DateFromDouble(COleDateTime::DoubleFromDate(odt.m_dt) + ms / 86400000.0);
    return odt;
}

// The values are picked to reach the encodings: markup characters, a double space, a tab,
// non-ASCII letters, braces, milliseconds, a null date and negative numbers. Limit stays unset on
// purpose, so that the round trip can check its absence too.
CXmlFixture MakeFixture()
{
    CXmlFixture f;
    f.m_nId = 12;
    f.m_strName = u"Sales & \"Support\"  <EU>";
    f.m_strDescription = u"Tab\there \u00e9\u20ac {x}";
    f.m_odtCreated = Date(2024, 3, 1, 8, 30, 0);
    f.m_odtModified = Date(2024, 3, 2, 9, 15, 30, 250);
    f.m_odtDue.SetStatus(COleDateTime::null);
    f.m_nPriority = -3;
    f.m_nCount = 42;
    f.m_nMode = 2;
    f.m_dRatio = 0.25;
    f.m_spanTimeout = COleDateTimeSpan(0, 0, 1, 30);
    f.m_vecOrder = {3, 1, 2};
    // The set sorts itself, so this is written as "1,5", whereas the vector above keeps its order
    // "3,1,2".
    f.m_setTags = {5, 1};
    f.m_arrItems = {std::make_shared<CXmlFixtureItem>(1, u"one"), std::make_shared<CXmlFixtureItem>(2, u"two")};
    f.m_arrNotes = {CXmlFixtureNote(u"a|b~")};
    return f;
}

}  // namespace

TEST_F(XmlSerializableTest, WritesFixtureByteExactAndLoadsItBack)
{
    CXmlFixture f = MakeFixture();
    CString strXml = CXmlSerializable::ObjectToXml(&f);
    // Any change to attribute order, spacing or escaping fails here, since the whole text is
    // compared with the stored file.
    EXPECT_EQ(U8(strXml), ReadFixture("fixture.xml"));

    auto pNode = Parse(strXml);
    CXmlFixture loaded;
    loaded.LoadFromXml(pNode.get());
    // Equality holds although the creation date of the loaded object is still 0, so IsEqual does
    // not count that date as a difference.
    EXPECT_TRUE(loaded.IsEqual(&f));
    // The creation and modification dates are written, never loaded.
    EXPECT_EQ(loaded.m_odtCreated.m_dt, 0);
    // Both unloaded dates are copied over by hand; without them the second writing could not match
    // the first.
    loaded.m_odtCreated = f.m_odtCreated;
    loaded.m_odtModified = f.m_odtModified;
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&loaded)), U8(strXml));
    EXPECT_EQ(loaded.m_odtDue.GetStatus(), COleDateTime::null);
    EXPECT_FALSE(loaded.m_bHasLimit);
    EXPECT_EQ(g_nAsserts, 0);
}

TEST_F(XmlSerializableTest, WrapperAndObjectLists)
{
    CXmlFixtureItem a(1, u"a"), b(2, u"b");
    CString strWrapper = u"Items";
    // The null pointer at the head of the list is skipped and leaves no trace in the output.
    EXPECT_EQ(U8(CXmlSerializable::ObjectListToXml(XmlObjectList{nullptr, &a, &b}, nullptr, &strWrapper)),
              "<Items><Item Id=\"1\" Label=\"a\" /><Item Id=\"2\" Label=\"b\" /></Items>");
    CString strEmptyWrapper = u"JobInstances";
    EXPECT_EQ(U8(CXmlSerializable::ObjectListToXml(XmlObjectList{}, nullptr, &strEmptyWrapper)),
              "<JobInstances></JobInstances>");
    // With neither objects nor a wrapper name there is nothing to write, not even an empty
    // element.
    EXPECT_EQ(U8(CXmlSerializable::ObjectListToXml(XmlObjectList{}, nullptr, nullptr)), "");

    // An element with declared children always gets an end tag; one with nothing gets " />".
    CXmlFixture empty;
    CString strXml = CXmlSerializable::ObjectToXml(&empty);
    EXPECT_NE(U8(strXml).find("Timeout=\"0\"><Items></Items></Fixture>"), std::string::npos) << U8(strXml);
    // The bare base class declares no entries, which makes it the shortest possible element once
    // it has been given a name.
    CXmlSerializable plain;
    plain.SetXmlName(u"Plain");
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&plain)), "<Plain />");
}

TEST_F(XmlSerializableTest, ElementNamesAndCopies)
{
    CXmlFixtureItem item(1, u"x");
    // A name set this way belongs to the one object. The copy constructor does not take it over,
    // so the copy answers with its class name "Item", and assignment leaves the target's own name
    // "Kept" in place.
    item.SetXmlName(u"PauseAlarmSettings");
    EXPECT_EQ(U8(item.GetXmlName()), "PauseAlarmSettings");
    CXmlFixtureItem copy(item);
    EXPECT_EQ(U8(copy.GetXmlName()), "Item");
    CXmlFixtureItem target;
    target.SetXmlName(u"Kept");
    target = item;
    EXPECT_EQ(U8(target.GetXmlName()), "Kept");

    CXmlSerializable base;
    EXPECT_EQ(U8(base.GetXmlName()), "UNKOWN_OBJECT");
    // Asking a nameless base object for its name returns the fallback text and costs one assertion
    // in debug builds.
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
    // Both maps may be null; the base implementation has to accept that.
    base.DefineXmlEntries(nullptr, nullptr);
}

namespace {

// Declares a second label whose name differs from the inherited one only in case, backed by a
// different member.
class CRenamed : public CXmlFixtureItem {
public:
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        // The base has to declare first: the later declaration of a name wins, so the reverse
        // order would bring the inherited label back.
        CXmlFixtureItem::DefineXmlEntries(pAttrs, pChildren);
        DeclareXmlString(pAttrs, u"LABEL", m_strOther);
    }
    CString m_strOther = u"derived";
};

}  // namespace

TEST_F(XmlSerializableTest, RedeclaredNameInOtherCaseReplacesTheBaseEntry)
{
    CRenamed r;
    r.m_nId = 4;
    r.m_strLabel = u"base";
    auto pAttrs = std::make_shared<XmlEntryMap>();
    // Passing null for the child map collects the attributes alone.
    r.DefineXmlEntries(pAttrs, nullptr);
    // Two entries, Id and LABEL, show that the map treats Label and LABEL as one key. The
    // replacement also brings its own spelling, as the written text below proves.
    EXPECT_EQ(pAttrs->size(), 2u);
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&r)), "<Item Id=\"4\" LABEL=\"derived\" />");
}

TEST_F(XmlSerializableTest, EscapeAndUnescape)
{
    // The first space of a run stays and each further one becomes &#160;, so three spaces give one
    // space and two references. The apostrophe stays plain. Characters from "{" (123) on appear as
    // decimal references, one per UTF-16 unit: U+1F600 is the pair 55357 and 56832. The "z" (122)
    // just below that limit is left alone.
    struct Case {
        const char16_t* pszText;
        const char* pszEscaped;
    } cases[] = {
        {u"   ", " &#160;&#160;"},
        {u" a  b", " a &#160;b"},
        {u"<\"&'>", "&lt;&quot;&amp;'&gt;"},
        {u"\t\r\n{|}~\u00a0", "&#9;&#13;&#10;&#123;&#124;&#125;&#126;&#160;"},
        {u"\u0100\U0001F600", "&#256;&#55357;&#56832;"},
        {u"!z", "!z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U8(CXmlSerializable::XmlEscape(c.pszText)), c.pszEscaped) << c.pszEscaped;

    // Unescaping knows lt, gt, amp and quot in any case, and decimal or lower-case "x" hexadecimal
    // references. Other complete references vanish, such as &apos;, &#X41;, a zero code or bad
    // digits, while an "&" without a closing semicolon stays as text. &#160; becomes an ordinary
    // space, which restores escaped runs of spaces but also turns a real no-break space into a
    // plain one.
    struct Back {
        const char16_t* pszText;
        const char16_t* pszPlain;
    } back[] = {
        {u"&lt;&#x41;&#65;", u"<AA"},
        {u"&LT;&Quot;&AMP;&gt;", u"<\"&>"},
        {u"a&apos;b&nbsp;c", u"abc"},
        {u"&#X41;", u""},
        {u"&#x0;&#x4G;&#x;", u""},
        {u" &#160;", u"  "},
        {u"&#160;", u" "},
        {u"a&b", u"a&b"},
        {u"x&amp;y&z", u"x&y&z"},
        {u"&#256;&#55357;&#56832;", u"\u0100\U0001F600"},
    };
    for (const Back& b : back)
        EXPECT_EQ(U8(CXmlSerializable::XmlUnescape(b.pszText)), U8(b.pszPlain)) << U8(b.pszText);
}

TEST_F(XmlSerializableTest, ValueReadersOnEdgeTexts)
{
    // Each check is a lambda without captures, since only those convert to a plain function
    // pointer; the loaded object therefore comes in as the argument.
    struct Case {
        const char16_t* pszXml;
        void (*check)(const CXmlFixture&);
    } cases[] = {
        {u"<Fixture Deleted=\"True\"/>", [](const CXmlFixture& f) { EXPECT_FALSE(f.m_bDeleted); }},
        {u"<Fixture Deleted=\"1\"/>", [](const CXmlFixture& f) { EXPECT_FALSE(f.m_bDeleted); }},
        {u"<Fixture Deleted=\"true\"/>", [](const CXmlFixture& f) { EXPECT_TRUE(f.m_bDeleted); }},
        {u"<Fixture Due=\"0001-01-01T00:00:00\"/>",
         [](const CXmlFixture& f) { EXPECT_EQ(f.m_odtDue.GetStatus(), COleDateTime::null); }},
        {u"<Fixture Due=\"\"/>", [](const CXmlFixture& f) { EXPECT_EQ(f.m_odtDue.GetStatus(), COleDateTime::null); }},
        // An offset is dropped, not applied.
        {u"<Fixture Due=\"2024-05-06T10:20:30+02:00\"/>",
         [](const CXmlFixture& f) { EXPECT_EQ(U8(f.m_odtDue.Format(u"%Y-%m-%d %H:%M:%S")), "2024-05-06 10:20:30"); }},
        {u"<Fixture Due=\"2024-05-06T10:20:30.000-05:00\"/>",
         [](const CXmlFixture& f) { EXPECT_EQ(U8(f.m_odtDue.Format(u"%Y-%m-%d %H:%M:%S")), "2024-05-06 10:20:30"); }},
        {u"<Fixture Timeout=\"\"/>",
         [](const CXmlFixture& f) { EXPECT_EQ(f.m_spanTimeout.GetStatus(), COleDateTimeSpan::null); }},
        {u"<Fixture Timeout=\"3600\" Priority=\"70000\" Ratio=\"1e-3\"/>",
         [](const CXmlFixture& f) {
             EXPECT_EQ(f.m_spanTimeout.GetTotalSeconds(), 3600);
             // Too large a number is clamped to the largest SHORT. A plain narrowing cast would
             // have turned 70000 into 4464.
             EXPECT_EQ(f.m_nPriority, 32767);
             EXPECT_EQ(f.m_dRatio, 0.001);
         }},
        {u"<Fixture Limit=\"7\" Tags=\"3,x,,1,3\" Order=\"2, 2,-1\"/>",
         [](const CXmlFixture& f) {
             // Loading the attribute also raises the flag that marks the limit as present.
             EXPECT_TRUE(f.m_bHasLimit);
             EXPECT_EQ(f.m_nLimit, 7);
             // From "3,x,,1,3" the non-number and the empty item are skipped, and the set merges
             // the repeated 3.
             EXPECT_EQ(f.m_setTags, (std::set<LONG>{1, 3}));
             // The vector keeps order and duplicates, and the blank after a comma does no harm.
             EXPECT_EQ(f.m_vecOrder, (std::vector<LONG>{2, 2, -1}));
         }},
        // A repeated attribute loads its last value.
        {u"<Fixture Id=\"1\" Id=\"2\"/>", [](const CXmlFixture& f) { EXPECT_EQ(f.m_nId, 2); }},
        // Write-only attributes are never loaded.
        {u"<Fixture DateCreated=\"2020-01-01T00:00:00.000\"/>",
         [](const CXmlFixture& f) { EXPECT_EQ(f.m_odtCreated.m_dt, 0); }},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps values loaded by one text from satisfying the check
        // of another.
        CXmlFixture f;
        auto pNode = Parse(c.pszXml);
        f.LoadFromXml(pNode.get());
        // The trace has to be set before the check runs, so that a failure inside the lambda names
        // the XML it came from.
        SCOPED_TRACE(U8(c.pszXml));
        c.check(f);
    }
}

TEST_F(XmlSerializableTest, WritersHonourHasValueAndStatus)
{
    CXmlFixture f;
    // A value alone is not enough: the attribute stays out until m_bHasLimit is set further down.
    f.m_nLimit = 5;
    f.m_odtDue.SetStatus(COleDateTime::invalid);
    f.m_spanTimeout.SetStatus(COleDateTimeSpan::null);
    // This text is kept for the reload at the end, so the later changes to the limit and the
    // timeout do not reach it.
    CString strXml = CXmlSerializable::ObjectToXml(&f);
    EXPECT_EQ(U8(strXml).find("Limit="), std::string::npos);
    // An invalid date is written with the same year 1 text as a null one, so the two cannot be
    // told apart afterwards.
    EXPECT_NE(U8(strXml).find("Due=\"0001-01-01T00:00:00.000\""), std::string::npos);
    EXPECT_NE(U8(strXml).find("Timeout=\"\""), std::string::npos);
    f.m_bHasLimit = true;
    EXPECT_NE(U8(CXmlSerializable::ObjectToXml(&f)).find("Limit=\"5\""), std::string::npos);

    // Spans round to whole seconds, halves away from zero.
    f.m_spanTimeout = COleDateTimeSpan(-2.5 / 86400.0);
    // Here -2.5 seconds becomes -3, not -2.
    EXPECT_NE(U8(CXmlSerializable::ObjectToXml(&f)).find("Timeout=\"-3\""), std::string::npos);
    // The invalid date loads back as null.
    CXmlFixture loaded;
    // The parsed tree is a temporary that lives until the end of this statement, long enough for
    // the load but not for any later use of its nodes.
    loaded.LoadFromXml(Parse(strXml).get());
    EXPECT_EQ(loaded.m_odtDue.GetStatus(), COleDateTime::null);
}

namespace {

// Two numbers share one presence flag and differ only in XML_ALWAYS, so any difference in the
// output comes from that option.
class CAlways : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"A"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        DeclareXmlLong(pAttrs, u"Plain", m_nPlain, 0, &m_bHas);
        DeclareXmlLong(pAttrs, u"Always", m_nAlways, XML_ALWAYS, &m_bHas);
        (void)pChildren;
    }
    LONG m_nPlain = 1;
    LONG m_nAlways = 2;
    bool m_bHas = false;
};

}  // namespace

TEST_F(XmlSerializableTest, LongAlwaysIgnoresTheHasValueFlag)
{
    CAlways a;
    // The flag is false, which drops Plain, while Always is written regardless.
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&a)), "<A Always=\"2\" />");
}

// The expected text of all attributes of MakeFixture, sorted by name without regard to case:
// "description" stands between Deleted and Due. Limit is missing because its flag is not set. It
// is a macro so that it joins with the neighbouring string literals.
#define ALL_ATTRIBUTES                                                                                          \
    "count=\"42\" DateCreated=\"2024-03-01T08:30:00.000\" DateModified=\"2024-03-02T09:15:30.250\" "             \
    "Deleted=\"false\" description=\"Tab&#9;here &#233;&#8364; &#123;x&#125;\" "                                  \
    "Due=\"0001-01-01T00:00:00.000\" Id=\"12\" Mode=\"2\" "                                                      \
    "Name=\"Sales &amp; &quot;Support&quot; &#160;&lt;EU&gt;\" Order=\"3,1,2\" Priority=\"-3\" Ratio=\"0.25\" " \
    "Tags=\"1,5\" Timeout=\"90\""

TEST_F(XmlSerializableTest, FieldFilters)
{
    CXmlFixture f = MakeFixture();
    // The name of the filter's root element does not matter; F selects on a Fixture. Chosen
    // attributes come first and the key Id follows them, so the order differs from an unfiltered
    // writing. Two spellings of one name still write it once.
    struct Case {
        const char16_t* pszFilter;
        const char* pszExpected;
    } cases[] = {
        // Only the named attribute and the keys, and no children.
        {u"<F Name=\"\"/>", "<Fixture Name=\"Sales &amp; &quot;Support&quot; &#160;&lt;EU&gt;\" Id=\"12\" />"},
        {u"<F name=\"\" NAME=\"\"/>", "<Fixture Name=\"Sales &amp; &quot;Support&quot; &#160;&lt;EU&gt;\" Id=\"12\" />"},
        // A child filter: the wrapped list's objects take the filter's first child element.
        {u"<F Mode=\"\"><Items><I Label=\"\"/></Items></F>",
         "<Fixture Mode=\"2\" Id=\"12\"><Items><Item Label=\"one\" Id=\"1\" /><Item Label=\"two\" Id=\"2\" /></Items></Fixture>"},
        // Without selected attributes every attribute is written. Two filter nodes of one name select
        // neither child; an undeclared child writes nothing.
        {u"<F><Items/><Items/><Unknown/></F>", "<Fixture " ALL_ATTRIBUTES "></Fixture>"},
        {u"<F><Note/></F>", "<Fixture " ALL_ATTRIBUTES "><Note Text=\"a&#124;b&#126;\" /></Fixture>"},
    };
#undef ALL_ATTRIBUTES
    for (const Case& c : cases) {
        auto pFilter = Parse(c.pszFilter);
        EXPECT_EQ(U8(CXmlSerializable::ObjectListToXml(XmlObjectList{&f}, pFilter.get())), c.pszExpected)
            << U8(c.pszFilter);
    }
    XmlSharedObjectList shared{std::make_shared<CXmlFixtureItem>(3, u"c")};
    // An empty filter text means no filter, hence the normal order with Id first. In the next
    // check Label is selected, so it moves ahead of the key.
    EXPECT_EQ(U8(CXmlSerializable::ObjectListToXmlFiltered(u"", shared)), "<Item Id=\"3\" Label=\"c\" />");
    EXPECT_EQ(U8(CXmlSerializable::ObjectListToXmlFiltered(u"<F Label=\"\"/>", shared)), "<Item Label=\"c\" Id=\"3\" />");
}

TEST_F(XmlSerializableTest, IdsFilter)
{
    CDWordArray ids;
    // The attribute name is matched in any case, and the entry that is not a number is dropped.
    CXmlSerializable::ReadXmlIdsFilter(Parse(u"<F ids=\"4,x,7\"/>").get(), ids);
    ASSERT_EQ(ids.GetSize(), 2);
    EXPECT_EQ(ids[0], 4u);
    EXPECT_EQ(ids[1], 7u);
    // A second attribute beside Ids makes it no pure id filter: the result is empty, and the 4 and
    // 7 from the previous call are gone.
    CXmlSerializable::ReadXmlIdsFilter(Parse(u"<F Ids=\"4\" Name=\"\"/>").get(), ids);
    EXPECT_EQ(ids.GetSize(), 0);
    CXmlSerializable::ReadXmlIdsFilter(nullptr, ids);
    EXPECT_EQ(ids.GetSize(), 0);
}

TEST_F(XmlSerializableTest, LoadingSkipsWhatItDoesNotKnow)
{
    // Another element name loads nothing.
    CXmlFixture f;
    f.LoadFromXml(Parse(u"<Other Id=\"5\"/>").get());
    // The id keeps its default of -1, since a foreign root element is refused as a whole.
    EXPECT_EQ(f.m_nId, -1);
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));

    // Names match without regard to case; unknown attributes and elements are skipped.
    g_nAsserts = 0;
    f.LoadFromXml(Parse(u"<FIXTURE ID=\"5\" Bogus=\"1\" name=\"n\"><items><Item Id=\"9\"/></items><Stray/>"
                        u"<note Text=\"t\"/><Note Text=\"u\"/></FIXTURE>")
                      .get());
    EXPECT_EQ(f.m_nId, 5);
    EXPECT_EQ(U8(f.m_strName), "n");
    ASSERT_EQ(f.m_arrItems.size(), 1u);
    EXPECT_EQ(f.m_arrItems[0]->m_nId, 9);
    // Repeated child elements each append one note, and the lower-case spelling counts as well.
    ASSERT_EQ(f.m_arrNotes.size(), 2u);
    EXPECT_EQ(U8(f.m_arrNotes[1].m_strText), "u");
    // Of all the names in that text only Bogus and Stray are undeclared, which fits the two
    // assertions.
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));

    std::map<std::u16string, std::u16string> attrs;
    CXmlSerializable::XmlAttributesToMap(Parse(u"<X Id=\"1\" Id=\"2\" A=\"&amp;\"/>").get(), attrs);
    // The size is checked before the lookups, because operator[] on a map would insert a missing
    // name.
    EXPECT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[u"Id"], u"2");
    // The map receives the raw attribute text, with its references still escaped.
    EXPECT_EQ(attrs[u"A"], u"&amp;");
    // A null object has to be accepted without a crash.
    CXmlSerializable::LoadObjectFromXml(nullptr, Parse(u"<X/>").get());
}

namespace {

// One child entry of each remaining kind: a direct writer with a delta collector, a custom block
// entry, and a list writer that takes the ids of an "Ids" filter.
class CBlockOwner;

// Writes, loads and compares its block through virtual functions of its own instead of member
// function pointers of the owner.
class CCustomBlockEntry : public CXmlChildRootCustomSerializationEntry {
public:
    CCustomBlockEntry(const CBlockOwner* pOwner, const CString& strName)
        : CXmlChildRootCustomSerializationEntry(strName, false, false, true, false), m_pOwner(pOwner)
    {
    }
    void WriteEntry(CString& strOut) override;
    void LoadEntry(const _tagXMLNode* pNode) override;
    void WriteEntryDelta(CString& strOut, std::shared_ptr<CXmlChildRootCustomSerializationEntry> pOther) override;

    // Not owned: the entry is created with the owner's this pointer, so the owner has to outlive
    // the entry.
    const CBlockOwner* m_pOwner;
};

// Gives each child kind visible side effects, such as counters, stored text and the context, so
// that the test can see which function the framework called.
class CBlockOwner : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"Owner"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
        // The casts are needed because a pointer to a derived member function does not convert
        // implicitly to one of the base class. The comparer reports equality in every case, so Sum
        // never causes or joins a difference.
        DeclareXmlCustomAttribute(pAttrs, u"Sum", static_cast<XmlAttributeWriter>(&CBlockOwner::WriteSum),
                                  static_cast<XmlAttributeReader>(&CBlockOwner::ReadSum),
                                  &CXmlSerializable::CompareXmlAlwaysEqual);
        // A direct child appends its own markup to the output. The third function is the collector
        // that runs when differences are built.
        DeclareXmlChild(pChildren, u"Extra", static_cast<XmlChildWriter>(&CBlockOwner::WriteExtra),
                        static_cast<XmlChildReader>(&CBlockOwner::ReadExtra),
                        static_cast<XmlChildWriter>(&CBlockOwner::CollectExtra), XML_CHILD_DIRECT);
        // This writer only fills a list of objects; the framework writes them and puts the Items
        // element around them. Without a reader the child is never loaded.
        DeclareXmlChild(pChildren, u"Items", static_cast<XmlChildWriter>(&CBlockOwner::WriteItems), nullptr, nullptr,
                        XML_CHILD_ID_FILTER | XML_CHILD_WRAP);
        // The map is used directly here, so a caller that passes null for it must be caught first.
        if (pChildren)
            (*pChildren)[u"Block"] = std::make_shared<CCustomBlockEntry>(this, u"Block");
    }
    void WriteSum(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const
    {
        EXPECT_EQ(pEntry, nullptr);
        // A custom writer supplies the whole attribute, name and trailing blank included.
        strOut.AppendFormat(u"Sum=\"%d\" ", m_nExtra + m_nBlock);
    }
    void ReadSum(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue)
    {
        EXPECT_EQ(pEntry, nullptr);
        m_strSumRead = strValue;
    }
    void WriteExtra(const XmlChildArgs& args) const { args.pOut->AppendFormat(u"<Extra V=\"%d\" />", m_nExtra); }
    void ReadExtra(const _tagXMLNode* pNode, UINT_PTR nContext)
    {
        // Stores the context rather than anything from the node, which lets the test see that the
        // context arrived.
        m_nExtra = static_cast<int>(nContext);
        (void)pNode;
    }
    void CollectExtra(const XmlChildArgs& args) const
    {
        // The cast is unchecked, so both sides of a comparison must be CBlockOwner objects. On a
        // difference the value of this object is written, not that of the other.
        if (static_cast<const CBlockOwner*>(args.pOther)->m_nExtra != m_nExtra)
            WriteExtra(args);
    }
    void WriteItems(const XmlChildArgs& args) const
    {
        for (const CXmlFixtureItem& item : m_arrItems) {
            // An empty id list means no restriction, so every item is listed.
            bool bListed = args.pIds->GetSize() == 0;
            for (INT_PTR i = 0; i < args.pIds->GetSize(); ++i)
                bListed = bListed || static_cast<LONG>((*args.pIds)[i]) == item.m_nId;
            if (bListed)
                args.pList->push_back(&item);
        }
    }

    LONG m_nId = 1;
    int m_nExtra = 0;
    int m_nBlock = 0;
    // Mutable because the block entry counts its loads through a pointer to a const owner.
    mutable int m_nBlockLoads = 0;
    CString m_strSumRead;
    std::vector<CXmlFixtureItem> m_arrItems{CXmlFixtureItem(1, u"a"), CXmlFixtureItem(2, u"b")};
};

void CCustomBlockEntry::WriteEntry(CString& strOut)
{
    strOut.AppendFormat(u"<Block N=\"%d\" />", m_pOwner->m_nBlock);
}

void CCustomBlockEntry::LoadEntry(const _tagXMLNode* pNode)
{
    (void)pNode;
    ++m_pOwner->m_nBlockLoads;
}

void CCustomBlockEntry::WriteEntryDelta(CString& strOut, std::shared_ptr<CXmlChildRootCustomSerializationEntry> pOther)
{
    // The other entry arrives as the base type; null or an entry of another kind yields null here,
    // and nothing is written.
    auto pOtherBlock = std::dynamic_pointer_cast<CCustomBlockEntry>(pOther);
    if (pOtherBlock && pOtherBlock->m_pOwner->m_nBlock != m_pOwner->m_nBlock)
        WriteEntry(strOut);
}

}  // namespace

TEST_F(XmlSerializableTest, ChildEntryKinds)
{
    CBlockOwner a;
    // Children come out sorted by name, so Block leads although it was put into the map last.
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&a)),
              "<Owner Id=\"1\" Sum=\"0\"><Block N=\"0\" /><Extra V=\"0\" /><Items><Item Id=\"1\" Label=\"a\" />"
              "<Item Id=\"2\" Label=\"b\" /></Items></Owner>");

    // The id filter reaches the writer as a list of ids.
    auto pFilter = Parse(u"<F><Items Ids=\"2\"/></F>");
    // The filter selects no attribute, so all are written, but it names one child and thereby
    // leaves out Block and Extra.
    EXPECT_EQ(U8(CXmlSerializable::ObjectListToXml(XmlObjectList{&a}, pFilter.get())),
              "<Owner Id=\"1\" Sum=\"0\"><Items><Item Id=\"2\" Label=\"b\" /></Items></Owner>");

    // Loading hands custom blocks to their entry and other children to the reader with the context.
    a.LoadFromXml(Parse(u"<Owner SUM=\"x\"><BLOCK/><extra/></Owner>").get(), 42);
    EXPECT_EQ(a.m_nBlockLoads, 1);
    EXPECT_EQ(U8(a.m_strSumRead), "x");
    EXPECT_EQ(a.m_nExtra, 42);

    // Differences: the direct child through its collector, the block through its entry; neither when equal.
    // The list without a delta collector comes in full with every difference.
    CBlockOwner b;
    // Loading has just set this value to 42 in the first object, so the two are level again.
    b.m_nExtra = 42;
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&a, &b)), "");
    b.m_nBlock = 5;
    const char* pszItems = "<Items><Item Id=\"1\" Label=\"a\" /><Item Id=\"2\" Label=\"b\" /></Items></Owner>";
    // The delta carries the first object's block value 0, not the 5 of the second. The sums now
    // differ too, 42 against 47, yet Sum stays out because of its comparer.
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&a, &b)), std::string("<Owner Id=\"1\" ><Block N=\"0\" />") + pszItems);
    b.m_nExtra = 0;
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&a, &b)),
              std::string("<Owner Id=\"1\" ><Block N=\"0\" /><Extra V=\"42\" />") + pszItems);
    EXPECT_EQ(g_nAsserts, 0);
}

}  // namespace xmlserializabletest
