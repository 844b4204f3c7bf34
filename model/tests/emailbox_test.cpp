// E-mail boxes: defaults and comparison, the alarm text and the "AlarmSettings" block, their XML and
// property-list forms with the references they check, copies and skill defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/groups/emailbox.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/tasks/surveytask.h"
#include "model/tests/xmltestutil.h"
#include "referencefixtures.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

using xmltest::Parse;
using xmltest::U8;
using reffixture::AddRoute;
using reffixture::AddSkill;
using reffixture::AddSurveyTask;

namespace {

using xmltest::Xml;

// Boxes, routes, skills and tasks live in static registries. Each test has to leave them empty, or
// its ids would still resolve in the next one and change which references count as known.
class EmailBoxTest : public xmltest::CAssertCounter {
protected:
    void TearDown() override
    {
        CEmailBox::EraseAll();
        CRoute::EraseAll();
        CSkill::EraseAll();
        CSurveyTask::EraseAll(false);
        CTasks::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }
};

}  // namespace

// A new box refers to no task and no route, both -1, and has its three alarms off with a threshold
// of 0.
TEST_F(EmailBoxTest, Defaults)
{
    const CEmailBox box;
    EXPECT_EQ(8, box.GetObjectType());
    EXPECT_FALSE(box.UsesSharedState());
    EXPECT_EQ(1, box.GetPriority());
    EXPECT_EQ(5, box.GetMaxOverflowDepth());
    EXPECT_EQ(-1, box.GetCheckOrder());
    EXPECT_EQ(-1, box.GetTaskId());
    EXPECT_EQ(-1, box.GetRouteId());
    EXPECT_TRUE(box.GetOriginalMessage());
    EXPECT_FALSE(box.GetAutoReply());
    EXPECT_FALSE(box.IsAlarmMaxOverflowReached());
    for (LONG nAlarm : {501, 502, 503}) {
        EXPECT_FALSE(box.GetAlarmEnabled(nAlarm));
        EXPECT_EQ(0.0, box.GetAlarmSpan(nAlarm).GetTotalSeconds());
    }
    // Only alarms that are switched on are written, so a new box gives an empty text.
    EXPECT_EQ(CString(), box.GetAlarmsText());
}

TEST_F(EmailBoxTest, AlarmText)
{
    CEmailBox box;
    box.SetAlarmEnabled(501, true);
    // The span counts in days, hence the division by 86400. 299.6 seconds appear as 300 in the
    // text.
    box.SetAlarmSpan(501, COleDateTimeSpan(299.6 / 86400.0));  // rounded to the nearest second
    box.SetAlarmEnabled(502, true);
    box.SetAlarmSpan(502, COleDateTimeSpan(0, 0, 1, 0));
    box.SetMaxOverflowAlarm(true);
    // Each entry is the alarm's id and its threshold in seconds. 503 is the overflow alarm, which
    // has its own switch and is written with 0.
    EXPECT_EQ(CString(u"501:300;502:60;503:0;"), box.GetAlarmsText());
    // The text replaces the whole set: 501 and 502 are not named and are switched off.
    box.SetAlarmsText(CString(u"503:0;"));
    EXPECT_EQ(CString(u"503:0;"), box.GetAlarmsText());

    // Malformed and unknown parts are skipped; the thresholds of alarms switched off stay.
    box.SetAlarmsText(CString(u"501:300;502:60;"));
    // Part by part: 501 has no valid number, 503 is switched on, 999 is no known alarm and 502
    // lacks its colon. Only 503 is on afterwards.
    box.SetAlarmsText(CString(u"501:abc;503:7;999:1;502"));
    EXPECT_FALSE(box.GetAlarmEnabled(501));
    EXPECT_FALSE(box.GetAlarmEnabled(502));
    EXPECT_TRUE(box.GetMaxOverflowAlarm());
    // The 300 and 60 come from the text before; switching an alarm off does not reset its
    // threshold.
    EXPECT_EQ(300.0, box.GetAlarmSpan(501).GetTotalSeconds());
    EXPECT_EQ(60.0, box.GetAlarmSpan(502).GetTotalSeconds());

    // The overflow reached is cleared by a text without 503 and by the switch, not otherwise.
    box.SetAlarmMaxOverflowReached(true);
    box.SetAlarmsText(CString(u"503:0;"));
    EXPECT_TRUE(box.IsAlarmMaxOverflowReached());
    box.SetAlarmsText(CString(u"501:10;"));
    EXPECT_FALSE(box.IsAlarmMaxOverflowReached());
    // The text above has switched 503 off, so it is switched on again before the second way of
    // clearing is tried.
    box.SetMaxOverflowAlarm(true);
    box.SetAlarmMaxOverflowReached(true);
    box.SetMaxOverflowAlarm(false);
    EXPECT_FALSE(box.IsAlarmMaxOverflowReached());
}

