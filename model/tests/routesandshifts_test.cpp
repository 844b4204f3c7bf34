// Routes with their parameter values, their property lists with the reference checks and the merge of a
// peer's edit; skills; and the callback shifts with the options that hold them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/contacts/callbackoptions.h"
#include "model/groups/inboundgroup.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/tasks/project.h"
#include "model/tests/xmltestutil.h"
#include "platform/carray.h"
#include "tevcmn/propertylist.h"
#include "testsupport/timezone.h"

namespace {

// The value's own Id and the Id of the parameter it fills are separate numbers. Tests that do not
// care about deletion leave the last argument out and get a live value.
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
    // Unset references are -1, not 0. The distinction matters because reading a property list
    // without the keys gives 0, so the two states can be told apart.
    for (LONG nId : {route.GetInboundGroupId(), route.GetLocationId(), route.GetAgentId(), route.GetProjectId(),
                     route.GetQueueFullRouteId(), route.GetNoMembersRouteId(), route.GetNoQualifiedMemberRouteId(),
                     route.GetBusyRouteId(), route.GetNoAnswerRouteId(), route.GetAgentInPauseRouteId(), route.GetNextRouteId()})
        EXPECT_EQ(-1, nId);
    EXPECT_EQ(0, route.GetParameterValueCount());
    // The index is checked against the count, so even 0 throws while the route has no values.
    EXPECT_THROW(route.GetParameterValue(0), std::out_of_range);
}

// Copying is deep for parameter values, and equality compares them as a set of contents: their
// order is free, but their number and their texts count.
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
    // Compares the pointers, not the contents: the copy must hold objects of its own, or the edit
    // below would reach the original as well.
    EXPECT_NE(route.GetParameterValue(0), copy.GetParameterValue(0));
    copy.GetParameterValueForEdit(0)->SetValue(CString(u"A"));
    EXPECT_EQ(CString(u"a"), route.GetParameterValue(0)->GetValue());
    EXPECT_FALSE(copy.IsEqualTo(route));

    // Begins as a copy, so the routes differ in nothing but the order in which the values are
    // added again.
    CRoute reordered(route);
    reordered.RemoveAllParameterValues();
    reordered.AddParameterValue(Value(2, 11, u"b"));
    reordered.AddParameterValue(Value(1, 10, u"a"));
    EXPECT_TRUE(reordered.IsEqualTo(route));
    // The two shared values still match here; the surplus third one alone has to break equality.
    reordered.AddParameterValue(Value(5, 12, u"c"));
    EXPECT_FALSE(reordered.IsEqualTo(route));

    CRoute other(route);
    other.SetNextRouteId(8);
    EXPECT_FALSE(other.IsEqualTo(route));
    // Assignment has to overwrite the next route of 8 with the -1 of the source, which makes the
    // two equal again.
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
    // Changes a single member of an equal copy, so the inequality that follows can come from the
    // dynamic flag alone.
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
    // The lock comes before Clone, because the token check below is about a copy made from a
    // locked skill.
    skill.Lock();

    // Clone hands back an object the caller owns, typed as the base class; the unique_ptr frees it
    // also when an assertion leaves the test early.
    std::unique_ptr<CQelObject> pClone(skill.Clone());
    // The cast succeeds only if Clone made a real CSkill and not just its base part. It points
    // into pClone, so it must not be used after that is gone.
    const CSkill* pSkill = dynamic_cast<const CSkill*>(pClone.get());
    ASSERT_NE(pSkill, nullptr);
    EXPECT_NE(pSkill, &skill);
    EXPECT_TRUE(pSkill->IsEqualTo(skill));
    EXPECT_TRUE(pSkill->HasSameToken(skill)) << "a copy shares the edit-lock token";

    CSkill assigned;
    assigned.AssignFrom(skill);
    EXPECT_TRUE(assigned.IsEqualTo(skill));
    // Read back one by one beside IsEqualTo, so that these two members are checked whatever the
    // equality compares.
    EXPECT_EQ(assigned.GetDefaultMinimum(), 2);
    EXPECT_EQ(assigned.GetDescription(), CString(u"spoken"));
}

