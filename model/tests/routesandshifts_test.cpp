// Routes with their parameter values, skills, and the callback shifts with the options that hold them.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "model/contacts/callbackoptions.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"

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

}  // namespace
