// Routes with their parameter values, skills, and the callback shifts with the options that hold them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "model/contacts/callbackoptions.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/tests/xmltestutil.h"
#include "testsupport/timezone.h"

namespace {

std::shared_ptr<CProjectParameterValue> Value(LONG nId, LONG nParameterId, const char16_t* pszValue, bool bDeleted = false)
{
    auto pValue = std::make_shared<CProjectParameterValue>();
    pValue->SetId(nId);
    pValue->SetParameterId(nParameterId);
    pValue->SetValue(CString(pszValue));
    pValue->SetDeleted(bDeleted);
    return pValue;
}

TEST(Route, DefaultsNameNoTargetAndNoFallBack)
{
    CRoute route;
    EXPECT_EQ(6, route.GetObjectType());
    EXPECT_FALSE(route.UsesSharedState());
    EXPECT_EQ(0, route.GetType());
    for (LONG nId : {route.GetInboundGroupId(), route.GetLocationId(), route.GetAgentId(), route.GetProjectId(),
                     route.GetQueueFullRouteId(), route.GetNoMembersRouteId(), route.GetNoQualifiedMemberRouteId(),
                     route.GetBusyRouteId(), route.GetNoAnswerRouteId(), route.GetAgentInPauseRouteId(), route.GetNextRouteId()})
        EXPECT_EQ(-1, nId);
    EXPECT_EQ(0, route.GetParameterValueCount());
    EXPECT_THROW(route.GetParameterValue(0), std::out_of_range);
}

TEST(Route, CopiesOwnTheirParameterValuesWhichMatchInAnyOrder)
{
    CRoute route;
    route.SetId(3);
    route.SetType(1);
    route.SetInboundGroupId(4);
    route.SetNoAnswerRouteId(9);
    route.AddParameterValue(Value(1, 10, u"a"));
    route.AddParameterValue(Value(2, 11, u"b"));
    CRoute copy(route);
    EXPECT_TRUE(copy.IsEqualTo(route));
    EXPECT_NE(route.GetParameterValue(0), copy.GetParameterValue(0));
    copy.GetParameterValueForEdit(0)->SetValue(CString(u"A"));
    EXPECT_EQ(CString(u"a"), route.GetParameterValue(0)->GetValue());
    EXPECT_FALSE(copy.IsEqualTo(route));

    CRoute reordered(route);
    reordered.RemoveAllParameterValues();
    reordered.AddParameterValue(Value(2, 11, u"b"));
    reordered.AddParameterValue(Value(1, 10, u"a"));
    EXPECT_TRUE(reordered.IsEqualTo(route));
    reordered.AddParameterValue(Value(5, 12, u"c"));
    EXPECT_FALSE(reordered.IsEqualTo(route));

    CRoute other(route);
    other.SetNextRouteId(8);
    EXPECT_FALSE(other.IsEqualTo(route));
    other = route;
    EXPECT_TRUE(other.IsEqualTo(route));
}

TEST(Skill, DefaultsAndEquality)
{
    CSkill skill;
    EXPECT_EQ(11, skill.GetObjectType());
    EXPECT_FALSE(skill.UsesSharedState());
    EXPECT_EQ(0, skill.GetDefaultValue());
    EXPECT_FALSE(skill.IsDynamic());
    CSkill other(skill);
    EXPECT_TRUE(other.IsEqualTo(skill));
    other.SetDynamic(true);
    EXPECT_FALSE(other.IsEqualTo(skill));
}

TEST(Skill, CloneAndAssignCarryEveryValue)
{
    CSkill skill;
    skill.SetId(5);
    skill.SetName(CString(u"French"));
    skill.SetDescription(CString(u"spoken"));
    skill.SetDefaultValue(3);
    skill.SetDefaultWeight(4);
    skill.SetDefaultMinimum(2);
    skill.SetDynamic(true);
    skill.SetDeleted(true);
    skill.Lock();

    std::unique_ptr<CQelObject> pClone(skill.Clone());
    const CSkill* pSkill = dynamic_cast<const CSkill*>(pClone.get());
    ASSERT_NE(pSkill, nullptr);
    EXPECT_NE(pSkill, &skill);
    EXPECT_TRUE(pSkill->IsEqualTo(skill));
    EXPECT_TRUE(pSkill->HasSameToken(skill)) << "a copy shares the edit-lock token";

    CSkill assigned;
    assigned.AssignFrom(skill);
    EXPECT_TRUE(assigned.IsEqualTo(skill));
    EXPECT_EQ(assigned.GetDefaultMinimum(), 2);
    EXPECT_EQ(assigned.GetDescription(), CString(u"spoken"));
}

TEST(Shift, NodesCarryTheirShiftsNumberAndMidnightEndsTheDay)
{
    CShiftNode node;
    EXPECT_EQ(0, node.GetWeekday());
    EXPECT_EQ(0, node.GetStartTime());
    EXPECT_EQ(1439, node.GetEndTime());
    node.SetEndTime(0);
    EXPECT_EQ(1440, node.GetEndTime());

    CShift shift;
    EXPECT_EQ(-1, shift.GetShiftNumber());
    shift.AddShiftNode(CShiftNode(2, 480, 1020));
    EXPECT_EQ(-1, shift.GetShiftNode(0).GetShiftNumber());
    shift.SetShiftNumber(3);
    shift.AddShiftNode(CShiftNode(4, 0, 60));
    EXPECT_EQ(3, shift.GetShiftNode(0).GetShiftNumber());
    EXPECT_EQ(3, shift.GetShiftNode(1).GetShiftNumber());

    CShift reordered(3);
    reordered.AddShiftNode(CShiftNode(4, 0, 60));
    reordered.AddShiftNode(CShiftNode(2, 480, 1020));
    EXPECT_FALSE(reordered.IsEqualTo(shift));
    EXPECT_TRUE(CShift(shift).IsEqualTo(shift));
}

TEST(CallbackOptions, ThePlanIsCopiedInAndOut)
{
    CShiftArray arrShifts;
    CShift shift(1);
    shift.SetDescription(CString(u"Evening"));
    shift.AddShiftNode(CShiftNode(0, 1080, 1320));
    arrShifts.Add(shift);
    CCallbackOptions options;
    options.SetShifts(arrShifts);
    arrShifts.RemoveAll();
    ASSERT_EQ(1, options.GetShifts().GetSize());
    EXPECT_TRUE(options.GetShifts()[0].IsEqualTo(shift));
    CCallbackOptions copy(options);
    EXPECT_TRUE(copy.IsEqual(&options));
    copy.SetShifts(CShiftArray());
    EXPECT_FALSE(copy.IsEqual(&options));
}

TEST(CallbackOptions, CopiesAndEqualityTakeEverySettingBesideThePlan)
{
    CCallbackOptions options;
    options.SetAttempts(3, 12);
    options.SetDelay(3, 1, 2, 3);
    options.SetNextAttemptType(3, 1);
    options.SetCallbackScript(CString(u"script"));
    options.SetNoFreshCallsOutsideShifts(false);
    options.SetForceUnusedContacts(true);
    options.SetForceUnusedContactsLevel(0.4);
    CCallbackOptions copy(options);
    EXPECT_TRUE(copy.IsEqual(&options));
    CCallbackOptions assigned;
    assigned = options;
    EXPECT_TRUE(assigned.IsEqual(&options));
    // The stored text carries the per-result settings over.
    CCallbackOptions read;
    read.ReadResultSettings(options.FormatResultSettings());
    EXPECT_EQ(12, read.GetAttempts(3));
    EXPECT_EQ(2, read.GetDelayHour(3));
    EXPECT_EQ(1, read.GetNextAttemptType(3));
    for (auto change : std::vector<std::function<void(CCallbackOptions&)>>{
             [](CCallbackOptions& o) { o.SetAttempts(29, 1); },
             [](CCallbackOptions& o) { o.SetCallbackScript(CString()); },
             [](CCallbackOptions& o) { o.SetNoFreshCallsOutsideShifts(true); },
             [](CCallbackOptions& o) { o.SetForceUnusedContactsLevel(0.5); },
         }) {
        CCallbackOptions changed(options);
        change(changed);
        EXPECT_FALSE(changed.IsEqual(&options));
    }
}

TEST(Shift, TextFormReadsBackWhatItWrites)
{
    CShift evening;
    evening.SetDescription(CString(u"Evening"));
    evening.SetLastResort(true);
    evening.AddShiftNode(CShiftNode(0, 1080, 1320));
    evening.AddShiftNode(CShiftNode(5, 600, 720));
    EXPECT_EQ(evening.ToText(), CString(u"Evening\r1\r0:1080:1320;5:600:720;"));
    CShift read;
    read.FromText(evening.ToText());
    EXPECT_TRUE(read.IsEqualTo(evening));
    EXPECT_EQ(-1, read.GetShiftNode(1).GetShiftNumber());

    // A shift without nodes still reads back its description and flag.
    CShift bare;
    bare.SetDescription(CString(u"Night"));
    bare.SetLastResort(true);
    EXPECT_EQ(bare.ToText(), CString(u"Night\r1\r"));
    CShift readBare;
    readBare.FromText(bare.ToText());
    EXPECT_TRUE(readBare.IsEqualTo(bare));

    // Too few parts change nothing; pieces of fewer than three numbers are skipped; read nodes go behind
    // the ones the shift had.
    CShift kept;
    kept.SetDescription(CString(u"Kept"));
    kept.AddShiftNode(CShiftNode(1, 0, 60));
    for (const char16_t* pszText : {u"", u"Other", u"Other\r1"}) {
        CShift same(kept);
        same.FromText(CString(pszText));
        EXPECT_TRUE(same.IsEqualTo(kept)) << CString(pszText).ToUtf8();
    }
    kept.FromText(CString(u"New\r0\r2:10;3:20:30;x;"));
    EXPECT_EQ(kept.GetDescription(), CString(u"New"));
    ASSERT_EQ(2, kept.GetShiftNodeCount());
    EXPECT_EQ(1, kept.GetShiftNode(0).GetWeekday());
    EXPECT_EQ(3, kept.GetShiftNode(1).GetWeekday());
    EXPECT_EQ(30, kept.GetShiftNode(1).GetEndTime());
}

TEST(CallbackOptions, ThePlanTextNumbersItsShifts)
{
    CCallbackOptions options;
    options.SetNoFreshCallsOutsideShifts(false);
    CShiftArray arrShifts;
    for (SHORT n : {1, 2}) {
        CShift shift(n);
        shift.SetDescription(n == 1 ? CString(u"Day") : CString(u"Evening"));
        shift.AddShiftNode(CShiftNode(n, 60 * n, 120 * n));
        arrShifts.Add(shift);
    }
    options.SetShifts(arrShifts);
    const CString strText = options.FormatShifts();
    EXPECT_EQ(strText, CString(u"0\vDay\r0\r1:60:120;\vEvening\r0\r2:120:240;"));
    CCallbackOptions read;
    read.ReadShifts(strText);
    EXPECT_TRUE(read.IsEqual(&options));
    EXPECT_EQ(2, read.GetShifts()[1].GetShiftNode(0).GetShiftNumber());

    read.ReadShifts(CString());
    EXPECT_TRUE(read.GetNoFreshCallsOutsideShifts());
    EXPECT_EQ(0, read.GetShifts().GetSize());
    read.ReadShifts(CString(u"0"));
    EXPECT_FALSE(read.GetNoFreshCallsOutsideShifts());
    EXPECT_EQ(0, read.GetShifts().GetSize());
}

}  // namespace