// Times are minutes since midnight. The default end, 1439, is 23:59; an end set to 0 is kept as
// 1440, that is 24 * 60, so that a window up to midnight does not end before it starts.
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
    // A node added to a shift without a number takes over its -1.
    EXPECT_EQ(-1, shift.GetShiftNode(0).GetShiftNumber());
    // The number reaches nodes in two ways: SetShiftNumber renumbers the node already held, from
    // -1 to 3, and AddShiftNode stamps the one added afterwards. Both are needed for nodes to
    // agree with their shift whatever the order of the calls.
    shift.SetShiftNumber(3);
    shift.AddShiftNode(CShiftNode(4, 0, 60));
    EXPECT_EQ(3, shift.GetShiftNode(0).GetShiftNumber());
    EXPECT_EQ(3, shift.GetShiftNode(1).GetShiftNumber());

    // Same number and same two nodes, but swapped. Unlike the parameter values of a route, the
    // nodes of a shift are compared in order.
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
    // Emptying the caller's array after SetShifts shows that the options hold their own shifts and
    // not a reference to this array.
    arrShifts.RemoveAll();
    ASSERT_EQ(1, options.GetShifts().GetSize());
    EXPECT_TRUE(options.GetShifts()[0].IsEqualTo(shift));
    CCallbackOptions copy(options);
    EXPECT_TRUE(copy.IsEqual(&options));
    // Replaces the plan by an empty one in the copy alone, so the plan must take part in IsEqual
    // and must not be shared between copies.
    copy.SetShifts(CShiftArray());
    EXPECT_FALSE(copy.IsEqual(&options));
}

TEST(CallbackOptions, CopiesAndEqualityTakeEverySettingBesideThePlan)
{
    CCallbackOptions options;
    // The first argument of these three setters picks the result the setting belongs to, so the
    // getters below ask for 3 again.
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
    // Goes into options with default values, so what the getters return must come from the text.
    // The delay set as (3, 1, 2, 3) gives 2 back as its hours, the third argument.
    read.ReadResultSettings(options.FormatResultSettings());
    EXPECT_EQ(12, read.GetAttempts(3));
    EXPECT_EQ(2, read.GetDelayHour(3));
    EXPECT_EQ(1, read.GetNextAttemptType(3));
    // Each change is made to a fresh copy of the options, so each must break equality by itself.
    // The first one touches result 29 and not 3, which shows that the comparison covers results
    // beyond the one set above.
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

// The text has three parts divided by carriage returns: the description, 1 or 0 for last resort,
// and the nodes as weekday:start:end, each closed by a semicolon. The shift number is not part of
// it.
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
    // The text names no number, so the nodes read take the -1 of the shift they were read into.
    EXPECT_EQ(-1, read.GetShiftNode(1).GetShiftNumber());

    // A shift without nodes still reads back its description and flag.
    CShift bare;
    bare.SetDescription(CString(u"Night"));
    bare.SetLastResort(true);
    // The closing carriage return must stay: it makes the empty node list a third part. Without it
    // the text would have two parts, and FromText would change nothing.
    EXPECT_EQ(bare.ToText(), CString(u"Night\r1\r"));
    CShift readBare;
    readBare.FromText(bare.ToText());
    EXPECT_TRUE(readBare.IsEqualTo(bare));

    // Too few parts change nothing; pieces of fewer than three numbers are skipped; read nodes go behind
    // the ones the shift had.
    CShift kept;
    kept.SetDescription(CString(u"Kept"));
    kept.AddShiftNode(CShiftNode(1, 0, 60));
    // These have no carriage return or just one, so fewer than three parts. Each is read into a
    // new copy, so a change made by one text cannot affect the check of the next.
    for (const char16_t* pszText : {u"", u"Other", u"Other\r1"}) {
        CShift same(kept);
        same.FromText(CString(pszText));
        EXPECT_TRUE(same.IsEqualTo(kept)) << CString(pszText).ToUtf8();
    }
    // Description and flag are replaced, but nodes are appended. Of the pieces, 2:10 has two
    // numbers and x has none, so both are skipped; 3:20:30 is added behind the old node for
    // weekday 1, which makes two nodes.
    kept.FromText(CString(u"New\r0\r2:10;3:20:30;x;"));
    EXPECT_EQ(kept.GetDescription(), CString(u"New"));
    ASSERT_EQ(2, kept.GetShiftNodeCount());
    EXPECT_EQ(1, kept.GetShiftNode(0).GetWeekday());
    EXPECT_EQ(3, kept.GetShiftNode(1).GetWeekday());
    EXPECT_EQ(30, kept.GetShiftNode(1).GetEndTime());
}

