/*
 * Puts two per-skill containers through their compact text, setters, copying, equality and XML:
 * one keeps a minimum and a weight per skill id, the other a single value. Many checks write a
 * container out, read the result into a second one and compare the two, so a writer and a reader
 * that drift apart show up. The last test also installs an existence check that the XML writer
 * consults, and takes it away again before it ends.
 */
#include <gtest/gtest.h>

#include "model/blocks/objectskillsetting.h"
#include "model/blocks/objectskillvalue.h"
#include "xmltestutil.h"

using xmltest::Parse;
using xmltest::U8;

namespace {

// Answers whether a skill exists, so false means deleted: 9 gives false, 12 gives true.
bool SkillNineIsDeleted(LONG nSkillId)
{
    return nSkillId != 9;
}

}  // namespace

TEST(ObjectSkills, RequirementsCompactTextAndSetters)
{
    CObjectSkillSetting list;
    // The fields are id, minimum and weight, so 3:10:2 is skill 3 with minimum 10 and weight 2.
    list.FromString(u"3:10:2;5:0:1;");
    EXPECT_EQ(list.GetMinimum(3), 10);
    EXPECT_EQ(list.GetWeight(3), 2);
    EXPECT_EQ(list.GetMinimum(5), 0);
    EXPECT_EQ(list.GetWeight(5), 1);
    CObjectSkillSetting back;
    back.FromString(list.ToString());
    EXPECT_TRUE(back.IsEqualTo(list));
    // Seven characters for 3:10:2; and six for 5:0:1; make 13, whichever entry comes first.
    EXPECT_EQ(list.ToString().GetLength(), 13);

    // An entry with too few fields is dropped, and reading replaces the old content, so skills 3
    // and 5 are gone as well.
    list.FromString(u"3:10;");
    EXPECT_FALSE(list.HasSkillSettings());
    // For skill 4 the later entry wins, x is skipped, and the fourth field of skill 7 is ignored.
    list.FromString(u"4:1:1;4:2:2;x;7:1:2:3;");
    CObjectSkillSetting::SkillSetting setting;
    ASSERT_TRUE(list.Lookup(4, setting));
    EXPECT_EQ(setting.m_nMinimum, 2);
    EXPECT_EQ(setting.m_nWeight, 2);
    ASSERT_TRUE(list.Lookup(7, setting));
    EXPECT_EQ(setting.m_nWeight, 2);
    EXPECT_EQ(list.ToString(), CString(u"7:1:2;4:2:2;"));  // one bucket, newest first

    list.RemoveAll();
    EXPECT_EQ(list.ToString(), CString());
    // Setting one half of an absent skill creates the entry with 0 in the other half; setting the
    // second half keeps the first.
    list.SetWeight(7, 5);
    EXPECT_EQ(list.GetMinimum(7), 0);
    list.SetMinimum(7, 3);
    EXPECT_EQ(list.GetWeight(7), 5);
    EXPECT_EQ(list.GetMinimum(8), 0);
    EXPECT_FALSE(list.Lookup(8, setting));
    list.SetSkillSetting(8, -1, -1);  // -1 is stored like any value
    EXPECT_EQ(list.GetMinimum(8), -1);
    CList<LONG, LONG> ids;
    // The 99 must disappear: the list is emptied before skills 7 and 8 go in, hence a count of 2.
    ids.AddTail(99);
    list.GetSkillIds(ids);
    EXPECT_EQ(ids.GetCount(), 2);

    CObjectSkillSetting copy(list), assigned;
    // Assignment has to drop this entry, or the comparison with list would fail.
    assigned.SetSkillSetting(1, 1, 1);
    assigned = list;
    EXPECT_TRUE(copy.IsEqualTo(list));
    EXPECT_TRUE(assigned.Equals(list));
    const CObjectSkillSetting& self = assigned;
    assigned = self;
    EXPECT_TRUE(assigned.IsEqualTo(list));
    assigned.SetWeight(7, 6);
    EXPECT_FALSE(assigned.IsEqualTo(list));
}