TEST(Route, XmlCarriesTargetsFallThroughsAndParameterValues)
{
    CRoute route;
    EXPECT_GE(CXmlSerializable::ObjectToXml(&route).Find(u"<ProjectParameterValues></ProjectParameterValues>"), 0);

    route.SetId(3);
    route.SetType(3);
    route.SetAgentId(12);
    route.SetNoMembersRouteId(4);
    route.SetAgentInPauseRouteId(5);
    route.SetExternalPhoneNumber(u"+31 <20>");
    route.AddParameterValue(Value(1, 10, u"a"));
    route.AddParameterValue(Value(2, 11, u"b"));
    const CString strXml = CXmlSerializable::ObjectToXml(&route);
    for (const char16_t* psz : {u"<Route ", u" Type=\"3\"", u" AgentId=\"12\"", u" NoMembersRouteId=\"4\"",
                                u" AgentInPauseRouteId=\"5\"", u" InboundGroupId=\"-1\"", u" NextRouteId=\"-1\"",
                                u" ExternalRingingMessagePath=\"\"", u"&lt;20&gt;", u"<ProjectParameterValues><ProjectParameterValue ", u" ParameterId=\"11\"", u" Value=\"b\""})
        EXPECT_GE(strXml.Find(psz), 0) << CString(psz).ToUtf8();

    // Reading replaces the three values the route had by the two of the element.
    CRoute read;
    read.AddParameterValue(Value(7, 1, u"x"));
    read.AddParameterValue(Value(8, 1, u"y"));
    read.AddParameterValue(Value(9, 1, u"z"));
    read.LoadFromXml(xmltest::Parse(strXml).get());
    ASSERT_EQ(2, read.GetParameterValueCount());
    EXPECT_EQ(CString(u"b"), read.GetParameterValue(1)->GetValue());
    EXPECT_TRUE(read.IsEqualTo(route));
}