// The plan text starts with the flag for fresh calls outside shifts, followed by a vertical tab
// and the text form for each shift. The separate divider keeps the carriage returns and semicolons
// inside a shift from being taken for its end.
TEST(CallbackOptions, ThePlanTextNumbersItsShifts)
{
    CCallbackOptions options;
    options.SetNoFreshCallsOutsideShifts(false);
    CShiftArray arrShifts;
    for (SHORT n : {1, 2}) {
        CShift shift(n);
        shift.SetDescription(n == 1 ? CString(u"Day") : CString(u"Evening"));
        // Gives the windows 60 to 120 on weekday 1 and 120 to 240 on weekday 2, the numbers found
        // again in the expected text.
        shift.AddShiftNode(CShiftNode(n, 60 * n, 120 * n));
        arrShifts.Add(shift);
    }
    options.SetShifts(arrShifts);
    const CString strText = options.FormatShifts();
    EXPECT_EQ(strText, CString(u"0\vDay\r0\r1:60:120;\vEvening\r0\r2:120:240;"));
    CCallbackOptions read;
    read.ReadShifts(strText);
    EXPECT_TRUE(read.IsEqual(&options));
    // The numbers 1 and 2 are not in the text. ReadShifts numbers the shifts by position from 1,
    // so only a plan numbered that way reads back equal.
    EXPECT_EQ(2, read.GetShifts()[1].GetShiftNode(0).GetShiftNumber());

    // Reading replaces what was there: an empty text drops the two shifts and puts the flag, false
    // until now, back to true.
    read.ReadShifts(CString());
    EXPECT_TRUE(read.GetNoFreshCallsOutsideShifts());
    EXPECT_EQ(0, read.GetShifts().GetSize());
    // A flag with no divider behind it is a complete text for a plan without shifts.
    read.ReadShifts(CString(u"0"));
    EXPECT_FALSE(read.GetNoFreshCallsOutsideShifts());
    EXPECT_EQ(0, read.GetShifts().GetSize());
}

}  // namespace

TEST(Route, XmlCarriesTargetsFallThroughsAndParameterValues)
{
    CRoute route;
    // The wrapper element is written even when there are no values, so a reader can count on
    // finding it.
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
    // Unset targets are written as -1 and an unset path as an empty attribute, not left out. The
    // space before each name keeps a search from matching the tail of a longer attribute name.
    for (const char16_t* psz : {u"<Route ", u" Type=\"3\"", u" AgentId=\"12\"", u" NoMembersRouteId=\"4\"",
                                u" AgentInPauseRouteId=\"5\"", u" InboundGroupId=\"-1\"", u" NextRouteId=\"-1\"",
                                u" ExternalRingingMessagePath=\"\"", u"&lt;20&gt;", u"<ProjectParameterValues><ProjectParameterValue ", u" ParameterId=\"11\"", u" Value=\"b\""})
        EXPECT_GE(strXml.Find(psz), 0) << CString(psz).ToUtf8();

    // Reading replaces the three values the route had by the two of the element.
    CRoute read;
    read.AddParameterValue(Value(7, 1, u"x"));
    read.AddParameterValue(Value(8, 1, u"y"));
    read.AddParameterValue(Value(9, 1, u"z"));
    // The object Parse returns lives until the end of this statement, so LoadFromXml has to take
    // over what it needs before it returns; no pointer into the parsed tree may stay in the route.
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
    // Searches from the wrapper onwards: the number stands on the shift's own tag and is not
    // repeated on the nodes, which get it back from the shift on reading.
    EXPECT_LT(strXml.Find(u"ShiftNumber=\"2\"", strXml.Find(u"<ShiftNodes>")), 0);

    CShift read;
    read.AddShiftNode(CShiftNode(6, 0, 10));
    // Loading replaces the node for weekday 6 that was there before, so two nodes remain.
    // FromText, by contrast, appends to the nodes it finds.
    read.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(read.IsEqualTo(shift));
    ASSERT_EQ(2, read.GetShiftNodeCount());
    EXPECT_EQ(2, read.GetShiftNode(1).GetShiftNumber());

    // A request naming other shift numbers gets the wrapper without nodes.
    XmlSharedObjectList list{std::make_shared<CShift>(shift)};
    // The Ids are compared with the number of the shift, here 2, so 7 selects no node.
    const CString strOther = CXmlSerializable::ObjectListToXmlFiltered(u"<Shift><ShiftNodes Ids=\"7\"/></Shift>", list);
    // The space after the name matters: without it the search would also match the opening tag of
    // the ShiftNodes wrapper.
    EXPECT_LT(strOther.Find(u"<ShiftNode "), 0);
    // The list is divided by commas, and one matching number is enough to get the nodes.
    const CString strOwn = CXmlSerializable::ObjectListToXmlFiltered(u"<Shift><ShiftNodes Ids=\"7,2\"/></Shift>", list);
    EXPECT_GE(strOwn.Find(u"<ShiftNode "), 0);
    EXPECT_GE(strOwn.Find(u"ShiftNumber=\"2\""), 0);

    // Orders by shift number: negative when the first is lower, zero when the numbers are equal.
    EXPECT_LT(CShift::CompareNumber(CShift(1), CShift(4)), 0);
    EXPECT_EQ(0, CShift::CompareNumber(CShift(4), CShift(4)));
}

