// Value kinds beyond the fixture: GUIDs, members shared between threads, comparison of dates and
// doubles, and the loader's report of unknown names in check builds.
#include <gtest/gtest.h>

#include <cmath>

#include "infra/xml/xmlnode.h"
#include "model/registry/atomicsharedptr.h"
#include "model/tests/testapp.h"
#include "model/tests/xmlfixture.h"
#include "model/tests/xmltestutil.h"
#include "model/xml/xmlserializable.h"
#include "model/xml/xmlvaluetext.h"
#include "platform/debug.h"
#include "tevcmn/guid.h"
#include "tevcmn/timetools.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace xmlvaluestest {

using namespace xmltest;

// These tests cover value kinds whose writing, loading and comparing follow different rules.
// Objects are written with ObjectToXml, parsed and loaded back, and WriteDeltaXml serves as the
// test of equality, since an empty result means no difference was found. The date texts are also
// checked against the common library's own formatter. The last test puts an application object in
// place that decides whether unknown names are reported and collects the reports.
class XmlValuesTest : public xmltest::CAssertCounter {};

namespace {

// Run-time state of the shared kinds, as the states sent to clients hold it.
class CSharedState : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"State"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttrs, pChildren);
        DeclareXmlGuid(pAttrs, u"Guid", m_guid);
        DeclareXmlAtomicLong(pAttrs, u"Calls", m_nCalls);
        DeclareXmlAtomicBool(pAttrs, u"Busy", m_bBusy);
        DeclareXmlAtomicShort(pAttrs, u"Kind", m_nKind);
        DeclareXmlAtomicDouble(pAttrs, u"Load", m_dLoad);
        DeclareXmlSharedString(pAttrs, u"Text", m_text);
        DeclareXmlSharedDateTime(pAttrs, u"Since", m_since);
        DeclareXmlSharedTimeSpan(pAttrs, u"Wait", m_wait);
    }

    CGuid m_guid;
    std::atomic<LONG> m_nCalls{0};
    std::atomic<bool> m_bBusy{false};
    std::atomic<SHORT> m_nKind{0};
    std::atomic<double> m_dLoad{0};
    atomic_shared_ptr<CString> m_text;
    atomic_shared_ptr<COleDateTime> m_since;
    atomic_shared_ptr<COleDateTimeSpan> m_wait;
};

}  // namespace

TEST_F(XmlValuesTest, SharedKindsAndGuids)
{
    CSharedState s;
    // A shared text or span that holds no object is written as empty, a shared date as the year 1
    // text. Unlike the plain dates of the fixture, shared dates carry no milliseconds.
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&s)),
              "<State Busy=\"false\" Calls=\"0\" Guid=\"00000000-0000-0000-0000-000000000000\" Kind=\"0\" Load=\"0\" "
              "Since=\"0001-01-01T00:00:00\" Text=\"\" Wait=\"\" />");

    // Braces and lower-case digits are accepted here; the written form has neither.
    s.m_guid = CGuid(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
    s.m_nCalls = 7;
    s.m_bBusy = true;
    s.m_nKind = -2;
    s.m_dLoad = 0.5;
    // Shared values are replaced as a whole by storing a new pointer to a const object, never
    // changed in place.
    s.m_text.store(std::make_shared<const CString>(u"a  <b>"));
    s.m_since.store(std::make_shared<const COleDateTime>(2024, 2, 29, 23, 59, 58));
    // One hour and five seconds, written as 3605.
    s.m_wait.store(std::make_shared<const COleDateTimeSpan>(0, 1, 0, 5));
    CString strXml = CXmlSerializable::ObjectToXml(&s);
    EXPECT_EQ(U8(strXml), "<State Busy=\"true\" Calls=\"7\" Guid=\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\" Kind=\"-2\" "
                          "Load=\"0.5\" Since=\"2024-02-29T23:59:58\" Text=\"a &#160;&lt;b&gt;\" Wait=\"3605\" />");

    // Shared members are written, never loaded; the GUID is a plain member and loads.
    CSharedState loaded;
    loaded.LoadFromXml(Parse(strXml).get());
    EXPECT_TRUE(loaded.m_guid == s.m_guid);
    EXPECT_EQ(loaded.m_nCalls, 0);
    EXPECT_EQ(loaded.m_text.load(), nullptr);

    // Shared members never compare equal, yet count for no change: they come with every difference.
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&s, &s)), "");
    // Only shared members differ between these two objects, since the GUID was loaded, so the
    // delta stays empty.
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&s, &loaded)), "");
    loaded.m_guid = CGuid();
    // One changed GUID brings in all the shared members, which makes the delta the same text as
    // the full writing.
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&s, &loaded)), U8(strXml.Left(strXml.GetLength() - 2) + u"/>"));
}