TEST(ObjectSkills, ValuesCompactTextAndEquality)
{
    CObjectSkillValue values;
    values.FromString(u"3:10;");
    EXPECT_EQ(values.GetValue(3), 10);
    // The second entry for skill 3 replaces the 10 with 4, and skill 6, given without a value,
    // reads as 0.
    values.FromString(u"3:10;5:7;2:1;3:4;bad;6;");
    EXPECT_EQ(values.GetValue(3), 4);
    EXPECT_EQ(values.GetValue(6), 0);
    CObjectSkillValue back;
    back.FromString(values.ToString());
    EXPECT_TRUE(back.IsEqualTo(values));

    CObjectSkillValue a, b;
    // The same pairs go in in opposite order, as equality must not depend on insertion order.
    a.SetValue(1, 5);
    a.SetValue(40, 6);
    b.SetValue(40, 6);
    b.SetValue(1, 5);
    EXPECT_TRUE(a.IsEqualTo(b));
    b.SetValue(1, 4);
    EXPECT_FALSE(a.IsEqualTo(b));
    b.SetValue(1, 5);
    // A stored 0 is still an entry, so b now has one more than a.
    b.SetValue(2, 0);
    EXPECT_FALSE(a.IsEqualTo(b));
}

TEST(ObjectSkills, XmlRoundTripAndDeletedSkills)
{
    CObjectSkillSetting empty;
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&empty)), "<ObjectSkillSettings><SkillSettings></SkillSettings></ObjectSkillSettings>");

    CObjectSkillSetting list;
    list.SetSkillSetting(3, 10, 2);
    CString strXml = CXmlSerializable::ObjectToXml(&list);
    EXPECT_EQ(U8(strXml),
              "<ObjectSkillSettings><SkillSettings><SkillSetting Minimum=\"10\" SkillId=\"3\" Weight=\"2\" />"
              "</SkillSettings></ObjectSkillSettings>");
    list.SetSkillSetting(5, 0, 1);
    list.SetSkillSetting(-4, -1, 7);
    strXml = CXmlSerializable::ObjectToXml(&list);
    CObjectSkillSetting loaded;
    loaded.SetSkillSetting(77, 1, 1);  // replaced by loading
    loaded.LoadFromXml(Parse(strXml).get());
    EXPECT_TRUE(loaded.IsEqualTo(list)) << U8(strXml);

    // A later element with the same skill replaces the earlier one.
    loaded.LoadFromXml(Parse(u"<ObjectSkillSettings><SkillSettings><SkillSetting SkillId=\"4\" Minimum=\"1\" Weight=\"1\"/>"
                             u"<SkillSetting SkillId=\"4\" Minimum=\"2\" Weight=\"3\"/></SkillSettings></ObjectSkillSettings>")
                           .get());
    EXPECT_EQ(loaded.ToString(), CString(u"4:2:3;"));

    CObjectSkillValue values;
    values.SetValue(12, 80);
    values.SetValue(9, 5);
    strXml = CXmlSerializable::ObjectToXml(&values);
    CObjectSkillValue valuesBack;
    valuesBack.LoadFromXml(Parse(strXml).get());
    EXPECT_TRUE(valuesBack.IsEqualTo(values)) << U8(strXml);

    // A deleted skill stays in the list and counts for equality, but is not written.
    SetSkillExistsCheck(&SkillNineIsDeleted);
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&values)),
              "<ObjectSkillValue><SkillValues><SkillValue SkillId=\"12\" Value=\"80\" /></SkillValues></ObjectSkillValue>");
    CObjectSkillValue withoutNine;
    withoutNine.SetValue(12, 80);
    EXPECT_FALSE(withoutNine.IsEqualTo(values));
    CObjectSkillSetting withNine;
    withNine.SetSkillSetting(9, 1, 1);
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&withNine)), "<ObjectSkillSettings><SkillSettings></SkillSettings></ObjectSkillSettings>");
    // The check would otherwise stay in force for later tests.
    SetSkillExistsCheck(nullptr);
}