TEST(Shift, NextStartOfAWindow)
{
    // Calendar arithmetic on the time given: the process's zone, here one with clock changes, plays no part.
    CScopedTimeZone zone("Europe/Amsterdam");
    // The cases differ in month, day and time alone; the year is fixed because the weekdays in the
    // table depend on it.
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
    // The result is the start on the coming day of the node's weekday, today included, as long as
    // the end has not passed. On Wednesday 25 March 17:00 is minute 1020, equal to the end, so
    // today's 08:00 is given; 17:30 is minute 1050, past it, so seven days are added: 1 April.
    // From Friday 27 March it is five days on, the same date.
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
    // The output names the weekday and the starting time, since the cases share one expectation
    // and a failure could not be told apart otherwise.
    for (const SCase& c : cases)
        EXPECT_EQ(c.odtExpected, c.node.GetNextStart(c.odtFrom))
            << c.node.GetWeekday() << " from " << c.odtFrom.Format(u"%Y-%m-%d %H:%M").ToUtf8();
}

namespace {

// Registers the object with its deleted mark already set, so a deleted one is held from the start.
// A failed Add ends this helper and not SetUp, but gtest then skips the test body.
template <class T>
void AddObject(LONG nId, bool bDeleted)
{
    auto pObject = std::make_shared<T>();
    pObject->SetId(nId);
    pObject->SetName(CString::FromUtf8("object " + std::to_string(nId)));
    pObject->SetDeleted(bDeleted);
    ASSERT_TRUE(T::Add(pObject, true));
}

// Gives each test three situations for a reference: live, held but deleted, and unknown. Writing
// treats the last two alike, while reading tells them apart, so both 11 and 12 are needed.
class RoutePropertyListTest : public ::testing::Test {
protected:
    // Each kind holds 10 (live) and 11 (deleted); 12 is held by none.
    void SetUp() override
    {
        AddObject<CInboundGroup>(10, false);
        AddObject<CInboundGroup>(11, true);
        AddObject<CLocation>(10, false);
        AddObject<CLocation>(11, true);
        AddObject<CAgent>(10, false);
        AddObject<CAgent>(11, true);
        AddObject<CProject>(10, false);
        AddObject<CProject>(11, true);
        AddObject<CRoute>(10, false);
        AddObject<CRoute>(11, true);
    }
    void TearDown() override
    {
        // The registries outlive the fixture object, so each kind filled in SetUp has to be
        // emptied here, or its objects would be met by later tests.
        CInboundGroup::EraseAll();
        CLocation::EraseAll();
        CAgent::EraseAll();
        CProject::EraseAll();
        CRoute::EraseAll();
    }