TEST(Shift, XmlGivesEveryNodeTheShiftsNumberAndFiltersByIt)
{
    CShift shift(2);
    shift.SetDescription(u"Day & night");
    shift.SetLastResort(true);
    shift.AddShiftNode(CShiftNode(0, 480, 1020));
    shift.AddShiftNode(CShiftNode(5, 600, 720));
    const CString strXml = CXmlSerializable::ObjectToXml(&shift);
    for (const char16_t* psz : {u"<Shift ", u" ShiftNumber=\"2\"", u" LastResort=\"true\"", u"Day &amp; night",
                                u"<ShiftNodes><ShiftNode ", u" Weekday=\"5\"", u" StartTime=\"600\"", u" EndTime=\"720\""})
        EXPECT_GE(strXml.Find(psz), 0) << CString(psz).ToUtf8();
    EXPECT_LT(strXml.Find(u"ShiftNumber=\"2\"", strXml.Find(u"<ShiftNodes>")), 0);

    CShift read;
    read.AddShiftNode(CShiftNode(6, 0, 10));
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(read.IsEqualTo(shift));
    ASSERT_EQ(2, read.GetShiftNodeCount());
    EXPECT_EQ(2, read.GetShiftNode(1).GetShiftNumber());

    // A request naming other shift numbers gets the wrapper without nodes.
    XmlSharedObjectList list{std::make_shared<CShift>(shift)};
    const CString strOther = CXmlSerializable::ObjectListToXmlFiltered(u"<Shift><ShiftNodes Ids=\"7\"/></Shift>", list);
    EXPECT_LT(strOther.Find(u"<ShiftNode "), 0);
    const CString strOwn = CXmlSerializable::ObjectListToXmlFiltered(u"<Shift><ShiftNodes Ids=\"7,2\"/></Shift>", list);
    EXPECT_GE(strOwn.Find(u"<ShiftNode "), 0);
    EXPECT_GE(strOwn.Find(u"ShiftNumber=\"2\""), 0);

    EXPECT_LT(CShift::CompareNumber(CShift(1), CShift(4)), 0);
    EXPECT_EQ(0, CShift::CompareNumber(CShift(4), CShift(4)));
}