TEST_F(EmailBoxTest, ComparisonCopiesAndChangeFlags)
{
    CEmailBox a;
    a.SetEmailAddress(CString(u"desk@example.org"));
    a.SetSkillMinimum(3, 4);
    a.SetAlarmMaxOverflowReached(true);
    // The copy drops the overflow reached, which describes the running state of one box and not
    // its settings.
    CEmailBox b(a);
    EXPECT_FALSE(b.IsAlarmMaxOverflowReached());
    b.SetDateModified(COleDateTime(2020, 1, 1, 0, 0, 0));
    EXPECT_TRUE(a == b);  // overflow-reached and dates are not compared

    b.SetSkillWeight(3, 1);
    EXPECT_FALSE(a == b);
    // Assigning again removes the previous difference, so each comparison below tests one change
    // alone.
    b = a;
    // Only the case of the first letter differs; addresses are compared case-sensitively.
    b.SetEmailAddress(CString(u"Desk@example.org"));
    EXPECT_FALSE(a == b);
    b = a;
    // The alarm is still off, but its threshold counts in the comparison all the same.
    b.SetAlarmSpan(501, COleDateTimeSpan(0, 0, 0, 5));
    EXPECT_FALSE(a == b);

    // A version that carries its sender's route differs from a plain copy; copies never carry the flags.
    b = a;
    b.SetRouteChanged(true);
    EXPECT_FALSE(a == b);
    const CEmailBox c(b);
    EXPECT_FALSE(c.IsRouteChanged());
    CEmailBox d;
    // The target has a flag of its own before the assignment. It must be cleared, not just left
    // out of the copy.
    d.SetSurveyChanged(true);
    d = b;
    EXPECT_FALSE(d.IsSurveyChanged());
    EXPECT_FALSE(d.IsRouteChanged());
}

TEST_F(EmailBoxTest, XmlFormAndAlarmBlock)
{
    CEmailBox box;
    box.SetId(4);
    box.SetName(CString(u"Support"));
    box.SetEmailAddress(CString(u"support@example.org"));
    box.SetAutoReply(true);
    box.SetAutoReplySubject(CString(u"Re: <your mail>"));
    box.SetSkillMinimum(2, 10);
    box.SetAlarmEnabled(501, true);
    box.SetAlarmSpan(501, COleDateTimeSpan(299.6 / 86400.0));
    const std::string strXml = Xml(box);
    // Position 0 means that the text starts with the element, without an XML declaration before
    // it.
    EXPECT_EQ(0u, strXml.find("<EmailBox ")) << strXml;
    // The parts are searched one by one, so the order of the attributes is not fixed here. All
    // three alarms are written, also those switched off, unlike in the alarm text.
    for (const char* pszPart : {"RouteId=\"-1\"", "TaskId=\"-1\"", "Priority=\"1\"", "MaxOverflowDepth=\"5\"", "CheckOrder=\"-1\"",
                                "AlarmMaxOverflowReached=\"false\"", "AutoReply=\"true\"", "OriginalMessage=\"true\"",
                                "AutoReplyMessage=\"\"", "AutoReplySubject=\"Re: &lt;your mail&gt;\"", "Sender=\"\"",
                                "<AlarmSetting Enabled=\"true\" Id=\"501\" Threshold=\"300\" />",
                                "<AlarmSetting Enabled=\"false\" Id=\"502\" Threshold=\"0\" />",
                                "<AlarmSetting Enabled=\"false\" Id=\"503\" Threshold=\"0\" />", "<ObjectSkillSettings>"})
        EXPECT_NE(strXml.find(pszPart), std::string::npos) << pszPart << " in " << strXml;

    CEmailBox read;
    // Reading XML marks route and survey as sent by the client, which is why both flags are set
    // afterwards.
    read.LoadFromXml(Parse(CString::FromUtf8(strXml.c_str())).get());
    EXPECT_TRUE(read.IsRouteChanged());
    EXPECT_TRUE(read.IsSurveyChanged());
    EXPECT_FALSE(read == box);  // the flags of a received version
    read.SetRouteChanged(false);
    read.SetSurveyChanged(false);
    // The box was given 299.6 seconds and the XML says 300, so this also requires the two to count
    // as the same threshold.
    EXPECT_TRUE(read == box);

    // 503 takes the switch alone, without touching the overflow reached.
    CEmailBox other;
    other.SetAlarmMaxOverflowReached(true);
    other.LoadFromXml(Parse(u"<EmailBox><AlarmSettings><AlarmSetting Id=\"503\" Threshold=\"0\" Enabled=\"true\"/>"
                            u"<AlarmSetting Id=\"502\" Threshold=\"45\"/></AlarmSettings></EmailBox>")
                          .get());
    EXPECT_TRUE(other.GetMaxOverflowAlarm());
    EXPECT_TRUE(other.IsAlarmMaxOverflowReached());
    // The entry for 502 has no Enabled attribute: the alarm stays off, but its threshold of 45 is
    // taken.
    EXPECT_FALSE(other.GetAlarmEnabled(502));
    EXPECT_EQ(45.0, other.GetAlarmSpan(502).GetTotalSeconds());
}