    // Takes the list as text, so that writing and parsing the text are exercised too, not just the
    // lookup of keys.
    static CRoute Read(const CPropertyList& list)
    {
        CRoute route;
        route.FromPropertyList(list.GetString());
        return route;
    }
    // Every target and fall-back of the route set to the Id.
    static void SetAll(CRoute& route, LONG nId)
    {
        route.SetInboundGroupId(nId);
        route.SetLocationId(nId);
        route.SetAgentId(nId);
        route.SetProjectId(nId);
        route.SetQueueFullRouteId(nId);
        route.SetNoMembersRouteId(nId);
        route.SetNoQualifiedMemberRouteId(nId);
        route.SetBusyRouteId(nId);
        route.SetNoAnswerRouteId(nId);
        route.SetAgentInPauseRouteId(nId);
        route.SetNextRouteId(nId);
    }
    // Gives one vector, so a test can compare four getters at once with a vector of one repeated
    // number.
    static std::vector<LONG> Targets(const CRoute& route)
    {
        return {route.GetInboundGroupId(), route.GetLocationId(), route.GetAgentId(), route.GetProjectId()};
    }
    // The seven Ids of other routes, in the order in which ToPropertyList writes their keys.
    static std::vector<LONG> FallBacks(const CRoute& route)
    {
        return {route.GetQueueFullRouteId(), route.GetNoMembersRouteId(), route.GetNoQualifiedMemberRouteId(),
                route.GetBusyRouteId(),      route.GetNoAnswerRouteId(), route.GetAgentInPauseRouteId(),
                route.GetNextRouteId()};
    }
};

TEST_F(RoutePropertyListTest, TheTextHasItsKeysInOrderAndReadsBack)
{
    CRoute route;
    route.SetId(10);
    route.SetName(CString(u"main line"));
    route.SetDescription(CString(u"day; night"));
    route.SetType(4);
    SetAll(route, 10);
    route.SetExternalPhoneNumber(CString(u"+31 20 555"));
    route.SetExternalRingingMessagePath(CString(u"/msg/ring.wav"));
    route.AddParameterValue(Value(1, 7, u"alpha", false));
    route.AddParameterValue(Value(2, 8, u"b c", true));
    route.SetDeleted(true);

    CStringArray arrNames, arrValues;
    // Takes the names in the order of the text; the comparison below covers that order as well as
    // the names.
    CPropertyList(route.ToPropertyList()).GetNamesAndValues(arrNames, arrValues);
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) names.push_back(arrNames[i].ToUtf8());
    const std::vector<std::string> expected = {
        "Id",        "Name",      "Description", "Type",       "InboundGroup", "Location",  "Agent",
        "Project",   "External",  "ExtRing",     "QueueFull",  "NoMembers",    "NoQualifiedMembers",
        "BusyRoute", "NoAnswer",  "AgentPaused", "NextRoute",  "ParamValCount", "PVID0",    "PVPARAMID0",
        "PVVAL0",    "PVDEL0",    "PVID1",       "PVPARAMID1", "PVVAL1",       "PVDEL1",    "Deleted"};
    EXPECT_EQ(expected, names) << "no changed flags and no dates";

    CRoute read;
    // Equality after this needs the references to resolve on both ways: 10 is live, so it is
    // written as 10 and read as 10.
    read.FromPropertyList(route.ToPropertyList());
    EXPECT_TRUE(read.IsEqualTo(route));
    EXPECT_EQ(read.GetParameterValue(1)->GetValue(), CString(u"b c"));
    EXPECT_TRUE(read.GetParameterValue(1)->IsDeleted());
    EXPECT_FALSE(read.IsInboundGroupChanged() || read.IsLocationChanged() || read.IsAgentChanged() ||
                 read.IsProjectChanged());
}