TEST(Shift, NextStartOfAWindow)
{
    // Calendar arithmetic on the time given: the process's zone, here one with clock changes, plays no part.
    CScopedTimeZone zone("Europe/Amsterdam");
    auto at = [](int nMonth, int nDay, int nHour, int nMinute) {
        COleDateTime odt;
        odt.SetDateTime(2026, nMonth, nDay, nHour, nMinute, 0);
        return odt;
    };
    struct SCase {
        CShiftNode node;
        COleDateTime odtFrom;
        COleDateTime odtExpected;
    };
    // 25 March 2026 is a Wednesday; the clocks change on Sunday 29 March.
    const CShiftNode wednesday(2, 480, 1020);
    const CShiftNode sunday(6, 0, 600);
    const SCase cases[] = {
        {wednesday, at(3, 25, 10, 0), at(3, 25, 8, 0)},   // running: today's start, already passed
        {wednesday, at(3, 25, 6, 0), at(3, 25, 8, 0)},    // still to come today
        {wednesday, at(3, 25, 17, 0), at(3, 25, 8, 0)},   // the end minute itself still counts
        {wednesday, at(3, 25, 17, 30), at(4, 1, 8, 0)},   // over: a week on
        {wednesday, at(3, 27, 12, 0), at(4, 1, 8, 0)},    // from Friday
        {wednesday, at(3, 29, 2, 30), at(4, 1, 8, 0)},    // from Sunday, in the hour the clocks skip
        {wednesday, at(3, 23, 23, 59), at(3, 25, 8, 0)},  // from Monday
        {sunday, at(3, 29, 9, 0), at(3, 29, 0, 0)},
        {sunday, at(3, 29, 11, 0), at(4, 5, 0, 0)},
        {sunday, at(3, 28, 23, 0), at(3, 29, 0, 0)},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.odtExpected, c.node.GetNextStart(c.odtFrom))
            << c.node.GetWeekday() << " from " << c.odtFrom.Format(u"%Y-%m-%d %H:%M").ToUtf8();
}