TEST_F(EmailBoxTest, PropertyListChecksTasksAndRoutes)
{
    // The second argument marks the object as deleted: task 7 and route 5 can be used, task 8
    // exists but is deleted.
    AddSurveyTask(7, false);
    AddSurveyTask(8, true);
    AddRoute(5, false);
    CEmailBox box;
    box.SetId(4);
    box.SetName(CString(u"Support"));
    box.SetDescription(CString(u"Level 1"));
    box.SetEmailAddress(CString(u"support@example.org"));
    box.SetSubject(CString(u"Help"));
    box.SetSender(CString(u"Desk"));
    box.SetPriority(3);
    box.SetMaxOverflowDepth(9);
    box.SetCheckOrder(2);
    box.SetTaskId(7);
    box.SetRouteId(5);
    box.SetAutoReply(true);
    box.SetOriginalMessage(false);
    box.SetAutoReplySubject(CString(u"Thanks"));
    box.SetAutoReplyMessage(CString(u"We read it.\r\nSoon."));
    box.SetSkillMinimum(2, 10);
    box.SetSkillWeight(2, 30);
    box.SetAlarmsText(CString(u"502:60;503:0;"));
    box.SetDeleted(true);
    const CString strText = box.ToPropertyList();
    const CPropertyList written(strText, false);
    EXPECT_EQ(CString(u"support@example.org"), written.GetPropertyString(u"Email"));
    EXPECT_EQ(CString(u"Level 1"), written.GetPropertyString(u"Description"));
    EXPECT_EQ(9, written.GetPropertyLong(u"OverFlowDepth"));
    EXPECT_EQ(CString(u"502:60;503:0;"), written.GetPropertyString(u"Alarms"));
    CEmailBox read;
    read.FromPropertyList(strText);
    // Equality also covers the route flag, so reading a property list must not set it, in contrast
    // to reading XML.
    EXPECT_TRUE(read == box);

    // A deleted task goes out as -1; on reading it still counts, while an unknown one becomes -2.
    box.SetTaskId(8);
    // The fallback of 99 tells a written -1 from a missing key.
    EXPECT_EQ(-1, CPropertyList(box.ToPropertyList(), false).GetPropertyLong(u"SurveyId", 99));
    CPropertyList list;
    list.SetProperty(u"SurveyId", static_cast<int32_t>(8));
    list.SetProperty(u"RouteId", static_cast<int32_t>(6));
    // Set so that the clearing can be seen: the list has no alarm key, which acts like an empty
    // alarm text and so also clears the overflow reached.
    read.SetAlarmMaxOverflowReached(true);
    read.FromPropertyList(list.GetString());
    EXPECT_EQ(8, read.GetTaskId());
    // No route 6 was added, so the id is replaced by -2 and not kept.
    EXPECT_EQ(-2, read.GetRouteId());
    EXPECT_EQ(CString(), read.GetAlarmsText());  // absent: every alarm off
    EXPECT_FALSE(read.IsAlarmMaxOverflowReached());
    // The skill settings read earlier are dropped when the list has none, whereas the priority of
    // 3 is kept.
    EXPECT_FALSE(read.GetObjectSkillSettings().HasSkillSettings());
    EXPECT_EQ(3, read.GetPriority());  // absent: unchanged
    read.FromPropertyList(CString());
    // A missing id is read as 0, which differs from both -1, the value of a new box, and -2 for an
    // unknown object.
    EXPECT_EQ(0, read.GetTaskId());
    EXPECT_EQ(0, read.GetRouteId());
}

TEST_F(EmailBoxTest, DefaultSkillsLeaveDynamicAndDeletedSkillsAlone)
{
    AddSkill(1, 3, 40, false);
    AddSkill(2, 5, 60, true);
    AddSkill(3, 6, 70, false, true);
    CEmailBox box;
    // Each skill starts with just one of its two values set, so it shows both what is overwritten
    // and what is filled in.
    box.SetSkillMinimum(1, 9);
    box.SetSkillWeight(2, 7);
    box.SetSkillMinimum(3, 8);
    box.AddDefaultSkills();
    // The default replaces the box's own minimum of 9 and adds the weight of 40.
    EXPECT_EQ(3, box.GetSkillMinimum(1));
    EXPECT_EQ(40, box.GetSkillWeight(1));
    // Skill 2 is left alone: its weight stays 7 and its minimum is 0, not the 5 and 60 of the
    // skill. Skill 3 likewise keeps 8 and 0 instead of 6 and 70.
    EXPECT_EQ(0, box.GetSkillMinimum(2));
    EXPECT_EQ(7, box.GetSkillWeight(2));
    EXPECT_EQ(8, box.GetSkillMinimum(3));
    EXPECT_EQ(0, box.GetSkillWeight(3));
}