// The check is made while writing: the route itself keeps 11 or 12, and just the text gets -3 for
// a target or -1 for a fall-back. The -3 tells a receiver that a target exists but cannot be
// named, which -1 would hide.
TEST_F(RoutePropertyListTest, NothingMissingOrDeletedIsNamedToPeers)
{
    struct {
        LONG nId;
        LONG nTarget;
        LONG nFallBack;
    } cases[] = {
        {10, 10, 10},  // live objects go out as they are
        {11, -3, -1},  // deleted ones: a missing target, no fall-back
        {12, -3, -1},  // unknown ones alike
        {-1, -1, -1},  // none stays none
        {-2, -2, -2},  // below 1 is never looked up
    };
    for (const auto& c : cases) {
        CRoute route;
        SetAll(route, c.nId);
        const CPropertyList list(route.ToPropertyList());
        // Asks with 99 as the default, a number no case expects, so that an absent key shows up as
        // a failure.
        for (const char16_t* pszKey : {u"InboundGroup", u"Location", u"Agent", u"Project"})
            EXPECT_EQ(list.GetPropertyLong(pszKey, 99), c.nTarget) << c.nId << " " << CString(pszKey).ToUtf8();
        for (const char16_t* pszKey :
             {u"QueueFull", u"NoMembers", u"NoQualifiedMembers", u"BusyRoute", u"NoAnswer", u"AgentPaused", u"NextRoute"})
            EXPECT_EQ(list.GetPropertyLong(pszKey, 99), c.nFallBack) << c.nId << " " << CString(pszKey).ToUtf8();
    }
}

TEST_F(RoutePropertyListTest, UnknownReferencesAreMarkedAndAbsentKeysGiveNone)
{
    struct {
        LONG nSent;
        LONG nRead;
    } cases[] = {{10, 10}, {11, 11}, {12, -2}, {-1, -1}, {-3, -3}};
    // The list carries the same number under all eleven reference keys, so targets and fall-backs
    // are shown to follow one rule on reading, though they differ on writing.
    for (const auto& c : cases) {
        CPropertyList list;
        for (const char16_t* pszKey : {u"InboundGroup", u"Location", u"Agent", u"Project", u"QueueFull", u"NoMembers",
                                       u"NoQualifiedMembers", u"BusyRoute", u"NoAnswer", u"AgentPaused", u"NextRoute"})
            list.SetProperty(pszKey, static_cast<int32_t>(c.nSent));
        const CRoute route = Read(list);
        EXPECT_EQ(Targets(route), std::vector<LONG>(4, c.nRead)) << c.nSent;
        EXPECT_EQ(FallBacks(route), std::vector<LONG>(7, c.nRead)) << c.nSent;
    }

    CRoute route;
    route.SetId(4);
    route.SetName(CString(u"kept"));
    route.SetType(2);
    SetAll(route, 10);
    route.AddParameterValue(Value(1, 7, u"x", false));
    // An empty text is not without effect: absent reference keys set 0 over the 10 that was there,
    // and the absent count removes the value. Id, name and type are left alone.
    route.FromPropertyList(CPropertyList().GetString());
    EXPECT_EQ(route.GetId(), 4);
    EXPECT_EQ(route.GetName(), CString(u"kept"));
    EXPECT_EQ(route.GetType(), 2);
    EXPECT_EQ(Targets(route), std::vector<LONG>(4, 0));
    EXPECT_EQ(FallBacks(route), std::vector<LONG>(7, 0));
    EXPECT_EQ(route.GetParameterValueCount(), 0) << "no count: no values";

    CPropertyList list;
    // The stated count comes from the peer and may be far too high; the loop has to be bounded by
    // the number of keys, here two.
    list.SetProperty(u"ParamValCount", static_cast<int32_t>(1000000));
    list.SetProperty(u"PVVAL0", CString(u"only"));
    const CRoute big = Read(list);
    EXPECT_LE(big.GetParameterValueCount(), 2) << "a stated count reads no further than the text's keys";
    // A fatal check, because the lines below ask for value 0, and GetParameterValue throws when
    // there is none.
    ASSERT_GE(big.GetParameterValueCount(), 1);
    EXPECT_EQ(big.GetParameterValue(0)->GetValue(), CString(u"only"));
    EXPECT_EQ(big.GetParameterValue(0)->GetParameterId(), CProjectParameterValue().GetParameterId());
}

