// A route as peers send and receive it: the property list with its reference checks against the other
// registries, and the merge of a peer's edit with the stored route.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/agents/location.h"
#include "model/groups/inboundgroup.h"
#include "model/rights/route.h"
#include "model/tasks/project.h"
#include "platform/carray.h"
#include "tevcmn/propertylist.h"

namespace {

// Puts an object in the static registry of T, where the reference checks of CRoute look an Id up.
// ASSERT_TRUE in a helper leaves the helper alone: after a failed Add the calling SetUp still runs
// on, but the fatal failure keeps the test body from starting.
template <class T>
void AddObject(LONG nId, bool bDeleted)
{
    auto pObject = std::make_shared<T>();
    pObject->SetId(nId);
    pObject->SetName(CString::FromUtf8("object " + std::to_string(nId)));
    pObject->SetDeleted(bDeleted);
    ASSERT_TRUE(T::Add(pObject, true));
}

// The registries are static, so they are shared by the tests of the process and not owned by the
// fixture. The kinds hold the same Ids, so one number set on every reference of a route must give
// the same outcome for each kind.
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
        // Without the erasing, a test would start from what the one before it left, for instance
        // from projects without 11 after the test that erases it.
        CInboundGroup::EraseAll();
        CLocation::EraseAll();
        CAgent::EraseAll();
        CProject::EraseAll();
        CRoute::EraseAll();
    }

    // Goes through the text of the list, as a peer's message would, and into a route with default
    // values. The references of such a route are -1, so a 0 found after reading was put there by
    // FromPropertyList.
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
    // Kept apart from the fall-backs because the rules differ: a target that cannot be named goes
    // out as -3 and is merged by its changed flag, while a fall-back goes out as -1 and has no
    // flag.
    static std::vector<LONG> Targets(const CRoute& route)
    {
        return {route.GetInboundGroupId(), route.GetLocationId(), route.GetAgentId(), route.GetProjectId()};
    }
    // The order matters to the merge test, which expects a list by position: queue full first, no
    // members second, next route last.
    static std::vector<LONG> FallBacks(const CRoute& route)
    {
        return {route.GetQueueFullRouteId(), route.GetNoMembersRouteId(), route.GetNoQualifiedMemberRouteId(),
                route.GetBusyRouteId(),      route.GetNoAnswerRouteId(), route.GetAgentInPauseRouteId(),
                route.GetNextRouteId()};
    }
};

std::shared_ptr<CProjectParameterValue> Value(LONG nId, LONG nParameterId, const char16_t* pszValue, bool bDeleted)
{
    auto pValue = std::make_shared<CProjectParameterValue>();
    pValue->SetId(nId);
    pValue->SetParameterId(nParameterId);
    pValue->SetValue(CString(pszValue));
    pValue->SetDeleted(bDeleted);
    return pValue;
}

// The references are set to 10, which is live in each registry. With 11 or 12 the text would carry
// -3 or -1 instead, and the route read back could not equal the one written.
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
    CPropertyList(route.ToPropertyList()).GetNamesAndValues(arrNames, arrValues);
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) names.push_back(arrNames[i].ToUtf8());
    // The values are numbered from 0 with four keys each, behind their count and before the
    // closing Deleted. Two values thus give 17 + 1 + 8 + 1 = 27 names. Adding, dropping or moving
    // a key in ToPropertyList has to be followed here.
    const std::vector<std::string> expected = {
        "Id",        "Name",      "Description", "Type",       "InboundGroup", "Location",  "Agent",
        "Project",   "External",  "ExtRing",     "QueueFull",  "NoMembers",    "NoQualifiedMembers",
        "BusyRoute", "NoAnswer",  "AgentPaused", "NextRoute",  "ParamValCount", "PVID0",    "PVPARAMID0",
        "PVVAL0",    "PVDEL0",    "PVID1",       "PVPARAMID1", "PVVAL1",       "PVDEL1",    "Deleted"};
    EXPECT_EQ(expected, names) << "no changed flags and no dates";

    CRoute read;
    read.FromPropertyList(route.ToPropertyList());
    EXPECT_TRUE(read.IsEqualTo(route));
    // The second value is marked deleted, yet it is written, counted and read at its own index
    // like a live one.
    EXPECT_EQ(read.GetParameterValue(1)->GetValue(), CString(u"b c"));
    EXPECT_TRUE(read.GetParameterValue(1)->IsDeleted());
    // The text holds no changed keys, and an absent flag reads as false.
    EXPECT_FALSE(read.IsInboundGroupChanged() || read.IsLocationChanged() || read.IsAgentChanged() ||
                 read.IsProjectChanged());
}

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
        // The default of 99 is none of the expected numbers, so a key missing from the text fails
        // the check instead of passing for -1.
        for (const char16_t* pszKey : {u"InboundGroup", u"Location", u"Agent", u"Project"})
            EXPECT_EQ(list.GetPropertyLong(pszKey, 99), c.nTarget) << c.nId << " " << CString(pszKey).ToUtf8();
        for (const char16_t* pszKey :
             {u"QueueFull", u"NoMembers", u"NoQualifiedMembers", u"BusyRoute", u"NoAnswer", u"AgentPaused", u"NextRoute"})
            EXPECT_EQ(list.GetPropertyLong(pszKey, 99), c.nFallBack) << c.nId << " " << CString(pszKey).ToUtf8();
    }
}

