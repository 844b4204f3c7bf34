// The relations between objects that rights are judged through, as the shared application finds them.
#include <gtest/gtest.h>

#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "rightstestsupport.h"
#include "xmltestutil.h"

using rightstest::CRelations;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

// Inherits the assertion counter, so a test can tell a quiet "not found" from a call that trips an
// assertion: both return false, and g_nAsserts shows which it was.
class RelatedObjectsTest : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(RelatedObjectsTest, EachRelationOfTheTable)
{
    // AddGroup takes the group first and its task second: task 20 has groups 3 and 5, task 21 has
    // group 4, which stops being live once it is erased below.
    CRelations relations;
    relations.AddGroup(3, 20);
    relations.AddGroup(5, 20);
    relations.AddGroup(4, 21);
    relations.m_liveGroups.erase(4);  // deleted
    relations.m_agentGroups = {{17, 4}, {18, 3}, {19, 0}};
    // Chained lookups end at a live group or fail: location 30 leads to agent 18 and group 3,
    // while 31 leads to agent 17 and the dead group 4.
    relations.m_locationAgents = {{30, 18}, {31, 17}};
    relations.m_listTasks = {{40, 20}};
    relations.m_schedules = {{60, 70}};
    // A link holds its job, the kind of its target and the target's id, so link 70 joins job 900
    // to contact list 40.
    relations.m_links = {{70, {900, ObjectTypeCode(EObjectType::ContactList), 40}},
                         {71, {901, ObjectTypeCode(EObjectType::Task), 20}}};
    struct {
        const char* pszCase;
        SHORT nType;
        LONG nId;
        // 0 asks for the outbound group and a kind code for an object of that kind. On a link, -1
        // asks for the target's kind, so link 70 answers 10 there, which is not an id.
        SHORT nRelated;
        bool bFound;
        LONG nRelatedId;
    } const cases[] = {
        {"group itself", 0, 9, 0, true, 9},
        {"agent of a deleted group", 2, 17, 0, false, 0},
        {"agent", 2, 18, 0, true, 3},
        {"agent without group", 2, 19, 0, false, 0},
        {"location of that agent", 3, 30, 0, true, 3},
        {"location of an agent without live group", 3, 31, 0, false, 0},
        {"task: first live group", 73, 20, 0, true, 3},
        {"task without live group", 7, 21, 0, false, 0},
        {"list of a task", 10, 40, 0, true, 3},
        {"list without task", 10, 41, 0, false, 0},
        {"inbound group", 1, 1, 0, false, 0},
        {"schedule to link", 43, 60, 40, true, 70},
        {"schedule to anything else", 43, 60, 100, false, 0},
        {"link to job", 40, 70, 100, true, 900},
        {"link to target kind", 41, 70, -1, true, 10},
        {"link to target", 40, 70, 10, true, 40},
        {"link to another kind", 40, 70, 2, false, 0},
        {"missing link", 40, 72, -1, false, 0},
        {"job to its first link", 100, 901, 41, true, 71},
        {"job without link", 100, 902, 40, false, 0},
        {"agent to anything but a group", 2, 18, 40, false, 0},
    };
    for (const auto& c : cases) {
        LONG nRelatedId = 0;
        EXPECT_EQ(c.bFound, CQxSharedApp::FindRelatedObjectId(c.nType, c.nId, c.nRelated, nRelatedId)) << c.pszCase;
        EXPECT_EQ(c.nRelatedId, nRelatedId) << c.pszCase;
    }
    EXPECT_EQ(0, g_nAsserts);

    // A kind that has no outbound-group relation is a programming error.
    LONG nRelatedId = 0;
    EXPECT_FALSE(CQxSharedApp::FindRelatedObjectId(ObjectTypeCode(EObjectType::JobLink), 70, 0, nRelatedId));
    EXPECT_FALSE(CQxSharedApp::FindRelatedObjectId(ObjectTypeCode(EObjectType::TimezoneMatchingSet), 1, 0, nRelatedId));
    EXPECT_EQ(0, nRelatedId);
    // One assertion for each of the two calls above; the ordinary misses in the table added none.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts);
}

TEST_F(RelatedObjectsTest, WithoutASourceOnlyAGroupRelatesToItself)
{
    LONG nRelatedId = 0;
    // No CRelations object is set up here. A group needs none, since its own id is the result.
    EXPECT_TRUE(CQxSharedApp::FindRelatedObjectId(0, 8, 0, nRelatedId));
    EXPECT_EQ(8, nRelatedId);
    EXPECT_FALSE(CQxSharedApp::FindRelatedObjectId(2, 8, 0, nRelatedId));
    EXPECT_FALSE(CQxSharedApp::FindRelatedObjectId(40, 8, -1, nRelatedId));
    // The failed lookups leave the out parameter as it was, so a caller that ignores the return
    // value would go on with the earlier id 8.
    EXPECT_EQ(8, nRelatedId);
}