// The stored targets are 11 and the live one sent is 10, so the result shows whose number won:
// with the flag a sent 10 stays 10, without it the merge goes back to 11.
TEST_F(RoutePropertyListTest, TheMergeKeepsStoredTargetsThePeerDidNotChangeOrCouldNotName)
{
    CRoute stored;
    stored.SetId(10);
    SetAll(stored, 11);

    struct {
        const char* pszCase;
        LONG nSent;
        bool bChanged;
        LONG nTarget;
    } cases[] = {
        {"changed to a live object", 10, true, 10},
        {"changed to a deleted object (still held)", 11, true, 11},
        {"changed to none", -1, true, -1},
        {"changed to an unknown object", 12, true, 11},
        {"a missing target sent back", -3, true, 11},
        {"not said to have changed", 10, false, 11},
    };
    for (const auto& c : cases) {
        CPropertyList list;
        for (const char16_t* pszKey : {u"InboundGroup", u"Location", u"Agent", u"Project"})
            list.SetProperty(pszKey, static_cast<int32_t>(c.nSent));
        // The keys are left out rather than sent as false, so the last case also covers a peer
        // that says nothing about changes.
        if (c.bChanged)
            for (const char16_t* pszKey : {u"InboundGroupChanged", u"LocationChanged", u"AgentChanged", u"ProjectChanged"})
                list.SetProperty(pszKey, true);
        CRoute edited = Read(list);
        EXPECT_EQ(edited.IsAgentChanged(), c.bChanged);
        // Works on the route just read and takes single references over from the stored one, which
        // is left to its owner. It relies on the flags and the -2 marks set by the reading.
        edited.MergeReferencesFrom(stored);
        EXPECT_EQ(Targets(edited), std::vector<LONG>(4, c.nTarget)) << c.pszCase;
    }

    // Fall-backs need no flag: only an unknown one is taken from the stored route.
    CPropertyList list;
    // The missing flags do not protect the stored fall-backs: a known 10 and a -1 replace the
    // stored 11 at once, and so does the 0 of an absent key. Just the 12, read as -2, brings the
    // 11 back.
    list.SetProperty(u"QueueFull", static_cast<int32_t>(12));
    list.SetProperty(u"NoMembers", static_cast<int32_t>(10));
    list.SetProperty(u"NextRoute", static_cast<int32_t>(-1));
    CRoute edited = Read(list);
    edited.MergeReferencesFrom(stored);
    EXPECT_EQ(FallBacks(edited), (std::vector<LONG>{11, 10, 0, 0, 0, 0, -1}));
}

TEST_F(RoutePropertyListTest, AProjectThatWentAfterTheReadIsNotTaken)
{
    CRoute stored;
    stored.SetProjectId(10);
    CPropertyList list;
    list.SetProperty(u"Project", static_cast<int32_t>(11));
    list.SetProperty(u"ProjectChanged", true);
    CRoute edited = Read(list);
    // Deleted but still held, 11 passes the reading. This has to be certain before the erase, or
    // the test would show the unknown mark at work and not the second lookup.
    ASSERT_EQ(edited.GetProjectId(), 11);
    CProject::Erase(11);
    // Changes the registry between reading and merging. The flag is set and the Id is a plain 11,
    // so the merge can refuse it only by checking the registry again.
    edited.MergeReferencesFrom(stored);
    EXPECT_EQ(edited.GetProjectId(), 10);
}

TEST_F(RoutePropertyListTest, CopiesForgetWhichTargetsThePeerChanged)
{
    CPropertyList list;
    for (const char16_t* pszKey : {u"InboundGroupChanged", u"LocationChanged", u"AgentChanged", u"ProjectChanged"})
        list.SetProperty(pszKey, true);
    const CRoute read = Read(list);
    // The flags have to be seen as true first, or their absence from the copies would prove
    // nothing.
    ASSERT_TRUE(read.IsInboundGroupChanged() && read.IsLocationChanged() && read.IsAgentChanged() &&
                read.IsProjectChanged());
    CRoute copy(read);
    CRoute assigned;
    // Declared first and assigned here, so that the assignment operator runs and not the copy
    // constructor; both have to drop the flags.
    assigned = read;
    for (const CRoute* p : {&copy, &assigned})
        EXPECT_FALSE(p->IsInboundGroupChanged() || p->IsLocationChanged() || p->IsAgentChanged() ||
                     p->IsProjectChanged());
    EXPECT_TRUE(copy.IsEqualTo(read)) << "the flags take no part in equality";
}

}  // namespace