TEST_F(XmlValuesTest, DatesWrittenAsTheCommonLibraryWritesThem)
{
    // Besides an ordinary year end, these are the first and last dates the OLE type can hold, one
    // before its epoch with a negative value (-1.25), and one whose fraction falls on no whole
    // second.
    const COleDateTime dates[] = {COleDateTime(2024, 12, 31, 23, 59, 59), COleDateTime(100, 1, 1, 0, 0, 0),
                                  COleDateTime(9999, 12, 31, 23, 59, 59), COleDateTime(1899, 12, 29, 6, 0, 0),
                                  COleDateTime(45678.123456789)};
    for (const COleDateTime& odt : dates)
        EXPECT_EQ(U8(xmlvalue::DateTimeToText(odt)), U8(CTimeTools::Format(odt, CTimeTools::df_transfer)));

    // Milliseconds come back from the text.
    COleDateTime odt = xmlvalue::TextToDateTime(u"2024-05-06T10:20:30.250");
    COleDateTime expected(2024, 5, 6, 10, 20, 30);
    // Compared in seconds with a tolerance of one millisecond, because a time stored as a fraction
    // of a day is not exact in a double.
    EXPECT_NEAR(COleDateTime::DoubleFromDate(odt.m_dt) * 86400.0,
                COleDateTime::DoubleFromDate(expected.m_dt) * 86400.0 + 0.25, 1e-3);
    // Unreadable text gives an invalid date, not a null one.
    EXPECT_EQ(xmlvalue::TextToDateTime(u"no date").GetStatus(), COleDateTime::invalid);
}

TEST_F(XmlValuesTest, ComparingValues)
{
    CXmlFixture a, b;
    auto Equal = [&] { return CXmlSerializable::WriteDeltaXml(&a, &b).IsEmpty(); };
    a.m_odtDue = COleDateTime(2024, 1, 1, 12, 0, 0);
    b.m_odtDue = a.m_odtDue;
    // A gap of 0.4 seconds still counts as equal. The next step adds 0.2, and the resulting 0.6
    // seconds count as a change.
    b.m_odtDue.m_dt += 0.4 / 86400.0;
    EXPECT_TRUE(Equal());
    b.m_odtDue.m_dt += 0.2 / 86400.0;
    EXPECT_FALSE(Equal());
    // Marking both dates invalid does not make them equal; their values still lie 0.6 seconds
    // apart.
    a.m_odtDue.SetStatus(COleDateTime::invalid);
    b.m_odtDue.SetStatus(COleDateTime::invalid);
    EXPECT_FALSE(Equal());
    a.m_odtDue.SetStatus(COleDateTime::null);
    b.m_odtDue.SetStatus(COleDateTime::null);
    // For two null dates the stored value is ignored, so this 5 makes no difference.
    b.m_odtDue.m_dt = 5;
    EXPECT_TRUE(Equal());

    // The dates are equal by now, so the ratio alone decides. NaN differs even from itself and
    // therefore shows up as a change.
    a.m_dRatio = std::nan("");
    b.m_dRatio = a.m_dRatio;
    EXPECT_FALSE(Equal());
    a.m_dRatio = b.m_dRatio = 1.5;
    EXPECT_TRUE(Equal());
    a.m_strName = u"x";
    // Values are compared with regard to case, unlike names.
    b.m_strName = u"X";
    EXPECT_FALSE(Equal());
}

namespace {

// The answer is read from a member at each call, so a test can switch the kind of build while the
// object lives.
class CCheckBuildApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return m_bCheck; }
    bool m_bCheck = true;
};

}  // namespace

TEST_F(XmlValuesTest, UnknownNamesAreLoggedInCheckBuildsOnly)
{
    // Has to exist before the first load: the loader is not handed the application, yet it asks
    // this one and reports to it.
    CCheckBuildApp app;
    CXmlFixtureItem item;
    item.LoadFromXml(Parse(u"<Item Id=\"3\" Colour=\"red\"><Extra/></Item>").get());
    // The known attribute is loaded although unknown names stand beside it.
    EXPECT_EQ(item.m_nId, 3);
    std::vector<std::string> errors = app.Errors();
    // Stops the test here on a wrong count, as the lines below index both entries. The attribute
    // is reported before the element.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "XmlSerializable: Unknown xml attribute [Colour] received for Object [Item]!");
    EXPECT_EQ(errors[1], "XmlSerializable: Unknown xml element [Extra] received for Object [Item]!");

    app.m_bCheck = false;
    item.LoadFromXml(Parse(u"<Item Colour=\"red\"/>").get());
    // The list keeps its earlier entries, so an unchanged count of two means the second load added
    // none.
    EXPECT_EQ(app.Errors().size(), 2u);
}

}  // namespace xmlvaluestest