// Reading is more lenient than writing: a deleted object is still held, so 11 stays 11, where
// ToPropertyList would send -3. An Id of 1 or more that no registry holds, here 12, becomes -2,
// the mark MergeReferencesFrom acts on later. The negative numbers sent here come through
// unchanged.
TEST_F(RoutePropertyListTest, UnknownReferencesAreMarkedAndAbsentKeysGiveNone)
{
    struct {
        LONG nSent;
        LONG nRead;
    } cases[] = {{10, 10}, {11, 11}, {12, -2}, {-1, -1}, {-3, -3}};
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
    // Reading an empty text into a filled route shows which members need their key: Id, name and
    // type stay, but references drop from 10 to 0 and the parameter values are emptied.
    route.FromPropertyList(CPropertyList().GetString());
    EXPECT_EQ(route.GetId(), 4);
    EXPECT_EQ(route.GetName(), CString(u"kept"));
    EXPECT_EQ(route.GetType(), 2);
    EXPECT_EQ(Targets(route), std::vector<LONG>(4, 0));
    EXPECT_EQ(FallBacks(route), std::vector<LONG>(7, 0));
    EXPECT_EQ(route.GetParameterValueCount(), 0) << "no count: no values";

    CPropertyList list;
    // The text has two keys, so at most two values may come of the stated million. Value 0 takes
    // its text from PVVAL0 and, as PVPARAMID0 is absent, keeps the default parameter Id.
    list.SetProperty(u"ParamValCount", static_cast<int32_t>(1000000));
    list.SetProperty(u"PVVAL0", CString(u"only"));
    const CRoute big = Read(list);
    EXPECT_LE(big.GetParameterValueCount(), 2) << "a stated count reads no further than the text's keys";
    ASSERT_GE(big.GetParameterValueCount(), 1);
    EXPECT_EQ(big.GetParameterValue(0)->GetValue(), CString(u"only"));
    EXPECT_EQ(big.GetParameterValue(0)->GetParameterId(), CProjectParameterValue().GetParameterId());
}

// A target of the peer is taken when its flag is set and it is either -1 or an Id still held. A
// sent 12 is read as -2 and a sent -3 stays -3; both give way to the stored 11, even with the flag
// set.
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
        if (c.bChanged)
            for (const char16_t* pszKey : {u"InboundGroupChanged", u"LocationChanged", u"AgentChanged", u"ProjectChanged"})
                list.SetProperty(pszKey, true);
        // The reading must come before the merge, since it sets the flags and turns unknown Ids
        // into the -2 that the merge replaces.
        CRoute edited = Read(list);
        EXPECT_EQ(edited.IsAgentChanged(), c.bChanged);
        edited.MergeReferencesFrom(stored);
        EXPECT_EQ(Targets(edited), std::vector<LONG>(4, c.nTarget)) << c.pszCase;
    }

    // Fall-backs need no flag: only an unknown one is taken from the stored route.
    CPropertyList list;
    // Traced by key: 12 is unknown, reads as -2 and gives way to the stored 11; 10 and -1 stand as
    // sent. The four keys left out read as 0, and the merge leaves them at 0.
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
    // Shows that the reading accepted 11, so the 10 at the end can come only from the merge
    // looking the project up again.
    ASSERT_EQ(edited.GetProjectId(), 11);
    // Erase takes the entry out of the registry, unlike the deleted mark, with which 11 would
    // still count as held.
    CProject::Erase(11);
    edited.MergeReferencesFrom(stored);
    EXPECT_EQ(edited.GetProjectId(), 10);
}

TEST_F(RoutePropertyListTest, CopiesForgetWhichTargetsThePeerChanged)
{
    CPropertyList list;
    for (const char16_t* pszKey : {u"InboundGroupChanged", u"LocationChanged", u"AgentChanged", u"ProjectChanged"})
        list.SetProperty(pszKey, true);
    const CRoute read = Read(list);
    // Checked before copying, as the expectations below would also hold if the reading had ignored
    // the flags. Read returns its route by value, so this also shows that the flags outlive that
    // return.
    ASSERT_TRUE(read.IsInboundGroupChanged() && read.IsLocationChanged() && read.IsAgentChanged() &&
                read.IsProjectChanged());
    CRoute copy(read);
    CRoute assigned;
    assigned = read;
    for (const CRoute* p : {&copy, &assigned})
        EXPECT_FALSE(p->IsInboundGroupChanged() || p->IsLocationChanged() || p->IsAgentChanged() ||
                     p->IsProjectChanged());
    EXPECT_TRUE(copy.IsEqualTo(read)) << "the flags take no part in equality";
}

}  // namespace
